#include "platform/Folders.h"

#include "platform/Paths.h"
#include "platform/ProductFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

bool ensureFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir().mkpath(folder);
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
