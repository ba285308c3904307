/*
 * Keeps the shared publisher table `Verlage` and the list of local forms `LocalForms`, and moves
 * the table to and from an encrypted container file. `LoadVerlage` works in steps. It first runs
 * the old-file conversion and writes a table of one empty record when no file exists. It then
 * decrypts the container, splits it into parts, and turns each part into a record through a work
 * file and a `clsDataCollection`. Only when every part has loaded does it replace `Verlage` and
 * rebuild `LocalForms`. Server lines fill records in place through `ParseVerlagRecord`, and
 * `UpdateVerlag` saves after each one. Folder listings carry a device, inode and time stamp, so a
 * listing that is passed in is reused only while the folder is unchanged.
 */
#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/ProgramState.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "datastore/modKonvertierungen.h"
#include "platform/AtomicFile.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QDebug>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>

#include <sys/stat.h>

// Publisher table shared by every function here. Indices returned by `ParseVerlagRecord` and
// `FindVerlagIndex` point into it, and a record with `VerlagID` 0 counts as a free slot.
QList<VerlagRecord> Verlage;
// Forms whose publisher matches the issuer, rebuilt by `NotifyLoadedFormUpdated`. It always holds
// at least one entry, an empty one when no form matched.
QList<LocalFormEntry> LocalForms;

namespace modFileOperations {

namespace {

// The parts of a publishers container that must consist of exactly its head
// and parts; the helper checks that no byte is left over.
int readContainer(BinaryRecord::Reader& reader, QList<QByteArray>& parts)
{
    // Layout read here: int32 header length, header bytes, int32 part count, then each part as an
    // int32 length followed by its bytes.
    const qint32 headerLength = reader.readInt32();
    // Each length is checked against the bytes left before it is read, so a corrupt length cannot
    // ask for more than the file holds.
    if (!reader.ok() || headerLength <= 0 || headerLength > reader.bytesLeft())
        return FileErrors::InvalidFileFormat;
    const QByteArray header = reader.readBytes(headerLength);
    // Every part needs at least its 4-byte length, so the count cannot exceed `bytesLeft()/4`. For
    // example, 40 bytes left allow at most 10 parts.
    const qint32 count = reader.readInt32();
    if (!reader.ok() || header != BinaryRecord::toAnsi(VerlageHeader))
        return FileErrors::InvalidFileFormat;
    // A table of no publishers cannot stand for the file: it is treated as broken.
    if (count <= 0 || count > reader.bytesLeft() / 4 || count > 32767)
        return FileErrors::InvalidFileFormat;
    // Parts are gathered locally and moved into the caller's list only at the end, so any failure
    // leaves `parts` untouched.
    QList<QByteArray> read;
    read.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 length = reader.readInt32();
        if (!reader.ok() || length < 0 || length > reader.bytesLeft())
            return FileErrors::InvalidFileFormat;
        read.append(reader.readBytes(length));
    }
    if (!reader.ok())
        return reader.error();
    parts = std::move(read);
    return 0;
}

// The keys are looked up without a default: a missing one throws.
VerlagRecord recordOf(const clsDataCollection& c)
{
    // Fields are stored under the decimal strings "0" to "20". This key order differs from the
    // field order of the server line in `ParseVerlagRecord`.
    const auto item = [&c](int key) { return c.Item(QString::number(key), true, QVariant()); };
    VerlagRecord r;
    r.VerlagID = item(0).toInt();
    r.Extra3 = item(1).toInt();
    r.Name1 = item(2).toString();
    r.Name2 = item(3).toString();
    r.Name3 = item(4).toString();
    r.Address1 = item(5).toString();
    r.Address2 = item(6).toString();
    r.Address3 = item(7).toString();
    r.Address4 = item(8).toString();
    r.PhoneMain = item(9).toString();
    r.PhoneSales = item(10).toString();
    r.FaxMain = item(11).toString();
    r.FaxSales = item(12).toString();
    r.EMail = item(13).toString();
    r.ExtraText = item(14).toString();
    r.Extra2 = item(15).toInt();
    r.ExtraFlag = item(16).toBool();
    r.ExtraDate = item(17).toDateTime();
    r.ExtraText2 = item(18).toString();
    r.Extra1 = item(19).toInt();
    r.WebAddress = item(20).toString();
    return r;
}

// Writes one container part to a work file without syncing and loads it as a collection. A failed
// write throws a `RuntimeError` tagged `LoadVerlage`, which `LoadVerlage` catches to set the file
// aside before rethrowing.
VerlagRecord loadPart(const QByteArray& bytes)
{
    const EncryptedDataFile::WorkFile part;
    int error = 0;
    if (!platform::AtomicFile::writeAll(part.path(), bytes, platform::AtomicFile::Sync::No, &error))
        throw platform::RuntimeError(error, FileErrors::description(error), QStringLiteral("LoadVerlage"));
    clsDataCollection collection;
    collection.Load(part.path());
    return recordOf(collection);
}

// Text and title shared by every report `LoadVerlage` makes about a damaged or unreadable
// publishers file.
const QString kMissingText = QStringLiteral("Verlagsdaten nicht vorhanden.");

const QString kMissingTitle = QStringLiteral("Kritischer Fehler");

} // namespace

// The ID is the leading number of field 1, rounded to int32. The record chosen is the first with
// that ID, else the first free one (ID 0), else a newly appended one, and its index is returned.
// Fields not carried by the line keep whatever the chosen slot held before.
qint32 ParseVerlagRecord(const QString& Line)
{
    clsFVF& fvf = FVF();
    const qint32 id = platform::roundToInt32(platform::leadingNumber(fvf.GetStringRecord(Line, 1)));
    qsizetype position = -1;
    // Both searches stop at the first match, because a non-negative `position` ends each loop.
    for (qsizetype i = 0; i < Verlage.size() && position < 0; ++i) {
        if (Verlage.at(i).VerlagID == id)
            position = i;
    }
    for (qsizetype i = 0; i < Verlage.size() && position < 0; ++i) {
        if (Verlage.at(i).VerlagID == 0)
            position = i;
    }
    if (position < 0) {
        Verlage.append(VerlagRecord());
        position = Verlage.size() - 1;
    }
    VerlagRecord& r = Verlage[position];
    r.VerlagID = id;
    // Server fields 2 to 15 map in this order. For example, field 9 is `EMail`, field 11 is
    // `PhoneMain` and field 15 is `WebAddress`.
    QString* const byField[] = {&r.Name1,     &r.Name2,     &r.Name3,      &r.Address1, &r.Address2,
                                &r.Address3,  &r.Address4,  &r.EMail,      &r.ExtraText, &r.PhoneMain,
                                &r.PhoneSales, &r.FaxMain,  &r.FaxSales,   &r.WebAddress};
    qint32 field = 2;
    for (QString* text : byField) {
        const QString value = fvf.GetStringRecord(Line, field);
        // The sales telephone is taken as the server sends it.
        *text = text == &r.PhoneSales ? value : platform::trimBlanks(value);  // the server pads its fields with blanks
        ++field;
    }
    return static_cast<qint32>(position);
}

// Saves the whole table after every single update and returns the index from `ParseVerlagRecord`.
qint32 UpdateVerlag(const QString& Line)
{
    const qint32 index = ParseVerlagRecord(Line);
    SaveVerlage();
    return index;
}

void SaveVerlage()
{
    // A name read from the server shows wherever it is shown, not only after
    // a restart; the table in memory changed even when the file was not written.
    const auto told = qScopeGuard([] {
        // The notice is sent only when a `PublishersShown` role is registered, and through the
        // scope guard it also goes out when the write throws.
        if (platform::hasRole<PublishersShown>())
            platform::role<PublishersShown>().publishersChanged();
    });
    EncryptedDataFile::writeVerlageFile(Verlage, true);
}

// Returns the menu entries with true on success, and an empty result when the file cannot be read.
// A part that fails to load rethrows after the file has been set aside.
LoadedPublishers LoadVerlage(const FormFileHeader& openForm, const FormFileNames* listed)
{
    // The conversion runs first, so an old-format file is turned into the container that is read
    // below.
    modKonvertierungen::ConvertOldVerlageFile();

    const QString path = VerlageFile();
    struct stat st {};
    // When no entry exists, a table of one empty record is written, so the read below finds a
    // container with count 1, which passes `readContainer`'s count check.
    if (!platform::SafeFile::statEntry(path, &st)) {
        Verlage = {VerlagRecord()};
        SaveVerlage();
    }

    QList<QByteArray> parts;
    // The container is decrypted with the file key, and its bytes are split by `readContainer`
    // into `parts`.
    const int r = EncryptedDataFile::read(
        path, [&parts](QByteArrayView, BinaryRecord::Reader& reader) { return readContainer(reader, parts); },
        CipherKeys::FileKey());
    if (r != 0) {
        // A damaged file is kept aside and reported, while any other failure is only reported.
        // Either way, `Verlage` keeps its previous contents.
        if (EncryptedDataFile::isDamaged(r))
            EncryptedDataFile::keepDamagedAndReport(path, kMissingText, kMissingTitle, platform::vbCritical);
        else
            EncryptedDataFile::reportUnreadable(path, kMissingText, QString(), kMissingTitle, platform::vbCritical);
        return {};
    }

    QList<VerlagRecord> loaded;
    loaded.reserve(parts.size());
    try {
        for (const QByteArray& part : parts)
            loaded.append(loadPart(part));
    } catch (const platform::RuntimeError&) {
        // The table is not left half filled for the next save to write out.
        EncryptedDataFile::keepDamagedAndReport(path, kMissingText, kMissingTitle, platform::vbCritical);
        throw;
    }
    // `Verlage` is replaced only after every part has loaded.
    Verlage = std::move(loaded);

    // The forms list is rebuilt after each successful load, and the form now open is checked for a
    // newer copy.
    NotifyLoadedFormUpdated(openForm, listed);
    return LoadedPublishers {VerlagMenuEntries(), true};
}

QString FormsFolder()
{
    // Forms folder below `DataPath`.
    return platform::joinPath(DataPath, ProductFolders::Forms);
}

namespace {

// The stamp is device, inode, and modification and status-change times in nanoseconds. For
// example, 2 s and 5 ns give 2000000005. A null handle or a failed `fstat` gives `nullopt`.
std::optional<FormFileNames::Stamp> stampOf(const platform::SafeFile::Handle& folder)
{
    struct stat st {};
    if (!folder || ::fstat(folder.fd(), &st) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FormFileNames::Stamp {quint64(st.st_dev), quint64(st.st_ino), ns(st.st_mtim), ns(st.st_ctim)};
}

} // namespace

// Returns the sorted `.fvf` names of the folder together with the stamp taken before listing.
FormFileNames FormFileNames::of(const QString& folder)
{
    // Regular files only: a link another user put in a shared forms folder
    // (or in its place) lends no form of somebody else's. Judged by name
    // first: another user may fill a shared forms folder with any number of
    // other entries.
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    // Taken before the names: an entry made while they are read changes the
    // folder after its stamp, so a later look never takes the names for current.
    std::optional<Stamp> stamp = stampOf(opened);
    FormFileNames listed {folder, platform::SafeFile::filesEndingIn(opened, {".fvf"}), stamp};
    listed.names.sort();
    return listed;
}

bool FormFileNames::stillCurrent() const
{
    // A missing stamp on either side counts as not current. Otherwise the folder is reopened,
    // restamped and compared field by field.
    return stamp && stampOf(platform::SafeFile::openFolder(folder)) == stamp;
}

// The listing passed in is used only when it is for the same folder and still current; otherwise
// the folder is listed again.
void NotifyLoadedFormUpdated(const FormFileHeader& openForm, const FormFileNames* listed)
{
    const QString folder = FormsFolder();
    // The list starts with one empty entry. The first matching form overwrites index 0 and later
    // ones are appended, so the list is never empty.
    QList<LocalFormEntry> forms = {LocalFormEntry()};
    qsizetype k = 0;
    const QStringList names
        = listed && listed->folder == folder && listed->stillCurrent() ? listed->names : FormFileNames::of(folder).names;
    for (const QString& name : std::as_const(names)) {
        const QString file = platform::joinPath(folder, name);
        FormFileHeader header;
        try {
            bool decrypt = false;
            // Files with a negative version are skipped without reading their header.
            if (ReadFormVersion(file, decrypt) < 0)
                continue;
            header = ReadFormHeader(file, false);
        } catch (const platform::RuntimeError& e) {
            // One broken file must not hide every other form.
            qDebug().noquote() << "Formulardatei ausgelassen:" << file << "-" << e.number() << e.description();
            continue;
        }
        // A positive `IssuerNumber` takes forms whose `PublisherId` equals it. An `IssuerNumber`
        // of 0 or below takes only forms with a negative `PublisherId`.
        if ((IssuerNumber > 0 && header.PublisherId == IssuerNumber) || (IssuerNumber <= 0 && header.PublisherId < 0)) {
            if (k > 0)
                forms.append(LocalFormEntry());
            forms[k] = LocalFormEntry{header, file};
            ++k;
        }
        // The open form's version is compared by magnitude. For example, an open version of -3 and
        // a file version of 4 with the same `FormId` show the notice, once per newer file.
        if (qAbs(openForm.Version) < header.Version && openForm.FormId == header.FormId) {
            const QString crlf = QStringLiteral("\r\n");
            platform::MsgBox(QStringLiteral("Sie haben zur Zeit das folgende Formular geladen:") + crlf + crlf
                                 + openForm.FormName + crlf + QLatin1Char('"') + openForm.FormText + QLatin1Char('"')
                                 + crlf + crlf
                                 + QStringLiteral("Dieses Formular liegt in einer aktuelleren Form vor. Die "
                                                  "aktualisierte Version steht Ihnen jedoch erst nach einem "
                                                  "erneuten Aufruf des Formulars aus der Formularliste zur "
                                                  "Verfügung."),
                             platform::vbInformation, QStringLiteral("Hinweis zur Aktualisierung"));
        }
    }
    // `LocalForms` is replaced only once every file has been looked at.
    LocalForms = std::move(forms);
}

// Captions number the publishers from 1 with an ampersand before the number. For example, index 0
// named "A" gives "&1 A", tagged with its `VerlagID`. An empty table yields one default entry.
QList<VerlagMenuEntry> VerlagMenuEntries()
{
    QList<VerlagMenuEntry> entries;
    for (qsizetype i = 0; i < Verlage.size(); ++i) {
        VerlagMenuEntry entry;
        entry.caption = QStringLiteral("&") + QString::number(i + 1) + QLatin1Char(' ') + Verlage.at(i).Name1;
        entry.tag = QString::number(Verlage.at(i).VerlagID);
        entries.append(entry);
    }
    if (entries.isEmpty())
        entries.append(VerlagMenuEntry{});
    return entries;
}

// Returns the `Name1` of the first record with the ID, or an empty string when none has it.
QString GetVerlagName(qint32 VerlagID)
{
    for (const VerlagRecord& record : Verlage) {
        if (record.VerlagID == VerlagID)
            return record.Name1;
    }
    return QString();
}

} // namespace modFileOperations

namespace modFileOperationsPart2 {

// Searches from the end, so with duplicate IDs the last index wins, whereas `ParseVerlagRecord`
// takes the first.
qint32 FindVerlagIndex(qint32 VerlagID)
{
    for (qsizetype i = Verlage.size() - 1; i >= 0; --i) {
        if (Verlage.at(i).VerlagID == VerlagID)
            return static_cast<qint32>(i);
    }
    return -1;
}

} // namespace modFileOperationsPart2
