/*
 * The support window shows ten buttons in two columns under grey headings, with a line under them
 * giving the forms folder. Hovering a button shows that button's description in `lblInfo`, and a
 * click is dispatched by index through `cmdSupport_Click`. Three actions reach the program through
 * registered roles: searching for viewers, writing the report and restarting.
 * `SupportServices::Program` serves these roles for the running program. Buttons whose role is
 * missing when the window is built start disabled, and each handler checks again before it uses
 * the role. Renewing the forms closes the window and queues a restart for when the modal loop has
 * ended.
 */
#include "info/frmSupport.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmShowLog.h"
#include "info/frmSystemInfo.h"
#include "pdfengine/frmFormVersionList.h"
#include "platform/NumberText.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "platform/ui/ShowModal.h"
#include "server/modInternet.h"
#include "startup/FormsUpdate.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/SupportReport.h"
#include "startup/colFiles.h"
#include "startup/frmStart.h"
#include "startup/modMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSupport, "ferrovant.settings.support", QtInfoMsg)

namespace {

// One support button. The caption may carry an `&` mnemonic, and the description is the text
// `lblInfo` shows while the pointer is over the button. A button's index in `Buttons` is the same
// in `cmdSupport` and in the switch of `cmdSupport_Click`.
struct Button {
    const char* caption;
    const char* toolTip;
    const char* description;
};

// The viewer is part of this program: where a text names it, it says "PDF-Viewer";
// the system is the one the program runs on, never "Windows".
const Button Buttons[10] = {
    {"Log-Datei des PCs anzeigen", "Anzeige der vergangenen Programm- und Benutzeraktivitäten",
     "Die Log-Datei enthält Infomationen über viele Arbeitsschritte von Ferrovant."},
    {"Daten geladener Formularvorlagen anzeigen", "Interne Formularliste für Supportzwecke",
     "Bezeichnungen und interne ID-Nummern der geladenen Formularvorlagen."},
    {"Vorhandene PDF-Viewer-&Versionen ermitteln", "PDF-Viewer Versionen auf dem PC",
     "Anzeige der auf diesem PC installieren PDF-Viewer-Version/en. Die Installation mehrerer Versionen "
     "gleichzeitig kann zu Fehlern führen."},
    {"Server&status abfragen", "Verbindungstest und Serverstatus", "Status des Ferrovant-Servers abfragen"},
    {"PDF-Viewer-Verbindung reparieren", "Dies kann nach Neuinstallation des PDF-Viewers hilfreich sein",
     "Wiederherstellen der Verbindung zwischen PDF-Viewer und Ferrovant. Diese Verbindung kann nach "
     "Software-Updates des PDF-Viewers gestört sein."},
    {"System&informationen", "Informationen zu diesem System",
     "Sammlung vieler Informationen zu diesem System, zum Programm, zu den Formularen und zu den Benutzern."},
    {"Status&mail an Ferrovant-Support", "Email an Support senden",
     "Zusammenstellen verschiedener Statusinformationen von Ferrovant zum Versand per Email an den "
     "Ferrovant-Support."},
    {"Formularvorlagen erneuern", "",
     "Erneuerung aller Formularvorlagen aus dem Internet sowie der Liste der Formularvorlagen."},
    {"Verbindungstest mit dem Formularserver", "", "Test der Internetverbindung und Anzeige der Verbindungsdaten."},
    {"Nummer der geladenen PDF-Viewer-Version", "",
     "ANzeige der Versionsnummer der aktuell von Ferrovant verwendeten PDF-Viewer-Version. Sofern mehrere "
     "Installationen gleichzeitig instaliert sind, kann geklärt werden, welche Version Verwendung findet."},
};

// Line break used inside the message-box texts below.
const QString CrLf = QStringLiteral("\r\n");

// `cleanPath` collapses a doubled separator. For example, a `DataPath` ending in "/" joined with
// "/" and the folder name still gives a single slash. The window's label and the renewal warning
// both show this one path.
QString formsFolder() { return QDir::cleanPath(DataPath + QLatin1Char('/') + ProductFolders::Forms); }

/// The support report is the program's own file; anything beyond this is no report.
constexpr qint64 MaxReportBytes = 8 * 1024 * 1024;

// `setAutoFillBackground` is needed for the label's Window colour to be painted at all. Without it
// the grey band would not show and the heading would look like plain text.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    label->setPalette(palette);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

} // namespace

// Unregisters this object under each of the three roles it may serve, so the role lookups in the
// support window no longer reach it.
SupportServices::Program::~Program()
{
    platform::unregisterRole<ViewerSearch>(this);
    platform::unregisterRole<ReportWriter>(this);
    platform::unregisterRole<Restart>(this);
}

// The search and check run first, then the list of found viewer files is cleared so a later search
// starts from an empty list. The widget argument is not used.
void SupportServices::Program::ShowViewerInstallations(QWidget*)
{
    Registry::FindAcrobatInstallations();
    Registry::CheckAcrobatInstallations(false, true);
    Registry::FoundViewerFiles().Clear();
}

// Returns the report writer's error code; `SendStatusMail` treats 0 as success.
qint32 SupportServices::Program::WriteSupportReport()
{
    return modFileOperations::WriteSupportReport();
}

// Runs the program's start again, then unloads the start window; the order is kept as written.
void SupportServices::Program::RestartProgram()
{
    modMain::Main();
    frmStart::Unload();
}

// An index outside 0 to 9 gives an empty text. Passed through `SetInfo`, that empty text clears
// the description.
QString frmSupport::Description(int index)
{
    return index >= 0 && index < 10 ? QString::fromUtf8(Buttons[index].description) : QString();
}

frmSupport::frmSupport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSupport"));
    setWindowTitle(QStringLiteral("Support-Funktionen"));
    // Mouse tracking delivers moves without a pressed button, so `mouseMoveEvent` can clear the
    // description once the pointer reaches the dialog's background.
    setMouseTracking(true);

    lblServer = heading(QStringLiteral("Formularserver"), this);
    Label1 = heading(QStringLiteral("PC"), this);
    lblAcrobat = heading(QStringLiteral("PDF-Viewer"), this);
    Label2 = heading(QStringLiteral("System"), this);
    for (int i = 0; i < 10; ++i) {
        cmdSupport[i] = new QPushButton(QString::fromUtf8(Buttons[i].caption), this);
        cmdSupport[i]->setToolTip(QString::fromUtf8(Buttons[i].toolTip));
        // Without auto-default, Enter does not fire whichever support button has focus.
        cmdSupport[i]->setAutoDefault(false);
        // The filter lets hovering a button show its description; see `eventFilter`.
        cmdSupport[i]->installEventFilter(this);
        connect(cmdSupport[i], &QPushButton::clicked, this, [this, i] { cmdSupport_Click(i); });
    }
    cmdClose = new QPushButton(QStringLiteral("Schließen"), this);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    lblWorkDir = new QLabel(this);
    lblWorkDir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblInfo = new QLabel(this);
    lblInfo->setWordWrap(true);
    // Room for three lines is kept, so descriptions of different lengths do not make the layout
    // jump.
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().height() * 3);
    lblInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblInfo->setMouseTracking(true);
    // Pointer moves over the description label itself clear the text.
    lblInfo->installEventFilter(this);

    auto* left = new QVBoxLayout;
    left->addWidget(lblServer);
    left->addWidget(cmdSupport[3]);
    left->addSpacing(8);
    left->addWidget(Label1);
    // Column order is not index order: the server heading holds button 3, the PC heading buttons
    // 1, 7, 0 and 6. On the right, the viewer heading holds 8, 2, 9 and 4, and the system heading
    // holds button 5.
    for (int i : {1, 7, 0, 6})
        left->addWidget(cmdSupport[i]);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(lblAcrobat);
    for (int i : {8, 2, 9, 4})
        right->addWidget(cmdSupport[i]);
    right->addSpacing(8);
    right->addWidget(Label2);
    right->addWidget(cmdSupport[5]);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(lblWorkDir);
    layout->addWidget(lblInfo);
    layout->addLayout(bottom);
    setMinimumWidth(640);

    // Loading.
    // The viewer is part of the program: there is no repair program to start.
    cmdSupport[4]->setEnabled(false);
    // Buttons 2 and 6 reflect the roles registered at construction only. Their handlers check
    // again because a role may be withdrawn while the window is open.
    cmdSupport[2]->setEnabled(platform::hasRole<SupportServices::ViewerSearch>());
    cmdSupport[6]->setEnabled(platform::hasRole<SupportServices::ReportWriter>());
    QString workDir = QStringLiteral("Vorlagenverzeichnis");
    // With a base path configured, the label reads "Vorlagenverzeichnis (Basis <path>): ",
    // followed by the folder on the next line.
    if (!ConfigDataPath.isEmpty())
        workDir += QStringLiteral(" (Basis ") + ConfigDataPath + QLatin1Char(')');
    lblWorkDir->setText(workDir + QStringLiteral(": ") + QLatin1Char('\n') + formsFolder());
}

frmSupport::~frmSupport() = default;

void frmSupport::Show(QWidget* parent)
{
    // The window lives on the stack, so it is destroyed as soon as the modal display returns.
    frmSupport window(parent);
    platform::execModal(window);
}

// --- the description under the mouse -------------------------------------------

void frmSupport::SetInfo(const QString& text)
{
    // The text is set only when it changes, so the stream of mouse moves does not reset an
    // unchanged label.
    if (lblInfo->text() != text)
        lblInfo->setText(text);
}

bool frmSupport::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false after a button's description is set lets the button still receive its Enter
    // and move events for hover painting.
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        for (int i = 0; i < 10; ++i) {
            if (watched == cmdSupport[i]) {
                SetInfo(Description(i));
                return false;
            }
        }
        if (watched == lblInfo)
            SetInfo(QString());
    }
    return QDialog::eventFilter(watched, event);
}

// Moves reach the dialog itself only over its background (tracking is on), where no description
// applies.
void frmSupport::mouseMoveEvent(QMouseEvent* event)
{
    SetInfo(QString());
    QDialog::mouseMoveEvent(event);
}

// --- actions -----------------------------------------------------------------

void frmSupport::cmdSupport_Click(int index)
{
    // Indexes 8 and 9 hand over to the main window's menu commands; indexes outside 0 to 9 do
    // nothing.
    switch (index) {
    case 0: ShowLogViewer(); break;
    case 1: ShowFormVersionList(); break;
    case 2: ShowAcrobatVersions(); break;
    case 3: ShowServerStatus(); break;
    case 4: StartRepair(); break;
    case 5: ShowSystemInfo(); break;
    case 6: SendStatusMail(); break;
    case 7: RenewFormTemplates(); break;
    case 8: MainWindow::menuCommands().mInternetInfo_Click(); break;
    case 9: MainWindow::menuCommands().mAcrobatInfo_Click(); break;
    default: break;
    }
}

// Qt ends a dialog's exec() when it is hidden, and the main window would then
// delete this window under the running handler: it stays open below the
// windows it opens.
void frmSupport::ShowLogViewer()
{
    frmShowLog::Show(this);
}

void frmSupport::ShowFormVersionList()
{
    // The form list is a stack object shown modally over this window and destroyed on return.
    frmFormVersionList list(this);
    platform::execModal(list);
}

void frmSupport::ShowAcrobatVersions()
{
    // The role is checked again here because the button's enabled state was decided at
    // construction. Disabling the button during the search blocks a second click until it returns.
    if (!platform::hasRole<SupportServices::ViewerSearch>())
        return;
    cmdSupport[2]->setEnabled(false);
    platform::role<SupportServices::ViewerSearch>().ShowViewerInstallations(this);
    cmdSupport[2]->setEnabled(true);
}

void frmSupport::ShowServerStatus()
{
    // Any "Nein" in the connection report counts as no connection. Only with a connection does the
    // main window's fault-report command run.
    const QString report = modInternet::ConnectionReport();
    if (report.contains(QStringLiteral("Nein"))) {
        platform::MsgBox(QStringLiteral("Um den Serverstatus abzufragen bedarf es einer Internetverbindung.") + CrLf + CrLf
                             + QStringLiteral("Zur Zeit ist keine Verbindung zum Internet verfügbar. ")
                             + QStringLiteral("Bitte prüfen oder aktivieren Sie Ihre Verbindung zum Internet."),
                         platform::vbInformation, QStringLiteral("Serverstatus nicht verfügbar"));
        return;
    }
    MainWindow::menuCommands().mStoerungsmeldung_Click();
}

void frmSupport::StartRepair()
{
    // Always refuses. Button 4 is disabled at construction, so only a direct call reaches this.
    platform::MsgBox(QStringLiteral("Reparaturvorgang zur Zeit nicht möglich.") + CrLf
                         + QStringLiteral("Bitte installieren Sie das Programm aus dem Internet erneut."),
                     platform::vbExclamation, QStringLiteral("Reparatur nicht möglich"));
}

void frmSupport::ShowSystemInfo()
{
    // The button stays disabled while the system-information window is shown modally.
    cmdSupport[5]->setEnabled(false);
    StartSysInfo();
    cmdSupport[5]->setEnabled(true);
}

// Only string and expandable-string values count; any other type or a missing value returns false
// with `KeyVal` empty. A single trailing NUL is dropped, so a stored "abc" plus NUL yields "abc".
bool frmSupport::GetKeyValue(quint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    KeyVal.clear();
    const auto value = platform::RegistryStore::value(KeyRoot, KeyName, SubKeyRef);
    if (!value || (value->type != platform::RegistryStore::REG_SZ && value->type != platform::RegistryStore::REG_EXPAND_SZ))
        return false;
    QString text = value->text();
    if (text.endsWith(QChar(0)))
        text.chop(1);
    KeyVal = text;
    return true;
}

void frmSupport::StartSysInfo()
{
    // The program's own facts: a program named in the settings would run
    // whatever a changed settings file names.
    frmSystemInfo::Show(this);
}

QString frmSupport::MailFile()
{
    // The mail is written under the data path's `Fvl` folder.
    return QDir::cleanPath(DataPath + QStringLiteral("/Fvl/FVF.eml"));
}

void frmSupport::SendStatusMail()
{
    if (!platform::hasRole<SupportServices::ReportWriter>())
        return;
    // Without a support address nothing is written: the user is told and the button stays as it
    // was.
    const QString to = modFileOperationsPart2::configText(ConfigItem::SupportMail).trimmed();
    if (to.isEmpty()) {
        platform::MsgBox(QStringLiteral("Für den Support ist keine E-Mail-Adresse eingerichtet. Der Statusreport kann "
                                        "nicht gesendet werden."),
                         platform::vbExclamation, QStringLiteral("Statusreport nicht gesendet"));
        return;
    }
    // The button is disabled from here on and re-enabled on each exit path below.
    cmdSupport[6]->setEnabled(false);
    // The path is taken before writing, so the error message can name the file even when writing
    // fails.
    const QString reportPath = modFileOperations::SupportReportFile();
    const qint32 error = platform::role<SupportServices::ReportWriter>().WriteSupportReport();
    if (error != 0) {
        platform::MsgBox(QStringLiteral("Der Statusreport konnte nicht geschrieben werden (Fehler %1):").arg(error) + CrLf
                             + reportPath + CrLf + CrLf
                             + QStringLiteral("Bitte prüfen Sie, ob auf dem Datenträger Platz ist, und versuchen Sie es "
                                              "noch einmal."),
                         platform::vbExclamation, QStringLiteral("Statusreport nicht gesendet"));
        cmdSupport[6]->setEnabled(true);
        return;
    }
    QByteArray report;
    QFile reportFile;
    // At most `MaxReportBytes` are read, so a larger file is cut off. If the file cannot be
    // opened, the mail is still made with an empty body.
    if (platform::SafeFile::open(reportFile, reportPath, QIODevice::ReadOnly))
        report = reportFile.read(MaxReportBytes);
    // The sender is the first user's address. With no users it is empty, and the subject then ends
    // in " von ".
    const QString from = Users().isEmpty() ? QString() : Users().first().EMail;
    Processes::CreateMailMessage(to, QString(), QString(), from,
                                 QStringLiteral("Statusreport ") + ProgramName + QStringLiteral(" von ") + from,
                                 BinaryRecord::fromAnsi(report), 3, MailFile());
    cmdSupport[6]->setEnabled(true);
}

void frmSupport::RenewFormTemplates()
{
    const QString report = modInternet::ConnectionReport();
    if (report.contains(QStringLiteral("Nein"))) {
        platform::MsgBox(QStringLiteral("Um die Formularvorlagen zu erneuern bedarf es einer Internetverbindung.") + CrLf
                             + CrLf + QStringLiteral("Zur Zeit ist keine Verbindung zum Internet verfügbar. ")
                             + QStringLiteral("Bitte prüfen oder aktivieren Sie Ihre Verbindung zum Internet. "),
                         platform::vbInformation, QStringLiteral("Formularvorlagen erneuern nicht möglich"));
        return;
    }
    const QString folder = formsFolder();
    const QString question = QStringLiteral("Es werden alle Formularvorlagen und Formulare aus dem Verzeichnis") + CrLf
        + CrLf + folder + CrLf + CrLf + QStringLiteral("gelöscht.") + CrLf + CrLf
        + QStringLiteral("Falls in diesem Verzeichnis Benutzerformulare abgelegt wurden, müssen diese vorher "
                         "gesichert werden, da sie sonst unwiederbringlich verloren sind.")
        + CrLf + CrLf + QStringLiteral("Möchten Sie fortfahren?");
    // The default button is No, so pressing Enter cancels. Only an explicit Yes proceeds.
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2,
                         QStringLiteral("Warnung vor Formularverlust"))
        != platform::vbYes)
        return;

    // Nothing is deleted before its replacement arrived: each form is loaded
    // beside its file and replaces it only when whole, so a failed download
    // never costs the user a form, paid ones included.
    modMain::RenewAllForms();
    // The start runs again once this window's modal display has ended, as the
    // window would have hidden itself before it.
    accept();
    // Asked when the start runs: whoever is registered then restarts.
    if (platform::hasRole<SupportServices::Restart>())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // The role is checked again when the queued call runs, because it may have been
                // withdrawn after queuing; no one is restarted then.
                if (platform::hasRole<SupportServices::Restart>())
                    platform::role<SupportServices::Restart>().RestartProgram();
            },
            Qt::QueuedConnection);
}
