#include "datastore/OutputRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ComputerMemory.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FormCounterRecord.h"
#include "datastore/Logging.h"
#include "datastore/OutputEvidence.h"
#include "datastore/ProgramState.h"
#include "datastore/RecordStore.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/UserRecord.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/WindowThread.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputRecords {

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

bool settledInList(const Record& record);

const QString& damagedText()
{
    static const QString text = QStringLiteral("Die Liste der laufenden Ausgaben konnte nicht gelesen werden.");
    return text;
}

// How the shared store code keeps this store's file.
struct Keeping {
    using Record = OutputRecords::Record;
    using Lock = StoreLock;
    static constexpr SettlementNotes::Store noteStore = SettlementNotes::Store::Outputs;

    static QString file() { return File(); }
    static RecordStore::AtName atName(const QString& path) { return RecordStore::atName(path); }
    static ComputerMemory::Age ageOf(const ComputerMemory::Line& line)
    {
        return ComputerMemory::ageOf(noteStore, line);
    }
    static void noteLine(const ComputerMemory::Line& line) { ComputerMemory::noteLine(noteStore, line); }
    static void noteGone() { ComputerMemory::noteGone(noteStore); }
    static QByteArray bytesOf(const QString& path) { return StoreMerge::bytesOf(path); }
    static int read(const QString& path, Content& out)
    {
        QByteArray bytes;
        if (!readOutputsFile(path, bytes))
            return FileErrors::PathFileAccess;
        return decode(bytes, out) == 0 ? 0 : FileErrors::InvalidFileFormat;
    }
    static bool isDamaged(int error) { return error == FileErrors::InvalidFileFormat; }
    // Never written over: kept beside first, as every store is.
    static void keepDamaged(const QString& path) { EncryptedDataFile::keepDamagedAndReport(path, damagedText()); }
    static int write(const QString& path, const Content& content)
    {
        int error = 0;
        if (platform::AtomicFile::writeAll(path, encode(content), platform::AtomicFile::Sync::Yes, &error))
            return 0;
        return error ? error : FileErrors::PathFileAccess;
    }
    static void freshlyRead(const Content&, const QString&) {}
    static const ProcessOwner& ownerOf(const Record& r) { return r.owner; }
    static bool goneNow(const Record& r) { return ownerGone(r); }
    static bool isLost(const Record& r) { return r.lost; }
    static void markLost(Record& r) { r.lost = true; }
    static bool standsForOwner(const Record&) { return true; }
    // A give-back of its copies booked ahead names its settlement in the list.
    static bool settledByEvidence(const Record& r) { return settledInList(r); }
};

using Keeper = RecordStore::Store<Keeping>;

Keeper& store()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return platform::runObject<Keeper>();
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
CopyBooking::Outcome bookFor(const Held& held, qint32 copies, double stamp)
{
    CopyBooking::Outcome outcome;
    try {
        outcome = bookInListOf(held.record(), [copies, stamp, &held](FormCounterRecord& r) {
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

// Replaces record.Id on file, whoever's it is; 0, Keeper::kNotChanged when it
// is not on file, or the error number.
int replace(const Record& record)
{
    return store().change([&record](Content& content, Keeper::Found) {
        for (Record& r : content.records) {
            if (r.Id == record.Id) {
                // A record put back undecided stays so.
                const bool lost = r.lost;
                r = record;
                r.lost = r.lost || lost;
                return true;
            }
        }
        return false;
    });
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
    record.lost = false;
    const Record added = record;
    const int r = store().change([&added](Content& content, Keeper::Found) {
        content.records.append(added);
        return true;
    });
    if (r != 0)
        return false;
    store().noteOwn(added);
    return true;
}

bool Update(const Record& record, Standing* standing)
{
    Standing result = Standing::Unknown;
    bool written = false;
    if (store().isOwn(record.Id)) {
        // Put back, if it must be, as this run knows it now.
        store().refreshOwn(record);
        result = store().whileStanding(
            record.Id, [&](const Held&) { written = replace(record) == 0; }, nullptr);
    } else {
        // Another run's, resolved by this program under the file's lock.
        const int r = replace(record);
        written = r == 0;
        result = r == Keeper::kNotChanged ? Standing::SettledElsewhere : Standing::Unknown;
    }
    if (standing)
        *standing = written ? Standing::Stands : result == Standing::Stands ? Standing::Unknown
                                                                            : result;
    if (written)
        RecordStore::pauseRun(SettlementNotes::Store::Outputs, record.Id);
    return written;
}

Standing Confirm(const Record& record)
{
    return WhileStanding(record, {});
}

bool Remove(quint64 id)
{
    store().forgetOwn(id);
    store().removedHere(id);
    // Not on file: written all the same, as before, over a lost file.
    const Keeper::Removal removal = store().removeOwn(id, true);
    if (removal.others)
        qCWarning(lcDatastore) << "Ausgabe" << id << "gehört einem anderen Programm: nicht ohne ihren Abschluss entfernt";
    return removal.error == 0;
}

bool Close(const Held& held, const SettlementNotes::Settlement& what)
{
    const int r = store().close(held, what);
    if (r != 0)
        qCWarning(lcDatastore) << "Ausgabe" << held.id() << "abgeschlossen, aber nicht geschrieben, Fehler" << r;
    return r == 0;
}

QList<Record> Load()
{
    if (!QFileInfo(File()).isFile())
        return {};
    const StoreLock lock(File());
    Content content;
    if (!lock.held()) {
        // Held elsewhere for longer than a wait: read as it is, nothing kept beside.
        QByteArray bytes;
        return readOutputsFile(File(), bytes) && decode(bytes, content) == 0 ? content.records : QList<Record>();
    }
    // A file that does not read is kept beside and reported.
    return store().read(content) == Keeper::Found::Whole ? content.records : QList<Record>();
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
    // meanwhile waits, and finds it settled. A record put back is put back as
    // this run knows it now.
    store().refreshOwn(record);
    return store().whileStanding(record.Id, act, nullptr);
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
    if (standing == Standing::Undecided)
        return GiveBackResult::Undecided;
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

namespace {

// What an older copy's record of a run that is gone shows of itself.
enum class OlderVerdict {
    /// The lists show it settled, or never booked: nothing is left to do.
    Done,
    /// Its booking ahead is named and no settlement: nobody settled it. Its
    /// evidence does not age with the copy (a PDF output's file), so it is
    /// judged as a record left in the file as it is now.
    AsLeftOver,
    /// Nothing tells what became of it: what the copy holds of it may be
    /// older than what it did (a print's printouts so far).
    Unclear,
};

OlderVerdict judgeOlder(const Record& record, const std::function<bool(const QString& target)>& pdfComplete)
{
    CopyBooking::Refresh(record.list);
    if (!CopyBooking::KnownFromFile(record.list))
        return OlderVerdict::Unclear;
    if (record.BookedAhead <= 0 || !record.namedInBooking) {
        // A run that booked once its output was through: booked, or its
        // output may have come out since the copy was taken.
        return bookedBefore(record) ? OlderVerdict::Done : OlderVerdict::Unclear;
    }
    if (listNames(record, settlementOf(record.Id)))
        return OlderVerdict::Done;
    if (listNames(record, record.Id)) {
        if (record.kind == Kind::Pdf)
            return OlderVerdict::AsLeftOver;
        // Printouts only grow: all it booked came out already in the copy.
        return CopiesOut(record, pdfComplete) >= record.BookedAhead ? OlderVerdict::Done : OlderVerdict::Unclear;
    }
    // Named nowhere: never booked, so nothing of it went out; unless later
    // bookings of the form pushed its name out.
    const FormCounterList* list = listOf(record);
    QString names;
    for (const FormCounterRecord& r : list ? list->Items : QList<FormCounterRecord>()) {
        if (r.FormID == record.FormID)
            names = r.ReservedText3;
    }
    return OutputEvidence::absenceProves(names, record.Id) ? OlderVerdict::Done : OlderVerdict::Unclear;
}

// A start's look at the file itself: gone since this computer knew it,
// unreadable, or an older copy. A record resurrected with an older copy may
// have been settled since, so its own fields decide nothing: what the forms'
// lists name of it does (`judgeOlder`). Those done or unclear are settled
// here, the unclear ones told; those still to judge stay for the start's
// resolution. The list read whole as it then is; nothing when it could not be
// read.
std::optional<QList<Record>> lookAtTheFile(AtStart& at, const std::function<bool(const QString& target)>& pdfComplete)
{
    switch (RecordStore::atName(File())) {
    case RecordStore::AtName::Nothing:
        if (ComputerMemory::knew(SettlementNotes::Store::Outputs)) {
            qCWarning(lcDatastore) << "Liste der laufenden Ausgaben fehlt, obwohl dieser Computer sie kannte:" << File();
            at.gone = true;
            ComputerMemory::noteGone(SettlementNotes::Store::Outputs);
        }
        return QList<Record>();
    case RecordStore::AtName::Other:
        ReportUnreadable();
        at.unreadable = true;
        return std::nullopt;
    case RecordStore::AtName::File:
        break;
    }
    const StoreLock lock(File());
    if (!lock.held())
        return std::nullopt;
    const int r = store().change([&](Content& content, Keeper::Found found) {
        if (found != Keeper::Found::Older)
            return false;
        at.older = true;
        at.olderDone.clear();
        at.olderUnclear.clear();
        for (const Record& rec : std::as_const(content.records)) {
            if (!ownerGone(rec))
                continue;
            switch (judgeOlder(rec, pdfComplete)) {
            case OlderVerdict::AsLeftOver: continue;
            case OlderVerdict::Done: at.olderDone.append(rec); break;
            case OlderVerdict::Unclear: at.olderUnclear.append(rec); break;
            }
            Keeper::settleIn(content, rec.Id, {SettlementNotes::Decision::Settled, SettlementNotes::By::Start});
        }
        // Written as a new line: the copy's line never decides again.
        return true;
    });
    if (r != 0 && r != Keeper::kNotChanged) {
        // Not read, or the older copy's settlement not written: nothing is
        // decided now. A file this user cannot read is told.
        QByteArray bytes;
        if (!at.older && !readOutputsFile(File(), bytes)) {
            ReportUnreadable();
            at.unreadable = true;
        }
        at.olderDone.clear();
        at.olderUnclear.clear();
        return std::nullopt;
    }
    if (at.older)
        qCWarning(lcDatastore) << "Liste der laufenden Ausgaben ist eine ältere Kopie;" << at.olderDone.size()
                               << "Ausgaben nach den Listen abgeschlossen," << at.olderUnclear.size()
                               << "ungeklärt ohne Buchung";
    return Load();
}

// The form's name as its list holds it; its number where the list does not.
QString formNameOf(const Record& record)
{
    if (const FormCounterList* list = listOf(record)) {
        for (const FormCounterRecord& r : list->Items) {
            if (r.FormID == record.FormID && !r.FormName.trimmed().isEmpty())
                return r.FormName.trimmed();
        }
    }
    return QString::number(record.FormID);
}

} // namespace

void ReportUnreadable()
{
    EncryptedDataFile::reportUnreadable(
        File(), damagedText(),
        QStringLiteral("Bezahlte Ausgaben, die darin vermerkt sind, bleiben offen, und Ferrovant beginnt keine neue, "
                       "solange die Datei nicht gelesen werden kann."));
}

QString GoneText()
{
    return QStringLiteral("Die Liste der laufenden Ausgaben\r\n") + File()
        + QStringLiteral("\r\nfehlt, obwohl Ferrovant sie auf diesem Computer zuletzt gelesen oder geschrieben hat. "
                         "Ausdrucke und PDF-Ausgaben, die darin vermerkt waren, kann Ferrovant nicht mehr abschließen: "
                         "Exemplare, die sie vorab gebucht hatten, bleiben gebucht. Bitte prüfen Sie die Zähler Ihrer "
                         "Formulare.");
}

QString OlderText(qsizetype done, const QList<Record>& unclear)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Die Liste der laufenden Ausgaben") + crlf + File() + crlf
        + QStringLiteral("ist eine ältere Fassung als die, die Ferrovant auf diesem Computer zuletzt gelesen oder "
                         "geschrieben hat: Eine ältere Kopie der Datei (etwa aus einer Sicherung) steht an ihrer Stelle. "
                         "Ausgaben, die darin noch offen stehen, schließt Ferrovant nur so ab, wie es die Zähler der "
                         "Formulare belegen");
    text += done == 0 ? QStringLiteral(".")
                      : QStringLiteral("; ") + QString::number(done)
            + (done == 1 ? QStringLiteral(" Ausgabe war danach schon abgeschlossen.")
                         : QStringLiteral(" Ausgaben waren danach schon abgeschlossen."));
    if (!unclear.isEmpty()) {
        text += crlf + crlf
            + QStringLiteral("Bei diesen Ausgaben lässt sich nicht feststellen, ob alles, was vorab gebucht wurde, "
                             "herausgekommen ist. Ferrovant hat für sie nichts gebucht und nichts zurückgebucht:")
            + crlf;
        for (const Record& r : unclear) {
            const qint32 booked = std::max(r.BookedAhead, 0);
            text += crlf + kindText(r.kind) + QStringLiteral(" des Formulars ") + formNameOf(r);
            if (booked > 0)
                text += QStringLiteral(": ")
                    + (booked == 1 ? QStringLiteral("1 Exemplar") : QString::number(booked) + QStringLiteral(" Exemplare"))
                    + QStringLiteral(" vorab gebucht");
        }
    }
    return text + crlf + crlf + QStringLiteral("Bitte prüfen Sie die Zähler Ihrer Formulare.");
}

QList<std::pair<Record, Outcome>> ResolveLeftOver(const std::function<bool(const QString& target)>& pdfComplete,
                                                  AtStart* found)
{
    AtStart at;
    const std::optional<QList<Record>> onFile = lookAtTheFile(at, pdfComplete);
    QList<std::pair<Record, Outcome>> done;
    for (const Record& seen : onFile.value_or(QList<Record>())) {
        // An output still under way in another program of this data folder.
        if (!ownerGone(seen))
            continue;
        // Another program starting now may resolve it too: under the lock,
        // only a record still on file is resolved, and it goes before the
        // lock is given up. Judged again then: while this start waited for
        // the lock, the run may have woken (a laptop resumed) and be printing.
        std::optional<std::pair<Record, Outcome>> resolved;
        store().whileOnFile(seen.Id, &ownerGone, [&](const Held& held) {
            Record record = held.record();
            // The copies on this PC as the files hold them now.
            CopyBooking::Refresh(record.list);
            // A list that did not read cannot say whether this output was booked:
            // judged against an empty table it would be dropped and its copy
            // freed. It stays, a debt, until its list reads.
            if (!CopyBooking::KnownFromFile(record.list)) {
                qCWarning(lcDatastore).noquote() << kindText(record.kind) << "von Formular" << record.FormID
                                                 << "bleibt offen: die Liste seiner Exemplare ist nicht lesbar";
                resolved = {record, Outcome::NotBookedYet};
                return;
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
            } else if (record.BookedAhead > 0 && record.namedInBooking) {
                // Its booking ahead is not named: it never reached the list,
                // and nothing went out before it; or later bookings of the form
                // pushed its name out, and it stands booked. Either way nothing
                // is booked now: evidence that it came out (a complete PDF)
                // would book it a second time.
                outcome = Outcome::NothingUsed;
            } else if (bookedBefore(record)) {
                outcome = Outcome::AlreadyBooked;
            } else {
                // Nothing of it reached the list: what came out is booked now.
                copies = CopiesOut(record, pdfComplete);
            }
            if (copies < 0) {
                const CopyBooking::Outcome back = bookFor(held, copies, 0.0);
                if (!back.saved) {
                    Update(record);
                    outcome = Outcome::NotBookedYet;
                }
            } else if (copies > 0) {
                const double stamp = BinaryRecord::toOleDate(platform::now());
                const CopyBooking::Outcome booked = bookFor(held, copies, stamp);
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
            // Its settlement is done once its record left the file with it;
            // until then the next start finds it, and what was booked names it.
            if (outcome != Outcome::NotBookedYet && !Close(held, {decisionOf(outcome), SettlementNotes::By::Start}))
                outcome = Outcome::NotBookedYet;
            qCInfo(lcDatastore).noquote() << kindText(record.kind) << "von Formular" << record.FormID
                                          << "nach Programmende aufgelöst:" << int(outcome) << "gebucht" << copies;
            resolved = {record, outcome};
            // Settled at this start, unseen by the user: told once.
            if (outcome == Outcome::GivenBack || outcome == Outcome::Booked)
                at.told.append({record, outcome, std::abs(copies)});
        });
        if (resolved)
            done.append(*resolved);
    }
    if (found)
        *found = at;
    return done;
}

} // namespace OutputRecords
