#pragma once

#include <QtGlobal>

/// Login values beside the request layer's name, password and login time
/// (server/ServerState.h): written by the login dialog, read by the windows
/// that talk to the server.
namespace modDefinitions {

/// The logged-in user's account status (10 deleted, 20 locked, 50 not yet
/// activated, 70 quota only, 100 and above may buy); 0 when none. Read
/// everywhere; the login state alone writes it (LoginState::SetAccountStatus).
extern const qint32& CurrentAccountStatus;
/// Whether an account of `status` is deleted or locked (1 to 49): it neither
/// prints nor orders.
bool AccountLocked(qint32 status);
/// AccountLocked of the logged-in user's status.
bool CurrentAccountLocked();
/// Set by a status that forbids using the program's server services; the
/// login dialog's status evaluation decides it anew at each login.
bool UseBlocked();
/// Set by a status that forbids buying; decided with UseBlocked.
bool PurchaseBlocked();

} // namespace modDefinitions
