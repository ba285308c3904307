/*
 * Lets the user pick the publishers to register with at the form server and sends those
 * registrations. On first activation it requests the publisher list, and ParseList reads the
 * answer into modDefinitions. ShowVerlage then rebuilds rows of checkbox, coloured marker and
 * label from that stored list. CheckVerlagKundenStatus asks for the status of each row, and each
 * status answer sends a details request that updates the stored publisher table. Every answer
 * comes back through send and TakeAnswer, and the status handler finds its row only through
 * m_statusRowIndex, so status requests go out one at a time.
 */
#include "clientui/frmSelectVerlage.h"

#include "clientui/LoginState.h"
#include "clientui/RequestWindow.h"
#include "clientui/frmLogin.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/modHTTP.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Line break used to join the lines of the confirmation message and of the info panel text.
const QString kSelectCrLf = QStringLiteral("\r\n");

constexpr qint32 kGrey = 0x808080;
constexpr qint32 kPurple = 0xC000C0;
constexpr qint32 kLightRed = 0x8080FF;
constexpr qint32 kLightBlue = 0xFF8080;
constexpr qint32 kGreen = 0x00C000;

// One entry of the status table; code is compared for exact equality with the number StatusCode
// reads from a status answer.
struct StatusRow {
    double code;
    const char* suffix;
    const char* tip;
    qint32 colour;
};

// The customer status at a publisher: suffix, tool tip and marker colour.
const StatusRow kStatus[] = {
    {10, " (gesperrt)", "Sie werden bei diesem Herausgeber nicht mehr als Kunde geführt.", kGrey},
    {20, " (nicht mehr verfügbar)",
     "Vom Herausgeber gesperrt. Die Formular dieses Herausgebers können nicht mehr verwendet werden.", kGrey},
    {50, " (Bestätigung steht aus)",
     "Bei diesem Herausgeber sind Sie angemeldet. Bestätigung steht noch aus. Formularkauf ist leider noch nicht "
     "möglich. Sie erhalten in Kürze eine Email.",
     kLightBlue},
    {70, " (Nur Formulare aufbrauchen)",
     "Vom Herausgeber für neue Einkäufe gesperrt. Sie können jedoch die auf Ihrem Rechner und die in Ihrem "
     "Kontingent vorhandenen Formular aufbrauchen.",
     kPurple},
    {100, " (angemeldet)",
     "Bei diesem Herausgeber sind Sie angemeldet und bestätigt. Sie können Formulare kaufen.", kGreen},
};
// Used for any status code not found in kStatus, including 0 when the answer has no leading
// number. It is the only status that enables and shows a row's checkbox.
const StatusRow kNotRegistered = {0, " (nicht angemeldet)", "Bei diesem Herausgeber sind Sie noch nicht angemeldet.",
                                  kLightRed};

struct LegendRow {
    qint32 colour;
    const char* caption;
    const char* tip;
};
// Legend entries in display order; the constructor loops over exactly five of them, and hovering
// one copies its tool tip into the help label.
const LegendRow kLegend[] = {
    {kGrey, "= Gesperrt",
     "Diese Herusgeber sind für Neubestellungen sowie für den Verbrauch vorhandener Formulare gesperrt. Fragen Sie "
     "ggf. beim Herausgeber nach."},
    {kPurple, "= Bedingt gesperrt",
     "Diese Herausgeber sind für Neubestellungen gesperrt. Vorhandene Formulare, auch aus Ihrem Kontingent, können "
     "aufgebraucht werden. Fragen Sie ggf. beim Herausgebe nach."},
    {kLightRed, "= Nicht angemeldet", "Bei Herausgebern, die so markiert sind, können Sie sich jetzt anmelden."},
    {kLightBlue, "= Verlagsbestätigung steht aus",
     "Bei diesen Herausgebern haben Sie sich angemeldet. Sie erhalten eine Email mit weiteren Hinweisen."},
    {kGreen, "= Angemeldet", "Bei diesen Herausgebern sind Sie angemeldet und können Formulare beziehen."},
};

// Builds a 12 by 12 pixel dot; the border radius of half the width rounds the square frame into a
// circle, and the colour goes through OleColor::toColor before it is named in the style sheet.
QFrame* makeMarker(QWidget* parent, qint32 colour)
{
    auto* m = new QFrame(parent);
    m->setFixedSize(12, 12);
    m->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px;")
                         .arg(OleColor::toColor(colour).name()));
    return m;
}

// True when the text starts with a digit after optional whitespace and one sign, so callers fall
// back to 0 instead of reading a number from text that has none. Example: " -3x" matches, while
// "x3" and "" do not.
bool selectStartsWithNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d"));
    return re.match(text).hasMatch();
}

} // namespace

// Splits an answer of the form count;id|name|code;id|name|code and returns false only when it has
// no semicolon. count is the leading number rounded to int32, or 0 when there is none, and
// listText is everything after the first semicolon, trimmed. Example: "2;7|A|0;9|B|50" gives count
// 2 and the records (7, A, 0) and (9, B, 50).
bool frmSelectVerlage::ParseList(const QString& answer, qint32& count, QString& listText, QList<ListRecord>& records)
{
    const qsizetype semi = answer.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return false;
    listText = answer.mid(semi + 1).trimmed();
    const QString head = answer.left(semi);
    count = selectStartsWithNumber(head) ? platform::roundToInt32(platform::leadingNumber(head)) : 0;
    records.clear();
    const QStringList parts = listText.split(QLatin1Char(';'));
    // A count above the records the text holds would only add empty rows
    // (and requests with an empty publisher ID): the rows stop with the text.
    const qint32 rows = std::clamp<qint32>(count, 0, qint32(listText.isEmpty() ? 0 : parts.size()));
    for (qint32 i = 0; i < rows; ++i) {
        // Missing fields come back empty from value(), so a record without a third field gets code
        // 0.
        const QStringList f = parts.at(i).split(QLatin1Char('|'));
        ListRecord r;
        r.id = f.value(0);
        r.name = f.value(1);
        const QString code = f.value(2);
        r.code = selectStartsWithNumber(code) ? platform::roundToInt32(platform::leadingNumber(code)) : 0;
        records << r;
    }
    return true;
}

// A non-numeric answer reads as 0.0, which matches no kStatus entry and so counts as not
// registered.
double frmSelectVerlage::StatusCode(const QString& answer)
{
    return selectStartsWithNumber(answer) ? platform::leadingNumber(answer) : 0.0;
}

frmSelectVerlage::frmSelectVerlage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectVerlage"));
    setWindowTitle(QStringLiteral("Herausgeber auswählen"));
    setModal(true);
    resize(640, 520);

    auto* root = new QVBoxLayout(this);
    m_lblHeader0 = new QLabel(this);
    m_lblHeader = new QLabel(
        QStringLiteral("Wählen Sie hier den oder die Herausgeber aus, bei denen Sie sich anmelden möchten:"), this);
    m_lblHeader->setWordWrap(true);
    QFont bold = m_lblHeader->font();
    bold.setBold(true);
    m_lblHeader->setFont(bold);
    for (QLabel* h : {m_lblHeader0, m_lblHeader}) {
        h->setAutoFillBackground(true);
        h->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        root->addWidget(h);
    }

    m_pOuter = new QScrollArea(this);
    m_pOuter->setObjectName(QStringLiteral("pOuter"));
    // The inner widget follows the viewport size, and there is never a horizontal scroll bar.
    m_pOuter->setWidgetResizable(true);
    m_pOuter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pInner = new QWidget;
    m_pInner->setObjectName(QStringLiteral("pInner"));
    auto* rows = new QGridLayout(m_pInner);
    // 8 pixels between rows, 5 below the last, 4 at the edges.
    rows->setContentsMargins(4, 4, 4, 5);
    rows->setVerticalSpacing(8);
    // Column 2 holds the labels and takes all extra width. The stretch on row 1000 pushes the
    // publisher rows to the top as long as there are fewer than 1000 of them.
    rows->setColumnStretch(2, 1);
    rows->setRowStretch(1000, 1);
    m_pOuter->setWidget(m_pInner);
    root->addWidget(m_pOuter, 1);

    auto* legend = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        legend->addWidget(makeMarker(this, kLegend[i].colour));
        auto* l = new QLabel(QString::fromUtf8(kLegend[i].caption), this);
        l->setToolTip(QString::fromUtf8(kLegend[i].tip));
        // The dialog filters each legend label, so entering or moving over it shows its tool tip
        // in the help label (see eventFilter).
        l->installEventFilter(this);
        m_lblSperr << l;
        legend->addWidget(l);
        legend->addSpacing(8);
    }
    legend->addStretch(1);
    root->addLayout(legend);

    m_lblHelp = new QLabel(this);
    m_lblHelp->setWordWrap(true);
    m_lblHelp->setTextFormat(Qt::PlainText);
    // Filtered for Resize, so the reserved help height is worked out again for the new width.
    m_lblHelp->installEventFilter(this);
    root->addWidget(m_lblHelp);

    m_frInfo = new QFrame(this);
    m_frInfo->setFrameShape(QFrame::StyledPanel);
    auto* info = new QHBoxLayout(m_frInfo);
    m_lblInfo0 = new QLabel(m_frInfo);
    m_lblInfo1 = new QLabel(m_frInfo);
    for (QLabel* l : {m_lblInfo0, m_lblInfo1}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        info->addWidget(l, 1);
    }
    root->addWidget(m_frInfo);

    auto* msgRow = new QHBoxLayout;
    m_aniWait = new QLabel(this);
    m_aniWait->setVisible(false);
    m_lblMsg = new QLabel(QStringLiteral("Verbindungsaufbau zum Formularserver ..."), this);
    msgRow->addWidget(m_aniWait);
    msgRow->addWidget(m_lblMsg, 1);
    root->addLayout(msgRow);

    auto* buttons = new QHBoxLayout;
    m_cmdRefresh = new QPushButton(QStringLiteral("Nochmals &abfragen"), this);
    m_cmdAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cmdSend = new QPushButton(QStringLiteral("Anmeldung Ab&senden"), this);
    // Send is the only default button because Refresh and Abort lose auto-default, so Enter
    // triggers Send. It stays hidden and disabled until ShowVerlage has rows to offer.
    m_cmdSend->setDefault(true);
    m_cmdSend->setVisible(false);
    m_cmdSend->setEnabled(false);
    m_cmdRefresh->setAutoDefault(false);
    m_cmdAbort->setAutoDefault(false);
    buttons->addWidget(m_cmdRefresh);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdSend);
    buttons->addWidget(m_cmdAbort);
    root->addLayout(buttons);

    connect(m_cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(m_cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(m_cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });

    // Starts in the waiting look with the list and info panel hidden; m_activated is cleared, so
    // the first show runs Form_Activate.
    Animation(true);
    ResetListe();
    m_activated = false;
    // A failure to colour the headers is only logged, and the dialog still opens.
    try {
        modGen::SetHeaderColors(this, m_lblHeader, m_lblHeader0);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

frmSelectVerlage::~frmSelectVerlage() = default;

void frmSelectVerlage::Animation(bool on)
{
    modMain::TransmitAnimation(m_aniWait, on);
}

// Fits the window to its contents before running it modally through the platform helper.
void frmSelectVerlage::ShowModal()
{
    platform::fitWindowToContents(*this);
    platform::execModal(*this);
}

// Puts the dialog back into its waiting look. When rows exist, the scroll steps follow the first
// checkbox height: a 20 pixel checkbox gives a single step of 14 and a page step of 42.
void frmSelectVerlage::ResetListe()
{
    Animation(true);
    m_frInfo->setVisible(false);
    if (!m_rows.isEmpty()) {
        // std::max keeps the step at 1 or more even when the size hint height is zero.
        const int step = std::max(1, int(m_rows.first().chk->sizeHint().height() * 0.7));
        m_pOuter->verticalScrollBar()->setSingleStep(step);
        m_pOuter->verticalScrollBar()->setPageStep(3 * step);
    }
    m_cmdAbort->setVisible(true);
    m_pOuter->setVisible(false);
    m_lblMsg->setVisible(true);
}

void frmSelectVerlage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer lets Form_Activate, which runs network requests, start after the window is on
    // screen; it is skipped if the dialog was hidden before the timer fired.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Form_Activate();
    });
}

void frmSelectVerlage::Form_Activate()
{
    // Held for the whole activation; letEventsRun is called once the widgets are in their waiting
    // state and before the list request goes out.
    const platform::RunGuard run;
    // m_activated turns repeated shows into no-ops; cmdRefresh_Click and LoginInstead clear it to
    // run the whole sequence again.
    if (m_activated)
        return;
    m_activated = true;
    // A prefix set beforehand, as VerlageAnmeldenAuto does, is kept.
    if (m_prefix.isEmpty())
        m_prefix = QStringLiteral("Sie haben sich");
    if (IssuerNumber < 1)
        setWindowTitle(QStringLiteral("Herausgeber auswählen - Open-") + ProgramName);
    m_lblMsg->setVisible(true);
    m_cmdRefresh->setEnabled(false);
    m_cmdSend->setEnabled(false);
    m_cmdAbort->setEnabled(true);
    m_pOuter->setVisible(false);
    m_frInfo->setVisible(false);
    run.letEventsRun();
    // The list request runs the whole chain before it returns: its answer rebuilds the rows, which
    // send the status and details requests. When closeAfterConnectionFailure returns true, the
    // method returns at once with the animation still running and the info panel hidden.
    if (RequestWindow::closeAfterConnectionFailure(*this, send(RequestKind::PublisherList)))
        return;
    Animation(false);
    m_frInfo->setVisible(true);
    m_cmdRefresh->setEnabled(true);
}

modHTTP::RequestAnswer frmSelectVerlage::send(RequestKind Kind, const modHTTP::RequestValues& Values)
{
    // TakeAnswer runs inside ReadAnswer only for a delivered answer. The caller gets the answer
    // back in either case, to check for a connection failure or for acceptance.
    modHTTP::RequestAnswer answer = modHTTP::Send(this, Kind, Values);
    if (answer.delivered)
        modHTTP::ReadAnswer(answer, [&] { TakeAnswer(Kind, answer.body); });
    return answer;
}

// Routes an answer by the kind of request that produced it. Both registration kinds share one
// handler, and any other kind is ignored.
void frmSelectVerlage::TakeAnswer(RequestKind Kind, const QString& Result)
{
    switch (Kind) {
    case RequestKind::PublisherDetails:
        SFVerlag_Details(Result);
        break;
    case RequestKind::PublisherStatus:
        SFVerlags_Kunden_Status(Result);
        break;
    case RequestKind::PublisherRegistration:
    case RequestKind::PublisherRegistrationByCustomerNumber:
        SFVerlagsKunde_Anmeldung(Result);
        break;
    case RequestKind::PublisherList:
        SFVerlag_Liste(Result);
        break;
    default:
        break;
    }
}

// m_result records whether the list answer had the expected form. Only a parsed answer replaces
// the stored count and list text in modDefinitions, before the rows are rebuilt from them.
void frmSelectVerlage::SFVerlag_Liste(const QString& answer)
{
    m_lblMsg->setVisible(true);
    qint32 count = 0;
    QString listText;
    QList<ListRecord> records;
    if (!ParseList(answer, count, listText, records)) {
        m_result = false;
    } else {
        modDefinitions::PublisherCount = count;
        modDefinitions::PublisherListText = listText;
        m_result = true;
        ShowVerlage();
    }
    m_lblMsg->setVisible(false);
}

// Deletes every row's widgets and forgets the rows, so ShowVerlage rebuilds the grid from nothing.
void frmSelectVerlage::ClearRows()
{
    for (const Row& r : std::as_const(m_rows)) {
        delete r.chk;
        delete r.label;
        delete r.marker;
    }
    m_rows.clear();
}

// The colour is also kept in the row, because CheckVerlagKundenStatus compares it afterwards to
// count rows open to registration.
void frmSelectVerlage::SetMarker(Row& row, qint32 colour)
{
    row.colour = colour;
    row.marker->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px;")
                                  .arg(OleColor::toColor(colour).name()));
    row.marker->setVisible(true);
}

// Rebuilds the rows from the stored count and list text rather than from an answer, putting the
// count and a semicolon in front so ParseList sees the answer format again. Example: count 2 and
// the text "7|A|0;9|B|50" become "2;7|A|0;9|B|50".
void frmSelectVerlage::ShowVerlage()
{
    ClearRows();
    m_lblMsg->setVisible(true);
    qint32 count = 0;
    QString listText;
    QList<ListRecord> records;
    ParseList(QStringLiteral("%1;").arg(modDefinitions::PublisherCount) + modDefinitions::PublisherListText, count,
              listText, records);
    auto* grid = static_cast<QGridLayout*>(m_pInner->layout());
    for (int j = 0; j < records.size(); ++j) {
        Row row;
        row.id = records[j].id;
        row.name = records[j].name;
        row.chk = new QCheckBox(m_pInner);
        row.chk->setObjectName(QStringLiteral("chkVerlag%1").arg(j));
        row.label = new QLabel(records[j].name, m_pInner);
        row.label->setTextFormat(Qt::PlainText);
        row.label->setProperty("listCode", QString::number(records[j].code));
        row.label->installEventFilter(this);
        row.marker = makeMarker(m_pInner, kGreen);
        // A list code of 0 or below leaves the row open to ticking. Any positive code hides and
        // disables its checkbox unless the status check opens it again.
        const bool open = records[j].code <= 0;
        row.chk->setEnabled(open);
        row.chk->setVisible(open);
        grid->addWidget(row.chk, j, 0);
        grid->addWidget(row.marker, j, 1);
        grid->addWidget(row.label, j, 2);
        // Capturing j ties each checkbox to its position in m_rows, which keeps the order the rows
        // were added in.
        connect(row.chk, &QCheckBox::clicked, this, [this, j] { chkVerlag_Click(j); });
        m_rows << row;
    }
    // May send one status request per row and may hide the dialog. The loop below then ticks every
    // row whose checkbox ended up enabled.
    CheckVerlagKundenStatus();
    int ticked = 0;
    for (int j = 0; j < m_rows.size(); ++j) {
        if (m_rows[j].chk->isEnabled()) {
            m_rows[j].chk->setChecked(true);
            // setChecked does not emit clicked, so the click handler is called by hand to set the
            // ok text and the Send and Abort buttons.
            chkVerlag_Click(j);
            ++ticked;
        }
    }
    // Fills the info panel with the first row's publisher.
    if (!m_rows.isEmpty())
        lblVerlag_MouseMove(0);
    // Help room is reserved only after every row's tool tip has been set, so the tallest status
    // text fits.
    ReserveHelpRoom();
    if (ticked > 0)
        m_cmdSend->setEnabled(true);
    m_lblMsg->setVisible(false);
    m_cmdSend->setVisible(true);
    m_cmdAbort->setVisible(true);
    // With nothing ticked, Send is disabled and the Abort button reads as a close button.
    if (ticked == 0) {
        m_cmdSend->setEnabled(false);
        m_cmdAbort->setText(QStringLiteral("&Schließen"));
    }
    // The table always holds its record 0 once loaded; an unloaded one has nothing to write.
    if (Verlage.isEmpty())
        return;
    try {
        // Saves the publisher table that the details answers updated; a failure is shown to the
        // user and the dialog stays usable.
        modFileOperations::SaveVerlage();
    } catch (const platform::RuntimeError& e) {
        platform::MsgBox(e.description(), platform::vbExclamation, QStringLiteral("Fehler"));
    }
}

// Asks the server for the status of each row in turn, setting m_statusRowIndex first so
// SFVerlags_Kunden_Status updates the right row. Without a login name no request is sent: every
// row is marked not registered, and its checkbox opens only when there is a positive customer
// number. The header then says whether none, one or several publishers remain to register with.
void frmSelectVerlage::CheckVerlagKundenStatus()
{
    int registrable = 0;
    for (int k = 0; k < m_rows.size(); ++k) {
        m_statusRowIndex = qint16(k);
        if (!modDefinitions::LoginUserName.trimmed().isEmpty()) {
            // Set before each request, so only a handler that fails during it, such as a details
            // answer without a semicolon, leaves it false and hides the dialog.
            m_result = true;
            const modHTTP::RequestAnswer status
                = send(RequestKind::PublisherStatus, modHTTP::LoginValues().add(QStringLiteral("ID_Verlag"), m_rows[k].id));
            if (RequestWindow::closeAfterConnectionFailure(*this, status))
                return;
            if (!m_result) {
                hide();
                return;
            }
            // The status handler has already set the row's colour; a kLightRed marker, the
            // not-registered status, counts the row as registrable.
            if (m_rows[k].colour == kLightRed) {
                ++registrable;
                m_rows[k].chk->setVisible(true);
            }
        } else {
            SetMarker(m_rows[k], kLightRed);
            if (modDefinitions::CustomerNumber > 0) {
                m_rows[k].chk->setVisible(true);
                m_rows[k].chk->setEnabled(true);
            }
            ++registrable;
        }
    }
    if (registrable < 1) {
        m_lblHeader->setText(QStringLiteral("Es stehen keine weiteren Herausgeber zur Anmeldung zur Verfügung"));
        m_cmdSend->setEnabled(false);
    } else if (m_rows.size() == 1) {
        m_lblHeader->setText(QStringLiteral("Bei diesem Herausgeber können Sie sich jetzt anmelden"));
        m_rows[0].chk->setChecked(true);
    } else {
        m_lblHeader->setText(QStringLiteral("Wählen Sie jetzt die Herausgeber aus, bei denen Sie sich anmelden möchten"));
    }
    m_pOuter->setVisible(true);
}

void frmSelectVerlage::SFVerlags_Kunden_Status(const QString& answer)
{
    // The answer does not name its publisher, so the row comes from the index the status loop set.
    // An index outside the rows drops the answer.
    const int k = m_statusRowIndex;
    if (k < 0 || k >= m_rows.size())
        return;
    const double code = StatusCode(answer);
    const StatusRow* s = &kNotRegistered;
    // The last entry with an equal code wins. When nothing matches, the not-registered entry
    // stays, so an unknown code such as 30 shows as not registered.
    for (const StatusRow& r : kStatus) {
        if (r.code == code)
            s = &r;
    }
    Row& row = m_rows[k];
    row.label->setText(row.name + QString::fromUtf8(s->suffix));
    row.label->setToolTip(QString::fromUtf8(s->tip));
    SetMarker(row, s->colour);
    if (s == &kNotRegistered) {
        row.chk->setEnabled(true);
        row.chk->setVisible(true);
    } else {
        // Every other state only disables the box; a box made visible earlier stays visible but
        // cannot be changed.
        row.chk->setEnabled(false);
    }
    // The status transfer is stopped before the details request for the same publisher goes out
    // from inside this handler.
    modHTTP::StopTransfer(this);
    send(RequestKind::PublisherDetails, modHTTP::RequestValues().add(QStringLiteral("ID_Verlag"), row.id.trimmed()));
}

// An answer with a semicolon updates the stored publisher record. Anything else sets m_result
// false, which makes CheckVerlagKundenStatus hide the dialog once the status request returns.
void frmSelectVerlage::SFVerlag_Details(const QString& answer)
{
    m_lblMsg->setVisible(true);
    if (answer.contains(QLatin1Char(';'))) {
        try {
            modFileOperations::UpdateVerlag(answer);
        } catch (const platform::RuntimeError& e) {
            platform::MsgBox(e.description(), platform::vbExclamation, QStringLiteral("Fehler"));
        }
    } else {
        m_result = false;
    }
    modHTTP::StopTransfer(this);
}

void frmSelectVerlage::SFVerlagsKunde_Anmeldung(const QString& answer)
{
    // Whether the registration counts is decided by the answer check once the
    // request returned (cmdSend_Click).
    (void)answer;
    m_result = true;
}

// Every click disables Send first and enables it again only if some box is both checked and
// enabled, so rows locked by their status never count. The Abort caption follows: it offers to
// register later while something is ticked and reads as close otherwise.
void frmSelectVerlage::chkVerlag_Click(int index)
{
    m_cmdSend->setEnabled(false);
    if (index >= 0 && index < m_rows.size())
        m_rows[index].chk->setText(m_rows[index].chk->isChecked() ? QStringLiteral("ok") : QString());
    for (const Row& r : std::as_const(m_rows)) {
        if (r.chk->isChecked() && r.chk->isEnabled()) {
            m_cmdSend->setEnabled(true);
            m_cmdAbort->setText(QStringLiteral("&Abbrechen und später anmelden"));
            return;
        }
    }
    m_cmdAbort->setText(QStringLiteral("&Schließen"));
}

void frmSelectVerlage::cmdSend_Click()
{
    const platform::RunGuard run;
    // Enter or a second click while a registration waits would start a run of
    // its own: its requests are refused, and it would hide the window early.
    m_cmdSend->setEnabled(false);
    m_pOuter->setVisible(false);
    m_lblMsg->setText(QStringLiteral("Verbindungsaufbau zum Formularserver ..."));
    m_lblMsg->setVisible(true);
    // cmdAbort_Click clears m_goOn, and it is checked after each request, so an abort during the
    // run stops any further registrations.
    m_goOn = true;
    int sent = 0;
    bool byCustomerNumber = false;
    QString names;
    for (int k = 0; k < m_rows.size(); ++k) {
        if (!m_rows[k].chk->isChecked())
            continue;
        const bool noName = modDefinitions::LoginUserName.trimmed().isEmpty();
        RequestKind kind = RequestKind::PublisherRegistration;
        modHTTP::RequestValues values;
        // Without a login name but with a positive customer number, the registration goes by
        // customer number instead of by login values.
        if (noName && modDefinitions::CustomerNumber > 0) {
            kind = RequestKind::PublisherRegistrationByCustomerNumber;
            values.add(QStringLiteral("ID_Kunde"), modDefinitions::CustomerNumber)
                .add(QStringLiteral("ID_Verlag"), m_rows[k].id);
        } else if (noName) {
            // Without a name a registration would go out with an empty name and password.
            LoginInstead();
            return;
        } else {
            values = modHTTP::LoginValues().add(QStringLiteral("ID_Verlag"), m_rows[k].id);
        }
        const modHTTP::RequestAnswer answer = send(kind, values);
        if (RequestWindow::closeAfterConnectionFailure(*this, answer))
            return;
        if (!m_goOn)
            return;
        // Only an answer that passed the check counts as a registration.
        if (answer.acceptedAs(kind)) {
            ++sent;
            // The status the row showed was the one before this registration.
            names += m_rows[k].name + kSelectCrLf;
            byCustomerNumber = byCustomerNumber || kind == RequestKind::PublisherRegistrationByCustomerNumber;
        }
    }
    m_pOuter->setVisible(true);
    m_lblMsg->setVisible(false);
    if (sent > 0) {
        const bool one = sent == 1;
        // The text is built for one publisher or several: one gives "bei folgendem Herausgeber",
        // and several give "bei folgenden Herausgebern".
        QString text = m_prefix + QStringLiteral(" bei folgende") + (one ? QStringLiteral("m") : QStringLiteral("n"))
            + QStringLiteral(" Herausgeber") + (one ? QString() : QStringLiteral("n")) + QStringLiteral(" angemeldet:")
            + kSelectCrLf + kSelectCrLf + names;
        if (one)
            text += kSelectCrLf
                + QStringLiteral("Sie erhalten vom Formularserver eine Email, sobald Sie dieser Herausgeber frei "
                                 "geschaltet hat. ");
        else
            text += QStringLiteral("Sie erhalten über den Formularserver eine Email von jedem Herausgeber, der Sie "
                                   "frei geschaltet hat. ");
        text += QStringLiteral("Bitte bestätigen Sie zur Sicherheit jede Freischaltungs-Email. Anschließend können Sie "
                               "Formulare bestellen.")
            + kSelectCrLf + kSelectCrLf + QStringLiteral("Vielen Dank für die Nutzung von ") + ProgramName + QLatin1Char('.');
        platform::MsgBox(text, platform::vbExclamation | platform::vbOKOnly, QStringLiteral("Bestätigung"));
    }
    // After any accepted registration by customer number, the number is passed on negated: 123 and
    // -123 both become -123, so the checks in this class for a positive number no longer offer
    // that path.
    if (byCustomerNumber)
        LoginState::SetCustomerNumber(-std::abs(modDefinitions::CustomerNumber));
    m_cmdSend->setEnabled(false);
    m_cmdAbort->setText(QStringLiteral("&Schließen"));
    run.letEventsRun();
    hide();
}

// The login dialog lives in its own scope and is destroyed before its result is used. A successful
// login runs the whole activation again with the new name; otherwise the dialog hides.
void frmSelectVerlage::LoginInstead()
{
    bool ok = false;
    {
        frmLogin login;
        login.SetConfirmationMessage(false);
        login.ShowIfUsefull();
        ok = login.Result();
    }
    if (ok) {
        m_activated = false;
        Form_Activate();
    } else {
        hide();
    }
}

// Runs the list and status sequence and then sends registrations for every row ShowVerlage ticked,
// with the passive prefix in the confirmation text. Form_Activate is called directly, so it does
// nothing when the dialog was already activated.
void frmSelectVerlage::VerlageAnmeldenAuto()
{
    m_prefix = QStringLiteral("Sie wurden");
    Form_Activate();
    cmdSend_Click();
}

// Returns to the waiting look, lets events run so that look shows, and runs activation again from
// the start; ShowVerlage then rebuilds all rows.
void frmSelectVerlage::cmdRefresh_Click()
{
    const platform::RunGuard run;
    ResetListe();
    run.letEventsRun();
    m_activated = false;
    Form_Activate();
}

// Clearing m_goOn and m_result lets a running cmdSend_Click or status loop stop after its current
// request.
void frmSelectVerlage::cmdAbort_Click()
{
    Animation(false);
    m_goOn = false;
    m_result = false;
    hide();
}

// Escape and the window's close button take the same abort path as the Abort button.
void frmSelectVerlage::reject()
{
    cmdAbort_Click();
}

// Looks up the row's publisher in the stored table by its numeric ID; an ID that is not a number
// becomes 0 through toInt. No match clears both info labels and leaves the help text as it was. A
// match shows the name, address, phone and fax on the left, the web address on the right and the
// row's status tip as help.
void frmSelectVerlage::lblVerlag_MouseMove(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const qint32 i = modFileOperationsPart2::FindVerlagIndex(m_rows[index].id.toInt());
    if (i < 0 || i >= Verlage.size()) {
        m_lblInfo0->clear();
        m_lblInfo1->clear();
        return;
    }
    const VerlagRecord& v = Verlage.at(i);
    m_lblInfo0->setText(v.Name1.trimmed() + kSelectCrLf + v.Address3 + QLatin1Char(' ') + v.Address4 + kSelectCrLf + v.Address1
                        + QLatin1Char(' ') + v.Address2 + kSelectCrLf + QStringLiteral("Telefon: ") + v.PhoneMain
                        + QStringLiteral(", Fax: ") + v.FaxMain);
    m_lblInfo1->setText(v.WebAddress);
    m_lblHelp->setText(m_rows[index].label->toolTip());
}

// Sets the help label's minimum height to the tallest wrapped text among all legend and row tool
// tips at the current width, plus the label's own frame. Example: a contents height of 60 inside a
// label 66 high adds 6 to the tallest text. A zero width before layout is skipped, and the Resize
// filter calls this again later.
void frmSelectVerlage::ReserveHelpRoom()
{
    const int width = m_lblHelp->contentsRect().width();
    if (width <= 0)
        return;
    QStringList texts;
    for (const QLabel* l : std::as_const(m_lblSperr))
        texts << l->toolTip();
    for (const Row& row : std::as_const(m_rows))
        if (row.label)
            texts << row.label->toolTip();
    const QFontMetrics metrics(m_lblHelp->font());
    int height = metrics.height();
    for (const QString& text : std::as_const(texts))
        height = std::max(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
    height += m_lblHelp->height() - m_lblHelp->contentsRect().height();
    // Only a changed height is applied, so repeated Resize events with the same result change
    // nothing.
    if (m_lblHelp->minimumHeight() != height)
        m_lblHelp->setMinimumHeight(height);
}

// Watches the help label for resizes and the legend and row labels for Enter and MouseMove. It
// never consumes an event and always passes it on to QDialog.
bool frmSelectVerlage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lblHelp && event->type() == QEvent::Resize)
        ReserveHelpRoom();
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (watched == m_rows[i].label)
                lblVerlag_MouseMove(i);
        }
        // qobject_cast gives null for an object that is not a label, and indexOf does not find
        // null in the legend list.
        const int legend = m_lblSperr.indexOf(qobject_cast<QLabel*>(watched));
        if (legend >= 0)
            m_lblHelp->setText(m_lblSperr[legend]->toolTip());
    }
    return QDialog::eventFilter(watched, event);
}
