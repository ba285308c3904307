#include "platform/Folders.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace platform::Folders {
namespace {

const QString kProductFolder = QStringLiteral("Ferrovant");
QString programFolderOverride;

QString stripSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString configFolder()
{
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    kProductFolder);
}

QString dataFolder()
{
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                    kProductFolder);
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

} // namespace platform::Folders
