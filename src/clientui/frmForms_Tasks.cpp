#include "clientui/frmForms.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/LoginState.h"
#include "clientui/QuotaMove.h"
#include "clientui/StoresPorts.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmLogin.h"
#include "datastore/CopyBooking.h"
#include "datastore/Downloader.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "platform/BusyPointer.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "server/RequestKinds.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/modGen.h"
#include "startup/modLog.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

#include <optional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The window's work: the task run (quota moves, deletions, downloads) and the
// two entry points that run it without showing the window.

namespace {

/// The main window's automatic logout stays off while tasks run.
struct LoginTimerOff {
    LoginTimerOff() { MainWindow::account().LoginTimerEnabled(false); }
    ~LoginTimerOff() { MainWindow::account().LoginTimerEnabled(true); }
};

void writeLog(qint32 code, qint32 B, qint32 C, qint32 D, const QString& text = QString())
{
    modLog::WriteLog(code, CurrentUser().UserID, B, C, D, text, 0, 0, QString());
}

const QString kMoveClosedWhileWaiting = QStringLiteral(
    "Sie haben das Fenster geschlossen, während Ferrovant auf die Antwort des Formularservers zum Verschieben "
    "wartete. Ob die Formulare übertragen wurden, prüft Ferrovant bei der nächsten Verbindung. Bis dahin stehen "
    "die Formulare dieser Übertragung auf diesem PC nicht zur Verfügung.");

const QString DownloadErrorText = QStringLiteral(
    "Datenübertragungsfehler beim Download oder falsches Datenformat des Formulars. Bitte versuchen Sie es später "
    "nochmals.\r\n\r\nSollte dieser Fehler wiederholt auftreten, verständigen Sie bitte den Support mit Angabe des "
    "Herausgebers und der Formularbezeichnung unter %mailsupport oder Telefon %telsupport.\r\n\r\nVielen Dank.");

// Removes the user's form file through its folder's descriptor. What another
// member of the data folder's group put at its name instead (a link, a pipe,
// a folder) stays. Empty when the file went, else the reason.
QString removeFormFile(const QString& path)
{
    int error = 0;
    const platform::SafeFile::Found found = platform::SafeFile::removeFile(path, &error);
    switch (found) {
    case platform::SafeFile::Found::File:
        return QString();
    case platform::SafeFile::Found::Failed:
        return QString::fromLocal8Bit(std::strerror(error));
    default:
        return platform::SafeFile::describe(found);
    }
}

} // namespace

QString frmForms::FailedFormsText(const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    QString text = names.size() == 1 ? QStringLiteral("Dieses Formular konnte nicht geladen werden:")
                                     : QStringLiteral("Diese Formulare konnten nicht geladen werden:");
    for (const QString& name : names)
        text += QStringLiteral("\r\n- ") + name;
    return text
        + QStringLiteral("\r\n\r\nDie bisherige Formularvorlage bleibt jeweils erhalten, sofern sie vorhanden war.\r\n\r\n");
}

// --- the task run ------------------------------------------------------------------

void frmForms::RunTasks(qint32 fID, qint32 count)
{
    const platform::RunGuard run;
    m_cmdSend->setEnabled(false);
    const qint32 d = CountLoeschenChecked();
    if (isVisible() && d >= 1) {
        const QString text = QStringLiteral("Sind Sie sicher, dass Sie ") + QString::number(d) + QStringLiteral(" Formular")
            + (d != 1 ? QStringLiteral("e") : QString()) + QStringLiteral(" löschen möchten?\r\n\r\n")
            + QStringLiteral("Wenn Sie mit Nein antworten, wird der gesamte Vorgang abgebrochen.");
        if (platform::MsgBox(text, platform::vbYesNo | platform::vbQuestion, QStringLiteral("Löschen bestätigen"))
            == platform::vbNo) {
            m_view->show();
            m_cmdSend->setEnabled(true);
            return;
        }
    }
    // Transfers an earlier run left in flight are settled before new ones.
    m_endLine.clear();
    m_movesSent = false;
    m_serverGone = TransferResolution::Run().unreachable;
    const qint32 remembered = m_cmbVerlage->currentIndex();
    m_rememberedIndex = remembered;
    m_frmFormInfo->hide();
    m_downloadFailed = false;
    m_loadedLastRun = 0;
    bool onlyFailedDownloads = false;
    {
        LoginTimerOff timer;
        m_runGoesOn = true;
        bool movesDone = true;
        if (CountKontingentChecked() > 0) {
            TransferInsKontingent(fID, count);
            movesDone = m_runGoesOn;
            const bool closedDuringMove = std::exchange(m_closedDuringMove, false);
            if (m_serverGone && isVisible() && !closedDuringMove) {
                // The connection's box has just said what failed; the open
                // window keeps what it means in its line.
                if (!m_moveFailure.isEmpty())
                    m_endLine = m_moveFailure;
            } else if ((isVisible() || closedDuringMove) && !m_moveFailure.isEmpty()) {
                // Shown by the window itself when the user runs it; the hidden
                // runs hand it to their caller.
                // A window closed while a move waited tells it too.
                platform::MsgBox(m_moveFailure, platform::vbExclamation, QStringLiteral("Formulare im Kontingent"));
            }
            // A move stopped on this PC or refused by the server says so in
            // its box; the downloads do not depend on it. The deletions do:
            // a form whose copies stayed here is not deleted.
            if (!m_runGoesOn && m_movesSent && !m_serverGone && isVisible() && !m_updateCancelled)
                m_runGoesOn = true;
        }
        if (m_runGoesOn) {
            const qint32 deletions = movesDone ? CountLoeschenChecked() : 0;
            const bool quotaRan = CountKontingentChecked() > 0;
            if (deletions > 0)
                dateienLoeschen();
            m_lblMsg->hide();
            if (CountFormularChecked() > 0) {
                const qint32 loaded = LoadFiles();
                m_loadedLastRun = loaded;
                if (m_downloadFailed) {
                    m_frmFormInfo->hide();
                    QApplication::beep();
                    // The progress window stays on top: it would cover the box's list.
                    QPointer<QWidget> progress = m_progress ? m_progress->window : nullptr;
                    const bool progressShown = progress && progress->isVisible();
                    if (progressShown)
                        progress->hide();
                    platform::MsgBox(FailedFormsText(m_failedNames) + modGen::ExpandPlaceholders(DownloadErrorText),
                                     platform::vbExclamation, QStringLiteral("Datenübertragungs- oder Formularfehler"));
                    if (progressShown && progress)
                        progress->show();
                    // Only a run that did nothing else keeps its rows and ticks.
                    onlyFailedDownloads = loaded == 0 && deletions == 0 && !quotaRan;
                }
            }
            m_frmLoadInfo->hide();
            endMessage();
            {
                const QSignalBlocker block(m_cmbVerlage);
                m_cmbVerlage->setCurrentIndex(-1);
            }
            run.letEventsRun();
        }
    }
    if (onlyFailedDownloads) {
        // The rows stay ticked for another try, but "ok" would read as done.
        for (int r = 0; r < m_model->rows().size(); ++r) {
            FormsRows::Row& row = m_model->row(r);
            if (row.load && m_failedIds.contains(row.formId)) {
                row.loadCaption = QStringLiteral("Fehler");
                m_model->rowChanged(r);
            }
        }
        const QSignalBlocker block(m_cmbVerlage);
        m_cmbVerlage->setCurrentIndex(remembered);
        m_view->show();
        CheckSendEnabled();
        return;
    }
    rebuildLists(remembered);
}

void frmForms::rebuildLists(qint32 rememberedIndex)
{
    m_frmFormInfo->hide();
    modFileOperations::NotifyLoadedFormUpdated(MainWindow::currentForm().CurrentFormHeader());
    const qint32 publisher = m_cmbVerlage->itemData(rememberedIndex).toInt();
    modGen::FillFormsList(publisher, CommandLine);
    {
        const QSignalBlocker block(m_cmbVerlage);
        m_cmbVerlage->setCurrentIndex(rememberedIndex);
    }
    if (!m_serverGone) {
        cmbVerlage_Click();
        return;
    }
    // The server's last list with this PC's counts as they are now: asking
    // for the list again would only fail again.
    ShowForms();
    WaitSign(false);
    m_view->show();
    if (m_endLine.isEmpty()) {
        m_lblMsg->hide();
    } else {
        m_lblMsg->setText(m_endLine);
        m_lblMsg->show();
    }
}

qint32 frmForms::dateienLoeschen()
{
    qint32 count = 0;
    // One box for the whole run: a box per form would hold the user for as
    // many forms as were ticked.
    QList<std::pair<QString, QString>> failures; // designation, reason
    for (const FormsRows::Row& row : m_model->rows()) {
        if (!row.del)
            continue;
        for (LocalFormEntry& e : LocalForms) {
            if (e.Header.FormId != row.formId || row.formId == 0)
                continue;
            const qint32 fid = e.Header.FormId;
            const QString reason = removeFormFile(e.FilePath);
            if (!reason.isEmpty()) {
                failures.append({e.Header.FormText, reason});
                writeLog(modLog::logFormDeleteFailed, fid, -1, -1, reason);
            } else {
                e = LocalFormEntry();
                ++count;
                writeLog(modLog::logFormDeleted, fid, -1, -1);
            }
            break;
        }
    }
    if (failures.size() == 1) {
        platform::MsgBox(QStringLiteral("Das Formular ") + failures.first().first
                             + QStringLiteral(" konnte nicht gelöscht werden.\r\n\r\nGrund: ") + failures.first().second,
                         platform::vbExclamation, QStringLiteral("Fehler"));
    } else if (failures.size() > 1) {
        QString text = QStringLiteral("Folgende Formulare konnten nicht gelöscht werden:\r\n");
        for (const auto& [name, reason] : std::as_const(failures))
            text += QStringLiteral("\r\n") + name + QStringLiteral(" (Grund: ") + reason + QLatin1Char(')');
        platform::MsgBox(text, platform::vbExclamation, QStringLiteral("Fehler"));
    }
    return count;
}

qint32 frmForms::LoadFiles()
{
    const platform::RunGuard run;
    m_frmFormInfo->hide();
    m_frmLoadInfo->show();
    qint32 total = 0;
    for (const FormsRows::Row& r : m_model->rows())
        total += r.load && r.formId >= 0 ? 1 : 0;
    const bool feed = m_autoFormUpdateSetting > 0 && m_progress && m_progress->bar;
    if (feed)
        m_progress->bar->setMaximum(total * 100);
    m_loadIndex = 0;
    m_failedNames.clear();
    m_failedIds.clear();
    qint32 count = 0;
    Downloader* loader = Downloads::downloader();
    // Each form's download moves the bar within that form's hundredth.
    class BarFeed final : public Downloader::Progress {
    public:
        explicit BarFeed(frmForms& forms)
            : m_forms(forms)
        {
        }
        void downloadProgress(int percent) override
        {
            if (m_forms.m_progress && m_forms.m_progress->bar)
                m_forms.m_progress->bar->setValue((m_forms.m_loadIndex - 1) * 100 + percent);
        }

    private:
        frmForms& m_forms;
    };
    BarFeed barFeed(*this);
    const auto unfed = qScopeGuard([loader] {
        if (loader)
            loader->setProgress(nullptr);
    });
    if (loader && feed)
        loader->setProgress(&barFeed);
    for (int i = 0; i < m_model->rows().size() && !m_updateCancelled; ++i) {
        const FormsRows::Row row = m_model->rows().at(i);
        if (!row.load || row.formId < 0)
            continue;
        ++m_loadIndex;
        m_lblFormularLoad->setText(row.name);
        run.letEventsRun();
        if (m_autoFormUpdateSetting > 0 && m_progress && m_progress->info)
            m_progress->info->setText(row.name);
        bool ok = false;
        if (loader && row.recordIndex >= 0) {
            try {
                ok = modFileOperations::UnpackFormDownload(*loader, row.formId, row.recordIndex, m_serverForms);
            } catch (const platform::RuntimeError& e) {
                platform::MsgBox(e.description(), platform::vbExclamation, QString());
                ok = false;
            }
        }
        // A download the user gave up is no failure to report: the run ends.
        if (!ok && m_updateCancelled)
            break;
        // A form that did not arrive whole keeps its old file; the others
        // are still worth loading.
        if (!ok) {
            m_downloadFailed = true;
            m_failedNames << row.name.trimmed();
            m_failedIds.insert(row.formId);
            continue;
        }
        writeLog(modLog::logFormDownload, row.formId, -1, -1);
        ++count;
    }
    return count;
}

// --- quota transfer ----------------------------------------------------------------

qint32 frmForms::AllocateKontingent(qint32 FormID, qint32 Count)
{
    return FormsRows::allocate(m_umsaetze, FormID, Count);
}

// The move's requests go through the window's send; bookings, records and the
// counter go to the program's stores and the main window.
class frmForms::MovePort : public QuotaMoveOnTheStores {
public:
    explicit MovePort(frmForms& window) : m_window(window), m_key(modFileOperations::LoadKundenKey()) {}

    QuotaMove::Reply send(const UmsatzRecord& p, qint32 copies) override
    {
        m_window.m_moveWaits = true;
        const auto waited = qScopeGuard([this] { m_window.m_moveWaits = false; });
        const modHTTP::RequestAnswer answer
            = m_window.send(RequestKind::MoveToQuota, modHTTP::LoginValues()
                                                          .add(QStringLiteral("ID_Umsatz"), p.ID_Umsatz)
                                                          .add(QStringLiteral("SaveAnzahl"), copies)
                                                          .add(QStringLiteral("Kunden_Key"), m_key));
        // The answer alone tells what the server did.
        QuotaMove::Reply reply;
        reply.answer = OrderRun::answerOf(RequestKind::MoveToQuota, answer);
        if (reply.answer == QuotaMove::Answer::Refused)
            reply.keyword = answer.errorKeyword;
        // The run goes on only while every move is taken.
        m_window.m_runGoesOn = reply.answer == QuotaMove::Answer::Accepted;
        return reply;
    }

    QuotaMove::Resolution resolve(qint64 id) override
    {
        // The move's own box told of the connection: a server that is gone
        // for good leaves the move open without a second box.
        std::optional<modHTTP::QuietTransferFailures> quiet;
        if (m_window.m_serverGone)
            quiet.emplace();
        // What the server's list decided of the move, by its id: the count on
        // this PC may have changed by other programs' bookings meanwhile.
        const TransferResolution::Outcome check = TransferResolution::Run();
        QuotaMove::Resolution out;
        out.asked = check.asked;
        out.booked = check.booked;
        out.applied = check.applied.contains(id);
        out.open = !out.applied && !check.notApplied.contains(id);
        return out;
    }

    void tell(const QuotaMove::Notice& notice) override
    {
        if (notice.kind == QuotaMove::Notice::Kind::BookingFailed) {
            platform::MsgBox(notice.text, platform::vbCritical, QStringLiteral("Formulare im Kontingent"));
        } else if (!m_window.m_moveSaveFailureShown) {
            m_window.m_moveSaveFailureShown = true;
            platform::MsgBox(QStringLiteral("Die Formularanzahl konnte nicht gespeichert werden. Die Änderung bleibt "
                                            "erhalten und wird beim nächsten Speichern geschrieben."),
                             platform::vbExclamation);
        }
    }

    void log(qint32 code, qint32 formId, qint32 copies, const QString& formName) override
    {
        writeLog(code, formId, -1, copies, formName);
    }

    void showQuota(qint32 formId, qint32 quota) override
    {
        // The counter shows the open form only.
        if (formId == MainWindow::currentForm().CurrentFormID())
            MainWindow::counterView().CountKontingent(quota);
    }

    void moved(qint32 formId) override
    {
        if (formId == MainWindow::currentForm().CurrentFormID())
            MainWindow::counterView().RefreshCounterValues(formId);
    }

private:
    frmForms& m_window;
    QString m_key;
};

QString frmForms::moveFailureText(const QuotaMove::Outcome& outcome)
{
    using QuotaMove::Failure;
    // Says how far a move of several purchases came before it stopped.
    const auto sofar = [&outcome]() {
        if (outcome.moved <= 0)
            return QString();
        return QStringLiteral(" Von ") + QString::number(outcome.asked)
            + (outcome.asked == 1 ? QStringLiteral(" Formular wurde ") : QStringLiteral(" Formularen wurden "))
            + QString::number(outcome.moved) + QStringLiteral(" in das Kontingent verschoben.");
    };
    switch (outcome.failure) {
    case Failure::None:
        break;
    case Failure::RecordNotWritten:
        // Something stands at the store's name that cannot be read: that,
        // not the room on the disk, kept the move from being recorded.
        if (const std::optional<QString> unread = TransferRecords::StandsUnread())
            return QStringLiteral("Die Formulare wurden nicht in das Kontingent verschoben: Ferrovant konnte das "
                                  "Verschieben vorher nicht auf diesem PC vermerken.\r\n\r\n")
                + *unread + QStringLiteral("\r\n\r\nIhre Formulare bleiben auf diesem PC.") + sofar();
        // Every store write passes through the temp folder: when that is
        // the full one, the data folder is not to blame.
        if (outcome.error == platform::Err::DiskFull && TempFolderTheFullOne())
            return QStringLiteral("Die Formulare wurden nicht in das Kontingent verschoben: Ferrovant konnte das "
                                  "Verschieben vorher nicht auf diesem PC vermerken. ")
                + TempFolderFailureText() + QStringLiteral("\r\n\r\nIhre Formulare bleiben auf diesem PC.") + sofar();
        return QStringLiteral("Die Formulare wurden nicht in das Kontingent verschoben: Ferrovant konnte das "
                              "Verschieben vorher nicht auf diesem PC vermerken. ")
            + (outcome.error == 61 ? QStringLiteral("Der Datenträger ist voll.")
                                   : QStringLiteral("Der Datenordner ist nicht beschreibbar (Fehler ")
                       + QString::number(outcome.error) + QStringLiteral(")."))
            + QStringLiteral(" Ihre Formulare bleiben auf diesem PC.") + sofar();
    case Failure::NotOnPC:
        return QStringLiteral("Die Formulare sind auf diesem PC nicht mehr vorhanden und wurden nicht verschoben.")
            + sofar();
    case Failure::NotBooked:
        return QStringLiteral("Die Formulare wurden nicht in das Kontingent verschoben: Ferrovant konnte sie auf "
                              "diesem PC nicht vorher abbuchen. Ihre Formulare bleiben auf diesem PC.")
            + sofar();
    case Failure::Refused:
        return QStringLiteral("Der Formularserver hat das Verschieben abgelehnt. Ihre Formulare bleiben auf diesem PC.")
            + sofar();
    case Failure::Pending:
        return QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet. Ob die Formulare übertragen "
                              "wurden, prüft Ferrovant bei der nächsten Verbindung.")
            + sofar()
            + QStringLiteral(" Bis dahin stehen die Formulare dieser Übertragung auf diesem PC nicht zur Verfügung.");
    case Failure::AppliedLate:
        return QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet, laut seiner Kaufliste aber ")
            + QString::number(outcome.moved)
            + (outcome.moved == 1 ? QStringLiteral(" Formular") : QStringLiteral(" Formulare"))
            + QStringLiteral(" in das Kontingent übernommen.")
            + (outcome.moved < outcome.asked ? QStringLiteral(" Die übrigen bleiben auf diesem PC.") : QString());
    case Failure::NotApplied:
        return QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet und laut seiner Kaufliste nichts "
                              "verschoben. Ihre Formulare bleiben auf diesem PC.")
            + sofar();
    case Failure::SettledElsewhere:
        return QStringLiteral("Diese Verschiebung in das Kontingent wurde inzwischen von einem anderen Programm "
                              "abgeschlossen, das dieses Programm für beendet hielt (zum Beispiel nach einem "
                              "Ruhezustand des Computers). Ferrovant hat sie nicht mehr an den Formularserver "
                              "gesendet und nichts zurückgebucht: Die Formularzähler zeigen den Stand nach diesem "
                              "Abschluss.")
            + sofar();
    case Failure::NotConfirmed:
        return QStringLiteral("Die Formulare wurden nicht in das Kontingent verschoben: Ferrovant konnte die "
                              "Aufzeichnung der Übertragung gerade nicht lesen. Die Formulare bleiben vorgemerkt, bis "
                              "Ferrovant die Übertragung bei der nächsten Verbindung mit dem Formularserver abgleicht.")
            + sofar();
    case Failure::Undecided:
        return QStringLiteral("Die Aufzeichnung dieser Verschiebung in das Kontingent ging mit einer beschädigten "
                              "oder ersetzten Datei im Datenordner verloren, und ob ein anderes Programm sie "
                              "inzwischen abgeschlossen hat, lässt sich nicht mehr feststellen. Ferrovant hat nichts "
                              "mehr an den Formularserver gesendet und nichts zurückgebucht. Die Verschiebung bleibt "
                              "ungeklärt, bis die Kaufliste des Formularservers sie entscheidet oder Sie sie unter "
                              "\u201eUngeklärte Formularübertragungen\u201c klären; bis dahin stehen ihre Formulare "
                              "auf diesem PC nicht zur Verfügung.")
            + sofar();
    }
    return QString();
}

bool frmForms::TransferInsKontingent(qint32 fID, qint32 count)
{
    const platform::RunGuard run;
    (void)fID;
    (void)count;
    const bool privateMode = MainWindow::counterView().CounterPrivatePublic();
    // A login that ran out while the window waited is asked for again: the
    // move goes out with a login that holds, or not at all.
    if (!LoginState::LoginUsable()) {
        const bool progressVisible = m_progress && m_progress->window && m_progress->window->isVisible();
        if (progressVisible)
            m_progress->window->hide();
        frmLogin login(this);
        login.SetConfirmationMessage(false);
        login.ShowModal();
        if (!login.Result()) {
            // Its box told of a server out of reach: the run asks it nothing more.
            if (login.ServerUnreachable()) {
                m_serverGone = true;
                m_runGoesOn = false;
            }
            return false;
        }
        if (progressVisible)
            m_progress->window->show();
    }
    m_frmFormInfo->hide();
    m_lblMsg->setText(QStringLiteral("Datenabgleich mit Ihrem Kontingent ..."));
    m_lblMsg->show();
    run.letEventsRun();

    // Moves and loads an earlier run left in flight are settled first: the
    // purchase list read next then shows what is really in the quota.
    const TransferResolution::Outcome earlier = m_serverGone ? TransferResolution::Outcome() : TransferResolution::Run();
    m_moveFailure.clear();
    if (!earlier.pending.isEmpty()) {
        // Like a failed request: the run does nothing else, its rows stay.
        m_runGoesOn = false;
        m_lblMsg->hide();
        m_moveFailure = TransferResolution::stillOpenText();
        return false;
    }

    // An empty or failed answer clears the flag; a purchase list leaves it set.
    m_runGoesOn = true;
    send(RequestKind::QuotaList, modHTTP::LoginValues());
    if (!m_runGoesOn || m_requestFailed) {
        // The layer has shown what went wrong; this says what it means.
        m_runGoesOn = false;
        m_lblMsg->hide();
        const QString nothingMoved = QStringLiteral("Es wurden keine Formulare verschoben: Ihr Kontingent konnte "
                                                    "nicht vom Formularserver gelesen werden. Ihre Formulare bleiben "
                                                    "auf diesem PC.");
        // Nothing moved and nothing is open: after the connection's box,
        // a box of its own would tell the same failure again.
        if (m_serverGone)
            m_endLine = nothingMoved;
        else
            m_moveFailure = nothingMoved;
        return false;
    }

    // Each row moves at most the paid copies that the booked list holds.
    qint32 notAllocated = 0;
    // Copies ticked that another program used before the move began.
    qint32 goneFromPc = 0;
    for (int r = 0; r < m_model->rows().size(); ++r) {
        FormsRows::Row& row = m_model->row(r);
        if (!row.quota || !row.quotaVisible)
            continue;
        const std::optional<FormCounterRecord> booked = CopyBooking::Find(CopyBooking::listOf(privateMode), row.formId);
        const qint32 onPc = booked ? qMax(0, booked->PCCount) : 0;
        const qint32 wanted = qMax(0, row.count);
        const qint32 movable = qMin(wanted, onPc);
        goneFromPc += wanted - movable;
        const qint32 rest = AllocateKontingent(row.formId, movable) + (wanted - movable);
        notAllocated += rest;
        row.quotaRest = rest;
    }
    const QString moving = QStringLiteral("Verschieben von Formularen in Ihr Serverkontingent ...");
    m_lblMsg->setText(moving);
    if (m_progress && m_progress->info)
        m_progress->info->setText(moving);
    run.letEventsRun();
    QuotaMove::Move move;
    move.purchases = m_umsaetze;
    move.list = CopyBooking::listOf(privateMode);
    move.userId = CurrentUserID();
    MovePort port(*this);
    m_movesSent = true;
    const QuotaMove::Outcome outcome = QuotaMove::carryOut(move, port);
    m_moveFailure = moveFailureText(outcome);
    if (goneFromPc > 0 && outcome.failure == QuotaMove::Failure::None) {
        // What was left out never reached the move: the user hears of it as of
        // copies the move itself found gone.
        QuotaMove::Outcome told = outcome;
        told.failure = QuotaMove::Failure::NotOnPC;
        told.asked += goneFromPc;
        m_moveFailure = moveFailureText(told);
    }
    if (m_closedDuringMove && outcome.failure != QuotaMove::Failure::None) {
        // The user's "Schließen" cut the move's wait: the box says so, not
        // that the server failed, and the log keeps what is still open.
        if (outcome.failure == QuotaMove::Failure::Pending)
            m_moveFailure = kMoveClosedWhileWaiting;
        writeLog(modLog::logNotMovedToQuota, -1, -1, outcome.asked - outcome.moved,
                 QStringLiteral("Verschieben beim Schließen des Fensters abgebrochen"));
    }
    const qint32 moved = outcome.moved;
    const bool transferOk = outcome.allTaken;
    // The server's list after the moves, for the rows; a run that stopped
    // has said why and asks nothing more.
    if (transferOk) {
        m_runGoesOn = true;
        send(RequestKind::QuotaList, modHTTP::LoginValues());
    }
    // The run goes on only when every move the server was asked for was taken.
    m_runGoesOn = transferOk && m_runGoesOn;
    m_lastKontingentResult = moved;
    if (notAllocated > 0) {
        m_lastKontingentResult = -notAllocated;
        writeLog(modLog::logNotMovedToQuota, -1, -1, notAllocated);
    }
    if (moved > 0) {
        writeLog(modLog::logMovedToQuotaAll, -1, -1, moved);
        return true;
    }
    return false;
}

// --- automatic entry points --------------------------------------------------------

void frmForms::cancelUpdate()
{
    m_updateCancelled = true;
    m_runGoesOn = false;
    modHTTP::StopTransfer(this);
    if (Downloader* loader = Downloads::downloader())
        loader->cancel();
}

modMain::AutoUpdateOutcome frmForms::AutoFormUpdate(modMain::ProgressParts* progress, bool renewAll)
{
    const platform::RunGuard run;
    modMain::AutoUpdateOutcome outcome;
    m_progress = progress;
    m_updateCancelled = false;
    // The offer ends with the run: a late click has nothing to stop.
    const bool cancelOffered = progress && progress->cancels();
    if (cancelOffered)
        progress->offerCancel([this] { cancelUpdate(); });
    const auto offerEnds = qScopeGuard([progress, cancelOffered] {
        if (cancelOffered)
            progress->offerCancel({});
    });
    std::optional<platform::BusyPointer> busy(std::in_place);
    m_rememberedIndex = -1;
    m_loadToggle = m_quotaToggle = false;
    m_activated = true;
    setVisible(false);
    qint32 index = m_rememberedIndex;
    LoadData(index);
    const bool several = m_cmbVerlage->count() > 1;
    outcome.severalPublishers = several && m_runGoesOn;
    // An empty forms list ("*nodata*") is examined too: only a failed
    // request leaves the list unexamined.
    outcome.listExamined = !several && m_cmbVerlage->count() == 1 && !m_requestFailed;
    const bool progressVisible = progress && progress->window && progress->window->isVisible();
    qint32 count = 0;
    const int rows = m_updateCancelled ? 0 : int(m_model->rows().size());
    for (int r = 0; r < rows; ++r) {
        const FormsRows::Row& row = m_model->rows().at(r);
        if (progressVisible && progress->info) {
            progress->info->setText(QStringLiteral("Prüfen: ") + row.name);
            run.letEventsRun();
        }
        // A renewal loads the forms this PC holds again, current ones too.
        const bool renewed = renewAll && row.recordIndex >= 0 && row.colour == FormsRows::Green;
        if (!row.loadEnabled && !renewed)
            continue;
        if (renewed || row.colour == FormsRows::LightBlue
            || (row.colour == FormsRows::LightRed && (m_autoFormUpdateSetting & 2))) {
            boxClicked(r, FormsTableModel::ColLoad, true);
            ++count;
        }
    }
    if (progressVisible && progress->info) {
        progress->info->setText(QString::number(rows) + QStringLiteral(" Formulare geprüft."));
        run.letEventsRun();
    }
    run.letEventsRun();
    bool downloadsOk = true;
    if (count >= 1 && !m_updateCancelled) {
        if (progress) {
            progress->setCaption(QStringLiteral("Formularaktualisierung läuft ... "));
            if (progress->info)
                progress->info->clear();
            if (progress->bar) {
                progress->bar->setVisible(true);
                progress->bar->setRange(0, count);
                progress->bar->setValue(0);
            }
            progress->showOnTop();
        }
        RunTasks(-1, -1);
        downloadsOk = !m_downloadFailed;
        outcome.loaded = m_loadedLastRun;
        run.letEventsRun();
    }
    outcome.cancelled = m_updateCancelled;
    outcome.succeeded = outcome.listExamined && downloadsOk && !outcome.cancelled;
    outcome.failureShown = m_failureShown;
    modHTTP::RefreshAdsPanel(m_requestFailed);
    busy.reset();
    m_progress = nullptr;
    return outcome;
}

bool frmForms::paidCopiesOnThisPC(qint32 fID)
{
    // The list a move books from: the current user's own (as CopyBooking
    // finds it) or the shared stock.
    const FormCounterList* list = nullptr;
    if (!MainWindow::counterView().CounterPrivatePublic()) {
        list = &FormsStock();
    } else {
        for (const UserRecord& u : Users()) {
            if (u.UserID == CurrentUserID() && u.UserID != 0) {
                list = &u.FormCounters;
                break;
            }
        }
    }
    // No user known yet (the login comes with the first request): the list
    // cannot be judged here.
    if (!list)
        return true;
    for (const FormCounterRecord& r : list->Items) {
        if (r.FormID != 0 && r.PCCount > 0 && (fID < 0 || std::abs(r.FormID) == std::abs(fID)))
            return true;
    }
    return false;
}

qint32 frmForms::AutoFormInsKontingent(qint32 fID, qint32 count)
{
    const platform::RunGuard run;
    m_lastKontingentResult = 0;
    m_moveFailure.clear();
    m_failureShown = false;
    // Only paid copies on this PC can move: without one the server is not
    // asked, so a server that cannot be reached adds no box to the answer.
    if (!paidCopiesOnThisPC(fID))
        return 0;
    MainWindow::frame().MousePointer(11);
    m_loadToggle = m_quotaToggle = false;
    m_rememberedIndex = -1;
    m_activated = true;
    setVisible(false);
    qint32 index = m_rememberedIndex;
    LoadData(index);
    qint32 n = 0;
    for (int r = 0; r < m_model->rows().size(); ++r) {
        FormsRows::Row& row = m_model->row(r);
        if (fID >= 0 && count >= 1) {
            if (row.formId == fID && row.quotaVisible) {
                row.count = count;
                row.countText = QString::number(count);
                boxClicked(r, FormsTableModel::ColQuota, true);
                ++n;
            }
        } else if (row.quotaVisible && row.quotaEnabled) {
            boxClicked(r, FormsTableModel::ColQuota, true);
            ++n;
        }
    }
    qint32 result = 0;
    if (n >= 1) {
        RunTasks(-1, -1);
        result = LastResultInsKontingent();
    }
    modHTTP::RefreshAdsPanel(m_requestFailed);
    MainWindow::frame().MousePointer(0);
    return result;
}

