#include "platform/AtomicFile.h"

#include "platform/Folders.h"
#include "platform/RuntimeError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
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

std::atomic<qint64> g_failAt{-1};
std::atomic<int> g_refusals{0};
std::atomic<int> g_mode{0};

using Mode = ScopedWriteFailure::Mode;
bool modeIs(Mode mode) { return g_mode.load() == int(mode); }

// The rename lives in the folder's entry: until the folder is on disk too, a
// power cut may bring back the old file or none. The file is in place
// either way, so a failure here is only noted.
void syncFolderOf(const QString& target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Puts an unsynced file in place of an existing one by swapping the two names
// and removing the old file. Renaming over an existing file makes ext4 write
// the new file's data out at once (and its removal then waits for that write
// and for the discard of its blocks): a working copy read and removed a moment
// later cost the start milliseconds per file. False when the swap does not
// apply (no regular file there, a file system without it); a plain rename then
// follows.
bool swapIntoPlace(const QByteArray& written, const QByteArray& target)
{
    struct stat existing {};
    if (::lstat(target.constData(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return false;
    if (::renameat2(AT_FDCWD, written.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0)
        return false;
    // The old file now carries the temporary name; left behind, it is only a
    // stray temporary file, the new one is in place either way.
    ::unlink(written.constData());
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
    if (g_failAt.load() >= 0 && modeIs(Mode::RefuseOpen)) {
        ++g_refusals;
        return fail(Err::PathFileAccess);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id and the computer tell whose file it is, so a later
        // start can remove the one a killed run left behind
        // (removeStaleTemporaries) and no other computer's on a shared folder.
        const QString name = m_target + QStringLiteral(".~") + QString::number(::getpid()) + QLatin1Char('.')
            + computerTag() + QLatin1Char('-')
            + QString::number(QRandomGenerator::global()->generate(), 16)
            + QStringLiteral(".tmp");
        m_file.setFileName(name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            bool permitted = true;
            if (m_fixedPermissions) {
                permitted = m_file.setPermissions(m_permissions);
            } else if (Folders::sharingOf(m_target) != Folders::Sharing::None) {
                // The user's own data and settings are nobody else's, whatever
                // the umask or an older file allowed; a shared folder's are its group's.
                permitted = Folders::protectOpenFile(m_file);
            } else if (target.exists()) {
                m_file.setPermissions(QFile::permissions(m_target));
            }
            if (!permitted) {
                // Never write private bytes into a file others may read.
                m_file.remove();
                m_file.setFileName(QString());
                return fail(Err::PathFileAccess);
            }
            m_written = 0;
            m_error = 0;
            noteOpen(name);
            QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            return true;
        }
        if (!QFileInfo::exists(name))
            break;
    }
    const int code = errno;
    m_file.setFileName(QString());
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
    const qint64 failAt = g_failAt.load();
    QByteArray altered;
    if (failAt >= 0 && modeIs(Mode::AlterByte)) {
        if (failAt >= m_written && failAt < m_written + size) {
            ++g_refusals;
            altered = QByteArray(data, size);
            altered[failAt - m_written] = char(altered.at(failAt - m_written) ^ 0x20);
            data = altered.constData();
        }
    } else if (failAt >= 0 && m_written + size > failAt) {
        ++g_refusals;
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
    if (!m_verifySource.isEmpty() && !sameAsSource()) {
        fail(57);
        cancel();
        return false;
    }
    const QByteArray written = QFile::encodeName(m_file.fileName());
    const QByteArray target = QFile::encodeName(m_target);
    if (m_sync == Sync::No && swapIntoPlace(written, target)) {
        m_committed = true;
        noteGone(m_file.fileName());
        return true;
    }
    if (std::rename(written.constData(), target.constData()) != 0) {
        fail(errorForErrno(errno));
        cancel();
        return false;
    }
    m_committed = true;
    noteGone(m_file.fileName());
    if (m_sync == Sync::Yes)
        syncFolderOf(m_target);
    return true;
}

void AtomicFile::cancel()
{
    if (isOpen())
        QIODevice::close();
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    noteGone(m_file.fileName());
    m_file.setFileName(QString());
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
    QFile written(m_file.fileName());
    QFile source(m_verifySource);
    if (!written.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly) || written.size() != source.size())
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
    QFile in(source);
    AtomicFile out(target, sync);
    out.verifyAgainst(source);
    bool ok = in.open(QIODevice::ReadOnly) && out.open();
    while (ok) {
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty()) {
            ok = in.error() == QFileDevice::NoError && out.commit();
            break;
        }
        ok = out.write(chunk) == chunk.size();
    }
    if (error)
        *error = ok ? 0 : (out.error() ? out.error() : (in.error() == QFileDevice::NoError ? 57 : Err::FileNotFound));
    return ok;
}

ScopedWriteFailure::ScopedWriteFailure(qint64 failAtByte, Mode mode)
{
    g_refusals = 0;
    g_mode = int(mode);
    g_failAt = failAtByte;
}

ScopedWriteFailure::~ScopedWriteFailure()
{
    g_failAt = -1;
    g_mode = int(Mode::DiskFull);
}

int ScopedWriteFailure::refusals() const
{
    return g_refusals.load();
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
