// The reconciliation window against the test forms server: publisher "Verlag
// Eins" with forms 12 (A-1) and 13 (b-2), purchase 9 of user anna (4 bought,
// 1 in the quota) for form 12.

#include "ClientFixture.h"

#include "app/ProgramWiring.h"
#include "clientui/LoginState.h"
#include "clientui/QuotaMove.h"
#include "clientui/TransferReport.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "datastore/BinaryRecord.h"
#include "datastore/CopyBooking.h"
#include "datastore/Downloader.h"
#include "datastore/ProcessOwner.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "datastore/modFileOperations.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"
#include "platform/ProgramSettings.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "server/RequestTransport.h"
#include "startup/Registry.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/FormFiles.h"
#include "support/PlantedEntries.h"
#include "support/RunEndOnSignal.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestForms.h"
#include "support/WindowSystemInput.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace fvtest::frm_forms_test {
namespace {

using fvtest::PrintTo;

/// Hands out one prepared package for every form, except the failing ones.
class PackageDownloader : public Downloader {
public:
    QString package;
    QSet<qint32> failing;
    QList<qint32> asked;
    QString formDownloadAddress(qint32 formId) override { return QStringLiteral("https://pakete/%1").arg(formId); }
    bool download(const QString& url, const QString& target, qint64, int, const Check& check) override
    {
        const qint32 id = url.section(QLatin1Char('/'), -1).toInt();
        asked << id;
        reportProgress(50, 100);
        if (failing.contains(id))
            return false;
        QFile::remove(target);
        if (!QFile::copy(package, target))
            return false;
        return !check || check(target);
    }
};

/// The main window as the reconciliation sees it.
class FormsSurface : public LoginSurface {
public:
    using LoginSurface::LoginSurface;
    bool CounterPrivatePublic() const override { return privateMode; }
    void CountKontingent(qint32 value) override { quotaShown << value; }
    void LoginTimerEnabled(bool on) override { timer << on; }
    void CurrentPublisherId(qint32 id) override { publisher = id; }
    qint32 CurrentFormID() const override { return current; }
    qint32 current = 7;
    bool privateMode = true;
    QList<qint32> quotaShown;
    QList<bool> timer;
    qint32 publisher = 0;
};

class FormsWindowTest : public ClientTest {
protected:
    void loseAMovesAnswer();
    // The window's own loop; the login's, where it comes, with the user's name and password typed.
    static void windowThenAnnasLogin(ScriptedShowModal& modal)
    {
        modal.then([](QDialog& d) { return d.exec(); });
        modal.then([](QDialog& d) {
            if (auto* login = qobject_cast<frmLogin*>(&d)) {
                QTimer::singleShot(0, login, [login] {
                    login->cmbUserName()->setEditText(QStringLiteral("anna"));
                    login->txPassword()->setText(FormsServerProcess::annaPassword());
                    login->cmdSend()->click();
                });
            }
            return d.exec();
        });
    }
    static void SetUpTestSuite() { startServer(onePublisherSeed()); }

    void SetUp() override
    {
        ClientTest::SetUp();
        // Each test starts from the seed's purchases and quotas.
        server().reseed();
        surfaceScope.reset();
        forms = std::make_unique<FormsSurface>(login);
        surfaceScope = std::make_unique<LoginSurfaceRoles>(forms.get());
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        QDir().mkpath(DataPath + QStringLiteral("/Formulare"));

        UserRecord anna = UserRecord::empty();
        anna.UserID = 501;
        anna.UserName = QStringLiteral("anna");
        anna.FormCounters.Items = { counter(12, 5) };
        StoreTables::SetUsersForTest({UserRecord::empty(), anna});
        StoreTables::SetCurrentUserID(501);
        StoreTables::SetCurrentUser(anna);
        StoreTables::SetFormsStockForTest({FormsStock().Version, {FormCounterRecord()}});
        LocalForms = { LocalFormEntry() };
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());

        // A package as the server builds it, encrypted with the file key.
        loader.package = path(QStringLiteral("p/package.fvp"));
        ASSERT_FALSE(fvtest::writeFormPackage(loader.package, CipherKeys::FileKey()).isEmpty());
        Downloads::setDownloader(&loader);
    }
    void TearDown() override
    {
        Downloads::setDownloader(nullptr);
        delete w.data();
        CopyBooking::Reset();
        surfaceScope.reset();
        forms.reset();
        LocalForms.clear();
        StoreTables::SetFormsStockForTest({});
        ClientTest::TearDown();
    }
    static FormCounterRecord counter(qint32 id, qint32 copies)
    {
        FormCounterRecord r;
        r.FormID = id;
        r.PCCount = copies;
        return r;
    }
    /// A local form file of form id (version 2, as the server's).
    LocalFormEntry local(qint32 id, qint32 version = 2)
    {
        LocalFormEntry e;
        e.Header.FormId = id;
        e.Header.PublisherId = 1;
        e.Header.Version = version;
        e.Header.FormName = QStringLiteral("L-%1").arg(id);
        e.Header.FormText = QStringLiteral("Lokal %1").arg(id);
        e.FilePath = writeFile(QStringLiteral("data/Formulare/%1.fvf").arg(id), "form");
        return e;
    }
    void open()
    {
        w = new frmForms;
        w->show();
        QCoreApplication::processEvents();
    }
    int rowOf(qint32 formId) const { return FormsRows::existsInList(w->model()->rows(), formId); }
    void tick(qint32 formId, int column)
    {
        const int r = rowOf(formId);
        ASSERT_GE(r, 0);
        ASSERT_TRUE(w->model()->setData(w->model()->index(r, column), Qt::Checked, Qt::CheckStateRole));
    }
    qint32 ownCount(qint32 formId) const { return FormsRows::counterOf(Users().at(1).FormCounters, formId); }
    const FormCounterRecord* ownRecord(qint32 formId) const
    {
        for (const FormCounterRecord& r : Users().at(1).FormCounters.Items) {
            if (r.FormID == formId)
                return &r;
        }
        return nullptr;
    }
    int serverQuota()
    {
        Receiver r;
        const modHTTP::RequestAnswer answer
            = send(&r, 8, QStringLiteral("Username=anna&Password=") + modHTTP::EncodeValue(FormsServerProcess::annaPassword()));
        const QList<UmsatzRecord> list = ServerRecords::SFKunden_Dokumente(answer.delivered ? answer.body : QString());
        return list.isEmpty() ? -1 : list.first().Kontingent;
    }

    std::unique_ptr<FormsSurface> forms;
    PackageDownloader loader;
    QPointer<frmForms> w;
};

TEST_F(FormsWindowTest, FirstShowListsTheOnePublishersForms)
{
    open();
    EXPECT_TRUE(w->lblVerlag()->isVisibleTo(w));
    EXPECT_EQ(w->lblVerlag()->text(), QStringLiteral("Verlag Eins"));
    ASSERT_EQ(w->model()->rowCount(), 2);
    const FormsRows::Row& a = w->model()->rows().at(0);
    EXPECT_EQ(a.formId, 12);
    EXPECT_EQ(a.colour, FormsRows::LightRed);
    EXPECT_EQ(a.countText, QStringLiteral("5 "));
    EXPECT_TRUE(a.quotaEnabled);
    EXPECT_EQ(w->model()->rows().at(1).countText, QStringLiteral(" "));
    EXPECT_EQ(forms->publisher, 1);
    EXPECT_EQ(w->cmdAbort()->text(), QStringLiteral("&Schließen"));
    // The server's texts stay plain text.
    EXPECT_EQ(w->lblFormInfo()->textFormat(), Qt::PlainText);
}

TEST_F(FormsWindowTest, FormsListCarriesTheDateAsItAlwaysWent)
{
    open();
    const QList<QJsonObject> sent = requestsOfKind(14);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().value(QStringLiteral("query")).toString().startsWith(
        QStringLiteral("Date=1900-01-01%2000%3A00%3A00&ID_Verlag=%1&").arg(IssuerNumber)))
        << sent.last().value(QStringLiteral("query")).toString().toStdString();
}

TEST_F(FormsWindowTest, QuotaMovesWhatThePurchasesTakeAndBooksIt)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    EXPECT_EQ(w->cmdSend()->toolTip(), QStringLiteral("1 Formular wird verschoben."));
    w->RunTasks();
    const QList<QJsonObject> saves = requestsOfKind(20);
    ASSERT_EQ(saves.size(), 1);
    const QString query = saves.first().value(QStringLiteral("query")).toString();
    EXPECT_TRUE(query.contains(QStringLiteral("ID_Umsatz=9"))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("SaveAnzahl=3"))) << query.toStdString();
    EXPECT_EQ(w->LastResultInsKontingent(), -2);
    EXPECT_EQ(ownCount(12), 2);
    ASSERT_NE(ownRecord(12), nullptr);
    // The list's quota is the server's: the 1 it held before and the 3 moved.
    EXPECT_EQ(ownRecord(12)->QuotaCount, 4);
    // The open form's counter shows the new counts.
    EXPECT_EQ(forms->quotaShown, QList<qint32> {4});
    EXPECT_EQ(forms->refreshed, QList<qint32> { 12 });
    EXPECT_TRUE(logHas(83));
    EXPECT_TRUE(logHas(82));
    EXPECT_TRUE(logHas(84));
    // Server and PC agree: 4 bought = 4 in the quota; nothing left to move.
    EXPECT_EQ(serverQuota(), 4);
    EXPECT_EQ(forms->timer, (QList<bool> { false, true }));
    // The list was read again and shows the new count.
    EXPECT_EQ(w->model()->rows().at(rowOf(12)).countText, QStringLiteral("2 "));
}

TEST_F(FormsWindowTest, AMoveWhoseCopiesTheDiskCannotSetAsideIsNotSent)
{
    open();
    tick(12, FormsTableModel::ColQuota);
    {
        // The move's small record still fits; the users file does not.
        constexpr qint64 recordRoom = 176;
        const platform::ScopedWriteFailure full(recordRoom);
        w->RunTasks();
    }
    // Copies only memory had set aside would be usable here after a kill
    // while the server holds them: the move does not go out.
    EXPECT_TRUE(requestsOfKind(20).isEmpty());
    EXPECT_EQ(serverQuota(), 1);
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_TRUE(w->LastMoveFailure().contains(QStringLiteral("nicht vorher abbuchen"))) << w->LastMoveFailure().toStdString();
    // Told like an order's booking.
    EXPECT_EQ(prompt->texts().filter(QStringLiteral("Die Formularanzahl konnte nicht gespeichert werden")).size(), 1);
    EXPECT_TRUE(CopyBooking::SaveUnsaved());
    EXPECT_EQ(ownCount(12), 5);
}

TEST_F(FormsWindowTest, AMoveWhoseCopiesAnotherProgramUsedMeanwhileIsRefusedAndInventsNone)
{
    // Anna's 5 copies are on file; this program shows them and offers 3 to move.
    UserRecord anna = Users().at(1);
    ASSERT_TRUE(modFileOperations::SaveUserData(anna, false));
    StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, FormsStock().Items});
    ASSERT_TRUE(modFileOperations::SaveFormsData());
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    // Another program of the data folder uses 3 of them before the move
    // books its copies off this PC: 2 are left on file, fewer than the move.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
    other.setProcessEnvironment(env);
    for (int i = 0; i < 3; ++i) {
        other.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("book"), DataPath, QStringLiteral("501"), QStringLiteral("12"), QStringLiteral("1")});
        ASSERT_TRUE(other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString()
                                       << other.readAllStandardError().toStdString();
    }
    w->RunTasks();
    // The store refused the booking ahead: nothing was booked, so nothing
    // comes back, nothing is sent and no record is left.
    EXPECT_TRUE(requestsOfKind(20).isEmpty());
    EXPECT_EQ(serverQuota(), 1);
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_TRUE(w->LastMoveFailure().contains(QStringLiteral("nicht mehr vorhanden"))) << w->LastMoveFailure().toStdString();
    EXPECT_TRUE(prompt->texts().filter(QStringLiteral("konnte nicht gespeichert werden")).isEmpty());
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    // What another program starting now reads: the 2 copies left, none invented.
    modFileOperations::LoadUserData();
    EXPECT_EQ(ownCount(12), 2);
}

// --- quota moves under faults: the move's record and its resolution ---------------------

enum class MoveFault {
    Refused,
    DroppedApplied,
    DroppedUnapplied,
    AnswerAndCheckDropped,
    AnswerCheckDroppedUnapplied,
    RecordNotWritten,
    GarbageApplied,
    Http500Applied,
};

struct MoveFaultCase {
    const char* name;
    MoveFault fault;
    qint32 ownAfter;    ///< 5 on the PC, 3 moved
    qint32 quotaAfter;  ///< 1 in the quota before
    bool recordLeft;
    const char* told;   ///< part of the failure text
    bool twenties;      ///< a kind-20 request went out
};

class QuotaMoveFaults : public FormsWindowTest, public ::testing::WithParamInterface<MoveFaultCase> {};

TEST_P(QuotaMoveFaults, NeverOnThePcAndInTheQuotaOnceResolved)
{
    const MoveFaultCase& c = GetParam();
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    std::unique_ptr<platform::ScopedWriteFailure> full;
    switch (c.fault) {
    case MoveFault::Refused:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("keyword"), QStringLiteral("umsatzuebrigerror"), false);
        break;
    case MoveFault::DroppedApplied:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), true);
        break;
    case MoveFault::DroppedUnapplied:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
        break;
    case MoveFault::AnswerAndCheckDropped:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), true);
        // The first list is read before the move; the second is the check.
        server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
        break;
    case MoveFault::AnswerCheckDroppedUnapplied:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
        server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
        break;
    case MoveFault::RecordNotWritten:
        full = std::make_unique<platform::ScopedWriteFailure>(0);
        break;
    case MoveFault::GarbageApplied:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("raw"), QStringLiteral("zz9?"), true);
        break;
    case MoveFault::Http500Applied:
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("status"),
                           QStringLiteral("<html><body>HTTP Status 500</body></html>"), true, 500);
        break;
    }
    w->RunTasks();
    full.reset();
    EXPECT_EQ(requestsOfKind(20).size(), c.twenties ? 1 : 0);
    EXPECT_EQ(ownCount(12), c.ownAfter);
    EXPECT_EQ(serverQuota(), c.quotaAfter);
    EXPECT_EQ(TransferRecords::Read().size(), c.recordLeft ? 1 : 0);
    EXPECT_TRUE(w->LastMoveFailure().contains(QString::fromUtf8(c.told))) << w->LastMoveFailure().toStdString();
    // 4 bought: what the server does not hold in the quota, the PC holds,
    // beyond the 2 copies it held without a purchase. Until a lost answer is
    // settled, its copies may be missing, never on both sides.
    EXPECT_LE(ownCount(12) - 2 + serverQuota(), 4);
    if (c.recordLeft) {
        // The next check (the next start, order or move) settles it once
        // the server can no longer apply the move.
        afterTheServerCannotApply();
        TransferResolution::Run();
        EXPECT_TRUE(TransferRecords::Read().isEmpty());
    }
    EXPECT_EQ(ownCount(12) - 2 + serverQuota(), 4);
}

const MoveFaultCase kMoveFaultCases[] = {
    {"refused by the server", MoveFault::Refused, 5, 1, false, "abgelehnt", true},
    // The server may still change the quota: even a list that shows the move
    // decides only once it no longer can; the copies stay off the PC until then.
    {"answer dropped, move applied", MoveFault::DroppedApplied, 2, 4, true, "nicht zur Verfügung", true},
    {"garbage answer, move applied", MoveFault::GarbageApplied, 2, 4, true, "nicht zur Verfügung", true},
    {"http 500, move applied", MoveFault::Http500Applied, 2, 4, true, "nicht zur Verfügung", true},
    {"answer dropped, move not applied", MoveFault::DroppedUnapplied, 2, 1, true, "nicht zur Verfügung", true},
    {"answer and the check dropped", MoveFault::AnswerAndCheckDropped, 2, 4, true, "nicht zur Verfügung", true},
    {"answer and the check dropped, move not applied", MoveFault::AnswerCheckDroppedUnapplied, 2, 1, true,
     "nicht zur Verfügung", true},
    {"record cannot be written", MoveFault::RecordNotWritten, 5, 1, false, "Datenträger ist voll", false},
};

INSTANTIATE_TEST_SUITE_P(Table, QuotaMoveFaults, ::testing::ValuesIn(kMoveFaultCases), fvtest::CaseName {});

TEST_F(FormsWindowTest, ClosedWhileAMoveWaits_TheUserIsToldAndTheLogKeepsIt)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    // The server takes the move after three seconds; "Schließen" comes first.
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 3000);
    QTimer::singleShot(500, w, [this] { w->cmdAbort_Click(); });
    const qsizetype logged = logLines().size();
    const qsizetype told = prompt->texts().size();
    w->RunTasks();
    ASSERT_EQ(requestsOfKind(20).size(), 1);
    const QStringList shown = prompt->texts().mid(told);
    EXPECT_EQ(shown.filter(QStringLiteral("Sie haben das Fenster geschlossen")).size(), 1)
        << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.filter(QStringLiteral("nicht eindeutig")).isEmpty()) << "the server is not blamed";
    // Beside the line of the copies that had no purchase to go to.
    const QStringList lines = logLines().mid(logged).filter(QRegularExpression(QStringLiteral("^0082\\|")));
    EXPECT_EQ(lines.filter(QStringLiteral("abgebrochen")).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // The move stays open for the next check: its copies are off this PC, not lost.
    EXPECT_EQ(TransferRecords::Read().size(), 1);
}

// What the user does to the window while its move waits for the server,
// queued as the window system delivers it just as the move starts: the
// window takes none of it, during the move or after, and the move ends as
// it would untouched: sent once, booked, its record gone, no word of a
// close. A close box clicked meanwhile closes the window after the move.
struct MoveInputCase {
    const char* name;
    enum Input {
        CloseButton,
        CloseBox,
        Escape,
    } input;
};

class MoveHoldsWindow : public FormsWindowTest, public ::testing::WithParamInterface<MoveInputCase> {};

TEST_P(MoveHoldsWindow, TheInputNeverReachesTheWindowAndTheMoveEndsAsItWould)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    const int quotaBefore = serverQuota();
    ASSERT_GE(quotaBefore, 0);
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 400);

    int reached = 0;
    int closes = 0;
    struct Watch : QObject {
        QWidget* window;
        int* reached;
        int* closes;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            const bool ours = widget ? widget->window() == window : watched == window->windowHandle();
            if (ours && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
                ++*reached;
            // A close asked for during the move may close the window once
            // the move is done, never while it waits.
            if (ours && event->type() == QEvent::Close && platform::RunGuard::active())
                ++*closes;
            return false;
        }
    } watch;
    watch.window = w;
    watch.reached = &reached;
    watch.closes = &closes;
    qApp->installEventFilter(&watch);

    const qsizetype told = prompt->texts().size();
    const qsizetype logged = logLines().size();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        switch (GetParam().input) {
        case MoveInputCase::CloseButton:
            WindowSystemInput::click(w->cmdAbort(), w->cmdAbort()->rect().center());
            break;
        case MoveInputCase::CloseBox:
            WindowSystemInput::closeBox(w);
            break;
        case MoveInputCase::Escape:
            WindowSystemInput::key(w, Qt::Key_Escape);
            break;
        }
        w->RunTasks();
        loop.quit();
    });
    loop.exec();
    // Input a run only held back would reach the window now.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&watch);

    EXPECT_EQ(reached, 0) << "the user's input made during the move reached the window";
    EXPECT_EQ(closes, 0) << "the window was closed while the move waited";
    EXPECT_EQ(requestsOfKind(20).size(), 1);
    EXPECT_TRUE(TransferRecords::Read().isEmpty()) << "the move was left pending";
    const int moved = 5 - ownCount(12);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(serverQuota(), quotaBefore + moved) << "the PC and the quota disagree about the moved copies";
    const QStringList shown = prompt->texts().mid(told);
    EXPECT_TRUE(shown.filter(QStringLiteral("geschlossen")).isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logLines().mid(logged).filter(QStringLiteral("abgebrochen")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, MoveHoldsWindow,
                         ::testing::Values(MoveInputCase {"CloseButtonClicked", MoveInputCase::CloseButton},
                                           MoveInputCase {"CloseBoxClicked", MoveInputCase::CloseBox},
                                           MoveInputCase {"EscapePressed", MoveInputCase::Escape}),
                         fvtest::CaseName {});

TEST_F(FormsWindowTest, AMoveTheServerStillHoldsIsNeitherGivenBackNorRepeatedAndALateApplyIsLeftToTheUser)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    // The client gives up after a second; the server moves the copies after six.
    SystemData.Remove(31, true);
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("delaybefore"), QString(), true, 200, 6000);
    w->RunTasks();
    ASSERT_EQ(requestsOfKind(20).size(), 1);
    // The check right after finds the quota unchanged: that the server will
    // not take the copies is not known yet, so they stay off this PC.
    EXPECT_TRUE(w->LastMoveFailure().contains(QStringLiteral("nicht zur Verfügung"))) << w->LastMoveFailure().toStdString();
    EXPECT_EQ(ownCount(12), 2);
    EXPECT_EQ(TransferRecords::Read().size(), 1);
    // The open form's counter shows them gone from the PC.
    EXPECT_EQ(forms->refreshed, QList<qint32> { 12 });

    // A second move now could not be told apart from the held one.
    const qsizetype told = prompt->texts().size();
    tick(12, FormsTableModel::ColQuota);
    w->RunTasks();
    EXPECT_EQ(requestsOfKind(20).size(), 1);
    const QStringList shown = prompt->texts().mid(told);
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("noch nicht abgeschlossen")))
        << shown.join(QLatin1Char('\n')).toStdString();

    // The server takes them. The list showed nothing moved right after and
    // the move now: a late apply, or the user's other computer moving as
    // many; the data folder cannot tell, so the record stays unclear and
    // its copies off this PC (never on both sides) until the user settles it.
    QElapsedTimer t;
    t.start();
    while (serverQuota() != 4 && t.elapsed() < 10000)
        QThread::msleep(50);
    ASSERT_EQ(serverQuota(), 4);
    afterTheServerCannotApply();
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Unclear(501).size(), 1);
    EXPECT_EQ(ownCount(12), 2);
    ASSERT_TRUE(TransferRecords::SettleByUser(TransferRecords::Unclear(501).at(0).id, true));
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(ownCount(12), 2);
    // 4 bought: in the quota now, none of them on the PC beside the 2 it held
    // without a purchase.
    EXPECT_EQ(ownCount(12) - 2 + serverQuota(), 4);
}

// --- kill runs: a child process moves copies on this test's data folder and server ------------

// The child's side; runs only when a kill run starts it (disabled otherwise).
TEST_F(FormsWindowTest, DISABLED_ChildMovesForItsParent)
{
    DataPath = qEnvironmentVariable("FV_KILL_DATA");
    ASSERT_FALSE(DataPath.isEmpty());
    modFileOperationsPart2::ServerAddressWrite::set(qEnvironmentVariable("FV_KILL_SERVER"));
    FormsServerProcess::trustCa(qEnvironmentVariable("FV_KILL_CA"));
    platform::Termination::install();
    // What the run began beside it ends at the signal's end, as in the program.
    platform::RunThreads run;
    const fvtest::RunEndOnSignal ending(run);
    CopyBooking::Reset();
    TransferRecords::Reset();
    modFileOperations::LoadUserData();
    modFileOperations::LoadFormsData();
    ASSERT_EQ(Users().size(), 2);
    StoreTables::SetCurrentUserID(501);
    StoreTables::SetCurrentUser(Users().at(1));
    TransferRecords::Load();
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    std::fputs("MOVE-START\n", stdout);
    std::fflush(stdout);
    w->RunTasks();
    std::fputs("MOVE-END\n", stdout);
    std::fflush(stdout);
    ::_exit(0);
}

struct MoveKillCase {
    const char* name;
    int signal;
    int delayMs; ///< the server answers this long after it applied
    int runs;
};

class MoveKilled : public FormsWindowTest, public ::testing::WithParamInterface<MoveKillCase> {};

TEST_P(MoveKilled, NeverOnThePcAndInTheQuotaOnceTheNextStartResolved)
{
    const MoveKillCase& c = GetParam();
    const int runs = qEnvironmentVariableIsSet("FV_KILL_RUNS") ? qEnvironmentVariableIntValue("FV_KILL_RUNS") : c.runs;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const int window = 300 + 3 * c.delayMs;
    // 4 bought: what the server does not hold in the quota, the PC holds,
    // beyond the 2 copies it held without a purchase.
    const auto balance = [this] {
        const QList<UserRecord> users = Users();
        modFileOperations::LoadUserData();
        const qint32 own = Users().size() > 1 ? FormsRows::counterOf(Users().at(1).FormCounters, 12) : -99;
        StoreTables::SetUsersForTest(users);
        return own - 2 + serverQuota() - 4;
    };
    int brokenBefore = 0, brokenAfter = 0, invented = 0, lost = 0, recordsLeft = 0, moves = 0;
    for (int run = 0; run < runs; ++run) {
        server().reseed();
        server().reset();
        CopyBooking::Reset();
        TransferRecords::Reset();
        QFile::remove(TransferRecords::File());
        UserRecord anna = Users().at(1);
        anna.FormCounters.Items = {counter(12, 5)};
        StoreTables::SetUsersForTest({UserRecord::empty(), anna});
        StoreTables::SetCurrentUser(anna);
        ASSERT_TRUE(modFileOperations::SaveUserData(anna, false));
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {FormCounterRecord()}});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
        modFileOperations::LoadKundenKey();
        if (c.delayMs > 0)
            server().scriptNext(QStringLiteral("20"), QStringLiteral("delay"), QString(), 200, c.delayMs);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FV_KILL_DATA"), DataPath);
        env.insert(QStringLiteral("FV_KILL_SERVER"), server().httpsBase());
        env.insert(QStringLiteral("FV_KILL_CA"), FormsServerProcess::caFile());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=FormsWindowTest.DISABLED_ChildMovesForItsParent")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!child.readAllStandardOutput().contains("MOVE-START") && waited.elapsed() < 30000
               && child.state() == QProcess::Running)
            child.waitForReadyRead(50);
        ASSERT_EQ(child.state(), QProcess::Running) << "the child never started its move";
        QThread::msleep(random.bounded(window));
        ::kill(child.processId(), c.signal);
        ASSERT_TRUE(child.waitForFinished(20000));

        // A second process reads what the killed one left on disk.
        moves += int(requestsOfKind(20).size());
        brokenBefore += balance() != 0 ? 1 : 0;
        recordsLeft += int(TransferRecords::Read().size());

        // The next start: memory from the files, then the login's check,
        // once the server is done with what the child sent and can no
        // longer apply it.
        ASSERT_TRUE(waitServerQuiet());
        afterTheServerCannotApply();
        CopyBooking::Reset();
        TransferRecords::Reset();
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        StoreTables::SetCurrentUserID(501);
        TransferRecords::Load();
        TransferResolution::Run();
        const int off = balance();
        if (off != 0) {
            ++brokenAfter;
            (off > 0 ? invented : lost) += std::abs(off);
        }
        EXPECT_EQ(off, 0) << "run " << run << " (seed " << seed << ")";
        EXPECT_TRUE(TransferRecords::Read().isEmpty()) << "run " << run;
    }
    std::printf("[ figures  ] move, %s: %d runs, %d moves sent, %d broken before the next start (%d records left), "
                "%d broken after it, %d copies lost, %d invented (seed %u)\n",
                c.name, runs, moves, brokenBefore, recordsLeft, brokenAfter, lost, invented, seed);
}

const MoveKillCase kMoveKillCases[] = {
    {"SIGKILL loopback", SIGKILL, 0, 8},
    {"SIGKILL server answers 150 ms after applying", SIGKILL, 150, 8},
};

INSTANTIATE_TEST_SUITE_P(Table, MoveKilled, ::testing::ValuesIn(kMoveKillCases), fvtest::CaseName {});

TEST_F(FormsWindowTest, AFailedMoveTellsWhatHappenedInsteadOfNothingToMove)
{
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
    ProgramWiring::wireFormsWindow();
    modMain::MoveFormsToKontingent(12, 3, false);
    ProgramWiring::unwireFormsWindow();
    const QStringList texts = prompt->texts();
    // Right after, the server may still take them: the user learns that it is open.
    EXPECT_FALSE(texts.filter(QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet. Ob die Formulare "
                                             "übertragen wurden, prüft Ferrovant bei der nächsten Verbindung."))
                     .isEmpty())
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("keine verschiebbaren Formulare")).isEmpty());
}

// One failed command, one box: a server that cannot be reached is said by
// the request layer's box alone, and a move with nothing on this PC to move
// asks no server at all.
struct OneBoxCase {
    const char* name;
    bool sync;       ///< the automatic reconciliation, else the move of all paid copies
    bool serverDown; ///< nothing listens at the server's address
    qint32 onPc;     ///< paid copies of form 12 on this PC
    const char* title;
    bool asksServer;
};

class OneBoxPerCommand : public FormsWindowTest, public ::testing::WithParamInterface<OneBoxCase> {};

TEST_P(OneBoxPerCommand, AFailedCommandShowsOneBox)
{
    const OneBoxCase& c = GetParam();
    UserRecord anna = Users().at(1);
    anna.FormCounters.Items = {counter(12, c.onPc)};
    StoreTables::SetUsersForTest({UserRecord::empty(), anna});
    StoreTables::SetCurrentUser(anna);
    if (c.serverDown)
        modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    const qsizetype asked = server().requests().size();
    ProgramWiring::wireFormsWindow();
    if (c.sync)
        modMain::SyncFormsWithServer(true, false);
    else
        modMain::MoveFormsToKontingent(-1, -1, false);
    ProgramWiring::unwireFormsWindow();
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QString::fromUtf8(c.title));
    if (!c.asksServer) {
        EXPECT_EQ(server().requests().size(), asked);
    }
    EXPECT_EQ(ownCount(12), c.onPc);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OneBoxPerCommand,
    ::testing::ValuesIn(std::vector<OneBoxCase> {
        {"ReconcileWithTheServerDown", true, true, 5, "Internet-Fehler", true},
        {"MoveWithTheServerDown", false, true, 5, "Internet-Fehler", true},
        {"MoveWithNothingOnThePc", false, false, 0, "Formulare ins Kontingent", false},
        {"MoveWithNothingOnThePcAndTheServerDown", false, true, 0, "Formulare ins Kontingent", false},
    }),
    fvtest::CaseName {});

TEST_F(FormsWindowTest, AFailedQuotaCheckShowsTwoBoxesAtMostAndKeepsTheLogin)
{
    server().scriptNth(QStringLiteral("8"), 1, QStringLiteral("status"), QStringLiteral("Internal Server Error"), true, 500);
    ProgramWiring::wireFormsWindow();
    modMain::MoveFormsToKontingent(12, 3, false);
    ProgramWiring::unwireFormsWindow();
    const QStringList texts = prompt->texts();
    EXPECT_LE(texts.size(), 2) << texts.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Benutzernamen")).isEmpty());
    EXPECT_FALSE(texts.filter(QStringLiteral("Ihre Formulare bleiben auf diesem PC")).isEmpty())
        << texts.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(modDefinitions::LoginUserName, QStringLiteral("anna")) << "logged out by a server fault";
    EXPECT_EQ(requestsOfKind(20).size(), 0);
    EXPECT_EQ(ownCount(12), 5);
}

TEST_F(FormsWindowTest, AMoveInFlightHasItsCopiesOffThePcAndItsRecordMarkedSo)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    // The server takes the copies and answers a second later; what the
    // data folder holds meanwhile is what a start after a kill finds.
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("delay"), QString(), true, 200, 1000);
    const QString stores = DataPath + QStringLiteral("/Fvs");
    const QString snapshot = path(QStringLiteral("snapshot"));
    bool taken = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (taken || requestsOfKind(20).isEmpty())
            return;
        taken = true;
        // The stores, and what this computer remembers of them, as they are then.
        for (const QString& folder : {QString(), QStringLiteral("/Rechner")}) {
            QDir().mkpath(snapshot + folder);
            for (const QString& f : QDir(stores + folder).entryList(QDir::Files))
                QFile::copy(stores + folder + QLatin1Char('/') + f, snapshot + folder + QLatin1Char('/') + f);
        }
    });
    poll.start();
    w->RunTasks();
    poll.stop();
    ASSERT_TRUE(taken);
    delete w.data();
    flushDeletes();

    // Killed in that moment; the next start, before it can ask the server.
    for (const QString& folder : {QString(), QStringLiteral("/Rechner")}) {
        for (const QString& f : QDir(stores + folder).entryList(QDir::Files))
            QFile::remove(stores + folder + QLatin1Char('/') + f);
        for (const QString& f : QDir(snapshot + folder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(snapshot + folder + QLatin1Char('/') + f, stores + folder + QLatin1Char('/') + f));
    }
    CopyBooking::Reset();
    TransferRecords::Reset();
    StoreTables::SetUsersForTest({});
    StoreTables::SetFormsStockForTest(FormCounterList());
    modFileOperations::LoadUserData();
    modFileOperations::LoadFormsData();
    StoreTables::SetCurrentUserID(501);
    TransferRecords::Load();
    const QList<TransferRecords::Record> left = TransferRecords::Read();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().bookedAhead);
    EXPECT_EQ(ownCount(12), 2) << "the copies in flight are usable on this PC";

    // The server took them: settled without giving them back, and said in the log.
    afterTheServerCannotApply();
    const auto moveLines = [] {
        return logLines().filter(QRegularExpression(QStringLiteral("^0083\\|"))).size();
    };
    const qsizetype logged = moveLines();
    TransferResolution::Run();
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_EQ(moveLines(), logged + 1);
    EXPECT_EQ(ownCount(12) - 2 + serverQuota(), 4);
}

// --- transfers whose booking here is unclear stay listed in the window --------------------

struct WindowUnclearCase {
    const char* name;
    TransferRecords::Kind kind; ///< Load or MoveToQuota; none when Copies is 0
    qint32 copies;
    /// The server's list could not decide it (else: not booked here, waiting for the list).
    bool unclear;
    const char* listed; ///< nullptr: the message row stays hidden
};

class WindowUnclear : public FormsWindowTest, public ::testing::WithParamInterface<WindowUnclearCase> {};

TEST_P(WindowUnclear, ListsTheUsersUnclearTransfers)
{
    const WindowUnclearCase& c = GetParam();
    TransferRecords::Record r;
    if (c.copies > 0) {
        r.kind = c.kind;
        r.UserID = 501;
        r.list = CopyBooking::List::Own;
        r.FormID = 12;
        r.FormName = QStringLiteral("A-12");
        r.PurchaseID = 1;
        r.Copies = c.copies;
        r.QuotaBefore = 4;
        r.PCBefore = 5;
        ASSERT_TRUE(TransferRecords::Add(r));
        // The next start finds it not booked here; a look at the server's
        // list that could not decide it leaves it unclear.
        TransferRecords::Reset();
        TransferRecords::Load();
        if (c.unclear) {
            ASSERT_TRUE(TransferRecords::MarkUnclear(r.id));
        }
    }
    open();
    // One row per transfer: form, copies, direction, day.
    const auto listed = [this] {
        QStringList rows;
        if (!w->frmUnclear()->isVisibleTo(w))
            return rows;
        for (int i = 0; i < w->tblUnclear()->rowCount(); ++i) {
            QStringList cells;
            for (int col = 0; col < 4; ++col)
                cells << w->tblUnclear()->item(i, col)->text();
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    };
    EXPECT_FALSE(w->lblMsg()->isVisibleTo(w)) << w->lblMsg()->text().toStdString();
    if (!c.listed) {
        EXPECT_TRUE(listed().isEmpty());
        return;
    }
    const QString day = r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList expected {QString::fromUtf8(c.listed) + day};
    EXPECT_EQ(listed(), expected);
    // Still listed after a run of the window's tasks.
    w->RunTasks();
    EXPECT_EQ(listed(), expected);
}

const WindowUnclearCase kWindowUnclearCases[] = {
    {"none", TransferRecords::Kind::Load, 0, false, nullptr},
    {"load to this pc unclear", TransferRecords::Kind::Load, 2, true, "A-12 | 2 Formulare | auf diesen PC | "},
    {"move to the quota unclear", TransferRecords::Kind::MoveToQuota, 1, true, "A-12 | 1 Formular | in das Kontingent | "},
    {"load not booked here", TransferRecords::Kind::Load, 2, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowUnclear, ::testing::ValuesIn(kWindowUnclearCases), fvtest::CaseName {});

// Whose transfer an unclear row is: a copy of this installation carries this
// computer's machine id, but it is another PC.
struct UnclearOwnerCase {
    const char* name;
    void (*owner)(ProcessOwner& o); ///< changes this program run
    const char* text;
};

const UnclearOwnerCase kUnclearOwners[] = {
    {"ThisProgram", [](ProcessOwner&) {}, "dieser PC, dieses Programm"},
    {"EndedProgramOfThisPc", [](ProcessOwner& o) { o.started += 1; }, "dieser PC, Programm beendet"},
    {"OtherComputer", [](ProcessOwner& o) { o.computer = QByteArray(16, 'x'); }, "anderer PC"},
    {"CopiedInstallation", [](ProcessOwner& o) { o.host = QStringLiteral("buero-pc-kopie"); }, "anderer PC"},
    {"NobodyNamed", [](ProcessOwner& o) { o = ProcessOwner(); }, "unbekannt"},
};

class UnclearOwner : public ::testing::TestWithParam<UnclearOwnerCase> {};

TEST_P(UnclearOwner, IsNamedAsTheUserKnowsIt)
{
    TransferRecords::Record r;
    r.owner = ProcessOwner::self();
    GetParam().owner(r.owner);
    EXPECT_EQ(TransferReport::ownerText(r), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, UnclearOwner, ::testing::ValuesIn(kUnclearOwners), fvtest::CaseName {});

TEST(MoveFailureText, APartialMoveSaysHowManyMoved)
{
    QuotaMove::Outcome partial;
    partial.asked = 3;
    partial.moved = 2;
    partial.allTaken = false;
    for (const QuotaMove::Failure f : {QuotaMove::Failure::Pending, QuotaMove::Failure::Refused,
                                       QuotaMove::Failure::NotApplied, QuotaMove::Failure::RecordNotWritten}) {
        partial.failure = f;
        const QString text = frmForms::moveFailureText(partial);
        EXPECT_TRUE(text.contains(QStringLiteral("Von 3 Formularen wurden 2 in das Kontingent verschoben")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("jetzt im Kontingent"))) << text.toStdString();
    }
    partial.failure = QuotaMove::Failure::AppliedLate;
    const QString late = frmForms::moveFailureText(partial);
    EXPECT_TRUE(late.contains(QStringLiteral("2 Formulare in das Kontingent übernommen"))) << late.toStdString();
    EXPECT_TRUE(late.contains(QStringLiteral("Die übrigen bleiben auf diesem PC"))) << late.toStdString();
}

TEST_F(FormsWindowTest, ARefusedQuotaMoveBooksNothingAndSkipsTheDeletions)
{
    LocalForms = { local(13) };
    const QString file = LocalForms.first().FilePath;
    open();
    tick(12, FormsTableModel::ColQuota);
    tick(13, FormsTableModel::ColDelete);
    // Refused before it reaches the purchases.
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("keyword"), QStringLiteral("umsatzuebrigerror"), false);
    w->RunTasks();
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_EQ(serverQuota(), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(logHas(84));
    EXPECT_FALSE(logHas(83));
    EXPECT_FALSE(logHas(11));
}

TEST_F(FormsWindowTest, PublicModeMovesOnlyTheStocksCopiesAndKeepsTheOwnList)
{
    forms->privateMode = false;
    StoreTables::SetFormsStockForTest({FormsStock().Version, {counter(12, 2)}});
    open();
    tick(12, FormsTableModel::ColQuota);
    w->RunTasks();
    EXPECT_EQ(FormsRows::counterOf(FormsStock(), 12), 0);
    // The server's 1 in the quota and the 2 moved.
    EXPECT_EQ(FormsStock().Items.first().QuotaCount, 3);
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_EQ(w->LastResultInsKontingent(), -3);
    EXPECT_EQ(serverQuota(), 3);
    // Form 12 is not the open form: the counter is left alone.
    EXPECT_TRUE(forms->quotaShown.isEmpty());
    EXPECT_TRUE(forms->refreshed.isEmpty());
}

TEST_F(FormsWindowTest, OneFormCountAboveTheLocalCountMovesOnlyTheLocalCopies)
{
    QList<UserRecord> users = Users();
    users[1].FormCounters.Items = {counter(12, 1)};
    StoreTables::SetUsersForTest(users);
    w = new frmForms;
    const qint32 moved = w->AutoFormInsKontingent(12, 3);
    EXPECT_EQ(moved, -2);
    EXPECT_EQ(ownCount(12), 0);
    EXPECT_EQ(serverQuota(), 2);
}

TEST_F(FormsWindowTest, SecondDownloadFailingKeepsTheFirstShowsTheBoxAndRebuilds)
{
    open();
    tick(12, FormsTableModel::ColLoad);
    tick(13, FormsTableModel::ColLoad);
    loader.failing = { 13 };
    const int listsBefore = int(requestsOfKind(14).size());
    w->RunTasks();
    EXPECT_EQ(loader.asked, (QList<qint32> { 12, 13 }));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(logHas(10));
    ASSERT_FALSE(prompt->shown().isEmpty());
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Datenübertragungs- oder Formularfehler"));
    EXPECT_EQ(requestsOfKind(14).size(), listsBefore + 1);
    EXPECT_EQ(w->model()->rows().at(rowOf(12)).colour, FormsRows::Green);
}

TEST_F(FormsWindowTest, FirstDownloadFailingGoesOnKeepsItsOldFileAndNamesIt)
{
    LocalForms = { LocalFormEntry(), local(12, 1) };
    const QString old12 = LocalForms.at(1).FilePath;
    open();
    tick(12, FormsTableModel::ColLoad);
    tick(13, FormsTableModel::ColLoad);
    loader.failing = { 12 };
    w->RunTasks();
    EXPECT_EQ(loader.asked, (QList<qint32> { 12, 13 }));
    EXPECT_EQ(w->loadedLastRun(), 1);
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
    EXPECT_EQ(readFile(old12), QByteArray("form")) << "the old file of the failed form stays";
    EXPECT_EQ(w->failedLastRun().size(), 1);
    QString box;
    for (const platform::PromptRequest& r : prompt->shown()) {
        if (r.title == QStringLiteral("Datenübertragungs- oder Formularfehler"))
            box = r.text;
    }
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(box.startsWith(QStringLiteral("Dieses Formular konnte nicht geladen werden:\r\n- ")
                               + w->failedLastRun().first()))
        << box.toStdString();
    EXPECT_TRUE(w->failedLastRun().first().contains(QStringLiteral("A-1")));
    EXPECT_FALSE(box.contains(QStringLiteral("b-2")));
}

TEST_F(FormsWindowTest, TheProgressWindowDoesNotCoverTheFailedFormsBox)
{
    // Answers like the scripted prompt and notes whether the progress window showed meanwhile.
    struct SeeingPrompt : platform::Prompt {
        QWidget* progress = nullptr;
        QList<bool> progressShown;
        int ask(const platform::PromptRequest&) override
        {
            progressShown << progress->isVisible();
            return platform::vbOK;
        }
    } seeing;
    QWidget window;
    // The parts of a progress window that shows itself on top.
    struct ShownParts final : modMain::ProgressParts {
        void showOnTop() override { window->show(); }
    } parts;
    parts.window = &window;
    parts.info = new QLabel(&window);
    parts.bar = new QProgressBar(&window);
    seeing.progress = &window;
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("3"), QString());
    loader.failing = { 13 };
    platform::setPrompt(&seeing);
    w = new frmForms;
    w->AutoFormUpdate(&parts);
    platform::setPrompt(prompt.get());
    ASSERT_EQ(seeing.progressShown, QList<bool> { false });
    EXPECT_TRUE(window.isVisible()) << "the progress window comes back after the box";
}

TEST_F(FormsWindowTest, RenewalLoadsTheCurrentFormsAgainAndAFailedOneKeepsItsFile)
{
    LocalForms = { LocalFormEntry(), local(12), local(13) };
    const QString old12 = DataPath + QStringLiteral("/Formulare/12.fvf");
    const QString old13 = DataPath + QStringLiteral("/Formulare/13.fvf");
    ASSERT_EQ(readFile(old12), QByteArray("form"));
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("1"), QString());
    loader.failing = { 13 };
    w = new frmForms;
    const modMain::AutoUpdateOutcome o = w->AutoFormUpdate(nullptr, true);
    EXPECT_EQ(loader.asked, (QList<qint32> { 12, 13 }));
    EXPECT_EQ(o.loaded, 1);
    EXPECT_FALSE(o.succeeded);
    EXPECT_NE(readFile(old12), QByteArray("form")) << "form 12 arrived whole and replaced its file";
    EXPECT_EQ(readFile(old13), QByteArray("form"));
    ASSERT_EQ(w->failedLastRun().size(), 1);
    EXPECT_TRUE(w->failedLastRun().first().contains(QStringLiteral("b-2")));
    // Without the renewal, current forms are not loaded again.
    loader.asked.clear();
    delete w.data();
    LocalForms = { LocalFormEntry(), local(12), local(13) };
    w = new frmForms;
    EXPECT_EQ(w->AutoFormUpdate(nullptr).loaded, 0);
    EXPECT_TRUE(loader.asked.isEmpty());
}

TEST_F(FormsWindowTest, ADeletionFailingShowsTheReasonLogsItAndTheOthersGo)
{
    LocalForms = { local(12), local(13) };
    // A folder with content in the file's place cannot be removed, root or not.
    QFile::remove(LocalForms[1].FilePath);
    QDir().mkpath(LocalForms[1].FilePath);
    writeFile(QStringLiteral("data/Formulare/13.fvf/inner"), "x");
    open();
    tick(12, FormsTableModel::ColDelete);
    tick(13, FormsTableModel::ColDelete);
    w->RunTasks();
    EXPECT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
    EXPECT_TRUE(logHas(11));
    EXPECT_TRUE(logHas(12));
    bool reasonShown = false;
    for (const QString& t : prompt->texts())
        reasonShown = reasonShown || (t.startsWith(QStringLiteral("Das Formular Lokal 13 konnte nicht gelöscht werden.\r\n\r\nGrund: ")));
    EXPECT_TRUE(reasonShown) << prompt->texts().join(QLatin1Char('|')).toStdString();
}

// Another member of the data folder's group put an entry in a form file's
// place: it is not the user's form to delete, and what a link points at stays.
class FormsWindowDeletingOverPlanted : public FormsWindowTest, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(FormsWindowDeletingOverPlanted, EntryStaysAndTheReasonIsShown)
{
    LocalForms = {local(12), local(13)};
    const QByteArray file = QFile::encodeName(LocalForms[1].FilePath);
    const fvtest::Victim victim = fvtest::Victim::make(DataPath + QStringLiteral("/fremd/13.fvf"));
    ASSERT_TRUE(fvtest::plant(GetParam(), LocalForms[1].FilePath, victim.path, DataPath + QStringLiteral("/fremd/neu")));
    struct stat before {};
    ASSERT_EQ(::lstat(file.constData(), &before), 0);
    open();
    tick(13, FormsTableModel::ColDelete);
    w->RunTasks();
    struct stat after {};
    ASSERT_EQ(::lstat(file.constData(), &after), 0) << "the planted entry was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(victim.changes(), "");
    EXPECT_TRUE(logHas(12));
    bool reasonShown = false;
    for (const QString& t : prompt->texts())
        reasonShown = reasonShown || t.startsWith(QStringLiteral("Das Formular Lokal 13 konnte nicht gelöscht werden."));
    EXPECT_TRUE(reasonShown) << prompt->texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Planted, FormsWindowDeletingOverPlanted,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

TEST_F(FormsWindowTest, SeveralDeletionsFailingShowOneBoxListingThemAll)
{
    LocalForms = { local(12), local(13) };
    // Folders with content in the files' places cannot be removed, root or not.
    for (const LocalFormEntry& e : std::as_const(LocalForms)) {
        QFile::remove(e.FilePath);
        QDir().mkpath(e.FilePath);
        writeBytes(e.FilePath + QStringLiteral("/inner"), "x");
    }
    open();
    tick(12, FormsTableModel::ColDelete);
    tick(13, FormsTableModel::ColDelete);
    const qsizetype before = prompt->shown().size();
    w->RunTasks();
    QStringList failureBoxes;
    for (qsizetype i = before; i < prompt->shown().size(); ++i) {
        if (prompt->shown().at(i).title == QStringLiteral("Fehler"))
            failureBoxes << prompt->shown().at(i).text;
    }
    ASSERT_EQ(failureBoxes.size(), 1) << failureBoxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(failureBoxes.first().startsWith(QStringLiteral("Folgende Formulare konnten nicht gelöscht werden:\r\n")));
    EXPECT_TRUE(failureBoxes.first().contains(QStringLiteral("\r\nLokal 12 (Grund: ")));
    EXPECT_TRUE(failureBoxes.first().contains(QStringLiteral("\r\nLokal 13 (Grund: ")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
}

TEST_F(FormsWindowTest, DeleteConfirmationAnsweredNoRunsNothing)
{
    LocalForms = { local(13) };
    const QString file = LocalForms.first().FilePath;
    open();
    tick(13, FormsTableModel::ColDelete);
    prompt->answer(platform::vbNo);
    w->RunTasks();
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Löschen bestätigen"));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(w->cmdSend()->isEnabled());
    EXPECT_TRUE(forms->timer.isEmpty());
}

TEST_F(FormsWindowTest, DeletingAFormWithPaidCopiesAsksAndNoUnticks)
{
    LocalForms = { local(12) };
    open();
    prompt->answer(platform::vbNo);
    tick(12, FormsTableModel::ColDelete);
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_TRUE(prompt->texts().first().contains(QStringLiteral("Es stehen Ihnen davon immerhin noch 5 bezahlte Exemplare")));
    EXPECT_FALSE(w->model()->rows().at(rowOf(12)).del);
}

TEST_F(FormsWindowTest, HeadingTogglesTickEveryEnabledBoxAndChangeNotesShow)
{
    LocalForms = { local(12, 1) }; // another version: light blue, with change notes
    open();
    w->headerClicked(FormsTableModel::ColLoad);
    EXPECT_EQ(w->CountFormularChecked(), 2);
    EXPECT_EQ(w->cmdSend()->toolTip(), QStringLiteral("2 Formulare werden geladen. "));
    w->headerClicked(FormsTableModel::ColLoad);
    EXPECT_EQ(w->CountFormularChecked(), 0);
    EXPECT_FALSE(w->cmdSend()->isEnabled());
    w->showChanges(rowOf(13)); // no change notes: nothing shown
    EXPECT_TRUE(prompt->shown().isEmpty());
    w->showChanges(rowOf(12));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Änderung/en"));
    EXPECT_EQ(prompt->shown().first().text, QStringLiteral("Neu\r\n\r\nMehr"));
}

TEST_F(FormsWindowTest, HoverShowsTheFormsInformationAndStatus)
{
    LocalForms = { local(12, 1), local(77) };
    LocalForms[1].Header.ChangeNotes.clear();
    open();
    w->hoverRow(rowOf(12), FormsTableModel::ColName);
    EXPECT_EQ(w->frmFormInfo()->title(), QStringLiteral("Informationen zum Formular: A-1"));
    EXPECT_EQ(w->lblFormInfo()->text(), QStringLiteral("Info\r\nzwei"));
    EXPECT_EQ(w->lblStatus()->text(), QStringLiteral("Der Artikel sollte aktualisiert werden!"));
    EXPECT_TRUE(w->lblStatus()->font().bold());
    w->hoverRow(rowOf(77), FormsTableModel::ColPrice); // local only, no information text
    EXPECT_EQ(w->lblFormInfo()->text(), QStringLiteral("Keine Informationen vorhanden"));
    EXPECT_EQ(w->lblStatus()->text(), QStringLiteral("Der Artikel ist nicht mehr lieferbar. Er kann gelöscht werden."));
    w->ShowFormInfos(-1);
    EXPECT_EQ(w->frmFormInfo()->title(), QStringLiteral("Informationen zum Formular: "));
    EXPECT_TRUE(w->lblStatus()->text().isEmpty());
}

// --- the automatic update -----------------------------------------------------------

struct AutoCase {
    const char* name;
    const char* setting;
    QList<qint32> failing;
    QList<qint32> asked;
    qint32 loaded;
    bool succeeded;
};

class AutoUpdate : public FormsWindowTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoUpdate, TicksByColourAndReportsWhatWasLoaded)
{
    const AutoCase& c = GetParam();
    // Form 12 exists in another version (light blue), 13 is new (light red).
    LocalForms = { local(12, 1) };
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QString::fromUtf8(c.setting), QString());
    loader.failing = QSet<qint32>(c.failing.begin(), c.failing.end());
    w = new frmForms;
    const modMain::AutoUpdateOutcome o = w->AutoFormUpdate(nullptr);
    EXPECT_EQ(loader.asked, c.asked);
    EXPECT_EQ(o.loaded, c.loaded);
    EXPECT_TRUE(o.listExamined);
    EXPECT_FALSE(o.severalPublishers);
    EXPECT_EQ(o.succeeded, c.succeeded);
}

INSTANTIATE_TEST_SUITE_P(Settings, AutoUpdate,
                         ::testing::Values(AutoCase { "Off", "0", {}, { 12 }, 1, true },
                                           AutoCase { "ExistingOnly", "1", {}, { 12 }, 1, true },
                                           AutoCase { "NewToo", "2", {}, { 12, 13 }, 2, true },
                                           AutoCase { "Both", "3", {}, { 12, 13 }, 2, true },
                                           AutoCase { "OneFailing", "3", { 13 }, { 12, 13 }, 1, false },
                                           AutoCase { "FirstFailing", "3", { 12 }, { 12, 13 }, 1, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsWindowTest, AutoUpdateDrivesTheProgressWindow)
{
    LocalForms = { local(12, 1) };
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("1"), QString());
    QWidget window;
    auto* info = new QLabel(&window);
    auto* bar = new QProgressBar(&window);
    // The parts of a progress window whose captions are recorded.
    struct CaptionedParts final : modMain::ProgressParts {
        QStringList captions;
        void setCaption(const QString& c) override { captions << c; }
        void showOnTop() override { window->show(); }
    } parts;
    parts.window = &window;
    parts.info = info;
    parts.bar = bar;
    const QStringList& captions = parts.captions;
    window.show();
    w = new frmForms;
    const modMain::AutoUpdateOutcome o = w->AutoFormUpdate(&parts);
    EXPECT_EQ(o.loaded, 1);
    EXPECT_EQ(captions, QStringList { QStringLiteral("Formularaktualisierung läuft ... ") });
    // One download of a hundred steps; the downloader's progress moved it.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 50);
    // The reload after the run copies its connection message into the window.
    EXPECT_EQ(info->text(), QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."));
}

TEST_F(FormsWindowTest, AutoUpdateWithoutFormsListAnswerFailsButAnEmptyListDoesNot)
{
    server().scriptNext(QStringLiteral("14"), QStringLiteral("drop"));
    w = new frmForms;
    modMain::AutoUpdateOutcome o = w->AutoFormUpdate(nullptr);
    EXPECT_FALSE(o.listExamined);
    EXPECT_FALSE(o.succeeded);
    delete w.data();
    server().scriptNext(QStringLiteral("14"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(14) + QStringLiteral(";*nodata*"));
    w = new frmForms;
    o = w->AutoFormUpdate(nullptr);
    EXPECT_TRUE(o.listExamined);
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.loaded, 0);
}

// --- the window shown modally, as the menu opens it ---------------------------------------

/// Runs `then` once `ready` holds, looking every few milliseconds from the event loop.
void when(std::function<bool()> ready, std::function<void()> then)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), then = std::move(then)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

frmForms* formsWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<frmForms*>(w))
            return f;
    }
    return nullptr;
}

/// Ends a modal loop that would otherwise wait for ever and says so: the
/// window is shown again first, since hiding an already hidden dialog would
/// not end its loop.
class Watchdog {
public:
    explicit Watchdog(int ms = 20000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            fired = true;
            if (frmForms* f = formsWindow()) {
                f->show();
                f->done(QDialog::Rejected);
            }
        });
        m_timer.start(ms);
    }
    bool fired = false;

private:
    QTimer m_timer;
};

// --- giving the automatic update up ------------------------------------------------

struct UpdateCancelCase {
    const char* name;
    qint32 waitsFor;  ///< the request whose answer trickles: 14 the forms list, 12 a form package
    bool closeWindow; ///< closes the progress window, else clicks its "Abbrechen"
};

class UpdateCancelled : public FormsWindowTest, public ::testing::WithParamInterface<UpdateCancelCase> {
protected:
    static frmTemplateRunning* progressWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<frmTemplateRunning*>(w); p && p->isVisible())
                return p;
        }
        return nullptr;
    }
};

TEST_P(UpdateCancelled, EndsAtOnceLoadsNothingAndTheCheckStaysDue)
{
    const UpdateCancelCase& c = GetParam();
    // Form 12 is here in an older version: the update would load it.
    LocalForms = {local(12, 1)};
    const QString formFile = LocalForms.at(0).FilePath;
    const QStringList before = QDir(DataPath + QStringLiteral("/Formulare")).entryList(QDir::Files);
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("1"), QString());
    const QString due = QStringLiteral("01.01.2020");
    Registry::SaveSettingValue(ProgramSettings::AutoFormDate, due, QString());
    RequestTransport::NetworkDownloader network;
    Downloads::setDownloader(&network);
    // One byte every three seconds: the answer takes far longer than the test waits.
    server().scriptNext(QString::number(c.waitsFor), QStringLiteral("trickle"), QStringLiteral("x").repeated(8), 200, 3000);
    // The program's wiring, with the forms list's states recorded.
    struct ListRecorded final : ProgramWiring::FormsWindowWired {
        QList<bool> listEnabled;
        void FormsListEnabled(bool on) override { listEnabled << on; }
    } forms;
    auto formsRegistered = std::make_unique<platform::RegisteredRoles<modMain::FormsWindow>>(&forms);
    const QList<bool>& listEnabled = forms.listEnabled;

    // The user gives up once the answer has been asked for and trickles.
    QElapsedTimer sinceGivenUp;
    bool givenUp = false;
    when(
        [&] {
            frmTemplateRunning* p = progressWindow();
            return p && !requestsOfKind(c.waitsFor).isEmpty();
        },
        [&] {
            QTimer::singleShot(500, [&] {
                frmTemplateRunning* p = progressWindow();
                if (!p)
                    return;
                givenUp = true;
                sinceGivenUp.start();
                if (c.closeWindow)
                    fvtest::WindowSystemInput::closeBox(p);
                else
                    fvtest::WindowSystemInput::click(p->cmdCancel, p->cmdCancel->rect().center());
            });
        });
    modMain::SyncFormsWithServer(true, false);
    const qint64 afterGivingUp = givenUp ? sinceGivenUp.elapsed() : -1;
    formsRegistered.reset();

    ASSERT_TRUE(givenUp);
    EXPECT_LT(afterGivingUp, 5000);
    // Nothing loaded: the old form is as it was and nothing new or half-written lies beside it.
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Formulare")).entryList(QDir::Files), before);
    EXPECT_EQ(readFile(formFile), QByteArray("form"));
    // One box, saying the run was given up and is still due.
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Formularabgleich beendet"));
    EXPECT_EQ(prompt->shown().at(0).text, QStringLiteral("Der Formularabgleich wurde abgebrochen. Die Prüfung bleibt fällig."));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::AutoFormDate, QString()), due);
    ASSERT_FALSE(listEnabled.isEmpty());
    EXPECT_TRUE(listEnabled.last());
    // Nothing is asked of the server after the request given up.
    EXPECT_EQ(requestsOfKind(12).size(), c.waitsFor == 12 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, UpdateCancelled,
                         ::testing::ValuesIn(std::vector<UpdateCancelCase> {
                             {"ForTheFormsListAbbrechen", 14, false},
                             {"ForTheFormsListWindowClosed", 14, true},
                             {"ForAPackageAbbrechen", 12, false},
                             {"ForAPackageWindowClosed", 12, true},
                         }),
                         fvtest::CaseName {});

using fvtest::PrintTo;

struct RefusalCase {
    const char* name;
    const char* mode; ///< the publisher list's scripted answer
    bool rawNoData;
    bool boxShown;
};

class FormsRefusedTest : public FormsWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FormsRefusedTest, TheWindowEndsAfterTheErrorAndTheOpenerGoesOn)
{
    const RefusalCase& c = GetParam();
    if (c.rawNoData)
        server().scriptNext(QStringLiteral("15"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(15) + QStringLiteral(";*nodata*"));
    else
        server().scriptNext(QStringLiteral("15"), QString::fromLatin1(c.mode), QStringLiteral("wrongdata"));
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired) << "the modal loop did not end by itself";
    EXPECT_EQ(formsWindow(), nullptr);
    if (c.boxShown) {
        EXPECT_FALSE(prompt->shown().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FormsRefusedTest,
                         ::testing::ValuesIn(std::vector<RefusalCase> {
                             {"ServerDown", "drop", false, true},
                             {"Refused", "keyword", false, true},
                             {"NoPublisherList", "", true, false},
                         }),
                         fvtest::CaseName {});

// The server stops while the user's run waits: the request layer's box says
// so, the run adds none of its own, and its line says how the run ended
// instead of still waiting for the server.
struct ServerStopCase {
    const char* name;
    bool atTheMove;    ///< the move's answer is lost and the server is gone from then on, else gone before the run
    bool transferOpen; ///< an earlier load waits for the server's list, which the run asks first
    bool atTheLogin;   ///< nobody is logged in: the run's login finds the server gone
    const char* line;  ///< part of the window's line after the run
    qint32 ownAfter;
};

class ServerStopsDuringTheRun : public FormsWindowTest, public ::testing::WithParamInterface<ServerStopCase> {};

TEST_P(ServerStopsDuringTheRun, OneBoxAndALineThatEndsTheRun)
{
    const ServerStopCase& c = GetParam();
    if (c.transferOpen) {
        TransferRecords::Record r;
        r.kind = TransferRecords::Kind::Load;
        r.UserID = 501;
        r.FormID = 13;
        r.Copies = 1;
        r.PurchaseID = 9;
        ASSERT_TRUE(TransferRecords::Add(r));
    }
    ScriptedShowModal modal;
    windowThenAnnasLogin(modal);
    if (c.atTheMove) {
        server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
        prompt->whileShown([](const platform::PromptRequest&) { modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1")); });
    }
    qsizetype boxesBefore = -1;
    bool ranTheRun = false;
    bool stillShown = false;
    QString lineAfter;
    when([] { return formsWindow() && formsWindow()->model()->rowCount() == 2; },
         [&] {
             w = formsWindow();
             tick(12, FormsTableModel::ColQuota);
             // The other form's download waits for the move; the run that lost its server loads nothing.
             tick(13, FormsTableModel::ColLoad);
             boxesBefore = prompt->shown().size();
             if (c.atTheLogin) {
                 LoginState::SetLoginUserName(QString());
                 modDefinitions::LoginPassword::clear();
             }
             if (!c.atTheMove)
                 modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
             w->cmdSend()->click();
             ranTheRun = true;
             stillShown = w && w->isVisible();
             if (stillShown) {
                 lineAfter = w->lblMsg()->isVisible() ? w->lblMsg()->text() : QString();
                 w->cmdAbort()->click();
             }
         });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(ranTheRun);
    ASSERT_GE(boxesBefore, 0);
    QStringList shown;
    for (const platform::PromptRequest& p : prompt->shown().mid(boxesBefore))
        shown << p.title + QStringLiteral(": ") + p.text;
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(shown.first().startsWith(QStringLiteral("Formulare im Kontingent"))) << shown.first().toStdString();
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(lineAfter.contains(QString::fromUtf8(c.line))) << lineAfter.toStdString();
    EXPECT_EQ(ownCount(12), c.ownAfter);
    EXPECT_TRUE(loader.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ServerStopsDuringTheRun,
    ::testing::ValuesIn(std::vector<ServerStopCase> {
        {"BeforeTheQuotaIsRead", false, false, false, "Es wurden keine Formulare verschoben", 5},
        {"BeforeAnOpenTransferIsChecked", false, true, false, "Es wurden keine Formulare verschoben", 5},
        {"AtTheLogin", false, false, true, "", 5},
        // Whether the server took the move is open: its copies stay off this PC until the next check.
        {"AtTheMove", true, false, false, "nicht zur Verfügung", 2},
    }),
    fvtest::CaseName {});

// The move of one form stops because another program used its copies, during
// the move or before the run began: the other form's download has nothing to do
// with it and still runs, and the user is told that the move was not done.
struct UsedElsewhereCase {
    const char* name;
    int bookings;       ///< copies of the five the other program books, one a run, in the own list first
    bool loginInTheRun; ///< nobody is logged in: the run's login reads the stores again
    bool moveSent;      ///< the server was asked to move what was left
    const char* said;   ///< in the one box about the move
};

void PrintTo(const UsedElsewhereCase& c, std::ostream* os) { *os << c.name; }

class CopiesUsedElsewhere : public FormsWindowTest, public ::testing::WithParamInterface<UsedElsewhereCase> {};

TEST_P(CopiesUsedElsewhere, TheMoveSaysSoAndTheOtherFormsDownloadRuns)
{
    const UsedElsewhereCase& c = GetParam();
    UserRecord anna = Users().at(1);
    ASSERT_TRUE(modFileOperations::SaveUserData(anna, false));
    StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, FormsStock().Items});
    ASSERT_TRUE(modFileOperations::SaveFormsData());
    ScriptedShowModal modal;
    windowThenAnnasLogin(modal);
    bool ran = false;
    when([] { return formsWindow() && formsWindow()->model()->rowCount() == 2; },
         [&] {
             w = formsWindow();
             tick(12, FormsTableModel::ColQuota);
             tick(13, FormsTableModel::ColLoad);
             if (c.loginInTheRun) {
                 LoginState::SetLoginUserName(QString());
                 modDefinitions::LoginPassword::clear();
             }
             QProcess other;
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
             env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
             env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
             other.setProcessEnvironment(env);
             for (int i = 0; i < c.bookings; ++i) {
                 other.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("book"), DataPath, QStringLiteral("501"), QStringLiteral("12"), QStringLiteral("1")});
                 ASSERT_TRUE(other.waitForFinished(30000));
                 ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
             }
             w->cmdSend()->click();
             ran = true;
             if (w && w->isVisible())
                 w->cmdAbort()->click();
         });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(ran);
    EXPECT_EQ(requestsOfKind(20).isEmpty(), !c.moveSent);
    EXPECT_EQ(prompt->texts().filter(QString::fromUtf8(c.said)).size(), 1)
        << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(loader.asked, QList<qint32> {13});
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopiesUsedElsewhere,
    ::testing::Values(
        UsedElsewhereCase {"SomeDuringTheMove", 3, false, false, "nicht mehr vorhanden"},
        UsedElsewhereCase {"AllDuringTheMove", 5, false, false, "nicht mehr vorhanden und wurden nicht verschoben."},
        // The login reads the stores: the run knows before the move what is left.
        UsedElsewhereCase {"SomeBeforeTheMove", 3, true, true,
                           "nicht mehr vorhanden und wurden nicht verschoben. Von 5 Formularen wurden 2 in das "
                           "Kontingent verschoben."},
        UsedElsewhereCase {"AllBeforeTheMove", 5, true, false, "nicht mehr vorhanden und wurden nicht verschoben."}),
    fvtest::CaseName {});

TEST_F(FormsWindowTest, HelpPageShowsTheWindowAgainWithItsTicks)
{
    ScriptedShowModal modal;
    QStringList order;
    bool ticksKept = false;
    int showings = 0;
    // Every window shown modally comes here: the forms window runs its real
    // loop, the help page's window closes at once.
    for (int i = 0; i < 4; ++i) {
        modal.then([&](QDialog& d) {
            auto* f = qobject_cast<frmForms*>(&d);
            order << QString::fromLatin1(d.metaObject()->className());
            if (!f)
                return int(QDialog::Rejected);
            if (++showings == 1) {
                when([f] { return f->model()->rowCount() == 2; },
                     [this, f] {
                         w = f;
                         tick(13, FormsTableModel::ColLoad);
                         f->cmdHelp()->click();
                     });
            } else {
                when([f] { return f->isVisible(); },
                     [&, f] {
                         w = f;
                         ticksKept = rowOf(13) >= 0 && f->model()->rows().at(rowOf(13)).load;
                         f->cmdAbort()->click();
                     });
            }
            return d.exec();
        });
    }
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(order, (QStringList {QStringLiteral("frmForms"), QStringLiteral("frmBrowser"), QStringLiteral("frmForms")}));
    EXPECT_TRUE(ticksKept);
    EXPECT_EQ(requestsOfKind(15).size(), 1) << "showing the window again asks the server nothing";
}

TEST_F(FormsWindowTest, ASlowListShowsTheEmptyTableInItsPlace)
{
    server().scriptNth(QStringLiteral("14"), 1, QStringLiteral("delay"), QString(), true, 200, 1500);
    ScriptedShowModal modal;
    bool seen = false;
    bool tableShown = false;
    int tableHeight = 0;
    int headerHeight = 0;
    int headerHint = 0;
    modal.then([&](QDialog& d) {
        auto* f = qobject_cast<frmForms*>(&d);
        // Looked at while the list is on its way.
        when([&, f] { return f->isVisible() && !requestsOfKind(14).isEmpty(); },
             [&, f] {
                 seen = f->model()->rowCount() == 0;
                 tableShown = f->view()->isVisible();
                 tableHeight = f->view()->height();
                 QWidget* header = f->layout()->itemAt(0)->widget();
                 headerHeight = header->height();
                 headerHint = header->sizeHint().height();
                 when([f] { return f->model()->rowCount() > 0; }, [f] { f->cmdAbort()->click(); });
             });
        return d.exec();
    });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(tableShown);
    EXPECT_GE(tableHeight, 280);
    // The coloured header lines keep their own height.
    EXPECT_LE(headerHeight, 2 * headerHint);
}

TEST_F(FormsWindowTest, AFailedDownloadKeepsItsTickButDoesNotSayOk)
{
    loader.failing = {13};
    ScriptedShowModal modal;
    QString caption;
    bool ticked = false;
    bool sendOn = false;
    int captionWidth = 0;
    int columnWidth = 0;
    modal.then([&](QDialog& d) {
        auto* f = qobject_cast<frmForms*>(&d);
        when([f] { return f->model()->rowCount() == 2; },
             [&, f] {
                 w = f;
                 tick(13, FormsTableModel::ColLoad);
                 EXPECT_EQ(f->model()->index(rowOf(13), FormsTableModel::ColLoad).data().toString(), QStringLiteral("ok"));
                 f->cmdSend()->click();
                 const QModelIndex box = f->model()->index(rowOf(13), FormsTableModel::ColLoad);
                 caption = box.data().toString();
                 ticked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                 // The caption shows whole beside its box.
                 QStyleOptionViewItem option;
                 option.initFrom(f->view());
                 option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
                 captionWidth = f->view()->itemDelegateForIndex(box)->sizeHint(option, box).width();
                 columnWidth = f->view()->columnWidth(FormsTableModel::ColLoad);
                 sendOn = f->cmdSend()->isEnabled();
                 f->cmdAbort()->click();
             });
        return d.exec();
    });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(loader.asked, QList<qint32> {13});
    EXPECT_EQ(caption, QStringLiteral("Fehler"));
    EXPECT_GE(columnWidth, captionWidth);
    EXPECT_TRUE(ticked) << "kept for another try";
    EXPECT_TRUE(sendOn);
}

struct LateCloseCase {
    const char* name;
    bool firstRun;     ///< news and configuration go before the publisher list
    const char* hangs; ///< the kind the server holds past the time-out
    bool closeBox;     ///< closed with its close box, else with Escape
};

class FormsClosedWhileWaiting : public FormsWindowTest, public ::testing::WithParamInterface<LateCloseCase> {};

TEST_P(FormsClosedWhileWaiting, ShowsItWaitsAndNoBoxComesAfterItClosed)
{
    const LateCloseCase& c = GetParam();
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    modDefinitions::FirstRequestDone = !c.firstRun;
    server().scriptNext(QString::fromLatin1(c.hangs), QStringLiteral("delay"), QString(), 200, 2500);
    prompt->answer(platform::vbNo); // the form news offer of a first run
    bool waitShown = false;
    QString message;
    // Looked at a while after the window came up: its first activation is waiting for the server by then.
    QElapsedTimer since;
    when([&] {
        if (!formsWindow() || !formsWindow()->isVisible())
            return false;
        if (!since.isValid())
            since.start();
        return since.elapsed() > 400; },
         [&] {
             frmForms* f = formsWindow();
             auto* sign = f->findChild<QLabel*>(QStringLiteral("aniWait"));
             waitShown = sign && sign->isVisible();
             message = f->lblMsg()->isVisible() ? f->lblMsg()->text() : QString();
             if (c.closeBox)
                 f->close();
             else
                 QTest::keyClick(f, Qt::Key_Escape);
         });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    // The hanging request ends after the window went; nothing of it is shown.
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(waitShown) << "no sign of waiting while the list loads";
    EXPECT_FALSE(message.isEmpty());
    QStringList titles;
    for (const platform::PromptRequest& p : prompt->shown()) {
        if (p.title != QStringLiteral("WICHTIGE FORMULARÄNDERUNGEN!"))
            titles << p.title;
    }
    EXPECT_TRUE(titles.isEmpty()) << titles.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(requestsOfKind(14).isEmpty());
    if (c.firstRun) {
        EXPECT_TRUE(requestsOfKind(15).isEmpty()) << "the publisher list went out for a closed window";
    }
}

INSTANTIATE_TEST_SUITE_P(Closings, FormsClosedWhileWaiting,
                         ::testing::ValuesIn(std::vector<LateCloseCase> {
                             {"EscapeWhileThePublisherListWaits", false, "15", false},
                             {"CloseBoxWhileTheConfigurationWaits", true, "999", true},
                         }),
                         fvtest::CaseName {});

// Several publishers: the first entry is shown before the user chooses.
class FormsPublishersTest : public FormsWindowTest {
protected:
    static void SetUpTestSuite()
    {
        QJsonObject seed = FormsServerProcess::defaultSeed();
        QJsonArray publishers = seed.value(QStringLiteral("publishers")).toArray();
        for (qsizetype i = 0; i < publishers.size(); ++i) {
            QJsonObject p = publishers.at(i).toObject();
            p.insert(QStringLiteral("listCode"), 100);
            publishers[i] = p;
        }
        seed.insert(QStringLiteral("publishers"), publishers);
        startServer(seed);
    }
};

TEST_F(FormsPublishersTest, ChoosingTheEntryAlreadyShownLoadsItsForms)
{
    open();
    QComboBox* box = w->cmbVerlage();
    ASSERT_EQ(box->count(), 2);
    ASSERT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(w->model()->rowCount(), 0);
    EXPECT_TRUE(requestsOfKind(14).isEmpty()) << "nothing loads before the user chooses";
    // The user opens the list and clicks the entry it already shows.
    box->showPopup();
    QAbstractItemView* list = box->view();
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(w->model()->rowCount(), 2);
    EXPECT_EQ(w->model()->rows().at(0).formId, 12);
    EXPECT_EQ(forms->publisher, 1);
    // The other entry loads its list too.
    const qsizetype lists = requestsOfKind(14).size();
    box->showPopup();
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(forms->publisher, 2);
    EXPECT_EQ(requestsOfKind(14).size(), lists + 1);
}

// --- the server's list decides a lost move only when every read agrees -----------------------

// A move of form 12 into the quota whose answer is lost; the server did not apply it.
void FormsWindowTest::loseAMovesAnswer()
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
    w->RunTasks();
    ASSERT_EQ(TransferRecords::Read().size(), 1);
}

TEST_F(FormsWindowTest, AMoveReadsDisagreeingStayUnclearAndTheUserSettlesItInTheWindow)
{
    // The move's answer is lost and the server did not apply it: the list
    // read right after shows the quota as before.
    ASSERT_NO_FATAL_FAILURE(loseAMovesAnswer());
    EXPECT_EQ(ownCount(12), 2);
    // The other computer moves as many into the quota of the same purchase.
    Receiver r;
    const modHTTP::RequestAnswer moved = send(
        &r, 20,
        QStringLiteral("Username=anna&Password=") + modHTTP::EncodeValue(FormsServerProcess::annaPassword())
            + QStringLiteral("&ID_Umsatz=9&SaveAnzahl=3&Kunden_Key=k"));
    ASSERT_TRUE(moved.delivered);
    ASSERT_EQ(serverQuota(), 4);

    // Once the server can no longer apply this PC's move, the quota looks
    // as if it had: taken so, this PC's 3 copies would be lost.
    afterTheServerCannotApply();
    TransferResolution::Run();
    ASSERT_EQ(TransferRecords::Unclear(501).size(), 1);
    EXPECT_EQ(TransferRecords::Read().size(), 1);
    EXPECT_EQ(ownCount(12), 2) << "off the PC while unclear";

    // The window lists it with what is known; the user settles it there
    // under the window's own exec(): not booked, after a confirmation.
    delete w.data();
    prompt->answer(platform::vbYes);
    ScriptedShowModal modal;
    QStringList cells;
    bool buttonsBefore = true;
    bool rowsAfter = true;
    modal.then([&](QDialog& d) {
        auto* f = qobject_cast<frmForms*>(&d);
        when([f] { return f->model()->rowCount() > 0 && f->frmUnclear()->isVisible(); },
             [&, f] {
                 for (int c = 0; c < f->tblUnclear()->columnCount(); ++c)
                     cells << f->tblUnclear()->item(0, c)->text();
                 buttonsBefore = f->cmdNichtGebucht()->isEnabled();
                 f->tblUnclear()->selectRow(0);
                 f->cmdNichtGebucht()->click();
                 rowsAfter = f->frmUnclear()->isVisible();
                 f->cmdAbort()->click();
             });
        return d.exec();
    });
    Watchdog watchdog;
    frmForms::ShowFormsDialog(nullptr);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_EQ(cells.size(), 6);
    EXPECT_EQ(cells.at(0), QStringLiteral("A-1"));
    EXPECT_EQ(cells.at(1), QStringLiteral("3 Formulare"));
    EXPECT_EQ(cells.at(2), QStringLiteral("in das Kontingent"));
    EXPECT_EQ(cells.at(4), QStringLiteral("dieser PC, dieses Programm"));
    EXPECT_TRUE(cells.at(5).contains(QStringLiteral("Kontingent vorher 1, laut Kaufliste seither 1, 4")))
        << cells.at(5).toStdString();
    EXPECT_FALSE(buttonsBefore) << "nothing chosen, nothing to settle";
    EXPECT_FALSE(rowsAfter);
    const QStringList asked = prompt->texts().filter(QStringLiteral("nicht gebucht wurde?"));
    ASSERT_EQ(asked.size(), 1) << prompt->texts().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(asked.at(0).contains(QStringLiteral("Formular A-1: 3 Formulare in das Kontingent vom ")));
    // Booked back by its id, once; the record is gone, the log says so.
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_TRUE(TransferRecords::Unclear(501).isEmpty());
    const QStringList logged = logLines().filter(QStringLiteral("als nicht gebucht geklärt"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.at(0).startsWith(QStringLiteral("0087|"))) << logged.at(0).toStdString();
}

TEST_F(FormsWindowTest, ASettlementAskedFirstAndAnsweredNoChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(loseAMovesAnswer());
    ASSERT_TRUE(TransferRecords::MarkUnclear(TransferRecords::Read().at(0).id));
    w->RunTasks();
    ASSERT_TRUE(w->frmUnclear()->isVisibleTo(w));
    prompt->answer(platform::vbNo);
    w->tblUnclear()->selectRow(0);
    w->cmdGebucht()->click();
    EXPECT_EQ(ownCount(12), 2);
    EXPECT_EQ(TransferRecords::Unclear(501).size(), 1);
    EXPECT_TRUE(logLines().filter(QStringLiteral("geklärt")).isEmpty());
    // "gebucht": the move counts as done; its copies stay off the PC.
    prompt->answer(platform::vbYes);
    w->cmdGebucht()->click();
    EXPECT_EQ(ownCount(12), 2);
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_FALSE(w->frmUnclear()->isVisibleTo(w));
    EXPECT_EQ(logLines().filter(QStringLiteral("als gebucht geklärt")).size(), 1);
}

// Two programs of the data folder show the same unclear move; the other
// settles it first. This window's answer, given later and contradicting the
// first, books nothing: the row goes with a note, the first answer stands.
struct SettledElsewhereCase {
    const char* name;
    bool theirAnswer;
    bool ourAnswer;
};

class UnclearSettledElsewhere : public FormsWindowTest, public ::testing::WithParamInterface<SettledElsewhereCase> {};

TEST_P(UnclearSettledElsewhere, TheRowGoesWithANoteAndNothingIsBookedAgain)
{
    const SettledElsewhereCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(loseAMovesAnswer());
    const qint64 id = TransferRecords::Read().at(0).id;
    ASSERT_TRUE(TransferRecords::MarkUnclear(id));
    w->RunTasks();
    ASSERT_TRUE(w->frmUnclear()->isVisibleTo(w));
    ASSERT_EQ(ownCount(12), 2);

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
    other.setProcessEnvironment(env);
    other.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("settle"), DataPath, QStringLiteral("501"), QString::number(id), c.theirAnswer ? QStringLiteral("1") : QStringLiteral("0")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // A move settled "gebucht" keeps its copies off this PC, "nicht gebucht" brings them back.
    const qint32 settled = c.theirAnswer ? 2 : 5;
    ASSERT_EQ(CopyBooking::Refresh(CopyBooking::List::Own), 0);
    ASSERT_EQ(ownCount(12), settled);

    const qsizetype boxesBefore = prompt->texts().size();
    prompt->answer(platform::vbYes);
    w->tblUnclear()->selectRow(0);
    (c.ourAnswer ? w->cmdGebucht() : w->cmdNichtGebucht())->click();

    ASSERT_EQ(CopyBooking::Refresh(CopyBooking::List::Own), 0);
    EXPECT_EQ(ownCount(12), settled) << "the first answer stands";
    const QStringList boxes = prompt->texts().mid(boxesBefore);
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.at(1).contains(QStringLiteral("inzwischen an anderer Stelle geklärt"))) << boxes.at(1).toStdString();
    EXPECT_FALSE(w->frmUnclear()->isVisibleTo(w)) << "the row is gone";
    EXPECT_TRUE(TransferRecords::Unclear(501).isEmpty());
    EXPECT_TRUE(TransferRecords::Read().isEmpty());
    EXPECT_TRUE(logLines().filter(QStringLiteral("geklärt")).isEmpty()) << "this program settled nothing";
}

const SettledElsewhereCase kSettledElsewhereCases[] = {
    {"TheyBookedWeSayNotBooked", true, false},
    {"TheySaidNotBookedWeSayBooked", false, true},
    {"BothSayBooked", true, true},
};

INSTANTIATE_TEST_SUITE_P(Answers, UnclearSettledElsewhere, ::testing::ValuesIn(kSettledElsewhereCases),
                         fvtest::CaseName {});

TEST_F(FormsWindowTest, AMoveTheListAloneJudgesSaysTheVerdictIsTheLists)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    // Killed right after the request, in effect: no answer, no read after.
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("drop"), QString(), false);
    server().scriptNth(QStringLiteral("8"), 2, QStringLiteral("drop"), QString(), true);
    w->RunTasks();
    ASSERT_EQ(TransferRecords::Read().size(), 1);
    afterTheServerCannotApply();
    const TransferResolution::Outcome out = TransferResolution::Run();
    EXPECT_EQ(out.returned, 1);
    EXPECT_EQ(ownCount(12), 5);
    const QString said = TransferReport::settledText(out);
    EXPECT_TRUE(said.contains(QStringLiteral("Kaufliste des Formularservers"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("laut Liste nicht ausgeführt, die Formulare sind wieder auf diesem PC")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("gebucht"))) << said.toStdString();
}

} // namespace
} // namespace fvtest::frm_forms_test
