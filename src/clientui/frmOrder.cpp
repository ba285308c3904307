/*
 * Runs the order dialog for the form the main window shows. It builds its controls once. On each
 * activation it first settles transfers an earlier run left open, then asks the server for the
 * document status and the quota list, and fills in the form's facts. A send snapshots the shown
 * form, asks its questions, checks the login and customer key, and hands an OrderRun::Order to
 * OrderRun::carryOut. RunPort routes the run's requests through Send, its progress to the labels,
 * its notices to message boxes and its log lines to modLog. m_running blocks abort, close and
 * activation while a run waits; m_quotaKnown and m_quotaUnclear decide whether an order may go out
 * and what the counter shows.
 */
#include "clientui/frmOrder.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/Logging.h"
#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/OrderRun.h"
#include "clientui/RequestWindow.h"
#include "clientui/StoresPorts.h"
#include "clientui/TransferReport.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmLogin.h"
#include "datastore/BinaryRecord.h"
#include "datastore/CopyBooking.h"
#include "datastore/Downloader.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "formscounter/FormsCounterControl.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/ServerFormsList.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Shown beside the checkbox, as its accessible name and in its hint; the send button stays
// disabled until this notice is ticked.
const QString kWiderrufText = QStringLiteral(
    "Mir ist bekannt, dass bei dieser Bestellung die Lieferung sofort erfolgt und aus diesem Grund mit der sofortigen "
    "Leistungserbringung das gesetzliche Widerrufsrecht erlischt.");
// Reused in SendRun's quota question, so the question names the exact choice a NO resets to.
const QString kToPcText = QStringLiteral("Lieferung soll auf diesen PC erfolgen.");
// Line break used inside the message label, the hints and the quota question.
const QString kOrderCrLf = QStringLiteral("\r\n");
// Used both when the server's quota list cannot be counted in qint32 and when an order would push
// the bought or on-PC count past qint32.
const QString kTooManyText = QStringLiteral(
    "Die Anzahl der Exemplare ist zu groß, um sie zu zählen. Es wurde nichts bestellt und nichts gebucht. Bitte wenden "
    "Sie sich an den Support.");

// Formats a count for the info grid, e.g. pieces(3) gives "3 St.".
QString pieces(qint32 count)
{
    return QString::number(count) + QStringLiteral(" St.");
}

QString saveFailureText()
{
    return QStringLiteral("Die Formularanzahl konnte nicht gespeichert werden. Die Änderung bleibt erhalten und wird "
                          "beim nächsten Speichern geschrieben.");
}

// Builds the box text for a RecordNotWritten notice. The cases are tried in order: an unreadable
// entry at the store's name, then a full disk where the temp folder is the full one, then a reason
// chosen by the error number.
QString recordFailureText(int error)
{
    // Something stands at the store's name that cannot be read: that, not
    // the room on the disk, kept the load from being recorded.
    if (const std::optional<QString> unread = TransferRecords::StandsUnread())
        return QStringLiteral("Die Lieferung wurde nicht angefordert: Ferrovant konnte sie vorher nicht auf diesem PC "
                              "vermerken.\r\n\r\n")
            + *unread;
    // Every store write passes through the temp folder: when that is the
    // full one, the data folder is not to blame.
    if (error == platform::Err::DiskFull && TempFolderTheFullOne())
        return QStringLiteral("Die Lieferung wurde nicht angefordert: Ferrovant konnte sie vorher nicht auf diesem PC "
                              "vermerken. ")
            + TempFolderFailureText() + QStringLiteral("\r\n\r\nBereits gelieferte Exemplare sind gebucht.");
    // The + operators bind tighter than ?:, so the error number and closing bracket join only the
    // second sentence; error 61 gives the first sentence alone, while error 5 gives the second
    // sentence ending "(Fehler 5).".
    const QString reason = error == 61 ? QStringLiteral("Der Datenträger ist voll.")
                                       : QStringLiteral("Der Datenordner ist nicht beschreibbar (Fehler ")
            + QString::number(error) + QStringLiteral(").");
    return QStringLiteral("Die Lieferung wurde nicht angefordert: Ferrovant konnte sie vorher nicht auf diesem PC "
                          "vermerken. ")
        + reason
        + QStringLiteral(" Bitte schaffen Sie Platz oder prüfen Sie den Datenordner und bestellen Sie dann erneut. "
                         "Bereits gelieferte Exemplare sind gebucht.");
}

// Shown for a LoadUnclear notice, which also marks the quota as unclear.
const QString kUnclearText = QStringLiteral(
    "Der Formularserver hat nicht eindeutig geantwortet. Ob die Formulare übertragen wurden, prüft Ferrovant bei der "
    "nächsten Verbindung.");
// Shown by LoginHolds when the new login's user differs from the user whose quota the dialog
// shows.
const QString kOtherUserText = QStringLiteral(
    "Die Bestellung wurde nicht gesendet: Angemeldet ist jetzt ein anderer Benutzer. Das Fenster zeigt gleich dessen "
    "Kontingent; bitte prüfen Sie die Bestellung und senden Sie sie dann erneut.");
// Put into the hint line while a run waits; SetHint leaves it there because it returns while
// m_running is set.
const QString kCannotStopText
    = QStringLiteral("Die Bestellung wird gerade ausgeführt und kann jetzt nicht abgebrochen werden. Bitte warten Sie, "
                     "bis der Formularserver geantwortet hat.");

// A count of 1 takes the singular noun, any other count the plural (dative) form, e.g. 3 gives
// "von 3 Exemplaren".
QString purchaseUnclearText(qint32 copies)
{
    return QStringLiteral("Der Formularserver hat auf den Kauf von ") + QString::number(copies)
        + (copies == 1 ? QStringLiteral(" Exemplar") : QStringLiteral(" Exemplaren"))
        + QStringLiteral(" nicht eindeutig geantwortet. Möglicherweise wurde der Kauf ausgeführt: Die gekauften "
                         "Exemplare liegen dann in Ihrem Kontingent auf dem Formularserver und können von dort "
                         "kostenlos auf diesen PC geladen werden. Bitte prüfen Sie Ihr Kontingent, bevor Sie erneut "
                         "bestellen.");
}

// Shown when the server's purchase list already shows the load on this PC although the answer
// itself was unclear.
QString loadSeenText(qint32 copies)
{
    return QStringLiteral("Der Formularserver hat nicht eindeutig geantwortet. Laut seiner Kaufliste wurden ")
        + QString::number(copies) + (copies == 1 ? QStringLiteral(" Exemplar") : QStringLiteral(" Exemplare"))
        + QStringLiteral(" auf diesen PC übertragen. Ferrovant bucht sie, sobald der Formularserver die Übertragung "
                         "nicht mehr ändern kann und seine Kaufliste dann dasselbe zeigt (bei einer Verbindung in "
                         "einigen Minuten).");
}

// Tail sentence shared by the texts that leave copies in the quota: 1 gives the singular sentence,
// 4 gives "4 Exemplare bleiben im Kontingent.".
QString copiesStayText(qint32 copies)
{
    return (copies == 1 ? QStringLiteral("Das Exemplar bleibt") : QString::number(copies) + QStringLiteral(" Exemplare bleiben"))
        + QStringLiteral(" im Kontingent.");
}

// Shown when another program finished this quota transfer before this run sent it; the copies stay
// in the quota.
QString loadSettledElsewhereText(qint32 copies)
{
    return QStringLiteral("Diese Übertragung aus dem Kontingent wurde inzwischen von einem anderen Programm "
                          "abgeschlossen, das dieses Programm für beendet hielt (zum Beispiel nach einem Ruhezustand "
                          "des Computers). Ferrovant hat sie nicht mehr an den Formularserver gesendet: ")
        + copiesStayText(copies);
}

// An empty decision text is replaced by the default sentence that the other program reconciles
// with the server's purchase list.
QString deliveredSettledElsewhereText(qint32 copies, const QString& decision)
{
    const QString what = copies == 1 ? QStringLiteral("Das Exemplar wurde") : QString::number(copies) + QStringLiteral(" Exemplare wurden");
    return what
        + QStringLiteral(" vom Formularserver übertragen, doch ein anderes Programm hatte diese Übertragung inzwischen "
                         "übernommen, da es dieses Programm für beendet hielt (zum Beispiel nach einem Ruhezustand des "
                         "Computers). ")
        + (decision.isEmpty() ? QStringLiteral("Es gleicht sie mit der Kaufliste des Formularservers ab.") : decision)
        + QStringLiteral(" Ferrovant hat hier nichts gebucht, damit kein Formular doppelt gezählt wird.");
}

// Same shape as the delivered case, but for a transfer the server did not answer clearly; an empty
// decision again falls back to the default sentence.
QString unansweredSettledElsewhereText(qint32 copies, const QString& decision)
{
    const QString which = copies == 1 ? QStringLiteral("des Exemplars") : QStringLiteral("der ") + QString::number(copies) + QStringLiteral(" Exemplare");
    return QStringLiteral("Der Formularserver hat auf die Übertragung ") + which
        + QStringLiteral(" nicht eindeutig geantwortet, und ein anderes Programm hatte diese Übertragung inzwischen "
                         "übernommen, da es dieses Programm für beendet hielt (zum Beispiel nach einem Ruhezustand des "
                         "Computers). ")
        + (decision.isEmpty() ? QStringLiteral("Es gleicht sie mit der Kaufliste des Formularservers ab.") : decision)
        + QStringLiteral(" Ferrovant bucht hier nichts, damit kein Formular doppelt gezählt wird.");
}

// Shared middle sentence of notSentUndecidedText and deliveredUndecidedText.
const QString kLostRecordText = QStringLiteral(
    "Die Aufzeichnung dieser Übertragung ging mit einer beschädigten oder ersetzten Datei im Datenordner verloren, "
    "und ob ein anderes Programm sie inzwischen abgeschlossen hat, lässt sich nicht mehr feststellen.");

// Shown when a transfer was not sent because its record was lost and nobody can tell whether
// another program finished it.
QString notSentUndecidedText(qint32 copies)
{
    return QStringLiteral("Die Formulare wurden nicht aus dem Kontingent übertragen: ") + kLostRecordText
        + QLatin1Char(' ') + copiesStayText(copies);
}

// Shown when the server delivered but the lost record leaves open who books the copies; nothing is
// booked here.
QString deliveredUndecidedText(qint32 copies)
{
    const QString what = copies == 1 ? QStringLiteral("Das Exemplar wurde") : QString::number(copies) + QStringLiteral(" Exemplare wurden");
    return what + QStringLiteral(" vom Formularserver übertragen. ") + kLostRecordText
        + QStringLiteral(" Ferrovant hat hier nichts gebucht, damit kein Formular doppelt gezählt wird. Die "
                         "Übertragung bleibt ungeklärt, bis die Kaufliste des Formularservers sie entscheidet oder "
                         "Sie sie in der Liste der verfügbaren Formulare unter \u201eUngeklärte "
                         "Formularübertragungen\u201c klären.");
}

// Shown when the transfer record could not be read back before sending; the copies stay in the
// quota.
QString loadNotConfirmedText(qint32 copies)
{
    return QStringLiteral("Die Formulare wurden nicht aus dem Kontingent übertragen: Ferrovant konnte die "
                          "Aufzeichnung der Übertragung gerade nicht lesen. ")
        + copiesStayText(copies);
}

// Every count other than 1, including 0, takes the plural noun.
QString quantityCaption(qint32 quantity)
{
    return (quantity == 1 ? QStringLiteral("Exemplar") : QStringLiteral("Exemplare"))
        + QStringLiteral(" dieses Formulars beziehen.");
}

// Reads the quantity text. Results not strictly between 0 and 2147483647 become 0, so negative,
// zero and overflowing input all read as nothing asked for; the qint32 conversion drops any
// fraction, e.g. 2.9 becomes 2.
qint32 leadingCount(const QString& text)
{
    const double v = platform::leadingNumber(text);
    return v > 0 && v < 2147483647.0 ? qint32(v) : 0;
}

// Copies the application palette's colours of the given group into the label's background and text
// roles; auto fill is switched on so the background colour is actually painted.
void setColours(QLabel* label, QPalette::ColorRole back, QPalette::ColorRole text, QPalette::ColorGroup group)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(group, back));
    p.setColor(QPalette::WindowText, QApplication::palette().color(group, text));
    label->setPalette(p);
    label->setAutoFillBackground(true);
}

} // namespace

// The send button starts disabled and the notice unticked, so sending needs both a tick and a
// positive quantity. The help buttons stay hidden unless the configuration gives an address; that
// address is kept in the "tag" property, which the click handlers read.
frmOrder::frmOrder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOrder"));
    buildControls();
    m_chkWiderruf->setChecked(false);
    m_cmdSend->setEnabled(false);
    // Neither throws: a missing colour or address leaves the default.
    modGen::SetHeaderColors(this, m_lblHeader0, m_lblHeader);
    // An empty address leaves the button hidden, as buildControls left it.
    const QString help = modFileOperations::GetIssuerURL(401);
    if (!help.isEmpty()) {
        m_cmdHelp->setProperty("tag", help);
        m_cmdHelp->setVisible(true);
    }
    const QString prices = modFileOperations::GetIssuerURL(409);
    if (!prices.isEmpty()) {
        m_cmdStaffelpreise->setProperty("tag", prices);
        m_cmdStaffelpreise->setVisible(true);
    }
    // Fitted only after the help buttons' visibility is settled, so the window's size counts them.
    platform::fitWindowToContents(*this);
}

frmOrder::~frmOrder()
{
    // The main window disabled its order button while the dialog was up; its
    // own rules decide whether it comes back.
    MainWindow::menuCommands().DecideCommandsAgain();
}

// Lays out, from top to bottom, the headers, a scrolling body, the hint line and the button row;
// the hint line and the buttons sit outside the scroll area.
void frmOrder::buildControls()
{
    setWindowTitle(QStringLiteral("Formular bestellen"));
    auto* top = new QVBoxLayout(this);

    m_lblHeader0 = new QLabel(this);
    m_lblHeader = new QLabel(QStringLiteral("Hier können Sie das aktuelle Formular bestellen"), this);
    QFont bold = m_lblHeader->font();
    bold.setBold(true);
    m_lblHeader->setFont(bold);
    top->addWidget(m_lblHeader0);
    top->addWidget(m_lblHeader);

    // The form's facts, the notice and the choices scroll on a screen too small
    // for them; the hint line and the buttons stay in sight.
    auto* body = new QWidget(this);
    // The body's layout has no margins, so the scroll area adds no extra border around the
    // content.
    auto* middle = new QVBoxLayout(body);
    middle->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the scroll area all spare height; the hint line and the buttons keep
    // their natural size.
    top->addWidget(new platform::FittingScrollArea(body, this), 1);

    m_frmInfo = new QFrame(this);
    auto* info = new QGridLayout(m_frmInfo);
    // Adds a caption in column 0 and a value label in column 1, storing the value label in the
    // member pointer passed by reference.
    auto row = [&](int r, const QString& caption, QLabel*& value, const QString& start = QString()) {
        info->addWidget(new QLabel(caption, m_frmInfo), r, 0);
        value = new QLabel(start, m_frmInfo);
        info->addWidget(value, r, 1);
    };
    row(0, QStringLiteral("Formular Nr:"), m_lblFNummer);
    row(1, QStringLiteral("Bezeichnung:"), m_lblBezeichnung);
    row(2, QStringLiteral("Einzelpreis:"), m_lblEP, QStringLiteral("0,00 €"));
    row(3, QStringLiteral("Herausgeber:"), m_lblVerlag);
    row(4, QStringLiteral("Bisher gekauft:"), m_lblGekauft, pieces(0));
    row(5, QStringLiteral("Im Client vorhanden:"), m_lblVorhanden, pieces(0));
    // The quota row is built by hand because ShowQuotaState recolours these three labels and hides
    // or shows the explanatory line.
    m_lblKontingentTitel = new QLabel(QStringLiteral("Noch im Kontingent:"), m_frmInfo);
    m_lblKontingent = new QLabel(pieces(0), m_frmInfo);
    m_lblKontingentText = new QLabel(QStringLiteral("  Lieferung erfolgt bis zu dieser Menge kostenfrei."), m_frmInfo);
    info->addWidget(m_lblKontingentTitel, 6, 0);
    info->addWidget(m_lblKontingent, 6, 1);
    // The explanatory line spans both columns under the quota count.
    info->addWidget(m_lblKontingentText, 7, 0, 1, 2);
    m_cmdHelp = new QPushButton(QStringLiteral("Online-Hilfe"), m_frmInfo);
    m_cmdHelp->setToolTip(QStringLiteral("Für Hilfe ist eine Internetverbindung notwendig"));
    m_cmdHelp->setVisible(false);
    m_cmdStaffelpreise = new QPushButton(QStringLiteral("Hinweis zu &Staffelpreisen"), m_frmInfo);
    m_cmdStaffelpreise->setVisible(false);
    info->addWidget(m_cmdHelp, 8, 0);
    info->addWidget(m_cmdStaffelpreise, 8, 1);
    middle->addWidget(m_frmInfo);

    // The notice is long: a box caption cannot wrap, so the text stands beside
    // the box in a wrapping label that ticks the box when clicked.
    m_chkWiderruf = new QCheckBox(this);
    m_chkWiderruf->setAccessibleName(kWiderrufText);
    m_chkWiderruf->setToolTip(QStringLiteral("Bitte bestätigen Sie hier, dass Sie diese Widerrufsbelehrung gelesen haben."));
    m_lblWiderruf = new QLabel(kWiderrufText, this);
    m_lblWiderruf->setWordWrap(true);
    m_lblWiderruf->setTextFormat(Qt::PlainText);
    // The filter turns a click on this wrapping label into a click on the checkbox.
    m_lblWiderruf->installEventFilter(this);
    auto* widerruf = new QHBoxLayout;
    widerruf->addWidget(m_chkWiderruf, 0, Qt::AlignTop);
    widerruf->addWidget(m_lblWiderruf, 1);
    middle->addLayout(widerruf);

    m_pOrder = new QFrame(this);
    auto* order = new QVBoxLayout(m_pOrder);
    auto* line = new QHBoxLayout;
    m_Label1_5 = new QLabel(QStringLiteral("Ich möchte jetzt"), m_pOrder);
    // Starts at 1; with at most three characters the quantity ranges from 0 to 999.
    m_txAnzahl = new QLineEdit(QStringLiteral("1"), m_pOrder);
    m_txAnzahl->setMaxLength(3);
    m_txAnzahl->setAlignment(Qt::AlignCenter);
    m_txAnzahl->setFont(bold);
    // The pattern also accepts an empty box, which Quantity reads as 0, so clearing the box
    // disables sending.
    m_txAnzahl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_txAnzahl));
    m_txAnzahl->setMaximumWidth(60);
    m_Label1_4 = new QLabel(quantityCaption(1), m_pOrder);
    line->addWidget(m_Label1_5);
    line->addWidget(m_txAnzahl);
    line->addWidget(m_Label1_4);
    line->addStretch();
    order->addLayout(line);
    // Index 0 delivers to this PC and index 1 into the quota; SendRun takes "to PC" as "index 1
    // not checked".
    m_optKontingent[0] = new QRadioButton(kToPcText, m_pOrder);
    m_optKontingent[1] = new QRadioButton(
        QStringLiteral("Lieferung soll in mein Benutzerkontingent auf dem Ferrovant-Server erfolgen."), m_pOrder);
    m_optKontingent[0]->setChecked(true);
    order->addWidget(m_optKontingent[0]);
    order->addWidget(m_optKontingent[1]);
    m_chkOeffentlich = new QCheckBox(
        QStringLiteral("Diese Formulare sollen nicht privat, sondern auch anderen Nutzern zugänglich sein"), m_pOrder);
    order->addWidget(m_chkOeffentlich);
    middle->addWidget(m_pOrder);

    // Shown only while NewFormVersion replaces the form file; it takes the place of the order
    // panel.
    m_pDownload = new QFrame(this);
    auto* download = new QHBoxLayout(m_pDownload);
    download->addWidget(new QLabel(QStringLiteral("Datei wird geladen ..."), m_pDownload));
    m_pDownload->setVisible(false);
    middle->addWidget(m_pDownload);

    // Made visible only for account status 70, where ordering is limited to the quota.
    m_lblKontMsg = new QLabel(QStringLiteral("Einkauf ist im Rahmen eines vorhandenen Kontingents möglich."), this);
    m_lblKontMsg->setWordWrap(true);
    m_lblKontMsg->setVisible(false);
    middle->addWidget(m_lblKontMsg);

    // Initial text while the first requests go out; Form_Activate replaces and hides it.
    m_lblMsg = new QLabel(QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."), this);
    m_lblMsg->setWordWrap(true);
    middle->addWidget(m_lblMsg);
    m_aniWait = new QLabel(this);
    middle->addWidget(m_aniWait);
    middle->addWidget(new QLabel(QStringLiteral("Versand der Bestellung per SSL verschlüsselt"), this));
    middle->addStretch(1);
    m_lblInfo = new QLabel(this);
    m_lblInfo->setWordWrap(true);
    top->addWidget(m_lblInfo);

    auto* buttons = new QHBoxLayout;
    m_cmdHelpKontingente = new QPushButton(QStringLiteral("Info Kontingente"), this);
    m_cmdAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cmdSend = new QPushButton(QStringLiteral("Bestellung ab&senden"), this);
    buttons->addWidget(m_cmdHelpKontingente);
    buttons->addStretch();
    buttons->addWidget(m_cmdAbort);
    buttons->addWidget(m_cmdSend);
    top->addLayout(buttons);

    // Each signal goes through a lambda to the handler of the same name.
    connect(m_txAnzahl, &QLineEdit::textChanged, this, [this] { txAnzahl_Change(); });
    connect(m_chkWiderruf, &QCheckBox::clicked, this, [this] { chkWiderruf_Click(); });
    connect(m_cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(m_cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(m_cmdStaffelpreise, &QPushButton::clicked, this, [this] { cmdStaffelpreise_Click(); });
    connect(m_cmdHelpKontingente, &QPushButton::clicked, this, [this] { cmdHelpKontingente_Click(); });

    // Mouse tracking lets MouseMove reach eventFilter without a pressed button, so the hint line
    // follows the pointer; the list matches the controls that ReserveHintRoom measures.
    for (QWidget* w : std::initializer_list<QWidget*> {m_chkWiderruf, m_cmdAbort, m_cmdHelp, m_cmdHelpKontingente,
                                                       m_cmdSend, m_cmdStaffelpreise, m_lblKontingent, m_txAnzahl,
                                                       m_lblBezeichnung, m_optKontingent[0], m_optKontingent[1]}) {
        w->setMouseTracking(true);
    }
    // F1 anywhere in the dialog opens the order help, whichever control has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// --- opening ------------------------------------------------------------------

qint32 frmOrder::ShowOrderDialog(QWidget* parent)
{
    // The unique_ptr keeps one dialog alive across every reshow and deletes it after the last
    // pass.
    const std::unique_ptr<frmOrder> dialog = std::make_unique<frmOrder>(parent);
    do {
        // Cleared on each pass; OpenHelpPage sets both flags again to ask for another pass and
        // another activation.
        dialog->m_reshow = false;
        dialog->m_activatePending = true;
        // The modal run returns when the dialog hides, e.g. after an abort, at the end of a run or
        // before a help page.
        platform::execModal(*dialog);
        // A run still waiting for the server ends before the dialog goes.
        if (dialog->m_running) {
            const platform::RunGuard run;
            while (dialog->m_running)
                run.waitForEvents(50);
        }
    } while (dialog->m_reshow);
    // The count is read only after every pass has ended.
    return dialog->KontingentCount();
}

// Looks for the top-level widget named "mdfMain" to parent the dialog; if several match, the last
// one wins, and if none matches the parent is null.
qint32 frmOrder::OpenFromMainWindow(bool silent, qint32 count)
{
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("mdfMain"))
            main = w;
    }
    // A visible order returns the dialog's quota count; a silent one returns the count
    // RunOrderSilent reports, or -1.
    if (!silent)
        return ShowOrderDialog(main);
    qint32 quota = 0;
    RunOrderSilent(main, count, &quota);
    return quota;
}

// Creates a dialog that is never shown and runs a silent order on it; pending events are let run
// before the quota is read.
qint32 frmOrder::RunOrderSilent(QWidget* parent, qint32 count, qint32* kontingentCount)
{
    const platform::RunGuard run;
    const std::unique_ptr<frmOrder> dialog = std::make_unique<frmOrder>(parent);
    const qint32 result = dialog->OrderSilent(count);
    run.letEventsRun();
    if (kontingentCount)
        *kontingentCount = dialog->m_quotaKnown && !dialog->m_quotaUnclear ? dialog->KontingentCount() : -1;
    return result;
}

// Activates and sends without user input and without showing the window; the result is 0 after a
// completed run, 1 when the quota is unknown or purchase permission is missing, and otherwise what
// an earlier run left.
qint32 frmOrder::OrderSilent(qint32 Formulare)
{
    // Events pumped during the run can reach here again; a nested call returns the last result
    // instead of starting a second run.
    if (m_silentRunning)
        return m_orderResult;
    const platform::RunGuard run;
    m_silentRunning = true;
    m_silent = true;
    // Called directly because the dialog is never shown, so showEvent never schedules the
    // activation.
    Form_Activate();
    if (!m_quotaKnown) {
        // The server could not be asked: nothing is moved, and the counter
        // keeps what it knew.
        m_silentRunning = false;
        m_silent = false;
        MainWindow::frame().MousePointer(0);
        // Unknown quota: the result is 1 and nothing was sent.
        m_orderResult = 1;
        return m_orderResult;
    }
    // The count goes through the text box, so Quantity reads it exactly as it reads typed input.
    m_txAnzahl->setText(QString::number(Formulare));
    // A silent order always delivers to this PC.
    m_optKontingent[0]->setChecked(true);
    cmdSend_Click();
    run.letEventsRun();
    m_silentRunning = false;
    MainWindow::frame().MousePointer(0);
    m_silent = false;
    return m_orderResult;
}

// --- activation -----------------------------------------------------------------

FormsCounterControl* frmOrder::counter() const
{
    return MainWindow::counterControl().FormsCounter();
}

// These accessors read m_runForm while a run holds one and otherwise read the main window's
// current form, so a run keeps ordering the form it started with.
qint32 frmOrder::FormId() const
{
    return m_runForm ? m_runForm->id : MainWindow::currentForm().CurrentFormID();
}

qint32 frmOrder::PublisherId() const
{
    return m_runForm ? m_runForm->publisherId : MainWindow::currentForm().CurrentPublisherId();
}

QString frmOrder::FormNumber() const
{
    return m_runForm ? m_runForm->number : MainWindow::currentForm().CurrentFormNumber();
}

QString frmOrder::FormNumberLabel() const
{
    return m_runForm ? m_runForm->numberLabel : MainWindow::currentForm().lblFNummer();
}

FormFileHeader frmOrder::FormHeader() const
{
    return m_runForm ? m_runForm->header : MainWindow::currentForm().CurrentFormHeader();
}

// True when the main window still shows the form being ordered; outside a run both sides read the
// current form, so it is true.
bool frmOrder::ShowsRunForm() const
{
    return MainWindow::currentForm().CurrentFormID() == FormId();
}

// The zero-delay timer runs Form_Activate after the show has finished, so its message boxes open
// over a visible dialog.
void frmOrder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show and a return from a help page ask the server: a
    // message box closing would activate the window again, and a failed
    // request's box would then ask again for ever.
    if (m_activatePending) {
        m_activatePending = false;
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
}

// Fills the dialog for the current form. It counts the users who may share copies, settles earlier
// transfers and handles limited account statuses. It then sends the document-status and quota-list
// requests, and on success shows the quota and enables the quantity.
void frmOrder::Form_Activate()
{
    const platform::RunGuard run;
    // A run's boxes or pumped events can re-enter here; activating during a run would overwrite
    // m_quotaList while OrderRun works from its copy.
    if (m_activating || m_running)
        return;
    m_activating = true;
    // The destructor clears m_activating on every return path below.
    struct Done {
        frmOrder& d;
        ~Done() { d.m_activating = false; }
    } done {*this};
    FormsCounterControl* count = counter();

    // Who may share copies: more than one active user on this PC.
    qint32 active = 0;
    // Only users with a positive id and an account status above 50 count; two such users switch
    // the counter to show the private/public choice and to show private as off.
    for (const UserRecord& u : Users()) {
        if (u.UserID > 0 && u.AccountStatus > 50)
            ++active;
    }
    m_chkOeffentlich->setChecked(false);
    if (count) {
        count->ShowPrivatePublic(active > 1);
        count->PrivatePublic(active <= 1);
    }

    // Loads and moves an earlier run left in flight are settled before the
    // quota is read, so the dialog shows what really is in it. What was
    // settled, or still waits, is said as at a login, however the
    // activation ends; the counter's row keeps an unclear transfer's line.
    const TransferResolution::Outcome earlier = TransferResolution::Run();
    // The destructor runs on every return after this point, including the early hides, so the
    // settled transfers are reported however activation ends.
    struct SaidAtEnd {
        const TransferResolution::Outcome& outcome;
        ~SaidAtEnd()
        {
            TransferReport::afterLogin(outcome);
            TransferReport::showUnclearOfOpenForm();
        }
    } said {earlier};

    // An unreachable server ends activation before any request of this dialog goes out.
    if (earlier.unreachable) {
        // Its box has told that the server is out of reach: asking again
        // would only tell it twice.
        hide();
        MainWindow::frame().MousePointer(0);
        return;
    }
    const qint32 status = modDefinitions::CurrentAccountStatus;
    const QString formNumber = MainWindow::currentForm().CurrentFormNumber();
    const modHTTP::RequestValues credentials = Credentials();
    m_quotaUser = modDefinitions::LoginUserName.trimmed();
    // Statuses below 100 cannot buy: the quantity and delivery choices are disabled. Statuses 10,
    // 20 and 50 get a box; status 70 reads the quota list at once to state the quota in the header
    // area.
    if (status < 100) {
        m_lblMsg->clear();
        m_lblMsg->setVisible(true);
        m_frmInfo->setVisible(false);
        m_cmdAbort->setEnabled(true);
        m_txAnzahl->setEnabled(false);
        m_optKontingent[0]->setEnabled(false);
        m_optKontingent[1]->setEnabled(false);
        QString message;
        switch (status) {
        case 10:
            message = QStringLiteral("Sie werden im Formularserver nicht mehr als Kunde geführt.");
            break;
        case 20:
            message = QStringLiteral("Sie wurden im Formularserver für alle Transaktionen gesperrt.");
            break;
        case 50:
            message = QStringLiteral("Sie sind beim Formularserver angemeldet. Es liegt jedoch noch keine Freischaltung "
                                     "vor. Bitte versuchen Sie es päter nochmals.");
            break;
        case 70:
            m_lblHeader->setText(QStringLiteral("Bestellung des Formulars im Rahmen eines Kontingents."));
            m_optKontingent[0]->setVisible(false);
            m_optKontingent[1]->setVisible(false);
            // The success of this request is not checked; the text below shows whatever
            // m_quotaCount holds after it.
            Send(RequestKind::QuotaList, modHTTP::RequestValues(credentials).add(QStringLiteral("Leer"), QStringLiteral("false")));
            m_lblKontMsg->setText(QStringLiteral("Bestellung ist nur im Rahmen des Kontingentes möglich. Anzahl der zur "
                                                 "Zeit im Kontingent vorhandenen Formulare ")
                                  + formNumber + QStringLiteral(": ") + QString::number(m_quotaCount)
                                  + QStringLiteral(" Exemplare."));
            m_lblKontMsg->setVisible(true);
            break;
        default:
            break;
        }
        // Only statuses 10, 20 and 50 set a message; 70 and any other status open no box.
        if (!message.isEmpty())
            platform::MsgBox(message, platform::vbExclamation, QStringLiteral("Bestellung nicht möglich"));
    }

    // The box stays disabled until both requests below have succeeded.
    m_txAnzahl->setEnabled(false);
    setWindowTitle(QStringLiteral("Formular ") + formNumber + QStringLiteral(" bestellen"));
    m_lblVerlag->setText(MainWindow::currentForm().lblVerlag());
    m_lblFNummer->setText(MainWindow::currentForm().lblFNummer());
    m_lblBezeichnung->setText(MainWindow::currentForm().lblBezeichnung());
    // The price label is padded with two spaces after the main window's text.
    m_lblEP->setText(MainWindow::currentForm().lblEP() + QStringLiteral("  "));
    if (count) {
        m_lblGekauft->setText(pieces(count->CountTotal()));
        m_lblVorhanden->setText(pieces(count->CountPC()));
    }
    // Shown over the form's own data, so the user sees which order waits.
    if (earlier.pending.contains(MainWindow::currentForm().CurrentFormID())) {
        platform::MsgBox(TransferResolution::stillOpenText(), platform::vbExclamation,
                         QStringLiteral("Bestellung nicht möglich"));
        hide();
        MainWindow::frame().MousePointer(0);
        return;
    }

    m_frmInfo->setVisible(false);
    m_lblMsg->setText(QStringLiteral("Verbindung mit dem Formularserver wird hergestellt ...") + kOrderCrLf
                      + QStringLiteral("Überprüfe Dokumentenstatus ..."));
    m_lblMsg->setVisible(true);
    // Lets the message paint before the requests block.
    run.letEventsRun();
    // The date has always gone out with its colons as they are.
    const modHTTP::RequestValues documents
        = modHTTP::RequestValues()
              .add(QStringLiteral("Date"), QStringLiteral("1900-01-01 00:00:00"), modHTTP::ValueForm::BackslashAsEntity)
              .add(QStringLiteral("ID_Verlag"), IssuerNumber);
    // A failed request hides the dialog; the layer's box, or this dialog's own box for an
    // undeliverable form, has already said why.
    if (!Send(RequestKind::Documents, documents)) {
        hide();
        MainWindow::frame().MousePointer(0);
        return;
    }
    // A failed or uncountable quota list also hides the dialog, leaving m_quotaKnown false so
    // nothing can be ordered.
    if (!Send(RequestKind::QuotaList, modHTTP::RequestValues(credentials).add(QStringLiteral("Leer"), QStringLiteral("true")))) {
        hide();
        MainWindow::frame().MousePointer(0);
        return;
    }
    // Uses the quota count and bought total ReadQuotaList just stored.
    ShowQuotaState(m_quotaCount);
    m_lblGekauft->setText(pieces(m_boughtSoFar));
    m_frmInfo->setVisible(true);
    run.letEventsRun();
    m_lblMsg->setVisible(false);
    m_txAnzahl->setEnabled(true);
    if (!m_silent)
        m_txAnzahl->setFocus();
    MainWindow::frame().MousePointer(0);
    // The counter is told the server's quota count only after the list was read successfully.
    if (count)
        count->CountKontingent(m_quotaCount);
}

// Reads the on-PC count from the list the run books into; no record shows 0.
void frmOrder::ShowOnPC()
{
    // The list the run books into, as it is now.
    const std::optional<FormCounterRecord> held = CopyBooking::Find(
        m_chkOeffentlich->isChecked() ? CopyBooking::List::Shared : CopyBooking::List::Own, FormId());
    m_lblVorhanden->setText(pieces(held ? held->PCCount : 0));
}

// m_shownQuota feeds both the quota hint in HintText and the quota question in SendRun, so both
// use the count on screen.
void frmOrder::ShowQuotaCount(qint32 count)
{
    m_shownQuota = count;
    m_lblKontingent->setText(pieces(count));
    // A hint shown while the quota was still being read spoke of another count.
    if (m_hintControl)
        SetHint(m_hintControl);
}

// A count of 1 or more paints the quota labels in highlight colours and shows the free-delivery
// line; 0 paints them in button colours and hides that line.
void frmOrder::ShowQuotaState(qint32 count)
{
    ShowQuotaCount(count);
    const bool some = count >= 1;
    for (QLabel* l : {m_lblKontingentTitel, m_lblKontingentText, m_lblKontingent}) {
        if (some)
            setColours(l, QPalette::Highlight, QPalette::HighlightedText, QPalette::Active);
        else
            setColours(l, QPalette::Button, QPalette::ButtonText, QPalette::Active);
    }
    m_lblKontingentText->setVisible(some);
}

// --- quantity, notice, hints -------------------------------------------------------

qint32 frmOrder::Quantity() const
{
    return leadingCount(m_txAnzahl->text());
}

// Send is enabled only when the quantity is positive and the notice is ticked; chkWiderruf_Click
// applies the same rule.
void frmOrder::txAnzahl_Change()
{
    const qint32 n = Quantity();
    m_cmdSend->setEnabled(n > 0 && m_chkWiderruf->isChecked());
    m_Label1_4->setText(quantityCaption(n));
}

// The tooltip changes once the notice is confirmed.
void frmOrder::chkWiderruf_Click()
{
    m_cmdSend->setEnabled(Quantity() > 0 && m_chkWiderruf->isChecked());
    m_chkWiderruf->setToolTip(m_chkWiderruf->isChecked()
                                  ? QStringLiteral("Widerrufsbelehrung")
                                  : QStringLiteral("Bitte bestätigen Sie hier, dass Sie diese Widerrufsbelehrung "
                                                   "gelesen haben."));
}

// Returns the hint for a control, or an empty string for controls without one. worstCase asks for
// the longest text the control can get, for sizing.
QString frmOrder::HintText(QObject* control, bool worstCase) const
{
    if (control == m_chkWiderruf)
        return kWiderrufText + QStringLiteral(" Erst mit dieser Bestätigung wird der Bestellbknopf freigegeben.");
    if (control == m_cmdAbort)
        return QStringLiteral("Bezug abrechen und Fenster schließen.");
    if (control == m_cmdHelp)
        return QStringLiteral("Beschreibung der Benutzung dieses Fensters abrufen.");
    if (control == m_cmdHelpKontingente)
        return QStringLiteral("Informationen über die Verwendung von Kontingenten abrufen.");
    if (control == m_cmdSend)
        return QStringLiteral("Der Bezug des Formulars wird über diese Taste ausgeführt.");
    if (control == m_cmdStaffelpreise)
        return QStringLiteral("Hinweis zu Staffelpreisen des Verlages anzeigen.");
    if (control == m_lblKontingent)
        return QStringLiteral("Information über der im Benutzerkontingent noch vorhandenen Formulare.");
    if (control == m_txAnzahl)
        return QStringLiteral("Geben Sie die gewünscht Anzahl ein.");
    if (control == m_lblBezeichnung)
        return QStringLiteral("Letzte Formularaktualisierung: ") + kOrderCrLf + MainWindow::currentForm().lblBezeichnungToolTip();
    if (control == m_optKontingent[1])
        return QStringLiteral("Formulare können auf dem Formularserver in einem Kontingent abgelegt werden, damit sie "
                              "später abgerufen werden können. Im Kontingent lagernde Formulare werden kostenlos "
                              "ausgeliefert. Höhere Bestellungen werden anteilig in Rechnung gestellt.");
    // Example: quota 3 and quantity 5 add "3 ... free" and "2 ... invoiced"; quantity 2 against
    // quota 3 leaves only the first sentence. worstCase fills both numbers with 999999999.
    if (control == m_optKontingent[0]) {
        QString text = QStringLiteral("Formulare werden auf Ihrem PC zur Verfügung gestellt. ");
        const qint32 q = worstCase ? 999999999 : m_shownQuota;
        const qint32 n = worstCase ? 999999999 : Quantity();
        if (worstCase || n > q)
            text += QString::number(q)
                + QStringLiteral(" Formular/e wird/werden aus dem Kontingent ohne Berechnung bezogen. ")
                + QString::number(worstCase ? n : n - q)
                + QStringLiteral(" Formular/e wird/werden Ihnen in Rechnung gestellt.");
        return text;
    }
    return QString();
}

// Remembers the control so ShowQuotaCount can rebuild its hint; an empty hint leaves the line as
// it was.
void frmOrder::SetHint(QObject* control)
{
    // While a run waits the line says why it cannot be stopped.
    if (m_running)
        return;
    m_hintControl = control;
    const QString text = HintText(control);
    if (!text.isEmpty())
        m_lblInfo->setText(text);
}

// Measures every control's worst-case hint at the line's current width and reserves the tallest
// height, so the layout does not jump as the pointer moves. A zero width, before layout, measures
// nothing.
void frmOrder::ReserveHintRoom()
{
    const int width = m_lblInfo->contentsRect().width();
    if (width <= 0)
        return;
    const QFontMetrics metrics(m_lblInfo->font());
    int height = metrics.height();
    for (QObject* control : std::initializer_list<QObject*> {m_chkWiderruf, m_cmdAbort, m_cmdHelp, m_cmdHelpKontingente,
                                                            m_cmdSend, m_cmdStaffelpreise, m_lblKontingent, m_txAnzahl,
                                                            m_lblBezeichnung, m_optKontingent[0], m_optKontingent[1]}) {
        const QString text = HintText(control, true);
        height = std::max(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
    }
    // Adds the label's frame and margins, the difference between its outer and content heights.
    height += m_lblInfo->height() - m_lblInfo->contentsRect().height();
    // Set only when the height changes, so resizes that keep it leave the minimum alone.
    if (m_lblInfo->minimumHeight() != height)
        m_lblInfo->setMinimumHeight(height);
}

bool frmOrder::eventFilter(QObject* watched, QEvent* event)
{
    // F1 is consumed here so no control handles it as well.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        cmdHelp_Click();
        return true;
    }
    // Hints are set without consuming the event, so the control still gets it.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        SetHint(watched);
    if (watched == m_lblInfo && event->type() == QEvent::Resize)
        ReserveHintRoom();
    // click() emits clicked, so chkWiderruf_Click runs as for a direct click; a disabled box is
    // not ticked through its label.
    if (watched == m_lblWiderruf && event->type() == QEvent::MouseButtonRelease && m_chkWiderruf->isEnabled()) {
        m_chkWiderruf->click();
        return true;
    }
    // Selection is deferred until the focus event has been handled, so the whole number stays
    // selected for retyping.
    if (watched == m_txAnzahl && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_txAnzahl, [box = m_txAnzahl] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

// Catches F1 when the dialog itself, rather than a filtered child, has the focus.
void frmOrder::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        cmdHelp_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- help pages and closing ----------------------------------------------------------

void frmOrder::OpenHelpPage(const QString& address, const QString& title)
{
    // An empty address opens nothing and keeps the dialog.
    if (address.isEmpty())
        return;
    // Hiding ends the modal run; ShowOrderDialog's loop then sees m_reshow and shows the dialog
    // again.
    hide();
    modMain::ShowWebPage(address, title, 1, true, false);
    // The opener shows the dialog again, which activates it again.
    m_reshow = true;
    m_activatePending = true;
}

void frmOrder::cmdHelp_Click()
{
    OpenHelpPage(m_cmdHelp->property("tag").toString(), QStringLiteral("Hilfe zu Bestellungen"));
}

void frmOrder::cmdStaffelpreise_Click()
{
    OpenHelpPage(m_cmdStaffelpreise->property("tag").toString(), QStringLiteral("Informationen zu Staffelpreisen"));
}

void frmOrder::cmdHelpKontingente_Click()
{
    // The quota help address comes from the configuration; an empty default opens nothing.
    OpenHelpPage(modFileOperationsPart2::configText(ConfigItem::QuotaHelpPage, QString()),
                 QStringLiteral("Hilfe zum Kontingent"));
}

void frmOrder::cmdAbort_Click()
{
    // A run's requests cannot be called back once sent: the dialog stays and
    // says so, and the run ends with its own result.
    if (m_running) {
        TellCannotStop();
        return;
    }
    // Hides rather than rejects; the opener reads the counts, not a dialog result.
    hide();
}

void frmOrder::TellCannotStop()
{
    m_lblInfo->setText(kCannotStopText);
}

// While a run waits, Escape changes only the hint line.
void frmOrder::reject()
{
    // Escape: the same as "Abbrechen".
    if (m_running) {
        TellCannotStop();
        return;
    }
    QDialog::reject();
}

void frmOrder::closeEvent(QCloseEvent* event)
{
    // A close from the window system goes through the abort path, so a running order cannot be
    // closed; a close from the program passes through.
    if (event->spontaneous()) {
        event->ignore();
        cmdAbort_Click();
        return;
    }
    QDialog::closeEvent(event);
}

// --- answers -------------------------------------------------------------------------

bool frmOrder::TakeAnswer(RequestKind Kind, const modHTTP::RequestAnswer& Answer)
{
    // Only the dialog's own kinds, and only answers without an error.
    if (Answer.failed())
        return true;
    const QString& Result = Answer.body;
    switch (Kind) {
    case RequestKind::Purchase:
        modHTTP::StopTransfer(this);
        break;
    case RequestKind::LoadForm:
        modHTTP::StopTransfer(this);
        break;
    case RequestKind::QuotaList:
        return ReadQuotaList(Result);
    case RequestKind::ProgramUpdate:
        // An update answer fills the update list only when it is not the "no update" reply.
        if (!OrderAnswers::isNoUpdate(Result))
            MakeUpdateFileList(Result);
        modHTTP::StopTransfer(this);
        break;
    case RequestKind::Documents:
        return ReadDocumentStatus(Result);
    default:
        break;
    }
    return true;
}

// Keeps the quota records, count and bought total for the current form and publisher.
bool frmOrder::ReadQuotaList(const QString& answer)
{
    const OrderAnswers::QuotaList list = OrderAnswers::readQuotaList(answer, FormId(), PublisherId());
    // On failure the list and count are cleared and m_quotaKnown is false, so SendRun refuses to
    // order until a later activation reads a countable list.
    if (!list.fitsInt32()) {
        // A quota that cannot be counted would skip the quota step and buy
        // copies already paid for: nothing is ordered on such a list.
        m_quotaList.clear();
        m_quotaCount = 0;
        m_quotaKnown = false;
        platform::MsgBox(kTooManyText, platform::vbExclamation, QStringLiteral("Bestellung nicht möglich"));
        return false;
    }
    m_quotaList = list.records;
    // After fitsInt32 has passed, both counts fit qint32.
    m_quotaCount = qint32(list.quotaCount);
    m_boughtSoFar = qint32(list.boughtSoFar);
    m_quotaKnown = true;
    return true;
}

// Clears the server forms list, stores the form's server record for NewFormVersion and notes its
// status. A failure to note the status is logged, not raised, so the deliverability check below
// still runs.
bool frmOrder::ReadDocumentStatus(const QString& answer)
{
    ServerFormsList::reset();
    const qint32 formId = FormId();
    const OrderAnswers::DocumentStatus status = OrderAnswers::readDocumentStatus(answer, formId);
    m_serverForm = status.record;
    m_serverFormFound = status.found;
    qint32 serverStatus = 10;
    if (status.found) {
        try {
            CopyBooking::NoteServerStatus(formId, status.status);
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
        serverStatus = status.status;
    }
    // A status answer without the form says the server cannot deliver it.
    if (serverStatus >= 100) {
        m_txAnzahl->setEnabled(true);
        return true;
    }
    platform::MsgBox(OrderAnswers::notDeliverableText(serverStatus), platform::vbInformation,
                     QStringLiteral("Formular nicht lieferbar"));
    return false;
}

// Example: an earlier list of 3 and an answer of 2 replace entries 0 and 1 and keep entry 2; an
// entry whose new date is 0 keeps its old date.
void frmOrder::MakeUpdateFileList(const QString& Text)
{
    // Every answer writes its entries from index 0 on; a longer list of an
    // earlier answer keeps its further entries, and a date that does not
    // read leaves the date at its index as it was.
    const QList<OrderAnswers::UpdateRecord> entries = OrderAnswers::MakeUpdateFileList(Text);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i < m_updateList.size()) {
            const double kept = m_updateList.at(i).date;
            m_updateList[i] = entries.at(i);
            if (m_updateList.at(i).date == 0)
                m_updateList[i].date = kept;
        } else {
            m_updateList << entries.at(i);
        }
    }
}

// Returns the downloaded file's path, or an empty string when no address, no temp file or the
// download fails; a failed download takes the temp file off the program's temp list.
QString frmOrder::DownloadOneFile(qint32& Id)
{
    (void)Id;
    const QString url = modHTTP::DownloadUrl(modHTTP::RequestValues().add(QStringLiteral("ID_Update"), 401));
    if (url.isEmpty())
        return {};
    // The fixed target of old ("C:\XYXY.FVF") names no place on this system:
    // the file goes to the program's temp folder, which the run's end clears.
    const QString target = FVF().CreateTempFileAutoPrefix(QStringLiteral("upd"));
    if (target.isEmpty())
        return {};
    if (modHTTP::DownloadUrlToFile(url, target) != 0) {
        FVF().TempFileListRemoveFile(target);
        return {};
    }
    return target;
}

// --- sending ------------------------------------------------------------------------------

modHTTP::RequestValues frmOrder::Credentials() const
{
    // Each request starts from a copy of these login values and adds its own fields.
    return modHTTP::LoginValues();
}

// Returns true only when the layer reported no failure and TakeAnswer accepted the body; answerOut
// gets the answer in every case, so RunPort can inspect a failed or refused one.
bool frmOrder::Send(RequestKind kind, const modHTTP::RequestValues& values, modHTTP::RequestAnswer* answerOut)
{
    modHTTP::RequestAnswer answer = modHTTP::Send(this, kind, values);
    RequestWindow::closeAfterConnectionFailure(*this, answer);
    // An answer the dialog does not take (a form the server does not
    // deliver, a quota too large to count) fails the request like an error
    // of the layer.
    bool taken = true;
    if (answer.delivered)
        modHTTP::ReadAnswer(answer, [&] { taken = TakeAnswer(kind, answer); });
    if (answerOut)
        *answerOut = answer;
    return !answer.failed() && taken;
}

void frmOrder::StartAnimation(bool on)
{
    modMain::TransmitAnimation(m_aniWait, on);
}

void frmOrder::WriteOrderLog(qint32 code, qint32 purchase, qint32 copies) const
{
    // The log line names the user as "first last".
    const QString name = CurrentUser().FirstName + QLatin1Char(' ') + CurrentUser().LastName;
    // No call id and no error: 0, which the log viewer leaves out (it shows a -1).
    modLog::WriteLog(code, CurrentUser().UserID, FormId(), purchase, copies, name, 0, 0,
                     QString());
}

// m_running covers the whole run, blocking abort, close, hints and activation; a second click
// during the run returns at once.
void frmOrder::cmdSend_Click()
{
    if (m_running)
        return;
    m_running = true;
    {
        const platform::RunGuard run;
        SendRun();
    }
    m_running = false;
    // std::exchange reads and clears the flag, so an activation that LoginHolds asked for runs
    // once, after m_running is clear.
    if (std::exchange(m_activateAfterRun, false))
        Form_Activate();
}

bool frmOrder::LoginHolds()
{
    // A usable login needs no window.
    if (LoginState::LoginUsable())
        return true;
    bool loggedIn = false;
    {
        // The QPointer turns null if the login window is deleted while it runs, so Result is read
        // only from a living window, and delete then gets null.
        QPointer<frmLogin> login = new frmLogin;
        login->SetConfirmationMessage(false);
        login->ShowIfUsefull();
        loggedIn = login && login->Result();
        delete login.data();
    }
    if (!loggedIn)
        return false;
    // Compared case-insensitively, and with spaces trimmed, against the user whose quota
    // Form_Activate read.
    if (modDefinitions::LoginUserName.trimmed().compare(m_quotaUser, Qt::CaseInsensitive) != 0) {
        // The quota on show is another user's: ordering on it could buy
        // copies this user's quota holds. The window reads this user's first.
        platform::MsgBox(kOtherUserText, platform::vbExclamation, QStringLiteral("Bestellung nicht gesendet"));
        // Form_Activate returns while m_running is set, so the reread is left for cmdSend_Click to
        // run after the run.
        m_activateAfterRun = true;
        return false;
    }
    return true;
}

namespace {

} // namespace

// The run's requests go through the dialog's Send; bookings, records and the
// log go to the program's stores. The dialog's opener keeps it until the run
// has returned, so the port holds it plainly.
class frmOrder::RunPort : public OrderRunOnTheStores {
public:
    // Holds references to SendRun's guard and to the dialog, so it must not outlive SendRun's
    // frame; the key and credentials are kept by value.
    RunPort(const platform::RunGuard& run, frmOrder& dialog, QString key, modHTTP::RequestValues credentials)
        : m_run(run)
        , m_dialog(dialog)
        , m_key(std::move(key))
        , m_credentials(std::move(credentials))
    {
    }

    // A Buy step sends a purchase with form, copies, key and publisher; every other step sends a
    // load naming the purchase id and copies. The answer is classified by OrderRun::answerOf.
    OrderRun::Reply send(const OrderRun::Step& step) override
    {
        using Kind = OrderRun::Step::Kind;
        OrderRun::Reply reply;
        modHTTP::RequestAnswer answer;
        const RequestKind kind = step.kind == Kind::Buy ? RequestKind::Purchase : RequestKind::LoadForm;
        if (step.kind == Kind::Buy) {
            m_dialog.Send(RequestKind::Purchase,
                          modHTTP::RequestValues(m_credentials)
                              .add(QStringLiteral("ID_Formular"), m_dialog.FormId())
                              .add(QStringLiteral("Anzahl"), step.copies)
                              .add(QStringLiteral("Kunden_Key"), m_key)
                              .add(QStringLiteral("ID_Verlag"), m_dialog.PublisherId()),
                          &answer);
        } else {
            m_dialog.Send(RequestKind::LoadForm,
                          modHTTP::RequestValues(m_credentials)
                              .add(QStringLiteral("ID_Umsatz"), step.purchase)
                              .add(QStringLiteral("LoadAnzahl"), step.copies)
                              .add(QStringLiteral("Kunden_Key"), m_key),
                          &answer);
        }
        // The answer alone tells what the server did.
        reply.answer = OrderRun::answerOf(kind, answer);
        // A purchase id is read from the body only for an accepted purchase; load answers carry
        // none.
        if (reply.answer == OrderRun::Answer::Accepted && kind == RequestKind::Purchase)
            reply.purchase = OrderAnswers::purchaseId(answer.body);
        // A refusal's keyword is the layer's error keyword, or, when the layer delivered the
        // answer, the body trimmed and lower-cased, which is then shown with the server's error
        // text.
        if (reply.answer == OrderRun::Answer::Refused) {
            reply.keyword = answer.errorKeyword;
            // The purchase's own "no" arrives as a delivered answer the
            // layer did not show.
            if (!answer.failed()) {
                reply.keyword = answer.body.trimmed().toLower();
                modHTTP::ShowServerError(reply.keyword);
            }
        }
        return reply;
    }

    // Mirrors the run's stages in the labels. LoadedFromQuota, Buying and LoadingBought fall
    // through to let events run, so the window repaints; the other stages return without that.
    void show(const OrderRun::Progress& p) override
    {
        using OrderRun::Stage;
        frmOrder& d = m_dialog;
        switch (p.stage) {
        case Stage::LoadingFromQuota:
            d.m_lblMsg->setText(QStringLiteral("Formulare werden aus Kontingent bereitgestellt ..."));
            return;
        case Stage::LoadedFromQuota:
            // The counter shows the run's counts only beside the run's form.
            if (FormsCounterControl* count = d.ShowsRunForm() ? d.counter() : nullptr) {
                count->CountKontingent(p.quota);
                count->CountPC(count->CountPC() + p.copies);
            }
            d.ShowOnPC();
            break;
        case Stage::QuotaDone:
            d.ShowQuotaCount(p.quota);
            // The free-delivery line disappears once the quota reaches 0.
            d.m_lblKontingentText->setVisible(p.quota >= 1);
            return;
        case Stage::Buying:
            d.m_lblMsg->setText(QStringLiteral("Formulare werden gekauft ..."));
            break;
        case Stage::Bought:
        case Stage::LoadedBought:
            d.ShowQuotaCount(p.quota);
            // The bought label adds this run's bought copies to the total the quota list reported.
            d.m_lblGekauft->setText(pieces(d.m_boughtSoFar + p.bought));
            if (p.stage == Stage::LoadedBought)
                d.ShowOnPC();
            return;
        case Stage::LoadingBought:
            d.m_lblMsg->setText(QStringLiteral("Formulare werden bereitgestellt ..."));
            break;
        }
        m_run.letEventsRun();
    }

    // Returns no value when the answer was not accepted as a quota list; otherwise the records
    // filtered to the form and the dialog's publisher.
    std::optional<QList<UmsatzRecord>> quotaNow(qint32 formId) override
    {
        // The check goes without a requester: it has to go out even when a
        // failed connection closed the dialog meanwhile, and the layer sends
        // nothing for a requester that was closed.
        const qint32 publisher = m_dialog.PublisherId();
        const modHTTP::RequestAnswer answer = modHTTP::Send(
            nullptr, RequestKind::QuotaList,
            modHTTP::RequestValues(m_credentials).add(QStringLiteral("Leer"), QStringLiteral("true")));
        std::optional<QList<UmsatzRecord>> out;
        if (answer.acceptedAs(RequestKind::QuotaList))
            out = OrderAnswers::readQuotaList(answer.body, formId, publisher).records;
        return out;
    }

    // Records the time the list was read, with the quota it showed if any.
    void noteRead(qint64 id, std::optional<qint32> quota) override
    {
        TransferRecords::NoteListRead(id, quota, platform::now());
    }

    // Turns each notice into a message box; the unclear notices also set m_quotaUnclear, which
    // makes SendRun mark the counter's quota unknown and RunOrderSilent report -1.
    void tell(const OrderRun::Notice& notice) override
    {
        using Kind = OrderRun::Notice::Kind;
        switch (notice.kind) {
        case Kind::RecordNotWritten:
            platform::MsgBox(recordFailureText(notice.number), platform::vbExclamation,
                             QStringLiteral("Bestellung nicht gesendet"));
            break;
        case Kind::SaveFailed:
            platform::MsgBox(saveFailureText(), platform::vbExclamation);
            break;
        case Kind::BookingFailed:
            platform::MsgBox(notice.text, platform::vbCritical);
            break;
        case Kind::NoPermission:
            platform::MsgBox(QStringLiteral("Sie haben keine Einkaufsberechtigung. ") + QString::number(notice.number)
                                 + QStringLiteral(" Formulare konnten nicht bestellt werden."),
                             platform::vbExclamation, QStringLiteral("Keine Einkaufsberechtigung"));
            break;
        case Kind::PurchaseRefused:
            // No purchase to load from: the server refused the purchase.
            modHTTP::ShowServerError(QStringLiteral("documentstatuserror"));
            break;
        case Kind::PurchaseUnclear:
            m_dialog.m_quotaUnclear = true;
            platform::MsgBox(purchaseUnclearText(notice.number), platform::vbExclamation, orderTitle());
            break;
        case Kind::LoadUnclear:
            m_dialog.m_quotaUnclear = true;
            platform::MsgBox(kUnclearText, platform::vbExclamation, orderTitle());
            break;
        case Kind::LoadSeen:
            platform::MsgBox(loadSeenText(notice.number), platform::vbInformation, orderTitle());
            break;
        case Kind::SettledElsewhere:
            platform::MsgBox(loadSettledElsewhereText(notice.number), platform::vbExclamation, orderTitle());
            break;
        case Kind::NotConfirmed:
            platform::MsgBox(loadNotConfirmedText(notice.number), platform::vbExclamation, orderTitle());
            break;
        case Kind::DeliveredSettledElsewhere:
            // What the other program booked shows before the box says why.
            MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
            platform::MsgBox(deliveredSettledElsewhereText(notice.number, notice.text), platform::vbExclamation,
                             orderTitle());
            break;
        case Kind::NotSentUndecided:
            platform::MsgBox(notSentUndecidedText(notice.number), platform::vbExclamation, orderTitle());
            break;
        case Kind::UnansweredSettledElsewhere:
            // What the other program booked shows before the box says why.
            MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
            platform::MsgBox(unansweredSettledElsewhereText(notice.number, notice.text), platform::vbExclamation,
                             orderTitle());
            break;
        case Kind::DeliveredUndecided:
            // The counter is refreshed before the box, and the unclear transfer's line is shown
            // after it.
            MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
            platform::MsgBox(deliveredUndecidedText(notice.number), platform::vbExclamation, orderTitle());
            TransferReport::showUnclearOfOpenForm();
            break;
        }
    }

    // Writes through WriteOrderLog, so the form id is that of the run's form.
    void log(qint32 code, qint32 purchase, qint32 copies) override { m_dialog.WriteOrderLog(code, purchase, copies); }

private:
    /// Names the order the box is about: it may come long after the user clicked.
    QString orderTitle() const
    {
        // FormNumber reads m_runForm during the run, so the title names the form ordered even if
        // another form is shown by now.
        return QStringLiteral("Bestellung des Formulars ") + m_dialog.FormNumber();
    }

    const platform::RunGuard& m_run;
    frmOrder& m_dialog;
    // Customer key sent with every purchase and load.
    QString m_key;
    // Login values copied into each request this port sends.
    modHTTP::RequestValues m_credentials;
};

// Carries out one order. It snapshots the form, checks that the quota is known and the login
// holds, asks its questions and checks for overflow. It then reads the key, locks the controls,
// runs OrderRun::carryOut and shows the outcome. m_orderResult is set only on the paths that
// assign it; other early returns leave it as it was.
void frmOrder::SendRun()
{
    const platform::RunGuard run;
    // The run orders the form shown as it starts, whatever is shown later.
    m_runForm = RunForm {MainWindow::currentForm().CurrentFormID(), MainWindow::currentForm().CurrentPublisherId(),
                         MainWindow::currentForm().CurrentFormNumber(), MainWindow::currentForm().lblFNummer(),
                         MainWindow::currentForm().CurrentFormHeader()};
    // The guard clears m_runForm on every return, so the accessors fall back to the current form
    // afterwards.
    const auto runEnds = qScopeGuard([this] { m_runForm.reset(); });
    FormsCounterControl* count = ShowsRunForm() ? counter() : nullptr;
    const qint32 N = Quantity();
    // Delivery goes to the PC unless the quota option is checked.
    const bool toPC = !m_optKontingent[1]->isChecked();
    // Without the server's quota list an order would buy copies the quota
    // may already hold.
    if (!m_quotaKnown)
        return;
    // No request goes out without the login it needs.
    if (!LoginHolds())
        return;
    m_quotaUnclear = false;

    // 1. Questions.
    const qint32 K = m_shownQuota;
    const qint32 asked = N;
    // Example: quantity 5 into the quota while the quota still holds 2 asks first; NO resets the
    // choice to this PC and sets the result to -1.
    if (N > 0 && !toPC && K > 0) {
        const QString text = QStringLiteral("Sind Sie sicher, dass Sie ") + QString::number(N)
            + QStringLiteral(" Exemplar") + (N != 1 ? QStringLiteral("e") : QString())
            + QStringLiteral(" zusätzlich in das Kontingent kaufen möchten, obwohl Sie noch ") + QString::number(K)
            + QLatin1Char(' ') + (K == 1 ? QStringLiteral("bezahltes Exemplar") : QStringLiteral("bezahlte Exemplare"))
            + QStringLiteral(" dieses Formulars im Kontingent verfügbar haben?") + kOrderCrLf + kOrderCrLf
            + QStringLiteral("Wenn Sie NEIN klicken, wird Ihre Auswahl auf \"") + kToPcText
            + QStringLiteral("\" zurückgesetzt.");
        if (platform::MsgBox(text, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                             QStringLiteral("Kontingent wirklich aufstocken?"))
            != platform::vbYes) {
            m_optKontingent[0]->setChecked(true);
            run.letEventsRun();
            m_orderResult = -1;
            return;
        }
    } else if (N >= 101) {
        if (platform::MsgBox(QStringLiteral("Sind Sie sicher, daß Sie ") + QString::number(N)
                                 + QStringLiteral(" Exemplare beziehen möchten?"),
                             platform::vbYesNo | platform::vbQuestion, QStringLiteral("Sicherheitsabfrage für große Bestellung"))
            != platform::vbYes) {
            if (!m_silent)
                m_txAnzahl->setFocus();
            return;
        }
    }
    // Nothing asked for: nothing goes to the server.
    if (N < 1)
        return;
    {
        const std::optional<FormCounterRecord> held = CopyBooking::Find(
            m_chkOeffentlich->isChecked() ? CopyBooking::List::Shared : CopyBooking::List::Own, FormId());
        constexpr qint64 highest = std::numeric_limits<qint32>::max();
        // The sums are taken in 64 bits, so the check itself cannot overflow; e.g. 2147483000
        // bought plus 999 exceeds the qint32 maximum and stops the order.
        if (qint64(m_boughtSoFar) + N > highest || qint64(held ? held->PCCount : 0) + N > highest) {
            platform::MsgBox(kTooManyText, platform::vbExclamation, QStringLiteral("Bestellung nicht möglich"));
            return;
        }
    }

    // Every delivery and purchase names the customer key: without it (its
    // box has said why) nothing is ordered.
    const QString key = modFileOperations::LoadKundenKey();
    if (key.isEmpty())
        return;

    // 2. Start. The form's facts stay in sight while the run changes them;
    // "Abbrechen" is not offered while requests wait: what went out cannot be
    // called back.
    m_cmdSend->setEnabled(false);
    m_cmdAbort->setEnabled(false);
    TellCannotStop();
    m_lblMsg->setVisible(true);
    m_txAnzahl->setEnabled(false);
    m_optKontingent[0]->setEnabled(false);
    m_optKontingent[1]->setEnabled(false);
    // The list the copies go to stays the same for the whole run.
    m_chkOeffentlich->setEnabled(false);
    StartAnimation(true);

    // The order gets copies of the quota list and counts read at activation; the run works from
    // these, not from later reads.
    OrderRun::Order order;
    order.quotaList = m_quotaList;
    order.quotaCount = m_quotaCount;
    order.boughtSoFar = m_boughtSoFar;
    order.quantity = N;
    order.toPC = toPC;
    order.silent = m_silent;
    // Accounts below status 100 may only move copies out of the quota.
    order.mayBuy = modDefinitions::CurrentAccountStatus >= 100;
    order.list = m_chkOeffentlich->isChecked() ? CopyBooking::List::Shared : CopyBooking::List::Own;
    order.userId = CurrentUserID();
    order.formId = FormId();
    order.formName = FormNumber();
    // The port lives on this frame, which outlasts carryOut.
    RunPort port(run, *this, key, Credentials());
    const OrderRun::Outcome outcome = OrderRun::carryOut(order, port);
    // Another form shown meanwhile keeps its own counts in the counter.
    count = ShowsRunForm() ? counter() : nullptr;
    // Abort is offered again once no request waits; the hint line is cleared.
    m_cmdAbort->setEnabled(true);
    m_lblInfo->clear();
    // The on-PC label is reread only when the run booked copies.
    if (outcome.booked)
        ShowOnPC();
    const qint32 Q = outcome.quota;
    // A run that moved or bought copies leaves the counter on the list it booked into.
    if (outcome.delivered > 0 || outcome.bought > 0) {
        // The main view and the counter switch to the list the copies were booked into: private
        // unless the shared box was ticked.
        MainWindow::counterView().PrivatePublic(!m_chkOeffentlich->isChecked());
        if (count)
            count->PrivatePublic(!m_chkOeffentlich->isChecked());
    }

    // A stopped run sets the result to 1 only for a missing permission; other stops keep the
    // earlier result.
    if (outcome.end == OrderRun::End::Stopped) {
        if (outcome.shortfall == OrderRun::Shortfall::NoPermission)
            m_orderResult = 1;
        // Without a quota read from the server the counter keeps its last known
        // state; after an answer that proves nothing the quota is not known,
        // whatever count the form's list kept.
        if (count && m_quotaKnown && !m_quotaUnclear)
            count->CountKontingent(std::max(Q, 0));
        if (outcome.booked)
            MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
        // An unclear answer leaves the counter's quota marked unknown and shows the open form's
        // unclear transfer.
        if (count && m_quotaUnclear) {
            count->KontingentUnknown();
            TransferReport::showUnclearOfOpenForm();
        }
        StartAnimation(false);
        hide();
        // A silent run only moves copies out of the quota; it never buys.
        if (outcome.shortfall == OrderRun::Shortfall::SilentNeverBuys)
            QApplication::beep();
        return;
    }

    // 8. Quota display.
    ShowQuotaState(Q);

    // 9. New form version.
    NewFormVersion();

    // 10. Finish.
    m_lblMsg->setVisible(false);
    m_frmInfo->setVisible(true);
    StartAnimation(false);
    // Resets the pointer the busy run may have left on the dialog.
    setCursor(Qt::ArrowCursor);
    if (count)
        count->CountKontingent(Q);
    if (outcome.booked)
        MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
    if (m_silent) {
        QApplication::beep();
    } else if (toPC) {
        // Example: 5 asked with 12 now booked on the PC reads "um 5 auf 12"; if nothing was booked
        // the new count shows 0.
        platform::MsgBox(QStringLiteral("Der Bezug wurde erfolgreich abgeschlossen. Der Zähler des Formulars ")
                             + FormNumberLabel() + QStringLiteral(" wurde um ") + QString::number(asked)
                             + QStringLiteral(" auf ") + QString::number(outcome.booked ? outcome.bookedPC : 0)
                             + QStringLiteral(" erhöht."),
                         platform::vbInformation, QStringLiteral("Kauf abgeschlossen"));
    } else {
        m_lblKontingentText->clear();
        platform::MsgBox(QStringLiteral("Der Kauf wurde erfolgreich abgeschlossen. Ihr Kontingent des Formulars ")
                             + FormNumberLabel() + QStringLiteral(" wurde um ") + QString::number(asked)
                             + QStringLiteral(" erhöht."),
                         platform::vbInformation, QStringLiteral("Kauf abgeschlossen (für Kontingent)"));
    }
    // 0 marks a completed order for the silent caller.
    m_orderResult = 0;
    m_lblMsg->setVisible(false);
    m_txAnzahl->setEnabled(false);
    m_optKontingent[0]->setEnabled(false);
    m_optKontingent[1]->setEnabled(false);
    m_cmdSend->setEnabled(false);
    m_cmdAbort->setEnabled(true);
    // The abort button now closes the dialog, which only hides it.
    m_cmdAbort->setText(QStringLiteral("&Schließen"));
    // Every request of a completed run was answered.
    modHTTP::RefreshAdsPanel(false);
    hide();
}

// Loads the server's form file when its version is newer than the local file's; the counts are not
// touched.
void frmOrder::NewFormVersion()
{
    const qint32 formId = std::abs(FormHeader().FormId);
    // The header's id is used when it is non-zero, else the form id; both as absolute values, e.g.
    // header 0 and form id -42 give 42.
    const qint32 id = formId != 0 ? formId : std::abs(FormId());
    // Builds the path DataPath/<forms folder>/<id>.fvf.
    const QString file = DataPath + QLatin1Char('/') + ProductFolders::Forms + QLatin1Char('/') + QString::number(id)
        + QStringLiteral(".fvf");
    // A missing file counts as version 0, so any newer version found on the server is loaded.
    qint32 localVersion = 0;
    try {
        if (QFileInfo::exists(file))
            localVersion = modFileOperations::ReadFormHeader(file, false).Version;
    } catch (const platform::RuntimeError& e) {
        // A form file that does not read is replaced by the server's version.
        qCWarning(lcClientUi) << "form file" << id << "unreadable, error" << e.number() << "; loading the server's version";
        localVersion = 0;
    }
    // Example: local version 3 and server version 4 load; no server record or an equal version
    // loads nothing.
    if (!m_serverFormFound || localVersion >= m_serverForm.Version)
        return;
    QList<ServerFormRecord>& list = ServerFormsList::forms();
    // UnpackFormDownload takes the server forms list; its first entry is set to this form, so an
    // empty list is grown to one entry first.
    if (list.isEmpty())
        list.resize(1);
    list[0] = m_serverForm;
    m_lblMsg->setText(QStringLiteral("Es wird eine neue Version des Formulars ") + FormNumber()
                      + QStringLiteral(" geladen. Dies ersetzt die bisherige Version. Ihre Zählerstände werden hierdurch "
                                       "nicht beeinflusst."));
    m_pOrder->setVisible(false);
    m_pDownload->setVisible(true);
    bool loaded = false;
    // Without a downloader nothing is loaded and the panels are simply restored.
    if (Downloader* loader = Downloads::downloader()) {
        try {
            loaded = modFileOperations::UnpackFormDownload(*loader, id, 0, list);
        } catch (const platform::RuntimeError& e) {
            // A failed unpack shows its description and leaves loaded false.
            platform::MsgBox(e.description(), platform::vbCritical);
        }
    }
    // The download is logged and announced only when the unpack succeeded.
    if (loaded) {
        modLog::WriteLog(modLog::logFormDownload, CurrentUser().UserID, FormId(), -1, -1, QString(), -1, -1, QString());
        modFileOperations::NotifyLoadedFormUpdated(FormHeader());
    }
    // The order panel comes back whether or not the load succeeded.
    m_pDownload->setVisible(false);
    m_pOrder->setVisible(true);
}
