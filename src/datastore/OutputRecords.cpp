#include "datastore/OutputRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FormCounterRecord.h"
#include "datastore/Logging.h"
#include "datastore/OutputEvidence.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputRecords {

// The one way to a Held: this store's own functions, under its lock.
struct HeldAccess {
    static Held of(const Record& record) { return Held(record); }
};

namespace {

// Whether another program may resolve the record now.
bool ownerGone(const Record& record)
{
    if (!record.owner.computer.isEmpty())
        return ownerIsGone(record.owner, BinaryRecord::fromOleDate(record.Started), platform::now(), File());
    // A record of a run before owners were noted: its process on this computer.
    const qint32 pid = record.ProcessID;
    if (pid == qint32(::getpid()))
        return false;
    return pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM);
}

// The file's bytes; false when it could not be read (then it is neither
// judged nor written).
bool readOutputsFile(const QString& path, QByteArray& bytes)
{
    QFile file;
    if (!platform::SafeFile::open(file, path, QIODevice::ReadOnly)) {
        qCWarning(lcDatastore) << "Liste der laufenden Ausgaben nicht lesbar:" << file.errorString();
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcDatastore) << "Liste der laufenden Ausgaben nicht lesbar:" << file.errorString();
        return false;
    }
    return true;
}

// The records as this program last read or wrote them, of every owner, and
// the file they are of.
struct Known {
    QString file;
    QList<Record> records;
};

Known& known()
{
    static Known last;
    return last;
}

void remember(const QList<Record>& records)
{
    known() = {File(), records};
}

QList<Record> knownOf(const QString& file)
{
    return known().file == file ? known().records : QList<Record>();
}

// Ids this run removed: a copy of the file read before (another program's
// memory, written over a damaged file) must not bring them back.
QSet<quint64>& removedHere()
{
    static QString file;
    static QSet<quint64> ids;
    if (file != File()) {
        file = File();
        ids.clear();
    }
    return ids;
}

// What a read under the file's lock found.
enum class Found {
    Whole, ///< the file as it is (none yet: no records)
    Lost,  ///< damaged or gone since this program knew it: what is known stands in
    Failed ///< not readable: neither judged nor written
};

// The known records that may stand in for a lost file: those of runs still
// going. A record of a run that is gone may have been settled since this
// program read it; brought back it would be settled twice.
QList<Record> restorable(const QList<Record>& records)
{
    QList<Record> kept;
    for (const Record& r : records) {
        if (!removedHere().contains(r.Id) && !ownerGone(r))
            kept.append(r);
    }
    return kept;
}

// The records as the file holds them now; called under the file's lock.
Found readUnderLock(const QString& path, QList<Record>& records)
{
    records.clear();
    if (!QFileInfo(path).isFile()) {
        // A file this program read or wrote does not go by itself: another
        // start kept it beside as damaged.
        if (known().file != path)
            return Found::Whole;
        records = restorable(knownOf(path));
        return Found::Lost;
    }
    QByteArray bytes;
    if (!readOutputsFile(path, bytes))
        return Found::Failed;
    if (decode(bytes, records) != 0) {
        // Never written over: kept beside first, as every store is. The
        // records of runs still going that this program knows of stay on record.
        EncryptedDataFile::keepDamagedAndReport(
            path, QStringLiteral("Die Liste der laufenden Ausgaben konnte nicht gelesen werden."));
        records = restorable(knownOf(path));
        return Found::Lost;
    }
    return Found::Whole;
}

bool writeUnderLock(const QString& path, const QList<Record>& records)
{
    int error = 0;
    if (!platform::AtomicFile::writeAll(path, encode(records), platform::AtomicFile::Sync::Yes, &error))
        return false;
    remember(records);
    return true;
}

// Changes the records on disk under the file's lock: another program in the
// data folder may have added or removed its own records meanwhile. |apply|
// returns false to leave the file as it is.
bool change(const std::function<bool(QList<Record>&, Found)>& apply)
{
    const QString path = File();
    const StoreLock lock(path);
    if (!lock.held())
        return false;
    QList<Record> records;
    const Found found = readUnderLock(path, records);
    if (found == Found::Failed)
        return false;
    if (!apply(records, found))
        return false;
    return writeUnderLock(path, records);
}

// The list the record books into, as it is in memory.
const FormCounterList* listOf(const Record& record)
{
    const FormCounterList* list = nullptr;
    if (record.list == CopyBooking::List::Shared) {
        list = &FormsStock();
    } else {
        for (const UserRecord& user : Users()) {
            if (user.UserID == record.UserID) {
                list = &user.FormCounters;
                break;
            }
        }
    }
    return list;
}

// The form's last print date in its list as the file holds it now.
double lastPrintDate(const Record& record)
{
    if (const FormCounterList* list = listOf(record)) {
        for (const FormCounterRecord& r : list->Items) {
            if (r.FormID == record.FormID)
                return r.LastPrintDate;
        }
    }
    return 0.0;
}

// An output's copies belong to the list of the user who made it, whoever is
// logged in now.
CopyBooking::Outcome bookInListOf(const Record& record, const std::function<void(FormCounterRecord&)>& change)
{
    return record.list == CopyBooking::List::Own ? CopyBooking::BookFor(record.UserID, record.FormID, change)
                                                 : CopyBooking::Book(record.list, record.FormID, change);
}

// The copies that came out (copies > 0), named by the output, or those booked
// ahead that did not (copies < 0), named as its settlement.
CopyBooking::Outcome bookFor(const Record& record, qint32 copies, double stamp)
{
    CopyBooking::Outcome outcome;
    try {
        const Held held = HeldAccess::of(record);
        outcome = bookInListOf(record, [copies, stamp, &held](FormCounterRecord& r) {
            r.PCCount -= copies;
            if (copies > 0) {
                r.LastPrintDate = stamp;
                NameInBooking(r, held);
            } else {
                NameSettled(r, held);
            }
        });
    } catch (const platform::RuntimeError& e) {
        qCWarning(lcDatastore) << "Ausgabe nicht gebucht:" << e.number();
    }
    return outcome;
}

QString kindText(Kind kind)
{
    return kind == Kind::Pdf ? QStringLiteral("PDF-Ausgabe") : QStringLiteral("Ausdruck");
}

} // namespace

QString File()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.syo"));
}

bool Add(Record& record)
{
    // Other programs judge the record's owner by its heartbeat, which must
    // be there before the record is.
    if (!ProcessOwner::beatHere())
        return false;
    record.Id = (quint64(QDateTime::currentMSecsSinceEpoch()) << 16) | QRandomGenerator::system()->bounded(0x10000u);
    record.owner = ProcessOwner::self();
    record.ProcessID = record.owner.pid;
    record.namedInBooking = true;
    record.Started = BinaryRecord::toOleDate(platform::now());
    const Record added = record;
    return change([&added](QList<Record>& records, Found) {
        records.append(added);
        return true;
    });
}

namespace {

// Whether the list names |id|'s settlement as the file holds it now: a
// record settled is never put back.
bool settledInList(const Record& record);

// Whether another program noted that it resolved this run's record.
bool notedSettled(const Record& record)
{
    return SettlementNotes::Find(record.owner, SettlementNotes::Store::Outputs, record.Id).has_value();
}

// Puts |record| in place of its stored one. A record missing from the file
// was resolved only where a note says so (or this run removed it): a file
// lost, or rewritten by a program that never read it, drops a live record
// without one, and the record goes back, unless its list names it settled.
bool replaceOnFile(QList<Record>& records, const Record& record, Found)
{
    for (Record& r : records) {
        if (r.Id == record.Id) {
            r = record;
            return true;
        }
    }
    if (removedHere().contains(record.Id) || notedSettled(record) || settledInList(record))
        return false;
    qCWarning(lcDatastore) << "Ausgabe" << record.Id << "fehlte ohne Abschluss in der Liste; wieder eingetragen";
    records.append(record);
    return true;
}

} // namespace

namespace {

std::function<void(quint64)>& runPause()
{
    static std::function<void(quint64)> pause;
    return pause;
}

} // namespace

ScopedRunPause::ScopedRunPause(std::function<void(quint64 id)> pause)
{
    Q_ASSERT(!runPause());
    runPause() = std::move(pause);
}

ScopedRunPause::~ScopedRunPause()
{
    runPause() = nullptr;
}

bool Update(const Record& record, Standing* standing)
{
    Standing result = Standing::Unknown;
    const bool written = change([&](QList<Record>& records, Found found) {
        result = replaceOnFile(records, record, found) ? Standing::Stands : Standing::SettledElsewhere;
        return result == Standing::Stands;
    });
    if (standing)
        *standing = written                        ? Standing::Stands
            : result == Standing::SettledElsewhere ? Standing::SettledElsewhere
                                                   : Standing::Unknown;
    if (written) {
        if (const std::function<void(quint64)>& pause = runPause())
            pause(record.Id);
    }
    return written;
}

Standing Confirm(const Record& record)
{
    const QString path = File();
    const StoreLock lock(path);
    if (!lock.held())
        return Standing::Unknown;
    QList<Record> records;
    const Found found = readUnderLock(path, records);
    if (found == Found::Failed)
        return Standing::Unknown;
    for (const Record& r : std::as_const(records)) {
        if (r.Id == record.Id)
            return r.owner == ProcessOwner::self() ? Standing::Stands : Standing::SettledElsewhere;
    }
    // Missing without a note of its settlement (the file lost or rewritten):
    // a live run's record goes back on file before the run acts on it.
    if (!replaceOnFile(records, record, found))
        return Standing::SettledElsewhere;
    return writeUnderLock(path, records) ? Standing::Stands : Standing::Unknown;
}

bool Remove(quint64 id, SettlementNotes::Decision decision)
{
    removedHere().insert(id);
    return change([id, decision](QList<Record>& records, Found) {
        for (const Record& r : std::as_const(records)) {
            // Its run learns that it was settled, whatever becomes of the file.
            if (r.Id == id && !r.owner.computer.isEmpty() && !(r.owner == ProcessOwner::self())
                && !SettlementNotes::Write(r.owner, SettlementNotes::Store::Outputs, id, decision))
                return false;
        }
        records.removeIf([id](const Record& r) { return r.Id == id; });
        return true;
    });
}

QList<Record> Load()
{
    const QString path = File();
    if (!QFileInfo(path).isFile())
        return {};
    QList<Record> records;
    QByteArray bytes;
    if (!readOutputsFile(path, bytes))
        return {};
    if (decode(bytes, records) != 0) {
        const StoreLock lock(path);
        EncryptedDataFile::keepDamagedAndReport(
            path, QStringLiteral("Die Liste der laufenden Ausgaben konnte nicht gelesen werden."));
        return {};
    }
    remember(records);
    return records;
}

void NoteTargetBefore(Record& record)
{
    struct stat st {};
    if (record.Target.isEmpty() || ::stat(QFile::encodeName(record.Target).constData(), &st) != 0) {
        record.TargetSize = record.TargetModified = record.TargetInode = -1;
        return;
    }
    record.TargetSize = qint64(st.st_size);
    record.TargetModified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    record.TargetInode = qint64(st.st_ino);
}

bool TargetWritten(const Record& record)
{
    Record now = record;
    NoteTargetBefore(now);
    if (now.TargetSize < 0)
        return false;
    return now.TargetSize != record.TargetSize || now.TargetModified != record.TargetModified
        || now.TargetInode != record.TargetInode;
}

void NameInBooking(FormCounterRecord& record, const Held& held)
{
    record.ReservedText3 = OutputEvidence::withOutput(record.ReservedText3, held.id());
}

namespace {

// An output's id holds its start's milliseconds in its upper bits, which stay
// clear for centuries: its complement names no output.
quint64 settlementOf(quint64 id)
{
    return ~id;
}

} // namespace

namespace {

// The ids the records of both stores name as their files are now: each is on
// file before its booking and resolved only while still on file, so an id no
// record names is never looked for again.
std::optional<QSet<quint64>> idsOnFile()
{
    QSet<quint64> ids;
    const QString path = File();
    if (QFileInfo(path).isFile()) {
        QByteArray bytes;
        QList<Record> records;
        if (!readOutputsFile(path, bytes) || decode(bytes, records) != 0)
            return std::nullopt;
        for (const Record& r : std::as_const(records)) {
            ids.insert(r.Id);
            ids.insert(settlementOf(r.Id));
        }
    }
    const std::optional<QSet<quint64>> transfers = TransferRecords::MarksOnFile();
    if (!transfers)
        return std::nullopt;
    ids.unite(*transfers);
    return ids;
}

// Every program that books outputs names them with this; one without the
// outputs' store keeps every id.
const bool kIdsOnFileSet = [] {
    OutputEvidence::setLiveIds(&idsOnFile);
    return true;
}();

} // namespace

void NameSettled(FormCounterRecord& record, const Held& held)
{
    record.ReservedText3 = OutputEvidence::withOutput(record.ReservedText3, settlementOf(held.id()));
}

bool NamesSettlement(const FormCounterRecord& record, quint64 id)
{
    return OutputEvidence::names(record.ReservedText3, settlementOf(id));
}

namespace {

bool settledInList(const Record& record)
{
    if (record.BookedAhead <= 0)
        return false;
    CopyBooking::Refresh(record.list);
    const FormCounterList* list = listOf(record);
    if (!list)
        return false;
    for (const FormCounterRecord& r : list->Items) {
        if (r.FormID == record.FormID)
            return NamesSettlement(r, record.Id);
    }
    return false;
}

} // namespace

Standing WhileStanding(const Record& record, const std::function<void(const Held&)>& act)
{
    // Held from the look to the act's end: a start resolving the record
    // meanwhile waits, and finds it settled.
    const StoreLock lock(File());
    if (!lock.held())
        return Standing::Unknown;
    const Standing standing = Confirm(record);
    if (standing == Standing::Stands)
        act(HeldAccess::of(record));
    return standing;
}

GiveBackResult GiveBack(const Record& record, qint32 copies)
{
    CopyBooking::Outcome booked;
    bool thrown = false;
    const Standing standing = WhileStanding(record, [&](const Held& held) {
        try {
            booked = bookInListOf(record, [copies, &held](FormCounterRecord& r) {
                // Whoever gives back first: a list naming the settlement got it.
                if (NamesSettlement(r, held.id()))
                    return;
                r.PCCount += copies;
                NameSettled(r, held);
            });
        } catch (const platform::RuntimeError& e) {
            qCWarning(lcDatastore) << "Ausgabe nicht zurückgebucht:" << e.number();
            thrown = true;
            return;
        }
        // Settled in the same hold: the record goes once the give-back is saved.
        if (booked.saved)
            Remove(record.Id);
    });
    if (standing == Standing::SettledElsewhere)
        return GiveBackResult::SettledElsewhere;
    if (standing == Standing::Unknown || thrown || !booked.saved)
        return GiveBackResult::NotSaved;
    return GiveBackResult::Done;
}

qint32 CopiesOut(const Record& record, const std::function<bool(const QString& target)>& pdfComplete)
{
    if (record.kind == Kind::Print) {
        // Only printouts the print system took whole; one whose hand-off the
        // run's end cut never came out. A printout into a file shows it: the
        // file was written and is a complete PDF.
        if (record.Handing > record.Used && !record.Target.isEmpty() && TargetWritten(record) && pdfComplete
            && pdfComplete(record.Target))
            return record.Handing;
        return record.Used;
    }
    return TargetWritten(record) && pdfComplete && pdfComplete(record.Target) ? 1 : 0;
}

namespace {

// Whether the form's record in the list names |id| as the file holds it now.
bool listNames(const Record& record, quint64 id)
{
    const FormCounterList* list = listOf(record);
    if (!list)
        return false;
    for (const FormCounterRecord& r : list->Items) {
        if (r.FormID == record.FormID)
            return OutputEvidence::names(r.ReservedText3, id);
    }
    return false;
}

// Whether the record's booking reached its list.
bool bookedBefore(const Record& record)
{
    if (record.namedInBooking)
        return listNames(record, record.Id);
    // A record of a run before bookings named their output: a booking sets
    // the form's last print date, one as late as this output's own booking
    // (or its start, when the booking's date could not be noted) is taken
    // as its booking.
    const double since = record.BookingStamp > 0 ? record.BookingStamp : record.Started;
    return lastPrintDate(record) >= since;
}

} // namespace

namespace {

SettlementNotes::Decision decisionOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Booked:
        return SettlementNotes::Decision::Booked;
    case Outcome::NothingUsed:
        return SettlementNotes::Decision::NotBooked;
    case Outcome::GivenBack:
        return SettlementNotes::Decision::GivenBack;
    case Outcome::AlreadyBooked:
    case Outcome::NotBookedYet:
        break;
    }
    return SettlementNotes::Decision::Settled;
}

} // namespace

QList<std::pair<Record, Outcome>> ResolveLeftOver(const std::function<bool(const QString& target)>& pdfComplete)
{
    QList<std::pair<Record, Outcome>> done;
    for (const Record& seen : Load()) {
        // An output still under way in another program of this data folder.
        if (!ownerGone(seen))
            continue;
        // Another program starting now may resolve it too: under the lock,
        // only a record still on file is resolved, and it goes before the
        // lock is given up.
        const StoreLock lock(File());
        if (!lock.held())
            continue;
        std::optional<Record> found;
        for (const Record& r : Load()) {
            if (r.Id == seen.Id)
                found = r;
        }
        // Judged again now: while this start waited for the lock, the run may
        // have woken (a laptop resumed) and be printing.
        if (!found || !ownerGone(*found))
            continue;
        Record record = *found;
        // The copies on this PC as the files hold them now.
        CopyBooking::Refresh(record.list);
        // A list that did not read cannot say whether this output was booked:
        // judged against an empty table it would be dropped and its copy
        // freed. It stays, a debt, until its list reads.
        if (!CopyBooking::KnownFromFile(record.list)) {
            qCWarning(lcDatastore).noquote() << kindText(record.kind) << "von Formular" << record.FormID
                                             << "bleibt offen: die Liste seiner Exemplare ist nicht lesbar";
            done.append({record, Outcome::NotBookedYet});
            continue;
        }
        Outcome outcome = Outcome::NothingUsed;
        qint32 copies = 0;
        const bool bookedAhead = record.BookedAhead > 0 && record.namedInBooking && listNames(record, record.Id);
        if (record.BookedAhead > 0 && record.namedInBooking && listNames(record, settlementOf(record.Id))) {
            // Its settlement reached the list: what did not come out is back.
            outcome = Outcome::AlreadyBooked;
        } else if (bookedAhead) {
            // Booked before it went out: what did not come out goes back.
            copies = -std::max(0, record.BookedAhead - std::min(record.BookedAhead, CopiesOut(record, pdfComplete)));
            outcome = copies < 0 ? Outcome::GivenBack : Outcome::AlreadyBooked;
        } else if (bookedBefore(record)) {
            outcome = Outcome::AlreadyBooked;
        } else {
            // Nothing of it reached the list: what came out is booked now.
            copies = CopiesOut(record, pdfComplete);
        }
        if (copies < 0) {
            const CopyBooking::Outcome back = bookFor(record, copies, 0.0);
            if (!back.saved) {
                Update(record);
                outcome = Outcome::NotBookedYet;
            }
        } else if (copies > 0) {
            const double stamp = BinaryRecord::toOleDate(platform::now());
            const CopyBooking::Outcome booked = bookFor(record, copies, stamp);
            if (booked.refused) {
                qCWarning(lcDatastore).noquote() << kindText(record.kind) << "von Formular" << record.FormID
                                                 << "nicht gebucht: keine Exemplare mehr vorhanden";
                outcome = Outcome::NothingUsed;
            } else if (booked.saved) {
                outcome = Outcome::Booked;
            } else {
                record.BookingStamp = stamp;
                Update(record);
                outcome = Outcome::NotBookedYet;
            }
        }
        if (outcome != Outcome::NotBookedYet)
            Remove(record.Id, decisionOf(outcome));
        qCInfo(lcDatastore).noquote() << kindText(record.kind) << "von Formular" << record.FormID
                                      << "nach Programmende aufgelöst:" << int(outcome) << "gebucht" << copies;
        done.append({record, outcome});
    }
    return done;
}

} // namespace OutputRecords
