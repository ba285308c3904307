// Orders whose loads fail half-way: the load's record is on disk before the
// request, and what the server did is settled from its purchase list, at
// once or at the next start. Copies the server delivered = copies on this PC,
// once resolved.
#include "OrderFixture.h"

#include "clientui/TransferResolution.h"
#include "datastore/TransferRecords.h"
#include "support/CasePrinter.h"

#include "platform/Termination.h"
#include "startup/modMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace fvtest::order_transfer_test {
namespace {

using fvtest::PrintTo;

class OrderTransferTest : public OrderTest {
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // A stock in the current layout, as every run of the program writes it.
        FormsStock.Version = FormCounterList::CurrentVersion;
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
        CopyBooking::Reset();
        TransferRecords::Reset();
        Users.clear();
        FormsStock = FormCounterList();
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        CurrentUserID = kAnna;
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
    bool bookedAtOnce;
};

class LostLoadAnswer : public OrderTransferTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostLoadAnswer, IsBookedOnceTheServersListShowsIt)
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
    // Activation reads the list first; the check after the lost answer is the second.
    if (c.checkDropped)
        server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
    ASSERT_TRUE(waitDelivered(before + 2));
    EXPECT_EQ(localPaid() == serverDelivered(), c.bookedAtOnce);
    EXPECT_EQ(TransferRecords::Read().size(), c.bookedAtOnce ? 0 : 1);

    nextStart();
    EXPECT_EQ(serverDelivered(), localPaid());
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    // The late booking is in the activity log like any load from the quota.
    EXPECT_EQ(logOf(86).size(), 1);
}

const LostCase kLostCases[] = {
    {"answer dropped after the server applied", "drop", false, true},
    {"answer and the check both dropped", "drop", true, false},
    {"server applies after the client timed out", "delaybefore", false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LostLoadAnswer, ::testing::ValuesIn(kLostCases), fvtest::CaseName {});

TEST_F(OrderTransferTest, ALoadTheServerStillHoldsIsKeptAndNoOtherLoadOfTheFormGoesOutMeanwhile)
{
    arrangeQuota({2, 2});
    const qint32 before = serverDelivered();
    // The client gives up after a second; the server applies after six.
    SystemData.Remove(31, true);
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 6000);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
    ASSERT_EQ(TransferRecords::Read().size(), 1);

    // A restart while the server still holds the load: its list shows the
    // quota unchanged, which does not mean the load will not come.
    startNow();
    EXPECT_EQ(TransferRecords::Read().size(), 1) << "dropped while the server could still apply it";
    // An order of the same form now could not be told apart from the held
    // one: the dialog says why and goes before it reads the form's state.
    const qint32 documentReads = countOfKind(14);
    const qsizetype told = prompt->texts().size();
    d = openDialog();
    const QStringList shown = prompt->texts().mid(told);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("noch nicht abgeschlossen"))) << shown.at(0).toStdString();
    EXPECT_EQ(countOfKind(14), documentReads);
    delete d.data();
    flushDeletes();

    ASSERT_TRUE(waitDelivered(before + 2));
    nextStart();
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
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
    for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("form")).toInt() == kForm && p.value(QStringLiteral("bought")).toInt() == 2)
            r.PurchaseID = p.value(QStringLiteral("id")).toInt();
    }
    ASSERT_NE(r.PurchaseID, 0);
    ASSERT_TRUE(TransferRecords::Add(r));
    server().reset();
    nextStart();
    EXPECT_EQ(serverDelivered(), filesPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(countOfKind(8), 0) << "the local count settled it without the server";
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
    qint32 purchase = 0;
    for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("form")).toInt() == kForm && p.value(QStringLiteral("quota")).toInt() == 3)
            purchase = p.value(QStringLiteral("id")).toInt();
    }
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

// --- kill runs: a child process orders on this test's data folder and server --------------

// The child's side; runs only when a kill run starts it (disabled otherwise).
TEST_F(OrderTransferTest, DISABLED_ChildOrdersForItsParent)
{
    const QString data = qEnvironmentVariable("FV_KILL_DATA");
    ASSERT_FALSE(data.isEmpty());
    DataPath = data;
    ServerAddress = qEnvironmentVariable("FV_KILL_SERVER");
    FormsServerProcess::trustCa(qEnvironmentVariable("FV_KILL_CA"));
    // SIGTERM ends the run as the program's own handler ends it.
    platform::Termination::install();
    platform::Termination::setHandler(modMain::EndRunOnSignal);
    CopyBooking::Reset();
    TransferRecords::Reset();
    modFileOperations::LoadUserData();
    modFileOperations::LoadFormsData();
    CurrentUserID = kAnna;
    for (const UserRecord& u : std::as_const(Users)) {
        if (u.UserID == kAnna)
            CurrentUser = u;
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
        UserRecord anna = Users.value(0);
        anna.FormCounters = FormCounterList();
        Users = {anna};
        CurrentUser = anna;
        ASSERT_TRUE(modFileOperations::SaveUserData(CurrentUser, false));
        FormsStock = FormCounterList();
        FormsStock.Version = FormCounterList::CurrentVersion;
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

} // namespace
} // namespace fvtest::order_transfer_test
