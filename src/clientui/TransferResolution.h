#pragma once

#include "datastore/TransferRecords.h"

#include <QList>
#include <QString>

/// Settles the transfers a run left in flight (`TransferRecords`) against the
/// server's own purchase list (request kind 8), for the logged-in user. Each
/// read of the list is kept with the record (`TransferRecords::NoteListRead`),
/// and the list decides only when every read agrees and nothing else here
/// explains the count (`TransferRecords::judge`): applied → booked; not
/// applied → dropped (a move booked ahead: its copies back), both once the
/// server can no longer apply it, kept until then; a record the list cannot decide,
/// or one whose booking on this PC is unclear and that the server applied, is
/// shown to the user once per run (form, copies, date) and kept, listed until
/// the server's list or the user with the support settles it.
/// Every resolution is logged. A record stays while the server cannot be
/// asked, so the next call tries again.
namespace TransferResolution {

/// What one call did.
struct Outcome {
    /// The server's list was read (false: nothing was decided).
    bool asked = false;
    /// The server could not be reached for its list; the request layer
    /// showed why.
    bool unreachable = false;
    /// Applied by the server according to its list: booked.
    qint32 booked = 0;
    /// Moves booked ahead that the list shows not applied: copies back on this PC.
    qint32 returned = 0;
    /// Not applied according to the list: dropped.
    qint32 dropped = 0;
    /// The records the list decided: applied, and not applied.
    QList<qint64> applied;
    QList<qint64> notApplied;
    /// The forms of records kept because the server has not applied them yet
    /// but may still do so. A new transfer of such a form waits: two
    /// transfers in flight from one purchase could not be told apart in the
    /// server's list.
    QList<qint32> pending;
    /// The records the list could not decide (kept; shown once per run).
    QList<TransferRecords::Record> undecidable;
    /// Records of the user still open afterwards.
    qsizetype left = 0;
};

/// Resolves the logged-in user's records; does nothing (asks nothing) when
/// the user has none or nobody is logged in.
Outcome Run();

/// How long after a transfer went out the server may still apply it
/// (seconds): the request time-out and a minute.
qint64 serverHoldsSecs();

/// Tells the user why a transfer has to wait for an earlier one.
QString stillOpenText();

/// The text that shows the undecidable records to the user.
QString undecidableText(const QList<TransferRecords::Record>& records);

} // namespace TransferResolution
