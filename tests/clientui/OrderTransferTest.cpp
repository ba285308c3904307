// Orders whose loads fail half-way: the load's record is on disk before the
// request, and what the server did is settled from its purchase list, at
// once or at the next start. Copies the server delivered = copies on this PC,
// once resolved.
#include "OrderFixture.h"

#include "clientui/LoginState.h"
#include "clientui/TransferReport.h"
#include "clientui/TransferResolution.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "platform/RunThreads.h"
#include "support/CasePrinter.h"
#include "support/HeldForTests.h"
#include "support/RunEndOnSignal.h"
#include "support/ScopedWriteFailure.h"

#include "platform/Termination.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace fvtest::order_transfer_test {
namespace {

using fvtest::PrintTo;

class OrderTransferTest : public OrderTest {
protected:
    void leaveAnAppliedLoadUnanswered();
    void orderTwoTheServerAppliesLate();
    void SetUp() override
    {
        OrderTest::SetUp();
        // A stock in the current layout, as every run of the program writes it.
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, FormsStock().Items});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
    }
    /// A new run of the program on the same data folder, started when the
    /// server can no longer apply what the last run left in flight.
    void nextStart()
    {
        afterTheServerCannotApply();
        startNow();
    }
    /// A new run started at once: memory from the files alone, then the
    /// login's check.
    void startNow()
    {
        // Its login, whatever a server fault word ended in the last run.
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
        CopyBooking::Reset();
        TransferRecords::Reset();
        StoreTables::SetUsersForTest({});
        StoreTables::SetFormsStockForTest(FormCounterList());
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        StoreTables::SetCurrentUserID(kAnna);
        TransferRecords::Load();
        TransferResolution::Run();
    }
    /// Waits until the server's delivered count reaches `count` (a request it
    /// holds before applying it).
    bool waitDelivered(qint32 count)
    {
        QElapsedTimer t;
        t.start();
        while (serverDelivered() != count && t.elapsed() < 10000)
            QThread::msleep(50);
        return serverDelivered() == count;
    }
};

TEST_F(OrderTransferTest, ARecordTheDiskRefusesStopsTheLoadBeforeItGoesOut)
{
    arrangeQuota({2});
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // The customer key was read before the disk filled; without it nothing would be ordered at all.
    ASSERT_FALSE(modFileOperations::LoadKundenKey().isEmpty());
    {
        const platform::ScopedWriteFailure full(0);
        order(d, 2);
    }
    EXPECT_EQ(countOfKind(5), 0);
    EXPECT_EQ(serverQuota(), 2);
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(boxTitles().contains(QStringLiteral("Bestellung nicht gesendet")));
    EXPECT_FALSE(prompt->texts().filter(QStringLiteral("Der Datenträger ist voll.")).isEmpty());
    EXPECT_FALSE(boxTitles().contains(QStringLiteral("Kauf abgeschlossen")));
    delete d.data();
}

TEST_F(OrderTransferTest, TheBoughtCopiesStayInTheQuotaWhenTheirLoadCannotBeRecorded)
{
    arrangeQuota({});
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    const qint32 before = serverDelivered();
    // The customer key was read before the disk filled; without it nothing would be ordered at all.
    ASSERT_FALSE(modFileOperations::LoadKundenKey().isEmpty());
    {
        // The purchase needs no record; its load does.
        const platform::ScopedWriteFailure full(0);
        order(d, 3);
    }
    EXPECT_EQ(countOfKind(4), 1);
    EXPECT_EQ(countOfKind(5), 0);
    EXPECT_EQ(serverQuota(), 3);
    EXPECT_EQ(serverDelivered(), before);
    EXPECT_EQ(serverDelivered(), filesPaid());
    delete d.data();
}

struct LostCase {
    const char* name;
    /// How the load's answer is lost (drop cuts the connection after the
    /// server applied; delaybefore lets the client time out before it does).
    const char* mode;
    bool checkDropped; ///< the check right after is lost too
    /// The list right after showed nothing moved, the next start's shows the
    /// load: a late apply or another transfer of the purchase, nothing here
    /// tells them apart.
    bool unclear;
};

class LostLoadAnswer : public OrderTransferTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostLoadAnswer, IsBookedOnlyWhenEveryReadOfTheServersListAgrees)
{
    const LostCase& c = GetParam();
    arrangeQuota({2});
    const qint32 before = serverDelivered();
    const bool late = QByteArray(c.mode) == "delaybefore";
    if (late) {
        SystemData.Remove(31, true);
        SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    }
    server().scriptNth(QStringLiteral("5"), 1, QString::fromLatin1(c.mode), QString(), true, 200, late ? 2000 : 0);
    // The form's record keeps the quota an earlier read showed.
    CopyBooking::Book(CopyBooking::List::Own, kForm, [](FormCounterRecord& r) { r.QuotaCount = 2; });
    // Activation reads the list first; the check after the lost answer is the second.
    if (c.checkDropped)
        server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
    ASSERT_TRUE(waitDelivered(before + 2));
    // Nothing is booked while the server could still change the quota.
    EXPECT_EQ(localPaid(), before);
    EXPECT_EQ(TransferRecords::Read().size(), 1);

    nextStart();
    if (c.unclear) {
        EXPECT_EQ(localPaid(), before);
        EXPECT_EQ(filesPaid(), before);
        EXPECT_EQ(TransferRecords::Read().size(), 1);
        EXPECT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
        EXPECT_EQ(logOf(86).size(), 0);
        return;
    }
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    // The quota kept with the form is what the server holds now: the counter
    // and another program of the data folder show it.
    startNow();
    EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Own, kForm).value_or(FormCounterRecord {}).QuotaCount, serverQuota());
    // The late booking is in the activity log as a load from the quota, and
    // says it was booked from the server's list.
    ASSERT_EQ(logOf(86).size(), 1);
    EXPECT_TRUE(logOf(86).at(0).contains(QStringLiteral("Kaufliste"))) << logOf(86).at(0).toStdString();
    const QStringList shown = logShown(86);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown.at(0).contains(QStringLiteral("IDCall="))) << shown.at(0).toStdString();
    EXPECT_FALSE(shown.at(0).contains(QStringLiteral("Fehler="))) << shown.at(0).toStdString();
}

const LostCase kLostCases[] = {
    {"answer dropped after the server applied", "drop", false, false},
    {"answer and the check both dropped", "drop", true, false},
    {"server applies after the client timed out", "delaybefore", false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LostLoadAnswer, ::testing::ValuesIn(kLostCases), fvtest::CaseName {});

TEST_F(OrderTransferTest, ALoadTheServerStillHoldsIsKeptAndNoOtherLoadOfTheFormGoesOutMeanwhile)
{
    arrangeQuota({2, 2});
    const qint32 before = serverDelivered();
    ASSERT_NO_FATAL_FAILURE(orderTwoTheServerAppliesLate());
    ASSERT_EQ(TransferRecords::Read().size(), 1);

    // A restart while the server still holds the load: its list shows the
    // quota unchanged, which does not mean the load will not come.
    startNow();
    EXPECT_EQ(TransferRecords::Read().size(), 1) << "dropped while the server could still apply it";
    // An order of the same form now could not be told apart from the held
    // one: the dialog says why and goes before it reads the form's state.
    const qint32 documentReads = countOfKind(14);
    const qsizetype told = prompt->texts().size();
    QPointer<frmOrder> d = openDialog();
    const QStringList shown = prompt->texts().mid(told);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("noch nicht abgeschlossen"))) << shown.at(0).toStdString();
    EXPECT_EQ(countOfKind(14), documentReads);
    delete d.data();
    flushDeletes();

    ASSERT_TRUE(waitDelivered(before + 2));
    nextStart();
    // Nothing moved right after, the load now: the server applied it late,
    // or another computer loaded as many; the data folder cannot tell.
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    EXPECT_EQ(filesPaid(), serverDelivered() - 2);
    // The user settles it with the support: booked by its id, once.
    const qint64 id = TransferRecords::Unclear(kAnna).at(0).id;
    ASSERT_TRUE(TransferRecords::SettleByUser(id, true));
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
}

TEST_F(OrderTransferTest, AClockSetForwardBetweenTheRequestAndTheReadDropsNoLoadTheServerMayStillApply)
{
    arrangeQuota({2, 2});
    const qint32 before = serverDelivered();
    ASSERT_NO_FATAL_FAILURE(orderTwoTheServerAppliesLate());
    ASSERT_EQ(TransferRecords::Read().size(), 1);

    // This computer's clock is set a day forward (by hand or a time service)
    // while the server still holds the load; the login's check reads the
    // quota unchanged. The record's time and the read's now lie a day apart,
    // yet only seconds passed.
    clock->clock().set(platform::now().addDays(1));
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Read().size(), 1) << "dropped while the server could still apply it";

    // The server applies it; once it can no longer, the reads disagree and
    // the user settles it with the support: booked once.
    ASSERT_TRUE(waitDelivered(before + 2));
    afterTheServerCannotApply();
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    ASSERT_TRUE(TransferRecords::SettleByUser(TransferRecords::Unclear(kAnna).at(0).id, true));
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
}

TEST_F(OrderTransferTest, AnotherComputersLoadAfterAnUnclearOneIsNotTakenForIt)
{
    // The load's answer is lost and the server did not apply it; the list
    // read right after shows the quota as before.
    arrangeQuota({3});
    const qint32 before = serverDelivered();
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("drop"), QString(), false);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    ASSERT_EQ(TransferRecords::Read().at(0).reads.size(), 1);
    EXPECT_EQ(TransferRecords::Read().at(0).reads.at(0).quota, 3);
    // The user's other computer loads as many from the same purchase.
    const qint32 purchase = purchaseWhere(QStringLiteral("quota"), 3);
    ASSERT_NE(purchase, 0);
    sendAsAnna(5, QStringLiteral("&ID_Umsatz=%1&LoadAnzahl=2&Kunden_Key=k").arg(purchase));
    ASSERT_EQ(serverQuota(), 1);

    nextStart();
    // The quota now looks as if this load was applied: taking it so would
    // put the copies on both computers.
    EXPECT_EQ(filesPaid(), before);
    EXPECT_EQ(localPaid(), before);
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    EXPECT_EQ(TransferRecords::Unclear(kAnna).at(0).reads.size(), 2);
    EXPECT_EQ(logOf(86).size(), 0);
}

TEST_F(OrderTransferTest, ABookingTheDiskRefusedComesBackAtTheNextStartAfterAKill)
{
    arrangeQuota({2});
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    {
        const platform::ScopedWriteFailure full(kRecordRoom);
        order(d, 2);
        EXPECT_TRUE(CopyBooking::HasUnsaved());
    }
    delete d.data();
    // Killed before anything wrote the booking: the files lack the 2 copies,
    // the record names them.
    EXPECT_EQ(filesPaid(), serverDelivered() - 2);
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    nextStart();
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
}

TEST_F(OrderTransferTest, ABookingSavedBeforeTheKillIsNotBookedTwice)
{
    arrangeQuota({2});
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    // The run ended right after the booking, before the record went: put it back.
    TransferRecords::Record r;
    r.kind = TransferRecords::Kind::Load;
    r.UserID = kAnna;
    r.FormID = kForm;
    r.Copies = 2;
    r.QuotaBefore = 2;
    r.PCBefore = filesPaid() - 2;
    r.PurchaseID = purchaseWhere(QStringLiteral("bought"), 2);
    ASSERT_NE(r.PurchaseID, 0);
    ASSERT_TRUE(TransferRecords::Add(r));
    // Its booking named it (as every delivery's does), and that reached the file.
    CopyBooking::Book(CopyBooking::List::Own, kForm,
                      [&r](FormCounterRecord& form) { fvtest::withHeldTransfer(r.id, [&](const TransferRecords::Held& held) { TransferRecords::NameInBooking(form, held); }); });
    ASSERT_FALSE(CopyBooking::HasUnsaved());
    server().reset();
    nextStart();
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(countOfKind(8), 0) << "the list settled it without the server";
}

TEST_F(OrderTransferTest, ARefusedLoadLeavesNoRecord)
{
    arrangeQuota({2});
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("keyword"), QStringLiteral("umsatzstatuserror"), false);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(serverDelivered(), filesPaid());
}

TEST_F(OrderTransferTest, ARecordAnotherPcMadeUndecidableIsShownNotDropped)
{
    arrangeQuota({3});
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("drop"), QString(), false);
    server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    // Another PC loads one copy of the same purchase meanwhile.
    const qint32 purchase = purchaseWhere(QStringLiteral("quota"), 3);
    ASSERT_NE(purchase, 0);
    sendAsAnna(5, QStringLiteral("&ID_Umsatz=%1&LoadAnzahl=1&Kunden_Key=k").arg(purchase));
    const qint32 before = prompt->texts().size();
    nextStart();
    const QStringList shown = prompt->texts().mid(before);
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("Formular A-1: Lieferung von 2 Exemplaren auf diesen PC am 02.03.2026")))
        << shown.at(0).toStdString();
    // Kept and listed for the user until the server's list or the support settles it.
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    EXPECT_EQ(TransferRecords::Unclear(kAnna).at(0).Copies, 2);
    EXPECT_TRUE(std::any_of(debugOutput.cbegin(), debugOutput.cend(),
                            [](const QString& l) { return l.contains(QStringLiteral("undecidable")); }));
    // The next look at the list in this run tells nothing twice and drops nothing.
    TransferResolution::Run();
    EXPECT_EQ(prompt->texts().size(), before + 1);
    EXPECT_EQ(TransferRecords::Read().size(), 1);
    // Nor does the next start's.
    nextStart();
    EXPECT_EQ(TransferRecords::Read().size(), 1);
    EXPECT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
}

// --- answers that prove nothing: only an acceptance books, only the server's "no" drops --

struct UnclearCase {
    const char* name;
    /// How the load is answered after the server applied it ("raw" text or
    /// "status" 500 with that page).
    const char* mode;
    const char* value;
    bool checkDropped; ///< the check right after is lost too
};

class UnclearLoadAnswer : public OrderTransferTest, public ::testing::WithParamInterface<UnclearCase> {};

TEST_P(UnclearLoadAnswer, LosesNoCopyAndTellsWhatIsKnown)
{
    const UnclearCase& c = GetParam();
    arrangeQuota({3});
    const qint32 before = serverDelivered();
    server().scriptNth(QStringLiteral("5"), 1, QString::fromLatin1(c.mode), QString::fromUtf8(c.value), true, 500);
    if (c.checkDropped)
        server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    const qsizetype told = prompt->texts().size();
    order(d, 3);
    delete d.data();
    flushDeletes();
    ASSERT_EQ(serverDelivered(), before + 3) << "the server applied the load";
    const QStringList shown = prompt->texts().mid(told);
    const QString unclear = QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet. Ob die Formulare "
                                           "übertragen wurden, prüft Ferrovant bei der nächsten Verbindung.");
    // Nothing is booked yet: the record waits until the server can no
    // longer change the quota and its list shows the same then.
    EXPECT_EQ(TransferRecords::Read().size(), 1);
    if (c.checkDropped) {
        EXPECT_TRUE(shown.contains(unclear)) << shown.join(QStringLiteral("\n---\n")).toStdString();
    } else {
        EXPECT_FALSE(shown.filter(QStringLiteral("Laut seiner Kaufliste wurden 3 Exemplare")).isEmpty())
            << shown.join(QStringLiteral("\n---\n")).toStdString();
    }
    nextStart();
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(boxTitles().filter(QStringLiteral("Kauf abgeschlossen")).size(), 0);
}

const UnclearCase kUnclearCases[] = {
    {"garbage", "raw", "xq7#;", false},
    {"http 500 page", "status", "<html><body><h1>HTTP Status 500</h1></body></html>", false},
    {"a server fault word that may come after the change", "raw", "dberror", false},
    {"garbage and the check dropped", "raw", "xq7#;", true},
    {"http 500 and the check dropped", "status", "Internal Server Error", true},
};

INSTANTIATE_TEST_SUITE_P(Table, UnclearLoadAnswer, ::testing::ValuesIn(kUnclearCases), fvtest::CaseName {});

TEST_F(OrderTransferTest, APurchaseWhoseAnswerIsLostSaysItMayBeInTheQuota)
{
    arrangeQuota({});
    const qint32 delivered = serverDelivered();
    server().scriptNth(QStringLiteral("4"), 1, QStringLiteral("raw"), QStringLiteral("<<kaputt>>"), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    const qsizetype told = prompt->shown().size();
    order(d, 2);
    delete d.data();
    EXPECT_EQ(serverQuota(), 2) << "the server bought them";
    EXPECT_EQ(countOfKind(5), 0) << "no load of a purchase the client does not know";
    EXPECT_EQ(serverDelivered(), delivered);
    EXPECT_EQ(serverDelivered(), filesPaid());
    QStringList texts;
    QStringList titles;
    for (const platform::PromptRequest& r : prompt->shown().mid(told)) {
        texts << r.text;
        titles << r.title;
    }
    const QStringList purchase = texts.filter(QStringLiteral("Möglicherweise wurde der Kauf ausgeführt"));
    ASSERT_EQ(purchase.size(), 1) << texts.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(purchase.first().contains(QStringLiteral("in Ihrem Kontingent")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Bestellung des Formulars A-1")));
    // The layer's box and this one: nothing else.
    EXPECT_LE(texts.size(), 2);
    // The server may hold them in the quota: its count is not known, never 0.
    EXPECT_FALSE(orderSurface->counter->KontingentKnown());
}

TEST_F(OrderTransferTest, AKeywordTheServerSentForNothingDoneDropsTheRecordWithoutACheck)
{
    arrangeQuota({2});
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("keyword"), QStringLiteral("umsatzanzahlerror"), false);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    const int checks = countOfKind(8);
    order(d, 2);
    delete d.data();
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(countOfKind(8), checks) << "the server's no needs no look at its list";
    EXPECT_EQ(serverDelivered(), filesPaid());
}

// An order of 2 whose load the client gives up on after a second, while
// the server applies it after six.
void OrderTransferTest::orderTwoTheServerAppliesLate()
{
    // The client gives up after a second; the server applies after six.
    SystemData.Remove(31, true);
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 6000);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
}

// A load of 3 from the quota the server applied, its answer and the list's
// look after it lost: its record waits for the next login's settlement.
void OrderTransferTest::leaveAnAppliedLoadUnanswered()
{
    arrangeQuota({3});
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("drop"), QString(), true);
    server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 3);
    delete d.data();
    flushDeletes();
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    orderSurface->counter->CountKontingent(3);
}

TEST_F(OrderTransferTest, ASettlementAtLoginUpdatesTheCounterAndIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(leaveAnAppliedLoadUnanswered());
    FormsCounterPlaceholder* counter = orderSurface->counter;
    counter->lastMessage.clear();

    // The next login once the server can no longer change it settles the
    // load the server applied.
    afterTheServerCannotApply();
    TransferReport::afterLogin(TransferResolution::Run());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(counter->CountKontingent(), serverQuota()) << "the counter kept the quota from before";
    EXPECT_TRUE(counter->KontingentKnown());
    // The row's line, short enough for it, and the whole text in the log.
    EXPECT_EQ(counter->lastMessage, QStringLiteral("Abgeglichen: 1 Übertragung gebucht"));
    const auto said = [] {
        return logLines()
            .filter(QStringLiteral("Eine offene Formularübertragung wurde mit der Kaufliste des Formularservers "
                                   "abgeglichen: laut Liste ausgeführt und gebucht."))
            .size();
    };
    EXPECT_EQ(said(), 1);
    // A login with nothing left to settle says nothing.
    counter->lastMessage.clear();
    TransferReport::afterLogin(TransferResolution::Run());
    EXPECT_TRUE(counter->lastMessage.isEmpty());
    EXPECT_EQ(said(), 1);
}

// The order window settles a load an earlier run left before it reads the
// quota: the user learns it as at a login, in the counter's row and the log,
// and the counter's quota is the server's.
TEST_F(OrderTransferTest, ASettlementByTheOrderWindowIsSaidAsAtLogin)
{
    ASSERT_NO_FATAL_FAILURE(leaveAnAppliedLoadUnanswered());
    FormsCounterPlaceholder* counter = orderSurface->counter;
    counter->lastMessage.clear();
    afterTheServerCannotApply();
    scriptDocumentStatus(100);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(counter->lastMessage, QStringLiteral("Abgeglichen: 1 Übertragung gebucht"));
    EXPECT_EQ(counter->CountKontingent(), serverQuota());
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("Eine offene Formularübertragung wurde mit der Kaufliste des Formularservers "
                                         "abgeglichen: laut Liste ausgeführt und gebucht."))
                  .size(),
              1);
    delete d.data();
    flushDeletes();
}

TEST_F(OrderTransferTest, ASettlementWhoseQuotaTheServerDoesNotTellLeavesTheQuotaNotAsked)
{
    ASSERT_NO_FATAL_FAILURE(leaveAnAppliedLoadUnanswered());
    FormsCounterPlaceholder* counter = orderSurface->counter;
    // Once the server can no longer change it, the settlement reads the list;
    // the counter's own look after it is lost.
    afterTheServerCannotApply();
    server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    TransferReport::afterLogin(TransferResolution::Run());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_FALSE(counter->KontingentKnown()) << "the settlement moved copies out of the quota";
    EXPECT_EQ(counter->lastMessage, QStringLiteral("Abgeglichen: 1 Übertragung gebucht"));
}

TEST_F(OrderTransferTest, ALoadTheServerStillHoldsIsSaidAtLoginWithItsCopiesAndTime)
{
    arrangeQuota({2, 2});
    ASSERT_NO_FATAL_FAILURE(orderTwoTheServerAppliesLate());
    const QList<TransferRecords::Record> left = TransferRecords::Read();
    ASSERT_EQ(left.size(), 1);
    const QTime decided = TransferReport::decidedFrom(left.first()).toLocalTime().time();

    FormsCounterPlaceholder* counter = orderSurface->counter;
    counter->lastMessage.clear();
    const qsizetype logged = logLines().size();
    TransferReport::afterLogin(TransferResolution::Run());
    // The minute named is the one the server's hold ends in, rounded up:
    // never a time before the list can decide it.
    const QRegularExpressionMatch line
        = QRegularExpression(QStringLiteral("^Offen: 2 Formulare, Abgleich ab (\\d\\d:\\d\\d) Uhr$")).match(counter->lastMessage);
    ASSERT_TRUE(line.hasMatch()) << counter->lastMessage.toStdString();
    const QString from = line.captured(1);
    const int late = decided.secsTo(QTime::fromString(from, QStringLiteral("HH:mm")));
    EXPECT_GE(late, 0);
    EXPECT_LT(late, 60);
    const QStringList lines = logLines().mid(logged);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Die Übertragung von 2 Formularen A-1 auf diesen PC ist noch "
                                                      "offen: Der Formularserver kann sie bis ")
                                       + from + QStringLiteral(" Uhr noch ausführen")))
        << lines.first().toStdString();
}

// --- the order dialog while its run waits, under its real exec() ---------------------------

TEST_F(OrderTransferTest, CancelWhileTheOrderWaitsIsNotOfferedAndTheDialogStays)
{
    arrangeQuota({});
    // The server buys and answers 1.5 s later.
    server().scriptNth(QStringLiteral("4"), 1, QStringLiteral("delay"), QString(), true, 200, 1500);
    struct Seen {
        bool sent = false;
        bool cancelled = false;
        bool abortEnabled = true;
        bool visibleAfterCancel = false;
        bool infoVisible = false;
        QString hint;
    } seen;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer watchdog;
    watchdog.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmOrder* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* o = qobject_cast<frmOrder*>(w); o && o->isVisible())
                d = o;
        }
        if (watchdog.elapsed() > 30000) {
            poll.stop();
            if (d)
                d->hide();
            return;
        }
        if (!d)
            return;
        if (!seen.sent) {
            if (!d->txAnzahl()->isEnabled() || !d->frmInfo()->isVisible() || d->lblMsg()->isVisible())
                return; // still asking the server
            seen.sent = true;
            d->txAnzahl()->setText(QStringLiteral("2"));
            d->chkWiderruf()->click();
            QTimer::singleShot(0, d->cmdSend(), &QPushButton::click);
            return;
        }
        if (!seen.cancelled && d->running()) {
            seen.cancelled = true;
            seen.abortEnabled = d->cmdAbort()->isEnabled();
            // Every way a user has to leave: the button, Escape, the window's close box.
            d->cmdAbort()->click();
            d->cmdAbort_Click();
            QTest::keyClick(d, Qt::Key_Escape);
            if (d->windowHandle())
                d->windowHandle()->close();
            QCoreApplication::processEvents();
            seen.visibleAfterCancel = d->isVisible();
            seen.infoVisible = d->frmInfo()->isVisible();
            seen.hint = d->lblInfo()->text();
        }
    });
    poll.start();
    frmOrder::ShowOrderDialog(nullptr);
    poll.stop();
    ASSERT_TRUE(seen.sent);
    ASSERT_TRUE(seen.cancelled) << "the run never waited";
    EXPECT_FALSE(seen.abortEnabled);
    EXPECT_TRUE(seen.visibleAfterCancel) << "the dialog went while its purchase went on";
    EXPECT_TRUE(seen.infoVisible) << "the form's facts went while the order ran";
    EXPECT_TRUE(seen.hint.contains(QStringLiteral("kann jetzt nicht abgebrochen werden"))) << seen.hint.toStdString();
    // The run ends with its own result, and nothing else is said.
    EXPECT_EQ(boxTitles(), QStringList {QStringLiteral("Kauf abgeschlossen")});
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_EQ(serverQuota(), 0);
}

TEST_F(OrderTransferTest, OnThisPcIsShownAsTheDeliveryBookedIt)
{
    arrangeQuota({2});
    const qint32 before = ownPaid();
    orderSurface->counter->CountPC(before);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lblVorhanden()->text(), QStringLiteral("%1 St.").arg(before));
    order(d, 3);
    ASSERT_EQ(ownPaid(), before + 3);
    EXPECT_EQ(d->lblVorhanden()->text(), QStringLiteral("%1 St.").arg(before + 3));
    delete d.data();
}

// --- kill runs: a child process orders on this test's data folder and server --------------

// The child's side; runs only when a kill run starts it (disabled otherwise).
TEST_F(OrderTransferTest, DISABLED_ChildOrdersForItsParent)
{
    const QString data = qEnvironmentVariable("FV_KILL_DATA");
    ASSERT_FALSE(data.isEmpty());
    DataPath = data;
    modFileOperationsPart2::ServerAddressWrite::set(qEnvironmentVariable("FV_KILL_SERVER"));
    FormsServerProcess::trustCa(qEnvironmentVariable("FV_KILL_CA"));
    // SIGTERM ends the run as the program's own handler ends it.
    platform::Termination::install();
    // What the run began beside it ends at the signal's end, as in the program.
    platform::RunThreads run;
    const fvtest::RunEndOnSignal ending(run);
    CopyBooking::Reset();
    TransferRecords::Reset();
    modFileOperations::LoadUserData();
    modFileOperations::LoadFormsData();
    StoreTables::SetCurrentUserID(kAnna);
    for (const UserRecord& u : Users()) {
        if (u.UserID == kAnna)
            StoreTables::SetCurrentUser(u);
    }
    TransferRecords::Load();
    QPointer<frmOrder> d = openDialog();
    std::fputs("ORDER-START\n", stdout);
    std::fflush(stdout);
    order(d, 6);
    std::fputs("ORDER-END\n", stdout);
    std::fflush(stdout);
    ::_exit(0);
}

struct KillCase {
    const char* name;
    int signal;
    int delayMs; ///< the server answers this long after it applied
    int runs;
};

class OrderKilled : public OrderTransferTest, public ::testing::WithParamInterface<KillCase> {
protected:
    /// The state a run starts from: quotas of 2 and 2, nothing in flight.
    void freshRun()
    {
        server().reseed();
        CopyBooking::Reset();
        TransferRecords::Reset();
        QFile::remove(TransferRecords::File());
        UserRecord anna = Users().value(0);
        anna.FormCounters = FormCounterList();
        StoreTables::SetUsersForTest({anna});
        ASSERT_TRUE(modFileOperations::SaveUserData(anna, false));
        StoreTables::SetCurrentUser(anna);
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {}});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
        arrangeQuota({2, 2});
    }
};

TEST_P(OrderKilled, NoCopyIsLostOrInventedOnceTheNextStartResolved)
{
    const KillCase& c = GetParam();
    const int runs = qEnvironmentVariableIsSet("FV_KILL_RUNS") ? qEnvironmentVariableIntValue("FV_KILL_RUNS") : c.runs;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    // Four requests of the order, each held c.delayMs after it was applied.
    const int window = 250 + 4 * c.delayMs;
    int brokenBefore = 0, brokenAfter = 0, lost = 0, invented = 0, recordsLeft = 0;
    for (int run = 0; run < runs; ++run) {
        freshRun();
        if (c.delayMs > 0) {
            for (int n = 0; n < 3; ++n)
                server().scriptNext(QStringLiteral("5"), QStringLiteral("delay"), QString(), 200, c.delayMs);
            server().scriptNext(QStringLiteral("4"), QStringLiteral("delay"), QString(), 200, c.delayMs);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FV_KILL_DATA"), DataPath);
        env.insert(QStringLiteral("FV_KILL_SERVER"), server().httpsBase());
        env.insert(QStringLiteral("FV_KILL_CA"), FormsServerProcess::caFile());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=OrderTransferTest.DISABLED_ChildOrdersForItsParent")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!child.readAllStandardOutput().contains("ORDER-START") && waited.elapsed() < 30000
               && child.state() == QProcess::Running)
            child.waitForReadyRead(50);
        ASSERT_EQ(child.state(), QProcess::Running) << "the child never started its order";
        QThread::msleep(random.bounded(window));
        ::kill(child.processId(), c.signal);
        ASSERT_TRUE(child.waitForFinished(20000));

        // A second process reads what the killed one left on disk.
        const qint32 server1 = serverDelivered();
        const qint32 files1 = filesPaid();
        brokenBefore += server1 != files1 ? 1 : 0;
        recordsLeft += int(TransferRecords::Read().size());

        // The server may still apply what the child sent: the next start
        // comes once it is done, as a restart comes after its time-out.
        ASSERT_TRUE(waitServerQuiet());
        nextStart();
        const qint32 server2 = serverDelivered();
        const qint32 files2 = filesPaid();
        if (server2 != files2) {
            ++brokenAfter;
            (server2 > files2 ? lost : invented) += std::abs(server2 - files2);
        }
        EXPECT_EQ(server2, files2) << "run " << run << " (seed " << seed << ")";
        EXPECT_TRUE(TransferRecords::Read().isEmpty()) << "run " << run;
    }
    // The figures of the fault table.
    std::printf("[ figures  ] %s: %d runs, %d broken before the next start (%d records left), %d broken after it, "
                "%d copies lost, %d invented (seed %u)\n",
                c.name, runs, brokenBefore, recordsLeft, brokenAfter, lost, invented, seed);
}

const KillCase kKillCases[] = {
    {"SIGKILL loopback", SIGKILL, 0, 12},
    {"SIGKILL server answers 150 ms after applying", SIGKILL, 150, 8},
    {"SIGTERM loopback", SIGTERM, 0, 8},
};

INSTANTIATE_TEST_SUITE_P(Table, OrderKilled, ::testing::ValuesIn(kKillCases), fvtest::CaseName {});

// --- a transfer whose booking here is unclear stays in the open form's counter ----------

struct CounterUnclearCase {
    const char* name;
    CopyBooking::List recordList;
    /// The server's list could not decide it (else the start found it not
    /// booked here and it waits for the list).
    bool unclear;
    CopyBooking::List counterList;
    qint32 counterForm;
    /// How the counter's row begins: "Ungeklärt" for an unclear transfer,
    /// "Offen" for one still in flight (its copies count nowhere yet), "" for none.
    const char* line;
    /// The time the server could still apply it has passed.
    bool pastItsTime = false;
    /// Whose transfer: the logged-in user's, or another local user's.
    bool anotherUsers = false;
};

class CounterUnclear : public OrderTransferTest, public ::testing::WithParamInterface<CounterUnclearCase> {};

TEST_P(CounterUnclear, TheOpenFormsCounterSaysSoUntilItIsSettled)
{
    const CounterUnclearCase& c = GetParam();
    const std::optional<FormCounterRecord> held = CopyBooking::Find(c.recordList, kForm);
    TransferRecords::Record r;
    r.kind = TransferRecords::Kind::Load;
    r.UserID = c.anotherUsers ? kAnna + 1 : kAnna;
    r.list = c.recordList;
    r.FormID = kForm;
    r.FormName = QStringLiteral("A-1");
    r.PurchaseID = 9;
    r.Copies = 3;
    r.QuotaBefore = 5;
    r.PCBefore = held ? held->PCCount : 0;
    ASSERT_TRUE(TransferRecords::Add(r));
    TransferRecords::Reset();
    TransferRecords::Load();
    if (c.unclear) {
        ASSERT_TRUE(TransferRecords::MarkUnclear(r.id));
    }
    if (c.pastItsTime)
        afterTheServerCannotApply();
    FormsCounterPlaceholder* counter = orderSurface->counter;
    counter->lastMessage.clear();

    const QString line = QString::fromUtf8(c.line);
    EXPECT_EQ(TransferReport::showUnclear(c.counterList, c.counterForm), !line.isEmpty());
    if (line == QStringLiteral("Ungeklärt")) {
        EXPECT_EQ(counter->lastMessage,
                  QStringLiteral("Ungeklärt: 3 Formulare vom ")
                      + r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
    } else if (line == QStringLiteral("Offen")) {
        // A clock time only while the server may still apply it: past it the
        // time would move on with the clock.
        if (c.pastItsTime)
            EXPECT_EQ(counter->lastMessage, QStringLiteral("Offen: 3 Formulare, Abgleich bei der nächsten Verbindung"));
        else
            EXPECT_TRUE(counter->lastMessage.startsWith(QStringLiteral("Offen: 3 Formulare, Abgleich ab ")))
                << counter->lastMessage.toStdString();
    } else {
        EXPECT_TRUE(counter->lastMessage.isEmpty()) << counter->lastMessage.toStdString();
    }
}

const CounterUnclearCase kCounterUnclearCases[] = {
    {"own list, unclear", CopyBooking::List::Own, true, CopyBooking::List::Own, 12, "Ungeklärt"},
    {"shared stock, unclear", CopyBooking::List::Shared, true, CopyBooking::List::Shared, 12, "Ungeklärt"},
    // Waiting for the server's list: in flight, not in the quota the list noted.
    {"own list, not booked here", CopyBooking::List::Own, false, CopyBooking::List::Own, 12, "Offen"},
    {"own list, not booked here, past its time", CopyBooking::List::Own, false, CopyBooking::List::Own, 12, "Offen",
     true},
    {"another form open", CopyBooking::List::Own, true, CopyBooking::List::Own, 13, ""},
    // The quota row shows the logged-in user's quota, which the user's own
    // transfer changes whichever list of this PC the counter shows (with
    // several users the order window puts the counter on the shared stock).
    {"counter on the other list", CopyBooking::List::Own, true, CopyBooking::List::Shared, 12, "Ungeklärt"},
    {"counter on the other list, not booked here", CopyBooking::List::Own, false, CopyBooking::List::Shared, 12,
     "Offen"},
    {"another user's own list", CopyBooking::List::Own, true, CopyBooking::List::Shared, 12, "", false, true},
    {"another user's own list, not booked here", CopyBooking::List::Own, false, CopyBooking::List::Shared, 12, "",
     false, true},
    {"no form open", CopyBooking::List::Own, true, CopyBooking::List::Own, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, CounterUnclear, ::testing::ValuesIn(kCounterUnclearCases), fvtest::CaseName {});

} // namespace
} // namespace fvtest::order_transfer_test
