/*
 * Keeps this computer's memory file for the data folder. readMemory loads and checks the file and
 * yields an empty Content on any failure. update takes the file lock and refuses a non-regular
 * file. It then rereads the file, drops parts that belong to another boot, lets a callback change
 * the content, and writes atomically only when the callback reports a change. Because of this,
 * each note is merged onto what another program of the computer wrote meanwhile. encode and decode
 * fix the byte layout, which is closed by a SHA-1 of everything before it. ageOf, knew and
 * firstSeenMs only read.
 */
#include "datastore/ComputerMemory.h"

#include "datastore/BinaryRecord.h"
#include "datastore/Logging.h"
#include "datastore/ProcessOwner.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

namespace ComputerMemory {

namespace {

constexpr char kMagic[] = "FVRM";
constexpr quint16 kVersion = 1;
// Size of a SHA-1 digest; decode strips this many bytes off the end before checking them.
constexpr int kDigestBytes = 20;
// Far above what the bounds let the file grow to: anything larger is not ours.
constexpr qint64 kMostFileBytes = 64 * 1024;
// The lock of a file that is held for a few writes' time.
constexpr int kLockWaitMs = 2000;
// How much the folder's clock and the boot's time may drift apart before a
// difference is noted again: a note costs a write.
constexpr qint64 kClockNoteMs = 1000;

// Writes the lowest |bytes| bytes of value, low byte first. Higher bits are dropped: value 0x1234
// with bytes 1 appends only 0x34.
void putInt(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Little-endian, built only from the bytes actually read. After a failed read the value comes out
// 0, and callers rely on the reader's sticky failure being checked later.
quint64 takeInt(BinaryRecord::Reader& reader, int bytes)
{
    const QByteArray b = reader.readBytes(bytes);
    quint64 value = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        value |= quint64(quint8(b.at(i))) << (8 * i);
    return value;
}

// Only the outputs and transfers stores pass; decode rejects a file naming any other store key.
bool knownStore(char key)
{
    return key == char(SettlementNotes::Store::Outputs) || key == char(SettlementNotes::Store::Transfers);
}

QString folder()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Rechner"));
}

// What the file holds; an empty memory when there is none or it does not read.
Content readMemory()
{
    Content content;
    QFile file;
    platform::SafeFile::Found found = platform::SafeFile::Found::Missing;
    if (!platform::SafeFile::open(file, File(), QIODevice::ReadOnly, &found)) {
        if (found != platform::SafeFile::Found::Missing)
            qCWarning(lcDatastore).noquote() << "Gedächtnis dieses Computers nicht lesbar:"
                                             << platform::SafeFile::describe(found) << "-" << File();
        return content;
    }
    // Asks for one byte more than the limit, so a file that is too large shows up in the size
    // check instead of being read cut short.
    const QByteArray bytes = file.read(kMostFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMostFileBytes || !decode(bytes, content)) {
        qCWarning(lcDatastore) << "Gedächtnis dieses Computers nicht lesbar; es gilt als leer:" << File();
        return Content();
    }
    return content;
}

// The memory as it stands for this boot: sights and the clock's difference
// of another boot mean nothing now.
Content forThisBoot(Content content)
{
    const QByteArray boot = ProcessOwner::self().boot;
    // A different boot drops the clock offset and the sights. elapsedMs readings from another boot
    // do not compare with this boot's clock.
    if (content.boot != boot) {
        content.boot = boot;
        content.leastClockOffsetMs.reset();
        content.seen.clear();
    }
    return content;
}

// Changes the memory under its lock, on the file as it is now; |apply|
// returns false when nothing changed. Nothing is written over what stands at
// the file's name that is not a regular file, nor when the lock is held elsewhere.
void update(const std::function<bool(Content&)>& apply)
{
    // With no data folder, or a folder that cannot be created, the change is dropped without a
    // message.
    if (DataPath.isEmpty() || !platform::Folders::ensureFolder(folder()))
        return;
    const StoreLock lock(File(), kLockWaitMs);
    // When another program keeps the lock for the whole 2000 ms wait, this change is lost.
    if (!lock.held())
        return;
    struct stat st {};
    // When statEntry finds nothing, the check is passed and the write creates the file.
    if (platform::SafeFile::statEntry(File(), &st) && !S_ISREG(st.st_mode)) {
        qCWarning(lcDatastore).noquote() << "Gedächtnis dieses Computers nicht geschrieben: an seiner Stelle steht"
                                         << platform::SafeFile::kindInWords(st.st_mode) << "-" << File();
        return;
    }
    // The file is read again under the lock, so notes written by other programs since the last
    // read are kept.
    Content content = forThisBoot(readMemory());
    if (!apply(content))
        return;
    int error = 0;
    if (!platform::AtomicFile::writeAll(File(), encode(content), platform::AtomicFile::Sync::No, &error))
        qCWarning(lcDatastore) << "Gedächtnis dieses Computers nicht geschrieben, Fehler" << error;
}

// A store not yet present is appended with lineage 0, which is why callers that only read work on
// a local copy.
Content::StoreLines* linesOf(Content& content, SettlementNotes::Store store)
{
    for (Content::StoreLines& lines : content.stores) {
        if (lines.store == store)
            return &lines;
    }
    content.stores.append({store, {}, {}});
    return &content.stores.last();
}

// Moves a lineage to the newest end, with no duplicates, and keeps at most kMostEarlierLines,
// dropping the oldest. Pushing 5 onto [5, 7] gives [7, 5]. Lineage 0 means none and is not stored.
void pushEarlier(Content::StoreLines& lines, quint64 lineage)
{
    if (lineage == 0)
        return;
    lines.earlier.removeAll(lineage);
    lines.earlier.append(lineage);
    while (lines.earlier.size() > kMostEarlierLines)
        lines.earlier.removeFirst();
}

} // namespace

QByteArray encode(const Content& content)
{
    QByteArray out(kMagic, 4);
    putInt(out, kVersion, 2);
    // The boot's length takes a single byte, with at most 255 boot bytes after it.
    putInt(out, quint64(content.boot.size()), 1);
    out.append(content.boot.left(255));
    // A flag byte tells whether the offset is set. The offset then takes 8 bytes either way, a
    // negative value as two's complement.
    putInt(out, content.leastClockOffsetMs ? 1 : 0, 1);
    putInt(out, quint64(content.leastClockOffsetMs.value_or(0)), 8);
    putInt(out, quint64(content.stores.size()), 1);
    for (const Content::StoreLines& lines : content.stores) {
        out.append(char(lines.store));
        putInt(out, lines.last.lineage, 8);
        putInt(out, lines.last.sequence, 8);
        putInt(out, quint64(lines.earlier.size()), 1);
        for (quint64 lineage : lines.earlier)
            putInt(out, lineage, 8);
    }
    putInt(out, quint64(content.seen.size()), 2);
    for (const auto& [id, at] : content.seen) {
        putInt(out, quint64(id), 8);
        putInt(out, quint64(at), 8);
    }
    // The raw 20-byte digest of everything written so far closes the file.
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha1));
    return out;
}

bool decode(QByteArrayView bytes, Content& out)
{
    // Anything shorter than the magic plus the digest, or not starting with the magic, is
    // rejected.
    if (bytes.size() < 4 + kDigestBytes || !bytes.startsWith(QByteArrayView(kMagic, 4)))
        return false;
    const QByteArrayView body = bytes.first(bytes.size() - kDigestBytes);
    // A changed byte anywhere before the digest rejects the file before any field is read.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != bytes.last(kDigestBytes))
        return false;
    BinaryRecord::Reader reader(body);
    reader.skip(4);
    if (takeInt(reader, 2) != kVersion)
        return false;
    Content read;
    // A boot length running past the body fails the reader, and that is caught by the final ok()
    // check.
    read.boot = reader.readBytes(qint64(takeInt(reader, 1)));
    const bool hasOffset = takeInt(reader, 1) == 1;
    const qint64 offset = qint64(takeInt(reader, 8));
    if (hasOffset)
        read.leastClockOffsetMs = offset;
    const quint64 stores = takeInt(reader, 1);
    for (quint64 i = 0; i < stores && reader.ok(); ++i) {
        const QByteArray key = reader.readBytes(1);
        Content::StoreLines lines;
        if (key.size() != 1 || !knownStore(key.at(0)))
            return false;
        lines.store = SettlementNotes::Store(key.at(0));
        lines.last.lineage = takeInt(reader, 8);
        lines.last.sequence = takeInt(reader, 8);
        const quint64 earlier = takeInt(reader, 1);
        // Matches the bound pushEarlier keeps, so a file listing more earlier lines than encode
        // could write is rejected.
        if (earlier > quint64(kMostEarlierLines))
            return false;
        for (quint64 e = 0; e < earlier; ++e)
            lines.earlier.append(takeInt(reader, 8));
        read.stores.append(lines);
    }
    const quint64 seen = takeInt(reader, 2);
    if (seen > quint64(kMostSeen))
        return false;
    for (quint64 i = 0; i < seen && reader.ok(); ++i) {
        const qint64 id = qint64(takeInt(reader, 8));
        const qint64 at = qint64(takeInt(reader, 8));
        read.seen.append({id, at});
    }
    // Bytes left over are rejected as well as short reads, so only the exact layout encode writes
    // is accepted.
    if (!reader.ok() || !reader.atEnd())
        return false;
    // out is assigned only on success; on any rejection the caller's Content stays as it was.
    out = read;
    return true;
}

QString File()
{
    // The name is the first 32 of the 40 hex digits of the SHA-1 of this computer's field, plus
    // ".fvr".
    const QByteArray digest
        = QCryptographicHash::hash(ProcessOwner::self().computerField(), QCryptographicHash::Sha1).toHex().left(32);
    return platform::joinPath(folder(), QString::fromLatin1(digest) + QStringLiteral(".fvr"));
}

Age ageOf(SettlementNotes::Store store, const Line& file)
{
    Content content = readMemory();
    const Content::StoreLines* lines = linesOf(content, store);
    // A file that carries no line cannot be placed against the memory.
    if (file.lineage == 0)
        return Age::Unknown;
    // With last {9, 12}, a file {9, 10} is Older, while {9, 12} and {9, 15} are Known. A file of
    // lineage 4 is Older only if 4 is among the earlier lines; otherwise it is Unknown.
    if (lines->last.lineage == file.lineage)
        return file.sequence < lines->last.sequence ? Age::Older : Age::Known;
    return lines->earlier.contains(file.lineage) ? Age::Older : Age::Unknown;
}

bool knew(SettlementNotes::Store store)
{
    Content content = readMemory();
    // The entry linesOf adds for an unknown store has lineage 0, so the answer is false; a store
    // noted gone also gives false.
    return linesOf(content, store)->last.lineage != 0;
}

void noteLine(SettlementNotes::Store store, const Line& file)
{
    if (file.lineage == 0)
        return;
    update([&](Content& content) {
        Content::StoreLines& lines = *linesOf(content, store);
        if (lines.last.lineage == file.lineage) {
            // Only ever forward: another program of this computer may have
            // written more of the line meanwhile.
            if (file.sequence <= lines.last.sequence)
                return false;
            lines.last.sequence = file.sequence;
            return true;
        }
        // A line noted earlier never comes back as the last one: a copy of it
        // is an older copy, whatever program reads it.
        if (lines.earlier.contains(file.lineage))
            return false;
        // The previous last line joins the earlier ones. If there was none, or it was noted gone,
        // pushEarlier ignores the 0.
        pushEarlier(lines, lines.last.lineage);
        lines.last = file;
        return true;
    });
}

void noteGone(SettlementNotes::Store store)
{
    update([&](Content& content) {
        Content::StoreLines& lines = *linesOf(content, store);
        // Nothing known, or already noted gone: nothing is written, so the absence is not noted
        // twice.
        if (lines.last.lineage == 0)
            return false;
        pushEarlier(lines, lines.last.lineage);
        lines.last = {};
        return true;
    });
}

std::optional<qint64> firstSeenMs(qint64 id)
{
    const Content content = readMemory();
    // Sights noted on another boot are not used.
    if (content.boot != ProcessOwner::self().boot)
        return std::nullopt;
    for (const auto& [seenId, at] : content.seen) {
        if (seenId == id)
            return at <= platform::elapsedMs() ? std::optional<qint64>(at) : std::nullopt;
    }
    return std::nullopt;
}

void noteSeen(const QList<qint64>& ids, qint64 elapsedMs)
{
    if (ids.isEmpty())
        return;
    update([&](Content& content) {
        bool changed = false;
        for (qint64 id : ids) {
            // An id already noted keeps its first time; a later sight does not move it.
            const bool noted = std::any_of(content.seen.cbegin(), content.seen.cend(),
                                           [id](const auto& seen) { return seen.first == id; });
            if (noted)
                continue;
            content.seen.append({id, elapsedMs});
            changed = true;
        }
        // Past kMostSeen the oldest sights are dropped. The trim is written only together with an
        // added id.
        while (content.seen.size() > kMostSeen)
            content.seen.removeFirst();
        return changed;
    });
}

qint64 sinceBootMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // Seconds and nanoseconds to milliseconds: 12 s and 345678901 ns give 12345 ms.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

qint64 folderClockStepMs(qint64 folderNowMs)
{
    return folderClockStepMs(folderNowMs, sinceBootMs());
}

qint64 folderClockStepMs(qint64 folderNowMs, qint64 sinceBoot)
{
    // The folder's clock minus the boot's time. The value stays constant while both clocks run
    // together and grows when the folder's clock is set forward.
    const qint64 offset = folderNowMs - sinceBoot;
    const Content known = forThisBoot(readMemory());
    // With a least offset of 1000000 ms, a folder clock set 60 s forward gives an offset of
    // 1060000 and returns 60000.
    if (known.leastClockOffsetMs && offset >= *known.leastClockOffsetMs)
        return offset - *known.leastClockOffsetMs;
    // The first comparison of this boot, or the folder's clock set back:
    // from now on it is the one ages are measured against.
    update([offset](Content& content) {
        // Rechecked against the file as it is now. The new offset is written only when none is
        // stored, or when it is at least kClockNoteMs below the stored one. With 5000 stored, 4500
        // is not written but 4000 is.
        if (content.leastClockOffsetMs && offset > *content.leastClockOffsetMs - kClockNoteMs)
            return false;
        content.leastClockOffsetMs = offset;
        return true;
    });
    // Also 0 when the clock was set back; the lower offset becomes the new base.
    return 0;
}

} // namespace ComputerMemory
