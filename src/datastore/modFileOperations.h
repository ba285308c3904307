#pragma once

#include "datastore/clsDataCollection.h"

#include <QStringList>

#include <optional>

#include "datastore/FormCounterList.h"
#include "datastore/FormFileRecords.h"
#include "datastore/StoreLock.h"
#include "datastore/UserRecord.h"
#include "datastore/VerlagRecord.h"
#include "platform/Roles.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class Downloader;

/// One local form file of the current issuer: its header and its full path.
struct LocalFormEntry {
    FormFileHeader Header;
    QString FilePath;

    bool operator==(const LocalFormEntry&) const = default;
};

/// The publishers this installation has heard of; at least one record after loading.
extern QList<VerlagRecord> Verlage;
/// The form files of the forms folder that belong to the current issuer; one
/// empty entry when there are none.
extern QList<LocalFormEntry> LocalForms;

/// Looking into own form files without opening them in the viewer.
///
/// A file that cannot be opened or read, or whose records do not fit the
/// file, throws platform::RuntimeError (53 missing, 62 too short, 321
/// malformed or undecryptable); temporary files made on the way are removed
/// first.
namespace modFileOperations {

/// The web address of configuration item `Key` with every "_" replaced by the
/// issuer number; without the item, the issuer's page on the product's web
/// site. Never throws: on a failure, what was built so far (else "").
QString GetIssuerURL(const QVariant& Key);

/// The header of a form file. Standard layout (`Decrypt` false): the header
/// at the start of the plain first part; when its Version is below 1 the save
/// record that follows goes to `SaveInfo` (when given), which is left alone
/// otherwise. Special layout (`Decrypt` true): an otherwise empty header whose
/// Extra carries ExtraText2, ExtraValue1, ExtraValue2 and ExtraText3 from the
/// decrypted payload; an empty header when the file has no "#" prefix.
FormFileHeader ReadFormHeader(const QString& FileName, bool Decrypt, FormFileSaveInfo* SaveInfo = nullptr);

/// The 16-bit number that begins the first part (in the standard layout the
/// low half of FormId); with `Decrypt`, of the decrypted special-layout
/// payload, 0 when the file has no "#" prefix.
qint16 ReadFormVersion(const QString& FileName, bool& Decrypt);

/// Decrypts the payload of a special-layout file (what follows a "#" within
/// its first 13 bytes) into a new registered temporary file and returns its
/// name; "" when there is no "#" there.
QString DecryptFormFile(const QString& FileName);

// --- text blocks -------------------------------------------------------------

/// The path of the text-blocks file: configuration item 34, else
/// "<data folder>/Fvs/bst.fvb".
QString TextBlocksFile();

/// Whether a block value ("text|issuer|form") belongs in the list for form F
/// of issuer I: its own form and issuer, a block for every form (0 and 0), or
/// any block when F <= 0 or I < 0.
bool TextBlockFits(const QString& value, qint32 F, qint32 I);

/// Loads the text-blocks file into TextBlocks and gives the names to list for
/// form F of issuer I, in the collection's order. Nothing (the list stays as it
/// is) when the file is missing. A file without records (no bytes, or a count
/// below 1 and nothing else) keeps TextBlocks as it was, and the names come
/// from the blocks it holds (nothing when it holds none). A file that cannot
/// be read whole is never loaded in part: it is kept beside under a new name,
/// the user is told, TextBlocks stays as it was, and nothing is listed.
std::optional<QStringList> LoadTextBlocks(qint32 F, qint32 I);

/// Writes TextBlocks to the text-blocks file; the old file stays until the new
/// one is complete. `listEmpty` and the list's choice (every block, or those of
/// form F of issuer I) decide whether blocks that are no longer listed go: an
/// empty list drops the blocks it would have shown only when no other block is
/// left. On failure the user is told the file and the cause, and TextBlocks
/// stays unchanged. True when saved.
bool SaveTextBlocks(bool listEmpty, bool showAll, qint32 F, qint32 I);

// --- forms stock -------------------------------------------------------------

/// Path of the stock file: DataPath + "/Fvs/Fvf.sys"; its backup copy is the
/// same name with "Save" appended.
QString FormsStockFile();

/// Loads FormsStock from the stock file. The file counts only when it reads
/// whole, as a current list of Version 1 or as an old-format list (converted
/// and saved at once); a list holds at most 32767 records. A file whose
/// content does not read is moved aside and the user told
/// (EncryptedDataFile::keepDamaged; one that cannot be decrypted for want of a
/// usable key or access stays where it is);
/// FormsStock then stays as it was, unless the backup copy reads whole, which
/// is loaded and saved as the stock. A missing stock file is likewise replaced
/// by a backup that reads whole, else by a new stock (one empty record) that
/// is saved. True when a stock file or backup was loaded.
bool LoadFormsData();

/// Writes FormsStock: first a byte copy of the stock file as its backup, then
/// the new file beside the stock, renamed over it; the backup goes on success.
/// False on any failure (reported with the tag "SY"); the stock file is then
/// byte for byte the previous one.
bool SaveFormsData();

/// Reads the stock file again under its lock when another program wrote it
/// since this one read or wrote it, and applies this program's own unsaved
/// changes to it; that becomes FormsStock. 0, or the error number when the
/// file could not be read (FormsStock is then unchanged, and no save writes
/// the file before it reads again). A lock not taken is said in *refused.
int RefreshFormsData(StoreLock::Refused* refused = nullptr);

/// Whether FormsStock holds what the stock file held when this run last read
/// or wrote it: false after a stock file that exists did not read. A table
/// that is not the file's is no evidence of what the file holds.
bool StockKnownFromFile();

/// Index of the record of form FormID in list's Items, added (zero-filled,
/// FormID left to the caller) when absent. An empty list first gets one
/// zero-filled record; a list whose one record is free gives 0. Throws
/// platform::RuntimeError 6 instead of adding a 32768th record.
qint32 FindOrAddFormCounter(FormCounterList& list, qint32 FormID);

// --- users and customer key ----------------------------------------------------

/// Path of the users file: DataPath + "/Fvs/Fvf.syt".
QString UsersFile();
/// Path of the key file: DataPath + "/Fvs/Fvf.sym".
QString CustomerKeyFile();
/// The keyring service of the saved login passwords; the key is the user's number.
inline const QString CredentialsService = QStringLiteral("Ferrovant");

/// Fills Users from the users file (creating the file when missing) and
/// presets CurrentUserID when exactly one user exists. A file that does not
/// read whole is moved aside and the user told; Users then stays as it was.
/// Clear passwords of an older file go to the keyring and are hashed, and the
/// file is saved at once.
void LoadUserData();

/// Stores Record in Users (at its user's position, the free first record, or
/// appended) and writes the users file. With KeepStoredForms the stored
/// record's counters replace Record's first. A clear Password goes to the
/// keyring under the user's number and is replaced by its hash (in Record
/// too); an empty one removes the keyring entry. True when the file was
/// written; on a failure (reported with the tag "UL") the table in memory
/// holds Record all the same and the file is byte for byte the previous one.
bool SaveUserData(UserRecord& Record, bool KeepStoredForms);

/// The users file's counterpart of RefreshFormsData: Users then holds what
/// other programs saved meanwhile, with this program's own changes applied.
int RefreshUserData(StoreLock::Refused* refused = nullptr);

/// The users file's counterpart of StockKnownFromFile.
bool UsersKnownFromFile();

/// Drops trailing records without a user number; index 0 always stays.
void TrimUserList();
/// Index of user UserID in table, appended (with one counter record) when absent.
qint32 FindOrAddUser(QList<UserRecord>& table, qint32 UserID);
/// The same on Users.
qint32 FindOrAddUser(qint32 UserID);
/// The logged-in user's record in Users (CurrentUserID above 0) becomes
/// CurrentUser, in memory only: the next save of the users file writes it.
void KeepCurrentUserInTable();
/// Index of the first record whose UserName equals Name exactly; -1 when none.
qint32 FindUserByName(const QList<UserRecord>& table, const QString& Name);
/// Number of records in Users with a UserID above 0.
qint32 CountUsers();
/// Sum of PCCount: over FormsStock when Source is 1, else over the counters of
/// the users numbered UserID; only records of form FormID (0: all).
QVariant SumFormCounter(qint32 Source, qint32 UserID, qint32 FormID);
/// The German text of an account status code.
QString UserStatusText(qint32 Status);

/// The password the login box fills in for a saved user: the keyring entry
/// under the user's number; "" when there is none or no keyring.
QString StoredLoginPassword(qint32 UserID);
/// Whether Typed is the login password of Record (checked against its hash).
/// A hash of a lower count than new hashes get is then replaced by a new hash
/// in the users table's record of that user, which is saved (SaveUserData);
/// a failed save is reported and the old hash stays valid.
bool CheckLoginPassword(const UserRecord& Record, const QString& Typed);

/// The customer key: read from the key file, or made and saved when there is
/// none. A key file that cannot be read gives "", stays as it is, and the user
/// is told.
QString LoadKundenKey();
/// Writes the key file with Key. On failure (reported with the tag "KYS") the
/// previous file stays; a key file that cannot be read is never replaced.
/// True when the file was written.
bool SaveKundenKey(const QString& Key);
/// A new random key: 60 characters of the key alphabet, from the system's
/// random source.
QString CreateRandomKey();

// --- downloaded form packages ------------------------------------------------------

/// Downloads the package of form FormNumber through Loader and writes the
/// form file "<|FormId of Table[Index]|>.fvf" into the forms folder; Extra
/// (and PublisherId without an issuer) of Table[Index] are set as in the file.
/// True when the form file was written. A failed download writes nothing; a
/// package of an unknown kind is refused with a message and writes nothing;
/// a package that does not decrypt or read whole throws
/// platform::RuntimeError and writes nothing. The form file is replaced only
/// by a complete new one.
bool UnpackFormDownload(Downloader& Loader, qint32 FormNumber, qint32 Index, QList<FormFileHeader>& Table);

// --- publishers --------------------------------------------------------------------

/// Fills the record of the publisher in a server line (15 fields separated by
/// ";"): the record with its number, else the first free one, else a new one.
/// Returns its index; nothing is saved.
qint32 ParseVerlagRecord(const QString& Line);
/// ParseVerlagRecord, then SaveVerlage; returns the index.
qint32 UpdateVerlag(const QString& Line);
/// Writes Verlage to the publishers file; throws platform::RuntimeError on a
/// failure, the old file then unchanged. Whatever shows the publishers' names
/// is told afterwards, also after a failure (the table in memory changed).
void SaveVerlage();
/// What is told each time the publisher table was changed and saved (the
/// main window's names), a role the wiring registers. Nothing is told while
/// none is registered: the stores work without a window. It must not throw.
class PublishersShown {
public:
    static constexpr const char* kRoleName = "PublishersShown";
    class Nothing;
    virtual ~PublishersShown() = default;

    virtual void publishersChanged() = 0;
};
class PublishersShown::Nothing final : public PublishersShown {
public:
    void publishersChanged() override {}
};
/// The names of the form files of a forms folder (its regular "*.fvf" files,
/// judged by name first), in name order, as `FormFileNames::of` read them.
struct FormFileNames {
    /// The folder as its file system kept it right before the names were
    /// read: the same folder, with no entry made, removed or renamed since,
    /// has the same one.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    QString folder;
    QStringList names;
    /// Nothing when the folder could not be opened (then there are no names).
    std::optional<Stamp> stamp;
    /// Reads them (any thread may: a start has them read beside its first steps).
    static FormFileNames of(const QString& folder);
    /// Whether `folder` still holds what was read: its stamp is the one
    /// taken then. A forms folder another member of the group filled with
    /// many other entries costs a listing each time; a later step of the
    /// same start (and nothing made there since) reads it once.
    bool stillCurrent() const;
};
/// The forms folder of the data folder.
QString FormsFolder();
/// What a load of the publishers file found, for the main window to show.
struct LoadedPublishers {
    /// The publishers menu's entries (VerlagMenuEntries); empty when the file
    /// did not read.
    QList<VerlagMenuEntry> menu;
    /// LocalForms was built anew: the forms list is to be filled again.
    bool formsChanged = false;
};
/// Reads the publishers file into Verlage (after converting an old file), then
/// rebuilds LocalForms (NotifyLoadedFormUpdated with `openForm`, the header of
/// the form open in the window, and `listed`) and returns the menu and that the forms
/// changed. A file that does not read is moved aside with a message; Verlage
/// and LocalForms then stay as they were and nothing is returned (a part
/// without one of the keys "0" to "20" also throws its error).
[[nodiscard]] LoadedPublishers LoadVerlage(const FormFileHeader& openForm, const FormFileNames* listed = nullptr);
/// Rebuilds LocalForms from the forms folder and tells the user when the form
/// open in the window (`openForm`, its header; empty when none) has a newer
/// version there. Files whose header cannot be read are left out. The folder's
/// names are those of `listed` where it lists the forms folder, else read now.
void NotifyLoadedFormUpdated(const FormFileHeader& openForm, const FormFileNames* listed = nullptr);
/// The publishers menu: "&<n> <Name1>" with the number as tag, one per
/// record of Verlage; one empty entry when there is none.
QList<VerlagMenuEntry> VerlagMenuEntries();
/// Name1 of the first publisher with this number; "" when none.
QString GetVerlagName(qint32 VerlagID);

// --- purchases export, menu settings, user lookup ------------------------------

/// Writes the purchases of a customer-documents answer (records separated by
/// ";", fields by "|"; fields 3 publisher, 4 form name, 5 price with a point,
/// 6 designation, 8 bought, 9 quota, 10 date) to DataPath "/Umsatz.csv":
/// Windows-1252, CR LF, a header line and one line per record up to the first
/// empty record. Quoted columns double a '"' of their text; the date becomes
/// "dd.MM.yyyy" (with " hh:mm:ss" when it has a time of day), a date that does
/// not read stays as it came. Returns 0, or the error number of the write
/// (61, 75, 76, 57): the previous file then stays as it was.
qint32 ExportUmsatz(const QString& answer);

/// The export's date column for a date text of the server.
QString UmsatzDateText(const QString& date);

/// What the configuration makes of the main window's disclaimer label and menu.
struct MenuSettings {
    /// One menu entry by its member name, and whether it is shown.
    struct Entry {
        QString member;
        bool visible = false;
        bool operator==(const Entry&) const = default;
    };
    /// The disclaimer label's caption.
    QString caption;
    /// mFerrovantAktuell, mLatestFormNews, mFerrovantNews and mServerStatus, in this order.
    QList<Entry> entries;
};

/// The disclaimer label's caption from item 105 (`currentCaption` when the
/// item is empty), and the entries mFerrovantAktuell, mLatestFormNews,
/// mFerrovantNews and mServerStatus, each shown exactly when its item (17,
/// 400, 499, 47) is not empty. The window applies them.
MenuSettings MenuSettingsOf(const QString& currentCaption);

/// Index of user UserID in table; -1 when none has that number or the number
/// is 0 or below (a record without a user is nobody). Adds nothing.
qint32 FindUser(const QList<UserRecord>& table, qint32 UserID);

} // namespace modFileOperations

/// The text blocks of the run (block name -> "text|issuer|form"), empty at start.
extern clsDataCollection TextBlocks;
