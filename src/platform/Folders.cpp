#include "platform/Folders.h"

#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::Folders {
namespace {

// The data folder the start settled.
struct DataFolderSetting {
    QString folder;
    bool shared = false;
};

// What the start and tests settle: read by every file opened, the heartbeat's
// thread too. Each question takes one copy under the lock and answers from it
// alone, so a folder settled meanwhile never mixes into the answer.
struct Settled {
    // Replaces the running program's folder when not empty.
    QString programFolder;
    DataFolderSetting data;
};

// The folders of the data folder the run could not use (refused, or not
// opened for another reason than their absence), read by the start before
// it offers a first registration. Refusals come from helper threads too.
struct Unusable {
    QString folder;
    /// Refused: something another user could have put stands there (the user was told).
    bool refused = false;
};

// The run's folder state.
struct FoldersState {
    QMutex settledLock;
    Settled settled;
    // Whether the user was told of a refused folder since the data folder was settled.
    std::atomic<bool> toldNotAFolder {false};
    QMutex unusableLock;
    QList<Unusable> unusable;
};

FoldersState& state()
{
    return runObject<FoldersState>();
}

QString stripSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString location(QStandardPaths::StandardLocation where)
{
    return stripSlash(QStandardPaths::writableLocation(where));
}

// Where each Windows shell folder lies here. Machine-wide folders become the
// user's own: a Linux user cannot write below /var or /usr, and the program
// runs as that user. Settings go under XDG_CONFIG_HOME, data under XDG_DATA_HOME.
struct SpecialFolder {
    qint32 csidl;
    QString (*folder)();
};
const SpecialFolder kSpecialFolders[] = {
    // CSIDL_DESKTOP: the desktop the user sees.
    {CSIDL_DESKTOP, [] { return location(QStandardPaths::DesktopLocation); }},
    // CSIDL_PERSONAL, "My Documents": XDG documents folder.
    {CSIDL_PERSONAL, [] { return location(QStandardPaths::DocumentsLocation); }},
    // CSIDL_DESKTOPDIRECTORY: the desktop's folder.
    {CSIDL_DESKTOPDIRECTORY, [] { return location(QStandardPaths::DesktopLocation); }},
    // CSIDL_APPDATA, roaming settings: XDG_CONFIG_HOME.
    {CSIDL_APPDATA, [] { return location(QStandardPaths::GenericConfigLocation); }},
    // CSIDL_LOCAL_APPDATA: XDG_DATA_HOME.
    {CSIDL_LOCAL_APPDATA, [] { return location(QStandardPaths::GenericDataLocation); }},
    // CSIDL_COMMON_APPDATA, the machine's program data: XDG_DATA_HOME.
    {CSIDL_COMMON_APPDATA, [] { return location(QStandardPaths::GenericDataLocation); }},
    // CSIDL_SYSTEM: our own system folder below the data location.
    {CSIDL_SYSTEM, [] { return systemFolder(); }},
    // CSIDL_MYPICTURES: XDG pictures folder.
    {CSIDL_MYPICTURES, [] { return location(QStandardPaths::PicturesLocation); }},
    // CSIDL_PROFILE: the home folder.
    {CSIDL_PROFILE, [] { return location(QStandardPaths::HomeLocation); }},
};

} // namespace

QString configFolder()
{
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    ProductFolders::Product);
}

QString dataFolder()
{
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                    ProductFolders::Product);
}

QString tempFolder()
{
    return stripSlash(QDir::tempPath());
}

QString systemFolder()
{
    return joinPath(dataFolder(), QStringLiteral("system"));
}

QString programFolder()
{
    QString settled;
    {
        FoldersState& folders = state();
        const QMutexLocker lock(&folders.settledLock);
        settled = folders.settled.programFolder;
    }
    if (!settled.isEmpty())
        return settled;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& folder)
{
    const QString settled = stripSlash(folder);
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.settledLock);
    folders.settled.programFolder = settled;
}

namespace {

DataFolderSetting dataFolderSetting()
{
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.settledLock);
    return folders.settled.data;
}

// A path as the comparisons below take it: absolute and cleaned. Most paths
// come absolute; only a relative one is worth asking the file system about.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

// Both paths as cleanAbsolute() gives them.
bool isWithinClean(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool isWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return isWithinClean(cleanAbsolute(path), cleanAbsolute(folder));
}

// The folders that are the user's own whatever the settings say.
QStringList ownFolders()
{
    return {configFolder(), dataFolder(),
            joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), ProductFolders::ProgramData)};
}

// The topmost of our folders that holds `path`, with `data` settled: modes are
// set from there down.
QString rootOf(const QString& path, const DataFolderSetting& data)
{
    // Every open below one of the folders asks this: the path is made
    // absolute and clean once, not once for each folder.
    const QString clean = cleanAbsolute(path);
    const auto holds = [&clean](const QString& folder) {
        return !folder.isEmpty() && isWithinClean(clean, cleanAbsolute(folder));
    };
    if (data.shared && holds(data.folder))
        return data.folder;
    QStringList roots = ownFolders();
    if (!data.shared)
        roots << data.folder;
    for (const QString& root : std::as_const(roots))
        if (holds(root))
            return root;
    return {};
}

// How `path` is protected with `data` settled.
Sharing sharingIn(const QString& path, const DataFolderSetting& data)
{
    if (path.isEmpty())
        return Sharing::None;
    if (data.shared && isWithin(path, data.folder))
        return Sharing::Group;
    return rootOf(path, data).isEmpty() ? Sharing::None : Sharing::Own;
}

// The group of the shared data folder of `data`, -1 when it cannot be read.
long long sharedGroup(const DataFolderSetting& data)
{
    // The folder's own group, reached as every file in it is: a link put in
    // its place meanwhile lends no other group.
    const int fd = openPlace(data.folder);
    struct stat st {};
    const bool found = fd >= 0 && ::fstat(fd, &st) == 0;
    if (fd >= 0)
        ::close(fd);
    return found ? static_cast<long long>(st.st_gid) : -1;
}

// Gives a folder the program has just made, or the user's own older folder,
// its place's mode through its descriptor: the name may already be another
// user's link. A folder of someone else keeps what its owner gave it.
void protectFolder(int fd, Sharing sharing, const DataFolderSetting& data, const QString& folder)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return;
    if (sharing == Sharing::Own) {
        ::fchmod(fd, 0700);
    } else if (sharing == Sharing::Group) {
        const long long group = sharedGroup(data);
        // A user outside the folder's group keeps the own group: nothing to do then.
        if (group >= 0 && ::fchown(fd, uid_t(-1), gid_t(group)) != 0)
            qCDebug(lcPlatform) << "folder keeps its group:" << folder;
        ::fchmod(fd, 02770);
    }
}

// Whether the link `entry` in the folder `folder` can only have been put
// there by root or the user: the folder is theirs and nobody else may change
// its entries, or it is sticky and the link is theirs (only its owner may
// then replace it). A group the user shares counts as somebody else.
bool linkOfOwnPutting(const struct stat& folder, const struct stat& entry)
{
    const uid_t me = ::geteuid();
    const auto ours = [me](uid_t uid) { return uid == 0 || uid == me; };
    if (!ours(folder.st_uid) || !ours(entry.st_uid))
        return false;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

// `path` (absolute, or below the folder `from`) opened as a folder when no
// part of it is a link; -1 otherwise, and where the system has no such call
// (before Linux 5.6).
int openWithoutLinks(int from, const QString& path)
{
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return int(::syscall(SYS_openat2, from, QFile::encodeName(path).constData(), &how, sizeof how));
}

// How many links one walk follows, as the system's own path walk.
constexpr int kMaxLinksOnTheWay = 40;

constexpr qsizetype kMaxUnusableNoted = 64;

void note(const QString& folder, bool refused)
{
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.unusableLock);
    for (Unusable& noted : folders.unusable) {
        if (noted.folder == folder) {
            noted.refused = noted.refused || refused;
            return;
        }
    }
    if (folders.unusable.size() < kMaxUnusableNoted)
        folders.unusable.append(Unusable {folder, refused});
}

// Where a refused entry lies: below one of the program's folders, at its
// own name, or on the way to it.
enum class RefusedAt { Inside,
                       Place,
                       OnTheWay };

void tellRefused(const QString& at, const QString& place, RefusedAt where);

} // namespace

int openPlace(const QString& place, bool make, bool* made)
{
    if (made)
        *made = false;
    const QString target = QDir::cleanPath(QFileInfo(place).absoluteFilePath());
    // Most paths hold no link at all: the system walks those in one call that
    // refuses every link, and the walk below runs only where one stands (or
    // where the system cannot do so, or a part is missing).
    if (const int fd = openWithoutLinks(AT_FDCWD, target); fd >= 0)
        return fd;
    QStringList todo = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString reached;
    int links = 0;
    // Each part is opened from the folder above by descriptor, so what the
    // check below saw is what the walk goes on from.
    while (fd >= 0 && !todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QLatin1String("."))
            continue;
        const QByteArray name = QFile::encodeName(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        bool madeHere = false;
        if (next < 0 && errno == ENOENT && make) {
            // The place itself stays closed until its caller gives it its mode.
            madeHere = ::mkdirat(fd, name.constData(), todo.isEmpty() ? 0700 : 0777) == 0;
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        const int code = errno;
        const QString here = part != QLatin1String("..") ? reached + QLatin1Char('/') + part
            : reached.isEmpty()                          ? QString()
                                                         : QFileInfo(reached).path();
        if (next >= 0) {
            ::close(fd);
            fd = next;
            reached = here == QLatin1String("/") ? QString() : here;
            if (made && todo.isEmpty())
                *made = madeHere;
            continue;
        }
        struct stat folder {};
        struct stat entry {};
        const bool isLink = (code == ELOOP || code == ENOTDIR)
            && ::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
        if (isLink && ::fstat(fd, &folder) == 0 && linkOfOwnPutting(folder, entry) && ++links <= kMaxLinksOnTheWay) {
            QByteArray to(4096, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(fd, name.constData(), to.data(), size_t(to.size()));
            if (length > 0 && length < to.size()) {
                to.truncate(length);
                const QString pointed = QFile::decodeName(to);
                todo = pointed.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
                if (pointed.startsWith(QLatin1Char('/'))) {
                    ::close(fd);
                    fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    reached.clear();
                }
                // Past the link, the rest is most often free of links too.
                if (const int rest = fd >= 0 ? openWithoutLinks(fd, todo.join(QLatin1Char('/'))) : -1; rest >= 0) {
                    ::close(fd);
                    return rest;
                }
                continue;
            }
        }
        ::close(fd);
        if (code == ELOOP || code == ENOTDIR)
            tellRefused(here, target, todo.isEmpty() ? RefusedAt::Place : RefusedAt::OnTheWay);
        else if (code != ENOENT)
            noteUnusable(here);
        errno = isLink ? ELOOP : code;
        return -1;
    }
    return fd;
}

namespace {

// Opens the place itself, made where it is missing (the configuration put it
// there), and gives it its mode when this run made it.
int openAndProtectPlace(const QString& root, Sharing sharing, const DataFolderSetting& data, bool* made)
{
    const int fd = openPlace(root, true, made);
    if (fd >= 0 && *made)
        protectFolder(fd, sharing, data, root);
    return fd;
}

// Logs and notes the refusal at `at` (`where` of the program's folder
// `place`); the user reads one box per data folder, naming the folder and,
// where it lies below or on the way, the part refused.
void tellRefused(const QString& at, const QString& place, RefusedAt where)
{
    qCWarning(lcPlatform).noquote() << "Ordner nicht benutzt: an seiner Stelle steht eine Verknüpfung, eine Pipe "
                                       "oder eine Datei -"
                                    << at;
    note(at, true);
    // A box only from the window's thread; a helper thread's refusal is
    // told by the next one the window meets.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || state().toldNotAFolder.exchange(true))
        return;
    const QString shown = QDir::toNativeSeparators(place.isEmpty() ? QFileInfo(at).path() : place);
    const QString tail = QStringLiteral(
        "kein Ordner, sondern eine Verknüpfung, eine Pipe oder eine Datei, die ein anderer Benutzer oder ein anderes "
        "Programm dorthin gelegt hat. Ferrovant benutzt diese Stelle nicht und lässt sie, wie sie ist.");
    QString text;
    if (where == RefusedAt::Place) {
        text = QStringLiteral("An der Stelle des Ordners „%1“, in dem Ferrovant seine Daten ablegt, steht ").arg(shown)
            + tail + QStringLiteral(" Es legt dort nichts an; ohne diesen Ordner kann es nicht arbeiten.");
    } else if (where == RefusedAt::OnTheWay) {
        text = QStringLiteral("Auf dem Weg zum Ordner „%1“, in dem Ferrovant seine Daten ablegt, steht an der "
                              "Stelle „%2“ ")
                   .arg(shown, QDir::toNativeSeparators(at))
            + tail + QStringLiteral(" Es legt dort nichts an; ohne diesen Ordner kann es nicht arbeiten.");
    } else {
        const QString inside = place.isEmpty() || at.size() <= place.size() ? QFileInfo(at).fileName()
                                                                            : at.mid(place.size() + 1);
        text = QStringLiteral("Im Datenordner „%1“ steht an der Stelle des Ordners „%2“ ").arg(shown, inside) + tail;
    }
    MsgBox(text + QStringLiteral("\n\nBitte lassen Sie den Datenordner von der Person prüfen, die ihn betreut."),
           vbExclamation);
}

} // namespace

void noteUnusable(const QString& folder)
{
    note(folder, false);
}

void refuseNotAFolder(const QString& folder)
{
    const QString place = placeOf(folder);
    tellRefused(folder, place, !place.isEmpty() && folder == place ? RefusedAt::Place : RefusedAt::Inside);
}

QStringList unusableAt(const QString& folder)
{
    const QString inside = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.unusableLock);
    QStringList found;
    for (const Unusable& noted : std::as_const(folders.unusable)) {
        if (isWithin(noted.folder, inside) || isWithin(inside, noted.folder))
            found.append(noted.folder);
    }
    return found;
}

bool refusedAtOrAbove(const QString& folder)
{
    const QString inside = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.unusableLock);
    return std::any_of(folders.unusable.cbegin(), folders.unusable.cend(),
                       [&](const Unusable& noted) { return noted.refused && isWithin(inside, noted.folder); });
}

void forgetUnusable()
{
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.unusableLock);
    folders.unusable.clear();
}

bool ensureFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const DataFolderSetting data = dataFolderSetting();
    const Sharing sharing = sharingIn(folder, data);
    if (sharing == Sharing::None)
        return QDir().mkpath(folder);
    // Below the place every step is made and entered by descriptor, never
    // following a link: another user of a shared folder may swap a folder
    // for a link to the user's own files at any moment.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString root = rootOf(target, data);
    bool made = false;
    int fd = openAndProtectPlace(root, sharing, data, &made);
    if (fd < 0)
        return false;
    QString reached = root;
    for (const QString& part : target.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        // Closed to the group until it has its mode.
        made = ::mkdirat(fd, name.constData(), 0700) == 0;
        const int code = errno;
        if (!made && code != EEXIST) {
            ::close(fd);
            errno = code;
            return false;
        }
        if (made)
            runObject<Making>().tell(reached);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int openCode = errno;
        ::close(fd);
        if (next < 0) {
            if (openCode == ELOOP || openCode == ENOTDIR)
                refuseNotAFolder(reached);
            else if (openCode != ENOENT)
                noteUnusable(reached);
            errno = openCode;
            return false;
        }
        fd = next;
        if (made)
            protectFolder(fd, sharing, data, reached);
    }
    // An existing folder of the user's own is tightened too (created 0755 by
    // earlier versions); a shared one keeps what its owner gave it.
    if (sharing == Sharing::Own && !made)
        protectFolder(fd, sharing, data, target);
    ::close(fd);
    return true;
}

void setDataFolder(const QString& folder, bool shared)
{
    const QString settled = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The start settles its folder more than once; the user hears once per folder.
    FoldersState& folders = state();
    const QMutexLocker lock(&folders.settledLock);
    if (settled != folders.settled.data.folder)
        folders.toldNotAFolder = false;
    folders.settled.data = {settled, shared && !folder.isEmpty()};
}

Sharing sharingOf(const QString& path)
{
    return sharingIn(path, dataFolderSetting());
}

QString placeOf(const QString& path)
{
    return path.isEmpty() ? QString() : rootOf(path, dataFolderSetting());
}

bool protectNewFile(int fd, const QString& path)
{
    const DataFolderSetting data = dataFolderSetting();
    const Sharing sharing = sharingIn(path, data);
    if (sharing == Sharing::Own)
        return ::fchmod(fd, 0600) == 0;
    if (sharing == Sharing::Group) {
        long long group = sharedGroup(data);
        // A user outside the folder's group keeps the own group and shares nothing.
        if (group >= 0 && ::fchown(fd, uid_t(-1), gid_t(group)) != 0)
            group = -1;
        return ::fchmod(fd, group >= 0 ? 0660 : 0600) == 0;
    }
    return true;
}

long long sharedGroupOf(const QString& path)
{
    const DataFolderSetting data = dataFolderSetting();
    return sharingIn(path, data) == Sharing::Group ? sharedGroup(data) : -1;
}

QString specialFolder(qint32 csidl)
{
    for (const SpecialFolder& entry : kSpecialFolders) {
        if (entry.csidl == csidl)
            return entry.folder();
    }
    return QString();
}

QString allUsersProfileFolder()
{
    return specialFolder(CSIDL_COMMON_APPDATA);
}

QString defaultUserProfileFolder()
{
    return QStringLiteral("/etc/skel");
}

QString profilesFolder()
{
    return stripSlash(QFileInfo(userProfileFolder()).absolutePath());
}

QString userProfileFolder()
{
    return stripSlash(QDir::homePath());
}

} // namespace platform::Folders
