#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;
class QFile;

/// The byte-level work behind the container members of clsFVF: reading the
/// head of a serial container, finding a part, and streaming parts from file
/// to file in chunks. Plain functions without windows or shared state, so the
/// readers can be driven by raw bytes.
///
/// Every length and count read from a file is untrusted: it is checked against
/// the bytes left before anything is read or written. Every file written here
/// goes through platform::AtomicFile and replaces its target only when
/// complete: containers synced to disk, extracted parts (working copies)
/// without the sync. A failure leaves the target as it was.
namespace ContainerIO {

/// Largest chunk moved at once: progress runs after each. Memory use does not
/// grow with the part size.
inline constexpr qint64 ChunkSize = 5000;
/// The chunks are read and written in blocks of this many bytes (50 chunks),
/// so each chunk is still min(remaining, 5000) bytes.
inline constexpr qint64 BlockSize = 50 * ChunkSize;

/// Header given to a new serial container when the caller names none.
inline constexpr char DefaultHeader[] = "QMB01";

/// Called after every chunk and every skipped part.
using Progress = std::function<void()>;

/// The head of a serial container: header bytes and part count, and where the
/// count and the first part lie.
struct SerialHead {
    QByteArray header;
    qint32 count = 0;
    qint64 countOffset = 0;
    qint64 partsOffset = 0;
};

/// Reads the head of an open serial container from its start. Returns 0; -1
/// when the header length is not above 0, the header and count do not fit in
/// the file, or the count is negative or larger than the bytes left could
/// hold; else the read error's number.
int readSerialHead(QFile& file, SerialHead& head);

/// Copies length bytes from in's position to out, calling progress after each
/// chunk of ChunkSize (the last one shorter). Returns 0, 62 when in ends early,
/// or the read or write error's number.
int copyChunks(QIODevice& in, QIODevice& out, qint64 length, const Progress& progress);

/// Part number of a serial container to destination: 0; 53 when source is no
/// file; -1 for a malformed head, a number above the count, or a part length
/// that is negative or runs past the end; else an error number. A number
/// below 1 means part 1. An existing destination is deleted before the part
/// is looked up; on -1 nothing new is written.
int extractSerial(const QString& source, qint32 number, const QString& destination, const Progress& progress);

/// Part count of a serial container: -1 when it is no file or its head is
/// malformed (see readSerialHead); minus the error number when reading failed.
int serialCount(const QString& source);

/// Header bytes of a serial container; empty when it is no file or its header
/// length is not above 0 or runs past the end. Only the header length and the
/// header are read: the count is not looked at.
QByteArray serialHeader(const QString& source);

/// Part number of a combined file (in at its start) to destination. Returns 0;
/// -1 when the number is below 1, the part is absent or empty, or a length is
/// negative or runs past the end. Errors writing destination throw
/// platform::RuntimeError. destination is only written on 0.
int extractCombined(QFile& in, const QString& destination, qint32 number, const Progress& progress);

/// Outcome of appending a part to a serial container.
struct AppendResult {
    int result = 0;                       ///< 0, -1 for a too short or malformed destination, or an error number
    bool destinationInaccessible = false; ///< the destination could not be opened, read or replaced
};

/// Appends fileToAdd as the last part of the serial container destination (a
/// new one with header, or "QMB01" when header is empty, when destination is
/// missing or empty). The new part follows the last part (bytes behind the
/// last part, which no part owns, are dropped). The container is rewritten
/// into a temporary file beside it and replaced only on success. Errors of fileToAdd, and write errors while
/// its bytes are copied, throw platform::RuntimeError; destination is then
/// unchanged.
AppendResult appendSerial(const QString& fileToAdd, const QString& destination, const QByteArray& header,
                          const Progress& progress);

/// Rewrites a serial container: with newHeader, under that header; with
/// skipPart in 1..count, without that part. Every part length is checked
/// before the container is replaced. Returns 0, -1 for a malformed container,
/// or an error number; on any failure source is unchanged.
int rewriteSerial(const QString& source, const std::optional<QByteArray>& newHeader, qint32 skipPart,
                  const Progress& progress);

} // namespace ContainerIO
