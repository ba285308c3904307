#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/Logging.h"
#include "datastore/PasswordHash.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/StoreTables.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Clock.h"
#include "platform/Credentials.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <optional>

#include <sys/stat.h>

namespace modFileOperations {

namespace {

// The key alphabet as the installations have always used it (8 before 7).
const QString kKeyAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456879");
constexpr int kKeyLength = 60;

void report(const QString& tag, int number)
{
    modFileOperationsPart2::ReportFileError(tag, number, QString::number(number));
}

QString credentialKey(qint32 userId)
{
    return QString::number(userId);
}

// A clear password goes to the keyring and is replaced by its hash: the file
// never holds it. True when the record changed.
bool protectPassword(UserRecord& record)
{
    if (record.Password.isEmpty() || PasswordHash::isHash(record.Password))
        return false;
    platform::credentials().write(CredentialsService, credentialKey(record.UserID), record.Password);
    record.Password = PasswordHash::hash(record.Password);
    return true;
}

int readUsersFile(const QString& path, QList<UserRecord>& list)
{
    return EncryptedDataFile::read(
        path, [&list](QByteArrayView, BinaryRecord::Reader& reader) { return UserFile::readList(reader, list); },
        CipherKeys::FileKey());
}

// The users table as this program last read or wrote it: what a save
// compares the table in memory with, to find this program's own changes.
// `bytes` are the file's bytes then, when known: a file still holding them
// needs no re-read.
struct UsersOnDisk {
    QString file;
    QList<UserRecord> users;
    QByteArray bytes;
    /// False while `users` is the table in memory taken for a file that did not read.
    bool fromFile = true;
};
// What this run keeps of the users file beside the table. The run owns it.
struct UsersNotes {
    std::optional<UsersOnDisk> onDisk;
    // The last failure to read the customer key the user was told of.
    QString toldKeyFailure;
};

UsersNotes& usersNotes()
{
    return platform::runObject<UsersNotes>();
}

// Whether anything stands at the users file's name: a link or a pipe there is
// not a missing file but one that is refused and must stay as it is.
bool usersEntryThere(const QString& path)
{
    struct stat st {};
    return platform::SafeFile::statEntry(path, &st);
}

void rememberUsersOnDisk(const QString& file, const QList<UserRecord>& users, const QByteArray& bytes = {})
{
    usersNotes().onDisk = UsersOnDisk {file, users, bytes};
}

// One users file holds every user's list, and another program in this data
// folder may have saved its user's bookings since this one read the file:
// under the file's lock (held by the caller) the file is read again when its
// bytes changed, and this program's own changes are applied to it, which
// becomes the table in memory. A file that does not read leaves the table as
// it is and gives its error number: nothing may then be written over it.
int refreshUsersLocked(const QString& path)
{
    const std::optional<UsersOnDisk>& onDisk = usersNotes().onDisk;
    if (!onDisk || onDisk->file != path || !usersEntryThere(path))
        return 0;
    const QByteArray bytes = StoreMerge::bytesOf(path);
    if (!onDisk->bytes.isEmpty() && onDisk->bytes == bytes)
        return 0;
    QList<UserRecord> fresh;
    const int r = readUsersFile(path, fresh);
    if (r != 0) {
        qCWarning(lcDatastore) << "Benutzerdatei nicht lesbar, Fehler" << r << "; sie bleibt unverändert";
        return r;
    }
    StoreTables::users() = StoreMerge::users(onDisk->users, StoreTables::users(), fresh);
    TrimUserList();
    rememberUsersOnDisk(path, fresh, bytes);
    return 0;
}

int writeUsersFile()
{
    const QString path = UsersFile();
    const StoreLock lock(path);
    if (!lock.held())
        return FileErrors::PathFileAccess;
    if (const int r = refreshUsersLocked(path))
        return r;
    const int r = EncryptedDataFile::write(
        path, [](QIODevice& plain) { return UserFile::writeList(plain, StoreTables::users()); }, CipherKeys::FileKey());
    if (r == 0)
        rememberUsersOnDisk(path, StoreTables::users(), StoreMerge::bytesOf(path));
    return r;
}

int readKeyFile(const QString& file, CustomerKeyRecord& record)
{
    return EncryptedDataFile::read(
        file, [&record](QByteArrayView, BinaryRecord::Reader& reader) { return record.read(reader); },
        CipherKeys::FileKey());
}

} // namespace

QString UsersFile()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.syt"));
}

QString CustomerKeyFile()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.sym"));
}

void LoadUserData()
{
    const QString path = UsersFile();
    // Whatever is loaded below replaces the table: nothing of it is a change
    // of this program's own that a save would have to keep.
    usersNotes().onDisk.reset();
    if (!usersEntryThere(path)) {
        StoreTables::users() = {UserRecord::empty()};
        UserRecord first = StoreTables::users().at(0);
        SaveUserData(first, false);
        return;
    }

    QList<UserRecord> loaded;
    const int r = readUsersFile(path, loaded);
    if (r != 0) {
        report(QStringLiteral("US"), r);
        // Never taken over in part, never written over: a damaged file goes
        // aside and the table stays as it was.
        if (!EncryptedDataFile::isDamaged(r)) {
            // Not the file's fault (no usable key, no access, no room for the
            // work file): it stays as it is, and no save writes it before it
            // has read again; what this run changes meanwhile is then applied
            // to it.
            if (StoreTables::users().isEmpty())
                StoreTables::users() = {UserRecord::empty()};
            rememberUsersOnDisk(path, StoreTables::users());
            usersNotes().onDisk->fromFile = false;
            EncryptedDataFile::reportUnreadable(path, QStringLiteral("Die Benutzerdaten konnten nicht geladen werden."));
            return;
        }
        EncryptedDataFile::keepDamagedAndReport(path, QStringLiteral("Die Benutzerdaten konnten nicht geladen werden."));
    } else {
        rememberUsersOnDisk(path, loaded);
        StoreTables::users() = std::move(loaded);
        bool changed = false;
        for (UserRecord& user : StoreTables::users())
            changed = protectPassword(user) || changed;
        if (changed)
            report(QStringLiteral("UL"), writeUsersFile());
    }

    if (StoreTables::users().isEmpty()) {
        StoreTables::users() = {UserRecord::empty()};
        UserRecord first = StoreTables::users().at(0);
        SaveUserData(first, false);
    }
    if (StoreTables::users().at(0).FormCounters.Items.isEmpty()) {
        StoreTables::users()[0].FormCounters.Items.append(FormCounterRecord());
        UserRecord first = StoreTables::users().at(0);
        SaveUserData(first, false);
    }
    if (CountUsers() == 1)
        StoreTables::SetCurrentUserID(StoreTables::users().at(0).UserID);
    TrimUserList();
}

int RefreshUserData(StoreLock::Refused* refused)
{
    const QString path = UsersFile();
    const StoreLock lock(path);
    if (!lock.held()) {
        if (refused)
            *refused = lock.refusal();
        return FileErrors::PathFileAccess;
    }
    return refreshUsersLocked(path);
}

bool UsersKnownFromFile()
{
    const std::optional<UsersOnDisk>& onDisk = usersNotes().onDisk;
    return (onDisk && onDisk->file == UsersFile() && onDisk->fromFile)
        || !usersEntryThere(UsersFile());
}

bool SaveUserData(UserRecord& Record, bool KeepStoredForms)
{
    qsizetype position = -1;
    for (qsizetype i = 0; i < StoreTables::users().size(); ++i) {
        if (StoreTables::users().at(i).UserID == Record.UserID) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        if (StoreTables::users().size() == 1 && StoreTables::users().at(0).UserID == 0) {
            position = 0;
        } else {
            StoreTables::users().append(UserRecord::empty());
            position = StoreTables::users().size() - 1;
        }
    }
    if (KeepStoredForms)
        Record.FormCounters = StoreTables::users().at(position).FormCounters;
    if (Record.Password.isEmpty())
        platform::credentials().remove(CredentialsService, credentialKey(Record.UserID));
    else
        protectPassword(Record);
    StoreTables::users()[position] = Record;
    TrimUserList();
    const int r = writeUsersFile();
    report(QStringLiteral("UL"), r);
    // The file may have brought bookings another program made for this user.
    for (const UserRecord& user : Users()) {
        if (user.UserID == Record.UserID) {
            Record.FormCounters = user.FormCounters;
            break;
        }
    }
    return r == 0;
}

void TrimUserList()
{
    while (StoreTables::users().size() > 1 && StoreTables::users().constLast().UserID == 0)
        StoreTables::users().removeLast();
}

qint32 FindOrAddUser(QList<UserRecord>& table, qint32 UserID)
{
    if (table.isEmpty())
        table.append(UserRecord::empty());
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table.at(i).UserID == UserID)
            return static_cast<qint32>(i);
    }
    if (table.size() == 1 && table.at(0).UserID == 0)
        return 0;
    if (table.size() >= UserFile::MaxRecords)
        throw platform::RuntimeError(platform::Err::Overflow, FileErrors::description(platform::Err::Overflow),
                                     QStringLiteral("FindOrAddUser"));
    table.append(UserRecord::empty());
    return static_cast<qint32>(table.size() - 1);
}

qint32 FindOrAddUser(qint32 UserID)
{
    return FindOrAddUser(StoreTables::users(), UserID);
}

void KeepCurrentUserInTable()
{
    if (CurrentUserID() <= 0)
        return;
    for (UserRecord& u : StoreTables::users()) {
        if (u.UserID == CurrentUserID()) {
            u = CurrentUser();
            break;
        }
    }
}

qint32 FindUser(const QList<UserRecord>& table, qint32 UserID)
{
    if (UserID <= 0)
        return -1;
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table.at(i).UserID == UserID)
            return static_cast<qint32>(i);
    }
    return -1;
}

qint32 FindUserByName(const QList<UserRecord>& table, const QString& Name)
{
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table.at(i).UserName == Name)
            return static_cast<qint32>(i);
    }
    return -1;
}

qint32 CountUsers()
{
    qint32 count = 0;
    for (const UserRecord& user : Users())
        count += user.UserID > 0 ? 1 : 0;
    return count;
}

QVariant SumFormCounter(qint32 Source, qint32 UserID, qint32 FormID)
{
    qint64 sum = 0;
    const auto add = [&sum, FormID](const FormCounterList& list) {
        for (const FormCounterRecord& record : list.Items) {
            if (FormID == 0 || record.FormID == FormID)
                sum += record.PCCount;
        }
    };
    if (Source == 1) {
        add(FormsStock());
    } else {
        for (const UserRecord& user : Users()) {
            if (user.UserID == UserID)
                add(user.FormCounters);
        }
    }
    if (sum < std::numeric_limits<qint32>::min() || sum > std::numeric_limits<qint32>::max())
        throw platform::RuntimeError(platform::Err::Overflow, FileErrors::description(platform::Err::Overflow),
                                     QStringLiteral("SumFormCounter"));
    return QVariant(static_cast<qint32>(sum));
}

QString UserStatusText(qint32 Status)
{
    switch (Status) {
    case 10: return QStringLiteral("Gelöscht.");
    case 20: return QStringLiteral("Gesperrt.  Programmnutzung nicht gestattet.");
    case 50: return QStringLiteral("Angemeldet, noch nicht frei geschaltet.");
    case 70: return QStringLiteral("Bezug aus Kontingent gestattet.  Einkauf nicht gestattet.");
    case 100:
        return QStringLiteral("Daten bestätigt. Einkauf von Formularen möglich.  ")
               + QStringLiteral("Bezug aus Kontingent gestattet.");
    case 150:
        return QStringLiteral("Einkauf von Formularen möglich.  ")
               + QStringLiteral("Anmeldung bei Verlagen als Zentraleinkäufer möglich.");
    case 190:
        return QStringLiteral("Einkauf von Formularen möglich.  ")
               + QStringLiteral("Anmeldung bei Verlagen als Zentraleinkäufer möglich.  ")
               + QStringLiteral("Verwaltung von Formularnutzern aus Kontingenten möglich.");
    case 200: return QStringLiteral("Administrator");
    default: return QStringLiteral("Unbekannt.");
    }
}

QString StoredLoginPassword(qint32 UserID)
{
    return platform::credentials().read(CredentialsService, credentialKey(UserID)).value_or(QString());
}

bool CheckLoginPassword(const UserRecord& Record, const QString& Typed)
{
    if (!PasswordHash::verify(Typed, Record.Password))
        return false;
    // A hash of an older, lower count is replaced while the password is at
    // hand; only the record of the users table that holds this very hash.
    if (Record.UserID > 0 && PasswordHash::needsRehash(Record.Password)) {
        for (const UserRecord& stored : Users()) {
            if (stored.UserID != Record.UserID || stored.Password != Record.Password)
                continue;
            UserRecord renewed = stored;
            renewed.Password = PasswordHash::hash(Typed);
            SaveUserData(renewed, true);
            break;
        }
    }
    return true;
}

QString LoadKundenKey()
{
    const QString path = CustomerKeyFile();
    if (QFileInfo(path).isFile()) {
        CustomerKeyRecord record;
        const int r = readKeyFile(path, record);
        if (r == 0) {
            usersNotes().toldKeyFailure.clear();
            return record.Key;
        }
        report(QStringLiteral("KYR"), r);
        // The key is decrypted through the temp folder: when that takes no
        // file, the key file is not to blame.
        const bool tempFull = r == platform::Err::DiskFull || !TempFolderWritable();
        const QString text = tempFull
            ? TempFolderFailureText()
            // The key ties this installation to its purchases: the file stays
            // as it is for the support to look at, and no new key is made.
            : QStringLiteral("Der Kundenschlüssel in der Datei\r\n") + path
                + QStringLiteral("\r\nkann nicht gelesen werden. Die Datei bleibt unverändert erhalten. "
                                 "Bitte wenden Sie sich an den Support.");
        // One action asks for the key several times (the list, the move, the
        // list again): the user hears of one failure once.
        if (text != usersNotes().toldKeyFailure) {
            usersNotes().toldKeyFailure = text;
            // The temp folder's box is the program's, as wherever else it fills.
            platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation,
                             tempFull ? ProgramName : QStringLiteral("Kundenschlüssel"));
        }
        return QString();
    }
    StoreTables::currentUser().CustomerKey = CreateRandomKey();
    SaveKundenKey(CurrentUser().CustomerKey);
    return CurrentUser().CustomerKey;
}

bool SaveKundenKey(const QString& Key)
{
    const QString path = CustomerKeyFile();
    if (QFileInfo(path).isFile()) {
        CustomerKeyRecord existing;
        if (readKeyFile(path, existing) != 0) {
            report(QStringLiteral("KYS"), FileErrors::InvalidFileFormat);
            return false;
        }
    }
    CustomerKeyRecord record;
    record.Created = BinaryRecord::toOleDate(platform::now());
    record.Key = Key;
    const int r = EncryptedDataFile::write(
        path, [&record](QIODevice& plain) { return record.write(plain); }, CipherKeys::FileKey());
    if (r != 0)
        report(QStringLiteral("KYS"), r);
    return r == 0;
}

QString CreateRandomKey()
{
    QString key;
    key.reserve(kKeyLength);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kKeyLength; ++i)
        key.append(kKeyAlphabet.at(static_cast<qsizetype>(random->bounded(static_cast<quint32>(kKeyAlphabet.size())))));
    return key;
}

} // namespace modFileOperations
