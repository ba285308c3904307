#include "platform/AtomicFile.h"

#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using Mode = WriteFailures::Mode;
bool modeIs(const WriteFailures& failures, Mode mode) { return failures.mode.load() == int(mode); }

// Whether the seam's failure applies to a file at `path`.
bool failureReaches(WriteFailures& failures, const QString& path)
{
    const QMutexLocker lock(&failures.onlyBelowLock);
    if (failures.onlyBelow.isEmpty())
        return true;
    return QFileInfo(path).absoluteFilePath().startsWith(failures.onlyBelow + QLatin1Char('/'));
}

// The rename lives in the folder's entry: until the folder is on disk too, a
// power cut may bring back the old file or none. The file is in place
// either way, so a failure here is only noted.
void syncFolder(int folder)
{
    ::fsync(folder);
}

// Puts an unsynced file in place of an existing one by swapping the two names
// and removing the old file. Renaming over an existing file makes ext4 write
// the new file's data out at once (and its removal then waits for that write
// and for the discard of its blocks): a working copy read and removed a moment
// later cost the start milliseconds per file. False when the swap does not
// apply (no regular file there, a file system without it); a plain rename then
// follows.
bool swapIntoPlace(int folder, const QByteArray& written, const QByteArray& target)
{
    struct stat existing {};
    if (::fstatat(folder, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(existing.st_mode))
        return false;
    if (::renameat2(folder, written.constData(), folder, target.constData(), RENAME_EXCHANGE) != 0)
        return false;
    // The old file now carries the temporary name; left behind, it is only a
    // stray temporary file, the new one is in place either way.
    ::unlinkat(folder, written.constData(), 0);
    return true;
}

// The temporary files of the writes open now. Left alive at the process's
// end: a writer destroyed during it must still find it.
struct OpenTemporaries {
    std::mutex mutex;
    QSet<QString> names;
};

OpenTemporaries& openTemporaries()
{
    static auto* open = new OpenTemporaries;
    return *open;
}

void noteOpen(const QString& name)
{
    OpenTemporaries& open = openTemporaries();
    const std::lock_guard lock(open.mutex);
    open.names.insert(name);
}

void noteGone(const QString& name)
{
    OpenTemporaries& open = openTemporaries();
    const std::lock_guard lock(open.mutex);
    open.names.remove(name);
}

int errorForErrno(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT: return Err::DiskFull;
    case ENOENT:
    case ENOTDIR: return Err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EXDEV: return Err::PathFileAccess;
    default: return 57; // device I/O error
    }
}

} // namespace

AtomicFile::AtomicFile(const QString& target, Sync sync)
    : m_target(target)
    , m_sync(sync)
{
}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        cancel();
}

bool AtomicFile::open()
{
    if (m_target.isEmpty())
        return fail(Err::BadFileName);
    const QFileInfo target(m_target);
    if (target.isDir())
        return fail(Err::PathFileAccess);
    if (!target.absoluteDir().exists())
        return fail(Err::PathNotFound);
    WriteFailures& failures = runObject<WriteFailures>();
    if (failures.failAt.load() >= 0 && modeIs(failures, Mode::RefuseOpen) && failureReaches(failures, m_target)) {
        ++failures.refusals;
        return fail(Err::PathFileAccess);
    }
    // The folder is held by its descriptor from here to the rename: the
    // temporary file and the target are named in it, never through a link
    // someone put on the way meanwhile.
    QByteArray leaf;
    SafeFile::Handle folder = SafeFile::openFolderOf(m_target, &leaf);
    if (!folder)
        return fail(folder.found() == SafeFile::Found::Missing ? Err::PathNotFound : Err::PathFileAccess);
    int code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id and the computer tell whose file it is, so a later
        // start can remove the one a killed run left behind
        // (removeStaleTemporaries) and no other computer's on a shared folder.
        const QString name = SafeFile::temporaryNameBeside(m_target);
        const QByteArray tempLeaf = QFile::encodeName(QFileInfo(name).fileName());
        const int fd = ::openat(folder.fd(), tempLeaf.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            code = errno;
            if (code == EEXIST)
                continue;
            break;
        }
        bool permitted = true;
        if (m_fixedPermissions) {
            permitted = ::fchmod(fd, SafeFile::modeOf(m_permissions)) == 0;
        } else if (Folders::sharingOf(m_target) != Folders::Sharing::None) {
            // The user's own data and settings are nobody else's, whatever
            // the umask or an older file allowed; a shared folder's are its group's.
            permitted = Folders::protectNewFile(fd, m_target);
        } else {
            struct stat existing {};
            if (::fstatat(folder.fd(), leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(existing.st_mode))
                ::fchmod(fd, existing.st_mode & 07777);
        }
        if (!permitted) {
            // Never write private bytes into a file others may read.
            ::unlinkat(folder.fd(), tempLeaf.constData(), 0);
            ::close(fd);
            return fail(Err::PathFileAccess);
        }
        struct stat made {};
        ::fstat(fd, &made);
        m_tempDevice = made.st_dev;
        m_tempInode = made.st_ino;
        // A QFile opened on a descriptor has no name: the temporary file's is kept here.
        if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::unlinkat(folder.fd(), tempLeaf.constData(), 0);
            ::close(fd);
            return fail(Err::PathFileAccess);
        }
        m_tempName = name;
        m_folder = folder.release();
        m_leaf = leaf;
        m_tempLeaf = tempLeaf;
        m_written = 0;
        m_error = 0;
        noteOpen(name);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    return fail(code ? errorForErrno(code) : Err::PathFileAccess);
}

bool AtomicFile::open(OpenMode)
{
    return open();
}

qint64 AtomicFile::writeData(const char* data, qint64 size)
{
    if (m_error)
        return -1;
    WriteFailures& failures = runObject<WriteFailures>();
    const qint64 failAt
        = failures.failAt.load() >= 0 && failureReaches(failures, m_target) ? failures.failAt.load() : -1;
    QByteArray altered;
    if (failAt >= 0 && modeIs(failures, Mode::AlterByte)) {
        if (failAt >= m_written && failAt < m_written + size) {
            ++failures.refusals;
            altered = QByteArray(data, size);
            altered[failAt - m_written] = char(altered.at(failAt - m_written) ^ 0x20);
            data = altered.constData();
        }
    } else if (failAt >= 0 && m_written + size > failAt) {
        ++failures.refusals;
        fail(Err::DiskFull);
        return -1;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0) {
            const int code = errno;
            fail(m_file.error() == QFileDevice::ResourceError ? Err::DiskFull
                                                               : (code ? errorForErrno(code) : 57));
            return -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

qint64 AtomicFile::readData(char*, qint64)
{
    return -1;
}

bool AtomicFile::commit()
{
    if (!m_file.isOpen())
        return m_error ? false : fail(Err::BadFileName);
    if (m_error) {
        cancel();
        return false;
    }
    if (m_sync == Sync::Yes && ::fsync(m_file.handle()) != 0) {
        fail(errorForErrno(errno));
        cancel();
        return false;
    }
    m_file.close();
    QIODevice::close();
    // In a shared folder another member of the group may have put an entry
    // of its own at the temporary name meanwhile: that never takes the
    // target's name, and it is left where it stands.
    if (temporaryReplaced()) {
        qCWarning(lcPlatform).noquote() << "Datei nicht geschrieben: an der Stelle der temporären Datei steht etwas anderes -"
                                        << m_tempName;
        noteGone(m_tempName);
        m_tempName.clear();
        closeFolder();
        return fail(Err::PathFileAccess);
    }
    if (!m_verifySource.isEmpty() && !sameAsSource()) {
        fail(57);
        cancel();
        return false;
    }
    if (m_sync == Sync::No && swapIntoPlace(m_folder, m_tempLeaf, m_leaf)) {
        m_committed = true;
        noteGone(m_tempName);
        m_tempName.clear();
        closeFolder();
        return true;
    }
    if (::renameat(m_folder, m_tempLeaf.constData(), m_folder, m_leaf.constData()) != 0) {
        fail(errorForErrno(errno));
        cancel();
        return false;
    }
    m_committed = true;
    noteGone(m_tempName);
    m_tempName.clear();
    if (m_sync == Sync::Yes)
        syncFolder(m_folder);
    closeFolder();
    return true;
}

bool AtomicFile::temporaryReplaced() const
{
    struct stat st {};
    if (::fstatat(m_folder, m_tempLeaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false; // gone: the rename tells
    return !S_ISREG(st.st_mode) || quint64(st.st_dev) != m_tempDevice || quint64(st.st_ino) != m_tempInode;
}

void AtomicFile::closeFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

void AtomicFile::cancel()
{
    if (isOpen())
        QIODevice::close();
    if (m_tempName.isEmpty())
        return;
    m_file.close();
    if (m_folder >= 0)
        ::unlinkat(m_folder, m_tempLeaf.constData(), 0);
    noteGone(m_tempName);
    m_tempName.clear();
    closeFolder();
}

int AtomicFile::removeOpenTemporaries()
{
    OpenTemporaries& open = openTemporaries();
    const std::lock_guard lock(open.mutex);
    int removed = 0;
    for (const QString& name : std::as_const(open.names))
        removed += ::unlink(QFile::encodeName(name).constData()) == 0 ? 1 : 0;
    open.names.clear();
    return removed;
}

bool AtomicFile::sameAsSource()
{
    const int fd = ::openat(m_folder, m_tempLeaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    QFile written;
    if (fd < 0 || !written.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile source;
    if (!SafeFile::open(source, m_verifySource, QIODevice::ReadOnly) || written.size() != source.size())
        return false;
    for (;;) {
        const QByteArray a = written.read(256 * 1024);
        const QByteArray b = source.read(256 * 1024);
        if (a != b || written.error() != QFileDevice::NoError || source.error() != QFileDevice::NoError)
            return false;
        if (a.isEmpty())
            return true;
    }
}

bool AtomicFile::fail(int number)
{
    if (!m_error)
        m_error = number;
    return false;
}

bool AtomicFile::writeAll(const QString& target, const QByteArray& bytes, Sync sync, int* error)
{
    AtomicFile file(target, sync);
    const bool ok = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (error)
        *error = ok ? 0 : (file.error() ? file.error() : 57);
    return ok;
}

bool AtomicFile::writeAll(const QString& target, const QByteArray& bytes, QFileDevice::Permissions permissions,
                          Sync sync, int* error)
{
    AtomicFile file(target, sync);
    file.setPermissions(permissions);
    const bool ok = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (error)
        *error = ok ? 0 : (file.error() ? file.error() : 57);
    return ok;
}

bool AtomicFile::copyFile(const QString& source, const QString& target, Sync sync, int* error)
{
    // The source may lie in a shared folder: a link there is not followed (it
    // would copy another user's file into this one's), a pipe not waited on.
    QFile in;
    SafeFile::Found found = SafeFile::Found::Missing;
    const bool readable = SafeFile::open(in, source, QIODevice::ReadOnly, &found);
    if (!readable && found == SafeFile::Found::NotAFile)
        qCWarning(lcPlatform).noquote() << "Kopie abgelehnt: an der Stelle der Quelle steht"
                                        << SafeFile::describe(found) << "-" << source;
    AtomicFile out(target, sync);
    out.verifyAgainst(source);
    bool ok = readable && out.open();
    while (ok) {
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty()) {
            ok = in.error() == QFileDevice::NoError && out.commit();
            break;
        }
        ok = out.write(chunk) == chunk.size();
    }
    if (error)
        *error = ok ? 0 : (out.error() ? out.error() : (readable && in.error() == QFileDevice::NoError ? 57 : Err::FileNotFound));
    return ok;
}

QString AtomicFile::computerTag()
{
    static const QString tag = [] {
        const QByteArray id = QSysInfo::machineUniqueId() + '\n' + QSysInfo::machineHostName().toUtf8();
        return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Md5).left(4).toHex());
    }();
    return tag;
}

} // namespace platform
