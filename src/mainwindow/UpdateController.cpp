// The program update: the update label and menu entry, the update notice and
// the answer to its actions.
#include "mainwindow/UpdateController.h"

#include "mainwindow/mdfMain.h"
#include "platform/EventPump.h"

#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/OleColor.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "server/modHTTP.h"
#include "startup/ModIsAdminstrator.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "updatenotice/UpdateNoticeControl.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

namespace {

// CR-LF pairs separate the parts of the notice text and of the failure message.
const QString kUpdateCrLf = QStringLiteral("\r\n");
const QString kSep = QStringLiteral("|");

// A record's fields are separated by "|"; each one comes back without surrounding spaces.
QString field(const QString& record, qint32 number)
{
    return FVF().GetStringRecord(record, number, kSep).trimmed();
}

// An item that is not set reads as empty, which lblUpdateInfo_Click takes as nothing to show.
QString updateRecord(qint32 number)
{
    return modFileOperationsPart2::configText(number, QString());
}

} // namespace

UpdateController::UpdateController(QObject* parent, Window& window, QLabel* label, UpdateNoticeControl* notice)
    : QObject(parent)
    , m_window(window)
    , m_label(label)
    , m_notice(notice)
{
    // Its clicks come to eventFilter.
    m_label->installEventFilter(this);
    m_label->setCursor(Qt::PointingHandCursor);
    // Every button of the notice ends up in qmbUpdate_NoticeAction.
    connect(m_notice, &UpdateNoticeControl::NoticeAction, this,
            [this](qint16 action, qint32 second) { qmbUpdate_NoticeAction(action, second); });
    // The designed caption is saved once here so msUpdate can restore it after an update's own
    // caption has replaced it.
    if (QAction* a = menuEntry())
        a->setProperty("defaultCaption", a->text());
}

QAction* UpdateController::menuEntry() const
{
    return m_window.menuAction(QStringLiteral("msUpdate"));
}

void UpdateController::msUpdate(bool Visible, const QString& Caption)
{
    QAction* a = menuEntry();
    if (!a)
        return;
    // Without a known update the entry keeps its designed caption.
    a->setText(Caption.isEmpty() ? a->property("defaultCaption").toString() : Caption);
    a->setVisible(Visible);
}

void UpdateController::lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor)
{
    m_label->setText(Caption);
    m_tag = Tag;
    m_label->setProperty("Tag", Tag);
    // With -1 the palette is left alone; setting the colour also turns on auto-fill, without which
    // a QLabel does not paint its Window colour.
    if (BackColor != -1) {
        QPalette p = m_label->palette();
        p.setColor(QPalette::Window, OleColor::toColor(BackColor, p));
        m_label->setPalette(p);
        m_label->setAutoFillBackground(true);
    }
    m_label->setVisible(Visible);
}

bool UpdateController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        lblUpdateInfo_Click();
        // Returning true consumes the release; all other events go on to the base filter.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UpdateController::lblUpdateInfo_Click()
{
    // The record number is 600 plus UpdateState, one more when the command line contains
    // "enableupdate" in any case: state 2 gives 602, or 603 with the switch.
    qint32 number = 600 + UpdateState;
    if (CommandLine.toLower().contains(QLatin1String("enableupdate")))
        ++number;
    const QString record = updateRecord(number);
    if (record.isEmpty())
        return;
    QString message = field(record, 2) + kUpdateCrLf + kUpdateCrLf
        + QStringLiteral("Übertragen Sie vor einem Update sicherheitshalber sämtliche gekauften Formulare in Ihr "
                         "Benutzerkontingent auf dem Ferrovant-Server.");
    const bool administrator = ModIsAdminstrator::IsAdministrator();
    if (!administrator)
        message += kUpdateCrLf + kUpdateCrLf
            + QStringLiteral("Sie sind nicht als Administrator angemeldet. Auf Netzwerkclients kann Ferrovant nur "
                             "unter Administratorrechten installiert werden.");
    QString text2 = field(record, 3);
    QString text3 = field(record, 5);
    QString help = field(record, 6);
    if (help.isEmpty())
        help = QStringLiteral("Hilfe im Browser öffnen");
    QWidget* form = m_notice->NoticeForm();
    // Help and close for everybody; the two update buttons only for who may install.
    const qint32 buttons = administrator ? 15 : 9;
    // The notice takes the label's present background so both show the same colour.
    const qint32 back = OleColor::fromColor(m_label->palette().color(QPalette::Window));
    m_notice->ShowNotice(message, text2, buttons, QString(), text3, help, back);
    // Keeps the notice's window above other windows once it is shown.
    if (form)
        FVF().StayOnTop(form->windowHandle());
}

QString UpdateController::UpdateProgramPath()
{
    const QString name = modFileOperationsPart2::configText(ConfigItem::UpdateProgram, QString()).trimmed();
    // Rejects every name that could reach outside the program folder: empty, "." or "..", either
    // separator, or a NUL; e.g. "..\\x.exe" gives "".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {};
    // Only the running program's own folder: the setting "InstallDir" lives in
    // a file the user (or anything running as the user) can write, so it must
    // not choose what runs.
    return platform::joinPath(platform::Folders::programFolder(), name);
}

void UpdateController::qmbUpdate_NoticeAction(qint16 Action, qint32 Second)
{
    // The guard holds the window for the whole action; letEventsRun below lets pending events
    // through at chosen points only.
    const platform::RunGuard run;
    Q_UNUSED(Second);
    // The state is clamped to at least 1, so state 0 reads the same record as state 1.
    const QString record
        = updateRecord(static_cast<qint32>(ConfigItem::UpdateRecords) + std::max<qint32>(UpdateState, 1));
    m_notice->CloseNotice();
    // Button 3 only opens the record's fourth field as the information page; only 1 and 4 go
    // further.
    if (Action == 3) {
        modMain::ShowWebPage(field(record, 4), QStringLiteral("Informationen zum Update "), 1, true, false);
        return;
    }
    if (Action != 1 && Action != 4)
        return;
    // The one path both checked and started: nothing else is ever run.
    const QString program = UpdateProgramPath();
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        // For a rejected name the log still shows the configured name joined to the program
        // folder, so the bad setting can be seen.
        const QString shown = program.isEmpty()
            ? platform::joinPath(platform::Folders::programFolder(),
                                 modFileOperationsPart2::configText(ConfigItem::UpdateProgram, QString()).trimmed())
            : program;
        modLog::WriteLog(modLog::logUpdateError, 0, 0, 0, 0, QStringLiteral("UpdateProgram not found: ") + shown, 0, 0, QString());
        platform::MsgBox(QStringLiteral("Update-Programm nicht gefunden. Update nicht möglich."),
                         platform::vbExclamation, QStringLiteral("Fehler"));
        return;
    }
    if (Action == 4) {
        // The forms are moved only when that role is registered; otherwise button 4 acts like
        // button 1.
        if (platform::hasRole<MainWindow::QuotaMove>())
            platform::role<MainWindow::QuotaMove>().MoveFormsToKontingent(-1, -1, false);
    }
    // The window's close query runs before anything starts; if it refuses, no program is started.
    if (!m_window.mayClose())
        return;
    run.letEventsRun();
    qint64 processId = 0;
    const bool started =
        platform::shell().startProgram(program, QProcess::splitCommand(CommandLine), &processId) && processId != 0;
    if (!started) {
        QString reason = platform::shell().lastError();
        if (reason.isEmpty())
            reason = QStringLiteral("Das System hat den Start des Update-Programms nicht bestätigt.");
        platform::MsgBox(
            QStringLiteral("Die automatische Updatefunktion konnt nicht gestartet werden.") + kUpdateCrLf + kUpdateCrLf
                + QStringLiteral("Grund: ") + reason + QStringLiteral(" (") + program + QStringLiteral(")") + kUpdateCrLf
                + kUpdateCrLf + QStringLiteral("Bitte installieren Sie die aktuelle Version des Programms von der Webseite ")
                + modFileOperationsPart2::configText(ConfigItem::HomePage, QString()) + QStringLiteral(".") + kUpdateCrLf
                + kUpdateCrLf,
            platform::vbExclamation, QStringLiteral("Automatische Update nicht möglich"));
        // A failed start also opens an information page after the message.
        modHTTP::OpenInfoPage(407);
    }
    // Logged whether or not the start worked; the second-to-last number is 1 and a reason is given
    // only on failure.
    modLog::WriteLog(modLog::logUpdateError, 0, 0, 0, 0,
                     QStringLiteral("After Start Update (") + program + QStringLiteral(") Result: ")
                         + QString::number(processId),
                     0, started ? 0 : 1, started ? QString() : QStringLiteral("Start failed"));
    run.letEventsRun();
    // Closes even after a failed start, since mayClose has already run the close query.
    m_window.closeWithoutQuery();
}
