#pragma once

#include "datastore/SettlementNotes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

/// What this computer remembers of the data folder's stores of work in
/// flight, beside them, in a small file of its own ("Fvs/Rechner/<digest of
/// the computer>.fvr"), so that what one program of it learned the next one
/// knows, however the one before it ended:
/// - of each store (outputs, transfers) the line of writes and the count of
///   writes it last read or wrote, and the lines before: a store whose file
///   is of an earlier line, or of the same line with fewer writes, is an
///   older copy standing in its place (a backup put back, a sync tool); one
///   that is gone although this computer knew it was removed;
/// - for this boot, when a program of it first saw each transfer, on the
///   boot's monotonic clock: a transfer's hold is waited out on that clock,
///   never on a wall clock or a file system's, which may be set forward
///   (`platform::elapsedMs`, a clock that other programs of the boot share);
/// - for this boot, the least difference seen between the folder's
///   file-system clock and the boot's own time since it began: a greater one
///   later means the folder's clock was set forward since, and that step is
///   no time passed for any age measured on it (`folderClockStepMs`).
/// The file holds nothing secret and no money: one that cannot be read
/// (damaged, something else at its name) is as if this computer remembered
/// nothing, which the stores met before this file existed; what stands at
/// its name that is no regular file is never written over. UI thread only.
namespace ComputerMemory {

/// A store's line of writes as a file holds it (`RecordStore::Content`).
struct Line {
    quint64 lineage = 0;
    quint64 sequence = 0;

    bool operator==(const Line&) const = default;
};

/// How a store's file stands against what this computer knows of the store.
enum class Age {
    Unknown, ///< nothing remembered of it, or a line this computer never saw
    Known,   ///< the line last read or written here, with as many writes or more
    Older,   ///< an earlier line, or the same one with fewer writes: an older copy
};

/// The most earlier lines remembered per store, and the most transfers whose
/// first sight on this boot is remembered (the newest go on).
constexpr int kMostEarlierLines = 16;
constexpr int kMostSeen = 256;

/// The memory as its file holds it.
struct Content {
    /// The boot the sights and the clock's difference belong to.
    QByteArray boot;
    /// Least (folder's clock − the boot's time since it began) seen, in ms.
    std::optional<qint64> leastClockOffsetMs;
    struct StoreLines {
        SettlementNotes::Store store = SettlementNotes::Store::Transfers;
        /// The line last read or written; lineage 0 when none (or told gone).
        Line last;
        /// The lines before it, newest last.
        QList<quint64> earlier;

        bool operator==(const StoreLines&) const = default;
    };
    QList<StoreLines> stores;
    /// Transfers' ids and when this boot first saw them (`platform::elapsedMs`).
    QList<std::pair<qint64, qint64>> seen;

    bool operator==(const Content&) const = default;
};

/// The file's bytes and back: "FVRM", version, the fields above, a SHA-1 of
/// all before it. decode is false for anything encode did not write.
QByteArray encode(const Content& content);
bool decode(QByteArrayView bytes, Content& out);

/// This computer's file in the current data folder.
QString File();

/// How |file| stands against what this computer last read or wrote of |store|.
Age ageOf(SettlementNotes::Store store, const Line& file);
/// Whether this computer read or wrote |store| (and was not told it gone since).
bool knew(SettlementNotes::Store store);
/// Notes the line this computer has just read whole or written of |store|.
void noteLine(SettlementNotes::Store store, const Line& file);
/// The store's file is gone and the user was told: its last line is an
/// earlier one from now on, and its absence is not told again.
void noteGone(SettlementNotes::Store store);

/// When a program of this boot first saw transfer |id|, on `platform::elapsedMs`;
/// nothing when none noted it, or the time noted is ahead of that clock now
/// (then it was taken on another clock).
std::optional<qint64> firstSeenMs(qint64 id);
/// Notes |ids| as seen at |elapsedMs| where no earlier sight is noted.
void noteSeen(const QList<qint64>& ids, qint64 elapsedMs);

/// The time since this boot began, in ms: it counts a suspend, and no clock's
/// setting moves it.
qint64 sinceBootMs();
/// Compares |folderNowMs| (the folder's file-system clock now) with the time
/// since this boot began and returns how far the folder's clock was set
/// forward since a program of this boot first compared them (0 when never,
/// or not forward): ages measured on that clock are that much too long.
qint64 folderClockStepMs(qint64 folderNowMs);
/// The same compared at |sinceBoot| (the reading of `sinceBootMs`) instead
/// of now: what a program of this boot noted then.
qint64 folderClockStepMs(qint64 folderNowMs, qint64 sinceBoot);

} // namespace ComputerMemory
