/*
 * Shows a web page in a dialog through a WebPageView made by the factory that install sets for the
 * run. Without a factory, or as root without the sandbox switch, no view exists and Show gives up.
 * The constructor builds the controls and the wait animation, and Show makes the view and runs the
 * window modally or modelessly. The first showEvent navigates to the address SetUrl stored and
 * starts the time-out timer. The view's signals then drive the message, progress bar, title and
 * retries, and every way out goes through Leave, which saves the geometry, runs the caller's
 * callback once and deletes a modeless window.
 */
#include "settings/frmBrowser.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "startup/MainWindowRoles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Geometry items hold twips; this system counts 15 to a pixel.
constexpr int kTwipsPerPixel = 15;

// The browser windows the start's pages open, while a view can be made; the
// run's, and registered only as long as it lives.
struct BrowserWindows final : modMain::WebPageWindows {
    BrowserWindows() = default;
    BrowserWindows(const BrowserWindows&) = delete;
    BrowserWindows& operator=(const BrowserWindows&) = delete;
    // Unregisters itself, so the role never points at a destroyed object.
    ~BrowserWindows() override { platform::unregisterRole<modMain::WebPageWindows>(this); }
    std::unique_ptr<modMain::WebPageWindow> MakeWebPageWindow() override { return std::make_unique<frmBrowser>(); }
};

/// The run's installed page view factory of every browser window.
struct BrowserViews {
    WebPageViewFactory factory = nullptr;
};

WebPageViewFactory& factorySlot()
{
    // One factory per run object, shared by every browser window.
    return platform::runObject<BrowserViews>().factory;
}

bool hasNumber(ConfigItem item, double& value)
{
    // A blank or missing item gives false and leaves value as it was, so the callers' defaults
    // survive.
    const QVariant v = modFileOperationsPart2::configItem(item, QString());
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return false;
    value = platform::leadingNumber(text);
    return true;
}

// The whole seconds between two moments, counted as second boundaries.
qint64 wholeSeconds(const QDateTime& from, const QDateTime& to)
{
    // Dropping the milliseconds counts crossed second boundaries: from 10:00:00.900 to
    // 10:00:01.100 is 1 second, though only 0.2 seconds passed.
    auto trunc = [](QDateTime t) {
        t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
        return t;
    };
    return trunc(from).secsTo(trunc(to));
}

} // namespace

frmBrowser::frmBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("Informationen"));
    setSizeGripEnabled(true);

    auto* root = new QVBoxLayout(this);
    m_viewArea = new QWidget(this);
    auto* viewLayout = new QVBoxLayout(m_viewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    m_lblMsg = new QLabel(QStringLiteral("Informationen werden gesucht ..."), m_viewArea);
    m_lblMsg->setWordWrap(true);
    m_lblMsg->setAlignment(Qt::AlignCenter);
    m_aniWait = new QLabel(m_viewArea);
    m_aniWait->setAlignment(Qt::AlignCenter);
    viewLayout->addWidget(m_aniWait);
    viewLayout->addWidget(m_lblMsg);
    root->addWidget(m_viewArea, 1);

    auto* row = new QHBoxLayout;
    // The array index is the button's command as cmdNav_Click reads it (0 back, 1 forward, 2 home,
    // 3 refresh); the object names cmdNav0 to cmdNav3 follow the index, not the position.
    static const QStyle::StandardPixmap icons[4] = {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
                                                    QStyle::SP_DirHomeIcon, QStyle::SP_BrowserReload};
    static const char* const tips[4] = {"Zurück", "Vorwärts", "Startseite", "Seite aktualisieren"};
    for (int i = 0; i < 4; ++i) {
        m_cmdNav[i] = new QPushButton(this);
        m_cmdNav[i]->setIcon(style()->standardIcon(icons[i]));
        m_cmdNav[i]->setToolTip(QString::fromUtf8(tips[i]));
        m_cmdNav[i]->setObjectName(QStringLiteral("cmdNav%1").arg(i));
        // The navigation buttons stay disabled until the first document with content arrives.
        m_cmdNav[i]->setEnabled(false);
        connect(m_cmdNav[i], &QPushButton::clicked, this, [this, i] { cmdNav_Click(i); });
    }
    // Home, back, forward, refresh from the left.
    for (int i : {2, 0, 1, 3})
        row->addWidget(m_cmdNav[i]);
    m_pBar = new QProgressBar(this);
    m_pBar->setVisible(false);
    m_pBar->setTextVisible(false);
    row->addWidget(m_pBar, 1);

    m_frameSyncro = new QFrame(this);
    m_frameSyncro->setFrameShape(QFrame::StyledPanel);
    auto* syncRow = new QHBoxLayout(m_frameSyncro);
    syncRow->addWidget(new QLabel(QStringLiteral("Formulare abgleichen "), m_frameSyncro));
    m_cmdSyncro = new QPushButton(m_frameSyncro);
    m_cmdSyncro->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_cmdSyncro->setToolTip(QStringLiteral("Formulare mit Server manuell abgleichen"));
    syncRow->addWidget(m_cmdSyncro);
    m_command1 = new QPushButton(QStringLiteral("Automatisch alle"), m_frameSyncro);
    m_command1->setToolTip(QStringLiteral("Alle Formulare automatisch mit Server abgleichen"));
    syncRow->addWidget(m_command1);
    m_frameSyncro->setVisible(false);
    row->addWidget(m_frameSyncro);

    m_cmdClose = new QPushButton(QStringLiteral("&Schließen"), this);
    m_cmdClose->setToolTip(QStringLiteral("Speichert Größe und Posistion des Fensters"));
    // Not auto-default, so it does not become the dialog's default button for Enter.
    m_cmdClose->setAutoDefault(false);
    row->addWidget(m_cmdClose);
    root->addLayout(row);

    m_lblStatus = new QLabel(this);
    m_lblStatus->setTextFormat(Qt::PlainText);
    root->addWidget(m_lblStatus);

    m_timer1 = new QTimer(this);
    // Every half second Timer1_Timer compares the elapsed time with the web time-out.
    m_timer1->setInterval(500);
    connect(m_timer1, &QTimer::timeout, this, &frmBrowser::Timer1_Timer);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmBrowser::cmdClose_Click);
    connect(m_cmdSyncro, &QPushButton::clicked, this, &frmBrowser::cmdSyncro_Click);
    connect(m_command1, &QPushButton::clicked, this, &frmBrowser::Command1_Click);

    // Loading: the animation flag is on, the geometry stored or the default.
    m_animation = true;
    // When no usable geometry is stored, this also writes the default back to the configuration.
    ApplyStoredGeometry();
    if (m_animation) {
        // A failing animation is only logged, so the window still opens.
        try {
            modMain::AnimationShow(m_aniWait, true, QStringLiteral("DOCUMENTSEARCH"), QStringLiteral("AVI"));
        } catch (const std::exception& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
    // Cleared so that the first showEvent triggers the navigation.
    m_activated = false;
}

frmBrowser::~frmBrowser()
{
    // When the window was never left, the animation is stopped here; Leave and a failed Show have
    // already done it otherwise.
    if (!m_left)
        StopAnimation();
}

void frmBrowser::install(WebPageViewFactory viewFactory)
{
    const bool on = viewFactory != nullptr;
    factorySlot() = viewFactory;
    // A null factory also withdraws the role, so no browser window is offered without a view.
    platform::registerRole<modMain::WebPageWindows>(on ? &platform::runObject<BrowserWindows>() : nullptr);
}

WebPageViewFactory frmBrowser::viewFactory()
{
    return factorySlot();
}

QString frmBrowser::RootRefusalText()
{
    return QStringLiteral("Das interne Browserfenster steht unter dem Benutzer root nicht zur Verfügung.");
}

bool frmBrowser::BrowserEngineAllowed()
{
    // The engine cannot run its sandbox as root; only whoever starts the
    // program may switch the sandbox off, the program never does it itself.
    return ::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
}

QString frmBrowser::TimeoutText()
{
    return platform::failureText(platform::NetworkFailure::TimedOut, QString());
}

void frmBrowser::Caption(const QString& caption)
{
    setWindowTitle(caption);
}

void frmBrowser::SetUrl(QString& u)
{
    const platform::RunGuard run;
    // Only stored: the page is loaded on the first showing, so a later call does not navigate
    // again, though the home button uses the new address.
    m_address = u;
    run.letEventsRun();
}

void frmBrowser::ShowSyncroButton(bool What)
{
    m_frameSyncro->setVisible(What);
    // Showing or hiding the frame resets the choice, so SyncroActivated reports only a click made
    // afterwards.
    m_syncro = false;
}

bool frmBrowser::SyncroActivated()
{
    return m_syncro;
}

void frmBrowser::AnimationActiv(bool What)
{
    m_animation = What;
}

bool frmBrowser::MakeView()
{
    // The view is made once; a second call returns at once without connecting its signals again.
    if (m_view)
        return true;
    if (!BrowserEngineAllowed() || !factorySlot())
        return false;
    // The factory may return null, which counts as no view.
    m_view = factorySlot()(this);
    if (!m_view)
        return false;
    m_viewArea->layout()->addWidget(m_view->widget());
    connect(m_view, &WebPageView::DocumentComplete, this, &frmBrowser::Web_DocumentComplete);
    connect(m_view, &WebPageView::NavigateError, this, &frmBrowser::Web_NavigateError);
    connect(m_view, &WebPageView::ProgressChange, this, &frmBrowser::Web_ProgressChange);
    connect(m_view, &WebPageView::StatusTextChange, this, &frmBrowser::Web_StatusTextChange);
    connect(m_view, &WebPageView::TitleChange, this, &frmBrowser::Web_TitleChange);
    return true;
}

void frmBrowser::Show(bool modal, std::function<void()> left)
{
    m_modal = modal;
    m_onLeft = std::move(left);
    if (!MakeView()) {
        // Only the root refusal is explained to the user; a missing factory ends silently.
        if (!BrowserEngineAllowed())
            platform::MsgBox(RootRefusalText(), platform::vbOKOnly | platform::vbExclamation);
        // Marked as left, so a later Leave only hides and the destructor does not stop the
        // animation again.
        m_left = true;
        StopAnimation();
        if (!modal)
            deleteLater();
        return;
    }
    if (modal) {
        // A page asked for from a modal window (the support window's server
        // status) belongs above it: as a window of its own it could open
        // behind it, and then neither window would take a click.
        if (QWidget* owner = QApplication::activeModalWidget(); owner && owner != this && !parentWidget())
            setParent(owner, windowFlags());
        setModal(true);
        platform::execModal(*this);
        // The seam may return without the window having been left (a test's
        // scripted close): leaving is still one step.
        Leave();
        return;
    }
    // The window is deleted by Leave through deleteLater, not by closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    show();
    raise();
    activateWindow();
}

void frmBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing navigates; a showing after a message box or a
    // hide does not load the page again.
    if (!m_activated)
        FirstActivation();
}

void frmBrowser::FirstActivation()
{
    const platform::RunGuard run;
    // Set first, so a showEvent during the event runs below does not start a second navigation.
    m_activated = true;
    // The window's layouts place the controls; nothing is computed by hand.
    MakeView();
    m_timer1->start();
    run.letEventsRun();
    if (!m_address.trimmed().isEmpty() && m_view)
        m_view->Navigate(QUrl(m_address), true);
    run.letEventsRun();
    // The time-out counts from here, after the navigation was started.
    m_navigationStart = platform::now();
}

void frmBrowser::Timer1_Timer()
{
    // Example: with WebTimeout 45 the message appears at the first tick once 46 whole seconds have
    // passed; without the item, 30 is used.
    double seconds = 30;
    if (!hasNumber(ConfigItem::WebTimeout, seconds))
        seconds = 30;
    if (wholeSeconds(m_navigationStart, platform::now()) > seconds) {
        // Only the message changes: the view keeps loading, and a later document with content
        // hides the message again.
        m_timer1->stop();
        m_lblMsg->setText(TimeoutText());
        m_lblMsg->setVisible(true);
        if (m_animation)
            StopAnimation();
    }
}

void frmBrowser::Web_DocumentComplete(const QString& bodyHtml)
{
    // A document with no body text is ignored, so the wait and the timer go on.
    if (bodyHtml.trimmed().isEmpty())
        return;
    m_timer1->stop();
    m_lblMsg->setVisible(false);
    if (m_animation)
        StopAnimation();
    for (QPushButton* b : m_cmdNav)
        b->setEnabled(true);
    // A successful load resets the retry count, so a later failure gets its full number of
    // retries.
    m_reloads = 0;
    if (m_view)
        m_view->widget()->setVisible(true);
    m_pBar->setValue(0);
    if (m_view)
        setWindowTitle(m_view->Title());
}

void frmBrowser::Web_NavigateError(platform::NetworkFailure cause)
{
    if (!m_view)
        return;
    // Hidden until a later document arrives with content.
    m_view->widget()->setVisible(false);
    // A server that is down would otherwise be asked again for ever.
    if (m_reloads >= MaxReloads) {
        m_timer1->stop();
        // A name that does not resolve fails at once: only a real wait is a time-out.
        const QString host = QUrl(m_address).host();
        m_lblMsg->setText(platform::failureText(platform::judgedFailure(cause, host), host));
        m_lblMsg->setVisible(true);
        if (m_animation)
            StopAnimation();
        return;
    }
    ++m_reloads;
    m_view->Refresh();
}

void frmBrowser::Web_ProgressChange(qint32 Progress, qint32 ProgressMax)
{
    const platform::RunGuard run;
    // An unknown total (ProgressMax below 1) or a negative progress hides the bar; otherwise the
    // value is clamped to the maximum.
    if (ProgressMax < 1 || Progress < 0) {
        m_pBar->setVisible(false);
    } else {
        m_pBar->setVisible(true);
        m_pBar->setMaximum(ProgressMax);
        m_pBar->setValue(std::min(Progress, ProgressMax));
    }
    run.letEventsRun();
}

QString frmBrowser::StatusLineText(const QString& t)
{
    const qsizetype p = t.indexOf(QLatin1String("http"), 0, Qt::CaseInsensitive);
    if (p == 0)
        return QStringLiteral("Link ...");
    if (p > 0)
        return t.left(p) + QStringLiteral(" Link ...");
    return t;
}

void frmBrowser::Web_StatusTextChange(const QString& t)
{
    m_lblStatus->setText(StatusLineText(t));
}

void frmBrowser::Web_TitleChange(const QString& t)
{
    setWindowTitle(t);
}

void frmBrowser::cmdNav_Click(int index)
{
    if (!m_view)
        return;
    switch (index) {
    case 0:
        m_view->GoBack();
        break;
    case 1:
        m_view->GoForward();
        break;
    case 2:
        // Home resets the retry count and loads the stored address again without bypassing the
        // cache.
        m_reloads = 0;
        if (!m_address.trimmed().isEmpty())
            m_view->Navigate(QUrl(m_address), false);
        break;
    case 3:
        m_view->Refresh();
        break;
    default:
        break;
    }
    // Focus goes back to the page, so keys act on it rather than on the button.
    m_view->widget()->setFocus();
}

void frmBrowser::cmdClose_Click()
{
    Leave();
}

void frmBrowser::cmdSyncro_Click()
{
    // Set before leaving, so the callback that Leave runs, and the opener afterwards, see the
    // choice.
    m_syncro = true;
    Leave();
}

void frmBrowser::Command1_Click()
{
    // The window goes first; the reconciliation with progress and result
    // message runs before the opener regains control. The main window's
    // command 15 is that reconciliation.
    const bool modal = m_modal;
    Leave();
    // A modal window's opener is still waiting, so the reconciliation runs right here; for a
    // modeless window it is posted and runs from the event loop once this click has returned.
    if (modal)
        MainWindow::menuCommands().cmd_Click(15);
    else
        QTimer::singleShot(0, [] { MainWindow::menuCommands().cmd_Click(15); });
}

void frmBrowser::closeEvent(QCloseEvent* event)
{
    // Closing the window goes through the same single exit as the buttons.
    Leave();
    event->accept();
}

void frmBrowser::reject()
{
    // Escape and other rejects end the window through Leave instead of QDialog::reject.
    Leave();
}

void frmBrowser::Leave()
{
    // A second call only hides: the geometry, the callback and the deletion belong to the first
    // call.
    if (m_left) {
        hide();
        return;
    }
    m_left = true;
    m_timer1->stop();
    if (m_animation)
        StopAnimation();
    // Saved while the window still has its final size and place.
    SaveWindowPosition();
    hide();
    if (m_onLeft) {
        // The callback is taken out of the member before it runs, so it is called at most once.
        std::function<void()> left = std::move(m_onLeft);
        m_onLeft = nullptr;
        left();
    }
    // Only a modeless window deletes itself; a modal one is left to whoever made it.
    if (!m_modal)
        deleteLater();
}

void frmBrowser::StopAnimation()
{
    modMain::AnimationShow(m_aniWait, false);
}

void frmBrowser::ApplyStoredGeometry()
{
    double width = 0;
    double height = 0;
    double left = 0;
    double top = 0;
    // Width and height must both be stored and positive; left and top stay 0 when missing.
    const bool stored = hasNumber(ConfigItem::BrowserWidth, width) && width > 0
        && hasNumber(ConfigItem::BrowserHeight, height) && height > 0;
    if (stored) {
        hasNumber(ConfigItem::BrowserLeft, left);
        hasNumber(ConfigItem::BrowserTop, top);
        // Example: a stored width of 12000 twips becomes 800 pixels.
        const QRect rect(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel), qRound(width / kTwipsPerPixel),
                         qRound(height / kTwipsPerPixel));
        // A geometry from a screen that is gone would open the window out of reach,
        // one from a larger screen with its buttons off this one.
        bool onScreen = false;
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->availableGeometry().intersects(rect))
                onScreen = true;
        }
        if (onScreen) {
            const QRect bounded = platform::boundedToScreen(*this, rect);
            move(bounded.topLeft());
            resize(bounded.size());
            return;
        }
    }
    // The default is 90% of the primary screen's available area at its top-left corner, with 1024
    // by 768 assumed when no screen is known.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    move(avail.topLeft());
    resize(avail.width() * 9 / 10, avail.height() * 9 / 10);
    // The default is stored right away, as if the user had left the window there.
    SaveWindowPosition();
}

void frmBrowser::SaveWindowPosition()
{
    // A minimized or maximized window would store a size that is not its normal one, so the last
    // normal geometry is kept.
    if (isMinimized() || isMaximized())
        return;
    // Pixels go back to twips, so a window 800 pixels wide is stored as 12000.
    modFileOperationsPart2::setConfigItem(ConfigItem::BrowserLeft, pos().x() * kTwipsPerPixel);
    modFileOperationsPart2::setConfigItem(ConfigItem::BrowserTop, pos().y() * kTwipsPerPixel);
    modFileOperationsPart2::setConfigItem(ConfigItem::BrowserHeight, height() * kTwipsPerPixel);
    modFileOperationsPart2::setConfigItem(ConfigItem::BrowserWidth, width() * kTwipsPerPixel);
    modFileOperationsPart2::SaveSystemData();
}
