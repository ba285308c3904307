#pragma once

#include "datastore/ComputerMemory.h"
#include "datastore/FileErrors.h"
#include "datastore/Logging.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"
#include "platform/WindowThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

/// What the stores of work in flight (paid outputs, `OutputRecords`; quota
/// transfers, `TransferRecords`) share: a file several programs of a data
/// folder change, each under the file's lock and on the file as it is then,
/// and the evidence a run reads when it finds its own record gone.
///
/// Whoever settles another run's record takes it out and writes a settled
/// entry for that run (`SettlementNotes::Settled`: the id, the owner, what was
/// decided and by whom) in the same write. The entry stays while the run
/// could still wake and look: it goes when that run has read it, when its
/// owner is provably gone for good (`provablyGone`), or, past
/// SettlementNotes::kMaxSettled, the oldest first.
///
/// Every file belongs to a line of writes (`Content::lineage`) and counts the
/// writes of its line (`Content::sequence`): a write that read the file whole
/// keeps its line and counts one more; a store made anew (none yet, a damaged
/// or lost file, one of an older layout) starts a new line. So a run that
/// finds its record missing tells apart:
/// - a settled entry names it: settled, and how;
/// - the file is of the line in which the run last saw it, and written since:
///   a write of that line took it out, and only a settlement does: settled
///   (how is no longer known once its entry went);
/// - the file was made anew since, or an older copy of it stands in its
///   place (`ComputerMemory` says so at a start too): its evidence is not in it. A
///   note of an older program, or (outputs) the list naming the settlement,
///   still says it was settled; otherwise nothing tells, and the run puts the
///   record back marked lost and takes no step that cannot be undone
///   (`Standing::Undecided`). Records a program restores over a lost file are
///   marked so as well: it cannot know what was settled after it last read
///   the file.
/// No answer is ever read from a note or an entry that is missing. A store is
/// the window's thread's: its reads and changes check
/// (`platform::WindowThread::expect`).
namespace RecordStore {

template <class Traits>
class Store;

/// A record as its store's file holds it, handed out only under the store's
/// lock while it stands (`Store::whileStanding`, `Store::whileOnFile`) and
/// alive only for that hold: every booking that rests on a record names it
/// through this, so a booking outside the lock does not compile, and its
/// record is settled in the same hold (`Store::close`).
template <class Record>
class Held {
public:
    const Record& record() const { return m_record; }
    auto id() const { return idOf(m_record); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    template <class>
    friend class Store;
    explicit Held(const Record& record)
        : m_record(record)
    {
    }
    Record m_record;
};

/// A store's file as it is read and written.
template <class Record>
struct Content {
    /// The line of writes the file belongs to (above): when it was started
    /// (ms since 1970, the starting computer's clock) in its upper bits, 16
    /// random bits below; 0 for a file of a layout that kept none.
    quint64 lineage = 0;
    /// The writes of its line so far.
    quint64 sequence = 0;
    QList<Record> records;
    QList<SettlementNotes::Settled> settled;

    bool operator==(const Content&) const = default;
};

/// Where a run's own record stands when it is about to act on it.
enum class Standing {
    Stands,           ///< on file, this run's and undecided: the step may be taken
    SettledElsewhere, ///< another program settled it, or took the run over: not this run's any more
    Undecided,        ///< the evidence went with a lost file: the record is on file marked lost; no step
                      ///< that cannot be undone is taken, it waits to be settled by other means
    Unknown,          ///< the store could not be locked, read or written: not confirmed
};

/// What another program did with a run's record (`Standing::SettledElsewhere`):
/// nothing when it took the run over and the record waits on file to be settled.
using Decided = std::optional<SettlementNotes::Settlement>;

/// A new line of writes, started now.
quint64 newLineage();

/// Whether the run can never look at its records again: a process of this
/// boot of this computer that no longer runs with that start, a run that
/// named no owner, or an earlier boot of this computer that has not beaten
/// since this boot began. Never a silent run of another computer (it may be a
/// suspended laptop) nor one this program cannot look at.
bool provablyGone(const ProcessOwner& owner);

/// Drops the entries of owners provably gone; past kMaxSettled, the oldest too.
void prune(QList<SettlementNotes::Settled>& settled);

/// What stands at a store's name: nothing, the program's kind of file, or
/// something else (a link, a pipe, a folder, a device; or nothing can be
/// seen there), which is neither read nor ever written over.
enum class AtName { Nothing,
                    File,
                    Other };
AtName atName(const QString& path);

/// A moment in which a run of |store|'s record |id| goes on after another
/// program may have acted on the record (a suspended laptop, SIGSTOP):
/// transfers at the end of every Add (the record on file, before the run acts
/// on it) and at the start of every Confirm and WhileStanding, before the
/// store's lock is taken; outputs after every Update that wrote the record.
/// The run's `StoreSwitches::runPause` is called there, if any: a test plays
/// there what another program of the data folder did meanwhile, as a separate
/// process or through the store's own functions. While none is set, each call
/// pays one look at the run's switches.
void pauseRun(SettlementNotes::Store store, quint64 id);

/// One store. |Traits| names the record type and says how the file is found,
/// locked, read, written and kept beside when damaged, how a record is marked
/// lost, and what this computer remembers of the file's line (`ComputerMemory`).
/// One instance per program (the store's own source holds it).
template <class Traits>
class Store {
public:
    using Record = typename Traits::Record;
    using Id = decltype(idOf(std::declval<const Record&>()));
    using FileContent = Content<Record>;

    /// What a read under the lock found.
    enum class Found {
        Whole, ///< the file as it is (none yet: no records)
        Lost,  ///< damaged or gone since this program knew it: what is known stands in, marked lost
        /// An older copy of the file than this computer last read or wrote
        /// (`ComputerMemory`): what this program knows stands in, marked lost,
        /// or, where it knows nothing yet (a start), the copy's records,
        /// each marked lost; the next write starts a new line.
        Older,
        Failed, ///< not readable for another reason: neither judged nor written
    };
    /// A change that its step declined: the file is left as it is.
    static constexpr int kNotChanged = -1;

    /// The file as this program last read or wrote it (empty before). A
    /// change the disk refused may be kept in it for the next write, which
    /// takes it while the file holds the bytes it held then.
    const FileContent& known() const { return m_known; }
    FileContent& memory() { return m_known; }

    /// Forgets everything (a new run; another data folder).
    void reset() { *this = Store(); }

    /// Reads the file under its lock (the caller holds it).
    Found read(FileContent& out)
    {
        platform::WindowThread::expect(Q_FUNC_INFO);
        const QString path = Traits::file();
        if (m_file != path)
            reset();
        const AtName at = Traits::atName(path);
        if (at == AtName::Nothing) {
            // A file this program read or wrote does not go by itself:
            // another start kept it beside as damaged.
            out = knows() ? restorable() : FileContent();
            return knows() ? Found::Lost : Found::Whole;
        }
        if (at == AtName::Other) {
            qCWarning(lcDatastore) << "store" << path << "is no file of the program; it is left as it is";
            m_failure = FileErrors::PathFileAccess;
            return Found::Failed;
        }
        const QByteArray bytes = Traits::bytesOf(path);
        if (knows() && !bytes.isEmpty() && bytes == m_bytes) {
            out = m_known;
            return Found::Whole;
        }
        FileContent read;
        const int r = Traits::read(path, read);
        if (r == 0) {
            if (Traits::ageOf({read.lineage, read.sequence}) == ComputerMemory::Age::Older) {
                qCWarning(lcDatastore) << "store" << path << "is an older copy than this computer last read or wrote;"
                                       << "its records decide nothing";
                if (knows()) {
                    out = restorable();
                } else {
                    out = read;
                    for (Record& rec : out.records)
                        Traits::markLost(rec);
                }
                return Found::Older;
            }
            Traits::freshlyRead(read, path);
            remember(read, bytes);
            out = read;
            return Found::Whole;
        }
        if (!Traits::isDamaged(r)) {
            qCWarning(lcDatastore) << "store" << path << "not read, error" << r << "; it is left as it is";
            m_failure = r;
            return Found::Failed;
        }
        Traits::keepDamaged(path);
        // The user was told: its absence is not told again.
        Traits::noteGone();
        out = restorable();
        return Found::Lost;
    }

    /// Every change: under the file's lock, on the file as it is now, so that
    /// what other programs wrote meanwhile stays. |apply| returns false to
    /// leave the file as it is (kNotChanged). 0 or the error number; on a
    /// failure the file and what is known are unchanged.
    int change(const std::function<bool(FileContent&, Found)>& apply)
    {
        platform::WindowThread::expect(Q_FUNC_INFO);
        const typename Traits::Lock lock(Traits::file());
        if (!lock.held())
            return FileErrors::PathFileAccess;
        FileContent content;
        const Found found = read(content);
        if (found == Found::Failed)
            return m_failure;
        content.records.removeIf([this](const Record& r) { return m_pending.contains(idOf(r)) && !isOthers(r); });
        if (!apply(content, found))
            return kNotChanged;
        const int r = write(content, found);
        if (r == 0)
            m_pending.clear();
        return r;
    }

    /// What `removeOwn` did.
    struct Removal {
        int error = 0;       ///< 0, kNotChanged or the error number of the write
        bool others = false; ///< another run's record: it stays, to leave only with its settlement
    };
    /// Takes this run's own record |id| out of the file. Another run's stays:
    /// it leaves only with its settlement (`close`). |writeIfAbsent|: write
    /// the file all the same when the record is not on it (over a lost file,
    /// what is known goes back on file then).
    Removal removeOwn(Id id, bool writeIfAbsent)
    {
        Removal out;
        out.error = change([&](FileContent& content, Found) {
            for (qsizetype i = 0; i < content.records.size(); ++i) {
                if (idOf(content.records.at(i)) != id)
                    continue;
                out.others = isOthers(content.records.at(i));
                if (out.others)
                    return false;
                content.records.removeAt(i);
                return true;
            }
            return writeIfAbsent;
        });
        return out;
    }

    /// This run's own record whose removal the disk refused: forgotten now
    /// and left out of every later write.
    void leaveOut(Id id)
    {
        m_pending.insert(id);
        m_known.records.removeIf([id](const Record& r) { return idOf(r) == id; });
    }

    /// Whether |record| is another run's (one that names no owner is nobody's).
    static bool isOthers(const Record& record)
    {
        const ProcessOwner& owner = Traits::ownerOf(record);
        return !owner.computer.isEmpty() && !(owner == ProcessOwner::self());
    }

    /// This run's records in flight as last written: they stand until this
    /// run settles them or evidence says another program did.
    void noteOwn(const Record& record) { m_own.insert(idOf(record), record); }
    /// The same for a record already noted: its latest state.
    void refreshOwn(const Record& record)
    {
        if (m_own.contains(idOf(record)))
            m_own.insert(idOf(record), record);
    }
    void forgetOwn(Id id) { m_own.remove(id); }
    bool isOwn(Id id) const { return m_own.contains(id); }

    /// Takes |id| out of |content| (a change's step); another run's record
    /// leaves a settled entry for its run, so the one write holds both.
    static void settleIn(FileContent& content, Id id, const SettlementNotes::Settlement& what)
    {
        for (qsizetype i = 0; i < content.records.size(); ++i) {
            const Record& r = content.records.at(i);
            if (idOf(r) != id)
                continue;
            if (isOthers(r)) {
                content.settled.removeIf([id](const SettlementNotes::Settled& s) { return s.id == quint64(id); });
                content.settled.append({quint64(id), Traits::ownerOf(r), what, QDateTime::currentMSecsSinceEpoch()});
            }
            content.records.removeAt(i);
            return;
        }
    }

    /// Settles the held record: out of the store, with its settled entry for
    /// another run's, in one write in the hold that handed it out. 0 or the
    /// error number (the record stays then).
    int close(const Held<Record>& held, const SettlementNotes::Settlement& what)
    {
        const Id id = held.id();
        const int r = change([&](FileContent& content, Found) {
            settleIn(content, id, what);
            return true;
        });
        if (r == 0) {
            m_removed.insert(id);
            if (!isOthers(held.record()))
                m_own.remove(id);
        }
        return r;
    }
    /// Ids this program took out: a copy of the file read before (another
    /// program's memory, written over a lost file) must not bring them back.
    void removedHere(Id id) { m_removed.insert(id); }

    /// Judges this run's record |id| in |content| (a change's step): see the
    /// namespace. Puts a record missing without evidence back marked lost,
    /// and takes out this run's settled entry once read; *write says whether
    /// |content| changed.
    Standing judgeOwn(FileContent& content, Id id, Decided* decided, bool* write)
    {
        *write = false;
        const ProcessOwner self = ProcessOwner::self();
        for (const Record& r : std::as_const(content.records)) {
            if (idOf(r) != id)
                continue;
            // Decided by a start, or of another run: no longer this run's.
            if (!(Traits::ownerOf(r) == self))
                return Standing::SettledElsewhere;
            if (Traits::isLost(r))
                return Standing::Undecided;
            return Traits::standsForOwner(r) ? Standing::Stands : Standing::SettledElsewhere;
        }
        const auto settled = [&](const SettlementNotes::Settlement& what) {
            m_learned.insert(id, what);
            m_own.remove(id);
            if (decided)
                *decided = what;
            return Standing::SettledElsewhere;
        };
        for (qsizetype i = 0; i < content.settled.size(); ++i) {
            const SettlementNotes::Settled& s = content.settled.at(i);
            if (s.id == quint64(id) && s.owner == self) {
                const SettlementNotes::Settlement what = s.what;
                // Read by the only run it was for.
                content.settled.removeAt(i);
                *write = true;
                return settled(what);
            }
        }
        if (m_learned.contains(id))
            return settled(m_learned.value(id));
        if (!m_own.contains(id))
            return Standing::Unknown;
        if (takenOutSince(content, id))
            return settled({});
        // The file was made anew since this run last saw its record.
        const SettlementNotes::OlderNote note = SettlementNotes::FindOlder(self, Traits::noteStore, quint64(id));
        if (note.is == SettlementNotes::OlderNote::Is::Present)
            return settled({note.decision, SettlementNotes::By::Unknown});
        Record back = m_own.value(id);
        if (Traits::settledByEvidence(back))
            return settled({SettlementNotes::Decision::GivenBack, SettlementNotes::By::Unknown});
        qCWarning(lcDatastore) << "record" << id << "missing from" << Traits::file()
                               << "made anew since; nothing tells whether it was settled: put back undecided";
        Traits::markLost(back);
        m_own.insert(id, back);
        content.records.append(back);
        *write = true;
        return Standing::Undecided;
    }

    /// Confirms this run's record |id| under the file's lock and, while it
    /// stands, runs |act| with it before the lock is let go. *decided says
    /// what another program decided (Standing::SettledElsewhere).
    Standing whileStanding(Id id, const std::function<void(const Held<Record>&)>& act, Decided* decided)
    {
        if (decided)
            decided->reset();
        // Held from the check to the act's end: a start that takes this run
        // for gone settles its records under this lock, so none is settled between.
        const typename Traits::Lock lock(Traits::file());
        if (!lock.held())
            return Standing::Unknown;
        Standing standing = Standing::Unknown;
        std::optional<Record> found;
        const int r = change([&](FileContent& content, Found how) {
            bool write = false;
            standing = judgeOwn(content, id, decided, &write);
            for (const Record& rec : std::as_const(content.records)) {
                if (idOf(rec) == id)
                    found = rec;
            }
            // Over a lost file (or an older copy) the records known go back on file at once.
            return write || how == Found::Lost || how == Found::Older;
        });
        // What was read stands; a record that could not be put back is not confirmed.
        if (r != 0 && r != kNotChanged && standing != Standing::SettledElsewhere)
            return Standing::Unknown;
        if (standing == Standing::Stands && act && found)
            act(Held<Record>(*found));
        return standing;
    }

    /// Runs |act| with record |id| as the file holds it, under the file's
    /// lock, when it is on file and |may| allows it. False otherwise, or when
    /// the file could not be locked or read.
    bool whileOnFile(Id id, const std::function<bool(const Record&)>& may,
                     const std::function<void(const Held<Record>&)>& act)
    {
        const typename Traits::Lock lock(Traits::file());
        if (!lock.held())
            return false;
        FileContent content;
        if (read(content) != Found::Whole)
            return false;
        for (const Record& r : std::as_const(content.records)) {
            if (idOf(r) == id && !m_pending.contains(id) && (!may || may(r))) {
                act(Held<Record>(r));
                return true;
            }
        }
        return false;
    }

    /// How record |id|, no longer on file, left it as far as this program
    /// can tell (the file read under the caller's lock): its settled entry;
    /// taken out by a write of the line in which this program last saw it;
    /// a note of an older program. Nothing when the file was made anew since
    /// and nothing says who settled it.
    std::optional<SettlementNotes::Settlement> settlementOf(const FileContent& content, Id id,
                                                            const ProcessOwner& owner) const
    {
        for (const SettlementNotes::Settled& s : content.settled) {
            if (s.id == quint64(id))
                return s.what;
        }
        if (takenOutSince(content, id))
            return SettlementNotes::Settlement {};
        const SettlementNotes::OlderNote note = SettlementNotes::FindOlder(owner, Traits::noteStore, quint64(id));
        if (note.is == SettlementNotes::OlderNote::Is::Present)
            return SettlementNotes::Settlement {note.decision, SettlementNotes::By::Unknown};
        return std::nullopt;
    }

    /// For a record this program knows (|known|, as it last read it, of any
    /// run) and may settle: runs |act| with it as the file holds it, under the
    /// file's lock. One gone from the file is settled elsewhere where
    /// evidence says so (`settlementOf`; *decided then says how); where the
    /// file was made anew since and nothing says so, it goes back on file
    /// marked lost first, and |act| runs with it. Stands when |act| ran;
    /// Unknown when the file could not be locked, read or written.
    Standing whileKnown(const Record& known, const std::function<void(const Held<Record>&)>& act, Decided* decided)
    {
        if (decided)
            decided->reset();
        const Id id = idOf(known);
        const typename Traits::Lock lock(Traits::file());
        if (!lock.held())
            return Standing::Unknown;
        Standing standing = Standing::Unknown;
        std::optional<Record> found;
        const int r = change([&](FileContent& content, Found how) {
            for (const Record& rec : std::as_const(content.records)) {
                if (idOf(rec) == id && !m_pending.contains(id))
                    found = rec;
            }
            const bool wasOnFile = found.has_value();
            if (!found) {
                if (const std::optional<SettlementNotes::Settlement> what
                    = settlementOf(content, id, Traits::ownerOf(known))) {
                    if (decided)
                        *decided = *what;
                    standing = Standing::SettledElsewhere;
                    return false;
                }
                qCWarning(lcDatastore) << "record" << id << "missing from" << Traits::file()
                                       << "made anew since; put back undecided to be settled";
                Record back = known;
                Traits::markLost(back);
                content.records.append(back);
                found = back;
            }
            standing = Standing::Stands;
            return !wasOnFile || how == Found::Lost || how == Found::Older;
        });
        if (r != 0 && r != kNotChanged)
            return standing == Standing::SettledElsewhere ? standing : Standing::Unknown;
        if (standing == Standing::Stands && act && found)
            act(Held<Record>(*found));
        return standing;
    }

private:
    /// Where this program last saw a record on file.
    struct Seen {
        quint64 lineage = 0;
        quint64 sequence = 0;
    };

    bool knows() const { return m_file == Traits::file() && !m_bytes.isEmpty(); }

    // Whether record |id|, missing from |content|, was taken out by a write
    // of the line in which this program last saw it (a record never seen on
    // file counts so): only a settlement takes a record out.
    bool takenOutSince(const FileContent& content, Id id) const
    {
        const auto seen = m_seenIn.constFind(id);
        return seen == m_seenIn.cend() || (seen->lineage == content.lineage && seen->sequence < content.sequence);
    }

    int write(FileContent& content, Found found)
    {
        if (found == Found::Lost || found == Found::Older || content.lineage == 0) {
            content.lineage = newLineage();
            content.sequence = 0;
        }
        ++content.sequence;
        prune(content.settled);
        const QString path = Traits::file();
        const int r = Traits::write(path, content);
        if (r != 0)
            return r;
        remember(content, Traits::bytesOf(path));
        return 0;
    }

    void remember(const FileContent& content, const QByteArray& bytes)
    {
        m_file = Traits::file();
        m_known = content;
        m_bytes = bytes;
        Traits::noteLine({content.lineage, content.sequence});
        QSet<Id> onFile;
        for (const Record& r : content.records) {
            const Id id = idOf(r);
            onFile.insert(id);
            m_seenIn.insert(id, {content.lineage, content.sequence});
            if (m_own.contains(id) && Traits::ownerOf(r) == ProcessOwner::self())
                m_own.insert(id, r);
        }
        // Taken out by a later write of the line it was seen in: settled, as a
        // record never seen would be taken; only those lost with a file are kept.
        for (auto it = m_seenIn.begin(); it != m_seenIn.end();) {
            if (!onFile.contains(it.key()) && it->lineage == content.lineage && it->sequence < content.sequence)
                it = m_seenIn.erase(it);
            else
                ++it;
        }
    }

    // What this program knows of the records, standing in for a lost file,
    // each marked lost: its own as last written and those of runs still
    // going. A record of a run that is gone may have been settled since it
    // was read here; brought back it would be settled again.
    FileContent restorable() const
    {
        FileContent kept;
        kept.settled = m_known.settled;
        const ProcessOwner self = ProcessOwner::self();
        QSet<Id> taken;
        for (const Record& r : m_known.records) {
            const Id id = idOf(r);
            if (m_removed.contains(id) || m_pending.contains(id)
                || (!m_own.contains(id) && !(Traits::ownerOf(r) == self) && Traits::goneNow(r)))
                continue;
            Record back = m_own.value(id, r);
            Traits::markLost(back);
            kept.records.append(back);
            taken.insert(id);
        }
        for (auto it = m_own.cbegin(); it != m_own.cend(); ++it) {
            if (taken.contains(it.key()) || m_removed.contains(it.key()))
                continue;
            Record back = it.value();
            Traits::markLost(back);
            kept.records.append(back);
        }
        return kept;
    }

    QString m_file;
    FileContent m_known;
    QByteArray m_bytes;
    int m_failure = FileErrors::PathFileAccess;
    QHash<Id, Record> m_own;
    QHash<Id, Seen> m_seenIn;
    QHash<Id, SettlementNotes::Settlement> m_learned;
    QSet<Id> m_removed;
    QSet<Id> m_pending;
};

} // namespace RecordStore
