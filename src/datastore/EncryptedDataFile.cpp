#include "datastore/EncryptedDataFile.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/FileErrors.h"
#include "datastore/Logging.h"
#include "datastore/StoreMerge.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_dataWorkFile;

} // namespace

const QString& DataWorkFile()
{
    return g_dataWorkFile;
}

namespace EncryptedDataFile {

namespace {

const QString kEncryptedFileSource = QStringLiteral("EncryptedDataFile");

// The stores of this start that were there but could not be read: kept as
// they are (reportUnreadable) until a read of them succeeds, or kept aside as
// damaged (keepDamagedAndReport) until the next start. Stores are read and
// written from more than one thread.
struct NotRead {
    QString file;
    bool keptAside = false;
};
struct UnreadStores {
    std::mutex mutex;
    QList<NotRead> list;
};

// The run owns them.
UnreadStores& unreadNotes()
{
    return platform::runObject<UnreadStores>();
}

bool noted(const QList<NotRead>& unread, const QString& file, bool keptAside)
{
    return std::any_of(unread.cbegin(), unread.cend(),
                       [&](const NotRead& n) { return n.file == file && n.keptAside == keptAside; });
}

void noteNotRead(const QString& file, bool keptAside)
{
    UnreadStores& unread = unreadNotes();
    const std::lock_guard lock(unread.mutex);
    if (!noted(unread.list, file, keptAside))
        unread.list.append({file, keptAside});
}

// Whether `target` is such a store and something still stands at its name:
// it may be the office's file, which this user cannot read, so nothing
// replaces it.
bool unreadStillStands(const QString& target)
{
    {
        UnreadStores& unread = unreadNotes();
        const std::lock_guard lock(unread.mutex);
        if (!noted(unread.list, target, false))
            return false;
    }
    struct stat st {};
    return platform::SafeFile::statEntry(target, &st);
}

void noteRead(const QString& file)
{
    // A store kept aside stays noted for this start: the file read now is
    // the one made after it, which tells nothing of what the damaged one held.
    UnreadStores& unread = unreadNotes();
    const std::lock_guard lock(unread.mutex);
    unread.list.removeIf([&](const NotRead& n) { return n.file == file && !n.keptAside; });
}

[[noreturn]] void raiseEncryptedFileError(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kEncryptedFileSource);
}

clsDataCollection collectionOf(const VerlagRecord& record, bool withExtra4)
{
    clsDataCollection collection;
    record.addTo(collection, withExtra4);
    return collection;
}

// Whether the encrypted container holds exactly these records.
bool verlageReadBack(const QString& encrypted, const QList<VerlagRecord>& records, bool withExtra4)
{
    try {
        const WorkFile plain;
        if (modCryptoSys::DecryptToWorkFile(encrypted, plain.path(), CipherKeys::FileKey()) != modCryptoSys::Ok)
            return false;
        clsFVF& fvf = FVF();
        if (fvf.FilesInSerialGetHeader(plain.path()) != VerlageHeader
            || fvf.FilesInSerialCount(plain.path()) != records.size())
            return false;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const WorkFile part;
            if (fvf.FileExtractSerial(plain.path(), static_cast<int>(i + 1), part.path()) != 0)
                return false;
            clsDataCollection loaded;
            loaded.Load(part.path());
            if (!sameRecords(loaded, collectionOf(records.at(i), withExtra4)))
                return false;
        }
        return true;
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

// The last decryption of each store: a store read again while its bytes are
// still the ones decrypted (the start reads the stock and the publishers twice)
// is not decrypted through a work file once more. The same bytes and key give
// the same plain text, so the parse sees exactly what a new decryption gives.
struct EncryptedDataFileLastRead {
    QString key;
    QByteArray encrypted;
    QByteArray plain;
};
// Stores are a few KB; anything larger is not kept.
constexpr qsizetype kEncryptedDataFileMaxKept = 1024 * 1024;
struct LastReads {
    std::mutex mutex;
    std::map<QString, EncryptedDataFileLastRead> byFile;
};

// The run owns them.
LastReads& lastReads()
{
    return platform::runObject<LastReads>();
}

bool encryptedLastReadOf(const QString& file, const QString& key, const QByteArray& encrypted, QByteArray& plain)
{
    LastReads& reads = lastReads();
    const std::lock_guard lock(reads.mutex);
    const auto it = reads.byFile.find(file);
    if (it == reads.byFile.end() || it->second.key != key || it->second.encrypted != encrypted)
        return false;
    plain = it->second.plain;
    return true;
}

void keepEncryptedLastRead(const QString& file, const QString& key, const QByteArray& encrypted, const QByteArray& plain)
{
    LastReads& reads = lastReads();
    const std::lock_guard lock(reads.mutex);
    if (encrypted.isEmpty() || encrypted.size() > kEncryptedDataFileMaxKept)
        reads.byFile.erase(file);
    else
        reads.byFile[file] = EncryptedDataFileLastRead {key, encrypted, plain};
}

// The plain content of file: from the last decryption while the file holds
// the same bytes, else decrypted through a work file. 0 or the error number.
int encryptedFileContent(const QString& file, const QString& key, QByteArray& plain)
{
    const QByteArray before = StoreMerge::bytesOf(file);
    if (!before.isEmpty() && encryptedLastReadOf(file, key, before, plain))
        return 0;
    const WorkFile work;
    const int status = modCryptoSys::DecryptToWorkFile(file, work.path(), key);
    if (status != modCryptoSys::Ok)
        return CipherErrors::errorNumber(status, file);
    QFile plainFile(work.path());
    if (!plainFile.open(QIODevice::ReadOnly))
        return FileErrors::openError(work.path(), false);
    plain = plainFile.readAll();
    if (plainFile.error() != QFileDevice::NoError)
        return FileErrors::ioError(plainFile);
    // Kept only when the file did not change while it was decrypted.
    keepEncryptedLastRead(file, key, StoreMerge::bytesOf(file) == before ? before : QByteArray(), plain);
    return 0;
}

} // namespace

bool sameRecords(const clsDataCollection& a, const clsDataCollection& b)
{
    if (a.count() != b.count())
        return false;
    for (qint32 i = 1; i <= a.count(); ++i) {
        const QVariant x = a.Item(i);
        const QVariant y = b.Item(i);
        if (a.Key(i) != b.Key(i) || x.typeId() != y.typeId() || x != y)
            return false;
    }
    return true;
}

WorkFile::WorkFile()
    : m_previous(g_dataWorkFile)
{
    if (m_file.path().isEmpty())
        raiseEncryptedFileError(platform::Err::PathFileAccess);
    g_dataWorkFile = m_file.path();
}

WorkFile::~WorkFile()
{
    g_dataWorkFile = m_previous;
}

int read(const QString& file, const Parse& parse, const QString& key)
{
    if (!QFileInfo(file).isFile())
        return platform::Err::FileNotFound;
    try {
        QByteArray plain;
        if (const int r = encryptedFileContent(file, key, plain))
            return r;
        BinaryRecord::Reader reader{QByteArrayView(plain)};
        if (const int r = parse(plain, reader))
            return r;
        // Bytes no record owns mean the content is not what the reader thinks it is.
        if (!reader.atEnd())
            return FileErrors::InvalidFileFormat;
        noteRead(file);
        return 0;
    } catch (const platform::RuntimeError& e) {
        return e.number();
    }
}

int encryptInto(const QString& plainFile, const QString& target, const QString& key, const Verify& verify)
{
    if (unreadStillStands(target)) {
        qCWarning(lcDatastore, "Store not written: %s could not be read and is kept as it is", qPrintable(target));
        return platform::Err::PathFileAccess;
    }
    if (!verify) {
        // The cipher writes beside the target and renames only a complete file.
        const int status = modCryptoSys::EncryptFile(plainFile, target, key);
        return status == modCryptoSys::Ok ? 0 : CipherErrors::errorNumber(status, plainFile);
    }
    // Encrypted and checked in the run's private folder; only a file that
    // passed the check replaces the target, in one atomic write.
    const ScopedTempFile staged;
    if (staged.path().isEmpty())
        return platform::Err::PathFileAccess;
    const int status = modCryptoSys::EncryptFile(plainFile, staged.path(), key);
    if (status != modCryptoSys::Ok)
        return CipherErrors::errorNumber(status, plainFile);
    if (!verify(staged.path()))
        return FileErrors::InvalidFileFormat;
    int error = 0;
    if (!platform::AtomicFile::copyFile(staged.path(), target, platform::AtomicFile::Sync::Yes, &error))
        return error ? error : platform::Err::PathFileAccess;
    return 0;
}

int write(const QString& target, const Produce& produce, const QString& key)
{
    try {
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        if (const int r = produce(buffer))
            return r;
        buffer.close();
        const WorkFile work;
        int error = 0;
        if (!platform::AtomicFile::writeAll(work.path(), plain, platform::AtomicFile::Sync::No, &error))
            return error;
        return encryptInto(work.path(), target, key);
    } catch (const platform::RuntimeError& e) {
        return e.number();
    }
}

bool isDamaged(int error)
{
    return error == FileErrors::InvalidFileFormat || error == platform::Err::InputPastEnd;
}

QString keepDamaged(const QString& file)
{
    const QString stem = file + QStringLiteral(".beschaedigt-")
                         + platform::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stem;
    struct stat taken {};
    for (int n = 2; platform::SafeFile::statEntry(kept, &taken); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n);
    // Only the program's own kind of file is kept: a link or a pipe another
    // user put at the name is neither moved nor copied.
    const platform::SafeFile::Found moved = platform::SafeFile::renameFile(file, kept);
    if (moved == platform::SafeFile::Found::File)
        return kept;
    // A copy keeps the bytes too when the file cannot be moved.
    return moved == platform::SafeFile::Found::Failed && platform::AtomicFile::copyFile(file, kept) ? kept : QString();
}

namespace {

// The lead, then "Die Datei" and the file on lines of their own: what the
// box says of the file follows.
QString namingTheFile(const QString& file, const QString& lead)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (!lead.isEmpty())
        text = lead + crlf + crlf;
    return text + QStringLiteral("Die Datei") + crlf + file + crlf;
}

} // namespace

QString damagedMessage(const QString& file, const QString& kept, const QString& lead)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = namingTheFile(file, lead);
    if (kept.isEmpty()) {
        text += QStringLiteral("ist beschädigt und konnte nicht gelesen werden. Sie bleibt unverändert erhalten.");
    } else {
        text += QStringLiteral("ist beschädigt und konnte nicht gelesen werden. Sie wurde unverändert unter dem Namen")
                + crlf + kept + crlf + QStringLiteral("aufbewahrt.");
    }
    return text;
}

QString keepDamagedAndReport(const QString& file, const QString& lead, const QString& title, int icon)
{
    noteNotRead(file, true);
    const QString kept = keepDamaged(file);
    platform::MsgBox(damagedMessage(file, kept, lead),
                     platform::vbOKOnly | (icon ? icon : int(platform::vbExclamation)),
                     title.isEmpty() ? QStringLiteral("Datendatei beschädigt") : title);
    return kept;
}

namespace {

// What stands at `file` in the words of a message; "" where it is the
// program's own kind of file and may be read (the failure lies elsewhere).
QString whatStandsThere(const QString& file)
{
    struct stat st {};
    if (!platform::SafeFile::statEntry(file, &st))
        return QString();
    if (!S_ISREG(st.st_mode))
        return platform::SafeFile::kindInWords(st.st_mode);
    const platform::SafeFile::Handle opened = platform::SafeFile::openExisting(file, QIODevice::ReadOnly);
    if (opened)
        return QString();
    return st.st_uid == ::geteuid() ? QStringLiteral("eine Datei, die Ihr Benutzerkonto nicht lesen darf")
                                    : QStringLiteral("eine Datei eines anderen Benutzers, die Ihr Benutzerkonto "
                                                     "nicht lesen darf");
}

} // namespace

QString unreadableMessage(const QString& file, const QString& lead, const QString& consequence)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = namingTheFile(file, lead);
    const QString found = whatStandsThere(file);
    if (found.isEmpty()) {
        text += QStringLiteral("konnte nicht gelesen werden.");
    } else {
        text += QStringLiteral("konnte nicht gelesen werden: An ihrer Stelle steht nicht die Datei des Programms, "
                               "sondern %1. Das kann ein anderer Benutzer oder ein anderes Programm abgelegt haben, "
                               "das den gemeinsamen Datenordner mitbenutzt.")
                    .arg(found);
    }
    text += QStringLiteral(" Sie bleibt unverändert; bitte wenden Sie sich an Ihren Systembetreuer.");
    if (!consequence.isEmpty())
        text += crlf + crlf + consequence;
    return text;
}

void reportUnreadable(const QString& file, const QString& lead, const QString& consequence, const QString& title,
                      int icon)
{
    noteNotRead(file, false);
    platform::MsgBox(unreadableMessage(file, lead, consequence),
                     platform::vbOKOnly | (icon ? icon : int(platform::vbExclamation)),
                     title.isEmpty() ? QStringLiteral("Datendatei nicht lesbar") : title);
}

QStringList unreadStores()
{
    UnreadStores& unread = unreadNotes();
    const std::lock_guard lock(unread.mutex);
    QStringList files;
    for (const NotRead& n : std::as_const(unread.list)) {
        if (!files.contains(n.file))
            files.append(n.file);
    }
    return files;
}

void forgetUnreadStores()
{
    UnreadStores& unread = unreadNotes();
    const std::lock_guard lock(unread.mutex);
    unread.list.clear();
}

void writeVerlageFile(const QList<VerlagRecord>& records, bool withExtra4)
{
    const WorkFile container;
    for (const VerlagRecord& record : records) {
        const WorkFile part;
        if (const int r = collectionOf(record, withExtra4).Save(part.path()))
            raiseEncryptedFileError(r < 0 ? FileErrors::InvalidFileFormat : r);
        if (const int r = FVF().FilesCombineSerial(part.path(), container.path(), VerlageHeader))
            raiseEncryptedFileError(r < 0 ? FileErrors::InvalidFileFormat : r);
    }
    const int r = encryptInto(container.path(), VerlageFile(), CipherKeys::FileKey(),
                              [&](const QString& encrypted) { return verlageReadBack(encrypted, records, withExtra4); });
    if (r != 0)
        raiseEncryptedFileError(r);
}

} // namespace EncryptedDataFile
