/*
 * Answers Windows-style file, path and volume queries from Linux facts, filling the Windows record
 * types with values taken from lstat, open and the platform::System helpers. Attributes and drive
 * types come from rule tables: every attribute rule that holds adds its bit, while the drive type
 * comes from the first table row that matches. Times are turned into 100-nanosecond ticks counted
 * from 1601 and back. Name matching uses a case-insensitive "*"/"?" matcher, which CountMatches
 * and MatchesMask share. Several queries return 1024 blanks instead of a name when the file cannot
 * be used.
 */
#include "startup/ts.h"

#include "platform/SafeFile.h"
#include "platform/System.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts {
namespace {

// Returned by the name queries when the file is missing or cannot be opened.
const QString kBlanks(1024, QLatin1Char(' '));

constexpr quint64 kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr quint64 kEpochDifference = 11'644'473'600;

// This example uses seconds 0 (the Unix epoch): ticks = 11644473600 × 10000000 =
// 116444736000000000, which is then split into 32-bit low and high halves. Times before 1601 give
// an all-zero FILETIME, and sub-100 ns parts are dropped.
FILETIME toFileTime(const platform::System::FileTime& time)
{
    const qint64 seconds = time.seconds;
    const qint64 nanoseconds = time.nanoseconds;
    if (seconds < -qint64(kEpochDifference))
        return {};
    const quint64 ticks = (quint64(seconds + qint64(kEpochDifference))) * kTicksPerSecond + quint64(nanoseconds / 100);
    return FILETIME{quint32(ticks & 0xFFFFFFFFu), quint32(ticks >> 32)};
}

// Linux facts of a file → attribute bits. A bit is set when its test holds;
// NORMAL only when no other bit is set.
struct AttributeRule {
    qint32 bit;
    bool (*holds)(const QString& name, const struct stat& st);
};

const AttributeRule kAttributeTable[] = {
    {FILE_ATTRIBUTE_READONLY, [](const QString&, const struct stat& st) {
         // Only the owner's write bit counts, and symlinks are never read-only, since lstat
         // reports the link itself.
         return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }},
    {FILE_ATTRIBUTE_HIDDEN, [](const QString& name, const struct stat&) {
         return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."); }},
    {FILE_ATTRIBUTE_SYSTEM, [](const QString&, const struct stat& st) {
         return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }},
    {FILE_ATTRIBUTE_DIRECTORY, [](const QString&, const struct stat& st) { return S_ISDIR(st.st_mode); }},
    {FILE_ATTRIBUTE_REPARSE_POINT, [](const QString&, const struct stat& st) { return S_ISLNK(st.st_mode); }},
};

// File-system type → drive type. Types not listed are fixed disks, unless the
// block device is marked removable.
struct DriveRule {
    const char* type;
    qint32 drive;
};

const DriveRule kDriveTable[] = {
    {"nfs", DRIVE_REMOTE}, {"nfs4", DRIVE_REMOTE}, {"cifs", DRIVE_REMOTE}, {"smb3", DRIVE_REMOTE},
    {"smbfs", DRIVE_REMOTE}, {"ncpfs", DRIVE_REMOTE}, {"afs", DRIVE_REMOTE}, {"ceph", DRIVE_REMOTE},
    {"glusterfs", DRIVE_REMOTE}, {"9p", DRIVE_REMOTE}, {"davfs", DRIVE_REMOTE}, {"sshfs", DRIVE_REMOTE},
    {"fuse.sshfs", DRIVE_REMOTE}, {"fuse.davfs2", DRIVE_REMOTE}, {"fuse.glusterfs", DRIVE_REMOTE},
    {"fuse.rclone", DRIVE_REMOTE}, {"fuse.smbnetfs", DRIVE_REMOTE},
    {"iso9660", DRIVE_CDROM}, {"udf", DRIVE_CDROM},
    {"tmpfs", DRIVE_RAMDISK}, {"ramfs", DRIVE_RAMDISK},
    {"proc", DRIVE_UNKNOWN}, {"sysfs", DRIVE_UNKNOWN}, {"devtmpfs", DRIVE_UNKNOWN},
    {"devpts", DRIVE_UNKNOWN}, {"cgroup", DRIVE_UNKNOWN}, {"cgroup2", DRIVE_UNKNOWN},
    {"debugfs", DRIVE_UNKNOWN}, {"tracefs", DRIVE_UNKNOWN}, {"securityfs", DRIVE_UNKNOWN},
    {"pstore", DRIVE_UNKNOWN}, {"bpf", DRIVE_UNKNOWN}, {"configfs", DRIVE_UNKNOWN},
    {"fusectl", DRIVE_UNKNOWN}, {"mqueue", DRIVE_UNKNOWN}, {"hugetlbfs", DRIVE_UNKNOWN},
    {"autofs", DRIVE_UNKNOWN}, {"binfmt_misc", DRIVE_UNKNOWN}, {"nsfs", DRIVE_UNKNOWN},
};

// File systems that find names without regard to case.
const char* const kCaseInsensitiveTypes[] = {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "cifs", "smb3", "smbfs"};

// An empty encoded name fails without calling lstat.
bool lstatPath(const QString& path, struct stat& st)
{
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::lstat(name.constData(), &st) == 0;
}

// "*" and "?" without regard to case; one backtrack point for the last "*"
// is enough, since a later "*" can take whatever an earlier one could.
bool wildcardMatch(const QString& name, const QString& mask)
{
    qsizetype n = 0, m = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size()
                   && (mask.at(m) == QLatin1Char('?')
                       || name.at(n).toCaseFolded() == mask.at(m).toCaseFolded())) {
            ++n;
            ++m;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars can match nothing, so "abc" matches "abc**".
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

// A path that opens and is not a folder gives a record with only the fixed-disk flag set from the
// drive type of its mount point. Otherwise, nErrCode is taken from errno.
OFSTRUCT GetOpenFileRecord(const QString& path)
{
    OFSTRUCT record;
    record.szPathName = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a pipe does not hold the call until a writer comes.
    const int fd = name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is read straight after open, before fstat or close could change it.
    int error = name.isEmpty() ? ENOENT : errno;
    if (fd >= 0) {
        struct stat st {};
        const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        ::close(fd);
        if (!isFolder) {
            record.fFixedDisk = GetDriveType(GetPathRoot(record.szPathName)) == DRIVE_FIXED ? 1 : 0;
            return record;
        }
        // A folder that opens is still reported as a failure, with the same code as a refused
        // access.
        error = EISDIR;
    }
    switch (error) {
    case ENOENT: record.nErrCode = 2; break;
    case ENOTDIR: record.nErrCode = 3; break;
    case EACCES:
    case EPERM:
    case EISDIR: record.nErrCode = 5; break;
    default: record.nErrCode = 31; break;
    }
    return record;
}

BY_HANDLE_FILE_INFORMATION GetFileInfoRecord(const QString& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    const std::optional<platform::System::FileFacts> facts = platform::System::fileFactsOf(path);
    // When the file facts are unavailable, the default record is returned unchanged.
    if (!facts)
        return info;
    info.dwFileAttributes = GetAttributes(path);
    // The creation time is filled in only when the platform reports one.
    if (facts->created)
        info.ftCreationTime = toFileTime(*facts->created);
    info.ftLastAccessTime = toFileTime(facts->accessed);
    info.ftLastWriteTime = toFileTime(facts->modified);
    // The device number and the 64-bit size and inode are split or cut to fit the 32-bit fields.
    info.dwVolumeSerialNumber = qint32(quint32(facts->deviceNumber));
    info.nFileSizeHigh = quint32(facts->size >> 32);
    info.nFileSizeLow = quint32(facts->size & 0xFFFFFFFFu);
    info.nNumberOfLinks = facts->links;
    info.nFileIndexHigh = quint32(facts->inode >> 32);
    info.nFileIndexLow = quint32(facts->inode & 0xFFFFFFFFu);
    return info;
}

QDateTime FileTimeToDate(const FILETIME& fileTime)
{
    const quint64 ticks = (quint64(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Whole seconds only; ticks below 10000000 are dropped.
    return QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(ticks / kTicksPerSecond));
}

QDateTime SystemTimeToDate(const SYSTEMTIME& t)
{
    // A month or day of 0 is taken as 1, so the date arithmetic never starts before the first of
    // the year.
    const QDate date = QDate(t.wYear, 1, 1).addMonths(qMax(1, int(t.wMonth)) - 1).addDays(qMax(1, int(t.wDay)) - 1);
    return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(qint64(t.wHour) * 3600 + qint64(t.wMinute) * 60 + t.wSecond);
}

QString GetExpandedName(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return kBlanks;
    QFile f;
    return platform::SafeFile::open(f, path, QIODevice::ReadOnly) ? path : kBlanks;
}

QString StripNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString GetShortName(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path) ? path : kBlanks;
}

qint32 GetAttributes(const QString& path)
{
    struct stat st {};
    if (!lstatPath(path, st))
        return INVALID_FILE_ATTRIBUTES;
    // Attributes look at the last name of the cleaned path, so "dir/.cfg/" is judged as ".cfg".
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    qint32 bits = 0;
    for (const AttributeRule& rule : kAttributeTable) {
        if (rule.holds(name, st))
            bits |= rule.bit;
    }
    // A file that matches no rule, such as a writable ordinary file, gets NORMAL. For example, a
    // folder named ".cfg" gets HIDDEN | DIRECTORY.
    return bits == 0 ? FILE_ATTRIBUTE_NORMAL : bits;
}

bool SetAttributes(const QString& path, qint32 attributes)
{
    struct stat st {};
    // Symlinks are refused instead of having chmod follow them.
    if (!lstatPath(path, st) || S_ISLNK(st.st_mode))
        return false;
    mode_t mode = st.st_mode & 07777;
    // Only the READONLY bit is used. Setting it removes all three write bits, while clearing it
    // adds back only the owner's.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // When the mode is unchanged, no chmod is made and the call succeeds.
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

qint64 GetFileLength(const QString& path)
{
    // Only ordinary files: opening a pipe would wait for a writer.
    QFile f;
    // Missing, non-regular or unopenable files all give 0, the same as an empty file.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !platform::SafeFile::open(f, path, QIODevice::ReadOnly))
        return 0;
    return f.size();
}

// `parts` is a bit set: 4 gives the folder with its trailing "/", 1 gives the name and 2 gives the
// extension. For example, "/a/b.txt" gives "/a/" with 4 and "b.txt" with 1 + 2.
QString GetPathPart(const QString& path, qint32 parts)
{
    const qsizetype s = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype d = path.lastIndexOf(QLatin1Char('.'));
    const QString folder = s < 0 ? QString() : path.left(s + 1);
    QString name;
    QString extension;
    // A dot before the last "/" belongs to a folder, not to the file, so such a path has no
    // extension.
    if (d < 0 || d < s) {
        name = path.mid(s + 1);
    } else {
        extension = path.mid(d + 1);
        name = path.mid(s + 1, d - s - 1);
    }
    QString result;
    if (parts & 4)
        result += folder;
    if (parts & 1)
        result += name;
    if (parts & 2) {
        // The dot is added only when something comes before it.
        if (!result.isEmpty())
            result += QLatin1Char('.');
        result += extension;
    }
    return result;
}

QString GetPathRoot(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QString();
    return platform::System::mountPointOf(path);
}

VolumeRecord GetVolumeRecord(const QString& rootPath)
{
    VolumeRecord record;
    record.RootPath = rootPath;
    record.VolumeName = kBlanks;
    record.FileSystemName = kBlanks;
    const std::optional<platform::System::VolumeFacts> volume = platform::System::volumeOf(rootPath);
    if (!volume)
        return record;
    record.VolumeName = volume->label;
    record.FileSystemName = QString::fromLatin1(volume->type);
    record.SerialNumber = qint32(quint32(volume->deviceNumber));
    record.MaximumComponentLength = volume->maxNameLength;
    qint32 flags = FILE_CASE_PRESERVED_NAMES | FILE_CASE_SENSITIVE_SEARCH;
    // Volumes start as case-sensitive, and the listed file-system types clear that flag.
    for (const char* insensitive : kCaseInsensitiveTypes) {
        if (volume->type == insensitive)
            flags &= ~FILE_CASE_SENSITIVE_SEARCH;
    }
    if (volume->readOnly)
        flags |= FILE_READ_ONLY_VOLUME;
    record.FileSystemFlags = flags;
    return record;
}

qint32 GetDriveType(const QString& rootPath)
{
    const std::optional<platform::System::VolumeFacts> volume = platform::System::volumeOf(rootPath);
    if (!volume)
        return DRIVE_NO_ROOT_DIR;
    // The type must equal a table name exactly. The first row that matches decides the drive type.
    for (const DriveRule& rule : kDriveTable) {
        if (volume->type == rule.type)
            return rule.drive;
    }
    return platform::System::isRemovableDevice(volume->device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

qint32 CountMatches(const QString& mask)
{
    // Only the top level of the mask's folder is searched, and a mask with no folder searches ".".
    const QString folderPart = GetPathPart(mask, 4);
    const QString pattern = GetPathPart(mask, 1 + 2);
    const QString folder = folderPart.isEmpty() ? QStringLiteral(".") : folderPart;
    // A missing or unreadable folder gives 0, the same as a folder with no matches.
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isReadable())
        return 0;
    // Hidden and system entries are counted too; "." and ".." are not.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    qint32 count = 0;
    while (it.hasNext()) {
        it.next();
        if (MatchesMask(it.fileName(), pattern))
            ++count;
    }
    return count;
}

QString EnsureSuffix(const QString& text, const QString& suffix)
{
    // The check is case-sensitive, so "A.TXT" with ".txt" gets ".txt" added.
    return text.endsWith(suffix) ? text : text + suffix;
}

bool MatchesMask(const QString& name, const QString& mask)
{
    if (name.isEmpty())
        return false;
    if (wildcardMatch(name, mask))
        return true;
    // A name without a dot is tried again with a dot at its end, so "README" matches "*.*".
    return !name.contains(QLatin1Char('.')) && wildcardMatch(name + QLatin1Char('.'), mask);
}

} // namespace ts
