#include "platform/Folders.h"

#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::Folders {
namespace {

QString programFolderOverride;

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
    if (!programFolderOverride.isEmpty())
        return programFolderOverride;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& folder)
{
    programFolderOverride = stripSlash(folder);
}

namespace {

QString g_dataFolder;
bool g_dataFolderShared = false;

bool isWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// The folders that are the user's own whatever the settings say.
QStringList ownFolders()
{
    return {configFolder(), dataFolder(),
            joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), ProductFolders::ProgramData)};
}

// The topmost of our folders that holds `path`: modes are set from there down.
QString rootOf(const QString& path)
{
    if (g_dataFolderShared && isWithin(path, g_dataFolder))
        return g_dataFolder;
    QStringList roots = ownFolders();
    if (!g_dataFolderShared)
        roots << g_dataFolder;
    for (const QString& root : std::as_const(roots))
        if (isWithin(path, root))
            return root;
    return {};
}

void protectFolder(const QString& folder, Sharing sharing)
{
    const QByteArray name = QFile::encodeName(folder);
    if (sharing == Sharing::Own) {
        ::chmod(name.constData(), 0700);
    } else if (sharing == Sharing::Group) {
        const long long group = sharedGroupOf(folder);
        // A user outside the folder's group keeps the own group: nothing to do then.
        if (group >= 0 && ::chown(name.constData(), uid_t(-1), gid_t(group)) != 0)
            qCDebug(lcPlatform) << "folder keeps its group:" << folder;
        ::chmod(name.constData(), 02770);
    }
}

} // namespace

bool ensureFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const Sharing sharing = sharingOf(folder);
    // The folders this call creates, so only they (and an own folder) get our modes.
    QStringList created;
    if (sharing != Sharing::None) {
        const QString root = rootOf(folder);
        for (QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(f);
             f = QFileInfo(f).path()) {
            if (isWithin(f, root))
                created.prepend(f);
            if (f == QFileInfo(f).path())
                break;
        }
    }
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& f : std::as_const(created))
        protectFolder(f, sharing);
    // An existing folder of the user's own is tightened too (created 0755 by
    // earlier versions); a shared one keeps what its owner gave it.
    if (sharing == Sharing::Own && !created.contains(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())))
        protectFolder(folder, sharing);
    return true;
}

void setDataFolder(const QString& folder, bool shared)
{
    g_dataFolder = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    g_dataFolderShared = shared && !folder.isEmpty();
}

Sharing sharingOf(const QString& path)
{
    if (path.isEmpty())
        return Sharing::None;
    if (g_dataFolderShared && isWithin(path, g_dataFolder))
        return Sharing::Group;
    return rootOf(path).isEmpty() ? Sharing::None : Sharing::Own;
}

QString placeOf(const QString& path)
{
    return path.isEmpty() ? QString() : rootOf(path);
}

bool protectNewFile(int fd, const QString& path)
{
    const Sharing sharing = sharingOf(path);
    if (sharing == Sharing::Own)
        return ::fchmod(fd, 0600) == 0;
    if (sharing == Sharing::Group) {
        long long group = sharedGroupOf(path);
        // A user outside the folder's group keeps the own group and shares nothing.
        if (group >= 0 && ::fchown(fd, uid_t(-1), gid_t(group)) != 0)
            group = -1;
        return ::fchmod(fd, group >= 0 ? 0660 : 0600) == 0;
    }
    return true;
}

long long sharedGroupOf(const QString& path)
{
    if (sharingOf(path) != Sharing::Group)
        return -1;
    struct stat st {};
    if (::stat(QFile::encodeName(g_dataFolder).constData(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_gid);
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
