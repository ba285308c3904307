// What the user does while an order or a silent delivery waits for the
// server: no click reaches a window, and the run delivers and books its own
// form's copies. The runs go in a real event loop against the test server;
// the click is queued as the window system delivers one, just as the run
// starts.
#include "OrderFixture.h"
#include "platform/EventPump.h"
#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"

#include <QEventLoop>
#include <QPushButton>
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
    /// The order window's run with its help button clicked, else a silent
    /// delivery with a click on another window.
    bool dialog;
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
    // The first delivery waits a little, as a real server's does.
    server().scriptNext(QStringLiteral("5"), QStringLiteral("delay"), QString(), 200, 300);
    const qint32 before = localPaid();

    QWidget other;
    auto* menuButton = new QPushButton(QStringLiteral("Benutzer"), &other);
    other.resize(200, 80);
    other.show();

    QPointer<frmOrder> d;
    QPushButton* target = menuButton;
    if (c.dialog) {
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
        if (d)
            order(d, c.quantity);
        else
            frmOrder::RunOrderSilent(nullptr, c.quantity);
        loop.quit();
    });
    loop.exec();
    // Input a run only held back would reach its window now.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(presses.reached, 0) << "the click made during the run reached a window";
    if (d) {
        EXPECT_FALSE(d->reshowAfterHelp()) << "the help page opened during the run";
    }
    EXPECT_EQ(localPaid() - before, c.gained);
    for (const QString& r : orderRequests())
        EXPECT_TRUE(r.startsWith(QLatin1String("5:")) || r.startsWith(QLatin1String("4:"))) << r.toStdString();
    delete d.data();
}

INSTANTIATE_TEST_SUITE_P(Runs, OrderHoldsWindow,
                         ::testing::Values(HoldCase {"OrderWindowHelpClickedWhileTheDeliveryWaits", true, 3, {3}, 3},
                                           HoldCase {"SilentDeliveryWhileAnotherWindowIsClicked", false, 2, {3}, 2}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

} // namespace fvtest::order_holds_window_test
