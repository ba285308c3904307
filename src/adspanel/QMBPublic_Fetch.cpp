// Downloads of the definition file and of packs into the work folder.
#include "adspanel/QMBPublic.h"

#include "adspanel/AdPack.h"
#include "adspanel/modWerbung.h"
#include "datastore/CipherKeys.h"
#include "datastore/Downloader.h"
#include "datastore/clsFVF.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/SafeFile.h"
#include "startup/Registry.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QUrl>

#include <utility>

namespace {

// Caps on the definition file (1 MiB, 30 s) and on each pack (2 minutes; its byte cap is
// AdPack::MaxPackBytes).
constexpr qint64 kDefinitionMaxBytes = 1024 * 1024;
constexpr int kDefinitionTimeoutMs = 30000;
constexpr int kPackTimeoutMs = 120000;

// Definitions and packs come over https only, as form packages do: over
// plain http anyone on the way could swap them, and the pack key proves
// nothing, as it ships with the program. The panel checks this itself, so it
// does not rest on the downloader registered.
bool isSecureWebAddress(const QString& address)
{
    // A valid URL that has a host and whose scheme is https in any case passes; anything else is
    // refused and logged.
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
    // The size is checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (!platform::SafeFile::open(in, partFile, QIODevice::ReadOnly) || in.size() > AdPack::MaxPackBytes)
        return false;
    const std::optional<QByteArray> plain = AdPack::decrypt(in.readAll(), CipherKeys::FileKey());
    if (!plain)
        return false;
    // A name ending in ".ad" must hold one ad container with a non-empty record; any other name
    // must read as a whole pack.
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
    // The download is synchronous, and the destination takes the file only when the check on the
    // downloaded part passes.
    const bool single = destination.endsWith(QLatin1String(".ad"), Qt::CaseInsensitive);
    return downloader->download(source, destination, AdPack::MaxPackBytes, kPackTimeoutMs,
                                [single](const QString& part) { return readsAsPack(part, single); });
}

void QMBPublic::StartFetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                                  const QString& RemotePath, const QString& PLZ)
{
    // Only one fetch runs at a time; a second start is ignored.
    if (m_fetching)
        return;
    m_fetching = true;
    // Every report of this fetch goes to this object, so deleting it gives up the reports still
    // outstanding.
    m_fetchReceiver = new QObject(this);
    // Reset to {0}, meaning nothing to delete, until a definition says otherwise.
    m_data.deleteIds = {0};
    m_fetch = Fetch {QDir::fromNativeSeparators(DestinationPath), RemotePath, PLZ, {}, false};
    Downloader* downloader = Downloads::downloader();
    const QString temp = downloader && isSecureWebAddress(DefinitionFile) ? FVF().CreateTempFileAuto() : QString();
    // With no downloader, an address that is not https, or no temporary file, the fetch ends at
    // once with nothing to fetch, so FetchPublics never runs its loop.
    if (temp.isEmpty()) {
        endFetch(true);
        return;
    }
    downloader->start(DefinitionFile, temp, kDefinitionMaxBytes, kDefinitionTimeoutMs, {}, m_fetchReceiver,
                      [this, temp](bool arrived) { definitionArrived(temp, arrived); });
}

void QMBPublic::definitionArrived(const QString& temp, bool arrived)
{
    QByteArray bytes;
    if (arrived) {
        QFile in;
        // At most 1 MiB is read, even if the file is larger.
        if (platform::SafeFile::open(in, temp, QIODevice::ReadOnly))
            bytes = in.read(kDefinitionMaxBytes);
    }
    // The temporary file is removed whether or not the download arrived.
    FVF().TempFileListRemoveFile(temp);
    if (!arrived) {
        endFetch(true);
        return;
    }

    QList<modWerbung::LoadedAd> loaded;
    for (const AdRecord& ad : std::as_const(m_data.adList)) {
        const auto id = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_AD")));
        if (!id)
            continue;
        // The loaded ads go along as ID and serial number, with 0 for a missing serial.
        loaded.append({*id, AdRecords::toLong(AdRecords::value(ad, QStringLiteral("SerNr"))).value_or(0)});
    }
    const QString key = CipherKeys::FileKey();
    // The stored publication code is passed to readDefinition, and a new code it returns replaces
    // it.
    const QString stored = Registry::GetSettingValue(QStringLiteral("puCode"), key);
    const modWerbung::Definition definition = modWerbung::readDefinition(bytes, m_fetch.plz, platform::now(), loaded, stored);
    if (definition.newPublication)
        Registry::SaveSettingValue(QStringLiteral("puCode"), *definition.newPublication, key);
    m_data.deleteIds = definition.deleteIds;
    // `value(0)` also yields 0 for an empty list, so no packs and no deletions ends the fetch
    // here.
    if (definition.packs.isEmpty() && m_data.deleteIds.value(0) == 0) {
        endFetch(true);
        return;
    }
    m_fetch.packs = definition.packs;
    nextPack();
}

void QMBPublic::nextPack()
{
    while (!m_fetch.packs.isEmpty()) {
        const QString name = m_fetch.packs.front().trimmed();
        // Every entry with the same trimmed name is removed at once, so each pack is downloaded
        // only once per fetch.
        m_fetch.packs.removeIf([&name](const QString& entry) { return entry.trimmed() == name; });
        if (name.isEmpty())
            continue;
        // The name comes from the server and becomes a file of the work folder.
        if (!modWerbung::isPackName(name)) {
            qWarning().noquote() << "Werbung: Paketname abgelehnt:" << name;
            continue;
        }
        QString tail = QLatin1Char('/') + name;
        const QString source = m_fetch.remotePath + tail.replace(QLatin1String("//"), QLatin1String("/"));
        const QString& folder = m_fetch.folder;
        const QString destination = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
        Downloader* downloader = Downloads::downloader();
        // Every DownloadStarted is followed by one DownloadFinished, including for a refused
        // address.
        Q_EMIT DownloadStarted();
        if (!downloader || !isSecureWebAddress(source)) {
            Q_EMIT DownloadFinished(false);
            continue;
        }
        const bool single = destination.endsWith(QLatin1String(".ad"), Qt::CaseInsensitive);
        // Only one download runs at a time: its report starts the next pack, and this call returns
        // until then.
        downloader->start(
            source, destination, AdPack::MaxPackBytes, kPackTimeoutMs,
            [single](const QString& part) { return readsAsPack(part, single); }, m_fetchReceiver,
            [this](bool ok) {
                Q_EMIT DownloadFinished(ok);
                nextPack();
            });
        return;
    }

    // Without a work folder there is nothing to reload: the current folder is
    // no ads folder.
    if (!m_data.workDir.isEmpty()) {
        // Once all packs are done, the folder is reloaded and the rotation restarts at a random
        // position.
        if (ReloadAdPacks(m_data.workDir) > 0) {
            RotationStep(true);
        } else {
            RotationStep(true);
            m_activeAdsCount = ReloadAdPacks(m_data.workDir);
        }
    }
    endFetch(false);
}

void QMBPublic::endFetch(bool nothingToFetch)
{
    // Called from a report to the receiver: it may not go at once.
    if (m_fetchReceiver)
        std::exchange(m_fetchReceiver, nullptr)->deleteLater();
    // Kept so that FetchPublics can return it after the loop ends.
    m_fetch.nothingToFetch = nothingToFetch;
    m_fetching = false;
    Q_EMIT FetchEnded();
}

void QMBPublic::CancelFetch()
{
    if (!m_fetching)
        return;
    // Deleted at once, so no report of the cancelled fetch can reach nextPack or
    // definitionArrived.
    delete std::exchange(m_fetchReceiver, nullptr);
    endFetch(true);
}

bool QMBPublic::FetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                             const QString& RemotePath, const QString& PLZ, bool Events)
{
    Q_UNUSED(Events);
    if (m_fetching)
        return false;
    QEventLoop loop;
    // Connected before the start so a FetchEnded from a later report quits the loop. A fetch that
    // ends inside StartFetchPublics leaves m_fetching false, and the loop is skipped.
    connect(this, &AdsPanelControl::FetchEnded, &loop, &QEventLoop::quit);
    StartFetchPublics(DestinationPath, DefinitionFile, RemotePath, PLZ);
    if (m_fetching) {
        const platform::RunGuard run;
        run.runUntilQuit(loop);
    }
    return m_fetch.nothingToFetch;
}

bool QMBPublic::FetchAdPack(const QString& Source, const QString& destination, bool Events)
{
    Q_UNUSED(Events);
    if (!m_initialized || m_fetching)
        return false;
    m_fetching = true;
    Q_EMIT DownloadStarted();
    // The rotation stands during the download; it starts again only when the reload finds ads, and
    // only then is the result true.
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
