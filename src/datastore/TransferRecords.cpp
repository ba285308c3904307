#include "datastore/TransferRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/ComputerMemory.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/FormCounterList.h"
#include "datastore/Logging.h"
#include "datastore/OutputEvidence.h"
#include "datastore/ProgramState.h"
#include "datastore/RecordStore.h"
#include "datastore/SettlementNotes.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/WindowThread.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace TransferRecords {

namespace {

struct Memory {
    /// Booked by a settlement of this run whose list waits to be saved: the
    /// record is settled as noted once it is.
    QHash<qint64, SettlementNotes::Settlement> bookedUnsaved;
    /// Marked unclear in this run where the store could not be written.
    QSet<qint64> unclearHere;
    qint64 lastId = 0;
    /// When this run first saw each record, on the boot's monotonic clock
    /// (`platform::elapsedMs`): where the computer's memory cannot tell, a
    /// record's age is measured from here.
    QHash<qint64, qint64> seen;
};

Memory& memory()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return platform::runObject<Memory>();
}

/// The form's record in the list the transfer books into, as held now.
const FormCounterRecord* formRecordNow(const Record& r)
{
    const FormCounterList* list = CopyBooking::ListInMemory(r.list, r.UserID);
    if (!list || r.FormID == 0)
        return nullptr;
    for (const FormCounterRecord& c : list->Items) {
        if (c.FormID == r.FormID)
            return &c;
    }
    return nullptr;
}

/// The paid copies on this PC that the record's list holds now.
qint32 countNow(const Record& r)
{
    const FormCounterRecord* record = formRecordNow(r);
    return record ? record->PCCount : 0;
}

qint32 signedCopies(const Record& r)
{
    return r.kind == Kind::Load ? r.Copies : -r.Copies;
}

// A record found on file existed when it was seen: its age is measured on
// the boot's monotonic clock from the first sight of any program of this boot
// (the computer's memory), never from a time the file or the record holds,
// which come from clocks that may have been set forward since.
void noteSeen(const QList<Record>& found)
{
    const qint64 elapsed = platform::elapsedMs();
    QList<qint64> ids;
    for (const Record& r : found) {
        if (!memory().seen.contains(r.id))
            memory().seen.insert(r.id, elapsed);
        memory().lastId = std::max(memory().lastId, r.id);
        ids.append(r.id);
    }
    ComputerMemory::noteSeen(ids, elapsed);
}

int readFile(const QString& path, Content& loaded)
{
    return EncryptedDataFile::read(
        path, [&loaded](QByteArrayView plain, BinaryRecord::Reader& reader) {
            // The whole content is ours to check: the reader counts it as used.
            reader.skip(plain.size());
            return decode(plain, loaded);
        },
        CipherKeys::FileKey());
}

const QString& damagedLead()
{
    static const QString lead = QStringLiteral("Die Aufzeichnung laufender Formularübertragungen konnte nicht "
                                               "gelesen werden. Bitte gleichen Sie Ihre Formulare mit dem Server ab.");
    return lead;
}

// How the shared store code keeps this store's file.
struct Keeping {
    using Record = TransferRecords::Record;
    using Lock = StoreLock;
    static constexpr SettlementNotes::Store noteStore = SettlementNotes::Store::Transfers;

    static QString file() { return File(); }
    static RecordStore::AtName atName(const QString& path) { return RecordStore::atName(path); }
    static ComputerMemory::Age ageOf(const ComputerMemory::Line& line)
    {
        return ComputerMemory::ageOf(noteStore, line);
    }
    static void noteLine(const ComputerMemory::Line& line) { ComputerMemory::noteLine(noteStore, line); }
    static void noteGone() { ComputerMemory::noteGone(noteStore); }
    static QByteArray bytesOf(const QString& path) { return StoreMerge::bytesOf(path); }
    static int read(const QString& path, Content& out) { return readFile(path, out); }
    static bool isDamaged(int error) { return EncryptedDataFile::isDamaged(error); }
    static void keepDamaged(const QString& path) { EncryptedDataFile::keepDamagedAndReport(path, damagedLead()); }
    static int write(const QString& path, const Content& content)
    {
        const QByteArray plain = encode(content);
        return EncryptedDataFile::write(
            path, [&plain](QIODevice& out) { return out.write(plain) == plain.size() ? 0 : 61; }, CipherKeys::FileKey());
    }
    static void freshlyRead(const Content& content, const QString&) { noteSeen(content.records); }
    static const ProcessOwner& ownerOf(const Record& r) { return r.owner; }
    static bool goneNow(const Record& r) { return ownerIsGone(r.owner, r.time, platform::now(), File()); }
    static bool isLost(const Record& r) { return r.here == Record::Here::Lost; }
    static void markLost(Record& r) { r.here = Record::Here::Lost; }
    static bool standsForOwner(const Record& r) { return r.here == Record::Here::Undecided; }
    static bool settledByEvidence(const Record&) { return false; }
};

using Keeper = RecordStore::Store<Keeping>;

Keeper& store()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return platform::runObject<Keeper>();
}

State stateOf(const Record& r)
{
    if (memory().bookedUnsaved.contains(r.id))
        return State::BookedUnsaved;
    if (r.here == Record::Here::Unclear || r.here == Record::Here::Lost || memory().unclearHere.contains(r.id))
        return State::Unknown;
    return State::Open;
}

int changeIf(const std::function<bool(Content&, Keeper::Found)>& apply)
{
    return store().change(apply);
}

int change(const std::function<void(Content&)>& apply)
{
    return store().change([&apply](Content& content, Keeper::Found) {
        apply(content);
        return true;
    });
}

} // namespace

namespace {

// A transfer's id holds its milliseconds in its upper bits (below 2^57 for
// centuries, as an output's); its marks in a form's record set the top bit
// and leave bits 57 to 61 clear, so they never name an output (whose ids stay
// below 2^57, their settlements above 2^64 - 2^57).
constexpr quint64 kBookedMark = quint64(1) << 63;
constexpr quint64 kSettledMark = kBookedMark | (quint64(1) << 62);

} // namespace

void NameInBooking(FormCounterRecord& form, const Held& held)
{
    form.ReservedText3 = OutputEvidence::withOutput(form.ReservedText3, kBookedMark | quint64(held.id()));
}

void NameSettled(FormCounterRecord& form, const Held& held)
{
    form.ReservedText3 = OutputEvidence::withOutput(form.ReservedText3, kSettledMark | quint64(held.id()));
}

bool NamedIn(const FormCounterRecord& form, qint64 id)
{
    return OutputEvidence::names(form.ReservedText3, kBookedMark | quint64(id));
}

bool SettledIn(const FormCounterRecord& form, qint64 id)
{
    return OutputEvidence::names(form.ReservedText3, kSettledMark | quint64(id));
}

QString File()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.syq"));
}

QList<Record> Read(int* error)
{
    Content loaded;
    const int r = readFile(File(), loaded);
    if (error)
        *error = r;
    return r == 0 ? loaded.records : QList<Record>();
}

namespace {

enum class StartLook {
    Left,    ///< its list did not read: left as it is
    Decided, ///< the verdict is in the record
    Booked,  ///< booked (or given back) and saved before its run ended: it goes
};

// A start's look at a record whose run is gone: whether this PC's list holds
// its booking, decided once and written into the record.
StartLook lookAtStart(Record& r)
{
    if (!CopyBooking::KnownFromFile(r.list)) {
        qCWarning(lcDatastore) << "transfer" << r.id << "of form" << r.FormID
                               << ": its list did not read; left as it is until it reads";
        return StartLook::Left;
    }
    if (r.namedInBooking) {
        // Its bookings name it: the list says what happened, whatever
        // other bookings of the form did to the count meanwhile.
        const FormCounterRecord* form = formRecordNow(r);
        const bool named = form && NamedIn(*form, r.id);
        const bool settled = form && SettledIn(*form, r.id);
        if (settled || (named && !r.bookedAhead)) {
            // Booked (a move: given back) and saved before the run ended;
            // only the removal was missing.
            qCInfo(lcDatastore) << "transfer" << r.id << "of form" << r.FormID << "is named in the list; dropped";
            return StartLook::Booked;
        }
        // A name later bookings of the form pushed out: its absence proves
        // nothing, and nothing here tells whether it was booked.
        if (!named && !OutputEvidence::absenceProves(form ? form->ReservedText3 : QString(), kBookedMark | quint64(r.id))) {
            qCWarning(lcDatastore) << "transfer" << r.id << "of form" << r.FormID
                                   << ": the list may have named it before later bookings; unclear";
            r.here = Record::Here::Unclear;
            return StartLook::Decided;
        }
        // A move booked ahead stays so while the list names it; one whose
        // booking ahead never reached the file is not booked here.
        r.bookedAhead = r.bookedAhead && named;
        r.here = Record::Here::NotBooked;
        return StartLook::Decided;
    }
    const qint32 count = countNow(r);
    if (r.bookedAhead) {
        // Marked before its booking: the count tells whether the booking
        // happened; either way the server's list decides the rest.
        if (count == r.PCBefore)
            r.bookedAhead = false;
        r.here = count == r.PCBefore + signedCopies(r) || count == r.PCBefore ? Record::Here::NotBooked
                                                                              : Record::Here::Unclear;
    } else if (count == r.PCBefore + signedCopies(r)) {
        // Booked and saved before the run ended; only the removal was missing.
        qCInfo(lcDatastore) << "transfer" << r.id << "of form" << r.FormID << "was booked before; record dropped";
        return StartLook::Booked;
    } else {
        r.here = count == r.PCBefore ? Record::Here::NotBooked : Record::Here::Unclear;
    }
    if (r.here == Record::Here::Unclear)
        qCWarning(lcDatastore) << "transfer" << r.id << "of form" << r.FormID << ": count" << count << "was"
                               << r.PCBefore << "; whether it was booked here is unclear";
    return StartLook::Decided;
}

// Records of runs that are gone, left for a list that did not read.
struct Debts {
    QList<qint64> ids;
};

QList<qint64>& debts()
{
    return platform::runObject<Debts>().ids;
}

// Who looks at the records of runs that are gone.
enum class Look {
    Start,    ///< a start, before anything could change a count: this process's former run's too
    LeftOver, ///< the records a start left for a list that did not read
    Running,  ///< a program that keeps running: records named by their bookings only
};

// A start's look at a store that is an older copy than this computer last
// read or wrote: a record whose bookings the list names is done (a record
// resurrected with the copy), and goes with its settled entry; every other
// one stays marked lost, listed as unclear, for the server's list or the user
// to settle. Nothing is booked or given back by a count or a name's absence.
void settleOlderCopy(Content& content, const ProcessOwner& self, QList<qint64>& decided)
{
    QList<std::pair<qint64, SettlementNotes::Settlement>> done;
    for (const Record& rec : std::as_const(content.records)) {
        if (!(rec.owner == self) && !ownerIsGone(rec.owner, File()))
            continue;
        const FormCounterRecord* form = CopyBooking::KnownFromFile(rec.list) ? formRecordNow(rec) : nullptr;
        const bool named = form && NamedIn(*form, rec.id);
        const bool settled = form && SettledIn(*form, rec.id);
        if (settled || (named && !rec.bookedAhead)) {
            qCInfo(lcDatastore) << "transfer" << rec.id << "of an older copy of the store is named in the list; done";
            done.append({rec.id,
                         {settled ? SettlementNotes::Decision::GivenBack : SettlementNotes::Decision::Booked,
                          SettlementNotes::By::Start}});
        }
        decided.append(rec.id);
    }
    for (const auto& [id, what] : std::as_const(done))
        Keeper::settleIn(content, id, what);
}

// Decides the records of runs that are gone as |look| says, in one write
// that also takes out (with their settled entries) those booked already.
// The ids decided; nothing when the store could not be changed. *older says
// whether the file was an older copy (a start's look then settles it as
// `settleOlderCopy` does).
std::optional<QList<qint64>> decideGone(Look look, bool* older = nullptr)
{
    const ProcessOwner self = ProcessOwner::self();
    const QDateTime now = platform::now();
    QList<qint64> decided;
    QList<qint64> left;
    const int r = changeIf([&](Content& content, Keeper::Found found) {
        // What stands in for a lost file decides nothing: it is marked lost.
        if (found == Keeper::Found::Lost)
            return false;
        if (found == Keeper::Found::Older) {
            if (older)
                *older = true;
            if (look != Look::Start)
                return false;
            settleOlderCopy(content, self, decided);
            // Written as a new line, whatever was decided: the copy's line
            // never decides again.
            return true;
        }
        QList<std::pair<qint64, SettlementNotes::Settlement>> booked;
        for (Record& rec : content.records) {
            if (rec.here != Record::Here::Undecided)
                continue;
            bool mayLook = false;
            switch (look) {
            case Look::Start:
                // Load begins a run: a record of this very process is a
                // former run's (the memory of it has just been given up).
                mayLook = rec.owner == self || ownerIsGone(rec.owner, rec.time, now, File());
                break;
            case Look::LeftOver:
                // Its run was gone when the start left it.
                mayLook = debts().contains(rec.id);
                break;
            case Look::Running:
                // Counts change while programs run: only what the bookings name decides.
                mayLook = rec.namedInBooking && !(rec.owner == self) && ownerIsGone(rec.owner, rec.time, now, File());
                break;
            }
            if (!mayLook)
                continue;
            switch (lookAtStart(rec)) {
            case StartLook::Left:
                left.append(rec.id);
                break;
            case StartLook::Decided:
                decided.append(rec.id);
                break;
            case StartLook::Booked:
                decided.append(rec.id);
                booked.append({rec.id,
                               {rec.bookedAhead ? SettlementNotes::Decision::GivenBack : SettlementNotes::Decision::Booked,
                                SettlementNotes::By::Start}});
                break;
            }
        }
        // Settled here: its run learns so from the entry written with it.
        for (const auto& [id, what] : std::as_const(booked))
            Keeper::settleIn(content, id, what);
        return !decided.isEmpty();
    });
    for (qint64 id : std::as_const(left)) {
        if (!debts().contains(id))
            debts().append(id);
    }
    if (r != 0 && r != Keeper::kNotChanged)
        return std::nullopt;
    return r == 0 ? decided : QList<qint64>();
}

// This program may resolve the record: its own, or decided at a start after
// its run had ended.
bool resolvableHere(const Record& r)
{
    return r.owner == ProcessOwner::self() || r.here != Record::Here::Undecided;
}

} // namespace

qsizetype Load()
{
    return LoadAtStart().left;
}

AtStart LoadAtStart()
{
    AtStart out;
    memory() = Memory();
    store().reset();
    debts().clear();
    SettlementNotes::RemoveOld();
    switch (RecordStore::atName(File())) {
    case RecordStore::AtName::Nothing:
        // Gone since this computer last read or wrote it: what it held of
        // transfers in flight went with it, and the user must know.
        if (ComputerMemory::knew(SettlementNotes::Store::Transfers)) {
            qCWarning(lcDatastore) << "transfer store" << File() << "is gone since this computer last knew it";
            out.gone = true;
            ComputerMemory::noteGone(SettlementNotes::Store::Transfers);
        }
        return out;
    case RecordStore::AtName::Other:
        ReportUnreadable();
        out.unreadable = true;
        return out;
    case RecordStore::AtName::File:
        break;
    }
    bool older = false;
    if (!decideGone(Look::Start, &older) && store().known().records.isEmpty() && !older) {
        // Locked by another program for longer than a start waits: what the
        // file holds is known, nothing is decided.
        Content content;
        const int r = readFile(File(), content);
        if (r == 0) {
            noteSeen(content.records);
            store().memory() = content;
        } else if (!EncryptedDataFile::isDamaged(r)) {
            ReportUnreadable();
            out.unreadable = true;
        }
    }
    out.older = older;
    out.left = Entries().size();
    for (const Entry& e : Entries())
        out.unclear += e.state == State::Unknown ? 1 : 0;
    return out;
}

void ReportUnreadable()
{
    EncryptedDataFile::reportUnreadable(File(), damagedLead(), UnreadableConsequenceText());
}

QString UnreadableConsequenceText()
{
    return QStringLiteral("Übertragungen zwischen dem Kontingent und diesem PC, die darin vermerkt sind, bleiben "
                          "ungeklärt, und Ferrovant beginnt keine neue, solange die Datei nicht gelesen werden kann.");
}

std::optional<QString> StandsUnread()
{
    const RecordStore::AtName at = RecordStore::atName(File());
    if (at == RecordStore::AtName::Nothing)
        return std::nullopt;
    if (at == RecordStore::AtName::File) {
        Content content;
        const int r = readFile(File(), content);
        if (r == 0 || EncryptedDataFile::isDamaged(r))
            return std::nullopt;
    }
    return EncryptedDataFile::unreadableMessage(File(), damagedLead());
}

QString GoneText()
{
    return QStringLiteral("Die Aufzeichnung laufender Formularübertragungen\r\n") + File()
        + QStringLiteral("\r\nfehlt, obwohl Ferrovant sie auf diesem Computer zuletzt gelesen oder geschrieben hat. "
                         "Übertragungen zwischen dem Kontingent und diesem PC, die darin vermerkt waren, sind "
                         "möglicherweise nicht abgeglichen. Bitte gleichen Sie Ihre Formulare mit dem Server ab.");
}

QString OlderText(qsizetype unclear)
{
    QString text = QStringLiteral("Die Aufzeichnung laufender Formularübertragungen\r\n") + File()
        + QStringLiteral("\r\nist eine ältere Fassung als die, die Ferrovant auf diesem Computer zuletzt gelesen oder "
                         "geschrieben hat: Eine ältere Kopie der Datei (etwa aus einer Sicherung) steht an ihrer "
                         "Stelle. Nach ihren Einträgen bucht Ferrovant nichts und gibt nichts zurück.");
    if (unclear > 0)
        text += QStringLiteral(" ") + QString::number(unclear)
            + (unclear == 1 ? QStringLiteral(" Übertragung darin bleibt ungeklärt, bis die Kaufliste des "
                                             "Formularservers oder Sie sie klären")
                            : QStringLiteral(" Übertragungen darin bleiben ungeklärt, bis die Kaufliste des "
                                             "Formularservers oder Sie sie klären"))
            + QStringLiteral(" (in der Liste der verfügbaren Formulare unter \u201eUngeklärte "
                             "Formularübertragungen\u201c).");
    return text + QStringLiteral(" Bitte gleichen Sie Ihre Formulare mit dem Server ab.");
}

bool DecideGone()
{
    const std::optional<QList<qint64>> decided = decideGone(Look::Running);
    return decided && !decided->isEmpty();
}

bool DecideLeftOver()
{
    if (debts().isEmpty())
        return false;
    const std::optional<QList<qint64>> decided = decideGone(Look::LeftOver);
    if (!decided)
        return false;
    // Gone from the file, or decided there by another start: no debt of ours.
    debts().removeIf([&decided](qint64 id) {
        if (decided->contains(id))
            return true;
        for (const Record& r : store().known().records) {
            if (r.id == id)
                return r.here != Record::Here::Undecided;
        }
        return true;
    });
    return !decided->isEmpty();
}

bool Add(Record& record, int* error)
{
    // Other programs judge the record's owner by its heartbeat, which must
    // be there before the record is.
    if (!ProcessOwner::beatHere(error))
        return false;
    Memory& m = memory();
    // Bookings name the id: it must never come again, not after a reload of
    // the store nor from another program in the same millisecond.
    record.id = std::max(m.lastId + 1, (platform::now().toMSecsSinceEpoch() << 16) | qint64(QRandomGenerator::system()->bounded(0x10000u)));
    record.time = platform::now().toUTC();
    // Its age counts on the boot's monotonic clock from its writing, for this
    // run and every later one of the boot: noted before the record is on file,
    // so that a kill right after the write leaves it known (a few
    // milliseconds early, well inside the minute the hold adds).
    const qint64 written = platform::elapsedMs();
    const qint64 noted = record.id;
    ComputerMemory::noteSeen({noted}, written);
    record.owner = ProcessOwner::self();
    record.here = Record::Here::Undecided;
    record.namedInBooking = true;
    const int r = change([&record](Content& content) {
        // Another program may have taken the id meanwhile.
        for (const Record& e : std::as_const(content.records))
            record.id = std::max(record.id, e.id + 1);
        content.records.append(record);
    });
    if (error)
        *error = r;
    if (r != 0) {
        qCWarning(lcDatastore) << "transfer record not written, error" << r;
        return false;
    }
    m.lastId = std::max(m.lastId, record.id);
    store().noteOwn(record);
    m.seen.insert(record.id, written);
    // Another program took the id meanwhile: this one's writing is noted now.
    if (record.id != noted)
        ComputerMemory::noteSeen({record.id}, written);
    RecordStore::pauseRun(SettlementNotes::Store::Transfers, quint64(record.id));
    return true;
}

void Remove(qint64 id)
{
    Memory& m = memory();
    store().forgetOwn(id);
    m.bookedUnsaved.remove(id);
    m.unclearHere.remove(id);
    const QList<Record>& known = store().known().records;
    if (std::none_of(known.cbegin(), known.cend(), [id](const Record& r) { return r.id == id; }))
        return;
    const Keeper::Removal removal = store().removeOwn(id, false);
    if (removal.others) {
        qCWarning(lcDatastore) << "transfer" << id << "is another run's: not removed without its settlement";
        return;
    }
    store().removedHere(id);
    if (removal.error != 0 && removal.error != Keeper::kNotChanged)
        store().leaveOut(id);
}

bool Close(const Held& held, const SettlementNotes::Settlement& what)
{
    const qint64 id = held.id();
    const int r = store().close(held, what);
    if (r != 0) {
        qCWarning(lcDatastore) << "transfer" << id << "settled but not written, error" << r << "; it stays on file";
        return false;
    }
    memory().bookedUnsaved.remove(id);
    memory().unclearHere.remove(id);
    debts().removeAll(id);
    return true;
}

Standing Confirm(qint64 id, Decided* decided)
{
    return WhileStanding(id, {}, decided);
}

Standing WhileStanding(qint64 id, const std::function<void(const Held&)>& act, Decided* decided)
{
    RecordStore::pauseRun(SettlementNotes::Store::Transfers, quint64(id));
    const Standing standing = store().whileStanding(id, act, decided);
    // No longer this run's to put back.
    if (standing == Standing::SettledElsewhere)
        store().forgetOwn(id);
    return standing;
}

bool WhileOnFile(qint64 id, const std::function<void(const Held&)>& act)
{
    return store().whileOnFile(id, resolvableHere, act);
}

bool MarkBookedAhead(qint64 id)
{
    bool found = false;
    const int r = change([id, &found](Content& content) {
        for (Record& rec : content.records) {
            if (rec.id == id) {
                rec.bookedAhead = true;
                found = true;
            }
        }
    });
    return r == 0 && found;
}

bool MarkUnclear(qint64 id)
{
    const int r = change([id](Content& content) {
        for (Record& rec : content.records) {
            if (rec.id == id && rec.here != Record::Here::Lost)
                rec.here = Record::Here::Unclear;
        }
    });
    if (r != 0)
        memory().unclearHere.insert(id);
    return r == 0;
}

void MarkBookedUnsaved(qint64 id, const SettlementNotes::Settlement& what)
{
    memory().bookedUnsaved.insert(id, what);
}

void Settle()
{
    QList<std::pair<qint64, SettlementNotes::Settlement>> done;
    for (const Entry& e : Entries()) {
        if (e.state == State::BookedUnsaved && !CopyBooking::IsUnsaved(e.record.list))
            done.append({e.record.id, memory().bookedUnsaved.value(e.record.id)});
    }
    for (const auto& entry : std::as_const(done)) {
        const qint64 id = entry.first;
        const SettlementNotes::Settlement& what = entry.second;
        bool others = false;
        for (const Record& r : store().known().records)
            others = others || (r.id == id && Keeper::isOthers(r));
        if (!others) {
            Remove(id);
            continue;
        }
        if (!WhileOnFile(id, [&what](const Held& held) { Close(held, what); }))
            memory().bookedUnsaved.remove(id);
    }
}

QList<Entry> Entries()
{
    QList<Entry> out;
    for (const Record& r : store().known().records)
        out.append({r, stateOf(r)});
    return out;
}

QList<Entry> Unresolved(qint32 userId)
{
    QList<Entry> out;
    for (const Entry& e : Entries()) {
        if (e.record.UserID == userId && e.state != State::BookedUnsaved && resolvableHere(e.record)
            && !debts().contains(e.record.id))
            out.append(e);
    }
    return out;
}

QList<Record> Unclear(qint32 userId)
{
    QList<Record> out;
    for (const Entry& e : Entries()) {
        if (e.record.UserID == userId && (e.state == State::Unknown || debts().contains(e.record.id)))
            out.append(e.record);
    }
    return out;
}

bool LeftForUnreadList(qint64 id)
{
    return debts().contains(id);
}

std::optional<Record> NoteListRead(qint64 id, std::optional<qint32> quota, const QDateTime& when)
{
    const Record::ListRead read {quota.value_or(0), when.toUTC()};
    const auto note = [&read](Record& r) {
        if (!r.reads.isEmpty() && r.reads.last().quota == read.quota)
            r.reads.last().time = std::max(r.reads.last().time, read.time);
        else if (r.reads.size() < MaxListReads)
            r.reads.append(read);
        else
            r.reads.last().time = std::max(r.reads.last().time, read.time);
    };
    std::optional<Record> out;
    const int r = change([&](Content& content) {
        for (Record& rec : content.records) {
            if (rec.id == id) {
                note(rec);
                out = rec;
            }
        }
    });
    if (r == 0)
        return out;
    qCWarning(lcDatastore) << "read of the server's list for transfer" << id << "not written, error" << r;
    // Kept for the next write, which takes it while the file is as it was.
    for (Record& rec : store().memory().records) {
        if (rec.id == id)
            note(rec);
    }
    return std::nullopt;
}

bool OtherOfPurchase(const Record& record)
{
    for (const Entry& e : Entries()) {
        // One booked whose list waits to be saved is settled with the server.
        if (e.record.id != record.id && e.record.PurchaseID == record.PurchaseID && e.record.UserID == record.UserID
            && e.state != State::BookedUnsaved)
            return true;
    }
    return false;
}

std::optional<Kind> UnsavedTransfer(CopyBooking::List list, qint32 userId, qint32 formId)
{
    for (const Entry& e : Entries()) {
        const Record& r = e.record;
        if (e.state == State::BookedUnsaved && r.list == list && r.FormID == formId
            && (list == CopyBooking::List::Shared || r.UserID == userId))
            return r.kind;
    }
    return std::nullopt;
}

qint64 ProvenAgeMs(qint64 id)
{
    std::optional<qint64> since;
    if (const auto it = memory().seen.constFind(id); it != memory().seen.cend())
        since = *it;
    // Written or first seen by an earlier program of this boot: its sight counts.
    if (const std::optional<qint64> noted = ComputerMemory::firstSeenMs(id))
        since = since ? std::min(*since, *noted) : *noted;
    if (!since)
        return 0;
    return std::max<qint64>(platform::elapsedMs() - *since, 0);
}

Verdict judge(const Record& record, bool otherOpen, qint64 serverHoldsSecs, qint64 ageMs)
{
    if (record.reads.isEmpty())
        return Verdict::MayStillApply;
    const qint64 before = record.QuotaBefore;
    const qint64 after = before - qint64(signedCopies(record));
    bool sawBefore = false;
    bool sawAfter = false;
    for (const Record::ListRead& read : record.reads) {
        if (read.quota == after)
            sawAfter = true;
        else if (read.quota == before)
            sawBefore = true;
        else
            return Verdict::Undecidable; // the quota moved otherwise
    }
    // Both counts since the request: the server applied it late or another
    // transfer of the purchase moved the same number; nothing here tells.
    if ((sawBefore && sawAfter) || otherOpen)
        return Verdict::Undecidable;
    // The record's time and the reads' come from the clocks of whoever wrote
    // them, which may be set anywhere meanwhile: they never measure the hold.
    if (ageMs < serverHoldsSecs * 1000)
        return Verdict::MayStillApply;
    return sawAfter ? Verdict::Applied : Verdict::NotApplied;
}

QString CloseFailedText()
{
    return QStringLiteral("Die Übertragung ist gebucht, ihr Abschluss konnte aber nicht in der Aufzeichnung "
                          "laufender Formularübertragungen gespeichert werden. Sie bleibt offen; wird sie erneut "
                          "abgeschlossen, bucht Ferrovant nichts doppelt.");
}

bool SettleByUser(qint64 id, bool booked, QString* error, bool* settledElsewhere, SettlementNotes::Settlement* how)
{
    if (settledElsewhere)
        *settledElsewhere = false;
    std::optional<Record> known;
    for (const Record& r : store().known().records) {
        if (r.id == id)
            known = r;
    }
    if (!known) {
        // No longer on record here: another program settled it, and this
        // program has read so since.
        debts().removeAll(id);
        if (settledElsewhere)
            *settledElsewhere = true;
        return true;
    }
    using SettlementNotes::Decision;
    const SettlementNotes::Settlement what {booked                                 ? Decision::Booked
                                                : known->kind == Kind::MoveToQuota ? Decision::GivenBack
                                                                                   : Decision::NotBooked,
                                            SettlementNotes::By::User};
    std::optional<QString> failure;
    // Held until the answer is booked and the record gone: another program
    // answering for the same record meanwhile waits and then finds it gone.
    Decided decided;
    const Standing standing = store().whileKnown(
        *known,
        [&](const Held& held) {
            const Record& r = held.record();
            const qint32 move = signedCopies(r);
            // Whether the list holds the transfer is told by its names, never
            // by a count: settling twice (or after another program did)
            // changes nothing.
            const auto settle = [&held, &r, move, booked](FormCounterRecord& c) {
                const bool named = NamedIn(c, r.id);
                const bool here = named && !SettledIn(c, r.id);
                if (booked && !named) {
                    NameInBooking(c, held);
                    c.PCCount += move;
                    if (r.kind == Kind::MoveToQuota)
                        c.QuotaCount += r.Copies;
                    else
                        c.QuotaCount = std::max(0, c.QuotaCount - r.Copies);
                } else if (!booked && here) {
                    NameSettled(c, held);
                    c.PCCount -= move;
                    if (r.kind == Kind::MoveToQuota)
                        c.QuotaCount = std::max(0, c.QuotaCount - r.Copies);
                }
                if (c.FormName.isEmpty())
                    c.FormName = r.FormName;
            };
            CopyBooking::Outcome outcome;
            try {
                outcome = CopyBooking::Book(r.list, r.FormID, settle);
            } catch (const platform::RuntimeError& e) {
                failure = e.description();
                return;
            }
            if (outcome.waits || outcome.refused) {
                failure = outcome.waits ? CopyBooking::BusyText(outcome) : CopyBooking::NoCopiesLeftText();
                return;
            }
            debts().removeAll(id);
            if (!outcome.saved) {
                // The booking waits in memory: the record goes once it is saved.
                MarkBookedUnsaved(id, what);
            } else if (!Close(held, what)) {
                failure = CloseFailedText();
            }
        },
        &decided);
    if (standing == Standing::SettledElsewhere) {
        store().memory().records.removeIf([id](const Record& r) { return r.id == id; });
        debts().removeAll(id);
        if (settledElsewhere)
            *settledElsewhere = true;
        if (how && decided)
            *how = *decided;
        return true;
    }
    if (standing != Standing::Stands) {
        if (error)
            *error = CopyBooking::BusyText();
        return false;
    }
    if (failure) {
        if (error)
            *error = *failure;
        return false;
    }
    return true;
}

void Reset()
{
    memory() = Memory();
    store().reset();
    debts().clear();
}

} // namespace TransferRecords
