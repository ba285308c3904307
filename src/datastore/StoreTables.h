#pragma once

#include "datastore/FormCounterList.h"
#include "datastore/UserRecord.h"

#include <QList>

/// The write side of the store's paid-copy tables `Users`, `CurrentUser`,
/// `CurrentUserID` and `FormsStock`; everyone else reads them through the
/// functions of those names (UserRecord.h, FormCounterList.h).
///
/// Who writes: the tables themselves only the store's loaders and writers
/// (modFileOperations) and CopyBooking, inside this library; the current user
/// the login state (clientui LoginState) and, after a booking, CopyBooking.
/// Tests set the tables up through the `...ForTest` functions instead of
/// reading files. The tables and their readers are the window's thread's
/// (`platform::WindowThread::expect`).
namespace StoreTables {

/// The tables as the store's own writers change them (this library only).
QList<UserRecord>& users();
FormCounterList& formsStock();
UserRecord& currentUser();

/// The current user and the logged-in user's number: LoginState's, and the
/// store's after a booking or a load.
void SetCurrentUser(const UserRecord& user);
void SetCurrentUserID(qint32 userId);

/// Test set-up: the table as given, as if its file had been read.
void SetUsersForTest(const QList<UserRecord>& users);
void SetFormsStockForTest(const FormCounterList& stock);

} // namespace StoreTables
