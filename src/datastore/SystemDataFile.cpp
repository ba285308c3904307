#include "datastore/SystemDataFile.h"

#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/FileErrors.h"
#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/clsFVF.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

clsDataCollection SystemData;
namespace {
QString g_serverAddress;
} // namespace
const QString& ServerAddress = g_serverAddress;

namespace modFileOperationsPart2 {

namespace {

const FixedValues kFixed {
    QStringLiteral("https://www.ferrovant.example"),
    QStringLiteral("formserver.ferrovant.example"),
    QStringLiteral("+49 30 5550100"),
    QStringLiteral("support@ferrovant.example"),
    QStringLiteral("https://formserver.ferrovant.example/banner/index.htm"),
};

// The configuration file whose read failed, while nothing has read it since.
// The run owns it.
struct UnreadConfiguration {
    QString file;
};

QString& unreadFile()
{
    return platform::runObject<UnreadConfiguration>().file;
}

} // namespace

const FixedValues& Fixed()
{
    return kFixed;
}

void ServerAddressWrite::set(const QString& address)
{
    g_serverAddress = address;
}

QString DefaultServerAddress()
{
    return QStringLiteral("https://") + kFixed.serverHost;
}

QVariant configItem(qint32 Key, const QVariant& Fallback)
{
    // A lookup by key that has a default raises nothing.
    return SystemData.Item(Key, true, Fallback.isValid() ? Fallback : clsDataCollection::Missing());
}

QString configText(qint32 Key, const QString& Fallback)
{
    return configItem(Key, Fallback).toString();
}

QVariant configItem(ConfigItem Item, const QVariant& Fallback)
{
    return configItem(static_cast<qint32>(Item), Fallback);
}

QString configText(ConfigItem Item, const QString& Fallback)
{
    return configText(static_cast<qint32>(Item), Fallback);
}

int webTimeoutMs()
{
    bool ok = false;
    const int seconds = configText(ConfigItem::WebTimeout, QStringLiteral("150")).toInt(&ok);
    return (ok && seconds > 0 ? seconds : 150) * 1000;
}

void setConfigItem(ConfigItem Item, const QVariant& Value)
{
    SystemData.Add(Value, static_cast<qint32>(Item));
}

QString SystemDataFile()
{
    return platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("fvsys.dat"));
}

void ReadSystemDataFile()
{
    const ScopedTempFile work;
    if (work.path().isEmpty())
        throw platform::RuntimeError(platform::Err::PathFileAccess,
                                     FileErrors::description(platform::Err::PathFileAccess),
                                     QStringLiteral("LoadSystemData"));
    // A file that is there but cannot be decrypted is damaged, not missing.
    const QString file = SystemDataFile();
    unreadFile().clear();
    try {
        CipherErrors::check(FVF().Decrypt(file, work.path(), CipherKeys::FileKey()), file,
                            QStringLiteral("LoadSystemData"));
        SystemData.Load(work.path());
    } catch (const platform::RuntimeError&) {
        // Another user's file, a link or a pipe there, or a file this
        // program cannot decrypt: the office's configuration may stand behind
        // it, and a save of the defaults would replace it.
        struct stat st {};
        if (platform::SafeFile::statEntry(file, &st))
            unreadFile() = file;
        throw;
    }
}

QString UnreadSystemDataFile()
{
    return unreadFile();
}

void SaveSystemData()
{
    if (DataPath.isEmpty()) {
        // Without a data folder the name would fall into the working directory.
        ReportFileError(QStringLiteral("SS"), platform::Err::PathNotFound,
                        FileErrors::description(platform::Err::PathNotFound));
        return;
    }
    QString& unread = unreadFile();
    if (!unread.isEmpty() && unread == SystemDataFile()) {
        struct stat st {};
        if (platform::SafeFile::statEntry(unread, &st)) {
            qCWarning(lcDatastore, "Configuration not written: %s could not be read and is kept as it is",
                      qPrintable(unread));
            return;
        }
        unread.clear();
    }
    const ScopedTempFile work;
    if (work.path().isEmpty()) {
        ReportFileError(QStringLiteral("SS"), platform::Err::PathFileAccess,
                        FileErrors::description(platform::Err::PathFileAccess));
        return;
    }
    const qint32 saved = SystemData.Save(work.path());
    if (saved > 0) {
        ReportFileError(QStringLiteral("SS"), saved, FileErrors::description(saved));
        return;
    }
    if (saved < 0)
        return; // nothing to write: the file keeps the last configuration

    const QString target = SystemDataFile();
    platform::Folders::ensureFolder(QFileInfo(target).absolutePath());
    // The cipher writes beside the target and renames: the last configuration
    // stays until the new one is complete on disk.
    const int status = FVF().Encrypt(work.path(), target, CipherKeys::FileKey());
    if (status != 0)
        ReportFileError(QStringLiteral("SS"), status, FileErrors::description(status));
}

void ReportFileError(const QString& Tag, qint32 ErrNumber, const QString& Description)
{
    const platform::RunGuard run;
    if (ErrNumber == 0)
        return;
    qCWarning(lcDatastore, "Data file error %s %d: %s", qPrintable(Tag), int(ErrNumber), qPrintable(Description));
    run.letEventsRun();
}

} // namespace modFileOperationsPart2
