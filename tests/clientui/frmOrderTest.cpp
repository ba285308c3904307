/*
 * Tests of the order dialog frmOrder, driven through the OrderTest fixture against a scripted
 * forms server. Each test arranges copies in the quota, opens the dialog or a silent run, and
 * orders. It then checks the requests the run sent, which orderRequests lists as "kind:copies"
 * with kind 5 a load and kind 4 a purchase, as the failure positions below show. It also checks
 * the copies booked on this PC and in the files, the server's quota and delivered counts, the
 * boxes shown through the prompt, and the log lines. Parameterised tables cover account and form
 * statuses, failures at each request of a run, quantity input, newer form versions, an unreachable
 * server and a login that ran out, and smaller tests cover frmSelect, answer parsing and single
 * downloads.
 */
#include "OrderFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include "clientui/LoginState.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmLogin.h"
#include "clientui/frmSelect.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/TransferRecords.h"

#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "support/CasePrinter.h"

#include "datastore/BinaryRecord.h"
#include "datastore/Downloader.h"
#include "server/RequestTransport.h"
#include "support/FormFiles.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestForms.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Delivers an event as the window system does (QCoreApplication lets this
// one function do so; Qt's own copy is not exported).
bool qt_sendSpontaneousEvent(QObject* receiver, QEvent* event)
{
    // Used by the close-box test further down, so that the close event reaches the dialog with
    // spontaneous() set, as a click on the window's close box would.
    return QCoreApplication::sendSpontaneousEvent(receiver, event);
}

namespace frm_order_test {

namespace {

using fvtest::PrintTo;
using fvtest::OrderTest;

// --- the example run --------------------------------------------------------------

TEST_F(OrderTest, FiveCopiesWithThreeInTheQuota)
{
    // One purchase holding 3 copies in the quota, so an order of 5 must load the 3 and then buy
    // and load the missing 2.
    arrangeQuota({3});
    // Taken before the dialog opens, so the later check can require a rise of exactly the 5
    // ordered copies.
    const qint32 before = ownPaid();
    // A QPointer, so the ASSERT_TRUE checks below fail instead of crashing if the run deletes the
    // dialog.
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // The activation has already read the quota: the dialog reports the 3 arranged copies before
    // anything is ordered.
    EXPECT_EQ(d->KontingentCount(), 3);
    order(d, 5);
    ASSERT_TRUE(d);
    // Traced: 5 ordered with 3 in the quota gives a load of 3 ("5:3"), a purchase of the missing 2
    // ("4:2") and a load of those 2 ("5:2"), in that order.
    EXPECT_EQ(orderRequests(), (QStringList {"5:3", "4:2", "5:2"}));
    qint32 bought = 0;
    qint32 inQuota = 0;
    // Finds, among the server's purchases of form 12, the id of the new purchase of 2 and the id
    // of the arranged purchase of 3, so that the log lines can be matched against them.
    for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("form")).toInt() != 12)
            continue;
        if (p.value(QStringLiteral("bought")).toInt() == 2)
            bought = p.value(QStringLiteral("id")).toInt();
        if (p.value(QStringLiteral("bought")).toInt() == 3)
            inQuota = p.value(QStringLiteral("id")).toInt();
    }
    ASSERT_NE(bought, 0);
    ASSERT_NE(inQuota, 0);
    // Each line names the purchase its copies came from.
    const QStringList l86 = logOf(86);
    ASSERT_EQ(l86.size(), 1);
    // The line of log kind 86 names customer 501, form 12, the quota purchase's id and its 3
    // copies, followed by the customer name.
    EXPECT_TRUE(l86.at(0).contains(QStringLiteral("|501|12|%1|3|Anna Muster|").arg(inQuota))) << l86.at(0).toStdString();
    // The log viewer shows no call or error number the load never had.
    EXPECT_EQ(logShown(86), QStringList {QStringLiteral("Vom Kontingent geladen IDKunde=501, IDFormular=12, IDKauf=%1, "
                                                        "Anzahl=3, , Info=Anna Muster")
                                             .arg(inQuota)});
    const QStringList l81 = logOf(81);
    ASSERT_EQ(l81.size(), 1);
    // The line of log kind 81 ends with the id of the new purchase and its 2 copies.
    EXPECT_TRUE(l81.at(0).endsWith(QStringLiteral("|501|12|%1|2;").arg(bought))) << l81.at(0).toStdString();
    // 3 from the quota plus 2 bought: the PC's paid count rises by 5.
    EXPECT_EQ(ownPaid(), before + 5);
    // The arranged 3 are all used, so the server's quota ends at 0, and the label below shows the
    // same.
    EXPECT_EQ(serverQuota(), 0);
    EXPECT_EQ(d->lblKontingent()->text(), QStringLiteral("0 St."));
    ASSERT_FALSE(prompt->shown().isEmpty());
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Kauf abgeschlossen"));
    // The completion box ends with the new total, i.e. the count taken before the run plus 5.
    EXPECT_TRUE(prompt->shown().last().text.endsWith(QStringLiteral("um 5 auf %1 erhöht.").arg(before + 5)))
        << prompt->shown().last().text.toStdString();
    // The server's delivered count, this PC's count and the count in the files agree after a run
    // that went through.
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(filesPaid(), localPaid());
    // After a completed run the abort button reads "Schließen" and the dialog is hidden rather
    // than deleted.
    EXPECT_EQ(d->cmdAbort()->text(), QStringLiteral("&Schließen"));
    EXPECT_FALSE(d->isVisible());
    // The last form the surface was asked to refresh is the ordered form 12; value() with an
    // out-of-range index returns 0 when nothing was refreshed, which fails the check.
    EXPECT_EQ(orderSurface->refreshed.value(orderSurface->refreshed.size() - 1), 12);
}

// Form 11 is brought to front during the run: everything the run sends, books, tells and logs must
// still concern form 12, the form open when the dialog was activated.
TEST_F(OrderTest, AnotherFormShownWhileTheRunGoes_TheRunBuysBooksTellsAndLogsOnlyItsOwn)
{
    arrangeQuota({3});
    const qint32 before = ownPaid();
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // Counts of the counter taken before the switch; the check at the end requires that the run
    // leaves these figures unchanged.
    const qint32 shownQuota = orderSurface->counter->CountKontingent();
    const qint32 shownPc = orderSurface->counter->CountPC();
    // The user shows form 11 at the run's first moment that lets events run.
    QTimer::singleShot(0, [this] { orderSurface->showOther(); });
    order(d, 5);
    ASSERT_TRUE(d);
    // Proves that the switch really happened during the run; without it the checks below would not
    // test anything.
    ASSERT_EQ(orderSurface->shownId, 11) << "the form was changed during the run";
    EXPECT_EQ(orderRequests(), (QStringList {"5:3", "4:2", "5:2"}));
    // Every purchase request sent carries form 12 and publisher 1, not the form on screen.
    for (const QJsonObject& buy : requestsOfKind(4)) {
        const QJsonObject p = buy.value(QStringLiteral("params")).toObject();
        EXPECT_EQ(p.value(QStringLiteral("ID_Formular")).toString(), QStringLiteral("12"));
        EXPECT_EQ(p.value(QStringLiteral("ID_Verlag")).toString(), QStringLiteral("1"));
    }
    // No purchase of form 11 exists on the server after the run.
    for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray())
        EXPECT_NE(v.toObject().value(QStringLiteral("form")).toInt(), 11) << "nothing of the other form is bought";
    // Both the load log (86) and the purchase-load log (81) name customer 501 and form 12.
    for (const QString& line : logOf(86) + logOf(81))
        EXPECT_TRUE(line.contains(QStringLiteral("|501|12|"))) << line.toStdString();
    EXPECT_EQ(ownPaid(), before + 5);
    EXPECT_EQ(serverDelivered(), localPaid());
    ASSERT_FALSE(prompt->shown().isEmpty());
    EXPECT_TRUE(prompt->shown().last().text.contains(QStringLiteral("des Formulars A-1 wurde um 5")))
        << prompt->shown().last().text.toStdString();
    // The other form's counter keeps its own counts.
    EXPECT_EQ(orderSurface->counter->CountKontingent(), shownQuota);
    EXPECT_EQ(orderSurface->counter->CountPC(), shownPc);
}

// --- a table of runs ---------------------------------------------------------------

struct RunCase {
    // Row name, turned into the test's name by fvtest::CaseName.
    const char* name;
    // Account status set through LoginState::SetAccountStatus before the run; 70 limits the order
    // to the quota, 150 still lets the run buy.
    qint32 status;
    QList<qint32> quotas; // purchases with copies in the quota before the run
    // Copies ordered; in a silent run this is the quantity handed to RunOrderSilent.
    qint32 quantity;
    // Delivery into the quota instead of to this PC; passed on to order().
    bool toQuota;
    // Delivery to the shared stock; the booked copies must then also appear in stockPaid().
    bool shared;
    // Runs RunOrderSilent without a dialog; no box titles are compared then.
    bool silent;
    QList<int> answers; // to the boxes, in order (the rest take their default)
    // The expected requests as "kind:copies", in the order sent.
    QStringList requests;
    qint32 booked; // paid copies added on this PC
    // The server's quota after the run.
    qint32 quotaAfter;
    QStringList titles; // boxes shown by the run (after the activation)
};

// Box titles compared against the titles shown by each run.
const QString kDone = QStringLiteral("Kauf abgeschlossen");
const QString kDoneQuota = QStringLiteral("Kauf abgeschlossen (für Kontingent)");
const QString kNoPermission = QStringLiteral("Keine Einkaufsberechtigung");
const QString kTopUp = QStringLiteral("Kontingent wirklich aufstocken?");
const QString kLarge = QStringLiteral("Sicherheitsabfrage für große Bestellung");

// Combines the order fixture with gtest's value parameter; each test of it gets one RunCase
// through GetParam().
class OrderRuns : public OrderTest, public ::testing::WithParamInterface<RunCase> {};

// Checks for each row the requests sent, the copies booked, the quota left, the boxes shown and
// which stock the booking went to.
TEST_P(OrderRuns, RequestsBookingAndBoxes)
{
    const RunCase& c = GetParam();
    // Arranged before the status is set, so the status only affects the run and not the quota
    // arranged.
    arrangeQuota(c.quotas);
    LoginState::SetAccountStatus(c.status);
    const qint32 before = localPaid();
    // Answers are queued before the run starts, because the boxes they answer are asked from
    // inside the run.
    if (c.silent) {
        for (int a : c.answers)
            prompt->answer(a);
        // A null parent and no quota pointer: only the requests and bookings are checked.
        frmOrder::RunOrderSilent(nullptr, c.quantity);
    } else {
        QPointer<frmOrder> d = openDialog();
        ASSERT_TRUE(d);
        // Boxes shown while the dialog activated are counted first, so that only the boxes shown
        // by the run are compared.
        const qsizetype shownBefore = prompt->shown().size();
        for (int a : c.answers)
            prompt->answer(a);
        order(d, c.quantity, c.toQuota, c.shared);
        QStringList titles;
        for (qsizetype i = shownBefore; i < prompt->shown().size(); ++i)
            titles << prompt->shown().at(i).title;
        EXPECT_EQ(titles, c.titles);
        // Log kind 500 is written exactly once when the no-permission box is shown, and never
        // otherwise.
        EXPECT_EQ(logOf(500).size(), c.titles.contains(kNoPermission) ? 1 : 0);
        // The defaults given to value() make an empty record fail: false here when a private
        // booking is expected, true below when a shared one is.
        if (d && c.booked > 0 && !c.shared) {
            EXPECT_TRUE(orderSurface->privatePublic.value(orderSurface->privatePublic.size() - 1, false));
        }
        if (d && c.shared) {
            EXPECT_FALSE(orderSurface->privatePublic.value(orderSurface->privatePublic.size() - 1, true));
        }
    }
    // The rest holds for silent and dialog runs alike.
    EXPECT_EQ(orderRequests(), c.requests);
    EXPECT_EQ(localPaid() - before, c.booked);
    // A shared booking also appears in the shared stock, with exactly the copies booked.
    if (c.shared) {
        EXPECT_EQ(stockPaid(), c.booked);
    }
    // The quota after the run must match the row; the last two checks require that the server,
    // this PC and the files agree even when the run declined or sent nothing.
    EXPECT_EQ(serverQuota(), c.quotaAfter);
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(filesPaid(), localPaid());
}


// Traced rows: with status 70, 3 in the quota and 5 ordered, only the 3 are loaded and the
// permission box follows. With status 150 and no quota, 2 are bought and then loaded. Ordering 101
// asks the large-order box and 100 does not, and a "no" sends nothing. Topping up a quota of 2
// with 3 asks first: "yes" buys 3 into it (quota 5), "no" leaves 2. A silent 5 with 3 in the quota
// loads the 3 and buys nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, OrderRuns,
    ::testing::Values(
        RunCase { "quota_covers_all", 100, {5}, 4, false, false, false, {}, {"5:4"}, 4, 1, {kDone} },
        RunCase { "several_purchases_in_order", 100, {2, 3}, 4, false, false, false, {}, {"5:2", "5:2"}, 4, 1, {kDone} },
        RunCase { "status_70_covered", 70, {3}, 3, false, false, false, {}, {"5:3"}, 3, 0, {kDone} },
        RunCase { "status_70_not_covered", 70, {3}, 5, false, false, false, {}, {"5:3"}, 3, 0, {kNoPermission} },
        RunCase { "status_150_buys", 150, {}, 2, false, false, false, {}, {"4:2", "5:2"}, 2, 0, {kDone} },
        RunCase { "into_quota", 100, {}, 3, true, false, false, {}, {"4:3"}, 0, 3, {kDoneQuota} },
        RunCase { "into_quota_top_up_yes", 100, {2}, 3, true, false, false, {platform::vbYes}, {"4:3"}, 0, 5,
                  {kTopUp, kDoneQuota} },
        RunCase { "into_quota_top_up_no", 100, {2}, 3, true, false, false, {platform::vbNo}, {}, 0, 2, {kTopUp} },
        RunCase { "hundred_asks_nothing", 100, {100}, 100, false, false, false, {}, {"5:100"}, 100, 0, {kDone} },
        RunCase { "hundred_and_one_asks", 100, {101}, 101, false, false, false, {platform::vbYes}, {"5:101"}, 101, 0,
                  {kLarge, kDone} },
        RunCase { "hundred_and_one_declined", 100, {101}, 101, false, false, false, {platform::vbNo}, {}, 0, 101,
                  {kLarge} },
        RunCase { "shared_stock", 100, {2}, 2, false, true, false, {}, {"5:2"}, 2, 0, {kDone} },
        RunCase { "silent_zero_sends_nothing", 100, {3}, 0, false, false, true, {}, {}, 0, 3, {} },
        RunCase { "silent_five_with_three_buys_nothing", 100, {3}, 5, false, false, true, {}, {"5:3"}, 3, 0, {} }),
    fvtest::CaseName{});

// The document status goes out with the date's colons as they always went:
// the server reads both forms, but what it receives stays what it received.
TEST_F(OrderTest, DocumentStatusCarriesTheDateAsItAlwaysWent)
{
    // Opening the dialog alone sends the document status request (kind 14) once.
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    const QList<QJsonObject> sent = requestsOfKind(14);
    ASSERT_EQ(sent.size(), 1);
    // The query's date has its space sent as %20 and its colons left as they are, and ID_Verlag
    // follows with the fixture's publisher number.
    EXPECT_TRUE(sent.first().value(QStringLiteral("query")).toString().startsWith(
        QStringLiteral("Date=1900-01-01%2000:00:00&ID_Verlag=%1&").arg(IssuerNumber)))
        << sent.first().value(QStringLiteral("query")).toString().toStdString();
    // No run closed the dialog, so the test deletes it itself.
    delete d.data();
}

TEST_F(OrderTest, SilentRunsReportTheFreshQuota)
{
    // Two purchases of 3 and 1: a quota of 4 in all.
    arrangeQuota({3, 1});
    qint32 quota = -1;
    // A silent run of 0 copies sends no order, returns 0 and writes the quota just read, 3 + 1 =
    // 4, into the pointer, and updates the counter too.
    EXPECT_EQ(frmOrder::RunOrderSilent(nullptr, 0, &quota), 0);
    EXPECT_EQ(quota, 4);
    EXPECT_EQ(orderSurface->counter->CountKontingent(), 4);
    EXPECT_TRUE(prompt->shown().isEmpty());
    // A fresh document status answer is scripted for the second silent run.
    scriptDocumentStatus(100);
    frmOrder::RunOrderSilent(nullptr, 5, &quota);
    // Four came from the quota; the fifth is not bought.
    EXPECT_EQ(orderRequests(), (QStringList {"5:3", "5:1"}));
    EXPECT_EQ(orderSurface->counter->CountKontingent(), 0);
    EXPECT_TRUE(prompt->shown().isEmpty());
}

TEST_F(OrderTest, DocumentStatusErrorIsARefusedPurchase)
{
    arrangeQuota({2});
    const qint32 before = localPaid();
    // The first purchase request is answered with a raw "DocumentStatusError" body.
    server().scriptNth(QStringLiteral("4"), 1, QStringLiteral("raw"), QStringLiteral("DocumentStatusError"), false);
    QPointer<frmOrder> d = openDialog();
    // 5 ordered with 2 in the quota: a load of 2, then a purchase of 3 that the server refuses.
    order(d, 5);
    // The two from the quota are booked; no load goes out with purchase 0.
    EXPECT_EQ(orderRequests(), (QStringList {"5:2", "4:3"}));
    EXPECT_EQ(localPaid(), before + 2);
    // The refusal is told with the server keyword's own box.
    EXPECT_EQ(boxTitles().count(QStringLiteral("Fehler beim Kauf")), 1) << boxTitles().join(u'|').toStdString();
    EXPECT_FALSE(boxTitles().contains(QStringLiteral("Kauf abgeschlossen")));
    // Only the quota load is logged; the refused purchase writes no line of kind 86.
    EXPECT_EQ(logOf(86).size(), 1);
    EXPECT_EQ(serverDelivered(), localPaid());
}

// --- money under failure -------------------------------------------------------------

enum class Failure { Keyword, Http500, TimeoutUnapplied, DropApplied, SaveFails };
// Which request of the run fails: the first or second quota load, the purchase, or the load of the
// bought copies.
enum class Position { FirstLoad, SecondLoad, Purchase, LoadAfterPurchase };

// One row of the failure table: what goes wrong and at which request.
struct MoneyCase {
    const char* name;
    Failure failure;
    Position position;
};

// Value-parameterised over MoneyCase, with the rows built by moneyCases().
class MoneyUnderFailure : public OrderTest, public ::testing::WithParamInterface<MoneyCase> {};

// Whatever fails and wherever, the server's delivered count, this PC's count and the count in the
// files end up equal.
TEST_P(MoneyUnderFailure, ServerDeliveredEqualsThisPc)
{
    const MoneyCase& c = GetParam();
    // Two purchases with 2 copies each in the quota; 6 ordered: two loads,
    // a purchase of 2, the load of those 2.
    arrangeQuota({2, 2});
    // Traced: FirstLoad fails the 1st kind 5, SecondLoad the 2nd kind 5, Purchase the 1st kind 4,
    // and LoadAfterPurchase the 3rd kind 5, the load that follows the purchase.
    const QString kind = c.position == Position::Purchase ? QStringLiteral("4") : QStringLiteral("5");
    const int nth = c.position == Position::FirstLoad ? 1 : c.position == Position::SecondLoad ? 2 : c.position == Position::Purchase ? 1 : 3;
    // Held outside the switch so that a disk failure can be started after the dialog has opened
    // and ended by the test.
    std::unique_ptr<platform::ScopedWriteFailure> diskFull;
    switch (c.failure) {
    case Failure::Keyword:
        server().scriptNth(kind, nth, QStringLiteral("keyword"), QStringLiteral("umsatzstatuserror"), false);
        break;
    case Failure::Http500:
        server().scriptNth(kind, nth, QStringLiteral("status"), QStringLiteral("Fehler"), false, 500);
        break;
    case Failure::TimeoutUnapplied:
        // System data entry 31 is replaced by a 16-bit 1 before the delayed answer is scripted.
        SystemData.Remove(31, true);
        SystemData.Add(QVariant::fromValue(qint16(1)), 31);
        // The nth request of the kind is answered with status 200 only after a delay of 2500.
        server().scriptNth(kind, nth, QStringLiteral("delay"), QString(), false, 200, 2500);
        break;
    case Failure::DropApplied:
        // The nth request of the kind is dropped with its last flag set, unlike the other scripts.
        server().scriptNth(kind, nth, QStringLiteral("drop"), QString(), true);
        break;
    // Nothing is scripted on the server; the writes fail once the dialog is open.
    case Failure::SaveFails:
        break;
    }
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // The failure starts after activation, so the dialog opens with its files still writable.
    if (c.failure == Failure::SaveFails) {
        // The transfer's small record still fits; the stores do not.
        ASSERT_GT(QFileInfo(modFileOperations::UsersFile()).size(), kRecordRoom);
        // Writes are limited to kRecordRoom; the assertion above makes sure that the users file
        // cannot fit, while the transfer record can.
        diskFull = std::make_unique<platform::ScopedWriteFailure>(kRecordRoom);
    }
    order(d, 6);
    // Only a load dropped after the server applied it leaves one open transfer record, which is
    // resolved here.
    if (c.failure == Failure::DropApplied && kind == QStringLiteral("5")) {
        // The lost load is booked once the server can no longer change the
        // quota and its list still shows it done.
        EXPECT_EQ(TransferRecords::Read().size(), 1);
        // TransferResolution::Run books the lost load only after this point, and the record list
        // is then expected to be empty.
        afterTheServerCannotApply();
        TransferResolution::Run();
        EXPECT_TRUE(TransferRecords::Read().isEmpty());
    }
    // Checked before the save path, so that the server and this PC agree even when the files do
    // not yet.
    EXPECT_EQ(serverDelivered(), localPaid());
    if (c.failure == Failure::SaveFails) {
        // Told once; the next save writes what is kept in memory.
        EXPECT_EQ(prompt->texts().filter(QStringLiteral("Die Formularanzahl konnte nicht gespeichert werden")).size(), 1);
        EXPECT_TRUE(CopyBooking::HasUnsaved());
        const QList<CopyBooking::UnsavedForm> unsaved = CopyBooking::Unsaved();
        ASSERT_EQ(unsaved.size(), 1);
        EXPECT_EQ(unsaved.at(0).FormID, 12);
        EXPECT_EQ(unsaved.at(0).PCCount, localPaid());
        // Retrying while writes still fail returns false; after the failure ends the same call
        // saves and returns true.
        EXPECT_FALSE(CopyBooking::SaveUnsaved()) << "the disk is still full";
        diskFull.reset();
        EXPECT_TRUE(CopyBooking::SaveUnsaved());
    }
    // The files only match once the unsaved count has been written.
    EXPECT_EQ(filesPaid(), localPaid());
    EXPECT_EQ(serverDelivered(), filesPaid());
}

// Builds the cross product of failures and positions: 5 × 4 = 20 rows, minus 3 SaveFails rows,
// gives 17.
std::vector<MoneyCase> moneyCases()
{
    std::vector<MoneyCase> cases;
    const std::pair<Failure, const char*> failures[] = {
        {Failure::Keyword, "keyword"}, {Failure::Http500, "http500"}, {Failure::TimeoutUnapplied, "timeout"},
        {Failure::DropApplied, "drop_after_apply"}, {Failure::SaveFails, "save_fails"}};
    const std::pair<Position, const char*> positions[] = {{Position::FirstLoad, "first_load"},
                                                          {Position::SecondLoad, "second_load"},
                                                          {Position::Purchase, "purchase"},
                                                          {Position::LoadAfterPurchase, "load_after_purchase"}};
    // Static, because each row keeps only a const char* into these strings, which must outlive the
    // function and the test run.
    static std::vector<std::string> names;
    // The reserved room of 32 exceeds the 17 names, so push_back never reallocates, and the c_str
    // pointers already handed out stay valid.
    names.reserve(32);
    for (const auto& [f, fn] : failures) {
        for (const auto& [p, pn] : positions) {
            // A save failure hits every save of the run, so its position does not matter and only
            // one row is kept.
            if (f == Failure::SaveFails && p != Position::FirstLoad)
                continue; // every save of the run fails: one row
            names.push_back(std::string(fn) + "_" + pn);
            cases.push_back({names.back().c_str(), f, p});
        }
    }
    return cases;
}

// Runs the table built by moneyCases(), each row named after its failure and position by
// fvtest::CaseName.
INSTANTIATE_TEST_SUITE_P(Table, MoneyUnderFailure, ::testing::ValuesIn(moneyCases()), fvtest::CaseName{});

// --- activation -------------------------------------------------------------------------

struct StatusCase {
    // Row name, turned into the test's name by fvtest::CaseName.
    const char* name;
    // Account status set before the dialog opens.
    qint32 status;
    const char* box; // title of the box, "" for none
    // Set for status 70: the dialog then reads the quota twice and shows only the quota way to
    // order.
    bool header70;
};

// Value-parameterised over StatusCase: one account status per row.
class ActivationByStatus : public OrderTest, public ::testing::WithParamInterface<StatusCase> {};

// The status box, if any, comes first, and the server is asked for the document status either way.
TEST_P(ActivationByStatus, BoxThenServerAsked)
{
    const StatusCase& c = GetParam();
    // A quota of 2, so that the labels and the counter below have a known value to show.
    arrangeQuota({2});
    LoginState::SetAccountStatus(c.status);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // An empty title means that no box may be shown; box[0] tests for the empty string.
    EXPECT_EQ(boxTitles(), c.box[0] ? QStringList {QString::fromUtf8(c.box)} : QStringList {});
    EXPECT_EQ(countOfKind(14), 1);
    const QList<QJsonObject> quota = requestsOfKind(8);
    // Status 70 sends the quota list request (kind 8) twice and the first of these with
    // Leer=false; the other statuses send it once.
    ASSERT_EQ(quota.size(), c.header70 ? 2 : 1);
    if (c.header70) {
        EXPECT_EQ(quota.at(0).value(QStringLiteral("params")).toObject().value(QStringLiteral("Leer")).toString(),
                  QStringLiteral("false"));
        EXPECT_EQ(d->lblHeader()->text(), QStringLiteral("Bestellung des Formulars im Rahmen eines Kontingents."));
        // Under status 70 both delivery choices are hidden and a message gives the quota, 2 copies
        // of form A-1.
        EXPECT_TRUE(d->optKontingent(0)->isHidden());
        EXPECT_TRUE(d->optKontingent(1)->isHidden());
        EXPECT_FALSE(d->lblKontMsg()->isHidden());
        EXPECT_EQ(d->lblKontMsg()->text(),
                  QStringLiteral("Bestellung ist nur im Rahmen des Kontingentes möglich. Anzahl der zur Zeit im "
                                 "Kontingent vorhandenen Formulare A-1: 2 Exemplare."));
    } else {
        EXPECT_EQ(d->lblHeader()->text(), QStringLiteral("Hier können Sie das aktuelle Formular bestellen"));
        EXPECT_FALSE(d->optKontingent(1)->isHidden());
    }
    EXPECT_TRUE(d->txAnzahl()->isEnabled());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Formular A-1 bestellen"));
    EXPECT_EQ(d->lblKontingent()->text(), QStringLiteral("2 St."));
    EXPECT_EQ(orderSurface->counter->CountKontingent(), 2);
}

// Statuses 10, 20 and 50 show the refusal box, 70 orders from the quota only, and 100 and 200 show
// the full dialog.
INSTANTIATE_TEST_SUITE_P(Statuses, ActivationByStatus,
                         ::testing::Values(StatusCase {"s10", 10, "Bestellung nicht möglich", false},
                                           StatusCase {"s20", 20, "Bestellung nicht möglich", false},
                                           StatusCase {"s50", 50, "Bestellung nicht möglich", false},
                                           StatusCase {"s70", 70, "", true}, StatusCase {"s100", 100, "", false},
                                           StatusCase {"s200", 200, "", false}), fvtest::CaseName{});

// One form status row: the status the server gives, whether it knows the form, and the expected
// text of the box.
struct FormStatusCase {
    const char* name;
    qint32 status;
    bool withForm;
    const char* text;
};

// Value-parameterised over FormStatusCase.
class ActivationByFormStatus : public OrderTest, public ::testing::WithParamInterface<FormStatusCase> {};

TEST_P(ActivationByFormStatus, NotDeliverableHidesTheDialog)
{
    const FormStatusCase& c = GetParam();
    // The document status answer is scripted with the row's status and, unless withForm is false,
    // a record of the form.
    scriptDocumentStatus(c.status, 0, c.withForm);
    QPointer<frmOrder> d = new frmOrder;
    d->show();
    // The server's answer comes when it comes: a loaded machine takes longer.
    for (int i = 0; i < 1000 && prompt->shown().isEmpty(); ++i)
        QTest::qWait(10);
    // The loop above waits up to 1000 × 10 ms for the first box; the dialog must still exist then.
    ASSERT_TRUE(d);
    // Every row shows the single box "Formular nicht lieferbar", with the row's text; status 40
    // has empty text.
    ASSERT_EQ(boxTitles(), QStringList {QStringLiteral("Formular nicht lieferbar")});
    EXPECT_EQ(prompt->shown().at(0).text, QString::fromUtf8(c.text));
    EXPECT_FALSE(d->isVisible());
    // An undeliverable form stops the activation before the quota list (kind 8) is asked.
    EXPECT_EQ(countOfKind(8), 0);
    delete d.data();
}

INSTANTIATE_TEST_SUITE_P(
    FormStatuses, ActivationByFormStatus,
    ::testing::Values(FormStatusCase {"s10", 10, true, "Dieses Formular ist nicht mehr auf dem Formularserver vorhanden."},
                      FormStatusCase {"s30", 30, true, "Dieses Formular kann zur Zeit nicht geladen werden."},
                      FormStatusCase {"s40", 40, true, ""},
                      FormStatusCase {"no_record_of_the_form", 100, false,
                                      "Dieses Formular ist nicht mehr auf dem Formularserver vorhanden."}),
    fvtest::CaseName{});

// An activation that ends in an error box must not run again when the box closes, but returning
// from a help page must.
TEST_F(OrderTest, AFailedRequestsBoxDoesNotActivateAgainButAHelpPageDoes)
{
    // Keeps the help page's modal window from blocking the test.
    fvtest::ScriptedShowModal modal; // the help page's window closes at once
    arrangeQuota({1});
    // System data entry 401 holds the help address; without it the help button stays hidden, as
    // the F1 test shows.
    SystemData.Add(QStringLiteral("www.example.invalid/hilfe"), 401);
    // The server's scripts and records are reset, so that the next kind 14 request is the one that
    // fails.
    server().reset();
    // The first document status request is answered with the keyword "wrongdata".
    server().scriptNext(QStringLiteral("14"), QStringLiteral("keyword"), QStringLiteral("wrongdata"));
    QPointer<frmOrder> d = new frmOrder;
    d->show();
    // Waits up to 500 × 20 ms for the request to be sent, then another 200 ms for the box.
    for (int i = 0; i < 500 && countOfKind(14) == 0; ++i)
        QTest::qWait(20);
    for (int i = 0; i < 10; ++i)
        QTest::qWait(20);
    // The error box closing activates the window again: that asks nothing.
    QEvent activate(QEvent::WindowActivate);
    // The dialog may have deleted itself after the error, hence the null test of the QPointer.
    if (d)
        QCoreApplication::sendEvent(d.data(), &activate);
    QTest::qWait(50);
    // Still one request: the activation event sent by hand did not ask the server again.
    EXPECT_EQ(countOfKind(14), 1) << "the error box closing runs no second activation";
    ASSERT_FALSE(prompt->shown().isEmpty());
    // Runs the pending deferred deletions, so that the QPointer reads null if the dialog asked for
    // its own deletion.
    flushDeletes();
    if (!d)
        d = new frmOrder;
    // A help page returns: the dialog is shown again and asks again.
    scriptDocumentStatus(100);
    // The address in entry 401 makes the help button visible.
    ASSERT_FALSE(d->cmdHelp()->isHidden());
    d->show();
    QTest::qWait(50);
    // The count is taken after show(), so that the expected rise of one comes from the return from
    // help.
    const int asked = countOfKind(14);
    // Clicking help hides the dialog and marks that it should be shown again.
    d->cmdHelp_Click();
    EXPECT_TRUE(d->reshowAfterHelp());
    EXPECT_FALSE(d->isVisible());
    scriptDocumentStatus(100);
    d->show();
    // Waits up to 10 s for exactly one more document status request.
    for (int i = 0; i < 500 && countOfKind(14) == asked; ++i)
        QTest::qWait(20);
    EXPECT_EQ(countOfKind(14), asked + 1);
    delete d.data();
}

// --- quantity, notice, hints ---------------------------------------------------------------

struct QuantityCase {
    const char* name;
    // Text typed into the quantity field.
    const char* text;
    // Whether the notice box ends up ticked.
    bool notice;
    // Whether the send button is expected to be enabled.
    bool sendEnabled;
    // "Exemplar" or "Exemplare", the word the label uses for the quantity.
    const char* word;
};

// Value-parameterised over QuantityCase; no server is involved, the dialog is only constructed.
class QuantityAndNotice : public OrderTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(QuantityAndNotice, EnablesSendAndNamesCopies)
{
    const QuantityCase& c = GetParam();
    frmOrder d;
    // Set to the opposite first, so that the click below toggles it to the row's value and runs
    // the click handler.
    d.chkWiderruf()->setChecked(!c.notice);
    d.chkWiderruf()->click();
    d.txAnzahl()->setText(QString::fromLatin1(c.text));
    // Sending needs a quantity above 0 and the notice ticked; the word is singular only for 1, and
    // the tooltip depends on the tick alone.
    EXPECT_EQ(d.cmdSend()->isEnabled(), c.sendEnabled);
    EXPECT_EQ(d.lblAnzahlText()->text(), QString::fromLatin1(c.word) + QStringLiteral(" dieses Formulars beziehen."));
    EXPECT_EQ(d.chkWiderruf()->toolTip(),
              c.notice ? QStringLiteral("Widerrufsbelehrung")
                       : QStringLiteral("Bitte bestätigen Sie hier, dass Sie diese Widerrufsbelehrung gelesen haben."));
}

// Rows: 1 and 2 enable sending; 0, an empty field or an unticked notice disable it, and only "1"
// takes the singular.
INSTANTIATE_TEST_SUITE_P(Inputs, QuantityAndNotice,
                         ::testing::Values(QuantityCase {"one", "1", true, true, "Exemplar"},
                                           QuantityCase {"two", "2", true, true, "Exemplare"},
                                           QuantityCase {"zero", "0", true, false, "Exemplare"},
                                           QuantityCase {"empty", "", true, false, "Exemplare"},
                                           QuantityCase {"no_notice", "3", false, false, "Exemplare"}),
    fvtest::CaseName{});

TEST_F(OrderTest, QuantityTakesThreeDigitsOnly)
{
    frmOrder d;
    d.txAnzahl()->clear();
    // Letters are dropped and a fourth digit is refused: "1a2b34" becomes "123".
    QTest::keyClicks(d.txAnzahl(), QStringLiteral("1a2b34"));
    EXPECT_EQ(d.txAnzahl()->text(), QStringLiteral("123"));
}

TEST_F(OrderTest, HintOfDeliveryToThisPcNamesWhatIsBilled)
{
    arrangeQuota({2});
    QPointer<frmOrder> d = openDialog();
    // 5 ordered with 2 in the quota: 2 come free from the quota and 3 are billed.
    d->txAnzahl()->setText(QStringLiteral("5"));
    // A mouse move over the choice of delivery to this PC updates the hint in lblInfo.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d->optKontingent(0), &move);
    EXPECT_EQ(d->lblInfo()->text(),
              QStringLiteral("Formulare werden auf Ihrem PC zur Verfügung gestellt. 2 Formular/e wird/werden aus dem "
                             "Kontingent ohne Berechnung bezogen. 3 Formular/e wird/werden Ihnen in Rechnung gestellt."));
    // 2 ordered are fully covered by the quota of 2, so the billing sentences drop out.
    d->txAnzahl()->setText(QStringLiteral("2"));
    QCoreApplication::sendEvent(d->optKontingent(0), &move);
    EXPECT_EQ(d->lblInfo()->text(), QStringLiteral("Formulare werden auf Ihrem PC zur Verfügung gestellt. "));
    delete d.data();
}

// The pointer may rest on the delivery choice while the window still reads
// the quota: the hint then speaks of the quota read, not of none.
TEST_F(OrderTest, HintShownBeforeTheQuotaIsRead_SpeaksOfTheQuotaOnceRead)
{
    arrangeQuota({1});
    // Not yet activated: the quota has not been read when the pointer enters the choice.
    QPointer<frmOrder> d = new frmOrder;
    d->txAnzahl()->setText(QStringLiteral("1"));
    // The Enter event puts the hint in place before the quota is known.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(d->optKontingent(0), &enter);
    // Activating by hand reads the quota of 1; the label's first word must then be "1".
    d->Form_Activate();
    EXPECT_EQ(d->lblKontingent()->text().section(QLatin1Char(' '), 0, 0), QStringLiteral("1"));
    EXPECT_EQ(d->lblInfo()->text(), QStringLiteral("Formulare werden auf Ihrem PC zur Verfügung gestellt. "))
        << "nothing of one copy from a quota of one is billed";
    delete d.data();
}

TEST_F(OrderTest, QuotaStateColoursAndText)
{
    // No purchases, so the quota is empty.
    arrangeQuota({});
    QPointer<frmOrder> d = openDialog();
    EXPECT_EQ(d->lblKontingent()->text(), QStringLiteral("0 St."));
    EXPECT_TRUE(d->lblKontingentText()->isHidden());
    // An empty quota shows "0 St.", hides the explaining label and gives the count label the
    // Button colour of the application's active palette.
    EXPECT_EQ(d->lblKontingent()->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Active, QPalette::Button));
    delete d.data();
}

// Whether the order button comes back (a paid form, an account that may
// order) is the main window's rule, tested with the window's counters.
TEST_F(OrderTest, CloseBoxHidesAndUnloadHasTheWindowDecideItsCommandsAgain)
{
    // Created but never activated through openDialog.
    QPointer<frmOrder> d = new frmOrder;
    d->show();
    // Accepted beforehand, so that the check below proves the dialog ignored it.
    QCloseEvent box;
    box.setAccepted(true);
    // A close from the window system.
    qt_sendSpontaneousEvent(d.data(), &box);
    // The dialog ignores the close from the window system and hides instead of closing.
    EXPECT_FALSE(box.isAccepted());
    EXPECT_FALSE(d->isVisible());
    // Deleting the dialog asks the main window once to decide its commands again.
    const int before = orderSurface->decideAgain;
    delete d.data();
    EXPECT_EQ(orderSurface->decideAgain, before + 1);
}

// --- credentials -------------------------------------------------------------------------------

TEST_F(OrderTest, CredentialsAndKeyArriveIntactAndStayOutOfLogAndDebugOutput)
{
    // The key uses &, #, %, a space, ü and +, all of which a query string must encode, to show
    // that the key reaches the server unchanged.
    const QString key = QStringLiteral("K&y#1%2 ü+");
    ASSERT_TRUE(modFileOperations::SaveKundenKey(key));
    arrangeQuota({1});
    QPointer<frmOrder> d = openDialog();
    order(d, 2);
    int checked = 0;
    // Purchases (4), loads (5) and quota lists (8) all carry the login; only purchases and loads
    // carry the customer key.
    for (qint32 kind : {4, 5, 8}) {
        for (const QJsonObject& r : requestsOfKind(kind)) {
            const QJsonObject p = r.value(QStringLiteral("params")).toObject();
            EXPECT_EQ(p.value(QStringLiteral("Username")).toString(), QStringLiteral("anna"));
            EXPECT_EQ(p.value(QStringLiteral("Password")).toString(), fvtest::FormsServerProcess::annaPassword());
            if (kind != 8) {
                EXPECT_EQ(p.value(QStringLiteral("Kunden_Key")).toString(), key);
            }
            ++checked;
        }
    }
    // Traced: quota 1 and an order of 2 give a load, a purchase and a load, plus at least one
    // quota list: 4 requests or more.
    EXPECT_GE(checked, 4);
    // Log lines and debug output are searched together.
    const QString all = logLines().join(QLatin1Char('\n')) + debugOutput.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(fvtest::FormsServerProcess::annaPassword()));
    EXPECT_FALSE(all.contains(QStringLiteral("p%26w")));
    EXPECT_FALSE(all.contains(key));
    // Neither the key nor its encoded form may appear.
    EXPECT_FALSE(all.contains(modHTTP::EncodeValue(key)));
}

} // namespace

// --- a newer version of the form --------------------------------------------------------------

namespace {

// One row: the local form's version, whether the server has the package, and what is expected to
// follow.
struct VersionCase {
    const char* name;
    // The version written into the local file's header, or 0 for no local file.
    qint32 localVersion; // 0: no local file
    bool package;        // the server has the package
    // Whether the download page is expected to be requested.
    bool downloads;
    // Whether one line of log kind 10 is expected.
    bool logged;
    // The version read from the form file afterwards, or 0 when no file may exist.
    qint32 versionAfter; // 0: no file
};

// Runs a real network downloader against the scripted server, and writes the package that the
// server hands out.
class NewFormVersion : public OrderTest, public ::testing::WithParamInterface<VersionCase> {
protected:
    // The fixture's setup runs first, and the downloader is installed after it.
    void SetUp() override
    {
        OrderTest::SetUp();
        Downloads::setDownloader(&m_downloader);
    }
    void TearDown() override
    {
        // The downloader is removed before the fixture ends, because it points at a member of this
        // fixture.
        Downloads::setDownloader(nullptr);
        QFile::remove(filesFolder() + QStringLiteral("/package12.fvp"));
        OrderTest::TearDown();
    }
    // A package as the server builds it, encrypted with the file key.
    void writePackage()
    {
        // The package is encrypted with the same file key as the local form files.
        ASSERT_FALSE(fvtest::writeFormPackage(filesFolder() + QStringLiteral("/package12.fvp"), CipherKeys::FileKey())
                         .isEmpty());
    }
    // The form file of form 12, which the download is to replace.
    static QString formFile() { return DataPath + QStringLiteral("/Formulare/12.fvf"); }
    RequestTransport::NetworkDownloader m_downloader;
};

// The newer form version is downloaded only when the server's version is higher than the local one
// or no local file exists, and the copy is booked either way.
TEST_P(NewFormVersion, LoadedWhenTheServersIsNewer)
{
    const VersionCase& c = GetParam();
    // The form folder must exist before a header is written or a download lands in it.
    QDir().mkpath(DataPath + QStringLiteral("/Formulare"));
    // A local form 12 with the row's version, written only when the row asks for one.
    if (c.localVersion > 0) {
        FormFileHeader header;
        header.FormId = 12;
        header.PublisherId = 1;
        header.FormName = QStringLiteral("A-1");
        header.Version = c.localVersion;
        ASSERT_TRUE(fvtest::writeOwnFormFile(formFile(), header, fvtest::TestForms::OnePage, CipherKeys::FileKey()));
    }
    // Without the package the download fails.
    if (c.package)
        writePackage();
    // One copy in the quota, so that ordering 1 is a single load.
    arrangeQuota({1});
    // Scripts of a kind queue up: the newer version replaces the arranged status.
    server().reset();
    // The server reports version 3 of the form.
    scriptDocumentStatus(100, 3);
    QPointer<frmOrder> d = openDialog();
    order(d, 1);
    // Traced: local 1 or no file is below 3 and downloads; an equal 3 does not.
    EXPECT_EQ(paths().contains(QStringLiteral("/FV_Download.jsp")), c.downloads) << paths().join(QLatin1Char(' ')).toStdString();
    // Only a successful download writes a line of kind 10; the failing row stays at version 1.
    EXPECT_EQ(logOf(10).size(), c.logged ? 1 : 0);
    if (c.versionAfter > 0) {
        EXPECT_EQ(modFileOperations::ReadFormHeader(formFile(), false).Version, c.versionAfter);
    } else {
        EXPECT_FALSE(QFileInfo::exists(formFile()));
    }
    // The copy is booked whatever the download did.
    EXPECT_EQ(serverDelivered(), localPaid());
}

// Rows: older and missing files are replaced by version 3, an equal file is kept, and a failed
// download leaves version 1.
INSTANTIATE_TEST_SUITE_P(Versions, NewFormVersion,
                         ::testing::Values(VersionCase {"older", 1, true, true, true, 3},
                                           VersionCase {"missing", 0, true, true, true, 3},
                                           VersionCase {"equal", 3, true, false, false, 3},
                                           VersionCase {"download_fails", 1, false, true, false, 1}),
    fvtest::CaseName{});

} // namespace

namespace {

// Button() holds the index of the last button clicked and starts at -1.
TEST(frmSelectTest, AClickKeepsTheButtonAndHides)
{
    // Three buttons, no parent.
    frmSelect select(nullptr, 3);
    EXPECT_EQ(select.Button(), -1);
    select.show();
    // A click stores its index and hides the dialog.
    select.Cmd(1)->click();
    EXPECT_EQ(select.Button(), 1);
    EXPECT_FALSE(select.isVisible());
    // Shown again, a new click overwrites the stored index.
    select.show();
    select.Cmd(2)->click();
    EXPECT_EQ(select.Button(), 2);
}

} // namespace

namespace {

// An answer as the request layer hands it back: delivered, and failed when
// the server refused it.
modHTTP::RequestAnswer delivered(const QString& body, bool rejected = false)
{
    // Marked as delivered; a failure is set only for an answer the server refused.
    modHTTP::RequestAnswer a;
    a.delivered = true;
    a.body = body;
    // Such a refused answer is what the dialog must ignore.
    if (rejected)
        a.failure = modHTTP::RequestAnswer::Failure::Rejected;
    return a;
}

// TakeAnswer reads only answers to the dialog's own kinds that arrived without error, and parses
// the quota list and the update list from them.
TEST_F(OrderTest, AnswersAreReadOnlyForKindsFourToFourteenWithoutError)
{
    frmOrder d;
    // One quota record: its values show purchase 5 in the second field, 4 copies bought in the
    // eighth and 3 in the quota in the ninth.
    const modHTTP::RequestAnswer answer
        = delivered(QStringLiteral("12|5|1|A-1|12.50|F|0|4|3|2026-01-02 10:00:00;"));
    // The same body marked as refused leaves the count at 0.
    d.TakeAnswer(RequestKind::QuotaList, delivered(answer.body, true));
    EXPECT_EQ(d.KontingentCount(), 0) << "an answer after an error is ignored";
    // The customer status is not one of the dialog's kinds and is ignored.
    d.TakeAnswer(RequestKind::CustomerStatus, answer);
    EXPECT_EQ(d.KontingentCount(), 0) << "kind 3 is none of the dialog's";
    d.TakeAnswer(RequestKind::QuotaList, answer);
    // The record gives a quota of 3 and 4 bought so far.
    EXPECT_EQ(d.KontingentCount(), 3);
    EXPECT_EQ(d.boughtSoFar(), 4);
    ASSERT_EQ(d.quotaList().size(), 1);
    EXPECT_EQ(d.quotaList().at(0).ID_Umsatz, 5);

    // Records are separated by ';' and fields by '|'; "g|h" fills only part of the second record.
    d.TakeAnswer(RequestKind::ProgramUpdate, delivered(QStringLiteral("a|b|2026-01-01|d|e|f;g|h")));
    ASSERT_EQ(d.updateList().size(), 2);
    const double firstDate = d.updateList().at(0).date;
    EXPECT_GT(firstDate, 0.0);
    // "noUpdate" keeps the list and its entries as they were.
    d.TakeAnswer(RequestKind::ProgramUpdate, delivered(QStringLiteral("noUpdate")));
    EXPECT_EQ(d.updateList().size(), 2) << "no update leaves the list as it was";
    EXPECT_EQ(d.updateList().at(0).text1, QStringLiteral("a"));
    // A shorter answer writes from index 0 on; an unreadable date keeps the one before.
    d.TakeAnswer(RequestKind::ProgramUpdate, delivered(QStringLiteral("x|y|kein Datum|u|v|w;")));
    // One record written over an existing list of two leaves the size at 2 and the second record
    // unchanged.
    ASSERT_EQ(d.updateList().size(), 2);
    EXPECT_EQ(d.updateList().at(0).text1, QStringLiteral("x"));
    EXPECT_EQ(d.updateList().at(0).text6, QStringLiteral("w"));
    EXPECT_EQ(d.updateList().at(0).date, firstDate);
    EXPECT_EQ(d.updateList().at(1).text1, QStringLiteral("g"));
    // TakeAnswer never sets the dialog's result.
    EXPECT_FALSE(d.Result()) << "the dialog sets no result";

    // The purchase's number is read from the run's own answer, not kept by the dialog.
    EXPECT_TRUE(d.TakeAnswer(RequestKind::Purchase, delivered(QStringLiteral("42"))));
}

/// Records what is fetched and writes the file, or fails.
class RecordingDownloader final : public Downloader {
public:
    // No address is needed, since download() is given the address directly.
    QString formDownloadAddress(qint32) override { return {}; }
    // Records the address and target; on success writes a fixed text, and on failure returns
    // before any file is opened.
    bool download(const QString& url, const QString& targetFile, qint64, int, const Check&) override
    {
        urls << url;
        targets << targetFile;
        if (!succeed)
            return false;
        QFile file(targetFile);
        return file.open(QIODevice::WriteOnly) && file.write("Aktualisierung") > 0;
    }
    QStringList urls;
    QStringList targets;
    // Chosen by each test before the download starts.
    bool succeed = true;
};

// Runs once for a download that arrives and once for one that fails.
class DownloadOneFile : public OrderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DownloadOneFile, FetchesUpdate401IntoANewFileOfTheProgramsTempFolder)
{
    const bool succeed = GetParam();
    // A local downloader, installed only for the one call and removed right after it.
    RecordingDownloader loader;
    loader.succeed = succeed;
    Downloads::setDownloader(&loader);
    frmOrder d;
    qint32 id = 7;
    // The id is passed in and then checked below, to see whether the call changes it.
    const QString file = d.DownloadOneFile(id);
    Downloads::setDownloader(nullptr);

    ASSERT_EQ(loader.urls.size(), 1);
    EXPECT_TRUE(loader.urls.at(0).contains(QStringLiteral("/FV_Download.jsp?"))) << loader.urls.at(0).toStdString();
    EXPECT_TRUE(loader.urls.at(0).contains(QStringLiteral("ID_Update=401"))) << loader.urls.at(0).toStdString();
    // The target file lies directly in the program's run temp folder.
    EXPECT_EQ(QFileInfo(loader.targets.at(0)).absolutePath(), QFileInfo(FVF().RunTempFolder()).absoluteFilePath());
    // The call leaves its argument at 7.
    EXPECT_EQ(id, 7) << "the number is not used";
    if (succeed) {
        EXPECT_EQ(file, loader.targets.at(0));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("Aktualisierung"));
    } else {
        // A failed download returns an empty name and leaves no file at the target.
        EXPECT_TRUE(file.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(loader.targets.at(0))) << "no empty file is left behind";
    }
}

// Names the two runs after the parameter.
INSTANTIATE_TEST_SUITE_P(Downloads, DownloadOneFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Arrives" : "Fails"; });

} // namespace

namespace {

// Opening from the main window runs the dialog modally and returns the quota count that the dialog
// read.
TEST_F(OrderTest, TheMainWindowsCommandRunsTheDialogAndGetsTheQuota)
{
    arrangeQuota({3});
    fvtest::ScriptedShowModal modal;
    // Stands in for the modal loop: activates, orders 2, and ends the dialog as rejected.
    modal.then([this](QDialog& dialog) {
        auto& order = static_cast<frmOrder&>(dialog);
        order.Form_Activate();
        this->order(&order, 2);
        return int(QDialog::Rejected);
    });
    // The quota of 3 read at activation, before the 2 were ordered.
    EXPECT_EQ(frmOrder::OpenFromMainWindow(false, 0), 3) << "the quota count the dialog read";
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmOrder")});
    EXPECT_EQ(orderRequests(), QStringList {QStringLiteral("5:2")});
    scriptDocumentStatus(100);
    // Traced: 3 in the quota minus the 2 loaded leaves 1.
    EXPECT_EQ(frmOrder::OpenFromMainWindow(true, 0), 1);
    EXPECT_EQ(serverDelivered(), localPaid());
}

} // namespace

namespace {

TEST_F(OrderTest, F1AndTheHelpButtonsOpenTheirPagesOnlyWithAnAddress)
{
    fvtest::ScriptedShowModal modal; // the help pages' windows close at once
    {
        // Built without any help addresses in system data.
        frmOrder none;
        // Without an address the click does nothing, so no return is marked.
        none.cmdHelpKontingente_Click();
        EXPECT_FALSE(none.reshowAfterHelp()) << "no quota help page is configured";
    }
    // Help address in 401 and price scale address in 409; each makes its button visible.
    SystemData.Add(QStringLiteral("www.example.invalid/hilfe"), 401);
    SystemData.Add(QStringLiteral("www.example.invalid/staffel"), 409);
    frmOrder d;
    EXPECT_FALSE(d.cmdHelp()->isHidden());
    EXPECT_FALSE(d.cmdStaffelpreise()->isHidden());
    d.show();
    // F1 in the quantity field opens the help page: the dialog hides, marks its return and shows
    // one modal window.
    QTest::keyClick(d.txAnzahl(), Qt::Key_F1);
    EXPECT_TRUE(d.reshowAfterHelp());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(modal.shown().size(), 1);
}

} // namespace

} // namespace frm_order_test

namespace frm_order_test {

namespace {

// The server cannot be reached when the dialog opens: one box says so, and
// the dialog ends its errand. A transfer left open asks the server first.
struct ServerDownCase {
    // Row name, turned into the test's name by fvtest::CaseName.
    const char* name;
    // Whether an open transfer record exists before the dialog opens.
    bool transferOpen;
};

// Value-parameterised over ServerDownCase.
class OrderServerDown : public OrderTest, public ::testing::WithParamInterface<ServerDownCase> {};

TEST_P(OrderServerDown, OneBoxAndTheDialogEnds)
{
    arrangeQuota({3});
    // An open load of 1 copy of purchase 9, recorded before the dialog opens.
    if (GetParam().transferOpen) {
        TransferRecords::Record r;
        r.kind = TransferRecords::Kind::Load;
        r.UserID = kAnna;
        r.FormID = kForm;
        r.Copies = 1;
        r.QuotaBefore = 3;
        r.PCBefore = localPaid();
        r.PurchaseID = 9;
        ASSERT_TRUE(TransferRecords::Add(r));
    }
    // Port 1 on the local host: no request can reach a server.
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    // Boxes shown before this point are left out of the count.
    const qsizetype before = prompt->shown().size();
    fvtest::ScriptedShowModal modal;
    bool ended = false;
    // Runs the dialog's own modal loop, so that the test can see whether the dialog ended by
    // itself.
    modal.then([&ended](QDialog& dialog) {
        // The dialog's own loop; a watchdog gives up a loop nothing ends.
        QTimer::singleShot(20000, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
        const int result = dialog.exec();
        // Ended means the dialog is hidden once exec() returns.
        ended = !dialog.isVisible();
        return result;
    });
    // Opening from the main window, with the dialog's modal loop run by the script above.
    frmOrder::OpenFromMainWindow(false, 0);
    EXPECT_TRUE(ended);
    QStringList shown;
    for (const platform::PromptRequest& p : prompt->shown().mid(before))
        shown << p.title + QStringLiteral(": ") + p.text;
    // Exactly one box, with or without the open transfer.
    EXPECT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderServerDown,
                         ::testing::Values(ServerDownCase {"NothingOpen", false},
                                           ServerDownCase {"ATransferStillOpen", true}),
                         fvtest::CaseName {});

// The temp folder is full when copies are loaded from the quota: one box
// names it, nothing goes to the server and no copy moves. The data folder
// has room, so no box blames it.
TEST_F(OrderTest, ALoadWithTheTempFolderFullNamesItInOneBoxAndOrdersNothing)
{
    // Three copies in the quota, so the run starts with a load.
    arrangeQuota({3});
    // The customer key this PC has had since its first order, not read by
    // this program yet: reading it decrypts it through the temp folder.
    QFile::remove(modFileOperations::CustomerKeyFile());
    // The saved key is read during the run, and reading it needs the temp folder.
    ASSERT_TRUE(modFileOperations::SaveKundenKey(QStringLiteral("Kundenschluessel-4711")));
    // The PC's count before the run; the run must leave it unchanged.
    const qint32 paidBefore = localPaid();
    // Boxes shown before this point are left out of the count.
    const qsizetype before = prompt->shown().size();
    {
        // While this object lives, writes into the temp folder fail as on a full disk, from the
        // first byte on.
        const platform::ScopedWriteFailure full(0, platform::ScopedWriteFailure::Mode::DiskFull,
                                                platform::Folders::tempFolder());
        // The same open-from-main-window call with true and 2 that the main window test uses.
        frmOrder::OpenFromMainWindow(true, 2);
    }
    QStringList shown;
    for (const platform::PromptRequest& p : prompt->shown().mid(before))
        shown << p.title + QStringLiteral(": ") + p.text;
    // Exactly one box was shown by the run.
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(shown.first().contains(TempFolderFailureText())) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("Datenordner"))) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().startsWith(QStringLiteral("Kundenschlüssel"))) << shown.first().toStdString();
    // No load was sent and no copy was booked.
    EXPECT_EQ(countOfKind(5), 0);
    EXPECT_EQ(localPaid(), paidBefore);
}

} // namespace

} // namespace frm_order_test

namespace frm_order_test {

namespace {

// The order window waited longer than the login lasts, and the automatic
// logout came meanwhile. "Bestellung absenden" then asks for the login first,
// as the order does when nobody is logged in at its start, and the confirmed
// order goes out once after it, with the login's name and password; a login
// given up sends nothing and leaves the order as the user confirmed it. The
// purchase once went out as "Username=&Password=", the server's refusal came
// and the window closed with the order gone.
struct ExpiredLoginCase {
    // Row name, turned into the test's name by fvtest::CaseName.
    const char* name;
    // Whether the user logs in again when the login dialog is shown.
    bool loginAgain;
};

// Value-parameterised over ExpiredLoginCase.
class OrderAfterTheLoginRanOut : public OrderTest, public ::testing::WithParamInterface<ExpiredLoginCase> {};

TEST_P(OrderAfterTheLoginRanOut, AsksForTheLoginAndSendsNothingWithoutIt)
{
    const ExpiredLoginCase& c = GetParam();
    arrangeQuota({3});
    // System data entry 26 is set to "1" before the login time is renewed.
    SystemData.Add(QStringLiteral("1"), 26);
    // Starts the login's time, so that the clock advanced below can make it run out.
    LoginState::RenewLoginTime();
    // Only requests sent after this point are checked for a name and password.
    const qsizetype requestsBefore = server().requests().size();
    fvtest::ScriptedShowModal modal;
    bool stillOpen = false;
    QString quantityKept;
    bool noticeKept = false;
    // The first modal window is the order dialog; the second, added below, is the login.
    modal.then([&](QDialog& dialog) {
        auto& d = static_cast<frmOrder&>(dialog);
        // Once the window has read the quota and waits for the user.
        auto* ready = new QTimer(&d);
        ready->setInterval(20);
        QObject::connect(ready, &QTimer::timeout, &d, [&, ready] {
            // Waits until no guarded run is active and the quantity field is enabled.
            if (platform::RunGuard::active() || !d.txAnzahl()->isEnabled())
                return;
            ready->stop();
            // The window waits two minutes; the login's timer ticks.
            clock->clock().advanceSecs(120);
            // The two minutes advanced on the line above plus this timer tick end the login; the
            // assertion confirms that the password is gone.
            login->timerLogin_Timer();
            ASSERT_TRUE(modDefinitions::LoginPassword::isEmpty()) << "the logout came";
            // The user confirms 2 copies to this PC with the notice ticked, then sends.
            d.txAnzahl()->setText(QStringLiteral("2"));
            d.optKontingent(0)->setChecked(true);
            d.chkWiderruf()->click();
            d.cmdSend_Click();
            // The dialog's state is read right after the send, while it is still visible or not.
            stillOpen = d.isVisible();
            quantityKept = d.txAnzahl()->text();
            noticeKept = d.chkWiderruf()->isChecked();
            // The dialog is closed by hand only if the send left it open, so exec() can return.
            if (d.isVisible())
                d.done(QDialog::Rejected);
        });
        ready->start();
        // A watchdog that records a failure if the loop never ends.
        QTimer::singleShot(20000, &d, [&d] {
            ADD_FAILURE() << "the order window's loop did not end";
            d.done(QDialog::Rejected);
        });
        return d.exec();
    });
    modal.then([&](QDialog& dialog) {
        auto& f = static_cast<frmLogin&>(dialog);
        // Declining the login returns Rejected without touching the form.
        if (!c.loginAgain)
            return int(QDialog::Rejected);
        // Enters the fixture's user and password and sends them.
        f.cmbUserName()->setEditText(QStringLiteral("anna"));
        f.txPassword()->setText(fvtest::FormsServerProcess::annaPassword());
        f.cmdSend_Click();
        // Accepted only when the login form reports success.
        return f.Result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });

    // Runs the whole flow; the scripted modal windows above act for the user.
    frmOrder::OpenFromMainWindow(false, 0);

    // At least two modal windows, the order dialog and then the login.
    ASSERT_GE(modal.shown().size(), 2) << modal.shown().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(modal.shown().at(1), QStringLiteral("frmLogin")) << "the login was asked for";
    // No request of the run went out without a name and a password.
    const QJsonArray requests = server().requests();
    // Every request of the run that carries a Username must have both a name and a password that
    // are not empty.
    for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
        const QJsonObject params = requests.at(i).toObject().value(QStringLiteral("params")).toObject();
        if (!params.contains(QStringLiteral("Username")))
            continue;
        EXPECT_FALSE(params.value(QStringLiteral("Username")).toString().isEmpty()
                     || params.value(QStringLiteral("Password")).toString().isEmpty())
            << requests.at(i).toObject().value(QStringLiteral("path")).toString().toStdString();
    }
    // After a new login the load of 2 goes out once and is booked; the dialog ends as a completed
    // order does.
    if (c.loginAgain) {
        EXPECT_EQ(orderRequests(), QStringList {QStringLiteral("5:2")}) << "the order went out once";
        EXPECT_EQ(serverDelivered(), localPaid());
        EXPECT_FALSE(stillOpen) << "the run ended as a completed order does";
    } else {
        // Without a login nothing is sent, and the dialog keeps the 2 copies and the ticked
        // notice.
        EXPECT_TRUE(orderRequests().isEmpty());
        EXPECT_TRUE(stillOpen) << "the order window stays with what was confirmed";
        EXPECT_EQ(quantityKept, QStringLiteral("2"));
        EXPECT_TRUE(noticeKept);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderAfterTheLoginRanOut,
                         ::testing::Values(ExpiredLoginCase {"LoggedInAgain", true},
                                           ExpiredLoginCase {"LoginGivenUp", false}),
                         fvtest::CaseName {});

} // namespace

} // namespace frm_order_test
