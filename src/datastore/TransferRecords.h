#pragma once

#include "datastore/CopyBooking.h"
#include "datastore/OutputEvidence.h"
#include "datastore/ProcessOwner.h"
#include "datastore/RecordStore.h"
#include "datastore/SettlementNotes.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

/// Transfers of paid copies between the server quota and this PC that may be
/// in flight: a load to this PC (request kind 5) or a move back to the quota
/// (kind 20). The record is on disk before the request goes out, so a kill,
/// a signal, a lost answer or a booking the disk refused never loses or
/// invents copies: whatever is left is resolved against the server's purchase
/// list later (`decide`).
///
/// The store "Fvs/Fvf.syq" lies beside the forms stock, encrypted like the
/// other stores, in a versioned layout checked when read: "FVTR", version
/// (2 bytes), the line of writes (8 bytes), count (2 bytes), the records, the
/// settled entries (see docs/money-and-stores.md), then an SHA-1 of everything
/// before it. A store that does not read whole is kept beside as
/// "<name>.beschaedigt-<stamp>" and reported; one that cannot be read for
/// another reason is never written. Several programs may share the data
/// folder: every change takes the store's lock, reads it again and changes
/// only its own records, and a record is resolved by another program only
/// once its owner (`Record::owner`) is gone, with a settled entry for its run
/// in the same write (`RecordStore`). The window's thread's: its store and
/// its memory check (`platform::WindowThread::expect`).
namespace TransferRecords {

enum class Kind : qint32 {
    Load = 5,         ///< copies from a purchase's quota to this PC
    MoveToQuota = 20, ///< copies from this PC back to the purchase's quota
};

/// One transfer that was about to go out.
struct Record {
    /// Unique within the store; given by Add.
    qint64 id = 0;
    Kind kind = Kind::Load;
    /// The user whose purchase it is (the list's user for Own).
    qint32 UserID = 0;
    CopyBooking::List list = CopyBooking::List::Own;
    qint32 FormID = 0;
    /// The form's number as the user knows it (for messages).
    QString FormName;
    qint32 PurchaseID = 0;
    qint32 Copies = 0;
    /// The purchase's copies in the quota as last known before the request.
    qint32 QuotaBefore = 0;
    /// Paid copies of the form in the list before the request.
    qint32 PCBefore = 0;
    /// When the record was written (UTC).
    QDateTime time;
    /// A move whose answer was lost, booked before the server's list could
    /// tell: its copies are off this PC until it is settled (never on the PC
    /// and in the quota at once). Settling books them back when the server
    /// did not take them.
    bool bookedAhead = false;
    /// The program run that wrote it; set by Add. A record of a file
    /// written before owners were noted names nobody: its run is gone.
    ProcessOwner owner;
    /// Whether this PC's list holds the transfer, decided once from the count
    /// at the first start after its run ended, before anything could change
    /// the count again, and kept in the record.
    enum class Here : quint8 {
        Undecided = 0, ///< its run has not ended, or no start has looked yet
        NotBooked = 1, ///< the count is as before: only the server's list is left
        Unclear = 2,   ///< the count fits neither: the user sees it until it is settled
        /// Put back after its store was made anew (damaged, lost, rewritten
        /// by another program): whether it was settled before is not known,
        /// so it is listed as unclear and nobody books on it by the count.
        Lost = 3,
    };
    Here here = Here::Undecided;
    /// Its bookings name it in the form's record (`NameInBooking`,
    /// `NameSettled`): whether one reached the list is told by the list
    /// alone. False for records of files written before bookings named
    /// their transfer (judged by the counts then).
    bool namedInBooking = false;
    /// What the server's purchase list showed of the purchase's quota since
    /// the request: each read whose count differs from the one before as an
    /// entry of its own, a read of the same count moves the entry's time. A
    /// verdict needs every read to agree (`judge`); records of files written
    /// before the reads were kept start with none.
    struct ListRead {
        /// The purchase's copies in the quota (0: not in the list).
        qint32 quota = 0;
        /// The latest read that showed it (UTC).
        QDateTime time;

        bool operator==(const ListRead&) const = default;
    };
    QList<ListRead> reads;

    bool operator==(const Record&) const = default;
};

/// A record's id, as the stores' shared code reads it.
inline qint64 idOf(const Record& record)
{
    return record.id;
}

/// A record as the store's file holds it, handed out only under the store's
/// lock while it stands (`WhileStanding`, `WhileOnFile`) and alive only for
/// that hold: every booking against a transfer names it through this (a
/// booking outside the lock does not compile), and its record is settled in
/// the same hold (`Close`).
using Held = RecordStore::Held<Record>;
/// The store's file: its line of writes, its records and its settled entries.
using Content = RecordStore::Content<Record>;

/// Marks |form| as booked by the held transfer (call it in the booking's change).
void NameInBooking(FormCounterRecord& form, const Held& held);
/// Marks |form| as holding the booking back of the held move, booked ahead:
/// its copies are on this PC again.
void NameSettled(FormCounterRecord& form, const Held& held);
/// Whether |form| names the booking of transfer |id|.
bool NamedIn(const FormCounterRecord& form, qint64 id);
/// Whether |form| names the booking back of move |id|.
bool SettledIn(const FormCounterRecord& form, qint64 id);

/// Where a record stands in this run.
enum class State {
    Open,          ///< not booked: the server may or may not have applied it
    BookedUnsaved, ///< booked in memory, the list not yet on disk
    Unknown,       ///< found at the start with a local count that fits neither outcome
};

struct Entry {
    Record record;
    State state = State::Open;
};

/// The most reads of the server's list a record keeps: two different counts
/// are a conflict already, more only show the user the way the quota went,
/// and a record read at every login for years stays small.
constexpr int MaxListReads = 16;

/// The store's content (before its encryption) and back: decode gives 0 and
/// the content, or an error number and |out| untouched, for anything
/// `encode` did not write. Files of versions 1 to 4 read with no line of
/// writes (0) and no settled entries.
QByteArray encode(const Content& content);
int decode(QByteArrayView plain, Content& out);

/// The store's file.
QString File();

/// The records the store's file holds, read without changing anything;
/// *error gets 0 or the run-time error number (53 for a missing file).
QList<Record> Read(int* error = nullptr);

/// Reads the store (a missing file is an empty store). A store that does not
/// read whole is kept beside and reported; the list is empty then. Each
/// record whose run is gone and that no start has decided yet is then checked
/// against the list it books into: the form's record names its booking (a
/// move booked ahead: its booking back) → removed, with its settled entry; a
/// move whose booking ahead is named stays booked ahead; otherwise not booked
/// here. Records of files written before bookings named their transfer are
/// judged by the count: the count shows the transfer → removed; count as
/// before → not booked here; else unclear. The verdict is written into the
/// record. Records of live programs are left as they are. Returns the number
/// of records left.
qsizetype Load();

/// What a start found of the store's file itself, beside its records, for
/// the start to tell the user (`GoneText`, `OlderText`; an unreadable store
/// is told at once, `ReportUnreadable`).
struct AtStart {
    /// The records left.
    qsizetype left = 0;
    /// This computer read or wrote the store before and it is gone: what it
    /// held of transfers in flight went with it (told once).
    bool gone = false;
    /// Something stands at its name that cannot be read (a link, a pipe, a
    /// folder; a file this user may not read, a key that does not fit).
    bool unreadable = false;
    /// An older copy stands in its place (`ComputerMemory`): its records decide
    /// nothing; those the lists name are done, the others are listed as unclear.
    bool older = false;
    /// The records listed as unclear now.
    qsizetype unclear = 0;
};
/// `Load`, telling what it found of the file.
AtStart LoadAtStart();

/// Tells the user (prompt seam) that the store stands unreadable and keeps it
/// from being written over (`EncryptedDataFile::reportUnreadable`).
void ReportUnreadable();
/// The message of that box, where the store stands unreadable now (nothing
/// when it reads, is damaged, or is not there): the true cause of a transfer
/// that cannot be recorded.
std::optional<QString> StandsUnread();
/// What an unreadable store means for the transfers.
QString UnreadableConsequenceText();
/// What the user reads when the store is gone (`AtStart::gone`).
QString GoneText();
/// What the user reads when an older copy stands in its place, |unclear| of
/// its records listed as unclear.
QString OlderText(qsizetype unclear);

/// The same look for a program that keeps running beside one that fell
/// silent: the records of runs gone since, decided by the names their
/// bookings left (records judged by the count wait for a start, whose counts
/// nothing has changed yet). True when any was decided; false too when the
/// store could not be locked or read.
bool DecideGone();

/// Writes |record| into the store before its request goes out (id and time
/// are set). False when the store could not be written: the request must not
/// go out then; *error gets the run-time error number.
bool Add(Record& record, int* error = nullptr);

/// This run's own transfer ended for good (booked and saved, refused by the
/// server, not sent). The store is written without it; when that write fails
/// the record is forgotten in memory and left out of the next write. Another
/// run's record is not taken out here (`Close` does, with its settlement).
void Remove(qint64 id);

/// The held record's transfer is settled as |what| says: it leaves the store,
/// and another run's leaves a settled entry for that run, in one write in the
/// hold that handed it out. False when the store could not be written: the
/// record stays, and the settlement is not done (the booking it rests on names
/// the transfer, so doing it again books nothing more).
bool Close(const Held& held, const SettlementNotes::Settlement& what);

/// The transfer was booked but the list did not reach its file: the record
/// stays on disk until `Settle` sees the list saved, and is then settled as
/// |what| says.
void MarkBookedUnsaved(qint64 id, const SettlementNotes::Settlement& what = {});

/// Where a run's own transfer stands when it is about to act on it: on file,
/// this run's and undecided (Stands); settled by another program or decided by
/// a start (SettledElsewhere); put back undecided after its store was made
/// anew, when nothing tells whether another program settled it (Undecided: no
/// request, booking or give-back; the server's list or the user settles it);
/// not confirmed (Unknown). See `RecordStore`.
using Standing = RecordStore::Standing;
/// What another program did with a run's record (`Standing::SettledElsewhere`):
/// nothing when it took the run over and the record waits on file for the
/// server's list.
using Decided = RecordStore::Decided;
/// Confirms under the store's lock, before a request or a give-back, that
/// record |id| is on file, this run's and not decided by another program.
Standing Confirm(qint64 id, Decided* decided = nullptr);
/// The same, and while it stands runs |act| with the record before the lock is
/// let go: every booking that rests on the record, and the record's settlement
/// (`Remove`, `MarkBookedUnsaved`) with it; |act| does not run otherwise.
Standing WhileStanding(qint64 id, const std::function<void(const Held&)>& act, Decided* decided = nullptr);
/// For a record this program may resolve (its own, or one a start decided
/// after its run ended): runs |act| with the record as the file holds it,
/// under the store's lock, only while it is on file. False when it is not
/// (settled elsewhere) or the store could not be locked or read.
bool WhileOnFile(qint64 id, const std::function<void(const Held&)>& act);

/// (Tests stop a run at its moments through `RecordStore::pauseRun`.)

/// Marks a record booked ahead (see Record::bookedAhead) and writes the
/// store; false when it could not be written (then nothing may be booked).
bool MarkBookedAhead(qint64 id);

/// Marks a record unclear (the server's list could not decide it) and
/// writes the store: no later count decides it by chance. False when it
/// could not be written (it stays unclear in this run).
bool MarkUnclear(qint64 id);

/// Removes the records booked meanwhile whose list is on disk now.
void Settle();

/// The store's records as last read or written, in the order they were
/// written (also those of other programs of the data folder).
QList<Entry> Entries();
/// The open and unknown records of one user that this program may resolve:
/// its own and those of runs that are gone, once decided at a start (not
/// those left for a list that did not read).
QList<Entry> Unresolved(qint32 userId);
/// The records of one user whose booking on this PC is unclear: listed for
/// the user until the server's list or the user with the support settles them.
/// Also those of a run that is gone whose list was not known from its file
/// at the start (it did not read): whether they were booked here is not
/// known, so they stay as they are, a debt shown until the list reads.
QList<Record> Unclear(qint32 userId);

/// Whether record |id| is such a debt.
bool LeftForUnreadList(qint64 id);

/// Decides again the records of runs that are gone whose list could not be
/// read before (`Load`); true when any was decided now.
bool DecideLeftOver();

/// Notes what the server's list showed of record |id|'s purchase at |when|
/// (nothing: the purchase is not in the list) and writes the store, re-read
/// under its lock first. The record as it is then, nothing when it is gone
/// or the read could not be written (then it is kept in this run's memory
/// only, and decides nothing: an unwritten read could hide a conflict).
std::optional<Record> NoteListRead(qint64 id, std::optional<qint32> quota, const QDateTime& when);

/// Whether the store holds a record of |record|'s purchase other than it, of
/// any program of the data folder: its transfer changes the same quota.
bool OtherOfPurchase(const Record& record);

/// The user settled an unclear record with the support: |booked| whether its
/// transfer is to count as done. Under the store's lock, on the file as it is
/// now: a record no longer on file that evidence says was settled (its
/// settled entry, the line of writes, an older note) is dropped from memory
/// with nothing booked (*settledElsewhere true, *how what was decided), so a
/// second, contradicting answer never reverses the first; one lost with a
/// store made anew, where nothing says so, goes back on file and the answer
/// settles it. Books its copies by its id (idempotent: a list that names it
/// gets nothing) when the booking is missing here, then settles the record.
/// False when the store could not be locked, read or written, or the booking
/// could not be made (the record stays, listed); *error gets the message then.
bool SettleByUser(qint64 id, bool booked, QString* error = nullptr, bool* settledElsewhere = nullptr,
                  SettlementNotes::Settlement* how = nullptr);
/// What the user reads when a settlement was booked but its record could not
/// be taken out of the store.
QString CloseFailedText();

/// The kind of transfer booked but not saved for form |formId| of list
/// |list| (the first one), nothing when there is none.
std::optional<Kind> UnsavedTransfer(CopyBooking::List list, qint32 userId, qint32 formId);

/// What the server's purchase list says about a record.
enum class Verdict {
    Applied,       ///< the server moved the copies: book them
    NotApplied,    ///< the server did not and no longer can: drop the record
    MayStillApply, ///< not yet, but the server may still hold the request: keep it
    Undecidable,   ///< the quota changed otherwise: show it to the user
};

/// How long ago, at the least, record |id|'s request was made, measured on
/// the monotonic clock of this boot: from its writing when a program of this
/// boot wrote it, else from when a program of this boot first saw it on file
/// (`ComputerMemory`; this run's own sight where the memory could not be
/// kept). Never a wall clock or the file system's: the record's time, the
/// file's and the folder's come from clocks that may differ or have been set
/// forward meanwhile, and a step forward is no time passed. 0 for a record
/// this boot never saw.
qint64 ProvenAgeMs(qint64 id);

/// Decides a record from all reads of the server's list since its request
/// (`Record::reads`): "applied" or "not applied" only when every read agrees,
/// each showing the quota moved by exactly the transfer or not at all, no
/// other record of the purchase is open here (|otherOpen|), and the latest
/// read was taken once the server could no longer apply the request: the
/// request was |ageMs| old at least when that read began (`ProvenAgeMs`,
/// taken before the read), |serverHoldsSecs| or more. Before that:
/// MayStillApply; without any read: MayStillApply; otherwise Undecidable.
Verdict judge(const Record& record, bool otherOpen, qint64 serverHoldsSecs, qint64 ageMs);

/// Forgets everything in memory (tests; a fresh data folder).
void Reset();

} // namespace TransferRecords
