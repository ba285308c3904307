#pragma once

// What another member of a shared data folder's group can put where the
// program expects its own file, and how a test tells that the file it
// pointed at stayed as it was and that nothing waited on it.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fvtest {

/// The kinds of entry planted in a file's place.
enum class Planted {
    LinkToVictim,     ///< a symbolic link to a file of another user (mode 0600)
    DanglingLink,     ///< a symbolic link to a name that does not exist yet
    Pipe,             ///< a named pipe nobody writes to or reads from
    Folder,           ///< a folder
    OtherUsersFile,   ///< a regular file of another user (0660, as the folder makes them)
    HardLinkToVictim, ///< a second name of the victim's file (where the system allows it)
};

inline const char* plantedName(Planted p)
{
    switch (p) {
    case Planted::LinkToVictim: return "LinkToVictim";
    case Planted::DanglingLink: return "DanglingLink";
    case Planted::Pipe: return "Pipe";
    case Planted::Folder: return "Folder";
    case Planted::OtherUsersFile: return "OtherUsersFile";
    case Planted::HardLinkToVictim: return "HardLinkToVictim";
    }
    return "?";
}

/// The uid that stands for "another user": nobody when we are root, else
/// (we cannot give files away) ourselves.
inline uid_t otherUser()
{
    return ::geteuid() == 0 ? uid_t(65534) : ::geteuid();
}

/// A file of another user that a planted link points at, and what it was.
struct Victim {
    QString path;
    QByteArray bytes;
    struct stat before {};

    /// Makes the file (0600, owned by `otherUser()` where that can be done).
    static Victim make(const QString& path, const QByteArray& bytes = "geheim\n")
    {
        Victim v;
        v.path = path;
        QDir().mkpath(QFileInfo(path).path());
        v.bytes = bytes;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
            f.close();
        }
        const QByteArray name = QFile::encodeName(path);
        ::chmod(name.constData(), 0600);
        if (::geteuid() == 0 && ::chown(name.constData(), otherUser(), gid_t(-1)) != 0)
            ::perror("chown");
        // A time well in the past, so that a beat through a link would show.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
        ::stat(name.constData(), &v.before);
        return v;
    }

    /// Empty when the file is as it was; else what changed.
    std::string changes() const
    {
        struct stat now {};
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &now) != 0)
            return "gone";
        QString what;
        if ((now.st_mode & 07777) != (before.st_mode & 07777))
            what += QStringLiteral("mode %1->%2 ").arg(before.st_mode & 07777, 0, 8).arg(now.st_mode & 07777, 0, 8);
        if (now.st_uid != before.st_uid || now.st_gid != before.st_gid)
            what += QStringLiteral("owner or group ");
        if (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            what += QStringLiteral("time ");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes)
            what += QStringLiteral("bytes ");
        return what.toStdString();
    }
};

/// Puts an entry of the kind at `path` (whatever was there goes first);
/// links point at `victim` (LinkToVictim) or `dangling` (DanglingLink).
inline bool plant(Planted kind, const QString& path, const QString& victim, const QString& dangling)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    ::rmdir(name.constData());
    switch (kind) {
    case Planted::LinkToVictim: return ::symlink(QFile::encodeName(victim).constData(), name.constData()) == 0;
    case Planted::HardLinkToVictim: return ::link(QFile::encodeName(victim).constData(), name.constData()) == 0;
    case Planted::DanglingLink: return ::symlink(QFile::encodeName(dangling).constData(), name.constData()) == 0;
    case Planted::Pipe: return ::mkfifo(name.constData(), 0660) == 0;
    case Planted::Folder: return ::mkdir(name.constData(), 02770) == 0;
    case Planted::OtherUsersFile: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0660);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "fremd\n", 6) == 6;
        ::fchmod(fd, 0660);
        if (::geteuid() == 0 && ::fchown(fd, otherUser(), gid_t(-1)) != 0)
            ::perror("fchown");
        ::close(fd);
        return written;
    }
    }
    return false;
}

/// A home folder of another user: open to read (0755), holding a file of its own.
struct VictimFolder {
    QString path;
    Victim file;
    struct stat before {};

    static VictimFolder make(const QString& folder)
    {
        VictimFolder v;
        v.path = folder;
        v.file = Victim::make(folder + QStringLiteral("/.bashrc"));
        const QByteArray name = QFile::encodeName(folder);
        ::chmod(name.constData(), 0755);
        if (::geteuid() == 0 && ::chown(name.constData(), otherUser(), gid_t(-1)) != 0)
            ::perror("chown");
        ::stat(name.constData(), &v.before);
        return v;
    }

    /// Empty when the folder and its file are as they were; else what changed.
    std::string changes() const
    {
        std::string what = file.changes();
        struct stat now {};
        if (::lstat(QFile::encodeName(path).constData(), &now) != 0)
            return what + "folder gone";
        if ((now.st_mode & 07777) != (before.st_mode & 07777))
            what += "folder mode " + std::to_string(now.st_mode & 07777) + " ";
        if (now.st_uid != before.st_uid || now.st_gid != before.st_gid)
            what += "folder owner or group ";
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (entries != QStringList {QStringLiteral(".bashrc")})
            what += "entries " + entries.join(QLatin1Char(',')).toStdString();
        return what;
    }
};

/// Runs `step` on the calling thread (the stores are the window's thread's)
/// and says whether it came back within `ms`. A step stuck in a pipe's open
/// is released by a watch that opens the pipe at `pipe` from both ends, so
/// the test fails instead of hanging.
inline bool finishesWithin(int ms, const std::function<void()>& step, const QString& pipe = QString())
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread watch([&finished, ms, pipe] {
        if (finished.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready || pipe.isEmpty())
            return;
        const QByteArray name = QFile::encodeName(pipe);
        const int r = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        finished.wait_for(std::chrono::seconds(5));
        if (r >= 0)
            ::close(r);
        if (w >= 0)
            ::close(w);
    });
    QElapsedTimer took;
    took.start();
    step();
    const bool inTime = took.elapsed() <= ms;
    done.set_value();
    watch.join();
    return inTime;
}

/// The kind of the entry at `path` itself: 'f' regular file, 'l' link, 'p'
/// pipe, 'd' folder, '-' none.
inline char entryKind(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    if (S_ISLNK(st.st_mode))
        return 'l';
    if (S_ISFIFO(st.st_mode))
        return 'p';
    if (S_ISDIR(st.st_mode))
        return 'd';
    return S_ISREG(st.st_mode) ? 'f' : '?';
}

} // namespace fvtest
