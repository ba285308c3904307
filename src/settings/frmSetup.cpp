/*
 * Builds the settings dialog: six tabbed pages plus three hidden ones. On opening it fills them
 * from configuration items, registry settings and the INI file, and it writes everything back when
 * Save is pressed. The constructor runs buildWindow, which creates every control, then Form_Load,
 * whose reads each run inside step so that one failing read leaves only its own controls
 * untouched. The update page's controls are tied together through optAutoFormUpdate_Click and
 * SetDays. The time-out boxes are checked by FocusCheck when they lose focus and checked again in
 * cmdSave_Click. The folder members carry the current choice between the browse and standard
 * buttons and saving, and m_textBlocksFileAtOpening lets saving move the text-block file from
 * where it was when the dialog opened.
 */
#include "settings/frmSetup.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/ProductFolders.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/FocusCheck.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "settings/SetupRules.h"
#include "settings/TextBlockMove.h"
#include "startup/Processes.h"
#include "startup/ProcessesIni.h"
#include "startup/Registry.h"
#include "startup/modGen.h"
#include "startup/modGetFolder.h"
#include "startup/modMain.h"
#include "viewer/ViewerApp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>
#include <functional>

// With a default level of QtInfoMsg, the qCDebug messages of skipped steps and INI write failures
// are dropped unless debug output for this category is switched on.
Q_LOGGING_CATEGORY(lcSetup, "ferrovant.settings.setup", QtInfoMsg)

namespace {

using SetupRules::Timeout;

// Appended to a newly browsed text-block folder, so choosing a folder always names this file in
// it.
const QString TextBlockName = QStringLiteral("bst.fvb");

// The day count's up-down control: only its arrows show (the number is the
// label beside it), so it asks for the room of its arrows, not of a number.
class ArrowsSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Lays the spin box out in a 200-pixel-wide trial rectangle at its natural height and asks the
    // style where the up arrow begins. From that point to the right edge is the width of the
    // arrows, and a frame width is added on each side. For example, if the arrow starts at 184,
    // the hint is 16 plus two frame widths.
    QSize sizeHint() const override
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const int height = QSpinBox::sizeHint().height();
        option.rect = QRect(0, 0, 200, height);
        const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
        return QSize(option.rect.width() - up.left() + 2 * style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth), height);
    }
    // The minimum equals the hint, so a layout cannot squeeze the arrows narrower than they are
    // drawn.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// cleanPath collapses the doubled slash that appears when DataPath already ends in one, and it
// also resolves "." and ".." parts.
QString dataFolder(const QString& relative) { return QDir::cleanPath(DataPath + QLatin1Char('/') + relative); }
QString defaultTextBlocksFile() { return dataFolder(QStringLiteral("Fvs/bst.fvb")); }
QString defaultTemplateFolder() { return dataFolder(ProductFolders::Forms + QStringLiteral("/Tpl")); }
QString defaultOwnFormsFolder() { return dataFolder(ProductFolders::Forms + QStringLiteral("/EigeneFormulare")); }

using modFileOperationsPart2::configText;

/// A colour item of the forms list as a 32-bit number; none when missing or no number.
std::optional<qint32> itemNumber(ConfigItem item)
{
    // A missing item gives no number instead of 0, so SelectedColour and ColourOf can tell "unset"
    // apart from a stored zero.
    const QVariant value = modFileOperationsPart2::configItem(item);
    if (clsDataCollection::IsMissing(value))
        return std::nullopt;
    bool ok = false;
    // The value is read as 64 bits and then narrowed to qint32, so only its low 32 bits are kept.
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return qint32(n);
}

// Registry values are read with an empty default, so an unset setting reaches the parsers below as
// an empty text.
QString setting(const QString& name) { return Registry::GetSettingValue(name, QString()); }
void saveSetting(const QString& name, const QString& value) { Registry::SaveSettingValue(name, value, QString()); }

qint32 leadingWholeNumber(const QString& text)
{
    // Takes the number at the start of the text and rounds it to a 32-bit integer. The interval,
    // the update flags and the check-box values are all read this way.
    return platform::roundToInt32(platform::leadingNumber(text));
}

/// A step of opening or of a standard button that fails leaves its controls as
/// they were and the next step runs.
void step(const std::function<void()>& body)
{
    // Only std::exception is caught here, for example the RuntimeError thrown by setCheck. The
    // failure is logged at debug level, and the caller's next step still runs.
    try {
        body();
    } catch (const std::exception& error) {
        qCDebug(lcSetup) << "settings step skipped:" << error.what();
    }
}

/// A check box's number: 0 unchecked, 1 checked; any other number is no check-box value.
void setCheck(QCheckBox* box, const QString& text)
{
    // Rounding happens first, so any text rounding to 0 or 1 is accepted. A stored "2" throws, and
    // within step that leaves the box as it was built.
    const qint32 n = leadingWholeNumber(text);
    if (n != 0 && n != 1)
        throw platform::RuntimeError(380, QStringLiteral("Ungültiger Eigenschaftswert"));
    box->setChecked(n == 1);
}

/// Lets only digits and backspace through, as the time-out boxes want, and no
/// more typed digits than `limit` (0: any number). The limit is kept here, not
/// as the box's maximum length: Qt would cut a stored value the program shows.
class DigitsOnly final : public QObject {
public:
    // The limit is fixed per box when the filter is installed in buildHiddenPages.
    DigitsOnly(int limit, QObject* parent) : QObject(parent), m_limit(limit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses are looked at. Keys with empty or non-printable text, such as
        // backspace, Delete and the arrow keys, always pass on to the box.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).isPrint()) {
                const QChar c = text.at(0);
                // Returning true swallows the key, so a printable non-digit such as a letter or a
                // minus sign never reaches the box.
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return true;
                const auto* box = qobject_cast<QLineEdit*>(watched);
                // The selection is subtracted because typing replaces it. With a limit of 2, a box
                // holding "15" with all of it selected still takes a digit, while the same box
                // with nothing selected refuses a third one.
                if (m_limit > 0 && box && box->text().size() - box->selectedText().size() >= m_limit)
                    return true;
            }
        }
        // Everything not swallowed above goes through the normal QObject handling, so the box sees
        // the key as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    int m_limit;
};

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* pathLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The framed, selectable label shows the chosen folder. It wraps long paths, and the user can
    // copy the path even though it cannot be edited.
    label->setFrameShape(QFrame::StyledPanel);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(360);
    return label;
}

QLineEdit* readOnlyBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    // The base colour is set to the window colour, so the read-only box looks unlike the editable
    // time-out boxes.
    QPalette grey = box->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    box->setPalette(grey);
    return box;
}

QPushButton* standardButton(QWidget* parent)
{
    auto* button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-undo")),
                                   QStringLiteral("Standard-Speicherort"), parent);
    // Marked with FocusCheck::passFreely, as are the cancel, reset and standard buttons elsewhere
    // in this dialog.
    platform::FocusCheck::passFreely(button);
    return button;
}

// %1 is filled with what the page's folder holds, so the three folder pages share one note.
const QString NoteText = QStringLiteral(
    "Diese Funktion ist hilfreich, um mehreren Benutzern in einem Netzwerk den Zugrif auf die %1 zu ermöglichen. "
    "Beachten Sie bitte Ihre Zugriffsrechte.");

// A 12-by-12 framed swatch in the given OLE colour, shown beside the two update check boxes.
QWidget* square(qint32 ole, QWidget* parent)
{
    auto* box = new QLabel(parent);
    box->setFixedSize(12, 12);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, OleColor::toColor(ole));
    box->setPalette(palette);
    box->setFrameShape(QFrame::Box);
    return box;
}

} // namespace

// Controls must exist before Form_Load writes into them, and the window is fitted only after
// loading so that the loaded paths and values count toward its size.
frmSetup::frmSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    buildWindow();
    Form_Load();
    platform::fitWindowToContents(*this);
}

frmSetup::~frmSetup() = default;

// The dialog lives on the stack and is destroyed when the modal run returns, so nothing outlives a
// single showing.
void frmSetup::Show(QWidget* parent)
{
    frmSetup dialog(parent);
    platform::execModal(dialog);
}

// --- building ----------------------------------------------------------------

void frmSetup::buildWindow()
{
    lblHeader = new QLabel(QStringLiteral("Grundeinstellungen"), this);
    lblHeader0 = new QLabel(this);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    // The header font is bold and 1.3 times the dialog's own point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblHeader->setFont(bold);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderBand"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(lblHeader);
    headerLayout->addWidget(lblHeader0, 1);

    TabStrip1 = new QTabBar(this);
    Pages = new QStackedWidget(this);
    struct Tab {
        const char* caption;
        const char* toolTip;
    };
    // Tab i and page FrameSetup[i] share index i. The currentChanged connection relies on that to
    // show the page that matches the selected tab.
    const Tab tabs[6] = {
        {"Textbausteine", "Speicherort Ferrovant Textbausteine"},
        {"Formularvorlagen", "Speicherort Ferrovant-Formularvorlagen"},
        {"Zeiteinstellungen", "Login und Web-Timeout"},
        {"Supportinformationen", "Erlaubte Informationen"},
        {"Formular-Updates", "Automatische Updates einstellen"},
        {"Eigene Formulare", "Speicherort eigener PDF-Formulare"},
    };
    FrameSetup[0] = buildTextBlocksPage();
    FrameSetup[1] = buildTemplatesPage();
    FrameSetup[2] = buildTimeoutsPage();
    FrameSetup[3] = buildSupportPage();
    FrameSetup[4] = buildUpdatesPage();
    FrameSetup[5] = buildOwnFormsPage();
    for (int i = 0; i < 6; ++i) {
        TabStrip1->addTab(QString::fromUtf8(tabs[i].caption));
        TabStrip1->setTabToolTip(i, QString::fromUtf8(tabs[i].toolTip));
        Pages->addWidget(FrameSetup[i]);
    }
    connect(TabStrip1, &QTabBar::currentChanged, Pages, &QStackedWidget::setCurrentIndex);
    // The hidden pages are built after the visible ones, so they take no tab and no place in
    // Pages.
    buildHiddenPages();

    chkHandbuch = new QCheckBox(QStringLiteral("&Handbuch beim Start immer laden"), this);
    cmdAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cmdSave = new QPushButton(QStringLiteral("&Speichern"), this);
    // With auto-default off on both buttons, pressing Enter in a box does not press Save or Abort
    // through default-button handling.
    cmdSave->setAutoDefault(false);
    cmdAbort->setAutoDefault(false);
    platform::FocusCheck::passFreely(cmdAbort);
    // Escape rejects the dialog, as the cancel button does.
    connect(cmdAbort, &QPushButton::clicked, this, &QDialog::reject);
    // Save accepts the dialog only from within cmdSave_Click, after its checks pass.
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkHandbuch);
    bottom->addStretch();
    bottom->addWidget(cmdAbort);
    bottom->addWidget(cmdSave);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(TabStrip1);
    // The tallest page scrolls on a small screen; the tabs and the buttons stay in sight.
    layout->addWidget(new platform::FittingScrollArea(Pages, this), 1);
    layout->addLayout(bottom);
}

QGroupBox* frmSetup::buildTextBlocksPage()
{
    // The label shows the folder and the read-only box the full file path. Saving uses the box's
    // text, and the label follows the folder member.
    auto* page = new QGroupBox(QStringLiteral("Speicherort der Textbausteine "), this);
    lblTXPath = pathLabel(page);
    txBSFolder = readOnlyBox(page);
    cmdTxPath = new QPushButton(QStringLiteral("..."), page);
    cmdBSStandard = standardButton(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Pfad der Textbausteine:"), page), 0, 0);
    grid->addWidget(lblTXPath, 0, 1);
    grid->addWidget(cmdTxPath, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Textbausteindatei:"), page), 1, 0);
    grid->addWidget(txBSFolder, 1, 1, 1, 2);
    // Resets both the file and the folder to the data-folder defaults.
    grid->addWidget(cmdBSStandard, 2, 1, Qt::AlignLeft);
    grid->addWidget(note(NoteText.arg(QStringLiteral("selben Textbausteine")), page), 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    connect(cmdTxPath, &QPushButton::clicked, this, [this] { cmdTxPath_Click(); });
    connect(cmdBSStandard, &QPushButton::clicked, this, [this] { cmdBSStandard_Click(); });
    return page;
}

QGroupBox* frmSetup::buildTemplatesPage()
{
    // The label and the box both show the folder. The box's text, cleaned in cmdTemplates_Click,
    // is what saving writes.
    auto* page = new QGroupBox(QStringLiteral("Speicherort der Formularvorlagen "), this);
    lblTXTemplates = pathLabel(page);
    txTemplateFolder = readOnlyBox(page);
    cmdTemplates = new QPushButton(QStringLiteral("..."), page);
    cmdTemplateStandard = standardButton(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Pfad der Formularvorlagen:"), page), 0, 0);
    grid->addWidget(lblTXTemplates, 0, 1);
    grid->addWidget(cmdTemplates, 0, 2);
    grid->addWidget(txTemplateFolder, 1, 1, 1, 2);
    grid->addWidget(cmdTemplateStandard, 2, 1, Qt::AlignLeft);
    grid->addWidget(note(NoteText.arg(QStringLiteral("selben  Formularvorlagen")), page), 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    connect(cmdTemplates, &QPushButton::clicked, this, [this] { cmdTemplates_Click(); });
    connect(cmdTemplateStandard, &QPushButton::clicked, this, [this] { cmdTemplateStandard_Click(); });
    return page;
}

QGroupBox* frmSetup::buildTimeoutsPage()
{
    auto* page = new QGroupBox(QStringLiteral("Timeouts "), this);
    auto* grid = new QGridLayout(page);
    // Two rows: index 0 is login validity and index 1 is the web time-out. The range text in the
    // third column is reused in the error message of txSetup_Validate.
    const char* captions[2] = {"&Login Gültigkeitsdauer:", "&Web-Timeout:"};
    const char* ranges[2] = {"(0 - 60 Minuten)", "(30 - 600 Sekunden)"};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txSetup[i] = new QLineEdit(page);
        txSetup[i]->setFixedWidth(60);
        label->setBuddy(txSetup[i]);
        lblSetup[i] = new QLabel(QString::fromUtf8(ranges[i]), page);
        grid->addWidget(label, i, 0);
        grid->addWidget(txSetup[i], i, 1);
        grid->addWidget(lblSetup[i], i, 2);
        // Each box is tied to its own index, so the validator knows which range applies.
        platform::FocusCheck::attach(txSetup[i], [this, i] { return txSetup_Validate(i); });
    }
    cmdTimeout = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-undo")),
                                 QStringLiteral("Rücksetzen auf &Standardwerte"), page);
    platform::FocusCheck::passFreely(cmdTimeout);
    grid->addWidget(cmdTimeout, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(3, 1);
    // These are the same values SaveTimeouts falls back to when a box does not hold a whole
    // number.
    connect(cmdTimeout, &QPushButton::clicked, this, [this] {
        txSetup[0]->setText(QStringLiteral("15"));
        txSetup[1]->setText(QStringLiteral("180"));
    });
    return page;
}

QGroupBox* frmSetup::buildSupportPage()
{
    auto* page = new QGroupBox(QStringLiteral("Erlaubnis für Supportinformationen"), this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(note(QStringLiteral("Hier können Sie einstellen, welche Informationen bei Internet-Aktionen an den "
                                        "Ferrovant-Server gesendet werden dürfen. Diese Informationen werden nur für "
                                        "den Support-Fall oder als Information für neue verfügbare Updates verwendet "
                                        "und erleichtern im Notfall die Hilfestellung."),
                         page),
                    0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Erlaubte Informationen:"), page), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Derzeitiger Wert:"), page), 1, 1);
    // Row 0 has an empty caption because its check box is hidden and a plain label takes its
    // place.
    const char* captions[7] = {"",
                               "PDF-Viewer-Version",
                               "Betriebssystem-Version",
                               "Browser-Version (entfällt unter Linux)",
                               "Installationspfad",
                               "Name des Computers",
                               "Name des Benutzers"};
    // One fixed background colour is shared by every check box and value label, so the seven rows
    // read as one block.
    const QColor back = OleColor::toColor(qint32(0xFFC0C0));
    for (int i = 0; i < 7; ++i) {
        chkErlaubnis[i] = new QCheckBox(QString::fromUtf8(captions[i]), page);
        lblInfoWert[i] = new QLabel(page);
        lblInfoWert[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QWidget* w : {static_cast<QWidget*>(chkErlaubnis[i]), static_cast<QWidget*>(lblInfoWert[i])}) {
            w->setAutoFillBackground(true);
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, back);
            w->setPalette(palette);
        }
        if (i == 0) {
            // The version is always sent: its box is never shown, only its row.
            chkErlaubnis[0]->setEnabled(false);
            chkErlaubnis[0]->setVisible(false);
            auto* row = new QLabel(QStringLiteral("      Ferrovant-Version"), page);
            grid->addWidget(row, 2, 0);
        } else {
            grid->addWidget(chkErlaubnis[i], 2 + i, 0);
        }
        // Rows start at 2 because rows 0 and 1 hold the note and the column headings.
        grid->addWidget(lblInfoWert[i], 2 + i, 1);
    }
    // Row 9 follows the last information row, which is row 8, and takes up any spare height.
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QGroupBox* frmSetup::buildUpdatesPage()
{
    auto* page = new QGroupBox(QStringLiteral("Einstellung für automatsiche Formular-Updates"), this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(note(QStringLiteral(
                               "Entscheiden Sie hier, ob automatisch nach neuen Formularen oder Formularversionen "
                               "gesucht werden soll. Sie können diese dann automatisch im Hintergrund installieren "
                               "lassen. Der Zugrif auf das Internet erfolgt nur im Zusammenhang mit anderen "
                               "Funktionen, die auf das Internet zugreifen."),
                           page));
    // The two sub-check boxes sit between the two radio buttons and start disabled until automatic
    // updates are chosen.
    optAutoFormUpdate[0] = new QRadioButton(QStringLiteral("Automatische Formular-Updates durchführen"), page);
    optAutoFormUpdate[1] = new QRadioButton(QStringLiteral("Keine automatischen Formular-Updates durchführen"), page);
    optAutoFormUpdate[1]->setToolTip(
        QStringLiteral("Formular-Updates müssen manuell ausgelöst werden, wenn diese Option gewählt wird"));
    chkAutoFormUpdate[0] = new QCheckBox(QStringLiteral("Nur bereits vorhandene Formular aktualisieren"), page);
    chkAutoFormUpdate[1] = new QCheckBox(QStringLiteral("Neue Formulare automatisch laden"), page);
    const qint32 squares[2] = {qint32(0xFF8080), qint32(0x8080FF)};
    layout->addWidget(optAutoFormUpdate[0]);
    for (int i = 0; i < 2; ++i) {
        chkAutoFormUpdate[i]->setEnabled(false);
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        row->addWidget(square(squares[i], page));
        row->addWidget(chkAutoFormUpdate[i]);
        row->addStretch();
        layout->addLayout(row);
        // The clicked signal fires only on user action and not on setChecked, so the code in
        // optAutoFormUpdate_Click that checks or clears these boxes does not re-enter
        // chkAutoFormUpdate_Click.
        connect(chkAutoFormUpdate[i], &QCheckBox::clicked, this, [this] { chkAutoFormUpdate_Click(); });
    }
    layout->addWidget(optAutoFormUpdate[1]);
    for (int i = 0; i < 2; ++i)
        connect(optAutoFormUpdate[i], &QRadioButton::clicked, this, [this, i] { optAutoFormUpdate_Click(i); });

    // Radio buttons are exclusive only among siblings with the same parent. Putting the start and
    // end options in Frame2 keeps them apart from the two automatic-update options on the page.
    Frame2 = new QGroupBox(page);
    auto* frame2 = new QVBoxLayout(Frame2);
    OptFormUpdateStart[0] = new QRadioButton(QStringLiteral("Formularupdate beim Programmstart (Start langsamer)"), Frame2);
    OptFormUpdateStart[1] = new QRadioButton(QStringLiteral("Formularupdate beim Programmende"), Frame2);
    frame2->addWidget(OptFormUpdateStart[0]);
    frame2->addWidget(OptFormUpdateStart[1]);
    layout->addWidget(Frame2);

    chkSilentFormUpdate = new QCheckBox(QStringLiteral("Formularupdates immer ausführen"), page);
    chkSilentFormUpdate->setToolTip(QStringLiteral("Dies ist bei schneller Internet-Verbindung sinnvoll"));
    layout->addWidget(chkSilentFormUpdate);
    // toggled fires on setChecked as well, so Frame1 also hides when loading or
    // optAutoFormUpdate_Click checks the box. Frame1 is read only when the signal fires, and it is
    // assigned before anything can toggle the box.
    connect(chkSilentFormUpdate, &QCheckBox::toggled, this, [this](bool on) { Frame1->setVisible(!on); });

    Frame1 = new QGroupBox(QStringLiteral("Widerholung von Formular-Updates"), page);
    auto* frame1 = new QGridLayout(Frame1);
    lbltx1 = new QLabel(QStringLiteral("Das Programm soll nach der hier angegebenen Anzahl von Tagen eine neue "
                                       "Prüfung vorschlagen:"),
                        Frame1);
    lbltx1->setWordWrap(true);
    // lblDays shows the number; UDDays only steps it. The starting value of 7 matches the spin box
    // below.
    lblDays = new QLabel(QStringLiteral("7"), Frame1);
    lblDays->setFrameShape(QFrame::Box);
    lblDays->setAlignment(Qt::AlignCenter);
    lblDays->setMinimumWidth(40);
    lblDays->setToolTip(QStringLiteral("Interval (Tage)"));
    UDDays = new ArrowsSpinBox(Frame1);
    // The range is 0 to 365 days. SetDays widens the maximum for a larger stored interval.
    UDDays->setRange(0, 365);
    UDDays->setSingleStep(1);
    UDDays->setValue(7);
    UDDays->setToolTip(QStringLiteral("Einstellung der Tage"));
    // Only its arrows show: the number is the label beside it.
    UDDays->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UDDays->setFixedSize(UDDays->sizeHint());
    // Transparent text hides the spin box's own number, which would otherwise show through the
    // narrow field beside the arrows.
    UDDays->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; "
                                         "selection-background-color: transparent; }"));
    // valueChanged carries the arrow steps into SetDays, which updates the label and the date.
    connect(UDDays, &QSpinBox::valueChanged, this, [this](int days) { SetDays(days); });
    lbltx2 = new QLabel(QStringLiteral("Nächste Prüfung frühestens am:"), Frame1);
    // A placeholder until SetDays or the stored date replaces it while loading.
    lblDatum = new QLabel(QStringLiteral("00.00.00"), Frame1);
    frame1->addWidget(lbltx1, 0, 0, 1, 3);
    auto* days = new QHBoxLayout;
    days->addWidget(lblDays);
    days->addWidget(UDDays);
    days->addStretch();
    frame1->addLayout(days, 1, 0);
    frame1->addWidget(lbltx2, 2, 0);
    frame1->addWidget(lblDatum, 2, 1);
    frame1->setColumnStretch(2, 1);
    layout->addWidget(Frame1);

    chkKontingent = new QCheckBox(QStringLiteral("Beim Laden eines Formulars immer das Kontingent abfragen"), page);
    layout->addWidget(chkKontingent);
    cmdStandard = new QPushButton(QStringLiteral("Vorgeschlagene Standardeinstellung"), page);
    platform::FocusCheck::passFreely(cmdStandard);
    layout->addWidget(cmdStandard, 0, Qt::AlignLeft);
    connect(cmdStandard, &QPushButton::clicked, this, [this] { cmdStandard_Click(); });
    layout->addStretch();
    return page;
}

QGroupBox* frmSetup::buildOwnFormsPage()
{
    auto* page = new QGroupBox(QStringLiteral("Speicherort der eigenen PDF-Formulare"), this);
    lbl_PdfFormulare = pathLabel(page);
    cmdOwnFormsPath = new QPushButton(QStringLiteral("..."), page);
    cmdPdfForms = standardButton(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Pfad der eigenen PDF-Formulare"), page), 0, 0);
    grid->addWidget(lbl_PdfFormulare, 0, 1);
    grid->addWidget(cmdOwnFormsPath, 0, 2);
    grid->addWidget(cmdPdfForms, 1, 1, Qt::AlignLeft);
    grid->addWidget(note(NoteText.arg(QStringLiteral("selben eigenen PDF-Formulare")), page), 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    connect(cmdOwnFormsPath, &QPushButton::clicked, this, [this] { cmdOwnFormsPath_Click(); });
    connect(cmdPdfForms, &QPushButton::clicked, this, [this] { cmdPdfForms_Click(); });
    return page;
}

void frmSetup::buildHiddenPages()
{
    // Pages that belong to the window but that no tab brings forward: their
    // values are read and written back all the same.
    auto* reader = new QGroupBox(QStringLiteral("Reader suchen"), this);
    txReader = new QLineEdit(reader);
    optReaderManuell[0] = new QRadioButton(QStringLiteral("&Standard-Reader"), reader);
    optReaderManuell[1] = new QRadioButton(QStringLiteral("&Manuelle Reader-Auswahl"), reader);
    // The hidden groups are kept in FrameSetup at indices apart from the six tab pages. Their
    // controls are still read at opening and written when saving.
    FrameSetup[50] = reader;

    auto* program = new QGroupBox(QStringLiteral("Programm "), this);
    new QLabel(QStringLiteral("Programm zum öffnen der &Umsatztübersicht:"), program);
    txSetup[2] = new QLineEdit(program);
    FrameSetup[8] = program;

    auto* colours = new QGroupBox(QStringLiteral("Farben "), this);
    optColor[0] = new QRadioButton(QStringLiteral("Ferrovant"), colours);
    optColor[1] = new QRadioButton(QStringLiteral("Windows"), colours);
    optColor[2] = new QRadioButton(QStringLiteral("Eigene Farbkombination"), colours);
    FrameSetup[60] = colours;

    for (QGroupBox* hidden : {reader, program, colours})
        hidden->setVisible(false);
    for (int i = 0; i < 3; ++i)
        txSetup[i]->installEventFilter(new DigitsOnly(i == 0 ? 2 : i == 1 ? 3 : 0, this));
}

// --- opening -----------------------------------------------------------------

void frmSetup::Form_Load()
{
    // The dialog opens on the form-updates tab. Setting the tab bar emits currentChanged, and the
    // stacked widget is then set to the same page.
    TabStrip1->setCurrentIndex(4);
    Pages->setCurrentIndex(4);
    step([this] { modGen::SetHeaderColors(this, lblHeader, lblHeader0); });
    step([this] {
        const QString reader = Processes::ReadIniValue(QStringLiteral("Reader"), QString());
        txReader->setText(reader);
        // A blank or missing Reader value selects the standard reader; any other text selects
        // manual choice.
        optReaderManuell[platform::trimBlanks(reader).isEmpty() ? 0 : 1]->setChecked(true);
    });
    // Each configuration read is its own step, so a failure in one leaves only that box empty.
    step([this] { txSetup[0]->setText(configText(ConfigItem::LoginValidity, QStringLiteral("15"))); });
    step([this] { txSetup[1]->setText(configText(ConfigItem::WebTimeout, QStringLiteral("30"))); });
    step([this] { txSetup[2]->setText(configText(ConfigItem::ExportFile, QString())); });
    step([this] {
        const auto item1 = itemNumber(ConfigItem::ListBackColour);
        const auto item2 = itemNumber(ConfigItem::ListTextColour);
        // When SelectedColour finds no match, no colour option is checked. cmdSave_Click then
        // writes no colours, because its loop finds nothing checked.
        if (const auto selected = SetupRules::SelectedColour(item1, item2))
            optColor[*selected]->setChecked(true);
    });
    step([this] {
        const QString file = configText(ConfigItem::TextBlocksFile, defaultTextBlocksFile());
        m_textBlocksFileAtOpening = file;
        // The folder is the file path up to and including the last slash. For example,
        // "/d/Fvs/bst.fvb" gives "/d/Fvs/", and a path with no slash gives an empty folder.
        const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
        m_textBlocksFolder = slash < 0 ? QString() : file.left(slash + 1);
        lblTXPath->setText(m_textBlocksFolder);
        txBSFolder->setText(file);
    });
    step([this] {
        const QString folder = configText(ConfigItem::TemplateFolder, defaultTemplateFolder());
        txTemplateFolder->setText(folder);
        lblTXTemplates->setText(folder);
    });
    step([this] {
        // std::abs lets both 1 and -1 check the box. A stored "-1" becomes 1 and checks it, while
        // "2" leaves it unchecked.
        chkHandbuch->setChecked(std::abs(leadingWholeNumber(configText(ConfigItem::ShowManualAtStart, QStringLiteral("0"))))
                                == 1);
    });
    // The support and update pages use step internally, so each of their reads also fails on its
    // own.
    LoadSupportPage();
    LoadUpdatesPage();
    step([this] { lbl_PdfFormulare->setText(configText(ConfigItem::OwnFormsFolder, defaultOwnFormsFolder())); });
}

void frmSetup::LoadSupportPage()
{
    step([this] {
        QStringList values = modMain::SupportInfoValues();
        // The computer and user names are appended after modMain's values, so they take the last
        // two rows.
        values << Processes::GetComputerNameStr() << Processes::GetUserNameStr();
        // The viewer's type goes to the server under the product name it
        // stands in for; the user reads which viewer it is.
        QString& viewerFacts = values[1];
        if (!viewerFacts.isEmpty()) {
            const qsizetype end = viewerFacts.indexOf(QLatin1Char(';'));
            // The text before the first ';' is replaced by the viewer's own name and the rest is
            // kept. "A;B" shows the own name followed by ";B", and with no ';' only the own name
            // shows.
            viewerFacts = viewer::ViewerApp::ownName() + (end < 0 ? QString() : viewerFacts.mid(end));
        }
        for (int i = 0; i < 7; ++i)
            lblInfoWert[i]->setText(QLatin1Char(' ') + values.value(i));
    });
    step([this] {
        const auto boxes
            = SetupRules::PermissionBoxes(configText(ConfigItem::Permissions, QStringLiteral("1,1,1,1,1")));
        for (int i = 0; i < 7; ++i)
            chkErlaubnis[i]->setChecked(boxes[i]);
    });
}

void frmSetup::LoadUpdatesPage()
{
    using namespace ProgramSettings;
    step([this] {
        const qint32 n = leadingWholeNumber(setting(AutoFormUpdate));
        // Bit 1 is for existing forms and bit 2 for new forms. A stored 3 checks both and 2 checks
        // only new forms. A nonzero value with neither bit set makes optAutoFormUpdate_Click(0)
        // check both, together with the silent option.
        if (n != 0) {
            chkAutoFormUpdate[0]->setChecked(n & 1);
            chkAutoFormUpdate[1]->setChecked(n & 2);
            // This runs before the following steps, so the silent, start and interval settings
            // read afterwards override what optAutoFormUpdate_Click filled in.
            optAutoFormUpdate_Click(0);
        } else {
            optAutoFormUpdate_Click(1);
        }
    });
    step([this] { setCheck(chkKontingent, setting(AutoRequestContingent)); });
    step([this] { setCheck(chkSilentFormUpdate, setting(AutoFormSilent)); });
    step([this] {
        QString s = platform::trimBlanks(setting(UpdateFormsAtStart));
        // An unset value counts as 0, which selects "at program end"; only exactly 1 selects the
        // start.
        if (s.isEmpty())
            s = QStringLiteral("0");
        OptFormUpdateStart[platform::leadingNumber(s) == 1.0 ? 0 : 1]->setChecked(true);
    });
    // Replaces the 14 or 0 days that optAutoFormUpdate_Click set with the stored interval, and
    // recomputes the date from today.
    step([this] { SetDays(leadingWholeNumber(setting(AutoFormInterval))); });
    step([this] {
        // A readable stored date replaces the computed one; otherwise the date from SetDays stays.
        if (const auto day = SetupRules::ReadDay(setting(AutoFormDate)))
            lblDatum->setText(SetupRules::CheckDateText(*day, 0));
    });
}

// --- form updates ------------------------------------------------------------

void frmSetup::SetDays(int days)
{
    // The up-down control holds what the label can show; the label tells the
    // days. A stored interval above the control's range widens it, so it is
    // shown and saved as it is.
    if (days > UDDays->maximum()) {
        // Blocking signals keeps the change to the range from running valueChanged back into
        // SetDays.
        const QSignalBlocker quiet(UDDays);
        UDDays->setMaximum(days);
    }
    // Values below the minimum become 0. For example, -3 shows as 0, while 400 shows as 400
    // because the maximum was just widened.
    const int shown = std::clamp(days, UDDays->minimum(), UDDays->maximum());
    if (UDDays->value() != shown) {
        // Blocking signals here stops setValue from calling SetDays again through valueChanged.
        const QSignalBlocker quiet(UDDays);
        UDDays->setValue(shown);
    }
    lblDays->setText(QString::number(shown));
    // The date is today plus the shown number of days, so 0 days gives today's date.
    lblDatum->setText(SetupRules::CheckDateText(platform::today(), shown));
}

void frmSetup::optAutoFormUpdate_Click(int index)
{
    // Called from code as well as by a click, so the radio button is set here and is not left to
    // the click.
    optAutoFormUpdate[index]->setChecked(true);
    const bool on = index == 0;
    for (QCheckBox* box : chkAutoFormUpdate)
        box->setEnabled(on);
    // Switching updates on with neither kind chosen picks both and silent updates, so "on" never
    // means updating nothing.
    if (on && !chkAutoFormUpdate[0]->isChecked() && !chkAutoFormUpdate[1]->isChecked()) {
        chkAutoFormUpdate[0]->setChecked(true);
        chkAutoFormUpdate[1]->setChecked(true);
        chkSilentFormUpdate->setChecked(true);
    }
    if (!on) {
        chkAutoFormUpdate[0]->setChecked(false);
        chkAutoFormUpdate[1]->setChecked(false);
        chkSilentFormUpdate->setChecked(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{chkSilentFormUpdate, Frame1, lblDays, lbltx1, lbltx2, UDDays,
                                                      OptFormUpdateStart[0], OptFormUpdateStart[1]})
        w->setEnabled(on);
    if (on) {
        // A label of 0, or text that does not parse (toInt gives 0), becomes 14 days; any other
        // label value is kept.
        SetDays(lblDays->text().toInt() == 0 ? 14 : lblDays->text().toInt());
        lblDatum->setVisible(true);
    } else {
        // Off shows 0 days and hides the date, and SaveUpdates clears both stored values.
        SetDays(0);
        lblDatum->setVisible(false);
    }
}

void frmSetup::chkAutoFormUpdate_Click()
{
    // Unchecking the last of the two kinds switches to no automatic updates.
    if (!chkAutoFormUpdate[0]->isChecked() && !chkAutoFormUpdate[1]->isChecked())
        optAutoFormUpdate_Click(1);
}

void frmSetup::cmdStandard_Click()
{
    // Switches updates on first, then sets every choice explicitly, whatever
    // optAutoFormUpdate_Click may already have filled in.
    optAutoFormUpdate_Click(0);
    chkSilentFormUpdate->setChecked(true);
    chkAutoFormUpdate[0]->setChecked(true);
    chkAutoFormUpdate[1]->setChecked(true);
    OptFormUpdateStart[0]->setChecked(true);
    chkHandbuch->setChecked(false);
}

// --- time-outs ---------------------------------------------------------------

bool frmSetup::txSetup_Validate(int index)
{
    // Only the two time-out boxes are checked; any other index passes.
    if (index != 0 && index != 1)
        return true;
    QLineEdit* box = txSetup[index];
    // A blank box is refilled from the stored item before the range check. Its defaults here are
    // 10 and 30.
    if (platform::trimBlanks(box->text()).isEmpty())
        box->setText(index == 0 ? configText(ConfigItem::LoginValidity, QStringLiteral("10"))
                                : configText(ConfigItem::WebTimeout, QStringLiteral("30")));
    const auto which = index == 0 ? Timeout::LoginValidity : Timeout::WebTimeout;
    if (SetupRules::TimeoutInRange(which, box->text()))
        return true;
    // The range label's text goes into the message, so the message shows the same range as the
    // page.
    platform::MsgBox(SetupRules::TimeoutMessage(which, lblSetup[index]->text()),
                     platform::vbExclamation | platform::vbOKOnly, QStringLiteral("Fehler"));
    return false;
}

void frmSetup::SaveTimeouts()
{
    bool okLogin = false, okWeb = false;
    // Each box must parse as a whole integer. A blank or unparsable box sets that flag false.
    const qint32 login = txSetup[0]->text().toInt(&okLogin);
    const qint32 web = txSetup[1]->text().toInt(&okWeb);
    if (okLogin && okWeb) {
        modFileOperationsPart2::setConfigItem(ConfigItem::LoginValidity, QVariant::fromValue(login));
        modFileOperationsPart2::setConfigItem(ConfigItem::WebTimeout, QVariant::fromValue(web));
        return;
    }
    // If either box fails, both boxes and both items are reset to 15 and 180. For example, login
    // "" with web "90" saves 15 and 180.
    txSetup[0]->setText(QStringLiteral("15"));
    txSetup[1]->setText(QStringLiteral("180"));
    modFileOperationsPart2::setConfigItem(ConfigItem::LoginValidity, QVariant::fromValue(qint32(15)));
    modFileOperationsPart2::setConfigItem(ConfigItem::WebTimeout, QVariant::fromValue(qint32(180)));
}

// --- folders -----------------------------------------------------------------

void frmSetup::cmdTxPath_Click()
{
    const QString chosen = modGetFolder::BrowseForFolder(this, m_textBlocksFolder,
                                                         QStringLiteral("Bitte Pfad für Textbausteine wählen:"), false, true);
    // A cancelled dialog (empty result) or the same folder only shows the notice and changes
    // nothing.
    if (chosen.isEmpty() || chosen == m_textBlocksFolder) {
        platform::MsgBox(QStringLiteral("Der Pfad ist unverändert."), platform::vbInformation,
                         QStringLiteral("Textbausteine - Pfad"));
        return;
    }
    const QString folder = QDir::cleanPath(chosen);
    m_textBlocksFolder = folder;
    lblTXPath->setText(folder);
    // A newly chosen folder always gets the file bst.fvb. cmdSave_Click later moves the file from
    // where it was at opening.
    txBSFolder->setText(folder + QLatin1Char('/') + TextBlockName);
}

void frmSetup::cmdTemplates_Click()
{
    const QString chosen = modGetFolder::BrowseForFolder(
        this, m_templateFolder, QStringLiteral("Bitte Pfad für Formularvorlagen wählen:"), false, true);
    if (chosen.isEmpty() || chosen == m_templateFolder) {
        platform::MsgBox(QStringLiteral("Der Pfad ist unverändert.              "), platform::vbInformation,
                         QStringLiteral("Formularvorlagen - Pfad"));
        return;
    }
    // The label shows the folder as chosen, while the box, whose text is what gets saved, holds
    // the cleaned path.
    m_templateFolder = chosen;
    lblTXTemplates->setText(chosen);
    txTemplateFolder->setText(QDir::cleanPath(chosen));
}

void frmSetup::cmdOwnFormsPath_Click()
{
    // The start folder is re-read from the stored item on each click, so browsing starts at the
    // saved place and not at a folder chosen earlier in this session.
    m_ownFormsFolder = configText(ConfigItem::OwnFormsFolder, defaultOwnFormsFolder());
    const QString chosen = modGetFolder::BrowseForFolder(
        this, m_ownFormsFolder, QStringLiteral("Bitte Pfad für Formularvorlagen wählen:"), false, true);
    if (chosen.isEmpty() || chosen == m_ownFormsFolder) {
        platform::MsgBox(QStringLiteral("Der Pfad ist unverändert.              "), platform::vbInformation,
                         QStringLiteral("Eigene PDF-FOrmulare - Pfad"));
        return;
    }
    m_ownFormsFolder = chosen;
    lbl_PdfFormulare->setText(chosen);
}

void frmSetup::cmdBSStandard_Click()
{
    step([this] {
        // The folder label here has no trailing slash, unlike the folder Form_Load derives from
        // the file.
        txBSFolder->setText(defaultTextBlocksFile());
        m_textBlocksFolder = dataFolder(QStringLiteral("Fvs"));
        lblTXPath->setText(m_textBlocksFolder);
    });
}

void frmSetup::cmdTemplateStandard_Click()
{
    step([this] {
        m_templateFolder = defaultTemplateFolder();
        lblTXTemplates->setText(m_templateFolder);
        txTemplateFolder->setText(m_templateFolder);
    });
}

void frmSetup::cmdPdfForms_Click()
{
    step([this] {
        m_ownFormsFolder = defaultOwnFormsFolder();
        lbl_PdfFormulare->setText(m_ownFormsFolder);
    });
}

// --- saving ------------------------------------------------------------------

void frmSetup::SaveUpdates()
{
    using namespace ProgramSettings;
    // Date and interval are written first, then blanked below when updates are off.
    saveSetting(AutoFormDate, lblDatum->text());
    saveSetting(AutoFormInterval, lblDays->text());
    const QString update =
        SetupRules::AutoFormUpdateText(chkAutoFormUpdate[0]->isChecked(), chkAutoFormUpdate[1]->isChecked());
    saveSetting(AutoFormUpdate, update);
    // "0" is the text AutoFormUpdateText gives when neither kind is checked; no schedule is kept
    // then.
    if (update == QStringLiteral("0")) {
        saveSetting(AutoFormDate, QString());
        saveSetting(AutoFormInterval, QString());
    }
    // These flags are stored as the texts "1" and "0", the same values the loading code reads
    // back.
    saveSetting(UpdateFormsAtStart, OptFormUpdateStart[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    saveSetting(AutoFormSilent, chkSilentFormUpdate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    saveSetting(AutoRequestContingent, chkKontingent->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmSetup::cmdSave_Click()
{
    // An access key presses the button without moving the focus out of a box.
    if (!platform::FocusCheck::checkFocused(this))
        return;
    // A stored time-out out of range is reported as if typed, also when its
    // box never had the focus: saving it unseen would keep it, cutting it
    // would change it without a word.
    for (int i = 0; i < 2; ++i) {
        // A blank box skips the range check. SaveTimeouts then treats it as unparsable and resets
        // both time-outs.
        if (platform::trimBlanks(txSetup[i]->text()).isEmpty())
            continue;
        if (!SetupRules::TimeoutInRange(i == 0 ? Timeout::LoginValidity : Timeout::WebTimeout, txSetup[i]->text())) {
            // The time-out tab is brought forward and the box focused before validating, so the
            // message points at a visible box. Nothing at all is saved on this path.
            TabStrip1->setCurrentIndex(2);
            txSetup[i]->setFocus();
            txSetup_Validate(i);
            return;
        }
    }
    SaveTimeouts();
    // The text is trimmed of blanks before it is stored.
    modFileOperationsPart2::setConfigItem(ConfigItem::ExportFile, platform::trimBlanks(txSetup[2]->text()));
    for (int i = 0; i < 3; ++i) {
        // Only the first checked option is written. With none checked, both colour items keep
        // their stored values.
        if (optColor[i]->isChecked()) {
            const auto pair = SetupRules::ColourOf(i, itemNumber(ConfigItem::ListBackColour),
                                                   itemNumber(ConfigItem::ListTextColour));
            modFileOperationsPart2::setConfigItem(ConfigItem::ListBackColour, QVariant::fromValue(pair.back));
            modFileOperationsPart2::setConfigItem(ConfigItem::ListTextColour, QVariant::fromValue(pair.text));
            break;
        }
    }
    // Stored as a 16-bit 0 or 1.
    modFileOperationsPart2::setConfigItem(ConfigItem::ShowManualAtStart,
                                          QVariant::fromValue(qint16(chkHandbuch->isChecked() ? 1 : 0)));
    const QString newFile = platform::trimBlanks(txBSFolder->text());
    txBSFolder->setText(newFile);
    // The item is rewritten only when TextBlockMove::Run reports success, so a failed move keeps
    // the old item pointing at the old place.
    if (TextBlockMove::Run(m_textBlocksFileAtOpening, newFile))
        modFileOperationsPart2::setConfigItem(ConfigItem::TextBlocksFile, newFile);
    modFileOperationsPart2::setConfigItem(ConfigItem::TemplateFolder, txTemplateFolder->text());
    modFileOperationsPart2::setConfigItem(ConfigItem::OwnFormsFolder, lbl_PdfFormulare->text());
    std::array<bool, 7> boxes{};
    for (int i = 0; i < 7; ++i)
        boxes[i] = chkErlaubnis[i]->isChecked();
    modFileOperationsPart2::setConfigItem(ConfigItem::Permissions, SetupRules::PermissionText(boxes));
    // SaveUpdates writes registry settings, and SaveSystemData then writes the configuration items
    // set above.
    SaveUpdates();
    modFileOperationsPart2::SaveSystemData();
    // The text-blocks window reads item 34 whenever it is made, so nothing
    // holds the old place once the item is written.
    const QString iniFile = Processes::IniFileName();
    // The standard reader stores an empty value; a manual choice stores the trimmed text.
    const QString reader = optReaderManuell[0]->isChecked() ? QString() : platform::trimBlanks(txReader->text());
    // An empty INI file name skips the write. A failed or skipped write is only logged, and the
    // dialog is still accepted.
    if (iniFile.isEmpty() || !platform::IniFile::writeString(iniFile, Processes::IniSection, QStringLiteral("Reader"), reader))
        qCDebug(lcSetup) << "viewer key not written to the INI file" << iniFile;
    accept();
}
