/*
 * Reads and rewrites serial container files. Each holds a 4-byte header length, the header, a
 * 4-byte part count, then each part as a 4-byte length and its bytes, in BinaryRecord's
 * little-endian layout. Most functions return 0, -1 for a malformed container, or a run-time error
 * number. extractCombined and appendSerial throw some errors instead. readSerialHead validates the
 * head and leaves the file at the first part, which later steps depend on. Every write goes to a
 * platform::AtomicFile that is committed as the last step.
 */
#include "datastore/ContainerIO.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>

namespace ContainerIO {
namespace {

// The source named on every error that raiseContainerError throws.
const QString kContainerIOSource = QStringLiteral("clsFVF");

[[noreturn]] void raiseContainerError(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kContainerIOSource);
}

// A read that ran past the end means a malformed container, anything else is
// the device's own failure.
int malformedOr(const BinaryRecord::Reader& in)
{
    // Running past the end gives -1. Any other failure keeps its own number, such as a read error.
    return in.error() == platform::Err::InputPastEnd ? -1 : in.error();
}

// Reads the length of the next part and checks that its bytes are there.
int readPartLength(BinaryRecord::Reader& in, qint32& length)
{
    length = in.readInt32();
    if (!in.ok())
        return malformedOr(in);
    // The length must fit in what is left: with 100 bytes left, a length of 120 gives -1, and a
    // negative length also gives -1.
    if (length < 0 || length > in.bytesLeft())
        return -1;
    return 0;
}

// Walks every part after the head; 0 when each one fits in the file, with
// end set to the offset just behind the last part.
int checkParts(QFile& file, const SerialHead& head, qint64& end)
{
    // After all head.count parts, end holds the file position, so bytes after the last part are
    // not counted in end.
    if (!file.seek(head.partsOffset))
        return FileErrors::ioError(file);
    BinaryRecord::Reader in(file);
    for (qint32 i = 0; i < head.count; ++i) {
        qint32 length = 0;
        if (const int r = readPartLength(in, length))
            return r;
        if (!in.skip(length))
            return malformedOr(in);
    }
    end = file.pos();
    return 0;
}

// Only a regular file is removed: what another user put at the name (a
// link, a pipe) stays, and the part is not written there.
bool removeIfPresent(const QString& path)
{
    const platform::SafeFile::Found removed = platform::SafeFile::removeFile(path);
    // Nothing there counts as removed, like a removed regular file; anything else blocks the
    // write.
    return removed == platform::SafeFile::Found::File || removed == platform::SafeFile::Found::Missing;
}

} // namespace

int readSerialHead(QFile& file, SerialHead& head)
{
    if (!file.seek(0))
        return FileErrors::ioError(file);
    BinaryRecord::Reader in(file);
    // A file too short for the header length is malformed.
    if (in.bytesLeft() < 4)
        return -1;
    const qint32 headerLength = in.readInt32();
    if (!in.ok())
        return in.error();
    // The header must leave room for the 4-byte count. In a 20-byte file, 16 bytes remain after
    // the length, so the header may be at most 12 bytes.
    if (headerLength <= 0 || headerLength > in.bytesLeft() - 4)
        return -1;
    QByteArray header = in.readBytes(headerLength);
    const qint32 count = in.readInt32();
    if (!in.ok())
        return malformedOr(in);
    // Each part needs at least its 4-byte length, so 40 bytes left allow at most 10 parts. A count
    // of 0 is accepted.
    if (count < 0 || count > in.bytesLeft() / 4)
        return -1;
    head.header = std::move(header);
    head.count = count;
    // A 10-byte header puts the count at offset 14 and the first part at 18.
    head.countOffset = 4 + qint64(headerLength);
    head.partsOffset = head.countOffset + 4;
    return 0;
}

int copyChunks(QIODevice& in, QIODevice& out, qint64 length, const Progress& progress)
{
    if (length <= 0)
        return 0;
    // Chunks are read and written a block at a time: system calls of 5000
    // bytes would cost three times a plain copy. Memory stays one block.
    const qint64 blockSize = std::min(length, BlockSize);
    // The buffer is left uninitialised; each block is filled by read before it is written.
    const auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(blockSize));
    while (length > 0) {
        const qint64 want = std::min(length, blockSize);
        const qint64 got = in.read(block.get(), want);
        if (got < 0)
            return FileErrors::ioError(in);
        // The source ended before length bytes were read.
        if (got < want)
            return platform::Err::InputPastEnd;
        if (out.write(block.get(), got) != got)
            return FileErrors::ioError(out);
        length -= got;
        // One progress call per ChunkSize started in the block. With a ChunkSize of 5000, a
        // 12000-byte block gives three calls.
        for (qint64 done = 0; done < got; done += ChunkSize) {
            if (progress)
                progress();
        }
    }
    return 0;
}

int extractSerial(const QString& source, qint32 number, const QString& destination, const Progress& progress)
{
    if (!QFileInfo(source).isFile())
        return platform::Err::FileNotFound;
    QFile in;
    if (!platform::SafeFile::open(in, source, QIODevice::ReadOnly))
        return FileErrors::openError(source, false);
    SerialHead head;
    if (const int r = readSerialHead(in, head))
        return r;
    // A number beyond the count is malformed. Zero or a negative number passes this check and is
    // raised to 1 below, so the first part is extracted.
    if (head.count < number)
        return -1;
    // The destination is cleared before anything is read further; something other than a regular
    // file there gives an open error.
    if (!removeIfPresent(destination))
        return FileErrors::openError(destination, true);

    // readSerialHead left the file just after the count, at the first part's length.
    BinaryRecord::Reader reader(in);
    const qint32 target = std::max<qint32>(number, 1);
    qint32 length = 0;
    // Parts before the target are skipped. The loop ends with length holding the target's length
    // and the file at its bytes.
    for (qint32 part = 1;; ++part) {
        if (const int r = readPartLength(reader, length))
            return r;
        if (part == target)
            break;
        if (!reader.skip(length))
            return malformedOr(reader);
        if (progress)
            progress();
    }

    // A working copy: a sync would double the time of a large extraction,
    // and its loss in a power cut costs nothing.
    platform::AtomicFile out(destination, platform::AtomicFile::Sync::No);
    if (!out.open())
        return FileErrors::openError(destination, true);
    if (const int r = copyChunks(in, out, length, progress))
        return r;
    if (!out.commit())
        return out.error();
    return 0;
}

int serialCount(const QString& source)
{
    if (!QFileInfo(source).isFile())
        return -1;
    QFile in;
    if (!platform::SafeFile::open(in, source, QIODevice::ReadOnly))
        return -FileErrors::openError(source, false);
    SerialHead head;
    const int r = readSerialHead(in, head);
    if (r == -1)
        return -1;
    // Errors come back negated to tell them from a count: an open error 75 gives -75. Not a file,
    // or a malformed head, gives -1.
    if (r != 0)
        return -r;
    return head.count;
}

QByteArray serialHeader(const QString& source)
{
    if (!QFileInfo(source).isFile())
        return {};
    QFile in;
    if (!platform::SafeFile::open(in, source, QIODevice::ReadOnly))
        return {};
    // Only the header length and the header: a count that is missing or out
    // of range makes the parts unreadable, not the header.
    BinaryRecord::Reader reader(in);
    if (reader.bytesLeft() < 4)
        return {};
    const qint32 length = reader.readInt32();
    if (!reader.ok() || length <= 0 || length > reader.bytesLeft())
        return {};
    QByteArray header = reader.readBytes(length);
    return reader.ok() ? header : QByteArray();
}

int extractCombined(QFile& in, const QString& destination, qint32 number, const Progress& progress)
{
    if (number < 1)
        return -1;
    if (!in.seek(0))
        raiseContainerError(FileErrors::ioError(in));
    BinaryRecord::Reader reader(in);
    qint32 length = 0;
    // The combined layout has no header or count: parts follow one another from offset 0, each as
    // a length and its bytes.
    for (qint32 part = 1; part <= number; ++part) {
        if (part > 1 && !reader.skip(length))
            return -1;
        if (reader.bytesLeft() < 4)
            return -1;
        length = reader.readInt32();
        // Device errors throw; a container that is too short returns -1.
        if (!reader.ok())
            raiseContainerError(reader.error());
        if (length < 0 || length > reader.bytesLeft())
            return -1;
    }
    // An empty part counts as not found.
    if (length == 0)
        return -1;

    platform::AtomicFile out(destination, platform::AtomicFile::Sync::No);
    if (!out.open())
        raiseContainerError(FileErrors::openError(destination, true));
    if (const int r = copyChunks(in, out, length, progress))
        raiseContainerError(r);
    if (!out.commit())
        raiseContainerError(out.error());
    return 0;
}

AppendResult appendSerial(const QString& fileToAdd, const QString& destination, const QByteArray& header,
                          const Progress& progress)
{
    QFile add;
    if (!QFileInfo(fileToAdd).isFile() || !platform::SafeFile::open(add, fileToAdd, QIODevice::ReadOnly))
        raiseContainerError(FileErrors::openError(fileToAdd, false));
    const qint64 addSize = add.size();
    // The part's length is written as a signed 4-byte value, so a larger file throws Overflow.
    if (addSize > std::numeric_limits<qint32>::max())
        raiseContainerError(platform::Err::Overflow);

    const QFileInfo info(destination);
    // A missing file, or an empty regular file, starts a new container. Anything else is treated
    // as an existing one.
    const bool existing = info.exists() && !(info.isFile() && info.size() == 0);
    platform::AtomicFile out(destination);
    BinaryRecord::Writer writer(out);

    if (existing) {
        QFile old;
        if (!info.isFile() || !platform::SafeFile::open(old, destination, QIODevice::ReadOnly))
            return {FileErrors::openError(destination, false), true};
        // Malformed cases return -1 with false beside it; every other error comes back with true.
        if (old.size() < 4)
            return {-1, false};
        SerialHead head;
        qint64 end = 0;
        int r = readSerialHead(old, head);
        // A count at the 4-byte maximum cannot take one more part.
        if (r == 0 && head.count == std::numeric_limits<qint32>::max())
            r = -1;
        if (r == 0)
            r = checkParts(old, head, end);
        if (r != 0)
            return {r, r != -1};

        if (!out.open())
            return {FileErrors::openError(destination, true), true};
        // Everything up to the count unchanged, the count raised by one, then
        // the parts unchanged. The new part follows the last part: bytes behind
        // it belong to no part, and a part placed after them could not be found.
        if (!old.seek(0))
            return {FileErrors::ioError(old), true};
        // Copies the header length and the header, everything before the count.
        r = copyChunks(old, out, head.countOffset, progress);
        if (r == 0) {
            writer.writeInt32(head.count + 1);
            r = writer.error();
        }
        if (r == 0 && !old.seek(head.partsOffset))
            r = FileErrors::ioError(old);
        // Only the parts up to end are copied, so bytes behind the last part are dropped.
        if (r == 0)
            r = copyChunks(old, out, end - head.partsOffset, progress);
        if (r != 0)
            return {r, true};
    } else {
        if (!out.open())
            return {FileErrors::openError(destination, true), true};
        // A new container gets DefaultHeader when no header is given, and a count of 1 for the
        // part added below.
        const QByteArray name = header.isEmpty() ? QByteArray(DefaultHeader) : header;
        writer.writeInt32(static_cast<qint32>(name.size()));
        writer.writeBytes(name);
        writer.writeInt32(1);
        if (!writer.ok())
            return {writer.error(), true};
    }

    // The new part's length and bytes go after the copied parts or after the fresh head.
    writer.writeInt32(static_cast<qint32>(addSize));
    int r = writer.error();
    if (r == 0)
        r = copyChunks(add, out, addSize, progress);
    // Failures while writing the new part throw rather than return.
    if (r != 0)
        raiseContainerError(r);
    if (!out.commit())
        return {out.error(), true};
    return {0, false};
}

int rewriteSerial(const QString& source, const std::optional<QByteArray>& newHeader, qint32 skipPart,
                  const Progress& progress)
{
    QFile in;
    if (!QFileInfo(source).isFile() || !platform::SafeFile::open(in, source, QIODevice::ReadOnly))
        return FileErrors::openError(source, false);
    SerialHead head;
    if (const int r = readSerialHead(in, head))
        return r;
    // A skipPart outside 1 to count removes nothing: with 3 parts and skipPart 5, all 3 are copied
    // and the count stays 3.
    const bool skipping = skipPart >= 1 && skipPart <= head.count;
    // A missing or empty new header keeps the old one.
    const QByteArray header = newHeader && !newHeader->isEmpty() ? *newHeader : head.header;

    platform::AtomicFile out(source);
    if (!out.open())
        return FileErrors::openError(source, true);
    BinaryRecord::Writer writer(out);
    writer.writeInt32(static_cast<qint32>(header.size()));
    writer.writeBytes(header);
    writer.writeInt32(head.count - (skipping ? 1 : 0));
    if (!writer.ok())
        return writer.error();

    // The head was written afresh, so reading resumes at the old file's first part.
    if (!in.seek(head.partsOffset))
        return FileErrors::ioError(in);
    BinaryRecord::Reader reader(in);
    for (qint32 part = 1; part <= head.count; ++part) {
        qint32 length = 0;
        if (const int r = readPartLength(reader, length))
            return r;
        if (skipping && part == skipPart) {
            if (!reader.skip(length))
                return malformedOr(reader);
        } else {
            writer.writeInt32(length);
            if (!writer.ok())
                return writer.error();
            if (const int r = copyChunks(in, out, length, progress))
                return r;
        }
        // One call per part, on top of the calls copyChunks makes while copying.
        if (progress)
            progress();
    }
    if (!out.commit())
        return out.error();
    return 0;
}

} // namespace ContainerIO
