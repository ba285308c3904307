#pragma once

#include "adspanel/AdRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

/// The data side of the ads panel: the pack files of its work folder, the
/// ads accepted from them, and the delete list the next load applies.
struct AdData {
    /// The work folder, ending in "/"; empty until the panel is initialised.
    QString workDir;
    /// The pack files found by the last reload, in reading order.
    QStringList packFiles;
    /// The ads of the last load; empty until the first load. A load that
    /// accepts none leaves one empty ad, which the rotation stops at.
    QList<AdRecord> adList;
    /// Ids of stored ads to drop at the next load; {0} drops nothing, a first
    /// -1 drops the whole store.
    QList<qint32> deleteIds{0};
    /// Banner files written by the loads, removed when the panel ends.
    QStringList tempFiles;
};

/// Reading the pack folder into the ad list and rewriting the store.
namespace AdLoader {

/// Name of the store in the work folder.
inline constexpr char StoreName[] = "Rap.syb";

/// The pack files of workDir: the ".apk", then ".ad", then ".syb" files
/// (extensions in any case), each kind in name order, among the first 2,000
/// entries of the folder, and the store. Nothing without a folder.
QStringList listPackFiles(const QString& workDir);

/// True when the date window of the load accepts an ad: its last day (31 Dec
/// 2020 when it has none or none that reads as a date) up to 23:59:59 is
/// still ahead of now.
bool notExpired(const AdRecord& ad, const QDateTime& now);

/// Reads data.packFiles into a new ad list, replaces data.adList with it
/// (built aside, so no caller sees half a list), rewrites the store with the
/// accepted ads (deleted when none), deletes the ".apk" and ".ad" files it
/// read, and resets the delete list. Returns the number of accepted ads.
/// When the store cannot be written, the new packs stay for the next load.
int loadAdPacks(AdData& data, const QDateTime& now, const QString& key);

/// Rewrites the store of workDir without the ads whose "ID_AD" is id (the
/// store is removed when none is left); containers that do not read stay. True
/// when the store no longer holds such an ad, false when it could not be read
/// or written (it is then left as it was).
bool dropFromStore(const QString& workDir, qint32 id, const QString& key);

} // namespace AdLoader
