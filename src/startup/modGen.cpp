#include "startup/modGen.h"

#include "datastore/ProcessOwner.h"
#include "datastore/ProgramState.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/ProgramSettings.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"
#include "startup/Logging.h"
#include "startup/Registry.h"
#include "startup/clsSpecialFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modGen {
namespace {

// The temp folder the run settled; only that one is ever emptied.
struct TempFolderState {
    QString settled;
};

QString& settledTempPath()
{
    return platform::runObject<TempFolderState>().settled;
}

const QString& kFormsFolder = ProductFolders::Forms;

// The folders the program's files go into, below the data folder.
const QString kDataSubfolders[] = {
    ProductFolders::Forms,
    ProductFolders::Forms + QStringLiteral("/EigeneFormulare"),
    ProductFolders::Forms + QStringLiteral("/Tpl"),
    QStringLiteral("Fvl"),
    ProductFolders::System,
    QStringLiteral("adp"),
};

// Two spellings of one folder ("/a/b" and "/a/b/") count as the same folder;
// names that differ in case do not.
bool sameFolder(const QString& a, const QString& b);

void createDataSubfolders(const QString& dataPath)
{
    // Files below the data folder are the user's own unless the configuration
    // file named the folder that several users share.
    platform::Folders::setDataFolder(dataPath, !ConfigDataPath.isEmpty() && sameFolder(ConfigDataPath, dataPath));
    for (const QString& sub : kDataSubfolders) {
        const QString folder = platform::joinPath(dataPath, sub);
        if (!platform::Folders::ensureFolder(folder))
            qCWarning(lcStartup).noquote() << "Datenordner nicht anlegbar:" << folder;
    }
}

QString withoutAnyClosingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Two spellings of one folder ("/a/b" and "/a/b/") count as the same folder;
// names that differ in case do not.
bool sameFolder(const QString& a, const QString& b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    if (x.isEmpty() || y.isEmpty())
        return x.isEmpty() && y.isEmpty();
    return QDir::cleanPath(x) == QDir::cleanPath(y);
}

// Form PDFs named by number leave the installation folder; a copy that the
// data folder already holds wins. The installation folder was the data
// folder until now, so both are reached by descriptor: a link or a pipe
// another user put at a form's name on either side stays where it is, and
// the form beside it too.
void moveNumberedPdfs(const QString& from, const QString& to)
{
    namespace SafeFile = platform::SafeFile;
    const SafeFile::Handle source = SafeFile::openFolder(from);
    if (!source)
        return;
    const SafeFile::Handle target = SafeFile::openFolder(to);
    // One listing of the folder rather than a look for each of the 999 names:
    // this runs on every start. Only those names are looked at: another user
    // may have filled the folder with any number of others.
    const QRegularExpression numbered(QStringLiteral("^[1-9][0-9]{0,2}\\.pdf$"));
    const QStringList listed
        = SafeFile::filesNamed(source, [&numbered](const QString& name) { return numbered.match(name).hasMatch(); });
    const QSet<QString> present(listed.begin(), listed.end());
    for (int n = 1; n <= 999; ++n) {
        const QString name = QString::number(n) + QStringLiteral(".pdf");
        if (!present.contains(name))
            continue;
        const QByteArray leaf = QFile::encodeName(name);
        const QString moving = platform::joinPath(from, name);
        struct stat st {};
        bool done = false;
        if (target && ::fstatat(target.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            done = S_ISREG(st.st_mode) && ::unlinkat(source.fd(), leaf.constData(), 0) == 0;
        } else if (const int error = SafeFile::renameNoReplace(source, leaf, target, leaf); error != EXDEV) {
            done = error == 0;
        } else {
            // The installation folder on another file system: a whole copy, then the form leaves.
            done = platform::AtomicFile::copyFile(moving, platform::joinPath(to, name))
                && SafeFile::removeFile(moving) == SafeFile::Found::File;
        }
        if (!done)
            qCWarning(lcStartup).noquote() << "Formular nicht verschoben:" << moving;
    }
}

} // namespace

void InitDataFolders()
{
    using namespace ProgramSettings;
    const QString none;
    const auto root = Registry::HKEY_LOCAL_MACHINE;

    // What this start finds refused or unreadable in its folders is judged afresh.
    platform::Folders::forgetUnusable();
    DataPath = withoutAnyClosingSlash(Registry::GetSettingValue(Path, none));
    // On the very first start the product key does not exist yet, so the
    // settings defaults could not store the data folder. Take the default they
    // would have stored rather than the current folder of whoever started us.
    if (DataPath.isEmpty())
        DataPath = platform::Folders::programFolder();

    clsSpecialFolders folders;
    TempPath = platform::joinPath(folders.CreatAllUsersFerrovantDir(), QStringLiteral("temp"));
    settledTempPath() = TempPath;

    if (Registry::GetSettingValue(Company, none).toUpper() != QLatin1String("QMB")) {
        Registry::CreateKey(root, ProgramSettings::ProductKey);
        Registry::SetValue(root, ProgramSettings::ProductKey, Company, QStringLiteral("QMB"));
        Registry::SetValue(root, ProgramSettings::ProductKey, Path, DataPath);
        Registry::SetValue(root, ProgramSettings::ProductKey, Forms, platform::joinPath(DataPath, ProductFolders::Forms));
    }

    // No installer records the installation folder here: the program's own
    // folder is it, so data never stays beside the program file.
    InstallPath = Registry::GetSettingValue(InstallDir, none);
    if (InstallPath.isEmpty())
        InstallPath = platform::Folders::programFolder();

    bool leftInstallFolder = false;
    if (sameFolder(DataPath, InstallPath)) {
        const QString outside =
            platform::joinPath(folders.GetCommonDataDir(), ProductFolders::ProgramData);
        if (!sameFolder(outside, DataPath)) {
            DataPath = outside;
            leftInstallFolder = true;
        }
    }
    // Only the folder the program goes on with gets the subfolders: a folder
    // it left (the installation folder, the setting's folder that the
    // configuration file replaced) stays as it was, and a read-only
    // installation logs no folder it never meant to use.
    createDataSubfolders(DataPath);
    if (leftInstallFolder)
        moveNumberedPdfs(InstallPath, DataPath);
}

bool DataFolderRefused()
{
    return !DataPath.isEmpty() && platform::Folders::refusedAtOrAbove(DataPath);
}

int RemoveStaleTemporaries()
{
    using platform::AtomicFile;
    // Other computers may write the data folder too (a shared one): theirs
    // wait as long as their records in the stores do.
    const auto sweep = [](const QString& folder, int depth = 0) {
        return AtomicFile::removeStaleTemporaries(folder, depth, kOtherComputerStaleSecs);
    };
    int removed = 0;
    if (!DataPath.isEmpty()) {
        removed += sweep(DataPath);
        // The forms folder holds the user's groups as subfolders, each saved into.
        removed += sweep(platform::joinPath(DataPath, ProductFolders::Forms), 8);
        for (const QString& sub : kDataSubfolders) {
            if (!sub.startsWith(ProductFolders::Forms))
                removed += sweep(platform::joinPath(DataPath, sub));
        }
        removed += sweep(platform::joinPath(DataPath, QStringLiteral("system")));
    }
    removed += AtomicFile::removeStaleTemporaries(platform::Folders::configFolder());
    if (!DataPath.isEmpty())
        ProcessOwner::removeSilentHeartbeats();
    if (removed > 0)
        qCInfo(lcStartup).noquote() << "Verwaiste Zwischendateien abgebrochener Speichervorgänge entfernt:" << removed;
    return removed;
}

QString SettledTempPath()
{
    return settledTempPath();
}

int EmptyTempFolder()
{
    // Only the program's own temp folder is emptied, and only its files.
    const QString temp = TempPath;
    if (temp.isEmpty() || temp != settledTempPath())
        return 0;
    // By the folder's descriptor: another user of a shared data folder may
    // have put a link to the user's home in its place.
    return std::max(0, platform::SafeFile::removeOwnFiles(temp));
}

} // namespace modGen
