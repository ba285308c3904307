#pragma once

#include <QDateTime>
#include <QString>

/// Facts about one volume (mounted file system), as ts::GetVolumeRecord gives them.
struct VolumeRecord {
    /// The root path asked for.
    QString RootPath;
    /// The file system's label; "" when it has none.
    QString VolumeName;
    /// The file system's device number (the same number lVolumeSerialNo gives
    /// for every file on it).
    qint32 SerialNumber = 0;
    /// Longest file name the file system takes.
    qint32 MaximumComponentLength = 0;
    /// ts::FILE_CASE_SENSITIVE_SEARCH, ts::FILE_CASE_PRESERVED_NAMES, ts::FILE_READ_ONLY_VOLUME.
    qint32 FileSystemFlags = 0;
    /// "ext4", "nfs4", ...
    QString FileSystemName;
};

/// Small file-system routines. Paths use "/" as separator; file masks take
/// "*" and "?" and match without regard to case, as the system's masks do.
namespace ts {

/// A file time: 100-nanosecond intervals since 1 January 1601, UTC.
struct FILETIME {
    quint32 dwLowDateTime = 0;
    quint32 dwHighDateTime = 0;
};

/// A calendar date and time split into fields.
struct SYSTEMTIME {
    quint16 wYear = 0;
    quint16 wMonth = 0;
    quint16 wDayOfWeek = 0;
    quint16 wDay = 0;
    quint16 wHour = 0;
    quint16 wMinute = 0;
    quint16 wSecond = 0;
    quint16 wMilliseconds = 0;
};

/// What opening a file for reading reports.
struct OFSTRUCT {
    /// Not 0 when the file lies on a fixed (not removable, not remote) disk.
    quint8 fFixedDisk = 0;
    /// 0 on success; else 2 file not found, 3 path not found, 5 access denied, 31 other.
    quint16 nErrCode = 0;
    /// The absolute path of the file.
    QString szPathName;
};

/// Facts about an open file; all zero when the file cannot be opened for reading.
struct BY_HANDLE_FILE_INFORMATION {
    qint32 dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    qint32 dwVolumeSerialNumber = 0;
    quint32 nFileSizeHigh = 0;
    quint32 nFileSizeLow = 0;
    quint32 nNumberOfLinks = 0;
    quint32 nFileIndexHigh = 0;
    quint32 nFileIndexLow = 0;
};

/// File attribute bits (one table in ts.cpp maps the file's Linux facts to them).
enum : qint32 {
    FILE_ATTRIBUTE_READONLY = 0x1,      ///< the owner may not write it
    FILE_ATTRIBUTE_HIDDEN = 0x2,        ///< its name starts with "."
    FILE_ATTRIBUTE_SYSTEM = 0x4,        ///< a device, pipe or socket
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,       ///< none of the others
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400, ///< a symbolic link
    INVALID_FILE_ATTRIBUTES = -1,       ///< the file does not exist
};

/// Drive types (one table in ts.cpp maps file-system types to them).
enum : qint32 {
    DRIVE_UNKNOWN = 0,     ///< a kernel file system (proc, sysfs, ...)
    DRIVE_NO_ROOT_DIR = 1, ///< the root does not exist
    DRIVE_REMOVABLE = 2,   ///< a disk the system marks removable
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,      ///< a network file system
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,     ///< tmpfs, ramfs
};

/// Volume flags of VolumeRecord::FileSystemFlags.
enum : qint32 {
    FILE_CASE_SENSITIVE_SEARCH = 0x1,
    FILE_CASE_PRESERVED_NAMES = 0x2,
    FILE_READ_ONLY_VOLUME = 0x80000,
};

/// Opens the file for reading and closes it at once; reports the outcome.
OFSTRUCT GetOpenFileRecord(const QString& path);
/// Facts of the file opened for reading; all fields 0 when it cannot be opened
/// (folders cannot).
BY_HANDLE_FILE_INFORMATION GetFileInfoRecord(const QString& path);
/// Calendar date and time (UTC) of a file time, milliseconds dropped; an
/// all-zero file time gives 1 January 1601, 00:00:00.
QDateTime FileTimeToDate(const FILETIME& fileTime);
/// The date and time of the record's year to second fields (UTC); fields
/// beyond their range carry over (month 13 is January of the next year).
QDateTime SystemTimeToDate(const SYSTEMTIME& systemTime);
/// The path itself for a file that can be opened for reading (no file here is
/// stored compressed); 1024 blanks when it cannot.
QString GetExpandedName(const QString& path);
/// The text up to its first NUL character; the whole text when it holds none.
QString StripNull(const QString& text);
/// The path itself for an existing file or folder (this system keeps no short
/// names); 1024 blanks when it does not exist.
QString GetShortName(const QString& path);
/// Attribute bits of the path (a symbolic link is not followed);
/// INVALID_FILE_ATTRIBUTES when it does not exist.
qint32 GetAttributes(const QString& path);
/// Sets the read-only attribute (takes every write permission away, or gives
/// the owner write permission back); other bits have no effect. False when the
/// permissions could not be changed.
bool SetAttributes(const QString& path, qint32 attributes);
/// Length in bytes of the file opened for reading; 0 when it cannot be opened.
qint64 GetFileLength(const QString& path);
/// Parts of a path by flags: 4 the folder (with its closing "/"), 1 the name
/// without extension, 2 the extension (after "." when something precedes it).
QString GetPathPart(const QString& path, qint32 parts);
/// Mount point of the file system that holds an absolute path (its nearest
/// existing folder); "" for a relative path.
QString GetPathRoot(const QString& path);
/// Facts of the volume mounted at rootPath; the two texts are 1024 blanks and
/// the numbers 0 when the root does not exist.
VolumeRecord GetVolumeRecord(const QString& rootPath);
/// Drive type of the file system that holds rootPath.
qint32 GetDriveType(const QString& rootPath);
/// Number of entries (files and folders) of the mask's folder that match the
/// mask; 0 when the folder cannot be read. A mask without folder counts in
/// the current folder.
qint32 CountMatches(const QString& mask);
/// The text with the suffix appended unless it already ends with it.
QString EnsureSuffix(const QString& text, const QString& suffix);
/// True when a file name matches a mask: "*" any run, "?" one character, case
/// ignored; a name without "." also matches as if it ended with "." (so
/// "*.*" and "name.*" take names without extension, "*." takes only those).
bool MatchesMask(const QString& name, const QString& mask);

} // namespace ts
