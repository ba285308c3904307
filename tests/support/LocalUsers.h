#pragma once

#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"

#include <QString>

namespace fvtest {

/// Saves a user of this computer into the users file as the login dialog
/// does: with a password its hash goes into the file and the password into
/// the keyring, and the user is marked as one whose data are kept.
inline void saveLocalUser(qint32 id, const QString& name, const QString& firstName,
                          const QString& password = QString(), qint16 status = 100)
{
    UserRecord r = UserRecord::empty();
    r.UserID = id;
    r.LastName = QStringLiteral("Muster");
    r.FirstName = firstName;
    r.UserName = name;
    r.Password = password;
    r.AccountStatus = status;
    r.LoginFlag = password.isEmpty() ? 0 : -1;
    modFileOperations::SaveUserData(r, false);
}

} // namespace fvtest
