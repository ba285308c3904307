// The move of paid copies back into the quota against a scripted server and
// stores: each row makes one request, booking, record write or check fail in
// its own way and checks what is booked, which transfer records remain, what
// the user is told and what the log says.
#include "clientui/QuotaMove.h"
#include "support/CasePrinter.h"
#include "support/HeldForTests.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace quota_move_run_test {

namespace {

using fvtest::PrintTo;
using QuotaMove::Answer;
using QuotaMove::Failure;
using Told = QuotaMove::Notice::Kind;

constexpr qint32 kForm = 12;
// Every case starts with 10 paid copies on this PC, so each expected pc is 10 minus what the run
// moved. For example, one purchase of 2 taken leaves 8.
constexpr qint32 kPcBefore = 10;

// Builds a purchase of form kForm. SaveAnzahl is the count the move tries to send back, and
// Kontingent is what the purchase already holds in the server's quota. A purchase with 0 copies to
// move makes no request.
UmsatzRecord purchase(qint32 id, qint32 copies, qint32 quota = 0)
{
    UmsatzRecord r;
    r.ID_Umsatz = id;
    r.ID_Formular = kForm;
    r.FormularName = QStringLiteral("A 12");
    r.SaveAnzahl = copies;
    r.Kontingent = quota;
    return r;
}

/// What the server's lists say when asked after a lost answer.
enum class Check { Silent, StillOpen, Applied, NotApplied };

// One row of the fault table. Designated initializers must keep this field order, and every field
// left out keeps its default, which means no fault at all.
struct MoveCase {
    const char* name;
    QList<UmsatzRecord> purchases;
    // The faults.
    /// The answers of the requests in the order they go out; the rest are accepted.
    QList<Answer> answers = {};
    Check check = Check::Silent;
    /// The record write that fails (1 = the first), 0 for none.
    int recordFailsAt = 0;
    bool saveFails = false;
    /// Saves fail from this booking on (1 = the first), 0 for none.
    int saveFailsFrom = 0;
    bool bookingFails = false;
    /// The list does not hold the form.
    bool formMissing = false;
    /// The move's record right before its request: SettledElsewhere as another
    /// program leaves it that settled the move "not applied" (copies back,
    /// record gone) while this run was stopped.
    TransferRecords::Standing standing = TransferRecords::Standing::Stands;
    /// The record when its copies are about to be set aside: SettledElsewhere
    /// as another program leaves it that settled the move "not applied"
    /// before anything was set aside (record gone, nothing to give back).
    TransferRecords::Standing aheadStanding = TransferRecords::Standing::Stands;
    // Expected.
    QStringList requests;
    qint32 moved;
    bool allTaken;
    Failure failure;
    /// Paid copies on this PC and the quota count the list holds afterwards.
    qint32 pc;
    qint32 quota;
    /// Records left: "open 2" / "unsaved 2" / "ahead 2" (state and copies).
    QStringList records;
    QList<Told> told;
    /// "code form copies".
    QStringList logs;
};

// Plays every outside party that carryOut reaches through the port. It keeps one form counter
// record as the list's entry, a list of transfer records with their state, and it collects the
// requests, notices and log lines so the test can compare them with the row.
class FakePort : public QuotaMove::Port {
public:
    // Only form and PC count are set here; the quota count keeps the record's own default.
    explicit FakePort(const MoveCase& c) : m_case(c)
    {
        m_record.FormID = kForm;
        m_record.PCCount = kPcBefore;
    }

    // Each request is kept as "20 id copies". Its answer is taken from the row by the request's
    // index, and once the row's answers run out, Accepted is used.
    QuotaMove::Reply send(const UmsatzRecord& p, qint32 copies) override
    {
        requests << QStringLiteral("20 %1 %2").arg(p.ID_Umsatz).arg(copies);
        const qsizetype i = requests.size() - 1;
        QuotaMove::Reply reply;
        reply.answer = i < m_case.answers.size() ? m_case.answers.at(i) : Answer::Accepted;
        return reply;
    }

    // The list argument is ignored. The answer is either nothing, when the row says the form is
    // missing, or a copy of the fake's record, so the caller's changes reach the record only
    // through book.
    std::optional<FormCounterRecord> find(CopyBooking::List, qint32 formId) override
    {
        EXPECT_EQ(formId, kForm);
        if (m_case.formMissing)
            return std::nullopt;
        return m_record;
    }

    // A failing booking returns an error before change runs, so the record stays as it was and no
    // booking is counted. Otherwise the change is applied and counted. Saved or Unsaved follows
    // saveFails and saveFailsFrom, and the result is kept in m_saved for settleRecords.
    QuotaMove::Booked book(
        CopyBooking::List, qint32 formId, const std::function<void(FormCounterRecord&)>& change) override
    {
        EXPECT_EQ(formId, kForm);
        QuotaMove::Booked b;
        if (m_case.bookingFails) {
            b.error = QStringLiteral("Fehler 7");
            return b;
        }
        change(m_record);
        b.record = m_record;
        ++m_bookings;
        m_saved = !m_case.saveFails && (m_case.saveFailsFrom == 0 || m_bookings < m_case.saveFailsFrom);
        b.result = m_saved ? QuotaMove::Booked::Result::Saved : QuotaMove::Booked::Result::Unsaved;
        return b;
    }

    // The write counter rises before the check, so a failing attempt still uses up its number. Ids
    // are the write count, so they rise from 1 and never repeat within one port. A new record
    // always starts Open.
    bool addRecord(TransferRecords::Record& record, int* error) override
    {
        if (++m_writes == m_case.recordFailsAt) {
            *error = 61;
            return false;
        }
        record.id = m_writes;
        m_records.append({record, TransferRecords::State::Open});
        return true;
    }

    // An id that is not held removes nothing.
    void removeRecord(qint64 id) override
    {
        m_records.removeIf([id](const TransferRecords::Entry& e) { return e.record.id == id; });
    }

    // Does nothing when the id is not held.
    void markBookedUnsaved(qint64 id) override
    {
        if (TransferRecords::Entry* e = entry(id))
            e->state = TransferRecords::State::BookedUnsaved;
    }

    // Drops the BookedUnsaved records only if the latest booking was saved. In the refused row
    // with saveFailsFrom 2, the give-back booking is the second and stays unsaved, so "unsaved 2"
    // remains.
    void settleRecords() override
    {
        if (m_saved)
            m_records.removeIf(
                [](const TransferRecords::Entry& e) { return e.state == TransferRecords::State::BookedUnsaved; });
    }

    // With SettledElsewhere and the record present, this acts as the other program would. It puts
    // the record's copies back on the PC, takes them out of the quota and removes the record. For
    // example, 8 and 2 go back to 10 and 0.
    TransferRecords::Standing stands(qint64 id) override
    {
        TransferRecords::Entry* e = entry(id);
        if (e && m_case.standing == TransferRecords::Standing::SettledElsewhere) {
            m_record.PCCount += e->record.Copies;
            m_record.QuotaCount -= e->record.Copies;
            removeRecord(id);
            // removeIf destroys the entry e points to. Clearing e stops its use and turns the
            // answer into SettledElsewhere.
            e = nullptr;
        }
        if (!e)
            return TransferRecords::Standing::SettledElsewhere;
        // A record still held reports the row's standing. Unknown lets carryOut meet a record it
        // cannot read.
        return m_case.standing;
    }

    TransferRecords::Standing whileStands(qint64 id,
                                          const std::function<void(const TransferRecords::Held&)>& act) override
    {
        // The first hold sets the copies aside; a later one (a give-back)
        // finds the record as this fake store holds it.
        const bool later = m_aheadDone.contains(id);
        // The id is marked before the row is consulted. A first hold that ends early still makes
        // any later call for the same id a give-back.
        m_aheadDone.insert(id);
        if (later) {
            if (!entry(id))
                return TransferRecords::Standing::SettledElsewhere;
            fvtest::withHeldTransfer(id, act);
            return TransferRecords::Standing::Stands;
        }
        // The record goes, but m_record is left alone, because nothing was set aside yet. The
        // expected pc and quota therefore stay at 10 and 0.
        if (m_case.aheadStanding == TransferRecords::Standing::SettledElsewhere)
            removeRecord(id);
        // Unknown and SettledElsewhere both return here without running act, so no copies are set
        // aside.
        if (m_case.aheadStanding != TransferRecords::Standing::Stands)
            return m_case.aheadStanding;
        fvtest::withHeldTransfer(id, act);
        return TransferRecords::Standing::Stands;
    }

    // As the resolution does with a move booked ahead: applied, its record
    // goes; not applied, its copies come back and its record goes; an open
    // one stays.
    QuotaMove::Resolution resolve(qint64 id) override
    {
        QuotaMove::Resolution out;
        // asked is false only for Silent, and open only for StillOpen.
        out.asked = m_case.check != Check::Silent;
        out.open = m_case.check == Check::StillOpen;
        TransferRecords::Entry* e = entry(id);
        // Silent, StillOpen or a missing record leave the record in place. That is why those rows
        // end with "ahead 2".
        if (!e || m_case.check == Check::Silent || m_case.check == Check::StillOpen)
            return out;
        EXPECT_TRUE(e->record.bookedAhead);
        // Not applied reverses the booking made ahead. Going from 8 and 2 back to 10 and 0 matches
        // the "no answer and not applied" row. Applied keeps 8 and 2.
        if (m_case.check == Check::NotApplied) {
            m_record.PCCount += e->record.Copies;
            m_record.QuotaCount -= e->record.Copies;
        }
        out.applied = m_case.check == Check::Applied;
        out.booked = 1;
        removeRecord(id);
        return out;
    }

    // Only the kind of each notice is kept, in order.
    void tell(const QuotaMove::Notice& notice) override { told << notice.kind; }

    // The message text is dropped, leaving "code form copies", such as "83 12 2".
    void log(qint32 code, qint32 formId, qint32 copies, const QString&) override
    {
        logs << QStringLiteral("%1 %2 %3").arg(code).arg(formId).arg(copies);
    }

    // Checks that the quota passed on equals the list's count at the moment it is shown.
    void showQuota(qint32 formId, qint32 quota) override
    {
        EXPECT_EQ(formId, kForm);
        EXPECT_EQ(quota, m_record.QuotaCount);
    }

    void moved(qint32 formId) override { EXPECT_EQ(formId, kForm); }

    // An unsaved state wins over bookedAhead. Each line gives the state and the copies, in the
    // order the records were added.
    QStringList recordsLeft() const
    {
        QStringList out;
        for (const TransferRecords::Entry& e : m_records) {
            const QString state = e.state == TransferRecords::State::BookedUnsaved ? QStringLiteral("unsaved")
                : e.record.bookedAhead                                             ? QStringLiteral("ahead")
                                                                                   : QStringLiteral("open");
            out << state + QLatin1Char(' ') + QString::number(e.record.Copies);
        }
        return out;
    }

    const FormCounterRecord& record() const { return m_record; }

    QStringList requests;
    QList<Told> told;
    QStringList logs;

private:
    // A linear search by id. The pointer stays valid only until m_records changes.
    TransferRecords::Entry* entry(qint64 id)
    {
        for (TransferRecords::Entry& e : m_records) {
            if (e.record.id == id)
                return &e;
        }
        return nullptr;
    }

    // Held by reference, so the row must outlive the port. Here it is the table entry returned by
    // GetParam.
    const MoveCase& m_case;
    FormCounterRecord m_record;
    QList<TransferRecords::Entry> m_records;
    int m_writes = 0;
    int m_bookings = 0;
    // The result of the latest booking, and false before any booking.
    bool m_saved = false;
    /// The records whose copies were set aside already.
    QSet<qint64> m_aheadDone;
};

class QuotaMoveRunFaults : public ::testing::TestWithParam<MoveCase> {};

// One run of carryOut per row, with user 3. Every effect the fake observed is compared with the
// row: requests, outcome, the list's counts, the records left, notices and log lines.
TEST_P(QuotaMoveRunFaults, NeverOnThePcAndInTheQuotaAtOnce)
{
    const MoveCase& c = GetParam();
    QuotaMove::Move move;
    move.purchases = c.purchases;
    move.userId = 3;
    FakePort port(c);

    // The whole move passes through the port, so the only state this run touches is the fake's.
    const QuotaMove::Outcome out = QuotaMove::carryOut(move, port);

    EXPECT_EQ(port.requests, c.requests);
    EXPECT_EQ(out.moved, c.moved);
    EXPECT_EQ(out.allTaken, c.allTaken);
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(port.record().PCCount, c.pc);
    EXPECT_EQ(port.record().QuotaCount, c.quota);
    EXPECT_EQ(port.recordsLeft(), c.records);
    EXPECT_EQ(port.told, c.told);
    EXPECT_EQ(port.logs, c.logs);
}

// Each row changes one fault against the plain run. The quota expectations add the purchases'
// existing quota to what moved: 4 plus 3 plus 0 already there, plus 2 and 1 moved, gives 10.
const MoveCase kMoveCases[] = {
    {.name = "one purchase taken",
     .purchases = {purchase(7, 2)},
     .requests = {"20 7 2"},
     .moved = 2,
     .allTaken = true,
     .failure = Failure::None,
     .pc = 8,
     .quota = 2,
     .records = {},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "purchases without copies to move are skipped",
     .purchases = {purchase(6, 0), purchase(7, 2), purchase(8, 3)},
     .requests = {"20 7 2", "20 8 3"},
     .moved = 5,
     .allTaken = true,
     .failure = Failure::None,
     .pc = 5,
     .quota = 5,
     .records = {},
     .told = {},
     .logs = {"83 12 2", "83 12 3"}},
    {.name = "refused by the server",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::Refused},
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::Refused,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "second refused keeps the first and stops",
     .purchases = {purchase(7, 2), purchase(8, 3), purchase(9, 1)},
     .answers = {Answer::Accepted, Answer::Refused},
     .requests = {"20 7 2", "20 8 3"},
     .moved = 2,
     .allTaken = false,
     .failure = Failure::Refused,
     .pc = 8,
     .quota = 2,
     .records = {},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "no answer and the list not read books ahead",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::NoAnswer},
     .check = Check::Silent,
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::Pending,
     .pc = 8,
     .quota = 2,
     .records = {"ahead 2"},
     .told = {},
     .logs = {}},
    {.name = "second move without answer keeps the first booked",
     .purchases = {purchase(7, 2), purchase(8, 3)},
     .answers = {Answer::Accepted, Answer::NoAnswer},
     .check = Check::Silent,
     .requests = {"20 7 2", "20 8 3"},
     .moved = 2,
     .allTaken = false,
     .failure = Failure::Pending,
     .pc = 5,
     .quota = 5,
     .records = {"ahead 3"},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "no answer and the list undecided books ahead",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::NoAnswer},
     .check = Check::StillOpen,
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::Pending,
     .pc = 8,
     .quota = 2,
     .records = {"ahead 2"},
     .told = {},
     .logs = {}},
    {.name = "answer without the token counts as no answer",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::AnswerRefused},
     .check = Check::Applied,
     .requests = {"20 7 2"},
     .moved = 2,
     .allTaken = false,
     .failure = Failure::AppliedLate,
     .pc = 8,
     .quota = 2,
     .records = {},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "no answer but applied by the server",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::NoAnswer},
     .check = Check::Applied,
     .requests = {"20 7 2"},
     .moved = 2,
     .allTaken = false,
     .failure = Failure::AppliedLate,
     .pc = 8,
     .quota = 2,
     .records = {},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "no answer and not applied",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::NoAnswer},
     .check = Check::NotApplied,
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotApplied,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "refused and the copies given back without a save keeps the record until one",
     .purchases = {purchase(7, 2)},
     .answers = {Answer::Refused},
     .saveFailsFrom = 2,
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::Refused,
     .pc = 10,
     .quota = 0,
     .records = {"unsaved 2"},
     .told = {Told::SaveFailed},
     .logs = {}},
    {.name = "record write fails so nothing is sent",
     .purchases = {purchase(7, 2)},
     .recordFailsAt = 1,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::RecordNotWritten,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "copies set aside only in memory send nothing",
     .purchases = {purchase(7, 2), purchase(8, 3)},
     .saveFails = true,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotBooked,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {Told::SaveFailed},
     .logs = {}},
    {.name = "second set aside only in memory keeps the first move",
     .purchases = {purchase(7, 2), purchase(8, 3)},
     .saveFailsFrom = 2,
     .requests = {"20 7 2"},
     .moved = 2,
     .allTaken = false,
     .failure = Failure::NotBooked,
     .pc = 8,
     .quota = 2,
     .records = {},
     .told = {Told::SaveFailed},
     .logs = {"83 12 2"}},
    {.name = "copies that cannot be set aside send nothing",
     .purchases = {purchase(7, 2)},
     .bookingFails = true,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotBooked,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {Told::BookingFailed},
     .logs = {}},
    {.name = "form not in the list sends nothing",
     .purchases = {purchase(7, 2)},
     .formMissing = true,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotOnPC,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "settled elsewhere while stopped before the request sends nothing and gives nothing back",
     .purchases = {purchase(7, 2)},
     .standing = TransferRecords::Standing::SettledElsewhere,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::SettledElsewhere,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "settled elsewhere while stopped before the copies were set aside takes none and sends nothing",
     .purchases = {purchase(7, 2)},
     .aheadStanding = TransferRecords::Standing::SettledElsewhere,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::SettledElsewhere,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "record not readable before the copies are set aside takes none and sends nothing",
     .purchases = {purchase(7, 2)},
     .aheadStanding = TransferRecords::Standing::Unknown,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotConfirmed,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "record not readable before the request sends nothing and keeps the copies set aside",
     .purchases = {purchase(7, 2)},
     .standing = TransferRecords::Standing::Unknown,
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotConfirmed,
     .pc = 8,
     .quota = 2,
     .records = {"ahead 2"},
     .told = {},
     .logs = {}},
    {.name = "more copies than the list holds sends nothing",
     .purchases = {purchase(7, kPcBefore + 1)},
     .requests = {},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::NotOnPC,
     .pc = 10,
     .quota = 0,
     .records = {},
     .told = {},
     .logs = {}},
    // The list on this PC has never been told of the copies already in the
    // quota: after the move it holds what the server's list says plus the move.
    {.name = "the quota already on the server counts",
     .purchases = {purchase(7, 2, 3)},
     .requests = {"20 7 2"},
     .moved = 2,
     .allTaken = true,
     .failure = Failure::None,
     .pc = 8,
     .quota = 5,
     .records = {},
     .told = {},
     .logs = {"83 12 2"}},
    {.name = "the quota of every purchase of the form counts",
     .purchases = {purchase(6, 0, 4), purchase(7, 2, 3), purchase(8, 1, 0)},
     .requests = {"20 7 2", "20 8 1"},
     .moved = 3,
     .allTaken = true,
     .failure = Failure::None,
     .pc = 7,
     .quota = 10,
     .records = {},
     .told = {},
     .logs = {"83 12 2", "83 12 1"}},
    {.name = "a refusal leaves the server's quota",
     .purchases = {purchase(7, 2, 3)},
     .answers = {Answer::Refused},
     .requests = {"20 7 2"},
     .moved = 0,
     .allTaken = false,
     .failure = Failure::Refused,
     .pc = 10,
     .quota = 3,
     .records = {},
     .told = {},
     .logs = {}},
};

// Each row becomes its own test, named by CaseName from the row.
INSTANTIATE_TEST_SUITE_P(Table, QuotaMoveRunFaults, ::testing::ValuesIn(kMoveCases), fvtest::CaseName {});

} // namespace

} // namespace quota_move_run_test
