/*
 * Resolves profile, shell and program-data folders through platform::Folders, with any text after
 * a NUL cut off. CreatAllUsersFerrovantDir picks the program-data folder from a parameter file or
 * falls back to the common data folder. It then creates that folder's "temp" subfolder and may
 * redirect the program's data paths to it.
 */
#include "startup/clsSpecialFolders.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"

#include <QDir>

namespace {

const QString kTempFolder = QStringLiteral("temp");
const QString kConfigFile = QStringLiteral("ferrovantconfig.txt");
const QString kConfigKey = QStringLiteral("FVProgramDataPath");

QString withoutClosingSlash(QString path)
{
    // A lone "/" is kept, so the root never becomes an empty string.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString clsSpecialFolders::GetSpecialFolder(qint32 CSIDL)
{
    return StripTerminator(platform::Folders::specialFolder(CSIDL));
}

QString clsSpecialFolders::GetAllUsersprofileDir()
{
    return StripTerminator(platform::Folders::allUsersProfileFolder());
}

QString clsSpecialFolders::GetDefaultUserProfileDir()
{
    return StripTerminator(platform::Folders::defaultUserProfileFolder());
}

QString clsSpecialFolders::GetProfilesDir()
{
    return StripTerminator(platform::Folders::profilesFolder());
}

QString clsSpecialFolders::GetUserProfileDir()
{
    return StripTerminator(platform::Folders::userProfileFolder());
}

QString clsSpecialFolders::GetUserFerrovantDir()
{
    return platform::joinPath(GetUserProfileDir(), ProductFolders::Product);
}

QString clsSpecialFolders::GetCommonDataDir()
{
    return GetSpecialFolder(platform::Folders::CSIDL_COMMON_APPDATA);
}

QString clsSpecialFolders::StripTerminator(const QString& sInput)
{
    // For example, "abc" followed by a NUL and "xyz" gives "abc".
    const qsizetype nul = sInput.indexOf(QChar(0));
    return nul < 0 ? sInput : sInput.left(nul);
}

QString clsSpecialFolders::CreatAllUsersFerrovantDir()
{
    const QString base = GetCommonDataDir().trimmed();
    // The configured value is trimmed and loses its closing slash, so "/data/fv/" and "/data/fv"
    // are treated as the same folder.
    const QString configured =
        withoutClosingSlash(FVF().GetFromParameterFile(base, kConfigKey, kConfigFile).trimmed());
    // A named folder equal to the common data folder counts as not named. The code then takes the
    // default branch and leaves DataPath untouched.
    if (!configured.isEmpty() && configured != base) {
        ConfigDataPath = configured;
        DataPath = configured;
        platform::Folders::setDataFolder(configured, true);
        platform::Folders::ensureFolder(platform::joinPath(configured, kTempFolder));
        return configured;
    }
    // In the default branch, only the temp folder is created explicitly, below the product folder.
    const QString folder = platform::joinPath(base, ProductFolders::ProgramData);
    platform::Folders::ensureFolder(platform::joinPath(folder, kTempFolder));
    return folder;
}

bool clsSpecialFolders::DeleteAllUsersFerrovantTempDir()
{
    // This path lies below GetAllUsersprofileDir with a lower-case "ferrovant". It is not built
    // from the folder that CreatAllUsersFerrovantDir returns.
    const QString folder = platform::joinPath(GetAllUsersprofileDir(), QStringLiteral("ferrovant"), kTempFolder);
    // QDir::rmdir removes only an empty folder, and its result is not used.
    QDir().rmdir(folder);
    return false;
}
