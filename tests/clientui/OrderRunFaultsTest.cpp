// The order run carried out against a scripted server and stores: each row
// makes one request, booking or record write fail in its own way and checks
// what is booked, which transfer records remain, what the user is told and
// what the log says.
#include "clientui/OrderRun.h"
#include "startup/modLog.h"
#include "support/CasePrinter.h"
#include "support/HeldForTests.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace order_run_faults_test {

namespace {

using fvtest::PrintTo;
using OrderRun::Answer;
using OrderRun::End;
using Told = OrderRun::Notice::Kind;
using OrderRun::Stage;

// Form id of every purchase row and every port call; find, book and quotaNow expect it, so a run
// that passes another form fails the row.
constexpr qint32 kForm = 12;
// Purchase id the fake names for an accepted buy, which is why a bought load goes out as "5 40 n".
constexpr qint32 kBoughtPurchase = 40;
// Paid copies on this PC before each run; every expected pc starts here, e.g. a delivered load of
// 4 gives 7, nothing delivered leaves 3.
constexpr qint32 kPcBefore = 3;

// A purchase row of kForm with the given id and the copies still in its quota (Kontingent).
UmsatzRecord purchase(qint32 id, qint32 quota)
{
    UmsatzRecord r;
    r.ID_Umsatz = id;
    r.ID_Formular = kForm;
    r.Kontingent = quota;
    return r;
}

/// What the server's list says when asked after a lost answer.
enum class Check { Silent, Applied, NotApplied, Otherwise };

// One row of the table: the order, the faults the fake port plays, and what must follow. Rows use
// designated initializers, which C++ requires in declaration order, so fields keep their place
// when rows are written.
struct FaultCase {
    const char* name;
    // The order.
    QList<UmsatzRecord> quota;
    // Copies asked for; with quotas 2 and 3 and a quantity of 4, two loads of 2 go out.
    qint32 quantity;
    // Copies go to this PC; false buys into the quota only.
    bool toPC = true;
    // Passed to the order as is; the table's silent row expects no buy and a stop.
    bool silent = false;
    // Passed to the order; without it the rest beyond the quota is not bought and a not-authorised
    // log line with purchase -1 follows.
    bool mayBuy = true;
    // The faults.
    /// The answers of the requests in the order they go out; the rest are accepted.
    QList<Answer> answers = {};
    /// The purchase an accepted purchase answer names.
    qint32 boughtPurchase = kBoughtPurchase;
    // What quotaNow answers after a lost answer, computed from the last step sent.
    Check check = Check::Silent;
    /// The record write that fails (1 = the first), 0 for none.
    int recordFailsAt = 0;
    // book applies the change but reports Unsaved, and settleRecords then keeps the records marked
    // booked-unsaved.
    bool saveFails = false;
    // book returns an error and leaves the form record untouched, so pc stays at kPcBefore.
    bool bookingFails = false;
    /// Another program resolved the first load's record and booked it (named)
    /// while this one still ran: the list holds its copies already.
    bool firstLoadBookedElsewhere = false;
    /// The load record that no longer stands right before its request (1 =
    /// the first written), 0 for none, and how: SettledElsewhere as another
    /// program leaves it that took this run for gone and settled the load
    /// "not applied" (record gone, nothing booked).
    int recordFallsAt = 0;
    // What stands returns for the record numbered recordFallsAt.
    TransferRecords::Standing fallsAs = TransferRecords::Standing::SettledElsewhere;
    /// While the list is read after a lost answer, another program that took
    /// this run for gone settles the load: its user answered "gebucht" in the
    /// reconciliation window (record gone, booked there).
    bool settledDuringCheck = false;
    // Expected.
    QStringList requests;
    // How carryOut ends the run.
    End end;
    /// The paid copies on this PC afterwards.
    qint32 pc;
    /// The quota the record's fields got, -1 when they were not booked.
    qint32 quotaField;
    /// Records left: "open 2" / "unsaved 2" (state and copies), with the
    /// quota each read of the server's list showed ("open 2 read 3").
    QStringList records;
    // Notice kinds in the order tell received them.
    QList<Told> told;
    /// "code purchase copies".
    QStringList logs;
};

// Port that plays a FaultCase: it answers requests by position, holds one form record and the
// transfer records in memory, and keeps every request, stage, notice and log line for the test to
// compare.
class FakePort : public OrderRun::Port {
public:
    // Starts the form record at kForm with kPcBefore copies. It keeps only a reference to the
    // case, so the case must outlive the port.
    explicit FakePort(const FaultCase& c) : m_case(c) { m_record.FormID = kForm, m_record.PCCount = kPcBefore; }

    // Writes each request as "code purchase copies", 4 for a buy and 5 for any other step, and
    // answers from the case's list by the request's position; requests past its end are accepted.
    // With answers {Accepted, Refused} the first load goes through and the second is refused.
    OrderRun::Reply send(const OrderRun::Step& step) override
    {
        const bool buy = step.kind == OrderRun::Step::Kind::Buy;
        requests << QStringLiteral("%1 %2 %3").arg(buy ? 4 : 5).arg(step.purchase).arg(step.copies);
        // Position of this request, counted from 0 over all requests of the run.
        const qsizetype i = requests.size() - 1;
        OrderRun::Reply reply;
        reply.answer = i < m_case.answers.size() ? m_case.answers.at(i) : Answer::Accepted;
        // A refused request carries a keyword as the server's "no".
        if (reply.answer == Answer::Refused)
            reply.keyword = QStringLiteral("nopurchase");
        // Only an accepted buy names a purchase; a boughtPurchase of 0 plays a purchase answered
        // without one.
        if (buy && reply.answer == Answer::Accepted)
            reply.purchase = m_case.boughtPurchase;
        // Kept whatever the step's kind, so quotaNow computes from the step sent last.
        m_lastLoad = step;
        return reply;
    }

    // Stages in the order the run reports them.
    void show(const OrderRun::Progress& progress) override { stages << progress.stage; }

    // Returns a copy of the current form record whichever list is asked.
    std::optional<FormCounterRecord> find(CopyBooking::List, qint32 formId) override
    {
        EXPECT_EQ(formId, kForm);
        return m_record;
    }

    // With bookingFails the error comes back and change is never called. Otherwise the change is
    // applied to the held record, the result is returned, and whether it counts as saved is
    // remembered for settleRecords.
    OrderRun::Booked book(
        CopyBooking::List, qint32 formId, const std::function<void(FormCounterRecord&)>& change) override
    {
        EXPECT_EQ(formId, kForm);
        OrderRun::Booked b;
        if (m_case.bookingFails) {
            b.error = QStringLiteral("Fehler 7");
            return b;
        }
        change(m_record);
        b.record = m_record;
        m_saved = !m_case.saveFails;
        b.result = m_saved ? OrderRun::Booked::Result::Saved : OrderRun::Booked::Result::Unsaved;
        return b;
    }

    // Counts every write, the failing one included. Write number recordFailsAt fails with error 61
    // and gets no id; any other record gets the write count as id, so ids run 1, 2, … and
    // recordFallsAt names a record by them.
    bool addRecord(TransferRecords::Record& record, int* error) override
    {
        if (++m_writes == m_case.recordFailsAt) {
            *error = 61;
            return false;
        }
        record.id = m_writes;
        // Plays another program that already booked the first load: its copies go on the PC and
        // the booking names the transfer before this run sends anything. The row expects pc 7 (3 +
        // 4), not 11, so the run must not book it again.
        if (m_case.firstLoadBookedElsewhere && m_writes == 1) {
            m_record.PCCount += record.Copies;
            fvtest::withHeldTransfer(record.id, [&](const TransferRecords::Held& held) { TransferRecords::NameInBooking(m_record, held); });
        }
        // Every new record starts open.
        m_records.append({record, TransferRecords::State::Open});
        return true;
    }

    // Drops each entry with that id; an unknown id changes nothing.
    void removeRecord(qint64 id) override
    {
        m_records.removeIf([id](const TransferRecords::Entry& e) { return e.record.id == id; });
    }

    // Marks the record as booked but not yet saved; settleRecords drops such records only after a
    // save.
    void markBookedUnsaved(qint64 id) override
    {
        for (TransferRecords::Entry& e : m_records) {
            if (e.record.id == id)
                e.state = TransferRecords::State::BookedUnsaved;
        }
    }

    // After a saved booking all records marked booked-unsaved go; after a failed save they stay,
    // which yields the "unsaved 2" lines.
    void settleRecords() override
    {
        if (m_saved)
            m_records.removeIf(
                [](const TransferRecords::Entry& e) { return e.state == TransferRecords::State::BookedUnsaved; });
    }

    // A record already gone reads as settled elsewhere, any other record stands, and only the one
    // numbered recordFallsAt answers fallsAs. As SettledElsewhere it is also removed, as the other
    // program would have done.
    TransferRecords::Standing stands(qint64 id) override
    {
        const auto on = std::find_if(m_records.cbegin(), m_records.cend(),
                                     [id](const TransferRecords::Entry& e) { return e.record.id == id; });
        if (on == m_records.cend())
            return TransferRecords::Standing::SettledElsewhere;
        if (id != m_case.recordFallsAt)
            return TransferRecords::Standing::Stands;
        if (m_case.fallsAs == TransferRecords::Standing::SettledElsewhere)
            removeRecord(id);
        return m_case.fallsAs;
    }

    // A record still present stands and act runs while the transfer is held. A missing one reads
    // as settled elsewhere, and when the caller asks for the decision and the case settles during
    // the check, it is booked by the other program's user.
    TransferRecords::Standing whileStands(qint64 id, const std::function<void(const TransferRecords::Held&)>& act,
                                          TransferRecords::Decided* decided) override
    {
        const auto on = std::find_if(m_records.cbegin(), m_records.cend(),
                                     [id](const TransferRecords::Entry& e) { return e.record.id == id; });
        if (on == m_records.cend()) {
            if (decided && m_case.settledDuringCheck)
                *decided = SettlementNotes::Settlement {SettlementNotes::Decision::Booked, SettlementNotes::By::User};
            return TransferRecords::Standing::SettledElsewhere;
        }
        fvtest::withHeldTransfer(id, act);
        return TransferRecords::Standing::Stands;
    }

    // With settledDuringCheck every record goes first, so the next whileStands finds the load
    // gone. Silent returns no list; otherwise one row of the last step's purchase whose quota is
    // the quota before minus the copies (Applied), minus 1 (Otherwise) or unchanged (NotApplied).
    // Quota 5, load 4: 1, 4 and 5, as in "read 1", "read 4", "read 5".
    std::optional<QList<UmsatzRecord>> quotaNow(qint32 formId) override
    {
        EXPECT_EQ(formId, kForm);
        if (m_case.settledDuringCheck)
            m_records.clear();
        if (m_case.check == Check::Silent)
            return std::nullopt;
        qint32 left = m_lastLoad.quotaBefore;
        if (m_case.check == Check::Applied)
            left -= m_lastLoad.copies;
        else if (m_case.check == Check::Otherwise)
            left -= 1; // another PC loaded from the same purchase meanwhile
        return QList<UmsatzRecord> {purchase(m_lastLoad.purchase, left)};
    }

    // Appends the read to every entry with that id; an absent quota is stored as 0.
    void noteRead(qint64 id, std::optional<qint32> quota) override
    {
        for (TransferRecords::Entry& e : m_records) {
            if (e.record.id == id)
                e.record.reads.append({quota.value_or(0), QDateTime::currentDateTimeUtc()});
        }
    }

    // Kinds and texts are kept apart, so rows compare kinds and the settled-during-check row
    // compares the text.
    void tell(const OrderRun::Notice& notice) override
    {
        told << notice.kind;
        texts << notice.text;
    }

    // Same "code purchase copies" form the rows' logs use.
    void log(qint32 code, qint32 purchaseId, qint32 copies) override
    {
        logs << QStringLiteral("%1 %2 %3").arg(code).arg(purchaseId).arg(copies);
    }

    // One line per record left, in list order: "open" or "unsaved" with its copies, then " read Q"
    // for each read, e.g. "open 4 read 1".
    QStringList recordsLeft() const
    {
        QStringList out;
        for (const TransferRecords::Entry& e : m_records) {
            QString line = (e.state == TransferRecords::State::Open ? QStringLiteral("open %1")
                                                                    : QStringLiteral("unsaved %1"))
                               .arg(e.record.Copies);
            for (const TransferRecords::Record::ListRead& read : e.record.reads)
                line += QStringLiteral(" read %1").arg(read.quota);
            out << line;
        }
        return out;
    }

    const FormCounterRecord& record() const { return m_record; }

    // Each request as "code purchase copies", in the order sent.
    QStringList requests;
    QList<Stage> stages;
    QList<Told> told;
    QStringList texts;
    QStringList logs;

private:
    // The row played; a reference, see the constructor.
    const FaultCase& m_case;
    FormCounterRecord m_record;
    // The transfer records with their state, in write order.
    QList<TransferRecords::Entry> m_records;
    // The last step sent, whatever its kind; quotaNow reads its purchase, quotaBefore and copies.
    OrderRun::Step m_lastLoad;
    // Record writes so far, failed ones included; ids come from it.
    int m_writes = 0;
    // Whether the last booking counted as saved; false until a booking succeeds.
    bool m_saved = false;
};

// Log codes as text, so a row's expected log line reads code, purchase and copies.
const QString k86 = QString::number(modLog::logLoadedFromQuota);
const QString k81 = QString::number(modLog::logPaidPurchase);

// Takes each FaultCase row as its parameter.
class OrderRunFaults : public ::testing::TestWithParam<FaultCase> {};

// Builds the order from the row, runs carryOut against the fake port and compares requests, end,
// PC count, quota field, records left, notices and logs with the row.
TEST_P(OrderRunFaults, BooksWhatTheServerMovedAndKeepsTheRecordsOfWhatItMayHave)
{
    const FaultCase& c = GetParam();
    OrderRun::Order order;
    order.quotaList = c.quota;
    // The order's quota count is the sum over the row's purchases, e.g. 2 + 3 = 5.
    for (const UmsatzRecord& r : c.quota)
        order.quotaCount += r.Kontingent;
    // Copies bought before this run; TotalBought must end at 10 plus what the run bought.
    order.boughtSoFar = 10;
    order.quantity = c.quantity;
    order.toPC = c.toPC;
    order.silent = c.silent;
    order.mayBuy = c.mayBuy;
    order.userId = 3;
    order.formId = kForm;
    order.formName = QStringLiteral("A 12");
    FakePort port(c);

    // The whole run happens here against the fake; nothing is sent anywhere else.
    const OrderRun::Outcome out = OrderRun::carryOut(order, port);

    EXPECT_EQ(port.requests, c.requests);
    EXPECT_EQ(out.end, c.end);
    EXPECT_EQ(port.record().PCCount, c.pc);
    // -1 stands for fields not booked, so rows can expect that without reading a stale QuotaCount.
    EXPECT_EQ(out.fieldsBooked ? port.record().QuotaCount : -1, c.quotaField);
    EXPECT_EQ(port.recordsLeft(), c.records);
    EXPECT_EQ(port.told, c.told);
    // The user reads what the other program's user decided.
    if (c.settledDuringCheck) {
        EXPECT_EQ(port.texts, QStringList {SettlementNotes::Text({SettlementNotes::Decision::Booked, SettlementNotes::By::User})});
    }
    EXPECT_EQ(port.logs, c.logs);
    // What the dialog reports as the new count is what the list holds.
    if (out.booked && !c.bookingFails) {
        EXPECT_EQ(out.bookedPC, port.record().PCCount);
    }
    // Only when the run booked the fields do delivered and bought have to match the record.
    if (out.fieldsBooked) {
        EXPECT_EQ(port.record().LastPurchaseCount, out.delivered);
        EXPECT_EQ(port.record().TotalBought, 10 + out.bought);
    }
}

// One row per fault. In "second record write fails after a delivery" quotas 2 and 3 with an order
// of 4 send only "5 7 2": those 2 copies are booked (pc 5), the quota field drops from 5 to 3, and
// the failed second write stops the run before its request.
const FaultCase kFaultCases[] = {
    // A booking whose transfer the list names already books nothing.
    {.name = "load booked already by another program",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .firstLoadBookedElsewhere = true,
     .requests = {"5 7 4"},
     .end = End::Done,
     .pc = 7,
     .quotaField = 1,
     .records = {},
     .told = {},
     .logs = {k86 + " 7 4"}},
    // From the quota.
    {.name = "quota covers the order",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .requests = {"5 7 4"},
     .end = End::Done,
     .pc = 7,
     .quotaField = 1,
     .records = {},
     .told = {},
     .logs = {k86 + " 7 4"}},
    {.name = "quota load refused by the server",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::Refused},
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {},
     .logs = {}},
    // Stopped with its request out (a suspended laptop) and taken over by
    // another program meanwhile: what the list shows is not this run's to
    // book, and the user is not promised a booking that will never come.
    {.name = "quota load without answer settled by another program during the check",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Applied,
     .settledDuringCheck = true,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::UnansweredSettledElsewhere},
     .logs = {}},
    {.name = "quota load without answer and no list settled by another program meanwhile",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Silent,
     .settledDuringCheck = true,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::UnansweredSettledElsewhere},
     .logs = {}},
    {.name = "quota load without answer shown done is booked only once later reads agree",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Applied,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4 read 1"},
     .told = {Told::LoadSeen},
     .logs = {}},
    {.name = "quota load without answer not applied",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::NotApplied,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4 read 5"},
     .told = {Told::LoadUnclear},
     .logs = {}},
    {.name = "quota load and its check both without answer",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Silent,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4"},
     .told = {Told::LoadUnclear},
     .logs = {}},
    {.name = "answer the dialog refused counts as no answer",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::AnswerRefused},
     .check = Check::Applied,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4 read 1"},
     .told = {Told::LoadSeen},
     .logs = {}},
    {.name = "record write fails so nothing is sent",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .recordFailsAt = 1,
     .requests = {},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::RecordNotWritten},
     .logs = {}},
    {.name = "second record write fails after a delivery",
     .quota = {purchase(7, 2), purchase(8, 3)},
     .quantity = 4,
     .recordFailsAt = 2,
     .requests = {"5 7 2"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 3,
     .records = {},
     .told = {Told::RecordNotWritten},
     .logs = {k86 + " 7 2"}},
    {.name = "second quota load refused keeps the first",
     .quota = {purchase(7, 2), purchase(8, 3)},
     .quantity = 4,
     .answers = {Answer::Accepted, Answer::Refused},
     .requests = {"5 7 2", "5 8 2"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 3,
     .records = {},
     .told = {},
     .logs = {k86 + " 7 2"}},
    {.name = "booking not saved keeps the record until a save",
     .quota = {purchase(7, 2), purchase(8, 3)},
     .quantity = 4,
     .saveFails = true,
     .requests = {"5 7 2", "5 8 2"},
     .end = End::Done,
     .pc = 7,
     .quotaField = 1,
     .records = {"unsaved 2", "unsaved 2"},
     .told = {Told::SaveFailed},
     .logs = {k86 + " 7 2", k86 + " 8 2"}},
    {.name = "quota load shown done with a full disk books nothing yet",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Applied,
     .saveFails = true,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4 read 1"},
     .told = {Told::LoadSeen},
     .logs = {}},
    {.name = "quota load without answer and the quota changed otherwise",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .answers = {Answer::NoAnswer},
     .check = Check::Otherwise,
     .requests = {"5 7 4"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4 read 4"},
     .told = {Told::LoadUnclear},
     .logs = {}},
    {.name = "booking refused keeps the record open",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .bookingFails = true,
     .requests = {"5 7 4"},
     .end = End::Done,
     .pc = 3,
     .quotaField = -1,
     .records = {"open 4"},
     .told = {Told::BookingFailed, Told::BookingFailed},
     .logs = {k86 + " 7 4"}},
    // A record another program settled (this run stopped meanwhile, taken
    // for gone), or one that cannot be confirmed: its request stays here.
    {.name = "quota load settled elsewhere before its request",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .recordFallsAt = 1,
     .requests = {},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::SettledElsewhere},
     .logs = {}},
    {.name = "quota load not confirmed before its request",
     .quota = {purchase(7, 5)},
     .quantity = 4,
     .recordFallsAt = 1,
     .fallsAs = TransferRecords::Standing::Unknown,
     .requests = {},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::NotConfirmed},
     .logs = {}},
    {.name = "second quota load settled elsewhere keeps the first",
     .quota = {purchase(7, 2), purchase(8, 3)},
     .quantity = 4,
     .recordFallsAt = 2,
     .requests = {"5 7 2"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 3,
     .records = {},
     .told = {Told::SettledElsewhere},
     .logs = {k86 + " 7 2"}},
    {.name = "bought copies load settled elsewhere stay in the quota",
     .quota = {},
     .quantity = 3,
     .recordFallsAt = 1,
     .requests = {"4 0 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = 3,
     .records = {},
     .told = {Told::SettledElsewhere},
     .logs = {}},
    {.name = "bought copies load not confirmed stay in the quota",
     .quota = {},
     .quantity = 3,
     .recordFallsAt = 1,
     .fallsAs = TransferRecords::Standing::Unknown,
     .requests = {"4 0 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = 3,
     .records = {},
     .told = {Told::NotConfirmed},
     .logs = {}},
    // Bought.
    {.name = "bought and loaded",
     .quota = {},
     .quantity = 3,
     .requests = {"4 0 3", "5 40 3"},
     .end = End::Done,
     .pc = 6,
     .quotaField = 0,
     .records = {},
     .told = {},
     .logs = {k81 + " 40 3"}},
    {.name = "quota first then the rest bought",
     .quota = {purchase(7, 2)},
     .quantity = 5,
     .requests = {"5 7 2", "4 0 3", "5 40 3"},
     .end = End::Done,
     .pc = 8,
     .quotaField = 0,
     .records = {},
     .told = {},
     .logs = {k86 + " 7 2", k81 + " 40 3"}},
    {.name = "purchase answered without a purchase",
     .quota = {purchase(7, 2)},
     .quantity = 5,
     .boughtPurchase = 0,
     .requests = {"5 7 2", "4 0 3"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 0,
     .records = {},
     .told = {Told::PurchaseRefused},
     .logs = {k86 + " 7 2"}},
    {.name = "purchase without answer",
     .quota = {},
     .quantity = 3,
     .answers = {Answer::NoAnswer},
     .requests = {"4 0 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = -1,
     .records = {},
     .told = {Told::PurchaseUnclear},
     .logs = {}},
    {.name = "bought copies load without answer shown done waits for later reads",
     .quota = {},
     .quantity = 3,
     .answers = {Answer::Accepted, Answer::NoAnswer},
     .check = Check::Applied,
     .requests = {"4 0 3", "5 40 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = 3,
     .records = {"open 3 read 0"},
     .told = {Told::LoadSeen},
     .logs = {}},
    {.name = "bought copies load without answer stay in the quota",
     .quota = {},
     .quantity = 3,
     .answers = {Answer::Accepted, Answer::NoAnswer},
     .check = Check::NotApplied,
     .requests = {"4 0 3", "5 40 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = 3,
     .records = {"open 3 read 3"},
     .told = {Told::LoadUnclear},
     .logs = {}},
    {.name = "bought copies load refused stay in the quota",
     .quota = {},
     .quantity = 3,
     .answers = {Answer::Accepted, Answer::Refused},
     .requests = {"4 0 3", "5 40 3"},
     .end = End::Stopped,
     .pc = 3,
     .quotaField = 3,
     .records = {},
     .told = {},
     .logs = {}},
    {.name = "bought into the quota",
     .quota = {purchase(7, 2)},
     .quantity = 3,
     .toPC = false,
     .requests = {"4 0 3"},
     .end = End::Done,
     .pc = 3,
     .quotaField = 5,
     .records = {},
     .told = {},
     .logs = {}},
    // Short of what was asked.
    {.name = "silent run never buys",
     .quota = {purchase(7, 2)},
     .quantity = 5,
     .silent = true,
     .requests = {"5 7 2"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 0,
     .records = {},
     .told = {},
     .logs = {k86 + " 7 2"}},
    {.name = "no permission to buy the rest",
     .quota = {purchase(7, 2)},
     .quantity = 5,
     .mayBuy = false,
     .requests = {"5 7 2"},
     .end = End::Stopped,
     .pc = 5,
     .quotaField = 0,
     .records = {},
     .told = {Told::NoPermission},
     .logs = {k86 + " 7 2", QString::number(modLog::logNotAuthorised) + " -1 3"}},
};

// Each row becomes a test named after its name field.
INSTANTIATE_TEST_SUITE_P(Table, OrderRunFaults, ::testing::ValuesIn(kFaultCases), fvtest::CaseName {});

// Stage order of a run with every answer accepted: quota 2 and an order of 5 load 2, buy 3 and
// load those 3. The case only feeds the fake port; its expected fields are not checked here.
TEST(OrderRunStages, RenderedInTheOrderTheRunReachesThem)
{
    const FaultCase c { .name = "quota then bought",
        .quota = { purchase(7, 2) },
        .quantity = 5,
        .requests = {},
        .end = End::Done,
        .pc = 0,
        .quotaField = 0,
        .records = {},
        .told = {},
        .logs = {} };
    OrderRun::Order order;
    order.quotaList = c.quota;
    // Set by hand to the one purchase's quota of 2.
    order.quotaCount = 2;
    order.quantity = 5;
    order.formId = kForm;
    FakePort port(c);
    OrderRun::carryOut(order, port);
    // Loading and loaded per load, QuotaDone between the quota's loads and the buy, then buying,
    // bought and the bought copies' load.
    EXPECT_EQ(port.stages,
        (QList<Stage> { Stage::LoadingFromQuota, Stage::LoadedFromQuota, Stage::QuotaDone, Stage::Buying, Stage::Bought,
            Stage::LoadingBought, Stage::LoadedBought }));
}

} // namespace

} // namespace order_run_faults_test
