#pragma once

#include "datastore/ProcessOwner.h"

#include <QString>

#include <optional>

/// What another program decided about a run's record of work in flight (an
/// output or a transfer) when it settled it: kept in a small file of its own
/// per record ("Fvs/Abgeschlossen/<owner's digest>-<store><id>"), written
/// under the store's lock before the record leaves the store. A store that is
/// damaged, lost or rewritten by another program loses records, never these
/// notes; so a run that finds its record missing tells a settlement from a
/// loss: without a note, nobody settled it. UI thread only.
namespace SettlementNotes {

enum class Store : char {
    Outputs = 'a',
    Transfers = 't',
};

enum class Decision : char {
    Settled = 's',   ///< resolved by the evidence its booking left
    Booked = 'b',    ///< its copies were booked (a load onto this PC, a move off it, an output's copies used)
    NotBooked = 'n', ///< nothing was booked: the transfer did not happen, nothing came out
    GivenBack = 'r', ///< copies set aside for it were given back
};

/// Notes that another program settled record |id| of |owner| in |store|
/// as |decision|. False when the note could not be written: the record must
/// then stay in its store.
bool Write(const ProcessOwner& owner, Store store, quint64 id, Decision decision);

/// What was noted of record |id| of |owner|; nothing when no program settled
/// it (or the note could not be read).
std::optional<Decision> Find(const ProcessOwner& owner, Store store, quint64 id);

/// How long a note is kept: far longer than a laptop stays suspended, so a run
/// that wakes still learns that its record was settled.
constexpr qint64 kKeepSecs = 60LL * 24 * 3600;

/// Removes the notes older than kKeepSecs (by the folder's file-system
/// time), looking at `platform::FolderSweep::MostEntries` entries of the
/// folder at most: a later call goes on where this one stopped. How many went.
int RemoveOld();

/// The decision in words, for the user ("… hat sie …").
QString Text(Decision decision);

} // namespace SettlementNotes
