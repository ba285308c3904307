/*
 * Opens, makes, lists, renames and removes files without following a link planted on the way:
 * walkTo turns a folder path into a descriptor, entering each part below the program's place with
 * O_NOFOLLOW, and each operation then acts on the last name through an *at call relative to that
 * descriptor. A Handle carries the descriptor together with a Found verdict and the errno behind a
 * refusal, and foundFor decides that verdict. openFolderOf splits a path into a folder handle and
 * an encoded leaf, and most public calls start there. `open` hands a checked descriptor to a
 * QFile, and the run's Opening object is told of each folder a walk reaches.
 */
#include "platform/SafeFile.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RunObjects.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::SafeFile {
namespace {

// Sorts an errno from an open or lookup into the verdict callers branch on: only ENOENT counts as
// missing, the listed codes mean something other than a regular file stood at the name, and every
// other code is a plain failure.
Found foundFor(int code)
{
    switch (code) {
    case ENOENT: return Found::Missing;
    // A link at the name (O_NOFOLLOW), a link or a file where a folder was
    // expected, a folder opened for writing, a pipe without a reader.
    case ELOOP:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case EEXIST:
    case EMLINK: return Found::NotAFile;
    default: return Found::Failed;
    }
}

// A refused Handle has no descriptor (-1), the verdict foundFor gives, and the errno kept for the
// caller's report.
Handle refused(int code)
{
    return Handle(-1, foundFor(code), code);
}

// ReadWrite needs both bits, so ReadOnly|WriteOnly gives O_RDWR, WriteOnly alone gives O_WRONLY
// and anything else O_RDONLY; Append adds O_APPEND. No create or truncate flag is mapped, so the
// file must already exist.
int accessOf(QIODevice::OpenMode mode)
{
    int flags = 0;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR;
    else if (mode & QIODevice::WriteOnly)
        flags = O_WRONLY;
    else
        flags = O_RDONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    return flags;
}

// Opens `leaf` in the folder without following a link or waiting for a
// pipe's other end, and keeps it only when it is a regular file.
Handle openLeaf(int folder, const QByteArray& leaf, int flags)
{
    const int fd = ::openat(folder, leaf.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refused(errno);
    struct stat st {};
    // A pipe, device or folder opened under the name is closed again and answered as NotAFile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? refused(code) : Handle(-1, Found::NotAFile);
    }
    // A second name of a file elsewhere (a hard link another user made to
    // a file of ours) is a link too: what is written here would land there.
    if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1) {
        ::close(fd);
        return Handle(-1, Found::NotAFile);
    }
    // Blocking again: a regular file never waits, and later writes must not
    // come back short with EAGAIN.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Handle(fd, Found::File);
}

// The user's own old file in the user's own folders is tightened as it is
// written: an earlier version left some readable by everyone.
void tightenOwn(int fd, const QString& path)
{
    // Only files under a folder Folders counts as the user's own are changed; elsewhere the mode
    // stays as it is.
    if (Folders::sharingOf(path) != Folders::Sharing::Own)
        return;
    struct stat st {};
    // Only a file owned by the effective user with any group or other bit set is changed, and
    // those bits are dropped: 0644 becomes 0600 and 0755 becomes 0700.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
}

// Made absolute against the working folder and cleaned, so walkTo can split it on '/' and cut the
// place's prefix off by length.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Each Handle closes only the descriptor it still holds; a moved-from or released one holds -1.
Handle::~Handle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Handle::Handle(Handle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_found(other.m_found)
    , m_error(other.m_error)
{
}

// The self-move guard keeps a handle from closing the descriptor it is about to keep.
Handle& Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_found = other.m_found;
        m_error = other.m_error;
    }
    return *this;
}

// After release the Handle no longer closes the descriptor; the caller owns it.
int Handle::release()
{
    return std::exchange(m_fd, -1);
}

namespace {

// The folder `folder` (absolute, clean) as a descriptor. Below one of the
// program's folders each part under it is entered without following a link;
// what is not a folder there is refused and reported.
Handle walkTo(const QString& folder)
{
    // The program's folder itself is reached through no link another user
    // could have put on its way; from there down, the parts are the folder's
    // users' to change, and no link is followed at all.
    const QString place = Folders::placeOf(folder);
    // With no program place above the folder, the walk starts at the folder itself and opens it in
    // one call; with a place, it starts there and descends one part at a time.
    const QString start = place.isEmpty() ? folder : absolute(place);
    int fd = place.isEmpty() ? ::open(QFile::encodeName(start).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : Folders::openPlace(start);
    if (fd < 0)
        return refused(errno);
    QString reached = start;
    // With a start of "/a/p" and a folder of "/a/p/x/y", the parts are "x" and "y", each opened
    // relative to the descriptor before it.
    for (const QString& part : folder.mid(start.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached += QLatin1Char('/') + part;
        const int next = ::openat(fd, QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // errno is saved before close, which may overwrite it.
        const int code = errno;
        ::close(fd);
        if (next < 0) {
            // A link or a non-folder on the way goes to Folders as refused, and any other failure
            // but a missing part as unusable; a missing part is only handed back as Missing.
            if (code == ELOOP || code == ENOTDIR)
                Folders::refuseNotAFolder(reached);
            else if (code != ENOENT)
                Folders::noteUnusable(reached);
            return refused(code);
        }
        fd = next;
    }
    // Only a walk that reached the whole folder is told to the run's Opening object.
    runObject<Opening>().tell(folder);
    // A folder handle also uses Found::File as its verdict for success; callers test the handle,
    // not the kind.
    return Handle(fd, Found::File);
}

} // namespace

Handle openFolderOf(const QString& path, QByteArray* leaf)
{
    // An empty path is answered as Missing instead of standing for the working folder.
    if (path.isEmpty())
        return refused(ENOENT);
    const QString file = absolute(path);
    // The leaf is the last name, encoded: "/x/y/z.txt" gives "z.txt", and the walk goes to "/x/y".
    if (leaf)
        *leaf = QFile::encodeName(QFileInfo(file).fileName());
    return walkTo(QFileInfo(file).path());
}

Handle openFolder(const QString& folder)
{
    if (folder.isEmpty())
        return refused(ENOENT);
    return walkTo(absolute(folder));
}

QList<Entry> entriesIn(const Handle& folder)
{
    QList<Entry> entries;
    // The listing uses a duplicate because closedir closes the descriptor fdopendir took, and the
    // caller's handle must stay open.
    const int listed = folder ? ::dup(folder.fd()) : -1;
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return entries;
    }
    while (const dirent* found = ::readdir(dir)) {
        Entry entry;
        // The stat does not follow links, so a link is listed as a link; a name whose stat fails,
        // for example one removed meanwhile, is left out.
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0
            && ::fstatat(folder.fd(), found->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.name = QFile::decodeName(found->d_name);
            entries.append(entry);
        }
    }
    ::closedir(dir);
    return entries;
}

QStringList filesIn(const Handle& folder)
{
    QStringList files;
    for (const Entry& entry : entriesIn(folder))
        if (S_ISREG(entry.st.st_mode))
            files.append(entry.name);
    return files;
}

namespace {

// Calls `visit` with the name of each entry of `folder` ("." and ".." left
// out) until it answers false. The listing has a descriptor of its own on
// the folder's open, read from the start.
void eachName(const Handle& folder, const std::function<bool(const char* name)>& visit)
{
    const int listed = folder ? ::dup(folder.fd()) : -1;
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* found = ::readdir(dir)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0 && !visit(found->d_name))
            break;
    }
    ::closedir(dir);
}

bool regularIn(const Handle& folder, const char* name)
{
    struct stat st {};
    return ::fstatat(folder.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

} // namespace

namespace {

bool endsInOneOf(const char* name, const QList<QByteArray>& endings)
{
    const QByteArrayView bytes(name);
    // Hidden names never match. The ending is compared without regard to ASCII case and needs at
    // least one byte before it: "A.TXT" matches ".txt", while ".txt" alone does not.
    return !bytes.startsWith('.') && std::any_of(endings.cbegin(), endings.cend(), [&](const QByteArray& ending) {
        return bytes.size() > ending.size()
            && qstrnicmp(bytes.data() + bytes.size() - ending.size(), ending.constData(), ending.size()) == 0;
    });
}

} // namespace

QStringList filesEndingIn(const Handle& folder, const QList<QByteArray>& endings, int most, int mostEntries)
{
    QStringList files;
    // A zero limit answers empty without reading the folder; a negative limit means no limit.
    if (most == 0 || mostEntries == 0)
        return files;
    int looked = 0;
    eachName(folder, [&](const char* name) {
        if (endsInOneOf(name, endings) && regularIn(folder, name))
            files.append(QFile::decodeName(name));
        // The listing goes on only while both limits allow it. looked counts every name, matching
        // or not, so with mostEntries 3 it stops after the third name.
        return (most < 0 || files.size() < most) && (mostEntries < 0 || ++looked < mostEntries);
    });
    return files;
}

std::optional<bool> holdsFileEndingIn(const Handle& folder, const QList<QByteArray>& endings, int mostEntries)
{
    // The answer is true at the first match, false when the listing ends without one, and empty
    // when mostEntries names were looked at first.
    std::optional<bool> found = false;
    int looked = 0;
    eachName(folder, [&](const char* name) {
        if (endsInOneOf(name, endings) && regularIn(folder, name)) {
            found = true;
            return false;
        }
        // With mostEntries 0 or below, the first name that does not match already ends the listing
        // with no answer.
        if (++looked < mostEntries)
            return true;
        found.reset();
        return false;
    });
    return found;
}

// Every name is decoded and offered to wanted; only a wanted name is checked for being a regular
// file, and links are not followed.
QStringList filesNamed(const Handle& folder, const std::function<bool(const QString& name)>& wanted)
{
    QStringList files;
    eachName(folder, [&](const char* name) {
        const QString decoded = QFile::decodeName(name);
        if (wanted(decoded) && regularIn(folder, name))
            files.append(decoded);
        return true;
    });
    return files;
}

// Answers the count removed, 0 when the folder is missing and -1 when it cannot be opened
// otherwise. Only regular files owned by the effective user go; subfolders and others' files stay.
int removeOwnFiles(const QString& folder)
{
    const Handle opened = openFolder(folder);
    if (!opened)
        return opened.found() == Found::Missing ? 0 : -1;
    int removed = 0;
    for (const QString& file : filesIn(opened)) {
        // Another user's file may be in use by that user's program.
        const QByteArray name = QFile::encodeName(file);
        struct stat st {};
        if (::fstatat(opened.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()
            && ::unlinkat(opened.fd(), name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

namespace {

// A refusal of the system: its errno into *error where asked for.
Found refusedWith(int code, int* error)
{
    if (error)
        *error = code;
    return Found::Failed;
}

} // namespace

Found removeFile(const QString& path, int* error)
{
    const auto failed = [error](int code) { return refusedWith(code, error); };
    QByteArray leaf;
    const Handle folder = openFolderOf(path, &leaf);
    if (!folder)
        return folder.found() == Found::Failed ? failed(folder.error()) : folder.found();
    struct stat st {};
    // The stat does not follow links, so a link at the name is NotAFile and is never removed.
    if (::fstatat(folder.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Missing : failed(errno);
    if (!S_ISREG(st.st_mode))
        return Found::NotAFile;
    if (::unlinkat(folder.fd(), leaf.constData(), 0) != 0)
        return errno == ENOENT ? Found::Missing : failed(errno);
    return Found::File;
}

// Answers 0 or an errno instead of setting errno. Where renameat2 refuses the flag, the target
// name is checked first, and anything there, even a link, gives EEXIST.
int renameNoReplace(const Handle& from, const QByteArray& leaf, const Handle& to, const QByteArray& toLeaf)
{
    if (!from || !to)
        return EBADF;
    if (::renameat2(from.fd(), leaf.constData(), to.fd(), toLeaf.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Network file systems refuse the flag itself.
    if (errno != EINVAL)
        return errno;
    struct stat st {};
    if (::fstatat(to.fd(), toLeaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(from.fd(), leaf.constData(), to.fd(), toLeaf.constData()) == 0 ? 0 : errno;
}

Found renameFile(const QString& from, const QString& to, int* error)
{
    const auto failed = [error](int code) { return refusedWith(code, error); };
    QByteArray fromLeaf;
    QByteArray toLeaf;
    const Handle fromFolder = openFolderOf(from, &fromLeaf);
    if (!fromFolder)
        return fromFolder.found() == Found::Failed ? failed(fromFolder.error()) : fromFolder.found();
    const Handle toFolder = openFolderOf(to, &toLeaf);
    if (!toFolder)
        return toFolder.found() == Found::Failed ? failed(toFolder.error()) : toFolder.found();
    struct stat st {};
    if (::fstatat(fromFolder.fd(), fromLeaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Missing : failed(errno);
    if (!S_ISREG(st.st_mode))
        return Found::NotAFile;
    // A plain rename, so an existing target name is replaced; only the source has to be a regular
    // file.
    if (::renameat(fromFolder.fd(), fromLeaf.constData(), toFolder.fd(), toLeaf.constData()) != 0)
        return errno == ENOENT ? Found::Missing : failed(errno);
    return Found::File;
}

Handle openExisting(const QString& path, QIODevice::OpenMode mode)
{
    QByteArray leaf;
    const Handle folder = openFolderOf(path, &leaf);
    // The folder's verdict and errno are passed through unchanged.
    if (!folder)
        return Handle(-1, folder.found(), folder.error());
    Handle opened = openLeaf(folder.fd(), leaf, accessOf(mode));
    // Modes are tightened only for an open that succeeded with write access.
    if (opened && (mode & QIODevice::WriteOnly))
        tightenOwn(opened.fd(), path);
    return opened;
}

Handle createNew(const QString& path)
{
    QByteArray leaf;
    const Handle folder = openFolderOf(path, &leaf);
    if (!folder)
        return Handle(-1, folder.found(), folder.error());
    // Made with 0600 and never over an existing name, and a link at the name is not followed.
    const int fd = ::openat(folder.fd(), leaf.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code != EEXIST)
            return refused(code);
        struct stat st {};
        const bool regular = ::fstatat(folder.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode);
        // An existing name gives no descriptor: Found::File with EEXIST when a regular file is
        // there, NotAFile otherwise; `open` reads the first as "someone made it first".
        return Handle(-1, regular ? Found::File : Found::NotAFile, code);
    }
    if (!Folders::protectNewFile(fd, path)) {
        const int code = errno;
        ::unlinkat(folder.fd(), leaf.constData(), 0);
        ::close(fd);
        // When protectNewFile refuses, the new file is removed again; EPERM stands in for a
        // refusal that set no errno.
        return refused(code ? code : EPERM);
    }
    return Handle(fd, Found::File);
}

Handle openOrMakeIn(const Handle& folder, const QByteArray& leaf, const QString& path)
{
    if (!folder)
        return refused(EBADF);
    // Made and removed by others meanwhile: a few tries, then the refusal stands.
    int code = ENOENT;
    // A name that exists for the exclusive create and is gone for the open that follows costs one
    // try, and there are at most 3 tries.
    for (int attempt = 0; attempt < 3 && code == ENOENT; ++attempt) {
        const int fd = ::openat(folder.fd(), leaf.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (Folders::protectNewFile(fd, path))
                return Handle(fd, Found::File);
            code = errno ? errno : EPERM;
            ::unlinkat(folder.fd(), leaf.constData(), 0);
            ::close(fd);
            return refused(code);
        }
        if (errno != EEXIST)
            return refused(errno);
        Handle opened = openLeaf(folder.fd(), leaf, O_RDWR);
        // A descriptor, or any verdict other than Missing (NotAFile or a failure), ends the tries.
        if (opened || opened.found() != Found::Missing)
            return opened;
        code = opened.error();
    }
    return refused(code);
}

// A new empty file is made under a temporary name beside the path and renamed over it, so the name
// always leads to a whole file; a temporary name that is taken costs one of the 10 tries.
Handle makeAnew(const QString& path)
{
    QByteArray leaf;
    const Handle folder = openFolderOf(path, &leaf);
    if (!folder)
        return Handle(-1, folder.found(), folder.error());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray temp = QFile::encodeName(QFileInfo(temporaryNameBeside(path)).fileName());
        const int fd = ::openat(folder.fd(), temp.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return refused(errno);
        }
        if (!Folders::protectNewFile(fd, path)
            || ::renameat(folder.fd(), temp.constData(), folder.fd(), leaf.constData()) != 0) {
            const int code = errno;
            ::unlinkat(folder.fd(), temp.constData(), 0);
            ::close(fd);
            return refused(code ? code : EPERM);
        }
        return Handle(fd, Found::File);
    }
    return refused(EEXIST);
}

bool statEntry(const QString& path, struct stat* st)
{
    QByteArray leaf;
    const Handle folder = openFolderOf(path, &leaf);
    // False on any failure, a missing entry included; the last name is not followed if it is a
    // link.
    return folder && ::fstatat(folder.fd(), leaf.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool open(QFile& file, const QString& path, QIODevice::OpenMode mode, Found* found)
{
    if (file.isOpen())
        file.close();
    // The name stays for a caller's error report; a QFile opened on a
    // descriptor below reports none.
    file.setFileName(path);
    // Qt's ReadWrite includes ReadOnly, so only a write-only open with Append counts as appending
    // here.
    const bool append = (mode & QIODevice::Append) && !(mode & QIODevice::ReadOnly);
    Handle opened = openExisting(path, mode);
    // Two programs may make the log at once: the loser appends to the winner's.
    for (int attempt = 0; append && opened.found() == Found::Missing && attempt < 2; ++attempt) {
        opened = createNew(path);
        // createNew answering File without a descriptor means another program made the file first,
        // so the existing file is opened instead; this happens at most twice.
        if (opened.found() == Found::File && !opened)
            opened = openExisting(path, mode);
    }
    if (found)
        *found = opened.found();
    if (!opened) {
        // errno is set to the refusal's cause, so the caller reads it as it would after a failed
        // system call.
        errno = opened.error();
        return false;
    }
    // Writes go to the system at once, as the atomic writer's do, so a full
    // disk is seen at the write that meets it.
    const QIODevice::OpenMode qtMode = (mode & QIODevice::WriteOnly) ? mode | QIODevice::Unbuffered : mode;
    // When QFile refuses, opened still owns the descriptor and closes it.
    if (!file.open(opened.fd(), qtMode, QFileDevice::AutoCloseHandle))
        return false;
    // After success QFile closes the descriptor (AutoCloseHandle), so the Handle lets go of it to
    // avoid a second close.
    opened.release();
    return true;
}

// Words for a verdict in the program's own messages; Failed falls through to the text after the
// switch.
QString describe(Found found)
{
    switch (found) {
    case Found::File: return QStringLiteral("eine Datei");
    case Found::Missing: return QStringLiteral("nichts");
    case Found::NotAFile: return QStringLiteral("keine gewöhnliche Datei (Verknüpfung, Pipe oder Ordner)");
    case Found::NotOwn: return QStringLiteral("die Datei eines anderen Benutzers");
    case Found::Failed: break;
    }
    return QStringLiteral("kein Zugriff");
}

// Empty for a regular file; the last text covers devices and sockets.
QString kindInWords(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISLNK(mode))
        return QStringLiteral("eine Verknüpfung");
    if (S_ISFIFO(mode))
        return QStringLiteral("eine Pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("ein Ordner");
    return QStringLiteral("eine Geräte- oder Verbindungsdatei");
}

QString temporaryNameBeside(const QString& path)
{
    // For example "log.txt" with pid 4242 and random 0x1f gives "log.txt.~4242.<tag>-1f.tmp"; the
    // pid and the random part keep processes and tries apart.
    return path + QStringLiteral(".~") + QString::number(::getpid()) + QLatin1Char('.') + AtomicFile::computerTag()
        + QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
}

// The file system's clock is read from the modification time of a probe file made in the folder
// and removed again; the answer is nothing when the folder is bad, the probe cannot be made or
// written, or 10 names are taken.
std::optional<qint64> fileSystemNowMs(const Handle& folder)
{
    if (!folder)
        return std::nullopt;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // On a bare name the temporary name is a leaf, made relative to the folder's descriptor.
        const QByteArray probe = QFile::encodeName(temporaryNameBeside(QStringLiteral("Uhr")));
        const int fd = ::openat(folder.fd(), probe.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        // A byte written: some file systems set the time only then.
        struct stat st {};
        const bool written = ::write(fd, "\n", 1) == 1 && ::fstat(fd, &st) == 0;
        ::close(fd);
        ::unlinkat(folder.fd(), probe.constData(), 0);
        if (!written)
            return std::nullopt;
        return modifiedMs(st);
    }
    return std::nullopt;
}

qint64 modifiedMs(const struct stat& st)
{
    // 5 s and 123456789 ns give 5123 ms; the fraction of a millisecond is dropped.
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

mode_t modeOf(QFileDevice::Permissions p)
{
    // Owner bits come from either Owner or User flags, so ReadOwner|WriteOwner|ReadGroup gives
    // 0640.
    mode_t mode = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        mode |= 0400;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        mode |= 0200;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        mode |= 0100;
    if (p & QFileDevice::ReadGroup)
        mode |= 0040;
    if (p & QFileDevice::WriteGroup)
        mode |= 0020;
    if (p & QFileDevice::ExeGroup)
        mode |= 0010;
    if (p & QFileDevice::ReadOther)
        mode |= 0004;
    if (p & QFileDevice::WriteOther)
        mode |= 0002;
    if (p & QFileDevice::ExeOther)
        mode |= 0001;
    return mode;
}

} // namespace platform::SafeFile
