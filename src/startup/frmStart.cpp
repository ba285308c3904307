/*
 * Shows a frameless, always-on-top start window with logos, a status line, the version and a
 * hidden abort button. A single-shot timer reveals that button after abortDelay. The single window
 * lives in run-wide state, and the static Show, StartText and Unload reach it through a QPointer.
 * An application-wide event filter hides the window whenever another top-level dialog is shown. It
 * brings the window back once no dialog is visible.
 */
#include "startup/frmStart.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/OleColor.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "startup/Processes.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <optional>

namespace {

// The run's start window, and how long it waits before it offers to end
// a start that hangs.
struct StartWindowState {
    // A QPointer becomes null when the window is deleted, so Instance never returns a dangling
    // pointer.
    QPointer<frmStart> instance;
    // The delay is in milliseconds, so 60000 means the abort button appears after one minute.
    int abortDelay = 60000;
};

StartWindowState& startWindow()
{
    return platform::runObject<StartWindowState>();
}

// A colour item the configuration does not hold (yet: the splash opens before
// it is read) is none; 0 would be black.
std::optional<qint32> colourItem(ConfigItem item)
{
    const QString text = modFileOperationsPart2::configText(item).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Text that is not a number gives 0, which means black.
    return static_cast<qint32>(text.toLongLong());
}

} // namespace

frmStart::frmStart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStart"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // Closing only hides the window. Unload is what deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(300, 150);

    m_logo0 = new QLabel(this);
    m_logo0->setObjectName(QStringLiteral("imglogo"));
    m_logo0->setProperty("Tag", QStringLiteral("1"));
    m_logo1 = new QLabel(this);
    m_logo1->setObjectName(QStringLiteral("imglogo"));
    m_logo1->setProperty("Tag", QStringLiteral("2"));
    m_version = new QLabel(QStringLiteral("Version"), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_startInfo = new QLabel(this);
    m_startInfo->setObjectName(QStringLiteral("lblStartInfo"));
    m_abort = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_abort->setObjectName(QStringLiteral("cmdAbort"));
    m_abort->hide();
    // The button ends the program at once through modMain::EndAtOnce.
    connect(m_abort, &QPushButton::clicked, this, [] { modMain::EndAtOnce(); });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // The single shot fires once per Form_Load. If the start is still running by then, the abort
    // button becomes visible above the other children.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_abort->show();
        m_abort->raise();
    });
    // Form_Load runs after all children exist because it measures and places them.
    Form_Load();
    // On top of everything it would cover the dialogs the start opens
    // (their buttons included), so it watches for them and steps aside.
    qApp->installEventFilter(this);
}

bool frmStart::dialogOpen() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && qobject_cast<QDialog*>(w))
            return true;
    return false;
}

// Only Show and Hide events of top-level dialogs other than this window are handled. m_yielded
// records that the window hid itself, so it only comes back if it was visible before.
bool frmStart::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched != this && qobject_cast<QDialog*>(watched)
        && static_cast<QWidget*>(watched)->isWindow()) {
        if (type == QEvent::Show && isVisible()) {
            m_yielded = true;
            hide();
        } else if (type == QEvent::Hide && m_yielded) {
            // The hide event comes before the dialog counts as hidden.
            QTimer::singleShot(0, this, [this] {
                if (m_yielded && !dialogOpen()) {
                    m_yielded = false;
                    show();
                }
            });
        }
    }
    // The base result is returned, so the watched dialogs still receive their events.
    return QWidget::eventFilter(watched, event);
}

void frmStart::Form_Load()
{
    m_version->setText(QStringLiteral("Version ") + modFileOperationsPart2::RunningVersion());
    setCursor(Qt::WaitCursor);
    // Colours, pictures and places that cannot be set keep the designed ones.
    m_frame = OleColor::toColor(colourItem(ConfigItem::FrameColour).value_or(0), palette());
    QPalette p = palette();
    // Without a configured background the window is white, as the viewer panel is.
    p.setColor(QPalette::Window,
               OleColor::toColor(colourItem(ConfigItem::ViewerBackColour).value_or(0xFFFFFF), palette()));
    // The lines stay readable on any background the issuer chose.
    const QColor bg = p.color(QPalette::Window);
    // A background with lightness 100 gets white text, and one with lightness 200 gets black text.
    p.setColor(QPalette::WindowText, bg.lightness() < 128 ? Qt::white : Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    try {
        modPicRessources::SetFormPictures(this);
    } catch (const platform::RuntimeError& e) {
        // A picture error is logged only, and the window opens with whatever pictures were set.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    const int px = 1;
    // The width is at least 300 and 20 wider than each logo. For example, a logo 350 wide gives a
    // width of 370.
    const int width = std::max({300, m_logo0->sizeHint().width() + 20, m_logo1->sizeHint().width() + 20});
    m_logo0->adjustSize();
    m_logo1->adjustSize();
    m_logo0->move(0, 10);
    // The logos stack from y 10, with a 3 px gap between them.
    m_logo1->move(0, m_logo0->y() + m_logo0->height() + 3 * px);
    const int lineTop = m_logo1->y() + m_logo1->height() + 3 * px;
    const int lineHeight = fontMetrics().height() + 2;
    // With a width of 300, the status line takes x 8 and width 192, and the version takes x 200
    // and width 92.
    m_startInfo->setGeometry(8, lineTop, width * 2 / 3 - 8, lineHeight);
    m_version->setGeometry(width * 2 / 3, lineTop, width / 3 - 8, lineHeight);
    m_abort->adjustSize();
    const int height = lineTop + lineHeight + 3 * px + 4;
    resize(width, height);
    // The abort button sits 4 px in from the top-right corner.
    m_abort->move(width - m_abort->width() - 4, 4);
    // Lower right corner of the available area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right and bottom edges are inclusive, hence the +1. An area from 0 to 1919 and a
        // width of 300 give x 1620.
        move(area.right() + 1 - width, area.bottom() + 1 - height);
    }
    // The delay is read here, so setAbortDelay affects only windows loaded afterwards.
    m_timer->start(startWindow().abortDelay);
}

void frmStart::placeLogos()
{
    m_logo0->move((width() - m_logo0->width()) / 2, m_logo0->y());
    // Each resize centres both logos horizontally. This also re-centres them after the resize in
    // Form_Load, placing the second logo 2 px below the first.
    m_logo1->move((width() - m_logo1->width()) / 2, m_logo0->y() + m_logo0->height() + 2);
}

void frmStart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLogos();
}

void frmStart::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_frame);
    // The rectangle is shrunk by one pixel so the 1-pixel pen stays inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

frmStart* frmStart::Instance()
{
    return startWindow().instance.data();
}

frmStart* frmStart::Show()
{
    QPointer<frmStart>& instance = startWindow().instance;
    if (!instance)
        instance = new frmStart();
    // While a dialog is open, the window stays hidden and is only marked as yielded. The event
    // filter shows it once the last dialog hides.
    if (instance->dialogOpen()) {
        instance->m_yielded = true;
        return instance.data();
    }
    instance->show();
    instance->raise();
    return instance.data();
}

void frmStart::StartText(const QString& text)
{
    const platform::RunGuard run;
    const QPointer<frmStart>& instance = startWindow().instance;
    if (!instance)
        Show();
    instance->m_startInfo->setText(text);
    // repaint draws the text immediately, and letEventsRun then lets other pending events run.
    instance->m_startInfo->repaint();
    run.letEventsRun();
}

void frmStart::Unload()
{
    QPointer<frmStart>& instance = startWindow().instance;
    if (!instance)
        return;
    frmStart* window = instance.data();
    // The pointer is cleared first, so Instance returns nullptr at once. The timer is stopped so
    // the abort button cannot appear, and deleteLater defers deletion until control returns to the
    // event loop.
    instance.clear();
    window->m_timer->stop();
    window->hide();
    window->deleteLater();
}

void frmStart::setAbortDelay(int milliseconds)
{
    // The new delay takes effect when the next window runs Form_Load.
    startWindow().abortDelay = milliseconds;
}
