#include "adspanel/AdLoader.h"

#include "adspanel/AdPack.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AdLoader {
namespace {

// The entries of the ads folder one load looks at, at most.
constexpr int kMostEntriesLooked = 2000;

bool endsWith(const QString& file, const char* ending)
{
    return file.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

std::optional<QByteArray> readFile(const QString& file)
{
    QFile in;
    if (!platform::SafeFile::open(in, file, QIODevice::ReadOnly) || in.size() > AdPack::MaxPackBytes)
        return std::nullopt;
    QByteArray bytes = in.readAll();
    if (in.error() != QFile::NoError)
        return std::nullopt;
    return bytes;
}

// Another member of the folder's group may put a link, a pipe or a folder
// where a pack or the store was: only a regular file of that name goes.
// False only while a regular file stays.
bool removeFile(const QString& file)
{
    return platform::SafeFile::removeFile(file) != platform::SafeFile::Found::Failed;
}

struct Load {
    const QDateTime& now;
    QList<AdRecord> ads;
    QList<QByteArray> containers;
    QSet<qint32> ids;
    QStringList banners;

    // The acceptance check of one candidate; on acceptance the ad joins the
    // list with its container as it came and its banner in a file of its own.
    void offer(const AdPack::Ad& ad, const QByteArray& container, bool fromStore, const QList<qint32>& deleteIds)
    {
        // The paths of the files to show are the loader's and the host's: a
        // pack naming one could show any picture of the user, or hang the
        // start on a pipe.
        QList<DataCollectionFile::Record> fields = ad.record;
        fields.removeIf([](const DataCollectionFile::Record& r) {
            const QString& key = r.Key;
            return key.compare(QLatin1String("TempFile"), Qt::CaseInsensitive) == 0
                || key.compare(QLatin1String("BannerFileName"), Qt::CaseInsensitive) == 0;
        });
        AdRecord record = AdRecords::fromRecords(fields);
        if (!notExpired(record, now))
            return;
        const qint32 id = AdRecords::toLong(AdRecords::value(record, QStringLiteral("ID_AD"))).value_or(0);
        if (ids.contains(id))
            return;
        if (fromStore && deleteIds.contains(id))
            return;
        ids.insert(id);
        containers.append(container);
        const QVariant type = AdRecords::value(record, QStringLiteral("LogoFileType"));
        const bool numeric = type.typeId() != QMetaType::QString;
        const std::optional<qint32> typeNumber = AdRecords::toLong(type);
        const bool noBanner = numeric && typeNumber && *typeNumber <= 0;
        if (!noBanner && ad.banner) {
            const QString file = FVF().CreateTempFileAuto();
            if (!file.isEmpty() && platform::AtomicFile::writeAll(file, *ad.banner, platform::AtomicFile::Sync::No)) {
                record.Add(file, QStringLiteral("BannerFileName"));
                banners.append(file);
            } else if (!file.isEmpty()) {
                FVF().TempFileListRemoveFile(file);
            }
        }
        ads.append(std::move(record));
    }
};

} // namespace

QStringList listPackFiles(const QString& workDir)
{
    QStringList files;
    if (workDir.isEmpty())
        return files;
    const platform::SafeFile::Handle folder = platform::SafeFile::openFolder(workDir);
    if (!folder)
        return files;
    // Judged by name first, and only so many entries a load: the ads folder
    // of a shared data folder may hold any number of other entries. The
    // store is known by its name; a pack beyond the look waits until the
    // folder holds fewer entries.
    QStringList names = platform::SafeFile::filesEndingIn(folder, {".apk", ".ad", ".syb"}, -1, kMostEntriesLooked);
    struct stat st {};
    const QString store = QString::fromLatin1(StoreName);
    if (!names.contains(store) && ::fstatat(folder.fd(), StoreName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        names.append(store);
    std::sort(names.begin(), names.end());
    const QDir dir(workDir);
    for (const char* ending : {".apk", ".ad", ".syb"}) {
        for (const QString& name : std::as_const(names))
            if (endsWith(name, ending))
                files.append(dir.filePath(name));
    }
    return files;
}

bool notExpired(const AdRecord& ad, const QDateTime& now)
{
    QDate stop = AdRecords::toDate(AdRecords::value(ad, QStringLiteral("DateStop")));
    if (!stop.isValid())
        stop = QDate(2020, 12, 31);
    return QDateTime(stop, QTime(23, 59, 59)) > now;
}

int loadAdPacks(AdData& data, const QDateTime& now, const QString& key)
{
    Load load{now, {}, {}, {}, {}};
    QStringList consumed;
    for (const QString& file : std::as_const(data.packFiles)) {
        const bool single = endsWith(file, "ad");
        const bool fromStore = endsWith(file, "syb");
        if (!fromStore)
            consumed.append(file);
        const std::optional<QByteArray> raw = readFile(file);
        if (!raw)
            continue;
        const std::optional<QByteArray> plain = AdPack::decrypt(*raw, key);
        if (!plain)
            continue;
        if (single) {
            if (const auto ad = AdPack::readAdContainer(*plain))
                load.offer(*ad, *raw, false, data.deleteIds);
            continue;
        }
        const std::optional<AdPack::Pack> pack = AdPack::readPack(*plain);
        if (!pack)
            continue;
        // A table of no ids leaves the delete list as the definition file set it.
        if (pack->idTable && !pack->idTable->isEmpty())
            data.deleteIds = *pack->idTable;
        if (fromStore && !data.deleteIds.isEmpty() && data.deleteIds.front() == -1)
            continue;
        for (const QByteArray& container : pack->ads) {
            const std::optional<QByteArray> part = AdPack::decrypt(container, key);
            if (!part)
                continue;
            if (const auto ad = AdPack::readAdContainer(*part))
                load.offer(*ad, container, fromStore, data.deleteIds);
        }
    }

    const QString store = data.workDir + QLatin1String(StoreName);
    bool stored = true;
    if (load.ads.isEmpty()) {
        stored = removeFile(store);
    } else {
        const QByteArray bytes =
            AdPack::encrypt(AdPack::buildSerial(QByteArrayLiteral("AdPackClient001"), load.containers), key);
        // The store is replaced by a rename: a failed write keeps the old one whole.
        stored = !bytes.isEmpty()
            && platform::AtomicFile::writeAll(store, bytes, platform::AtomicFile::Sync::Yes);
    }
    // Only the packs this load read are consumed, and only once their ads are
    // safe in the store: a pack arriving meanwhile waits for the next load.
    if (stored) {
        for (const QString& file : std::as_const(consumed))
            removeFile(file);
    }
    data.deleteIds = {0};
    data.tempFiles.append(load.banners);
    const int count = static_cast<int>(load.ads.size());
    if (load.ads.isEmpty())
        load.ads.append(AdRecord());
    data.adList = std::move(load.ads);
    return count;
}

bool dropFromStore(const QString& workDir, qint32 id, const QString& key)
{
    const QString store = workDir + QLatin1String(StoreName);
    struct stat st {};
    if (!platform::SafeFile::statEntry(store, &st))
        return true;
    const std::optional<QByteArray> raw = readFile(store);
    const std::optional<QByteArray> plain = raw ? AdPack::decrypt(*raw, key) : std::nullopt;
    const std::optional<AdPack::Pack> pack = plain ? AdPack::readPack(*plain) : std::nullopt;
    if (!pack)
        return false;
    QList<QByteArray> kept;
    for (const QByteArray& container : pack->ads) {
        const std::optional<QByteArray> part = AdPack::decrypt(container, key);
        const std::optional<AdPack::Ad> ad = part ? AdPack::readAdContainer(*part) : std::nullopt;
        if (ad) {
            const AdRecord record = AdRecords::fromRecords(ad->record);
            if (AdRecords::toLong(AdRecords::value(record, QStringLiteral("ID_AD"))).value_or(0) == id)
                continue;
        }
        kept.append(container);
    }
    if (kept.size() == pack->ads.size())
        return true;
    if (kept.isEmpty())
        return removeFile(store);
    const QByteArray bytes = AdPack::encrypt(AdPack::buildSerial(QByteArrayLiteral("AdPackClient001"), kept), key);
    return !bytes.isEmpty() && platform::AtomicFile::writeAll(store, bytes, platform::AtomicFile::Sync::Yes);
}

} // namespace AdLoader
