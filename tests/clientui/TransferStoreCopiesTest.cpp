// Transfers of paid copies whose store a backup put back older, whose
// computer's clock was set between a kill and the next start, or whose store's
// name another user filled with something else: against the test server,
// whatever the server applied is on this PC once, and nothing it did not.

#include "OrderFixture.h"

#include "clientui/TransferResolution.h"
#include "datastore/OutputRecords.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace fvtest::transfer_store_copies_test {
namespace {

using fvtest::PrintTo;

class TransferStoreTest : public OrderTest {
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, FormsStock().Items});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
    }
    /// A new run of the program: memory from the files alone.
    static TransferRecords::AtStart restart()
    {
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
        CopyBooking::Reset();
        TransferRecords::Reset();
        StoreTables::SetUsersForTest({});
        StoreTables::SetFormsStockForTest(FormCounterList());
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        StoreTables::SetCurrentUserID(kAnna);
        return TransferRecords::LoadAtStart();
    }
    /// The login's check, and once the server can no longer apply anything
    /// of before, the check again.
    void checkNowAndAfterTheHold()
    {
        TransferResolution::Run();
        afterTheServerCannotApply();
        TransferResolution::Run();
    }
    bool waitDelivered(qint32 count)
    {
        QElapsedTimer t;
        t.start();
        while (serverDelivered() != count && t.elapsed() < 20000)
            QThread::msleep(50);
        return serverDelivered() == count;
    }
    /// A paid print of form 12 from anna's own list, booked ahead and
    /// through, as the main window books one.
    static void printOnce()
    {
        OutputRecords::Record r;
        r.kind = OutputRecords::Kind::Print;
        r.list = CopyBooking::List::Own;
        r.UserID = kAnna;
        r.FormID = kForm;
        ASSERT_TRUE(OutputRecords::Add(r));
        r.BookedAhead = 1;
        ASSERT_TRUE(OutputRecords::Update(r));
        bool booked = false;
        OutputRecords::WhileStanding(r, [&](const OutputRecords::Held& held) {
            booked = CopyBooking::Book(CopyBooking::List::Own, kForm, [&held](FormCounterRecord& x) {
                         x.PCCount -= 1;
                         OutputRecords::NameInBooking(x, held);
                     }).saved;
        });
        ASSERT_TRUE(booked);
        r.Used = 1;
        ASSERT_TRUE(OutputRecords::Update(r));
        ASSERT_TRUE(OutputRecords::Remove(r.Id));
    }
};

// Another program of this computer was killed with its load of 1 out; the
// server applied it. A copy of the transfers' store taken then (a backup)
// is put back after the load was settled from the server's list and a later
// print of the form was booked. The next start books the load again by
// nothing: its resurrected record is found done by the name its booking left,
// and the user is told an older copy stands in the store's place.
TEST_F(TransferStoreTest, AnOlderCopyOfTheStoreBooksNothingAgainAndIsTold)
{
    arrangeQuota({1});
    const qint32 purchase = purchaseWhere(QStringLiteral("quota"), 1);
    ASSERT_NE(purchase, 0);
    // The store has been in use before: a load the server refused came and went.
    TransferRecords::Record refused;
    refused.UserID = kAnna;
    refused.FormID = kForm;
    refused.PurchaseID = purchase;
    refused.Copies = 1;
    ASSERT_TRUE(TransferRecords::Add(refused));
    TransferRecords::Remove(refused.id);
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
    killed.setProcessEnvironment(env);
    killed.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm), QString::number(purchase), QStringLiteral("1"), QStringLiteral("1")});
    ASSERT_TRUE(killed.waitForReadyRead(30000));
    ASSERT_TRUE(killed.readLine().startsWith("bereit"));
    // Its request reached the server, which applied it.
    sendAsAnna(5, QStringLiteral("&ID_Umsatz=%1&LoadAnzahl=1&Kunden_Key=k").arg(purchase));
    const QByteArray olderCopy = fvtest::readBytes(TransferRecords::File());
    ASSERT_FALSE(olderCopy.isEmpty());
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(30000));

    // Settled from the server's list at the next starts: booked once.
    restart();
    checkNowAndAfterTheHold();
    ASSERT_TRUE(TransferRecords::Read().isEmpty());
    ASSERT_EQ(filesPaid(), serverDelivered());
    ASSERT_NO_FATAL_FAILURE(printOnce());
    ASSERT_EQ(filesPaid(), serverDelivered() - 1);

    ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), olderCopy));
    const TransferRecords::AtStart found = restart();
    checkNowAndAfterTheHold();

    EXPECT_EQ(filesPaid(), serverDelivered() - 1) << "the load booked twice, or the print given back";
    EXPECT_EQ(localPaid(), serverDelivered() - 1);
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_TRUE(found.older);
    EXPECT_TRUE(TransferRecords::OlderText(found.unclear).contains(TransferRecords::File()));
}

struct ClockCase {
    const char* name;
    /// How far the computer's clock, and with it the file system's, was set
    /// between the kill and the start (negative: back).
    qint64 secs;
};

class ClockSetAtTheStart : public TransferStoreTest, public ::testing::WithParamInterface<ClockCase> {};

// The program was killed with a load the server applies only later; the
// computer's clock was set before the next start (a clock corrected after a
// crash: the wall clock and the file system's move, the boot's own clock
// does not). The hold is waited out on the boot's clock: the load is neither
// dropped while the server may still apply it, nor booked by a count.
TEST_P(ClockSetAtTheStart, DropsNothingTheServerMayStillApply)
{
    const ClockCase& c = GetParam();
    arrangeQuota({2});
    const qint32 before = serverDelivered();
    // The client gives up after a second; the server applies after eight.
    SystemData.Remove(31, true);
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNth(QStringLiteral("5"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 8000);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();
    ASSERT_EQ(TransferRecords::Read().size(), 1);

    clock->clock().set(platform::now().addSecs(c.secs));
    if (c.secs > 0) {
        ASSERT_TRUE(fvtest::makeOlder(TransferRecords::File(), c.secs));
    }
    restart();
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Read().size(), 1) << "dropped while the server could still apply it";
    EXPECT_EQ(filesPaid(), before);

    // The server applies it. Its reads disagree (unchanged, then moved): the
    // user settles it with the support, and it is booked once.
    ASSERT_TRUE(waitDelivered(before + 2));
    afterTheServerCannotApply();
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    ASSERT_TRUE(TransferRecords::SettleByUser(TransferRecords::Unclear(kAnna).at(0).id, true));
    EXPECT_EQ(filesPaid(), serverDelivered());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockSetAtTheStart,
                         ::testing::Values(ClockCase {"ThreeMinutesForward", 180}, ClockCase {"ADayForward", 86400},
                                           ClockCase {"ADayBack", -86400}),
                         fvtest::CaseName {});

enum class Thing { Folder,
                   Pipe };

struct ThingCase {
    const char* name;
    Thing thing;
    const char* words;
};

class SomethingAtTheStoresName : public TransferStoreTest, public ::testing::WithParamInterface<ThingCase> {};

// Something else than the store stands at its name: no load goes out, the
// refusal names what stands there (not a full disk), and nothing is written
// over it.
TEST_P(SomethingAtTheStoresName, RefusesTheLoadNamingWhatStandsThere)
{
    const ThingCase& c = GetParam();
    arrangeQuota({2});
    const QByteArray name = QFile::encodeName(TransferRecords::File());
    if (c.thing == Thing::Folder)
        ASSERT_TRUE(QDir().mkpath(TransferRecords::File()));
    else
        ASSERT_EQ(::mkfifo(name.constData(), 0660), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);

    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, 2);
    delete d.data();
    flushDeletes();

    EXPECT_EQ(countOfKind(5), 0);
    const QString told = prompt->texts().join(QStringLiteral("\n---\n"));
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.words))) << told.toStdString();
    EXPECT_TRUE(told.contains(TransferRecords::File())) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Bitte schaffen Sie Platz"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Bereits gelieferte Exemplare sind gebucht"))) << told.toStdString();
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(filesPaid(), serverDelivered());
}

INSTANTIATE_TEST_SUITE_P(Things, SomethingAtTheStoresName,
                         ::testing::Values(ThingCase {"Folder", Thing::Folder, "sondern ein Ordner"},
                                           ThingCase {"Pipe", Thing::Pipe, "sondern eine Pipe"}),
                         fvtest::CaseName {});

} // namespace
} // namespace fvtest::transfer_store_copies_test
