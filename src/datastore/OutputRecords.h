#pragma once

#include "datastore/CopyBooking.h"
#include "datastore/ProcessOwner.h"
#include "datastore/RecordStore.h"
#include "datastore/SettlementNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

/// Paid outputs in flight: a print run or a PDF output whose copy is not
/// booked yet. A record is on disk before the output starts and goes once
/// its booking is saved, so a run that is killed or ends by a signal during
/// the output leaves it behind, and the next start books from the evidence
/// what really came out: never a free copy, never one booked twice.
///
/// The file "Fvs/Fvf.syo" beside the stock is ours: "FVAUSG" and a version,
/// the line of writes, the records, the settled entries, and a SHA-1 of all
/// bytes before it. It is read only whole; a file that does not read is kept
/// beside as "<name>.beschaedigt-<stamp>" and the user is told. Every change
/// reads the file again under its lock (several programs may share the data
/// folder) and writes it through the atomic writer. A record is another
/// program's to resolve only once its owner is gone (`ProcessOwner`: one of
/// another computer or boot once its heartbeat is silent), and it leaves a
/// settled entry for its run in the same write (`RecordStore`). The window's
/// thread's: its store checks (`platform::WindowThread::expect`).
namespace OutputRecords {

enum class Kind : qint32 { Print = 1, Pdf = 2 };

struct Record {
    quint64 Id = 0;                ///< set by Add
    Kind kind = Kind::Print;
    CopyBooking::List list = CopyBooking::List::Shared;
    qint32 UserID = 0;             ///< the list's user (Own); 0 for the stock
    qint32 FormID = 0;
    qint32 ProcessID = 0;          ///< the program that writes the output; set by Add
    /// The program run that writes the output (its ProcessID among it); set
    /// by Add. Records of files written before owners were noted name none:
    /// they are judged by ProcessID on this computer.
    ProcessOwner owner;
    /// The booking names this output (OutputEvidence): whether it reached
    /// the list is told by the id alone. False for records of files written
    /// before bookings named their outputs (judged by the dates then).
    bool namedInBooking = false;
    /// Paid copies booked for the output before anything of it went out
    /// (the booking names the output); what did not come out is booked back
    /// with the output's settlement named (`NameSettled`). 0 for records of
    /// runs that booked once the output was through.
    qint32 BookedAhead = 0;
    /// Paid copies the output has used so far: for a print the paid prints
    /// of which a printout was handed to the print system, for a PDF output 1.
    qint32 Used = 0;
    /// A print's paid prints once the printout now going to the print system
    /// is through: noted just before the hand-off. A printout counts once the
    /// print system has taken it whole (`Used`): one whose hand-off a run's
    /// end cut is not booked.
    qint32 Handing = 0;
    double Started = 0.0;          ///< date value when the output began; set by Add
    /// The date value the booking writes as the record's last print date;
    /// 0 until the booking begins.
    double BookingStamp = 0.0;
    /// The PDF output's file; for a print into a file, the file of the
    /// printout being handed over.
    QString Target;
    /// The target file as it was before the output: size, modification time
    /// (ns) and file number; -1 when there was none.
    qint64 TargetSize = -1;
    qint64 TargetModified = -1;
    qint64 TargetInode = -1;
    /// Put back after the file was made anew (damaged, lost, rewritten by
    /// another program): whether another program settled it before is not
    /// known, so its run takes no further step on it; it is resolved from the
    /// evidence once its run is gone.
    bool lost = false;

    bool operator==(const Record&) const = default;
};

/// A record's id, as the stores' shared code reads it.
inline quint64 idOf(const Record& record)
{
    return record.Id;
}

/// The file's content: its line of writes, its records and its settled entries.
using Content = RecordStore::Content<Record>;

/// The records' file: DataPath + "/Fvs/Fvf.syo".
QString File();

/// The file's content and back; the reader of bytes gives 0 and the content
/// only for bytes written by `encode` (versions 1 to 4 read with no line of
/// writes and no settled entries).
QByteArray encode(const Content& content);
int decode(const QByteArray& bytes, Content& content);

/// Writes a new record (Id, ProcessID, Started set here). False when it could
/// not be written: the output must not start then.
bool Add(Record& record);
/// Where a run's own record stands when it is about to act on it (see
/// `RecordStore::Standing`): on file and this run's; settled by another
/// program; put back undecided after the file was made anew, when nothing
/// tells whether another program settled it (no further printout, PDF file or
/// give-back: the next start after this run resolves it); not confirmed.
using Standing = RecordStore::Standing;

/// Replaces the stored record of record.Id. False when it could not be
/// written, or when the record no longer stands (*standing says why). A record
/// of this run missing from the file is judged as `RecordStore` says: settled
/// elsewhere when the evidence says so (its list naming its settlement
/// counts), else put back marked lost.
bool Update(const Record& record, Standing* standing = nullptr);
/// (Tests stop a run after an Update through `RecordStore::pauseRun`.)
/// Confirms under the file's lock, before an output's irreversible step,
/// that its record is on file and this run's (brought back over a lost file
/// as `Update` does).
Standing Confirm(const Record& record);

/// A record as the file holds it, handed out only under the file's lock
/// (`WhileStanding`) and alive only for that hold: a booking names an
/// output, or its settlement, only through it, so none happens outside
/// the hold that found the record standing.
using Held = RecordStore::Held<Record>;

/// Confirms |record| as `Confirm` does and, while it stands, runs |act| with
/// it before the lock is let go; |act| does not run otherwise.
Standing WhileStanding(const Record& record, const std::function<void(const Held&)>& act);
/// Removes this run's own record (or one that names no owner). False when it
/// could not be written. Another run's record leaves only with its
/// settlement (`Close`).
bool Remove(quint64 id);
/// Settles the held record as |what| says: it leaves the file, and another
/// run's leaves a settled entry for that run, in one write in the hold that
/// handed it out. False when the file could not be written (the record stays).
bool Close(const Held& held, const SettlementNotes::Settlement& what);
/// The records on disk; empty for a missing file. A damaged file is kept beside
/// and reported, and counts as empty.
QList<Record> Load();

/// Notes the target file's present state in the record (size, time, number).
void NoteTargetBefore(Record& record);
/// Whether the target file is another file than the one noted before.
bool TargetWritten(const Record& record);

/// What the resolution did with a record left behind. GivenBack: copies
/// booked ahead that did not come out were booked back.
enum class Outcome {
    Booked,
    AlreadyBooked,
    NothingUsed,
    NotBookedYet,
    GivenBack,
};

/// Marks |record| of a list as booked by the held output (call it in the
/// booking's change).
void NameInBooking(FormCounterRecord& record, const Held& held);
/// Marks |record| of a list as holding the settlement of the held output,
/// booked ahead: what did not come out is back (call it in the booking back's
/// change).
void NameSettled(FormCounterRecord& record, const Held& held);

/// Whether |record| of a list names the settlement of output |id|.
bool NamesSettlement(const FormCounterRecord& record, quint64 id);

/// What a run's give-back of copies booked ahead did.
enum class GiveBackResult {
    Done,             ///< booked back (or found given back already), saved, record gone
    SettledElsewhere, ///< another program resolved the record: nothing booked
    Undecided,        ///< the record was put back undecided: nothing booked now, the next start resolves it
    NotSaved,         ///< not confirmed or not saved: the record stays for the next start
};
/// Gives back |copies| of |record|'s output booked ahead that did not come
/// out, under the file's lock and only while the record stands; the booking
/// names the output's settlement and books nothing when the list names it
/// already, whoever booked it.
GiveBackResult GiveBack(const Record& record, qint32 copies);

/// The paid copies a record's output brought out as far as its evidence
/// shows: for a print the paid prints the print system took whole (`Used`;
/// `Handing` when the printout went into a file, `Target`, that was written
/// and is a complete PDF), for a PDF output one copy when `pdfComplete(target)`
/// says the target, written by this output, is a complete flattened PDF.
qint32 CopiesOut(const Record& record, const std::function<bool(const QString& target)>& pdfComplete);

/// Resolves the records of programs that are gone, each under the file's
/// lock (two programs starting at once resolve a record once). An output
/// booked ahead whose booking reached the list (the form's record names the
/// output) gets back what did not come out (`BookedAhead` less `CopiesOut`),
/// once: a list naming its settlement drops the record. Any other record
/// whose booking reached the list is dropped; otherwise what came out
/// (`CopiesOut`) is booked. A booking the disk refused keeps the record,
/// marked with the booking's date, for the next start. Each resolution is
/// logged. Returns what was done with each record.
struct AtStart;
QList<std::pair<Record, Outcome>> ResolveLeftOver(const std::function<bool(const QString& target)>& pdfComplete,
                                                  AtStart* found = nullptr);

/// What a start found and did that the user did not watch, for the start to
/// tell (`GoneText`, `OlderText`; an unreadable file is told at once).
struct AtStart {
    /// This computer read or wrote the file before and it is gone.
    bool gone = false;
    /// Something stands at its name that cannot be read.
    bool unreadable = false;
    /// An older copy stands in its place (`ComputerMemory`). Its records of
    /// runs that are gone are judged by what the forms' lists name of them,
    /// never by their own fields, which may be older than what the run did:
    /// settled there, or never booked, they are done (`olderDone`); booked
    /// ahead and settled by nobody, a PDF output is judged by its file as any
    /// record left over; where nothing tells what became of one (a print's
    /// printouts), nothing is booked or given back and it is listed here to
    /// be told (`olderUnclear`).
    bool older = false;
    QList<Record> olderDone;
    QList<Record> olderUnclear;
    /// A record settled from its evidence: copies given back or booked.
    struct Told {
        Record record;
        Outcome outcome = Outcome::GivenBack;
        qint32 copies = 0;
    };
    QList<Told> told;
};

/// Tells the user (prompt seam) that the file stands unreadable and keeps it
/// from being written over.
void ReportUnreadable();
/// What the user reads when the file is gone (`AtStart::gone`).
QString GoneText();
/// What the user reads when an older copy stands in its place: |done| of its
/// records found settled, and those that nothing can judge, each named.
QString OlderText(qsizetype done, const QList<Record>& unclear);

} // namespace OutputRecords
