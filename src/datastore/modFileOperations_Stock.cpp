#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/StoreTables.h"
#include "datastore/modFileOperationsPart2.h"
#include "datastore/modKonvertierungen.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <optional>

namespace modFileOperations {

namespace {

constexpr qint32 kMaxStockRecords = 32767;

// The stock as this program last read or wrote it: what a save compares the
// table in memory with, to find this program's own changes. `bytes` are the
// file's bytes then, when known: a file still holding them needs no re-read.
struct StockOnDisk {
    QString file;
    FormCounterList list;
    QByteArray bytes;
    /// False while `list` is the table in memory taken for a file that did not read.
    bool fromFile = true;
};
// The run owns it.
struct StockNotes {
    std::optional<StockOnDisk> onDisk;
};

std::optional<StockOnDisk>& stockOnDisk()
{
    return platform::runObject<StockNotes>().onDisk;
}

void rememberStockOnDisk(const QString& file, const FormCounterList& list, const QByteArray& bytes = {})
{
    stockOnDisk() = StockOnDisk {file, list, bytes};
}

// The old list in the current format, without touching FormsStock.
FormCounterList converted(const QList<OldFormCounterRecord>& oldList)
{
    FormCounterList held = std::move(StoreTables::formsStock());
    modKonvertierungen::ConvertOldFormsData(oldList);
    FormCounterList result = std::move(StoreTables::formsStock());
    StoreTables::formsStock() = std::move(held);
    return result;
}

// Reads a stock file that must be whole: a current list of Version 1, else an
// old-format list. 0 and the list (converted tells which), or the error number.
int readStock(const QString& file, FormCounterList& list, bool& wasOld)
{
    return EncryptedDataFile::read(
        file,
        [&](QByteArrayView plain, BinaryRecord::Reader& reader) {
            FormCounterList current;
            if (current.read(reader) == 0 && current.Version == FormCounterList::CurrentVersion && reader.atEnd()
                && current.Items.size() <= kMaxStockRecords) {
                list = std::move(current);
                wasOld = false;
                return 0;
            }
            reader = BinaryRecord::Reader(plain);
            QList<OldFormCounterRecord> old;
            const int r = OldFormCounterRecord::readList(reader, old);
            if (r != 0)
                return r;
            if (!reader.atEnd() || old.size() > kMaxStockRecords)
                return FileErrors::InvalidFileFormat;
            list = converted(old);
            wasOld = true;
            return 0;
        },
        CipherKeys::FileKey());
}

bool readsWhole(const QString& file, FormCounterList& list)
{
    bool wasOld = false;
    return QFileInfo(file).isFile() && readStock(file, list, wasOld) == 0;
}

void ensureOneRecord()
{
    if (StoreTables::formsStock().Items.isEmpty())
        StoreTables::formsStock().Items.append(FormCounterRecord());
    // The table in memory is always in the current format, whatever it held before.
    StoreTables::formsStock().Version = FormCounterList::CurrentVersion;
}

// Another program in this data folder may have booked since this one read
// the stock: its bookings are in the file, this program's in memory. Under
// the stock's lock (held by the caller) the file is read again when its bytes
// are no longer the ones this program last read or wrote, and this program's
// own changes are applied to it, which becomes the table in memory. A file
// that does not read leaves the table as it is and gives its error number:
// nothing may then be written over it. *bytes gets the file's bytes (empty
// for a missing file).
int refreshStockLocked(const QString& path, QByteArray* bytes = nullptr)
{
    if (!QFileInfo(path).isFile())
        return 0;
    QFile stock;
    if (!platform::SafeFile::open(stock, path, QIODevice::ReadOnly))
        return FileErrors::openError(path, false);
    const QByteArray now = stock.readAll();
    if (stock.error() != QFileDevice::NoError)
        return FileErrors::ioError(stock);
    if (bytes)
        *bytes = now;
    const std::optional<StockOnDisk>& onDisk = stockOnDisk();
    if (!onDisk || onDisk->file != path || (!onDisk->bytes.isEmpty() && onDisk->bytes == now))
        return 0;
    FormCounterList fresh;
    bool wasOld = false;
    const int r = readStock(path, fresh, wasOld);
    if (r != 0) {
        qCWarning(lcDatastore) << "Formularbestand nicht lesbar, Fehler" << r << "; er bleibt unverändert";
        return r;
    }
    StoreTables::formsStock() = StoreMerge::counters(onDisk->list, StoreTables::formsStock(), fresh);
    ensureOneRecord();
    rememberStockOnDisk(path, fresh, now);
    return 0;
}

// Re-reads under the stock's lock, then writes the merged table, which also
// becomes the table in memory. 0 or the error number; the file is unchanged
// on any failure, and never written when it could not be read.
int writeStockLocked(const QString& path)
{
    const QString backup = path + QStringLiteral("Save");
    const StoreLock lock(path);
    if (!lock.held())
        return FileErrors::PathFileAccess;

    QByteArray bytes;
    if (const int r = refreshStockLocked(path, &bytes))
        return r;
    if (QFileInfo(path).isFile()) {
        int error = 0;
        if (!platform::AtomicFile::writeAll(backup, bytes, platform::AtomicFile::Sync::Yes, &error))
            return error;
    }

    const int r = EncryptedDataFile::write(
        path, [](QIODevice& plain) { return StoreTables::formsStock().write(plain); }, CipherKeys::FileKey());
    if (r != 0)
        return r;
    rememberStockOnDisk(path, StoreTables::formsStock(), StoreMerge::bytesOf(path));
    // Also a backup left by an earlier save that did not complete: it is older
    // than what was just written.
    platform::SafeFile::removeFile(backup);
    return 0;
}

} // namespace

QString FormsStockFile()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.sys"));
}

bool LoadFormsData()
{
    const QString path = FormsStockFile();
    const QString backup = path + QStringLiteral("Save");
    FormCounterList fromBackup;
    // Whatever is loaded below replaces the table: nothing of it is a change
    // of this program's own that a save would have to keep.
    stockOnDisk().reset();

    if (!QFileInfo(path).isFile()) {
        // An earlier version deleted the stock before writing the new one: a
        // backup that reads whole is the ledger, and a new empty stock would
        // lose every purchase at the next save.
        if (readsWhole(backup, fromBackup)) {
            StoreTables::formsStock() = std::move(fromBackup);
            ensureOneRecord();
            SaveFormsData();
            return true;
        }
        StoreTables::formsStock().Version = FormCounterList::CurrentVersion;
        StoreTables::formsStock().Items = {FormCounterRecord()};
        SaveFormsData();
        return false;
    }

    FormCounterList loaded;
    bool wasOld = false;
    const int r = readStock(path, loaded, wasOld);
    if (r == 0) {
        if (!wasOld)
            rememberStockOnDisk(path, loaded);
        StoreTables::formsStock() = std::move(loaded);
        ensureOneRecord();
        if (wasOld)
            SaveFormsData();
        return true;
    }
    if (!EncryptedDataFile::isDamaged(r)) {
        // Not the file's fault (no usable key, no access, no room for the
        // work file): it stays as it is, and what this run books meanwhile
        // is a change of the table as it is now, applied to the file once it
        // reads again. Until then no save writes it.
        qCWarning(lcDatastore) << "Formularbestand nicht gelesen, Fehler" << r;
        ensureOneRecord();
        rememberStockOnDisk(path, StoreTables::formsStock());
        stockOnDisk()->fromFile = false;
        return false;
    }

    // A file that does not read whole is never taken over in part nor
    // overwritten: it goes aside before anything takes its name.
    const bool backupWhole = readsWhole(backup, fromBackup);
    EncryptedDataFile::keepDamagedAndReport(
        path,
        backupWhole ? QStringLiteral("Der Formularbestand wurde aus der Sicherungskopie wiederhergestellt.")
                    : QStringLiteral("Der Formularbestand konnte nicht geladen werden."));
    if (backupWhole) {
        StoreTables::formsStock() = std::move(fromBackup);
        ensureOneRecord();
        SaveFormsData();
        return true;
    }
    ensureOneRecord();
    return false;
}

int RefreshFormsData(StoreLock::Refused* refused)
{
    const QString path = FormsStockFile();
    const StoreLock lock(path);
    if (!lock.held()) {
        if (refused)
            *refused = lock.refusal();
        return FileErrors::PathFileAccess;
    }
    return refreshStockLocked(path);
}

bool StockKnownFromFile()
{
    const std::optional<StockOnDisk>& onDisk = stockOnDisk();
    return (onDisk && onDisk->file == FormsStockFile() && onDisk->fromFile)
        || !QFileInfo(FormsStockFile()).isFile();
}

bool SaveFormsData()
{
    const QString path = FormsStockFile();
    // Reported once the lock is given up: the report lets events run.
    const int r = writeStockLocked(path);
    if (r != 0) {
        modFileOperationsPart2::ReportFileError(QStringLiteral("SY"), r, QString::number(r));
        return false;
    }
    return true;
}

qint32 FindOrAddFormCounter(FormCounterList& list, qint32 FormID)
{
    if (list.Items.isEmpty())
        list.Items.append(FormCounterRecord());
    for (qsizetype i = 0; i < list.Items.size(); ++i) {
        if (list.Items.at(i).FormID == FormID)
            return static_cast<qint32>(i);
    }
    if (list.Items.size() == 1 && list.Items.at(0).FormID == 0)
        return 0;
    if (list.Items.size() >= kMaxStockRecords)
        throw platform::RuntimeError(platform::Err::Overflow, FileErrors::description(platform::Err::Overflow),
                                     QStringLiteral("FindOrAddFormCounter"));
    list.Items.append(FormCounterRecord());
    return static_cast<qint32>(list.Items.size() - 1);
}

} // namespace modFileOperations
