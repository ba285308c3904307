#include "datastore/TransferRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/FormCounterList.h"
#include "datastore/Logging.h"
#include "datastore/OutputEvidence.h"
#include "datastore/ProgramState.h"
#include "datastore/SettlementNotes.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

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
    QList<Entry> entries;
    /// Records that ended but whose removal the disk refused: left out of
    /// every later write.
    QList<qint64> gone;
    /// Another run's records that ended here: their owners and what they
    /// are noted as for their runs.
    QHash<qint64, std::pair<ProcessOwner, SettlementNotes::Decision>> goneAs;
    qint64 lastId = 0;
    /// The file's bytes as last read or written: while it holds them, no
    /// other program changed it.
    QByteArray bytes;
    /// This run's records in flight, as last written: they stand until this
    /// run settles them or a note says another program did, whatever a
    /// rewrite of the file by another program left of them.
    QHash<qint64, Entry> own;
    /// When this run first saw each record: on its monotonic clock, and (for
    /// a record it found on file) the file's time then, on the folder's
    /// clock. A record's age is only ever measured on one of these clocks.
    struct Seen {
        qint64 elapsedMs = 0;
        std::optional<qint64> fileTimeMs;
    };
    QHash<qint64, Seen> seen;
};

Memory& memory()
{
    static Memory m;
    return m;
}

/// The form's record in the list the transfer books into, as held now.
const FormCounterRecord* formRecordNow(const Record& r)
{
    const FormCounterList* list = nullptr;
    if (r.list == CopyBooking::List::Shared) {
        list = &FormsStock();
    } else {
        for (const UserRecord& u : Users()) {
            if (u.UserID == r.UserID)
                list = &u.FormCounters;
        }
    }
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

// A record found on file was written there no later than the file's time,
// whoever's clock the record's own time came from.
void noteSeen(const QList<Entry>& found, const QString& path)
{
    struct stat st {};
    const std::optional<qint64> fileTime = platform::SafeFile::statEntry(path, &st)
        ? std::optional<qint64>(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000)
        : std::nullopt;
    const qint64 elapsed = platform::elapsedMs();
    for (const Entry& e : found) {
        if (!memory().seen.contains(e.record.id))
            memory().seen.insert(e.record.id, {elapsed, fileTime});
    }
}

int readFile(const QString& path, QList<Entry>& loaded)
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

// The store as the file holds it now; called under the store's lock. A
// missing file is an empty store; a damaged one is kept beside and reported
// and this run's own records are all that is left of it. Any other failure
// returns its number: the store is then not written.
// What this program knows of the records, standing in for a lost file: its
// own and those of runs still going. A record of a run that is gone may have
// been settled since it was read here; brought back it would be settled again.
QList<Entry> restorable()
{
    Memory& m = memory();
    const QDateTime now = platform::now();
    QList<Entry> kept;
    for (const Entry& e : std::as_const(m.entries)) {
        if (!m.gone.contains(e.record.id)
            && (e.record.owner == ProcessOwner::self() || !ownerIsGone(e.record.owner, e.record.time, now, File())))
            kept.append(e);
    }
    for (const Entry& e : std::as_const(m.own)) {
        if (std::none_of(kept.cbegin(), kept.cend(), [&e](const Entry& k) { return k.record.id == e.record.id; }))
            kept.append(e);
    }
    return kept;
}

int readFresh(QList<Entry>& fresh)
{
    Memory& m = memory();
    const QString path = File();
    if (!QFileInfo(path).isFile()) {
        // A file this program read or wrote does not go by itself: another
        // start kept it beside as damaged.
        if (m.bytes.isEmpty())
            fresh.clear();
        else
            fresh = restorable();
        return 0;
    }
    const QByteArray bytes = StoreMerge::bytesOf(path);
    if (!m.bytes.isEmpty() && bytes == m.bytes) {
        fresh = m.entries;
        return 0;
    }
    const int r = readFile(path, fresh);
    if (r == 0) {
        noteSeen(fresh, path);
        return 0;
    }
    if (!EncryptedDataFile::isDamaged(r)) {
        qCWarning(lcDatastore) << "transfer records not read, error" << r << "; the store is left as it is";
        return r;
    }
    EncryptedDataFile::keepDamagedAndReport(path, damagedLead());
    // Another program's transfer in flight must not be lost with the damaged
    // file, nor one settled meanwhile come back.
    fresh = restorable();
    return 0;
}

// This run's knowledge of a record (booked but unsaved) outlives a re-read.
void takeStates(QList<Entry>& fresh)
{
    for (Entry& e : fresh) {
        for (const Entry& known : std::as_const(memory().entries)) {
            if (known.record.id == e.record.id && known.state == State::BookedUnsaved)
                e.state = State::BookedUnsaved;
        }
    }
}

bool isOthers(const Record& r)
{
    return !r.owner.computer.isEmpty() && !(r.owner == ProcessOwner::self());
}

// Another run's record leaves the store only once its run can learn that it
// was settled, and how: a note of its own that no rewrite of the store takes
// away. Called under the store's lock.
bool noteGone(const QList<Entry>& fresh)
{
    const Memory& m = memory();
    for (const Entry& e : fresh) {
        if (m.gone.contains(e.record.id) && isOthers(e.record) && !m.goneAs.contains(e.record.id)
            && !SettlementNotes::Write(e.record.owner, SettlementNotes::Store::Transfers, quint64(e.record.id),
                                       SettlementNotes::Decision::Settled))
            return false;
    }
    for (auto it = m.goneAs.cbegin(); it != m.goneAs.cend(); ++it) {
        if (m.gone.contains(it.key())
            && !SettlementNotes::Write(it->first, SettlementNotes::Store::Transfers, quint64(it.key()), it->second))
            return false;
    }
    return true;
}

// Every change of the store: under its lock, on the file as it is now, so
// that the records other programs of the data folder wrote meanwhile stay.
// 0 or the error number; on a failure the file and the memory are unchanged.
// A change that |apply| declined: the file is left as it is.
constexpr int kNotChanged = -1;

int changeIf(const std::function<bool(QList<Entry>&)>& apply)
{
    Memory& m = memory();
    const StoreLock lock(File());
    if (!lock.held())
        return FileErrors::PathFileAccess;
    QList<Entry> fresh;
    if (const int r = readFresh(fresh))
        return r;
    if (!noteGone(fresh))
        return FileErrors::PathFileAccess;
    fresh.removeIf([&m](const Entry& e) { return m.gone.contains(e.record.id); });
    takeStates(fresh);
    if (!apply(fresh))
        return kNotChanged;
    const QByteArray plain = encode(fresh);
    const int r = EncryptedDataFile::write(
        File(), [&plain](QIODevice& out) { return out.write(plain) == plain.size() ? 0 : 61; }, CipherKeys::FileKey());
    if (r != 0)
        return r;
    m.entries = fresh;
    m.gone.clear();
    m.goneAs.clear();
    m.bytes = StoreMerge::bytesOf(File());
    for (const Entry& e : std::as_const(fresh)) {
        if (m.own.contains(e.record.id))
            m.own[e.record.id] = e;
    }
    for (const Entry& e : std::as_const(fresh))
        m.lastId = std::max(m.lastId, e.record.id);
    return 0;
}

int change(const std::function<void(QList<Entry>&)>& apply)
{
    return changeIf([&apply](QList<Entry>& fresh) {
        apply(fresh);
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

// The one way to a Held: the store's own functions, under its lock.
struct HeldAccess {
    static Held of(const Record& record) { return Held(record); }
};

bool NamedIn(const FormCounterRecord& form, qint64 id)
{
    return OutputEvidence::names(form.ReservedText3, kBookedMark | quint64(id));
}

bool SettledIn(const FormCounterRecord& form, qint64 id)
{
    return OutputEvidence::names(form.ReservedText3, kSettledMark | quint64(id));
}

std::optional<QSet<quint64>> MarksOnFile()
{
    if (!QFileInfo(File()).isFile())
        return QSet<quint64>();
    int error = 0;
    const QList<Record> records = Read(&error);
    if (error != 0)
        return std::nullopt;
    QSet<quint64> marks;
    for (const Record& r : records) {
        marks.insert(kBookedMark | quint64(r.id));
        marks.insert(kSettledMark | quint64(r.id));
    }
    return marks;
}

QString File()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.syq"));
}

QList<Record> Read(int* error)
{
    QList<Entry> loaded;
    const int r = readFile(File(), loaded);
    if (error)
        *error = r;
    QList<Record> out;
    for (const Entry& e : std::as_const(loaded))
        out.append(e.record);
    return out;
}

namespace {

enum class StartLook {
    Left,    ///< its list did not read: left as it is
    Decided, ///< the verdict is in the record
    Booked,  ///< booked (or given back) and saved before its run ended: it goes
};

// A start's look at a record whose run is gone: whether this PC's list holds
// its booking, decided once and written into the record.
StartLook lookAtStart(Entry& e)
{
    Record& r = e.record;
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
        // A move booked ahead stays so while the list names it; one whose
        // booking ahead never reached the file is not booked here.
        r.bookedAhead = r.bookedAhead && named;
        r.here = Record::Here::NotBooked;
        e.state = State::Open;
        return StartLook::Decided;
    }
    const qint32 count = countNow(e.record);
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
    e.state = r.here == Record::Here::Unclear ? State::Unknown : State::Open;
    return StartLook::Decided;
}

// Records of runs that are gone, left for a list that did not read.
QList<qint64>& debts()
{
    static QList<qint64> ids;
    return ids;
}

} // namespace

qsizetype Load()
{
    Memory& m = memory();
    m = Memory();
    debts().clear();
    SettlementNotes::RemoveOld();
    const QString path = File();
    if (!QFileInfo(path).isFile())
        return 0;
    const StoreLock lock(path);
    QList<Entry> loaded;
    const int r = readFile(path, loaded);
    if (r != 0) {
        if (EncryptedDataFile::isDamaged(r))
            EncryptedDataFile::keepDamagedAndReport(path, damagedLead());
        else
            qCWarning(lcDatastore) << "transfer records not read, error" << r;
        return 0;
    }
    m.bytes = StoreMerge::bytesOf(path);
    noteSeen(loaded, path);
    const QDateTime now = platform::now();
    QList<qint64> booked;
    bool changed = false;
    for (Entry& e : loaded) {
        m.lastId = std::max(m.lastId, e.record.id);
        // Another program's transfer in flight is its own to settle; one a
        // start has decided already keeps that verdict, whatever the count
        // did since.
        // Load begins a run: a record of this very process is a former run's
        // (the memory of it has just been given up).
        if (e.record.here != Record::Here::Undecided || !lock.held()
            || !(e.record.owner == ProcessOwner::self() || ownerIsGone(e.record.owner, e.record.time, now, File())))
            continue;
        switch (lookAtStart(e)) {
        case StartLook::Left:
            debts().append(e.record.id);
            break;
        case StartLook::Decided:
            changed = true;
            break;
        case StartLook::Booked:
            changed = true;
            booked.append(e.record.id);
            break;
        }
    }
    // Settled here: its run learns so from a note, whatever becomes of the file.
    booked.removeIf([&loaded](qint64 id) {
        for (const Entry& e : std::as_const(loaded)) {
            if (e.record.id == id && isOthers(e.record))
                return !SettlementNotes::Write(e.record.owner, SettlementNotes::Store::Transfers, quint64(id),
                                               e.record.bookedAhead ? SettlementNotes::Decision::GivenBack
                                                                    : SettlementNotes::Decision::Booked);
        }
        return false;
    });
    loaded.removeIf([&booked](const Entry& e) { return booked.contains(e.record.id); });
    m.entries = loaded;
    if (changed) {
        const QByteArray plain = encode(loaded);
        const int w = EncryptedDataFile::write(
            path, [&plain](QIODevice& out) { return out.write(plain) == plain.size() ? 0 : 61; },
            CipherKeys::FileKey());
        if (w == 0)
            m.bytes = StoreMerge::bytesOf(path);
        else
            m.gone = booked; // the next write of the store leaves them out
    }
    return m.entries.size();
}

bool DecideLeftOver()
{
    if (debts().isEmpty())
        return false;
    QList<qint64> decided;
    const int r = change([&](QList<Entry>& fresh) {
        QList<qint64> booked;
        for (Entry& e : fresh) {
            // Only a debt still undecided on file: another start may have
            // decided it meanwhile. Its run was gone when Load left it.
            if (!debts().contains(e.record.id) || e.record.here != Record::Here::Undecided)
                continue;
            const StartLook look = lookAtStart(e);
            if (look == StartLook::Left)
                continue;
            decided.append(e.record.id);
            if (look == StartLook::Booked)
                booked.append(e.record.id);
        }
        fresh.removeIf([&booked](const Entry& e) { return booked.contains(e.record.id); });
    });
    if (r != 0)
        return false;
    // Gone from the file, or decided there by another start: no debt of ours.
    debts().removeIf([&decided](qint64 id) {
        if (decided.contains(id))
            return true;
        for (const Entry& e : std::as_const(memory().entries)) {
            if (e.record.id == id)
                return e.record.here != Record::Here::Undecided;
        }
        return true;
    });
    return !decided.isEmpty();
}

namespace {

// This program may resolve the record: its own, or decided at a start after
// its run had ended.
bool resolvableHere(const Record& r)
{
    return r.owner == ProcessOwner::self() || r.here != Record::Here::Undecided;
}

std::function<void(qint64)>& runPause()
{
    static std::function<void(qint64)> pause;
    return pause;
}

} // namespace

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
    record.owner = ProcessOwner::self();
    record.here = Record::Here::Undecided;
    record.namedInBooking = true;
    const int r = change([&record](QList<Entry>& fresh) {
        // Another program may have taken the id meanwhile.
        for (const Entry& e : std::as_const(fresh))
            record.id = std::max(record.id, e.record.id + 1);
        fresh.append({record, State::Open});
    });
    if (error)
        *error = r;
    if (r != 0) {
        qCWarning(lcDatastore) << "transfer record not written, error" << r;
        return false;
    }
    m.lastId = std::max(m.lastId, record.id);
    m.own.insert(record.id, {record, State::Open});
    // This run's own request: its age is this run's to measure alone.
    m.seen.insert(record.id, {platform::elapsedMs(), std::nullopt});
    if (const std::function<void(qint64)>& pause = runPause())
        pause(record.id);
    return true;
}

void Remove(qint64 id, SettlementNotes::Decision decision)
{
    Memory& m = memory();
    m.own.remove(id);
    for (const Entry& e : std::as_const(m.entries)) {
        if (e.record.id == id && isOthers(e.record))
            m.goneAs.insert(id, {e.record.owner, decision});
    }
    const qsizetype before = m.entries.size();
    m.entries.removeIf([id](const Entry& e) { return e.record.id == id; });
    if (m.entries.size() == before && !m.gone.contains(id))
        return;
    if (!m.gone.contains(id))
        m.gone.append(id);
    if (change([](QList<Entry>&) {}) != 0)
        m.entries.removeIf([id](const Entry& e) { return e.record.id == id; });
}

ScopedRunPause::ScopedRunPause(std::function<void(qint64 id)> pause)
{
    Q_ASSERT(!runPause());
    runPause() = std::move(pause);
}

ScopedRunPause::~ScopedRunPause()
{
    runPause() = nullptr;
}

Standing Confirm(qint64 id, Decided* decided)
{
    return WhileStanding(id, {}, decided);
}

Standing WhileStanding(qint64 id, const std::function<void(const Held&)>& act, Decided* decided)
{
    if (const std::function<void(qint64)>& pause = runPause())
        pause(id);
    Memory& m = memory();
    if (decided)
        decided->reset();
    // Held from the check to the act's end: a start that takes this run for
    // gone decides its records under this lock, so none is settled between.
    const StoreLock lock(File());
    if (!lock.held())
        return Standing::Unknown;
    Standing standing = Standing::Unknown;
    std::optional<Record> held;
    const int r = changeIf([&](QList<Entry>& fresh) {
        for (const Entry& e : std::as_const(fresh)) {
            if (e.record.id != id)
                continue;
            // Decided by a start, or of another run: no longer this run's.
            standing = e.record.owner == ProcessOwner::self() && e.record.here == Record::Here::Undecided
                ? Standing::Stands
                : Standing::SettledElsewhere;
            held = e.record;
            // Written only where the file was lost (kept beside, or gone): the
            // record goes back on file before the run acts on it.
            return standing == Standing::Stands && !QFileInfo(File()).isFile();
        }
        // Missing: settled only where a note says so. A file lost or rewritten
        // by a program that never read the record drops it without one.
        const std::optional<SettlementNotes::Decision> noted
            = SettlementNotes::Find(ProcessOwner::self(), SettlementNotes::Store::Transfers, quint64(id));
        if (noted) {
            standing = Standing::SettledElsewhere;
            if (decided)
                *decided = noted;
            return false;
        }
        if (!m.own.contains(id))
            return false;
        qCWarning(lcDatastore) << "transfer" << id << "missing from its store without a settlement; put back";
        fresh.append(m.own.value(id));
        held = m.own.value(id).record;
        standing = Standing::Stands;
        return true;
    });
    if (r != 0 && r != kNotChanged)
        return Standing::Unknown;
    // No longer this run's to put back.
    if (standing == Standing::SettledElsewhere)
        m.own.remove(id);
    if (standing == Standing::Stands && act)
        act(HeldAccess::of(*held));
    return standing;
}

bool WhileOnFile(qint64 id, const std::function<void(const Held&)>& act)
{
    const StoreLock lock(File());
    QList<Entry> fresh;
    if (!lock.held() || readFresh(fresh) != 0)
        return false;
    for (const Entry& e : std::as_const(fresh)) {
        if (e.record.id == id && !memory().gone.contains(id) && resolvableHere(e.record)) {
            act(HeldAccess::of(e.record));
            return true;
        }
    }
    return false;
}

bool MarkBookedAhead(qint64 id)
{
    bool found = false;
    const int r = change([id, &found](QList<Entry>& fresh) {
        for (Entry& e : fresh) {
            if (e.record.id == id) {
                e.record.bookedAhead = true;
                found = true;
            }
        }
    });
    return r == 0 && found;
}

bool MarkUnclear(qint64 id)
{
    const int r = change([id](QList<Entry>& fresh) {
        for (Entry& e : fresh) {
            if (e.record.id == id) {
                e.record.here = Record::Here::Unclear;
                e.state = State::Unknown;
            }
        }
    });
    if (r != 0) {
        for (Entry& e : memory().entries) {
            if (e.record.id == id)
                e.state = State::Unknown;
        }
    }
    return r == 0;
}

void MarkBookedUnsaved(qint64 id)
{
    for (Entry& e : memory().entries) {
        if (e.record.id == id)
            e.state = State::BookedUnsaved;
    }
}

void Settle()
{
    QList<qint64> done;
    for (const Entry& e : std::as_const(memory().entries)) {
        if (e.state == State::BookedUnsaved && !CopyBooking::IsUnsaved(e.record.list))
            done.append(e.record.id);
    }
    for (qint64 id : done)
        Remove(id);
}

QList<Entry> Entries()
{
    return memory().entries;
}

QList<Entry> Unresolved(qint32 userId)
{
    QList<Entry> out;
    for (const Entry& e : std::as_const(memory().entries)) {
        if (e.record.UserID == userId && e.state != State::BookedUnsaved && resolvableHere(e.record)
            && !debts().contains(e.record.id))
            out.append(e);
    }
    return out;
}

QList<Record> Unclear(qint32 userId)
{
    QList<Record> out;
    for (const Entry& e : std::as_const(memory().entries)) {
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
    const int r = change([&](QList<Entry>& fresh) {
        for (Entry& e : fresh) {
            if (e.record.id == id) {
                note(e.record);
                out = e.record;
            }
        }
    });
    if (r == 0)
        return out;
    qCWarning(lcDatastore) << "read of the server's list for transfer" << id << "not written, error" << r;
    for (Entry& e : memory().entries) {
        if (e.record.id == id)
            note(e.record);
    }
    return std::nullopt;
}

bool OtherOfPurchase(const Record& record)
{
    for (const Entry& e : std::as_const(memory().entries)) {
        // One booked whose list waits to be saved is settled with the server.
        if (e.record.id != record.id && e.record.PurchaseID == record.PurchaseID && e.record.UserID == record.UserID
            && e.state != State::BookedUnsaved)
            return true;
    }
    return false;
}

std::optional<Kind> UnsavedTransfer(CopyBooking::List list, qint32 userId, qint32 formId)
{
    for (const Entry& e : std::as_const(memory().entries)) {
        const Record& r = e.record;
        if (e.state == State::BookedUnsaved && r.list == list && r.FormID == formId
            && (list == CopyBooking::List::Shared || r.UserID == userId))
            return r.kind;
    }
    return std::nullopt;
}

qint64 ProvenAgeMs(qint64 id)
{
    const auto it = memory().seen.constFind(id);
    if (it == memory().seen.cend())
        return 0;
    qint64 age = platform::elapsedMs() - it->elapsedMs;
    if (it->fileTimeMs) {
        if (const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(File()))
            age = std::max(age, *now - *it->fileTimeMs);
    }
    return std::max<qint64>(age, 0);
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

bool SettleByUser(qint64 id, bool booked, QString* error, bool* settledElsewhere)
{
    if (settledElsewhere)
        *settledElsewhere = false;
    // Held until the answer is booked and the record gone: another program
    // answering for the same record meanwhile waits and then finds it gone.
    const StoreLock lock(File());
    QList<Entry> fresh;
    const int read = lock.held() ? readFresh(fresh) : FileErrors::PathFileAccess;
    if (read != 0) {
        if (error)
            *error = CopyBooking::BusyText();
        return false;
    }
    std::optional<Record> found;
    for (const Entry& e : std::as_const(fresh)) {
        if (e.record.id == id && !memory().gone.contains(id))
            found = e.record;
    }
    if (!found && !memory().gone.contains(id)) {
        // Gone from the file without a note of its settlement: lost with a
        // file another program rewrote, not settled. The user's answer stands.
        for (const Entry& e : std::as_const(memory().entries)) {
            if (e.record.id == id
                && !SettlementNotes::Find(e.record.owner, SettlementNotes::Store::Transfers, quint64(id)))
                found = e.record;
        }
    }
    if (!found) {
        memory().entries.removeIf([id](const Entry& e) { return e.record.id == id; });
        debts().removeAll(id);
        if (settledElsewhere)
            *settledElsewhere = true;
        return true;
    }
    const Held held = HeldAccess::of(*found);
    const Record& r = held.record();
    const qint32 move = signedCopies(r);
    // Whether the list holds the transfer is told by its names, never by a
    // count: settling twice (or after another program did) changes nothing.
    const auto settle = [&held, &r, move, booked](FormCounterRecord& c) {
        const bool named = NamedIn(c, r.id);
        const bool here = named && !SettledIn(c, r.id);
        if (booked && !named) {
            NameInBooking(c, held);
            c.PCCount += move;
            if (r.kind == Kind::MoveToQuota)
                c.QuotaCount += r.Copies;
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
        if (error)
            *error = e.description();
        return false;
    }
    if (outcome.waits || outcome.refused) {
        if (error)
            *error = outcome.waits ? CopyBooking::BusyText() : CopyBooking::NoCopiesLeftText();
        return false;
    }
    debts().removeAll(id);
    if (outcome.saved) {
        using SettlementNotes::Decision;
        Remove(id, booked ? Decision::Booked : r.kind == Kind::MoveToQuota ? Decision::GivenBack
                                                                           : Decision::NotBooked);
    } else {
        // The booking waits in memory: the record goes once it is saved.
        MarkBookedUnsaved(id);
    }
    return true;
}

void Reset()
{
    memory() = Memory();
    debts().clear();
}

} // namespace TransferRecords
