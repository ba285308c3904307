// What the user does while an order, a silent delivery, the order window's
// opening or a login's settling of an earlier transfer waits for the server:
// no click reaches a window, and the run delivers and books its own form's
// copies. The runs go in a real event loop against the test server; the click
// is queued as the window system delivers one, just as the run starts.
#include "OrderFixture.h"
#include "clientui/frmLogin.h"
#include "datastore/TransferRecords.h"
#include "platform/EventPump.h"
#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace fvtest::order_holds_window_test {

namespace {

// Counts the presses that reach `target`, during the run or after it: a
// click held back and let through at the run's end would still land on what
// the run has changed.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* target)
        : m_target(target)
    {
        qApp->installEventFilter(this);
    }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int reached = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && event->type() == QEvent::MouseButtonPress)
            ++reached;
        return false;
    }

private:
    QWidget* m_target;
};

} // namespace

struct HoldCase {
    const char* name;
    enum Run {
        /// The order window's run, its help button clicked.
        Order,
        /// A silent delivery (the counter's "↓"), another window clicked.
        Silent,
        /// The order window opening: it settles an earlier transfer and reads
        /// the quota; another window clicked.
        OrderWindowOpens,
        /// A login that settles an earlier transfer; another window clicked.
        LoginSettles,
    } run;
    qint32 quantity;
    QList<qint32> quotas;
    /// Paid copies this PC gains.
    qint32 gained;
};

class OrderHoldsWindow : public OrderTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(OrderHoldsWindow, TheClickNeverReachesAWindowAndTheRunBooksItsOwnForm)
{
    const HoldCase& c = GetParam();
    arrangeQuota(c.quotas);
    const bool settles = c.run == HoldCase::OrderWindowOpens || c.run == HoldCase::LoginSettles;
    if (settles) {
        // A load a former run left in flight: the quota list that settles it
        // waits a little, as a real server's does.
        TransferRecords::Record r;
        r.kind = TransferRecords::Kind::Load;
        r.UserID = kAnna;
        r.FormID = kForm;
        r.Copies = 1;
        r.QuotaBefore = c.quotas.value(0);
        r.PCBefore = localPaid();
        r.PurchaseID = purchaseWhere(QStringLiteral("quota"), c.quotas.value(0));
        ASSERT_NE(r.PurchaseID, 0);
        ASSERT_TRUE(TransferRecords::Add(r));
        server().scriptNext(QStringLiteral("8"), QStringLiteral("delay"), QString(), 200, 300);
    } else {
        // The first delivery waits a little, as a real server's does.
        server().scriptNext(QStringLiteral("5"), QStringLiteral("delay"), QString(), 200, 300);
    }
    const qint32 before = localPaid();

    QWidget other;
    auto* menuButton = new QPushButton(QStringLiteral("Benutzer"), &other);
    other.resize(200, 80);
    other.show();

    QPointer<frmOrder> d;
    QPointer<frmLogin> login;
    QPushButton* target = menuButton;
    if (c.run == HoldCase::LoginSettles) {
        LoginState::SetLoginUserName(QString());
        login = new frmLogin;
        login->show();
        login->cmbUserName()->setEditText(QStringLiteral("anna"));
        login->txPassword()->setText(FormsServerProcess::annaPassword());
    }
    if (c.run == HoldCase::Order) {
        d = openDialog();
        ASSERT_TRUE(d);
        d->show();
        // The button as a configured help page shows it.
        target = d->cmdHelp();
        target->setProperty("tag", QStringLiteral("https://hilfe.invalid/bestellen"));
        target->setVisible(true);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(target->isVisible() && target->isEnabled());
    }
    PressCounter presses(target);

    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // Queued as the run starts: its first pump is the first moment the
        // click could arrive.
        WindowSystemInput::click(target, target->rect().center());
        switch (c.run) {
        case HoldCase::Order: order(d, c.quantity); break;
        case HoldCase::Silent: frmOrder::RunOrderSilent(nullptr, c.quantity); break;
        case HoldCase::OrderWindowOpens: d = openDialog(); break;
        case HoldCase::LoginSettles: login->cmdSend()->click(); break;
        }
        loop.quit();
    });
    loop.exec();
    // Input a run only held back would reach its window now.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(presses.reached, 0) << "the click made during the run reached a window";
    if (c.run == HoldCase::Order) {
        EXPECT_FALSE(d->reshowAfterHelp()) << "the help page opened during the run";
    }
    if (settles) {
        EXPECT_GE(countOfKind(8), 1) << "the run did not wait on the server";
    }
    EXPECT_EQ(localPaid() - before, c.gained);
    for (const QString& r : orderRequests())
        EXPECT_TRUE(r.startsWith(QLatin1String("5:")) || r.startsWith(QLatin1String("4:"))) << r.toStdString();
    delete d.data();
    delete login.data();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OrderHoldsWindow,
    ::testing::Values(HoldCase {"OrderWindowHelpClickedWhileTheDeliveryWaits", HoldCase::Order, 3, {3}, 3},
                      HoldCase {"SilentDeliveryWhileAnotherWindowIsClicked", HoldCase::Silent, 2, {3}, 2},
                      HoldCase {"OrderWindowOpensWhileAnotherWindowIsClicked", HoldCase::OrderWindowOpens, 0, {3}, 0},
                      HoldCase {"LoginSettlesWhileAnotherWindowIsClicked", HoldCase::LoginSettles, 0, {3}, 0}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// The order window under its real loop, inside the order's session as the
// main window runs it; the quota list of its opening takes its time. What the
// user does meanwhile, and what the user does once the window waits for an
// answer.
struct OpeningCase {
    const char* name;
    enum Input {
        /// "Abbrechen" clicked while the opening reads the quota.
        AbortDuringTheOpening,
        /// The main window's close box while the opening reads the quota.
        CloseDuringTheOpening,
        /// The main window's close box while the window waits for the user.
        CloseWhileItWaits,
    } input;
};

class OrderWindowUnderItsLoop : public OrderTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OrderWindowUnderItsLoop, TheInputOfTheOpeningNeverActsAndAbbrechenOnlyEndsTheOrder)
{
    const OpeningCase& c = GetParam();
    arrangeQuota({3});
    server().scriptNext(QStringLiteral("8"), QStringLiteral("delay"), QString(), 200, 400);

    struct MainWindowStandIn : QWidget {
        int closes = 0;
        void closeEvent(QCloseEvent* event) override
        {
            ++closes;
            event->accept();
        }
    } main;
    main.resize(300, 200);
    main.show();

    enum class Stage { Opening,
                       InputMade,
                       Opened,
                       Answered } stage
        = Stage::Opening;
    bool openAfterTheOpening = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* d = qobject_cast<frmOrder*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        // Deeper than the window's own loop: the opening waits for the server.
        const bool opening = QThread::currentThread()->loopLevel() > 1;
        if (stage == Stage::Opening && opening) {
            if (c.input == OpeningCase::AbortDuringTheOpening)
                WindowSystemInput::click(d->cmdAbort(), d->cmdAbort()->rect().center());
            else if (c.input == OpeningCase::CloseDuringTheOpening)
                WindowSystemInput::closeBox(&main);
            stage = Stage::InputMade;
        } else if (stage != Stage::Answered && !opening && d->txAnzahl()->isEnabled()) {
            if (stage != Stage::Opened && c.input == OpeningCase::CloseWhileItWaits) {
                WindowSystemInput::closeBox(&main);
                stage = Stage::Opened;
                return;
            }
            if (WindowSystemInput::queued())
                return;
            openAfterTheOpening = true;
            WindowSystemInput::click(d->cmdAbort(), d->cmdAbort()->rect().center());
            stage = Stage::Answered;
        }
    });
    poll.start();
    QTimer::singleShot(15000, &poll, [] {
        if (QWidget* d = QApplication::activeModalWidget())
            d->hide();
    });
    {
        const platform::RunGuard session;
        frmOrder::ShowOrderDialog(nullptr);
    }
    poll.stop();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_TRUE(openAfterTheOpening) << "the window went before the user saw its figures: "
                                     << boxTitles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stage, Stage::Answered);
    EXPECT_EQ(main.closes, 0) << "the order window's Abbrechen ended the program";
    EXPECT_TRUE(main.isVisible());
    EXPECT_GE(countOfKind(8), 1) << "the opening did not wait on the server";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OrderWindowUnderItsLoop,
    ::testing::Values(OpeningCase {"AbortDuringTheOpening", OpeningCase::AbortDuringTheOpening},
                      OpeningCase {"CloseDuringTheOpening", OpeningCase::CloseDuringTheOpening},
                      OpeningCase {"CloseWhileItWaits", OpeningCase::CloseWhileItWaits}),
    fvtest::CaseName {});

} // namespace fvtest::order_holds_window_test
