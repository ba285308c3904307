/*
 * Builds and runs the program's main window: a fixed toolbar strip of command buttons, zoom field
 * and login labels, a splitter with the forms list pane and the viewer panel, and an info panel
 * with the form's facts and the counter. The constructor builds the parts in order and wires them
 * to controllers that receive widgets it has already made. Load makes the window once per run and
 * then runs MDIForm_Load. MDIForm_Activate finishes the first activation, and closing runs
 * closeEvent, MDIForm_QueryUnload and MDIForm_Unload in that order. Placement is converted between
 * pixels and twips on the way to and from the stored settings.
 */
#include "mainwindow/mdfMain.h"

#include "mainwindow/AccountController.h"
#include "mainwindow/PublishersController.h"
#include "mainwindow/StoreWait.h"
#include "mainwindow/UpdateController.h"
#include "mainwindow/VersionsController.h"
#include "mainwindow/WindowPictures.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"

#include "adspanel/AdsPanelControl.h"
#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/MainServerCalls.h"
#include "clientui/QuotaCheck.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "clientui/frmOrder.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "formscounter/FormsCounterControl.h"
#include "mainwindow/frmListInfo.h"
#include "pdfengine/QMBPdf.h"
#include "platform/OleColor.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/ui/WindowFit.h"
#include "server/ServerState.h"
#include "startup/FormsUpdate.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/clsSpecialFolders.h"
#include "startup/frmStart.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"
#include "updatenotice/UpdateNoticeControl.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerWidget.h"
#include <QTimer>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The run's main window, once loaded.
struct LoadedWindow {
    // Guarded pointer: it reads null again once the window is destroyed, so a later Load builds a
    // new one.
    QPointer<mdfMain> window;
};

// One slot per run, kept by platform::runObject, so Instance and Load see the same window.
QPointer<mdfMain>& loadedWindow()
{
    return platform::runObject<LoadedWindow>().window;
}

// Shown in the viewer panel through lblCFerrovant during MDIForm_Load.
const QString kDisclaimer = QStringLiteral(
    "Diese Software wird Ihnen von Quembrik zur Verfügung gestellt und liefert die Produkte des jeweiligen "
    "Herausgebers.\r\nFür den Inhalt und die Gestaltung dieser Produkte ist alleine der jeweilige Herausgeber "
    "verantwortlich.");

// Pixels of a horizontal or vertical twips distance on the window's screen.
int pxX(const QWidget* w, double twips)
{
    // Divides by the screen's twips per pixel and rounds to the nearest pixel; at 15 twips per
    // pixel, for example, 1500 twips give 100 px.
    return static_cast<int>(std::lround(twips / Processes::TwipsPerPixelX(w)));
}
// Same as pxX for vertical distances, which may use a different twips-per-pixel ratio.
int pxY(const QWidget* w, double twips)
{
    return static_cast<int>(std::lround(twips / Processes::TwipsPerPixelY(w)));
}
// The inverse of pxX, used when a pixel size is stored as twips; at 15 twips per pixel, 100 px
// give 1500.
int twX(const QWidget* w, int px)
{
    return static_cast<int>(std::lround(px * Processes::TwipsPerPixelX(w)));
}
// Vertical counterpart of twX, used for the window's top and height.
int twY(const QWidget* w, int px)
{
    return static_cast<int>(std::lround(px * Processes::TwipsPerPixelY(w)));
}

// Reads a config item as trimmed text and parses it as a 64-bit number; text that does not parse
// gives the fallback. For example " 1500 " gives 1500 and "abc" gives the fallback. The result is
// cut to 32 bits.
qint32 itemNumber(ConfigItem item, qint64 fallback)
{
    bool ok = false;
    const qint64 v = modFileOperationsPart2::configItem(item, fallback).toString().trimmed().toLongLong(&ok);
    return static_cast<qint32>(ok ? v : fallback);
}

// The forms list marks the form shown and nothing else. Qt makes the first row
// current when a list without a current row takes the focus (the counter hands
// it the focus after each refresh), which would mark a form nobody opened.
class FormsListWidget final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Remembers whether a current row existed before Qt handles the focus, because the base call
    // may make row 0 current.
    void focusInEvent(QFocusEvent* event) override
    {
        // Checked before the base call runs, so only a current row that Qt created during this
        // focus-in is undone.
        const bool hadCurrent = currentIndex().isValid();
        // Qt's own handling runs first; it may set the current row.
        QListWidget::focusInEvent(event);
        // Resets the current index to none with NoUpdate, so no selection is touched. A row the
        // user really selected keeps its mark.
        if (!hadCurrent && currentIndex().isValid() && selectedItems().isEmpty())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
};

// The toolbar's buttons: place, tool tip, initial state, the picture's name in
// the desktop's icon theme (freedesktop names; null where the theme has none)
// and the menu row whose command the button runs ("" for the window's own zoom
// and page commands). A button whose command has not landed stays disabled.
struct ToolbarRow {
    // The enum value doubles as the slot index in m_cmd, m_cmdBound and m_cmdWanted.
    ToolbarButton button;
    // Horizontal place in twips. The four page buttons carry 0 here because buildToolbar places
    // them by their own formula.
    int left;
    // UTF-8 text, read through QString::fromUtf8.
    const char* tip;
    // Only the initial wish passed to setCmdEnabled; the button is enabled only if its command is
    // also bound and, for page buttons, the page allows it.
    bool enabled;
    // The Certificate and RegisterUser rows start hidden; all others are visible.
    bool visible;
    // Null makes buttonIcon skip the theme and use a drawn picture.
    const char* icon;
    // Matched by name against MenuTable's member in ToolbarCommandBound; an empty string counts as
    // always bound.
    const char* command;
};

// Twenty-two rows, one per slot that buildToolbar sizes to 22, so each button's enum value must
// lie below 22. The last four rows are the page buttons, kept between kFirstPageButton and
// kLastPageButton.
const ToolbarRow kToolbar[] = {
    {ToolbarButton::Open, 0, "Datei öffnen", false, true, "document-open", "msOpenDoc"},
    {ToolbarButton::Save, 600, "Formular speichern", false, true, "document-save", "msSaveDoc"},
    {ToolbarButton::Print, 1230, "Original Drucken", false, true, "document-print", "mDrucken"},
    {ToolbarButton::PdfOutput, 1830, "Formular kostenpflichtig als PDF-Datei ausgeben", false, true, nullptr, "msSavePDFAs"},
    {ToolbarButton::Buy, 2445, "Formular kaufen", false, true, nullptr, "mBestellen"},
    {ToolbarButton::WholePage, 3060, "Ganze Seite", false, true, "zoom-fit-best", ""},
    {ToolbarButton::PageWidth, 3675, "Ganze Breite", false, true, nullptr, ""},
    {ToolbarButton::FullView, 4290, "Formular maximieren", false, true, "view-fullscreen", ""},
    {ToolbarButton::ZoomIn, 4905, "Vergrößern", false, true, "zoom-in", ""},
    {ToolbarButton::ZoomOut, 6135, "Verkleinern", false, true, "zoom-out", ""},
    {ToolbarButton::UpdateForms, 6750, "Alle Formularvorlagen aktualisieren", true, true, "view-refresh", "mLoadFormsListQuiet"},
    {ToolbarButton::UserData, 7365, "Benutzerdaten zeigen", true, true, "user-info", "msShowUserData"},
    {ToolbarButton::Manual, 7980, "Handbuch", true, true, "help-contents", "mHandbuch"},
    {ToolbarButton::Homepage, 8595, "Ferrovant Homepage", true, true, "go-home", "mToFerrovant"},
    {ToolbarButton::TextBlocks, 9210, "Textbausteine einfügen/bearbeiten", true, true, "insert-text", "mZwAb_TxBS"},
    {ToolbarButton::Purchases, 9825, "Formularkäufe anzeigen", true, true, nullptr, "msStatistics"},
    {ToolbarButton::Certificate, 10440, "Sicherheitszertifikat", true, false, "security-high", ""},
    {ToolbarButton::RegisterUser, 11000, "Als neue Benutzer Registrieren", true, false, "contact-new", "msRegisterUser"},
    {ToolbarButton::FirstPage, 0, "Erste Seite", false, true, nullptr, ""},
    {ToolbarButton::PreviousPage, 0, "zurück", false, true, nullptr, ""},
    {ToolbarButton::NextPage, 0, "vor", false, true, nullptr, ""},
    {ToolbarButton::LastPage, 0, "Letze Seite", false, true, nullptr, ""},
};

// The toolbar picture of a button: the desktop's icon theme (the installed
// theme stands in for what it lacks), else drawn: beside the start when the
// run did, else here.
QIcon buttonIcon(const ToolbarRow& button, WindowPictures::DrawnAhead* drawn)
{
    // A row without a theme name never asks the theme.
    if (button.icon) {
        // An icon the theme lacks comes back null and falls through to a drawn picture.
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(button.icon));
        if (!themed.isNull())
            return themed;
    }
    // Prefers the pictures drawn ahead of time when the caller passed them; otherwise draws the
    // picture now from the button's enum value.
    return drawn ? drawn->icon(button.button) : QIcon(QPixmap::fromImage(WindowPictures::draw(button.button)));
}

} // namespace

// --- construction -------------------------------------------------------------

mdfMain::mdfMain(QWidget* parent, WindowPictures::DrawnAhead* drawn)
    : QMainWindow(parent)
    , m_drawn(drawn)
{
    // The object name lets findChild and stylesheets reach the window.
    setObjectName(QStringLiteral("mdfMain"));
    // Replaced later by the Caption setter.
    setWindowTitle(QStringLiteral("Ferrovant"));
    // The toolbar places the login labels and the menus the logout entry.
    m_login = new LoginState(this);
    // Needs the login state, so it is made after it.
    m_serverCalls = new MainServerCalls(this, m_login);
    // Made before buildWindow so it exists before any part of the window is built.
    m_quotaCheck = new QuotaCheck(this);
    // Builds every widget the later steps look up or hand to controllers, so it must come before
    // buildMenus, wirePanes and the controllers.
    buildWindow();
    // Runs after the window parts exist; menuAction below depends on the menus built here.
    buildMenus();
    // Ticked while the viewer shows alone; choosing it again gives the standard view back.
    if (QAction* full = menuAction(QStringLiteral("mVollansicht")))
        full->setCheckable(true);
    // Connects panes built in buildWindow; it would find nothing if called earlier.
    wirePanes();
    // Receives the update label and the update notice made in buildTree and buildInfoPanel.
    m_updateController = new UpdateController(this, *this, m_updateInfo, m_update);
    // Holds only a reference to this window.
    m_publishers = new PublishersController(*this);
    // Parented to the window, so Qt deletes it with the window.
    m_account = new AccountController(this, *this);
    // Gets the older-version button made in buildInfoPanel.
    m_versions = new VersionsController(this, *this, m_vAktuell);
    // The window's buttons are commands, as in every desktop tool bar: a key
    // the user aims at a field never presses one that kept the focus. Each
    // command stays at hand by its menu entry or key.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Only push and tool buttons lose the focus; check boxes and other buttons keep their
        // focus policy. Buttons created after this loop are not covered.
        if (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
            button->setFocusPolicy(Qt::NoFocus);
    }
    // The designed size of 14280 × 9510 twips plus the menu bar's height, so the client area keeps
    // the designed height below the menu.
    resize(pxX(this, 14280), pxY(this, 9510) + menuBar()->sizeHint().height());
}

mdfMain::~mdfMain()
{
    // Clears the store lock's waiting object only when it is this window's own, leaving any other
    // registered one in place.
    if (StoreLock::waiting() == m_storeWait.get())
        StoreLock::setWaiting(nullptr);
    // Undoes registerAllRoles from Load.
    MainWindow::unregisterAllRoles(this);
    // Released explicitly at this point so the viewer goes before the remaining members are
    // destroyed.
    m_pdf.reset();
}

mdfMain* mdfMain::Instance()
{
    // Null before Load and after the window is destroyed.
    return loadedWindow().data();
}

mdfMain* mdfMain::Load(WindowPictures::DrawnAhead* drawn)
{
    // A second call returns the existing window and ignores drawn.
    QPointer<mdfMain>& loaded = loadedWindow();
    if (loaded)
        return loaded.data();
    // No parent: the window is top-level and its lifetime follows loadedWindow and
    // WA_DeleteOnClose.
    auto* window = new mdfMain(nullptr, drawn);
    // Closing only hides the window; it stays alive for Instance.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Stored before MDIForm_Load so the code it runs can reach the window through Instance.
    loaded = window;
    // Roles are registered before the store wait and the load, which may call through them.
    MainWindow::registerAllRoles(window);
    // The store wait gets the window for both of its references.
    window->m_storeWait = std::make_unique<StoreWait>(*window, *window);
    // The destructor clears this again only while it is still this object.
    StoreLock::setWaiting(window->m_storeWait.get());
    // Runs the load sequence that builds the viewer and shows the window.
    window->MDIForm_Load();
    // Handles outputs left from an earlier run only after the viewer exists.
    window->ResolveOutputsLeftOver();
    // The new window, already shown by MDIForm_Load.
    return window;
}

QString mdfMain::Prefix()
{
    // An issuer number below 1, including 0 and negatives, gives the "Open-" prefix; any positive
    // number gives an empty string.
    return IssuerNumber < 1 ? QStringLiteral("Open-") : QString();
}

void mdfMain::buildWindow()
{
    // Holds the splitter above the info panel in a zero-margin column.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    // No margins or spacing, so the panes meet the window's edges and each other directly.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The main window takes ownership of the central widget.
    setCentralWidget(central);

    // The parts must exist before the splitter and column take them.
    buildToolbar();
    // Builds m_tree, the list pane the splitter takes as its first child.
    buildTree();
    // Builds m_pdfPanel, the splitter's second child.
    buildViewerPanel();
    // Builds m_info, added below the splitter.
    buildInfoPanel();

    // Holds the list pane on the left and the viewer panel on the right.
    m_splitter = new QSplitter(Qt::Horizontal, central);
    // Named so it can be found by object name.
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // Neither pane can be dragged to zero width; the list pane also has a 106-px minimum.
    m_splitter->setChildrenCollapsible(false);
    // The list pane, index 0 in sizes().
    m_splitter->addWidget(m_tree);
    // The viewer panel, index 1 in sizes().
    m_splitter->addWidget(m_pdfPanel);
    // Stretch 0 keeps the list pane's width when the window grows.
    m_splitter->setStretchFactor(0, 0);
    // All extra width goes to the viewer panel.
    m_splitter->setStretchFactor(1, 1);
    // 1500 + 12780 twips make the designed window width of 14280 twips; MDIForm_Activate replaces
    // these with the stored pane width.
    m_splitter->setSizes({pxX(this, 1500), pxX(this, 12780)});
    // The pane width survives restarts: written when a drag of the handle ends.
    if (QSplitterHandle* handle = m_splitter->handle(1)) {
        // Local filter object: forwards releases on the handle to SplitterReleased.
        struct Release final : QObject {
            // Parented to the window, so it is deleted with it.
            explicit Release(mdfMain* w) : QObject(w), window(w) {}
            // Reacts to every release on the handle, whether or not the handle was moved.
            bool eventFilter(QObject* o, QEvent* e) override
            {
                // Any mouse button's release counts.
                if (e->type() == QEvent::MouseButtonRelease)
                    window->SplitterReleased();
                // Never swallows the event, so the splitter still finishes its drag.
                return QObject::eventFilter(o, e);
            }
            // Not owned; the window outlives the filter, which it parents.
            mdfMain* window;
        };
        // Handle 1 is the one between the two panes; handle 0 is never shown.
        handle->installEventFilter(new Release(this));
    }
    // Stretch 1 gives the splitter all height the info panel leaves.
    column->addWidget(m_splitter, 1);
    // The info panel keeps its fixed height below.
    column->addWidget(m_info);
}

void mdfMain::buildToolbar()
{
    // One fixed bar carries the whole strip m_icons as a single widget.
    auto* bar = new QToolBar(QStringLiteral("Werkzeuge"), this);
    // Object name for lookups.
    bar->setObjectName(QStringLiteral("pIconsBar"));
    // Fixed in place.
    bar->setMovable(false);
    // Cannot be torn off.
    bar->setFloatable(false);
    // The toggle action is greyed so the bar cannot be hidden through it.
    bar->toggleViewAction()->setEnabled(false);
    // The window's own tool-bar menu would offer only this fixed bar, greyed;
    // a right click on the strip opens nothing but what a label offers itself.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The strip whose children buildToolbar places by hand; pIcons_Resize moves them on each
    // resize.
    m_icons = new QWidget(bar);
    // Named for lookup.
    m_icons->setObjectName(QStringLiteral("pIcons"));
    // Two lines of login labels fit beside the buttons in this font.
    m_icons->setFixedHeight(std::max(pxY(this, 645), 2 * (fontMetrics().height() + 2) + pxY(this, 60)));
    // Takes all width the bar gives; height stays fixed.
    m_icons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Paints its own background in the colour set next.
    m_icons->setAutoFillBackground(true);
    // Copied from the strip so the other palette roles are kept.
    QPalette pal = m_icons->palette();
    // The colour is resolved by OleColor::toColor with the strip's palette passed in.
    pal.setColor(QPalette::Window, OleColor::toColor(static_cast<qint32>(0x8000000F), pal));
    // Only the window colour changes.
    m_icons->setPalette(pal);
    // The bar owns the strip from here on.
    bar->addWidget(m_icons);
    // Placed in the top tool bar area, above the central widget.
    addToolBar(Qt::TopToolBarArea, bar);

    // One slot per kToolbar row; filled below by each row's enum value.
    m_cmd.resize(22);
    // Overwritten per row by ToolbarCommandBound before each button's state is set.
    m_cmdBound.fill(true, 22);
    // Every wish starts off and is set by setCmdEnabled.
    m_cmdWanted.fill(false, 22);
    // Builds one tool button per table row.
    for (const ToolbarRow& p : kToolbar) {
        // The slot index for this button in all three arrays.
        const qint32 index = qint32(p.button);
        // Child of the strip, so it is placed in strip coordinates.
        auto* button = new QToolButton(m_icons);
        // Named Cmd plus the index, for example Cmd3 for slot 3.
        button->setObjectName(QStringLiteral("Cmd%1").arg(index));
        // German tips are kept as UTF-8 in the table.
        button->setToolTip(QString::fromUtf8(p.tip));
        // Filled later by noteToolbarStates.
        button->setProperty("Tag", QString());
        // Theme icon first, else a drawn one.
        button->setIcon(buttonIcon(p, m_drawn));
        // Flat until hovered, as in a tool bar.
        button->setAutoRaise(true);
        // The four page buttons are the slots from kFirstPageButton to kLastPageButton.
        const bool pageButton = index >= kFirstPageButton && index <= kLastPageButton;
        // Page buttons use smaller icons than the other buttons.
        button->setIconSize(pageButton ? QSize(16, 16) : QSize(24, 24));
        // Stored before setCmdEnabled, which looks the button up in m_cmd.
        m_cmd[index] = button;
        // Must be set before setCmdEnabled, which reads it.
        m_cmdBound[index] = ToolbarCommandBound(index);
        // Records the table's wish and applies it together with binding and page state.
        setCmdEnabled(index, p.enabled);
        // Shown or hidden from the table; MDIForm_Load shows the page buttons once the viewer
        // answers.
        button->setVisible(p.visible);
        if (pageButton) {
            // Page buttons sit in a row from 11600 twips, 420 twips apart; for example slot
            // kFirstPageButton + 2 starts at 11600 + 840 twips. pIcons_Resize moves them later.
            button->setGeometry(pxX(this, 11600) + (index - kFirstPageButton) * pxX(this, 420), pxY(this, 105), pxX(this, 420),
                                pxY(this, 420));
        } else {
            // Other buttons sit at the top at their table place, 600 twips square.
            button->setGeometry(pxX(this, p.left), 0, pxX(this, 600), pxY(this, 600));
        }
        // Moved down to 800 twips, below a strip of the minimum 645-twip height; pIcons_Resize
        // counts only buttons whose top lies inside the strip.
        if (p.button == ToolbarButton::Certificate)
            button->move(button->x(), pxY(this, 800));
        // The bar's one command without a menu entry or key of its own: the
        // buttons take no keyboard focus, so it gets the viewer's usual key.
        if (p.button == ToolbarButton::WholePage)
            button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
        // Each lambda captures its own slot index, so every button calls Cmd_Click with its own
        // number.
        connect(button, &QToolButton::clicked, this, [this, index] { Cmd_Click(index); });
    }
    // Shows the viewer's zoom as a percentage.
    m_zoom = new QLineEdit(QStringLiteral("100%"), m_icons);
    // Named for lookup.
    m_zoom->setObjectName(QStringLiteral("txZoom"));
    // The tip reads "Maßstab".
    m_zoom->setToolTip(QStringLiteral("Maßstab"));
    // At least 20 px tall so the text fits whatever the twips ratio.
    m_zoom->setGeometry(pxX(this, 5505), pxY(this, 150), pxX(this, 615), std::max(pxY(this, 285), 20));
    // Digits and backspace only; Enter applies.
    m_zoom->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*%?")), m_zoom));
    // Enter applies the typed zoom while the field keeps the focus.
    connect(m_zoom, &QLineEdit::returnPressed, this, &mdfMain::txZoom_Enter);
    // editingFinished also fires on Enter; the focus check leaves that case to txZoom_Enter and
    // validates only when the focus has left the field.
    connect(m_zoom, &QLineEdit::editingFinished, this, [this] {
        if (!m_zoom->hasFocus())
            txZoom_Validate();
    });

    // The login state's labels are moved into the strip, where pIcons_Resize places them.
    QLabel* userName = m_login->lblUserName();
    // Reparenting makes the strip their owner and coordinate system.
    userName->setParent(m_icons);
    // Second line of the login labels.
    QLabel* login = m_login->lblLoginStatus();
    // Also placed by pIcons_Resize.
    login->setParent(m_icons);
    // Form number label; its width counts in pIcons_Resize only while it has text.
    auto* intId = new QLabel(m_icons);
    // Found by name in pIcons_Resize.
    intId->setObjectName(QStringLiteral("lblIntID"));
    // An initial place; pIcons_Resize moves it.
    intId->move(pxX(this, 8880), pxY(this, 195));
    // Grey text, the rest of the palette from the label.
    QPalette grey = intId->palette();
    // Colour resolved through OleColor::toColor.
    grey.setColor(QPalette::WindowText, OleColor::toColor(0x808080));
    // Applied to this label only.
    intId->setPalette(grey);
    // Hint label for the strip, created hidden.
    m_iconsHint = new QLabel(QStringLiteral("Verwenden Sie bitte die Steuerelemente des PDF-Fensters"), m_icons);
    // Named for lookup.
    m_iconsHint->setObjectName(QStringLiteral("lbl_pIcons"));
    // Hidden until other code shows it.
    m_iconsHint->hide();

    // Narrower than its parts need (below the first start's size) the strip
    // lets the page buttons run past its right edge rather than over the labels.
    m_icons->setMinimumWidth(pxX(this, 11600));
    // Its resizes come to eventFilter.
    m_icons->installEventFilter(this);
}

// Looks up the table row with this slot index.
bool mdfMain::ToolbarCommandBound(qint32 index)
{
    // Linear search over the table.
    for (const ToolbarRow& button : kToolbar) {
        // Skips rows of other slots.
        if (qint32(button.button) != index)
            continue;
        // An empty command is one the window runs itself, so it counts as bound.
        if (!*button.command)
            return true;
        // Matches the command name against MenuTable's member names.
        for (const MenuRow& row : MenuTable())
            if (QLatin1String(row.member) == QLatin1String(button.command))
                return row.handler != nullptr;
        // A command name that no menu row carries leaves the button unbound.
        return false;
    }
    // An index no table row has is unbound.
    return false;
}

QString mdfMain::ToolbarCommand(qint32 index)
{
    // First row with the slot index wins.
    for (const ToolbarRow& button : kToolbar)
        if (qint32(button.button) == index)
            return QString::fromLatin1(button.command);
    // Unknown index gives an empty string.
    return {};
}

void mdfMain::setCmdEnabled(qint32 index, bool enabled)
{
    // Records the wish even when the button itself is disabled, so RefreshPageButtons can reapply
    // it later; an index out of range records nothing.
    if (index >= 0 && index < m_cmdWanted.size())
        m_cmdWanted[index] = enabled;
    // value() gives null for a slot out of range, so nothing is set then.
    if (QToolButton* b = m_cmd.value(index))
        b->setEnabled(enabled && m_cmdBound.value(index) && pageButtonLeads(index));
}

// Tells whether a page button can move from the current page.
bool mdfMain::pageButtonLeads(qint32 index) const
{
    // Non-page buttons and a window without a viewer are never held back here.
    if (index < kFirstPageButton || index > kLastPageButton || !m_pdf)
        return true;
    // Viewer errors make the button disabled instead of propagating.
    try {
        // Without a document no page button leads anywhere.
        if (!m_pdf->DocIsLoaded())
            return false;
        // Page numbers count from 0, going by the comparisons below.
        const qint32 page = m_pdf->docGetPageNum();
        // First and previous need a page before the current one; next and last need one after it.
        // With PageCountCache 3, page 0 disables first and previous, and page 2 disables next and
        // last. This relies on FirstPage and PreviousPage having lower enum values than NextPage
        // and LastPage.
        return index <= qint32(ToolbarButton::PreviousPage) ? page > 0 : page < m_pdf->PageCountCache - 1;
    } catch (const platform::RuntimeError&) {
        // A failing query disables the button.
        return false;
    }
}

// Re-applies the stored wishes so the page state decides again.
void mdfMain::RefreshPageButtons()
{
    // Only the four page slots.
    for (qint32 i = kFirstPageButton; i <= kLastPageButton; ++i)
        setCmdEnabled(i, m_cmdWanted.value(i));
}

// Run when the viewer finishes opening a document.
void mdfMain::WatchViewer()
{
    // Null when there is no viewer, no document view or no widget.
    viewer::ViewerWidget* view = m_pdf && m_pdf->AcroAVDoc ? m_pdf->AcroAVDoc->widget() : nullptr;
    // Without a view only the button refresh runs.
    if (view) {
        // UniqueConnection keeps repeated openings from adding the same connection twice.
        connect(view, &viewer::ViewerWidget::currentPageChanged, this, &mdfMain::RefreshPageButtons,
                Qt::UniqueConnection);
        // A fitting zoom changes with the viewer's size (full view, the splitter).
        connect(view, &viewer::ViewerWidget::zoomChanged, this, &mdfMain::ShowZoom, Qt::UniqueConnection);
    }
    // Also runs when there is no view, which disables the page buttons.
    RefreshPageButtons();
}

// Shows the viewer's zoom in the field.
void mdfMain::ShowZoom()
{
    // Leaves the field alone while the user is typing in it.
    if (m_zoom->hasFocus() || !m_pdf)
        return;
    // A failing zoom query is logged and the field keeps its text.
    try {
        // For example a zoom of 125 shows "125%".
        m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// Runs on each resize of the strip.
void mdfMain::pIcons_Resize()
{
    // Left to right: the command buttons at their places, the form number,
    // the two login labels, and the page buttons at the right edge. Each part
    // gets the room its text needs in this font, so nothing lies over another.
    const int gap = pxX(this, 90);
    // Right edge of the rightmost part placed so far.
    int left = 0;
    // Walks every non-page slot.
    for (qsizetype index = 0; index < m_cmd.size(); ++index) {
        // Page buttons are placed after the labels are measured.
        if (index >= kFirstPageButton && index <= kLastPageButton)
            continue;
        // Every slot is assumed to hold a button here.
        QToolButton* b = m_cmd[index];
        // Buttons other than the page buttons take their height from the strip.
        b->resize(b->width(), m_icons->height() - pxY(this, 45));
        // Hidden buttons and those whose top lies below the strip, such as the lowered certificate
        // button, do not push the labels right.
        if (b->isVisibleTo(m_icons) && b->y() < m_icons->height())
            left = std::max(left, b->geometry().right() + 1);
    }
    // The zoom field also counts.
    left = std::max(left, m_zoom->geometry().right() + 1);

    // Assumed present: buildToolbar creates it.
    QLabel* intId = label(QStringLiteral("lblIntID"));
    // Takes the width its text needs.
    intId->resize(intId->sizeHint());
    // Centred vertically, one gap after the buttons.
    intId->move(left + gap, (m_icons->height() - intId->height()) / 2);
    // An empty form number takes no room.
    if (!intId->text().isEmpty())
        left = intId->geometry().right() + 1;

    // All four page buttons are placed with the last one's width.
    const int w = Cmd(ToolbarButton::LastPage)->width();
    // Four buttons end 75 twips before the right edge, unless that would reach the labels; then
    // they start after the labels. For example, a 1000-px strip, 28-px buttons and 5 px for 75
    // twips give 883; with left 500, a 6-px gap and labels of 150 px the minimum is 662, so 883
    // wins.
    const int pageLeft = std::max(m_icons->width() - pxX(this, 75) - 4 * w, left + gap + labelsWidth() + gap);
    // Only x changes; y stays as buildToolbar set it.
    for (int i = kFirstPageButton; i <= kLastPageButton; ++i)
        m_cmd[i]->move(pageLeft + (i - kFirstPageButton) * w, m_cmd[i]->y());

    // The labels start at their designed place when the room allows, else
    // right after the form number.
    QLabel* userName = m_login->lblUserName();
    // Second line, placed below the user name.
    QLabel* login = m_login->lblLoginStatus();
    // Room for the labels ends one gap before the page buttons.
    const int room = pageLeft - gap;
    // Prefers the designed 11400 twips, moved left when the labels would reach the room's end, but
    // never before the form number. In the example above, room 877 px and labels 150 px give
    // min(760, 727) = 727, then max(506, 727) = 727.
    const int labelsLeft = std::max(left + gap, std::min(pxX(this, 11400), room - labelsWidth()));
    // One line of this font plus 2 px.
    const int lineHeight = fontMetrics().height() + 2;
    // Width clamped to 0 when the room runs out.
    userName->setGeometry(labelsLeft, pxY(this, 60), std::max(0, room - labelsLeft), lineHeight);
    // Starts one pixel below the user name line.
    login->setGeometry(labelsLeft, userName->geometry().bottom() + 1, std::max(0, room - labelsLeft), lineHeight);
}

// The widest text either label may show, so placing them never depends on which status is shown.
int mdfMain::labelsWidth() const
{
    // The status texts the login state shows, and the user's name.
    const QFontMetrics metrics = m_login->lblLoginStatus()->fontMetrics();
    // Stays 0 only if every text is empty, before the 4-px margin is added.
    int width = 0;
    // Both status texts the labels can show, plus the current texts.
    for (const QString& text : {QStringLiteral("Login inaktiv"), QStringLiteral("Login aktiv"),
                                m_login->lblLoginStatus()->text(), m_login->lblUserName()->text()})
        width = std::max(width, metrics.horizontalAdvance(text) + 4);
    // The largest of them.
    return width;
}

void mdfMain::buildTree()
{
    // The left pane of the splitter.
    m_tree = new QWidget(this);
    // Named for lookup.
    m_tree->setObjectName(QStringLiteral("pTree"));
    // 106 px; SplitterReleased and MDIForm_Activate use the same floor.
    m_tree->setMinimumWidth(106);
    // Paints the white set next.
    m_tree->setAutoFillBackground(true);
    // Copied so the other roles stay.
    QPalette white = m_tree->palette();
    // White background for the pane.
    white.setColor(QPalette::Window, Qt::white);
    // Applied to the pane.
    m_tree->setPalette(white);
    // The pane places its children itself (pTree_Resize): the ads panel keeps
    // the size it gives itself, which no layout would ask it for.
    m_list = new FormsListWidget(m_tree);
    // Named for lookup.
    m_list->setObjectName(QStringLiteral("lstForms"));
    // Tip for the whole list.
    m_list->setToolTip(QStringLiteral("Formulare des aktuellen Herausgebers"));
    // Own palette for the list's base.
    QPalette listPal = m_list->palette();
    // Base colour through OleColor::toColor.
    listPal.setColor(QPalette::Base, OleColor::toColor(0xFFEEE8));
    // Applied to the list only.
    m_list->setPalette(listPal);
    // A click on any row loads that row's form.
    connect(m_list, &QListWidget::itemClicked, this, [this] { lstForms_Click(); });
    // FormsListIndex and SetFormsList clear m_restoringListIndex around their own row changes, so
    // the rows they set never reach lstForms_Click through this handler.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) {
        // Selection restores by the load itself must not load again.
        if (m_restoringListIndex)
            lstForms_Click();
    });
    // The pane's own menu replaces Qt's default.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens where the mouse was, mapped from viewport to screen coordinates.
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Nothing opens while no list menu is set.
        if (m_listPopup)
            m_listPopup->popup(m_list->viewport()->mapToGlobal(at));
    });
    // The update label, handed to UpdateController.
    m_updateInfo = new QLabel(m_tree);
    // Named for lookup.
    m_updateInfo->setObjectName(QStringLiteral("lblUpdateInfo"));
    // Centred text.
    m_updateInfo->setAlignment(Qt::AlignCenter);
    // Wraps long messages.
    m_updateInfo->setWordWrap(true);
    // Only the height is set here; 735 twips.
    m_updateInfo->resize(m_updateInfo->width(), pxY(this, 735));
    // Hidden until the update controller shows it.
    m_updateInfo->hide();
    // Uses the ads picture drawn ahead when there is one, else an empty image.
    m_ads = createAdsPanel(m_tree, m_drawn ? m_drawn->adsPicture() : QImage());
    // Named for lookup.
    m_ads->setObjectName(QStringLiteral("Werbung"));
    // Tab bar with two tabs, created hidden.
    m_tabs = new QTabBar(m_tree);
    // Named for lookup.
    m_tabs->setObjectName(QStringLiteral("tsForms"));
    // Tab 0.
    m_tabs->addTab(QStringLiteral("Ferrovant"));
    // Tip of tab 0.
    m_tabs->setTabToolTip(0, QStringLiteral("Ferrovant Formulare"));
    // Tab 1.
    m_tabs->addTab(QStringLiteral("PDF"));
    // Tip of tab 1.
    m_tabs->setTabToolTip(1, QStringLiteral("Eigene Formulare"));
    // Hidden until other code shows it.
    m_tabs->hide();
    // The pane's resizes reach the window's event filter.
    m_tree->installEventFilter(this);
}

void mdfMain::buildViewerPanel()
{
    // The splitter's right pane.
    m_pdfPanel = new QWidget(this);
    // Named for lookup.
    m_pdfPanel->setObjectName(QStringLiteral("pPDF"));
    // Paints the white set next.
    m_pdfPanel->setAutoFillBackground(true);
    // Copied so the other roles stay.
    QPalette white = m_pdfPanel->palette();
    // White background.
    white.setColor(QPalette::Window, Qt::white);
    // Applied to the panel.
    m_pdfPanel->setPalette(white);
    // The container the viewer is initialised into in MDIForm_Load; pPDF_Resize sizes it to the
    // whole panel.
    m_pdfControl = new QWidget(m_pdfPanel);
    // Named for lookup.
    m_pdfControl->setObjectName(QStringLiteral("pdfControl"));
    // Hidden until the viewer shows in it.
    m_pdfControl->hide();
    // Both logo labels carry the object name imglogo; their Tag property, "1" or "2", tells them
    // apart.
    m_logo0 = new QLabel(m_pdfPanel);
    // Shares its name with m_logo1.
    m_logo0->setObjectName(QStringLiteral("imglogo"));
    // Tag "1".
    m_logo0->setProperty("Tag", QStringLiteral("1"));
    // 4500 × 135 twips; pPDF_Resize centres it.
    m_logo0->resize(pxX(this, 4500), pxY(this, 135));
    // Second logo, placed just below the first.
    m_logo1 = new QLabel(m_pdfPanel);
    // Same name as m_logo0.
    m_logo1->setObjectName(QStringLiteral("imglogo"));
    // Tag "2".
    m_logo1->setProperty("Tag", QStringLiteral("2"));
    // 2250 × 1155 twips.
    m_logo1->resize(pxX(this, 2250), pxY(this, 1155));
    // Holds the notice text set by lblCFerrovant.
    m_disclaimer = new QLabel(m_pdfPanel);
    // Named for lookup.
    m_disclaimer->setObjectName(QStringLiteral("lblCFerrovant"));
    // Centred text.
    m_disclaimer->setAlignment(Qt::AlignCenter);
    // Wraps over several lines.
    m_disclaimer->setWordWrap(true);
    // At least two font lines tall; lblCFerrovant grows it to its text.
    m_disclaimer->resize(pxX(this, 8295), std::max(pxY(this, 375), 2 * fontMetrics().height() + 4));
    // Grey text palette shared by the loading and version labels.
    QPalette grey = m_pdfPanel->palette();
    // Colour through OleColor::toColor.
    grey.setColor(QPalette::WindowText, OleColor::toColor(0x808080));
    // Loading message, created hidden.
    m_loading = new QLabel(QStringLiteral("Produkt wird geladen ..."), m_pdfPanel);
    // Named for lookup.
    m_loading->setObjectName(QStringLiteral("lblFormLaden"));
    // Centred text.
    m_loading->setAlignment(Qt::AlignCenter);
    // Grey text.
    m_loading->setPalette(grey);
    // Initial place; pPDF_Resize centres it horizontally and keeps its y.
    m_loading->setGeometry(0, pxY(this, 360), pxX(this, 4440), pxY(this, 495));
    // Hidden until a load shows it.
    m_loading->hide();
    // Shows the running version, set in MDIForm_Load.
    m_version = new QLabel(m_pdfPanel);
    // Named for lookup.
    m_version->setObjectName(QStringLiteral("lblVersion"));
    // Right-aligned so its text ends at the right end of its line.
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Grey text.
    m_version->setPalette(grey);
    // At least one font line tall.
    m_version->resize(pxX(this, 6975), std::max(pxY(this, 255), fontMetrics().height()));
    // Lock symbol, created hidden.
    m_locked = new QLabel(QStringLiteral("🔒"), m_pdfPanel);
    // Named for lookup.
    m_locked->setObjectName(QStringLiteral("imgLocked"));
    // 270 twips square.
    m_locked->resize(pxX(this, 270), pxY(this, 270));
    // Hidden until other code shows it.
    m_locked->hide();
    // The symbol comes from the Wingdings 3 font set next.
    m_localFormInfo = new QPushButton(QStringLiteral("}"), m_pdfPanel);
    // Named for lookup.
    m_localFormInfo->setObjectName(QStringLiteral("CmdLocalFormInfo"));
    // The symbol depends on this font.
    m_localFormInfo->setFont(QFont(QStringLiteral("Wingdings 3")));
    // 270 twips square.
    m_localFormInfo->resize(pxX(this, 270), pxY(this, 270));
    // Hidden until other code shows it.
    m_localFormInfo->hide();
    // Opens the local form's information.
    connect(m_localFormInfo, &QPushButton::clicked, this, &mdfMain::CmdLocalFormInfo_Click);
    // The step label is placed by nothing: its text stays hidden.
    m_step = new QLabel(m_pdfPanel);
    // Named for lookup.
    m_step->setObjectName(QStringLiteral("lblStep"));
    // Hidden.
    m_step->hide();
    // The panel's resizes reach pPDF_Resize through the window's event filter.
    m_pdfPanel->installEventFilter(this);
}

void mdfMain::buildInfoPanel()
{
    // Holds the form's facts, the update notice, the buttons and the counter.
    m_info = new QWidget(this);
    // Named for lookup.
    m_info->setObjectName(QStringLiteral("pInfo"));
    // Replaced below once the font's line height is known.
    m_info->setFixedHeight(pxY(this, 1230));
    // One row per form fact: caption, value label name, designed top and width in twips.
    const struct {
        const char* caption;
        const char* value;
        int top;
        int width;
    } rows[] = {
        {"Herausgeber:", "lblVerlag", 30, 4965},  {"Formular Nr:", "lblFNummer", 255, 4950},
        {"Bezeichnung:", "lblBezeichnung", 480, 4965}, {"Einzelpreis:", "lblEP", 705, 3960},
        {"Exemplare:", "lblAusdrucke", 930, 3960},
    };
    // The captions keep their right-aligned column, wide enough for this font.
    int captionWidth = pxX(this, 1095);
    // Widens the caption column to the widest caption plus 2 px.
    for (const auto& row : rows)
        captionWidth = std::max(captionWidth, fontMetrics().horizontalAdvance(QString::fromUtf8(row.caption)) + 2);
    // Values start 75 twips after the captions, the designed gap between 1095 and 1170.
    const int valueLeft = captionWidth + pxX(this, 1170 - 1095);
    // A line at least 225 twips tall, taller when the font needs it.
    const int lineHeight = std::max(pxY(this, 225), fontMetrics().height());
    // The rows stand one line apart: a font taller than the designed rows
    // moves the lower ones down and makes the panel taller, never overlapping.
    auto rowTop = [&](int designTop) { return pxY(this, 30) + (designTop - 30) / 225 * lineHeight; };
    // The last row may take two lines: "Der angezeigt Artikel kann nicht gedruckt werden." is
    // wider than its room beside the info button in most fonts.
    m_info->setFixedHeight(std::max(pxY(this, 1230), rowTop(930) + 2 * lineHeight + pxY(this, 45)));
    // Builds a caption and an empty value label per row.
    for (const auto& row : rows) {
        // Caption text from UTF-8.
        auto* caption = new QLabel(QString::fromUtf8(row.caption), m_info);
        // Every caption shares the name Label1.
        caption->setObjectName(QStringLiteral("Label1"));
        // Captions align right against the values.
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Full caption column width, one line tall.
        caption->setGeometry(0, rowTop(row.top), captionWidth, lineHeight);
        // Value label, filled later.
        auto* value = new QLabel(m_info);
        // Named from the table so label() finds it.
        value->setObjectName(QString::fromLatin1(row.value));
        // Designed width, cut later to end before the info button.
        value->setGeometry(valueLeft, rowTop(row.top), pxX(this, row.width), lineHeight);
    }
    // Tip for the copies count.
    label(QStringLiteral("lblAusdrucke"))->setToolTip(QStringLiteral("Festgelegt vom Herausgeber des Artikels"));
    // Wraps, as the comment above explains.
    label(QStringLiteral("lblAusdrucke"))->setWordWrap(true);
    // Top-left so the two lines start at the row's top.
    label(QStringLiteral("lblAusdrucke"))->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines tall.
    label(QStringLiteral("lblAusdrucke"))->resize(label(QStringLiteral("lblAusdrucke"))->width(), 2 * lineHeight);
    // Update notice handed to UpdateController.
    m_update = createUpdateNotice(m_info);
    // Named for lookup.
    m_update->setObjectName(QStringLiteral("qmbUpdate"));
    // Fixed place in twips.
    m_update->setGeometry(pxX(this, 4080), pxY(this, 120), pxX(this, 615), pxY(this, 495));
    // Form information button.
    m_formInfo = new QPushButton(QStringLiteral("i"), m_info);
    // Named for lookup.
    m_formInfo->setObjectName(QStringLiteral("cmdFormInfo"));
    // Tip for the info button.
    m_formInfo->setToolTip(QStringLiteral("Informationen zum geladenen Formular (über Webseite des Herausgebers)"));
    // Fixed place in twips; the values below end before its left edge.
    m_formInfo->setGeometry(pxX(this, 5040), pxY(this, 360), pxX(this, 555), pxY(this, 765));
    // Disabled until other code enables it.
    m_formInfo->setEnabled(false);
    // The values end before the buttons beside them (their designed widths
    // reach under the form information button).
    for (const auto& row : rows) {
        // Assumed present: the loop above created each one.
        QLabel* value = label(QString::fromLatin1(row.value));
        // Width cut so each value ends 90 twips before the info button; a narrower designed width
        // stays.
        value->resize(std::min(value->width(), m_formInfo->x() - pxX(this, 90) - valueLeft), value->height());
    }
    // Older-version notice, created hidden and handed to VersionsController.
    m_vAktuell = new QPushButton(QStringLiteral("Dies ist eine ältere Formularversion!"), m_info);
    // Named for lookup.
    m_vAktuell->setObjectName(QStringLiteral("cmdVAktuell"));
    // Tip for the notice.
    m_vAktuell->setToolTip(QStringLiteral("Klicken, um zu aktualisieren"));
    // Fixed place in twips.
    m_vAktuell->move(pxX(this, 5160), pxY(this, 720));
    // Hidden until the version check shows it.
    m_vAktuell->hide();
    // m_versions is made after buildWindow, but these lambdas read it only at click time.
    connect(m_vAktuell, &QPushButton::clicked, this, [this] { m_versions->cmdVAktuell_Click(); });
    // Same late binding as above.
    connect(m_formInfo, &QPushButton::clicked, this, [this] { m_versions->mFormularInfo_Click(); });
    // Frame that holds the counter; pInfo_Resize keeps it at the right edge.
    m_counterFrame = new QWidget(m_info);
    // Named for lookup.
    m_counterFrame->setObjectName(QStringLiteral("frAnzahl"));
    // 5655 × 1215 twips.
    m_counterFrame->resize(pxX(this, 5655), pxY(this, 1215));
    // The counter's parts were measured for an 8-point face; it takes the
    // host's font as its own (the ambient font) when it is made.
    QFont counterFont = m_counterFrame->font();
    // 8 points.
    counterFont.setPointSizeF(8);
    // Applied to the frame before the counter exists.
    m_counterFrame->setFont(counterFont);
    // The counter inside the frame.
    m_counter = createFormsCounter(m_counterFrame);
    // Run right after creation, so the counter's events are connected before anything else uses
    // it.
    connectCounterEvents();
    // Named for lookup.
    m_counter->setObjectName(QStringLiteral("QMB_FormsCounter1"));
    // Online information label, kept at the right edge by pInfo_Resize.
    auto* online = new QLabel(m_info);
    // Named for lookup.
    online->setObjectName(QStringLiteral("lblOnlineInfo"));
    // 1365 × 240 twips.
    online->resize(pxX(this, 1365), pxY(this, 240));
    // The panel's resizes reach pInfo_Resize through the window's event filter.
    m_info->installEventFilter(this);
}

void mdfMain::pInfo_Resize()
{
    // Keeps the counter frame 6 px from the right edge, at the top.
    m_counterFrame->move(m_info->width() - m_counterFrame->width() - 6, 0);
    // Skipped when no label with that name exists.
    if (QLabel* online = label(QStringLiteral("lblOnlineInfo")))
        online->move(m_info->width() - online->width() - 6, pxY(this, 1000));
}

QLabel* mdfMain::label(const QString& name) const
{
    // The first label with that object name, or null when none has it.
    return findChild<QLabel*>(name);
}

// --- layout -----------------------------------------------------------------------

void mdfMain::pPDF_Resize()
{
    // Lays out the viewer panel's parts for its current size.
    QWidget* p = m_pdfPanel;
    // Panel width, used for centring.
    const int w = p->width();
    // Centred, 3 px from the top.
    m_disclaimer->move((w - m_disclaimer->width()) / 2, 3);
    // Centred horizontally; y is set below.
    m_logo0->move((w - m_logo0->width()) / 2, m_logo0->y());
    // Centred horizontally; y is set below.
    m_logo1->move((w - m_logo1->width()) / 2, m_logo1->y());
    // Logo heights.
    const int h0 = m_logo0->height();
    // Second logo's height.
    const int h1 = m_logo1->height();
    // Loading label's height.
    const int hL = m_loading->height();
    // Notice height.
    const int hC = m_disclaimer->height();
    // Centres the stack of all four heights and then skips the loading and notice heights. For
    // example a 600-px panel with heights 9, 77, 33 and 25 gives (600 − 144) / 2 + 58 = 286.
    const int top0 = (p->height() - h0 - h1 - hL - hC) / 2 + hL + hC;
    // First logo at that top.
    m_logo0->move(m_logo0->x(), top0);
    // Second logo one pixel below the first.
    m_logo1->move(m_logo1->x(), top0 + h0 + 1);
    // The version stands at the right end of its designed line, beside the
    // logos: the label takes only its text's width there, so it lies over neither.
    const int versionRight = (w + pxX(this, 6975)) / 2;
    // The text's width plus 4 px, but never wider than the band.
    const int versionWidth = std::min(pxX(this, 6975), m_version->fontMetrics().horizontalAdvance(m_version->text()) + 4);
    // Set 100 twips above the first logo's bottom.
    m_version->setGeometry(versionRight - versionWidth, top0 + h0 - pxY(this, 100), versionWidth, m_version->height());
    // Only x changes; the loading label keeps its y.
    m_loading->move((w - m_loading->width()) / 2, m_loading->y());
    // The container fills the panel: the panel has no border for which a
    // margin would have to be kept, so a margin showed as a bare strip.
    m_pdfControl->setGeometry(0, 0, w, p->height());
    // Lets the viewer take the container's new size.
    if (m_pdf)
        m_pdf->docMaximize();
    // After the view took its new size: a fitting zoom changes with it.
    if (m_pdf && m_pdf->DocIsLoaded())
        m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
    // Bottom-left of the container, raised above the viewer.
    m_locked->move(pxX(this, 60), m_pdfControl->height() - m_locked->height() - pxY(this, 30));
    // Above the viewer container.
    m_locked->raise();
    // Right edge at 640 twips down, raised likewise.
    m_localFormInfo->move(w - m_localFormInfo->width() - pxX(this, 30), pxY(this, 640));
    // Above the viewer container.
    m_localFormInfo->raise();
}

void mdfMain::SplitterReleased()
{
    // The list pane's width; value() gives 0 when the splitter reports no sizes.
    const int width = m_splitter->sizes().value(0);
    // Stored in twips and floored at 106 px; MDIForm_Activate reads it back with a default of
    // 1500.
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, QStringLiteral("FilesList"),
                       QString::number(twX(this, std::max(width, 106))));
}

void mdfMain::mStandardansicht_Click()
{
    // Both side panes come back.
    m_tree->show();
    // The info panel shows again.
    m_info->show();
    // Commands depend on which panes show.
    RefreshCommands();
    // The standard view is the one a form opens in: its page width.
    try {
        // Only a loaded document can change its zoom; errors are logged.
        if (m_pdf && m_pdf->DocIsLoaded())
            m_pdf->docZoomType(2);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Puts the zoom the viewer now has into the field.
    ShowZoom();
}

void mdfMain::mVollansicht_Click()
{
    // Toggles: from full view back to standard, otherwise into full view.
    if (inFullView())
        mStandardansicht_Click();
    else
        ShowViewerAlone();
}

void mdfMain::ShowViewerAlone()
{
    // Full view hides the list pane and the info panel.
    m_tree->hide();
    m_info->hide();
    // Commands follow the new view.
    RefreshCommands();
}

bool mdfMain::inFullView() const
{
    // Full view is read from the list pane alone.
    return m_tree->isHidden();
}

void mdfMain::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window only when the part with the focus has no use
    // for it (an open field editor takes it back to the field's value).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && inFullView()) {
        // Only a plain Escape in full view is taken here.
        mStandardansicht_Click();
        // Stops the key from going further.
        event->accept();
        return;
    }
    // Everything else goes the usual way.
    QMainWindow::keyPressEvent(event);
}

// --- surface ---------------------------------------------------------------------------

void mdfMain::DecideCommandsAgain()
{
    // Only refreshes the commands.
    RefreshCommands();
}

void mdfMain::SetPDFPrintButton()
{
    // Only refreshes the commands.
    RefreshCommands();
}

void mdfMain::ShowZert(bool transferRunning)
{
    // Runs under a run guard so closing waits until it ends.
    const platform::RunGuard run;
    // A running transfer is read by RefreshCommands.
    m_requestRunning = transferRunning;
    // Applies the new state.
    RefreshCommands();
    // Lets queued events run before the guard ends.
    run.letEventsRun();
}

void mdfMain::Enabled(bool enabled)
{
    // Enables or disables the whole window and its children.
    setEnabled(enabled);
}

void mdfMain::MousePointer(qint32 pointer)
{
    // Only 11 shows the wait cursor; any other value restores the default.
    if (pointer == 11)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

QString mdfMain::Caption() const
{
    // The window title.
    return windowTitle();
}

void mdfMain::Caption(const QString& caption)
{
    // Sets the window title.
    setWindowTitle(caption);
}

QList<FormsListRow> mdfMain::FormsListRows() const
{
    // A copy of the rows last given to SetFormsList.
    return m_rows;
}

void mdfMain::FillFormsList()
{
    // Fills the list for the current issuer and the command line; the rows arrive through
    // SetFormsList.
    modGen::FillFormsList(modGen::FormsListIssuer(), CommandLine);
}

void mdfMain::SetFormsList(const QList<FormsListRow>& rows)
{
    // The flag is cleared while the rows are rebuilt so clearing and resetting the current row
    // start no load.
    const bool restoring = m_restoringListIndex;
    // Cleared for the refill.
    m_restoringListIndex = false;
    // Kept for FormsListRows and markShownRow.
    m_rows = rows;
    // Removes all old rows.
    m_list->clear();
    // One item per row, in order.
    for (const FormsListRow& row : rows)
        m_list->addItem(row.text);
    // No current row after a refill.
    m_list->setCurrentRow(-1);
    // And no selection.
    m_list->clearSelection();
    // Restored before marking.
    m_restoringListIndex = restoring;
    // A refill (a login, a move, an update) keeps the shown form marked.
    markShownRow();
}

void mdfMain::markShownRow()
{
    // -1 stays when nothing is shown or no row matches.
    qint32 row = -1;
    // Only a shown document with a file name can be matched.
    if (m_shown.kind != ShownDocument::Kind::Nothing && !m_shown.file.isEmpty()) {
        // The shown file's info, compared to each row's.
        const QFileInfo shown(m_shown.file);
        // Stops at the first match.
        for (qsizetype k = 0; k < m_rows.size() && row < 0; ++k) {
            // Row path.
            const QString& path = m_rows.at(k).path;
            // Rows without a path or with another file name are skipped cheaply.
            if (path.isEmpty() || QFileInfo(path).fileName() != shown.fileName())
                continue;
            // Either the cleaned paths agree or QFileInfo says both are the same file.
            if (QDir::cleanPath(path) == QDir::cleanPath(m_shown.file) || QFileInfo(path) == shown)
                row = static_cast<qint32>(k);
        }
    }
    // Remembers the shown row, or -1.
    m_loadedListIndex = row;
    // Saved to restore after the mark.
    const bool restoring = m_restoringListIndex;
    // Set around the mark.
    m_restoringListIndex = true;
    // Selects the row, or clears the selection when -1.
    FormsListIndex(row);
    // Restored afterwards.
    m_restoringListIndex = restoring;
}

qint32 mdfMain::FormsListIndex() const
{
    // Reads the selection, not the current row, so a current row without a selection counts as -1.
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // -1 without a selection.
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void mdfMain::FormsListIndex(qint32 index)
{
    // The flag is cleared for this row change so the row-change handler starts no load.
    const bool restoring = m_restoringListIndex;
    // Cleared for the change.
    m_restoringListIndex = false;
    // Any index out of range, including -1, clears current row and selection.
    if (index < 0 || index >= m_list->count()) {
        // No current row.
        m_list->setCurrentRow(-1);
        // No selection.
        m_list->clearSelection();
    } else {
        // Making the row current also selects it in a single-selection list.
        m_list->setCurrentRow(index);
    }
    // Restores the caller's flag.
    m_restoringListIndex = restoring;
}

FormFileHeader mdfMain::CurrentFormHeader() const
{
    // An empty header while there is no viewer.
    return m_pdf ? m_pdf->CurrentFormHeader : FormFileHeader {};
}

QString mdfMain::lblCFerrovant() const
{
    // Notice text.
    return m_disclaimer->text();
}

void mdfMain::lblCFerrovant(const QString& caption)
{
    // Sets the notice text.
    m_disclaimer->setText(caption);
    // The whole text shows, however many lines this font needs.
    m_disclaimer->resize(m_disclaimer->width(),
                         std::max(pxY(this, 375), m_disclaimer->heightForWidth(m_disclaimer->width())));
    // Re-centres the panel's parts for the new height.
    pPDF_Resize();
}

void mdfMain::pPDFBackColor(qint32 colour)
{
    // Copy of the panel's palette.
    QPalette p = m_pdfPanel->palette();
    // The number is resolved through OleColor::toColor.
    p.setColor(QPalette::Window, OleColor::toColor(colour, p));
    // Applied to the viewer panel.
    m_pdfPanel->setPalette(p);
}

void mdfMain::OpenDialogFilter(const QString& filter)
{
    // Ignored while there is no viewer.
    if (m_pdf)
        m_pdf->OpenDialogFilter = filter;
}

void mdfMain::CheckOeffentlichMoeglich()
{
    // Counts users with a positive ID and a status above 50.
    qint32 active = 0;
    // All known users.
    for (const UserRecord& user : Users())
        if (user.UserID > 0 && user.AccountStatus > 50)
            ++active;
    // At most one such user gives true; two give false.
    m_counter->PrivatePublic(active <= 1);
}

void mdfMain::ShowNoFormLoaded()
{
    // The same message in the counter's slot 1.
    m_counter->MeldungShow(QStringLiteral("Kein Formular geladen."), 1);
    // And in slot 2.
    m_counter->MeldungShow(QStringLiteral("Kein Formular geladen."), 2);
}

// --- life cycle -------------------------------------------------------------------------

void mdfMain::MDIForm_Load()
{
    // The whole load runs under a run guard, so closing waits for it.
    const platform::RunGuard run;
    // Ads panel at the left edge; its y stays.
    m_ads->move(0, m_ads->y());
    // 140 px tall.
    m_ads->HeightPixel(140);
    // 100 px wide.
    m_ads->WidthPixel(100);
    // Both counter slots show that no form is loaded.
    ShowNoFormLoaded();
    // The counter's symbol settings follow.
    m_counter->AutoSymbolsSize(false);
    // Symbol numbers on.
    m_counter->SymbolNumbers(true);
    // Top symbol background.
    m_counter->BackColorTopSymbols(0xE0E0E0);
    // Bottom symbol background.
    m_counter->BackColorBottomSymbols(0xECECEC);
    // Symbol caption.
    m_counter->CaptionSymbol(QStringLiteral("l"));
    // Symbol font size.
    m_counter->FontSizeSymbols(19.5);
    // First symbol colour.
    m_counter->SymbolsColor1(192);
    // Second symbol colour.
    m_counter->SymbolsColor2(33023);
    // Third symbol colour.
    m_counter->SymbolsColor3(32768);
    // Colour of disabled symbols.
    m_counter->SymbolsColorDisabled(0xC0C0C0);
    // Bottom caption.
    m_counter->CaptionBottom(QStringLiteral("Client (PC)"));
    // Top caption.
    m_counter->CaptionTop(QStringLiteral("Kontingent"));
    // Fixed place in twips inside its frame.
    m_counter->setGeometry(pxX(this, 120), pxY(this, 120), pxX(this, 4815), pxY(this, 975));
    // Start screen text for the next step.
    frmStart::StartText(QStringLiteral("Banner initialisieren ..."));
    // A failure to set the pictures is logged and the load goes on.
    try {
        // Sets the window's pictures.
        modPicRessources::SetFormPictures(this);
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // The window keeps its built-in icon: no issuer brings one of its own.
    QString plz = Registry::GetSettingValue(ProgramSettings::PlParameter, CipherKeys::FileKey());
    // Copied because ShowAdPacks takes the issuer as its own argument.
    qint32 issuer = IssuerNumber;
    // Shows the ad packs from the data folder's adp folder inside the list pane.
    m_ads->ShowAdPacks(CipherKeys::FileKey(), DataPath + QStringLiteral("/adp"), issuer, 1, m_tree, nullptr, plz);
    // Sets the notice and relayouts the panel.
    lblCFerrovant(kDisclaimer);
    // No list row is loaded yet.
    m_loadedListIndex = -1;
    // Running version for the version label.
    m_version->setText(modFileOperationsPart2::RunningVersion());
    // Places the version beside the logos.
    pPDF_Resize();
    // Busy pointer held while the viewer starts; reset before the window shows.
    std::optional<platform::BusyPointer> busy(std::in_place);
    // Created before its signals are connected and before Initialize.
    m_pdf = std::make_unique<QMBPdf>();
    // Viewer errors.
    connect(m_pdf.get(), &QMBPdf::AcroError, this, &mdfMain::PDFqmb_AcroError);
    // Printing aborted.
    connect(m_pdf.get(), &QMBPdf::AcroPrintingAborted, this, &mdfMain::PDFqmb_AcroPrintingAborted);
    // Printing finished.
    connect(m_pdf.get(), &QMBPdf::AcroPrintingFinished, this, &mdfMain::PDFqmb_AcroPrintingFinished);
    // Paid prints handed.
    connect(m_pdf.get(), &QMBPdf::AcroPaidPrintsHanded, this, &mdfMain::PDFqmb_AcroPaidPrintsHanded);
    // Paid print handing.
    connect(m_pdf.get(), &QMBPdf::AcroPaidPrintHanding, this, &mdfMain::PDFqmb_AcroPaidPrintHanding);
    // Paid prints booking.
    connect(m_pdf.get(), &QMBPdf::AcroPaidPrintsBooking, this, &mdfMain::PDFqmb_AcroPaidPrintsBooking);
    // Next paid printout.
    connect(m_pdf.get(), &QMBPdf::AcroPaidPrintoutNext, this, &mdfMain::PDFqmb_AcroPaidPrintoutNext);
    // Each finished opening wires the new view and refreshes the page buttons.
    connect(m_pdf.get(), &QMBPdf::AcroOpeningFinished, this, &mdfMain::WatchViewer);
    // After closing the page buttons lose their lead.
    connect(m_pdf.get(), &QMBPdf::AcroClosingFinished, this, &mdfMain::RefreshPageButtons);
    // Runs the viewer inside the container.
    m_pdf->Initialize(m_pdfControl);
    // Asks the viewer to warn about modified documents.
    m_pdf->docShowModifiedWarning(true);
    // The page buttons show only when the version query succeeds; a failure skips the rest of this
    // block.
    try {
        // Version text as a number.
        const double version = m_pdf->appGetExeVersionInformation().toDouble();
        // The four page slots.
        for (int i = kFirstPageButton; i <= kLastPageButton; ++i)
            m_cmd[i]->setVisible(true);
        // Any version other than 6 hides the two overlays on the viewer.
        if (version != 6) {
            // Local info button hidden.
            m_localFormInfo->hide();
            // Lock hidden.
            m_locked->hide();
        }
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Lets MDIForm_Activate run its one-time part.
    m_activatedOnce = false;
    // Resets the file state.
    ResetFVF();
    // The open button follows the viewer now running.
    RefreshCommands();
    // A saved placement, kept on the window's screen.
    const qint32 savedWidth = itemNumber(ConfigItem::MainWindowWidth, 0);
    // Only a positive stored width restores the placement.
    if (savedWidth > 0) {
        // Stored values are twips and are converted back to pixels.
        QRect r(pxX(this, itemNumber(ConfigItem::MainWindowLeft, 0)), pxY(this, itemNumber(ConfigItem::MainWindowTop, 0)),
                pxX(this, savedWidth), pxY(this, itemNumber(ConfigItem::MainWindowHeight, 0)));
        // A size stored on a larger screen would put the window's edges off this one.
        r = platform::boundedToScreen(*this, r);
        // Place first.
        move(r.topLeft());
        // Then size.
        resize(r.size());
    } else {
        // The first start's size may exceed a small screen. The activation
        // fits the window anyway; shrinking it now, where the desktop leaves
        // it, spares painting the whole window twice.
        // Made now, the window learns its frame where the desktop tells it before showing.
        create();
        // Shrinks the designed size to the screen without moving the window.
        resize(platform::boundedToScreen(*this, QRect(pos(), size())).size());
    }
    // Sets the counter's private-or-public state from the users.
    CheckOeffentlichMoeglich();
    // Stored colour, 0 when none is stored.
    pPDFBackColor(itemNumber(ConfigItem::ViewerBackColour, 0));
    // Lets queued events run before the language check.
    run.letEventsRun();
    // The forms compute with German number formats.
    if (ReadViewerFacts(m_pdf.get()).languageLong != QLatin1String("Deutsch")) {
        // Lets events run before the info dialog.
        run.letEventsRun();
        // Opens the viewer information.
        mAcrobatInfo_Click();
    }
    // Busy pointer ends before the window shows.
    busy.reset();
    // The window appears.
    show();
    // Lets the first paint run.
    run.letEventsRun();
    // Trimmed before the empty check.
    StartFile = StartFile.trimmed();
    // With the manual-at-start setting (true when unset) and no start file, runs command 7.
    if (modFileOperationsPart2::configItem(ConfigItem::ShowManualAtStart, true).toBool() && StartFile.isEmpty())
        Cmd_Click(7);
}

void mdfMain::MDIForm_Activate(const modFileOperations::FormFileNames& listedAtStart)
{
    // Runs under a run guard.
    const platform::RunGuard run;
    // Only the first activation does the rest.
    if (m_activatedOnce)
        return;
    // The list popup hides on activation.
    m_listInfo->hide();
    // Fits the frame into the screen's available area.
    if (QScreen* screen = this->screen()) {
        // Screen area without the task bar.
        const QRect area = screen->availableGeometry();
        // Includes the window frame.
        QRect r = frameGeometry();
        // Left edge inside.
        if (r.left() < area.left())
            r.moveLeft(area.left());
        // Top edge inside.
        if (r.top() < area.top())
            r.moveTop(area.top());
        // A frame reaching past the right edge moves to the area's left edge.
        if (r.right() > area.right())
            r.moveLeft(area.left());
        // A frame reaching past the bottom moves to the area's top.
        if (r.bottom() > area.bottom())
            r.moveTop(area.top());
        // Moves the window to the fitted place.
        move(r.topLeft());
        // Too wide: shrinks to the area width minus the frame's thickness. For example a 1920-px
        // area and a frame 16 px wider than the client give 1904 px.
        if (r.width() > area.width())
            resize(area.width() - (frameGeometry().width() - width()), height());
        // Too tall: shrinks likewise by the frame's height.
        if (r.height() > area.height())
            resize(width(), area.height() - (frameGeometry().height() - height()));
    }
    // The list pane width stored by SplitterReleased, in twips; 1500 when none is stored.
    const QString files = Registry::GetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                                             QStringLiteral("FilesList"), QStringLiteral("1500"))
                              .toString();
    // Parse flag.
    bool ok = false;
    // Trimmed before parsing.
    const qint64 paneTwips = files.trimmed().toLongLong(&ok);
    // Text that does not parse, 0 or negatives leave the splitter as built.
    if (ok && paneTwips > 0) {
        // Converted to pixels and floored at 106 px.
        const int pane = std::max(pxX(this, static_cast<double>(paneTwips)), 106);
        // Falls back to the window's width when the splitter has no width yet.
        const int total = m_splitter->width() > 0 ? m_splitter->width() : width();
        // The viewer gets the rest, at least 1 px.
        m_splitter->setSizes({pane, std::max(total - pane, 1)});
    }
    // Set before the checks below, so a later activation skips them even when they end the
    // program.
    m_activatedOnce = true;

    // Locked users of this computer.
    qint32 lowest = 1000;
    // The lowest account status among the users decides.
    for (const UserRecord& user : Users())
        lowest = std::min<qint32>(lowest, user.AccountStatus);
    // Only a locked lowest status leads to the checks below.
    if (modDefinitions::AccountLocked(lowest)) {
        // With one user, asks whether to go on.
        if (Users().size() == 1) {
            // The locked user becomes the current user.
            LoginState::SetCurrentUser(Users().first());
            // The login state takes the user's status.
            LoginState::SetAccountStatus(CurrentUser().AccountStatus);
            // Yes/No question with a warning icon.
            const int answer = platform::MsgBox(
                QStringLiteral("Der einzige bisher auf diesem Computer angemeldete Benutzer wurde gesperrt. Formulare "
                               "können deshlab nur von neu angemeldeten Benutzern verwendet werden.\r\n\r\n"
                               "Möchten Sie fortfahren?"),
                platform::vbYesNo + platform::vbExclamation, QStringLiteral("Sicherheitshinweis"));
            // No ends the program at once.
            if (answer == platform::vbNo) {
                // Start screen closed.
                frmStart::Unload();
                // Ends the program.
                modMain::EndAtOnce();
            }
        } else {
            // With several users a login is required; QPointer reads null if the dialog is deleted
            // meanwhile.
            QPointer<frmLogin> dialog = new frmLogin;
            // Info label of the dialog.
            QLabel* info = dialog->lblInfo();
            // Text of the login hint.
            info->setText(QStringLiteral("Auf diesem Computer war ein Nutzer angemeldet, der inzwischen gesperrt "
                                         "wurde. Die Nutzung ist aus Sicherheitsgründen nur nach Login möglich."));
            // Palette for the red text.
            QPalette red = info->palette();
            // Colour through OleColor::toColor.
            red.setColor(QPalette::WindowText, OleColor::toColor(0xFF));
            // Applied to the hint.
            info->setPalette(red);
            // Blocks until the dialog closes.
            dialog->ShowModal();
            // The result is read before the dialog is deleted.
            const bool loggedIn = dialog->Result();
            // Deleting a null pointer does nothing.
            delete dialog.data();
            // A failed login ends the program.
            if (!loggedIn) {
                // OK-only critical message.
                platform::MsgBox(QStringLiteral("Keine gültige Anmeldung. Das Programm wird beendet."),
                                 platform::vbOKOnly + platform::vbCritical, QStringLiteral("Sicherheitshinweis"));
                // Start screen closed.
                frmStart::Unload();
                // Ends the program.
                modMain::EndAtOnce();
            }
            // The status of whoever is now current.
            LoginState::SetAccountStatus(CurrentUser().AccountStatus);
        }
    }
    // Applies the print and order block.
    BlockPrintAndOrder();
    // Start screen closed.
    frmStart::Unload();
    // Lets events run.
    run.letEventsRun();
    // The file named before the switches, or empty.
    const QString front = modMain::GetFileInFrontOfSwitches(CommandLine);
    // No start file.
    if (front.isEmpty()) {
        // Without the manual at start the empty panel shows instead of the viewer.
        if (!modFileOperationsPart2::configItem(ConfigItem::ShowManualAtStart, true).toBool()) {
            // Viewer container hidden.
            m_pdfControl->hide();
            // Panel shown.
            m_pdfPanel->show();
        }
    } else if (FVF().FileExists(front)) {
        // A failure reading the publishers is logged and the form still loads.
        try {
            // The start's names while the forms folder stays as it was then.
            const modFileOperations::LoadedPublishers loaded
                = modFileOperations::LoadVerlage(CurrentFormHeader(), &listedAtStart);
            // Sets the publishers menu when one came back.
            if (!loaded.menu.isEmpty())
                SetVerlagMenu(loaded.menu);
            // Refills the list when the forms changed.
            if (loaded.formsChanged)
                FillFormsList();
        } catch (const platform::RuntimeError& e) {
            // Logged with the method's name.
            platform::logCaught(e, Q_FUNC_INFO);
        }
        // Trimmed path.
        QString path = front.trimmed();
        // Loads the form.
        LoadForm(path, false);
        // Header of the form just loaded.
        const FormFileHeader header = CurrentFormHeader();
        // Publisher name from the header's publisher ID.
        label(QStringLiteral("lblVerlag"))->setText(modFileOperations::GetVerlagName(header.PublisherId));
        // Form name.
        label(QStringLiteral("lblFNummer"))->setText(header.FormName);
        // Form text.
        label(QStringLiteral("lblBezeichnung"))->setText(header.FormText);
        // Version check for the loaded form.
        CheckActualVersion_2();
    }
    // Shows the server's news.
    ShowNewsInfoHtml();
    // Default cursor on the window.
    unsetCursor();
    // And on the viewer container.
    m_pdfControl->unsetCursor();
    // Relayouts the panel.
    pPDF_Resize();
    // The no-form message shows once per run, and only without a loaded document.
    if (!m_noFormMessageShown && !(m_pdf && m_pdf->DocIsLoaded())) {
        // Both counter slots.
        ShowNoFormLoaded();
        // Shown once.
        m_noFormMessageShown = true;
    }
}

void mdfMain::closeEvent(QCloseEvent* event)
{
    // Set by the unload paths, so a close they start is accepted at once without asking again.
    if (m_closing) {
        // Accepted.
        event->accept();
        // Done.
        return;
    }
    // The run goes to its end, its bookings and log lines before the
    // program's last. The window system's close never gets here during a run
    // (the run holds it and hands it over once it has returned); a close asked
    // for by the program's own code waits the same way, from the event loop.
    if (platform::RunGuard::active()) {
        // Ignored for now.
        event->ignore();
        // Tries again once the run is idle, through the same checks.
        platform::RunGuard::whenIdle(this, [this] { close(); });
        // Done for now.
        return;
    }
    // A refused close leaves the window open.
    if (!MDIForm_QueryUnload()) {
        // Window stays.
        event->ignore();
        // Done.
        return;
    }
    // Set before the unload so a close from inside it is accepted at once.
    m_closing = true;
    // The unload steps.
    MDIForm_Unload();
    // Accepted.
    event->accept();
}

bool mdfMain::MDIForm_QueryUnload()
{
    // Runs under a run guard.
    const platform::RunGuard run;
    // The viewer's close of the document can refuse, which keeps the window open.
    if (m_pdf && !m_pdf->docClose(false, QString()))
        return false;
    // Loading label hidden.
    m_loading->hide();
    // A failing unlock is logged and closing goes on.
    try {
        // Only with a viewer.
        if (m_pdf)
            m_pdf->appUnlock(modFileOperationsPart2::configItem(ConfigItem::ProgramName, ProgramName).toString());
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Start screen shown for the ending.
    frmStart::Show();
    // Ending text.
    frmStart::StartText(QStringLiteral("Programm wird beendet ..."));
    // Window hidden.
    hide();
    // Lets events run.
    run.letEventsRun();
    // Silent setting.
    const QString silent = Registry::GetSettingValue(ProgramSettings::AutoFormSilent, QString());
    // At-start setting.
    const QString atStart = Registry::GetSettingValue(ProgramSettings::UpdateFormsAtStart, QString());
    // The update runs at the end only when the silent setting is 1 and the at-start setting is 0;
    // empty text parses as 0.
    if (silent.trimmed().toLongLong() == 1 && atStart.trimmed().toLongLong() == 0) {
        // Text for the update at the end.
        frmStart::StartText(QStringLiteral("Beenden mit Formularupdate ..."));
        // Set while the update runs.
        m_exitUpdateRunning = true;
        // The update clears the flag itself when it returns, however it ends.
        modMain::SyncFormsWithServer(false, false);
        // Cleared afterwards.
        m_exitUpdateRunning = false;
    }
    // List scroll hook removed.
    Processes::UnhookListScroll();
    // Closes every other visible top-level window except the start screen.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Skips this window and the start screen.
        if (w != this && w->objectName() != QLatin1String("frmStart") && w->isVisible())
            w->close();
    }
    // Lets those closes run.
    run.letEventsRun();
    // The close goes on.
    return true;
}

void mdfMain::MDIForm_Unload()
{
    // Unsaved bookings are saved first.
    SaveUnsavedBookingsAtClose();
    // An ads download going on behind the closed window could be cut by the
    // program's end and leave its part file in the ads folder.
    m_adsFetch.reset();
    // Stops its timer.
    if (m_adsFetchTimer)
        m_adsFetchTimer->stop();
    // Cancels any fetch running in the panel.
    if (m_ads)
        m_ads->CancelFetch();
    // Wait cursor while saving and closing.
    setCursor(Qt::WaitCursor);
    // Saves issuer, placement, system data and recent files while the window still has its real
    // geometry.
    KeepAtEnd();
    // Viewer container disabled.
    m_pdfControl->setEnabled(false);
    // Viewer container hidden.
    m_pdfControl->hide();
    // A failing viewer close is logged and unloading goes on.
    try {
        // Only with a viewer.
        if (m_pdf)
            m_pdf->appClose();
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Removes the temporary files listed under ~1r.
    FVF().TempFileListRemoveFiles(QStringLiteral("~1r"));
    // And those under ~2r.
    FVF().TempFileListRemoveFiles(QStringLiteral("~2r"));
    // Empties the temporary folder.
    modGen::EmptyTempFolder();
    // A failure to delete the shared temporary folder is logged.
    try {
        // Deletes the temporary folder for all users.
        clsSpecialFolders().DeleteAllUsersFerrovantTempDir();
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Program end in the log.
    modLog::WriteLog(modLog::logProgramEnd, -1, -1, -1, -1, QString(), 0, 0, QString());
    // Default cursor.
    unsetCursor();
    // Saves the running version.
    Registry::SaveSettingValue(QStringLiteral("Version"), modFileOperationsPart2::RunningVersion(), QString());
    // Start screen closed.
    frmStart::Unload();
}

void mdfMain::closeWithoutQuery()
{
    // Set first, so the close below skips MDIForm_QueryUnload.
    m_closing = true;
    // The unload steps.
    MDIForm_Unload();
    // Reaches closeEvent, which accepts because m_closing is set.
    close();
}

void mdfMain::noteToolbarStates()
{
    // Stores each button's enabled state as "1" or "0" in its Tag property.
    for (QToolButton* b : std::as_const(m_cmd))
        if (b)
            b->setProperty("Tag", b->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
}

void mdfMain::KeepAtEnd()
{
    // Only an issuer whose pictures exist can start the program again.
    const qint32 publisher = m_currentPublisherId;
    // Stored only for a positive issuer whose picture file exists in the data folder's system
    // folder.
    if (publisher >= 1
        && QFileInfo(DataPath + QStringLiteral("/system/") + QString::number(publisher) + QStringLiteral(".rrs")).isFile())
        Registry::SaveSettingValue(QStringLiteral("LastIssuer"), QString::number(publisher), QString());
    // Placement first.
    SaveWindowPlacement();
    // A failing save is logged.
    try {
        // Saves the system data.
        modFileOperationsPart2::SaveSystemData();
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Recent files last.
    SaveRecentFiles();
}

void mdfMain::SaveWindowPlacement()
{
    // A minimized, maximized or full-screen window stores nothing, so the saved values stay the
    // normal geometry.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // Stored in twips; MDIForm_Load reads them back through itemNumber.
    modFileOperationsPart2::setConfigItem(ConfigItem::MainWindowLeft, twX(this, pos().x()));
    // Top.
    modFileOperationsPart2::setConfigItem(ConfigItem::MainWindowTop, twY(this, pos().y()));
    // Height.
    modFileOperationsPart2::setConfigItem(ConfigItem::MainWindowHeight, twY(this, height()));
    // Width.
    modFileOperationsPart2::setConfigItem(ConfigItem::MainWindowWidth, twX(this, width()));
    // Saved right away; a failure is logged.
    try {
        // Saves the system data.
        modFileOperationsPart2::SaveSystemData();
    } catch (const platform::RuntimeError& e) {
        // Logged with the method's name.
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// --- login and server calls ---------------------------------------------------------

void mdfMain::SetLoginStatus(bool Active, const QString& Name, const QString& Vorname)
{
    // The login state updates its labels.
    m_login->SetLoginStatus(Active, Name, Vorname);
    // A login brings the account's status, which may lock printing and ordering.
    RefreshCommands();
}

bool mdfMain::DoLogin()
{
    // Delegated to the login state.
    return m_login->DoLogin();
}

void mdfMain::UserPasswordRequest(const QString& UserName)
{
    // Delegated to the server calls.
    m_serverCalls->UserPasswordRequest(UserName);
}

void mdfMain::ShowNewsInfoHtml()
{
    // Delegated to the server calls.
    m_serverCalls->ShowNewsInfoHtml();
}

qint32 mdfMain::CurrentFormID() const
{
    // The form ID of the shown document.
    return m_shown.formId;
}

void mdfMain::PrivatePublic(bool value)
{
    // Sets the counter.
    m_counter->PrivatePublic(value);
}

void mdfMain::msUserPasswordRequest_Click()
{
    // Delegated to the server calls.
    m_serverCalls->msUserPasswordRequest_Click();
}

void mdfMain::mShowKontingent_Click()
{
    // Delegated to the server calls.
    m_serverCalls->mShowKontingent_Click();
}

void mdfMain::msStatistics_Click()
{
    // Delegated to the server calls.
    m_serverCalls->msStatistics_Click();
}

void mdfMain::msLoginDataDelete_Click()
{
    // Delegated to the login state.
    m_login->msLoginDataDelete_Click();
}

void mdfMain::m_ChangeLoginStatus_Click()
{
    // Delegated to the login state.
    m_login->m_ChangeLoginStatus_Click();
}

void mdfMain::mBeenden_Click()
{
    // Goes through closeEvent and its checks.
    close();
}

// --- what the forms reconciliation uses --------------------------------------------

void mdfMain::LoginTimerEnabled(bool enabled)
{
    // Does nothing without a login state or timer.
    if (m_login && m_login->timerLogin()) {
        // The timer runs only while somebody is logged in.
        if (enabled && !modDefinitions::LoginUserName.isEmpty())
            m_login->timerLogin()->start();
        else
            m_login->timerLogin()->stop();
    }
}

void mdfMain::lstFormsEnabled(bool enabled)
{
    // Does nothing without the list.
    if (m_list)
        m_list->setEnabled(enabled);
}

void mdfMain::ExitUpdateRunning(bool value)
{
    // Only stores the flag; MDIForm_QueryUnload sets it too.
    m_exitUpdateRunning = value;
}

void mdfMain::CurrentPublisherId(qint32 id)
{
    // Read by KeepAtEnd to store the last issuer.
    m_currentPublisherId = id;
}

bool mdfMain::CounterPrivatePublic() const
{
    // True while there is no counter.
    return m_counter ? m_counter->PrivatePublic() : true;
}

void mdfMain::CountKontingent(qint32 value)
{
    // Ignored without a counter.
    if (m_counter)
        m_counter->CountKontingent(value);
}

qint32 mdfMain::CurrentPublisherId() const
{
    // Last stored publisher ID.
    return m_currentPublisherId;
}

QString mdfMain::CurrentFormNumber() const
{
    // Stored form number.
    return m_currentFormNumber;
}

// The form labels' captions, for the order dialog.
QString mdfMain::lblVerlag() const
{
    // Empty when the label is missing.
    const QLabel* l = label(QStringLiteral("lblVerlag"));
    // Label text.
    return l ? l->text() : QString();
}

QString mdfMain::lblFNummer() const
{
    // Empty when the label is missing.
    const QLabel* l = label(QStringLiteral("lblFNummer"));
    // Label text.
    return l ? l->text() : QString();
}

QString mdfMain::lblBezeichnung() const
{
    // Empty when the label is missing.
    const QLabel* l = label(QStringLiteral("lblBezeichnung"));
    // Label text.
    return l ? l->text() : QString();
}

QString mdfMain::lblBezeichnungToolTip() const
{
    // Reads the tool tip, not the text.
    const QLabel* l = label(QStringLiteral("lblBezeichnung"));
    // Tool tip.
    return l ? l->toolTip() : QString();
}

QString mdfMain::lblEP() const
{
    // Empty when the label is missing.
    const QLabel* l = label(QStringLiteral("lblEP"));
    // Label text.
    return l ? l->text() : QString();
}

// --- program update ----------------------------------------------------------------

void mdfMain::msUpdate(bool Visible, const QString& Caption)
{
    // Delegated to the update controller.
    m_updateController->msUpdate(Visible, Caption);
}

void mdfMain::lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor)
{
    // Delegated to the update controller, which owns the update label.
    m_updateController->lblUpdateInfo(Visible, Caption, Tag, BackColor);
}
