#pragma once

#include <QString>

class QIODevice;

/// The run-time error numbers that file operations report, derived from what
/// Qt tells about a failed open, read or write. Callers compare these numbers
/// (53 "file not found" above all), so every file member maps its failures here.
namespace FileErrors {

inline constexpr int DeviceIO = 57;           ///< a read or write failed
inline constexpr int PathFileAccess = 75;     ///< the file is not to be had (e.g. held by another program)
inline constexpr int InvalidFileFormat = 321; ///< the bytes do not form the expected record

/// Number for a file that could not be opened: for reading 53 when it is
/// missing, 76 when its folder is missing, else 75; for writing 76 when the
/// folder is missing, else 75.
int openError(const QString& path, bool forWriting);

/// Number for a failed read, write or commit of an open device: for a file
/// 61 when the disk is full, 75 when a rename or permission failed; else 57.
/// For a platform::AtomicFile its own error number.
int ioError(const QIODevice& device);

/// The description of a number, in the system's words.
QString description(int number);

/// Why a file the user asked for was not written, in German for a box: the
/// disk full (61), the folder read-only or closed to the user (70, 75), the
/// folder gone (76), the file gone (53), a bad name (52); any other number
/// is named as it is.
QString notWrittenCause(int number);

/// Whether `folder` takes a written byte now: 0, else the run-time error
/// number of the refused write (for naming the cause of a write whose own
/// number was lost on the way). The probe file goes again.
int folderWriteError(const QString& folder);

} // namespace FileErrors
