#pragma once

#include "datastore/ProcessOwner.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace BinaryRecord {
class Reader;
}

/// What another program decided about a run's record of work in flight (an
/// output or a transfer) when it settled it, and who decided it. The store
/// that held the record keeps this as a settled entry, written in the same
/// locked write that takes the record out (`RecordStore`), so the evidence of
/// a settlement is as durable as the record was: a run that wakes after a
/// suspend learns from it that its record was settled, and how.
///
/// Programs before the settled entries kept the same in a small file per
/// record ("Fvs/Abgeschlossen/<owner's digest>-<store><id>"). Such a note
/// still counts as evidence that its record was settled; that no note is
/// found, or that one cannot be read, decides nothing. The window's thread's,
/// as the stores that ask (`platform::WindowThread::expect`).
namespace SettlementNotes {

enum class Store : char {
    Outputs = 'a',
    Transfers = 't',
};

enum class Decision : char {
    Settled = 's',   ///< resolved by the evidence its booking left, or not known how
    Booked = 'b',    ///< its copies were booked (a load onto this PC, a move off it, an output's copies used)
    NotBooked = 'n', ///< nothing was booked: the transfer did not happen, nothing came out
    GivenBack = 'r', ///< copies set aside for it were given back
};

/// Who decided it.
enum class By : char {
    Unknown = '?', ///< not noted (an older note, or the entry went)
    Start = 's',   ///< a program that took the run for gone, from the names its bookings left in the lists
    List = 'l',    ///< the server's purchase list
    User = 'u',    ///< the user, in the forms reconciliation window
};

struct Settlement {
    Decision decision = Decision::Settled;
    By by = By::Unknown;

    bool operator==(const Settlement&) const = default;
};

/// Another run's record that was settled, as its store keeps it.
struct Settled {
    quint64 id = 0;
    ProcessOwner owner;
    Settlement what;
    /// When it was noted (UTC ms, on the settling computer's clock): only the
    /// order in which entries go once their number is capped.
    qint64 notedMs = 0;

    bool operator==(const Settled&) const = default;
};

/// The most settled entries a store keeps: past it, those whose owner is
/// provably gone go first, then the oldest (`RecordStore::prune`).
constexpr int kMaxSettled = 256;

/// The settled entries as the stores' layouts hold them: a 2-byte count, then
/// per entry the id (8), the owner's computer and boot fields (each a 2-byte
/// length and bytes), process id (4) and start (8), decision (1), who (1)
/// and the time noted (8); integers little-endian.
void encodeSettled(QByteArray& out, const QList<Settled>& settled);
/// Reads what encodeSettled wrote; false for anything else (the reader may
/// have failed as well).
bool decodeSettled(BinaryRecord::Reader& reader, QList<Settled>& out);

/// What a note of an older program says of record |id| of |owner| in |store|.
struct OlderNote {
    enum class Is {
        Absent,     ///< no note at its name
        Present,    ///< a note: some program settled the record
        Unreadable, ///< something at its name, or the folder, could not be read: says nothing
    };
    Is is = Is::Absent;
    Decision decision = Decision::Settled;
};
OlderNote FindOlder(const ProcessOwner& owner, Store store, quint64 id);

/// How long a note of an older program is kept.
constexpr qint64 kKeepSecs = 60LL * 24 * 3600;

/// Removes the notes older than kKeepSecs (by the folder's file-system
/// time), looking at `platform::FolderSweep::MostEntries` entries of the
/// folder at most: a later call goes on where this one stopped. How many went.
int RemoveOld();

/// What the run that owned the record reads of its settlement, as a sentence
/// whose subject is the other program ("Es hat sie als ausgeführt gebucht.").
QString Text(const Settlement& settlement);

} // namespace SettlementNotes
