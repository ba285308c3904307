// A run that stopped after writing its transfer record and before sending
// (a suspended laptop), while another program of the data folder took it for
// gone and settled its record: the real order dialog and reconciliation
// window against the test server, the other program a process of its own.

#include "OrderFixture.h"

#include "clientui/FormsTableModel.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmForms.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/TransferRecords.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/StoreSeams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>

namespace fvtest::transfer_settled_elsewhere_test {
namespace {

using fvtest::PrintTo;

// The other program takes itself for another computer of the folder: this
// run is then judged by its heartbeat alone, as a suspended laptop is.
const QString kOtherMachine = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherBoot = QStringLiteral("fedcba9876543210fedcba9876543210");

enum class Window {
    Order, ///< the order dialog loads 3 copies from the quota, then buys and loads 2
    Move,  ///< the reconciliation window moves 3 copies of anna's 5 into the quota
};

struct Case {
    const char* name;
    Window window;
    /// The other program settles the record "not applied" meanwhile; else
    /// it only starts while this run still beats, and leaves it alone.
    bool settled;
    /// The pause that meets the other program (1 = the first): a transfer's
    /// run pauses once its record is written, before it sets a move's copies
    /// aside, before its request and before it books a load's delivery.
    int pausedAt;
    /// Kinds 4, 5 and 20 the server sees.
    int requests;
    /// Paid copies of form 12 on this PC and in the server's quota afterwards,
    /// against before.
    qint32 pcChange;
    qint32 quotaChange;
    /// The log line of a transfer that went out.
    int sentLog;
    /// The beginning of the box that tells of the settlement elsewhere, and its title.
    const char* box;
    const char* title;
    /// The other program settles the record as booked rather than not applied.
    bool settledBooked = false;
    /// What the box says the other program's user decided; nullptr: not looked at.
    const char* decision = nullptr;
};

const Case kCases[] = {
    {"OrdersLoadFromTheQuota_SettledElsewhere_NotSentNothingBought", Window::Order, true, 2, 0, 0, 0, 86,
     "Diese Übertragung aus dem Kontingent wurde inzwischen von einem anderen Programm abgeschlossen", "Bestellung des Formulars A-1"},
    {"OrdersLoadFromTheQuota_StillStanding_GoesOn", Window::Order, false, 2, 3, 5, -3, 86,
     "Diese Übertragung aus dem Kontingent wurde inzwischen von einem anderen Programm abgeschlossen", "Bestellung des Formulars A-1"},
    {"MoveToTheQuota_SettledBeforeItsCopiesWereSetAside_NoneTakenNotSent", Window::Move, true, 1, 0, 0, 0, 83,
     "Diese Verschiebung in das Kontingent wurde inzwischen von einem anderen Programm abgeschlossen", "Formulare im Kontingent"},
    {"OrdersLoadFromTheQuota_AcceptedAfterItWasSettledBooked_BookedOnceAndNothingBought", Window::Order, true, 3, 1,
     3, -3, 86, "3 Exemplare wurden vom Formularserver übertragen, doch ein anderes Programm hatte diese Übertragung",
     "Bestellung des Formulars A-1", true, "Dort hat sie ein Benutzer im Formularabgleich als gebucht geklärt."},
    {"MoveToTheQuota_SettledElsewhere_NotSentCopiesBackOnce", Window::Move, true, 3, 0, 0, 0, 83,
     "Diese Verschiebung in das Kontingent wurde inzwischen von einem anderen Programm abgeschlossen", "Formulare im Kontingent"},
    {"MoveToTheQuota_StillStanding_GoesOn", Window::Move, false, 3, 1, -3, 3, 83,
     "Diese Verschiebung in das Kontingent wurde inzwischen von einem anderen Programm abgeschlossen", "Formulare im Kontingent"},
};

/// The main window's counter reads the lists again when told to, as the
/// program's does: what another program booked meanwhile shows.
class CounterSurface : public OrderSurface {
public:
    using OrderSurface::OrderSurface;
    void RefreshCounterValues(qint32 formId) override
    {
        OrderSurface::RefreshCounterValues(formId);
        CopyBooking::ReloadStock();
        CopyBooking::Refresh(CopyBooking::List::Own);
    }
};

class SettledWhileStopped : public OrderTest, public ::testing::WithParamInterface<Case> {
protected:
    // One publisher: the reconciliation window lists its forms without a choice.
    static void SetUpTestSuite() { startServer(onePublisherSeed()); }
    void SetUp() override
    {
        OrderTest::SetUp();
        // The stock as the program keeps it (a version and its first record):
        // the counter reads it again after every transfer.
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {FormCounterRecord()}});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
        surfaceScope.reset();
        orderSurface = std::make_unique<CounterSurface>(login);
        surfaceScope = std::make_unique<LoginSurfaceRoles>(orderSurface.get());
    }
    void TearDown() override
    {
        delete forms.data();
        LocalForms.clear();
        OrderTest::TearDown();
    }

    /// What the other program does while this run stands still before |id|'s
    /// request: started as another computer of the folder, it takes this run
    /// for gone once its heartbeat is 11 minutes silent and settles the record
    /// as not applied; while this run beats, its start leaves the record alone.
    void otherProgramMeanwhile(qint64 id, bool settle, bool booked)
    {
        const QString beat = ProcessOwner::self().heartbeatFile();
        // Woken up, this run beats again.
        const auto woken = qScopeGuard([&beat] { FileHeartbeat::beat(QFile::encodeName(beat)); });
        if (settle) {
            // Stopped, it does not beat.
            FileHeartbeat::stop(QFile::encodeName(beat));
            ASSERT_TRUE(fvtest::setFileAge(beat, 11 * 60));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
        env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
        env.insert(QStringLiteral("FV_OWNER_MACHINE"), kOtherMachine);
        env.insert(QStringLiteral("FV_OWNER_HOST"), QStringLiteral("buero-pc-2"));
        env.insert(QStringLiteral("FV_OWNER_BOOT"), kOtherBoot);
        QProcess other;
        other.setProcessEnvironment(env);
        const QString user = QString::number(kAnna);
        other.start(QStringLiteral(FV_STORE_CHILD),
                    settle ? QStringList {QStringLiteral("settle"), DataPath, user, QString::number(id),
                                          booked ? QStringLiteral("1") : QStringLiteral("0")}
                           : QStringList {QStringLiteral("start"), DataPath, user});
        ASSERT_TRUE(other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    }

    /// Anna's 5 copies of form 12 on file; the seed's purchase 9 holds 1 of
    /// its 4 copies in the quota, so 3 can go back.
    void arrangeMove()
    {
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        QDir().mkpath(DataPath + QStringLiteral("/Formulare"));
        LocalForms = {LocalFormEntry()};
        CopyBooking::Book(CopyBooking::List::Own, kForm, [](FormCounterRecord& r) { r.PCCount = 5; });
        ASSERT_FALSE(CopyBooking::HasUnsaved());
    }
    void runMove()
    {
        forms = new frmForms;
        forms->show();
        // The window reads its forms list once shown.
        QCoreApplication::processEvents();
        const int row = FormsRows::existsInList(forms->model()->rows(), kForm);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(forms->model()->setData(forms->model()->index(row, FormsTableModel::ColQuota), Qt::Checked,
                                            Qt::CheckStateRole));
        forms->RunTasks();
    }
    int transferRequests() { return countOfKind(4) + countOfKind(5) + countOfKind(20); }
    QJsonArray purchases() { return server().state().value(QStringLiteral("purchases")).toArray(); }

    QPointer<frmForms> forms;
};

TEST_P(SettledWhileStopped, SendsOnlyWhileItsRecordStands)
{
    const Case& c = GetParam();
    if (c.window == Window::Order)
        arrangeQuota({3});
    else
        ASSERT_NO_FATAL_FAILURE(arrangeMove());
    const qint32 pcBefore = ownPaid();
    const qint32 quotaBefore = serverQuota();
    const QJsonArray purchasesBefore = purchases();
    int paused = 0;
    {
        const RecordStore::ScopedRunPause pause(SettlementNotes::Store::Transfers, [&](quint64 runId) {
            const qint64 id = qint64(runId);
            // The first transfer is the one that stood still, at this pause.
            if (++paused == c.pausedAt)
                otherProgramMeanwhile(id, c.settled, c.settledBooked);
        });
        if (c.window == Window::Order) {
            QPointer<frmOrder> d = openDialog();
            ASSERT_TRUE(d);
            order(d, 5);
        } else {
            ASSERT_NO_FATAL_FAILURE(runMove());
        }
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_GE(paused, c.pausedAt) << "the run confirmed its record before it acted";

    EXPECT_EQ(transferRequests(), c.requests);
    EXPECT_EQ(serverQuota(), quotaBefore + c.quotaChange);
    if (c.settled && c.requests == 0) {
        EXPECT_EQ(QJsonDocument(purchases()).toJson().toStdString(), QJsonDocument(purchasesBefore).toJson().toStdString())
            << "nothing bought, nothing moved on the server";
    }
    // The copies a move set aside are back on this PC once, not twice: as
    // the counter shows them, as the file holds them, and after the next check.
    EXPECT_EQ(ownPaid(), pcBefore + c.pcChange);
    EXPECT_EQ(filesPaid(), localPaid());
    afterTheServerCannotApply();
    TransferResolution::Run();
    EXPECT_EQ(ownPaid(), pcBefore + c.pcChange);
    EXPECT_EQ(filesPaid(), localPaid());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());

    QStringList told;
    for (const platform::PromptRequest& box : prompt->shown()) {
        if (box.text.startsWith(QString::fromUtf8(c.box)))
            told << box.title;
    }
    EXPECT_EQ(told.join(QLatin1Char('|')).toStdString(), c.settled ? c.title : "")
        << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    if (c.settled) {
        EXPECT_EQ(prompt->shown().size(), 1) << "the one box that says why nothing went out";
    }
    EXPECT_EQ(logOf(c.sentLog).size(), c.settled ? 0 : 1)
        << "a transfer another program settled is that program's to log";
    if (c.decision) {
        EXPECT_TRUE(prompt->texts().join(QLatin1Char('\n')).contains(QString::fromUtf8(c.decision)))
            << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    }
    if (c.window == Window::Order) {
        EXPECT_TRUE(orderSurface->counter->KontingentKnown());
        EXPECT_EQ(orderSurface->counter->CountKontingent(), serverQuota()) << "the counter shows the server's quota";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SettledWhileStopped, ::testing::ValuesIn(kCases), fvtest::CaseName {});

// A program that keeps running beside one that fell silent settles the silent
// one's transfer at its next login, not only at its own next start.
class SilentProgramBeside : public OrderTest {
protected:
    static void SetUpTestSuite() { startServer(onePublisherSeed()); }
};

TEST_F(SilentProgramBeside, ItsTransferIsSettledAtTheNextLogin)
{
    // This program runs; another one of the folder writes its load's record
    // and is killed with the request out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
    QProcess other;
    other.setProcessEnvironment(env);
    other.start(QStringLiteral(FV_STORE_CHILD),
                {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    const QByteArray said = other.readAllStandardOutput();
    ASSERT_TRUE(said.startsWith("bereit ")) << said.toStdString() << other.readAllStandardError().toStdString();
    const qint64 theirs = said.mid(7).trimmed().toLongLong();
    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));

    TransferResolution::Run();
    afterTheServerCannotApply();
    TransferResolution::Run();

    // Its purchase's quota on the server fits neither outcome: shown to the
    // user, who settles it with the support.
    const QList<TransferRecords::Record> unclear = TransferRecords::Unclear(kAnna);
    ASSERT_EQ(unclear.size(), 1) << "not left open until this program's next start";
    EXPECT_EQ(unclear.at(0).id, theirs);
    EXPECT_EQ(prompt->shown().size(), 1);
}

} // namespace
} // namespace fvtest::transfer_settled_elsewhere_test
