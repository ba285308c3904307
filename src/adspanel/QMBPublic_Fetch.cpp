// Downloads of the definition file and of packs into the work folder.
#include "adspanel/QMBPublic.h"

#include "adspanel/AdPack.h"
#include "adspanel/modWerbung.h"
#include "datastore/CipherKeys.h"
#include "datastore/Downloader.h"
#include "datastore/clsFVF.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "startup/Registry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

constexpr qint64 kDefinitionMaxBytes = 1024 * 1024;
constexpr int kDefinitionTimeoutMs = 30000;
constexpr int kPackTimeoutMs = 120000;

// Definitions and packs come over https only, as form packages do: over
// plain http anyone on the way could swap them, and the pack key proves
// nothing, as it ships with the program. The panel checks this itself, so it
// does not rest on the downloader registered.
bool isSecureWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // The address may carry the postal code or a session: only its scheme is logged.
    const QString scheme = url.scheme().toLower();
    qWarning().noquote() << "Werbung: Adresse abgelehnt (nur https), Schema:"
                         << (scheme.isEmpty() ? QStringLiteral("keines") : scheme);
    return false;
}

// A downloaded pack takes its name only when it is what its name says.
bool readsAsPack(const QString& partFile, bool single)
{
    QFile in;
    if (!platform::SafeFile::open(in, partFile, QIODevice::ReadOnly) || in.size() > AdPack::MaxPackBytes)
        return false;
    const std::optional<QByteArray> plain = AdPack::decrypt(in.readAll(), CipherKeys::FileKey());
    if (!plain)
        return false;
    if (single) {
        const auto ad = AdPack::readAdContainer(*plain);
        return ad && !ad->record.isEmpty();
    }
    return AdPack::readPack(*plain).has_value();
}

} // namespace

bool QMBPublic::downloadPack(const QString& source, const QString& destination)
{
    Downloader* downloader = Downloads::downloader();
    if (!downloader || !isSecureWebAddress(source))
        return false;
    const bool single = destination.endsWith(QLatin1String(".ad"), Qt::CaseInsensitive);
    return downloader->download(source, destination, AdPack::MaxPackBytes, kPackTimeoutMs,
                                [single](const QString& part) { return readsAsPack(part, single); });
}

QString QMBPublic::fetchDefinitionFile(const QString& DefinitionFile, const QString& PLZ)
{
    m_data.deleteIds = {0};
    Downloader* downloader = Downloads::downloader();
    if (!downloader || !isSecureWebAddress(DefinitionFile))
        return {};
    const QString temp = FVF().CreateTempFileAuto();
    if (temp.isEmpty())
        return {};
    QByteArray bytes;
    const bool arrived = downloader->download(DefinitionFile, temp, kDefinitionMaxBytes, kDefinitionTimeoutMs);
    if (arrived) {
        QFile in;
        if (platform::SafeFile::open(in, temp, QIODevice::ReadOnly))
            bytes = in.read(kDefinitionMaxBytes);
    }
    FVF().TempFileListRemoveFile(temp);
    if (!arrived)
        return {};

    QList<modWerbung::LoadedAd> loaded;
    for (const AdRecord& ad : std::as_const(m_data.adList)) {
        const auto id = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_AD")));
        if (!id)
            continue;
        loaded.append({*id, AdRecords::toLong(AdRecords::value(ad, QStringLiteral("SerNr"))).value_or(0)});
    }
    const QString key = CipherKeys::FileKey();
    const QString stored = Registry::GetSettingValue(QStringLiteral("puCode"), key);
    const modWerbung::Definition definition =
        modWerbung::readDefinition(bytes, PLZ, platform::now(), loaded, stored);
    if (definition.newPublication)
        Registry::SaveSettingValue(QStringLiteral("puCode"), *definition.newPublication, key);
    m_data.deleteIds = definition.deleteIds;
    QString packList;
    for (const QString& name : definition.packs)
        packList += name + QLatin1Char('|');
    return packList;
}

bool QMBPublic::FetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                             const QString& RemotePath, const QString& PLZ, bool Events)
{
    Q_UNUSED(Events);
    if (m_fetching)
        return false;
    m_fetching = true;
    const QString packList = fetchDefinitionFile(DefinitionFile, PLZ);
    if (packList.isEmpty() && m_data.deleteIds.value(0) == 0) {
        m_fetching = false;
        return true;
    }

    QStringList names = packList.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QString folder = QDir::fromNativeSeparators(DestinationPath);
    while (!names.isEmpty()) {
        const QString name = names.front().trimmed();
        names.removeIf([&name](const QString& entry) { return entry.trimmed() == name; });
        if (name.isEmpty())
            continue;
        // The name comes from the server and becomes a file of the work folder.
        if (!modWerbung::isPackName(name)) {
            qWarning().noquote() << "Werbung: Paketname abgelehnt:" << name;
            continue;
        }
        QString tail = QLatin1Char('/') + name;
        const QString source = RemotePath + tail.replace(QLatin1String("//"), QLatin1String("/"));
        const QString destination = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
        Q_EMIT DownloadStarted();
        const bool ok = downloadPack(source, destination);
        Q_EMIT DownloadFinished(ok);
    }

    // Without a work folder there is nothing to reload: the current folder is
    // no ads folder.
    if (!m_data.workDir.isEmpty()) {
        if (ReloadAdPacks(m_data.workDir) > 0) {
            RotationStep(true);
        } else {
            RotationStep(true);
            m_activeAdsCount = ReloadAdPacks(m_data.workDir);
        }
    }
    m_fetching = false;
    return false;
}

bool QMBPublic::FetchAdPack(const QString& Source, const QString& destination, bool Events)
{
    Q_UNUSED(Events);
    if (!m_initialized || m_fetching)
        return false;
    m_fetching = true;
    Q_EMIT DownloadStarted();
    m_timer.stop();
    const bool ok = downloadPack(Source, QDir::fromNativeSeparators(destination));
    Q_EMIT DownloadFinished(ok);
    bool found = false;
    if (!m_data.workDir.isEmpty() && ReloadAdPacks(m_data.workDir) > 0) {
        RotationStep(true);
        found = true;
    }
    m_fetching = false;
    return found;
}
