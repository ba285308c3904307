#pragma once

#include "datastore/FormCounterList.h"

#include <QList>
#include <QString>

class QIODevice;
namespace BinaryRecord {
class Reader;
}

/// One local user of this installation: the account data the forms server
/// knows, the user's number and account status, the login name, the password
/// (only ever as a salted hash, see PasswordHash) and the user's own per-form
/// counters. Fields in file order; dates as their stored 8-byte values and
/// the reserved characters as their bytes, so a record read and written again
/// gives the same bytes.
struct UserRecord {
    QString Company;
    QString Addition1;
    QString Addition2;
    QString Role;       ///< the role the server gives; shown in the support report
    QString LastName;
    QString FirstName;
    QString Street;
    QString HouseNumber;
    QString PostalCode;
    QString City;
    QString EMail;
    QString Phone1;
    QString Phone2;
    QString BankText1;  ///< direct-debit data as the registration dialog enters it
    QString BankText2;
    QString BankText3;
    QString BankText4;
    QString CustomerKey;
    qint32 UserID = 0;  ///< the user's number on the forms server; 0 marks a record without a user
    qint16 AccountStatus = 0;
    qint16 StatusValue1 = 0;
    qint16 StatusValue2 = 0;
    char ReservedChar1 = '\0';
    double Date1 = 0.0;
    double Date2 = 0.0;
    QString UserName;   ///< login name, compared case-sensitively
    /// In the table and the file: "" or the salted hash of the login password.
    /// The login may set the clear password; saving the record replaces it.
    QString Password;
    qint16 LoginFlag = 0;
    char ReservedChar2 = '\0';
    /// The user's own counters; Version is carried, not used.
    FormCounterList FormCounters;

    /// Bytes of a record with empty texts and an empty counter list.
    static constexpr qint64 MinimumSize = 18 * 2 + 4 + 3 * 2 + 1 + 2 * 8 + 2 * 2 + 2 + 1 + (4 + 2 + 4 + 4);

    bool operator==(const UserRecord&) const = default;

    /// A record without a user whose counter list holds one zero-filled record.
    static UserRecord empty();
};

/// The users file's plain content: the array head (2-byte dimension count 1,
/// 4-byte record count, 4-byte lower bound 0), then the records, each followed
/// by its counter list in the forms-stock layout.
namespace UserFile {

/// Most records a list may hold: its indices are 16-bit.
inline constexpr qint32 MaxRecords = 32767;

/// Reads a users list from the device's position. Returns 0 and replaces
/// list; otherwise list stays as it was and the result is the error number:
/// 321 for a dimension count other than 1 (also of a counter list), a
/// negative count or more than MaxRecords records (also in a counter list),
/// 62 when the records cannot fit in the bytes left or one runs past the end.
/// Trailing bytes are left to the caller.
int readList(QIODevice& device, QList<UserRecord>& list);
/// The same from a reader's position.
int readList(BinaryRecord::Reader& reader, QList<UserRecord>& list);
/// Writes the list; 0 or the first write error's number.
int writeList(QIODevice& device, const QList<UserRecord>& list);

} // namespace UserFile

/// The installation's customer key as the key file holds it: the date value
/// of its making (written, never read) and the key text.
struct CustomerKeyRecord {
    double Created = 0.0;
    QString Key;

    /// Reads the record; 0 or the error number (trailing bytes left to the caller).
    int read(QIODevice& device);
    int read(BinaryRecord::Reader& reader);
    int write(QIODevice& device) const;
};

/// The local users; at least one record after loading. Changed only by the
/// users file's loaders and writers and CopyBooking (StoreTables.h).
const QList<UserRecord>& Users();
/// The user working with the program; set by the login state (LoginState)
/// and after a booking or a load (StoreTables.h).
const UserRecord& CurrentUser();
/// The number of the logged-in user; 0 when nobody is logged in.
qint32 CurrentUserID();
