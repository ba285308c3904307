/*
 * Lists the forms a forms server offers, per publisher, and lets the user tick forms to load, move
 * to a quota or delete. The first showing starts a chain of requests through send, whose answers
 * come back in TakeAnswer. The publisher list (SFVerlag_Liste, LoadVerlageForms) fills the
 * publisher combo. A choice there (cmbVerlage_Click, MakeFormularliste) fetches the documents,
 * which SFDokumente and ShowForms turn into table rows through FormsRows::build. The flags
 * m_runGoesOn, m_requestFailed and m_serverGone, set by send, decide at each step whether the
 * chain goes on or the window closes itself.
 */
#include "clientui/frmForms.h"

#include "clientui/LoginState.h"
#include "clientui/TransferReport.h"
#include "clientui/frmLogin.h"
#include "datastore/CopyBooking.h"
#include "datastore/Downloader.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/RequestKinds.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace FormsPublisherValues {
namespace {
// The publisher-list answer split at its first ";": the leading number and the records after it.
// It is held as a run object, so count(), listText() and set() all reach the same values.
struct PublisherValues {
    qint32 count = 0;
    QString text;
};
} // namespace
// The number SFVerlag_Liste took from before the first ";"; 0 when the answer had no ";".
qint32 count()
{
    return platform::runObject<PublisherValues>().count;
}
// The records after that ";"; LoadData hands them to LoadVerlageForms.
QString listText()
{
    return platform::runObject<PublisherValues>().text;
}
void set(qint32 count, const QString& listText)
{
    PublisherValues& values = platform::runObject<PublisherValues>();
    values.count = count;
    values.text = listText;
}
} // namespace FormsPublisherValues

namespace {

// A 14×14 label whose radius of 7, half its side, makes it a circle, filled with the OLE colour
// value converted by oleToColor.
QLabel* legendCircle(QWidget* parent, qint32 colour)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(14, 14);
    const QColor c = oleToColor(colour);
    l->setStyleSheet(QStringLiteral("background:%1;border:1px solid black;border-radius:7px;").arg(c.name()));
    return l;
}

// Plain text, so server-supplied names and notes shown in these labels are never read as rich
// text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Only builds the controls; no request is sent until the first showing, when showEvent schedules
// Form_Activate.
frmForms::frmForms(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmForms"));
    setWindowTitle(QStringLiteral("Auf dem Ferrovant-Server verfügbare Formulare"));
    auto* outer = new QVBoxLayout(this);

    m_lblHeader = plainLabel(QString(), this);
    m_lblHeader0 = plainLabel(QString(), this);
    // With no issuer the header names the program; otherwise it stays empty until cmbVerlage_Click
    // writes the chosen publisher into it.
    if (IssuerNumber < 1)
        m_lblHeader->setText(QStringLiteral("Formularliste - Open ")
                             + modFileOperationsPart2::configText(ConfigItem::ProgramName));
    outer->addWidget(m_lblHeader);
    outer->addWidget(m_lblHeader0);
    modGen::SetHeaderColors(this, m_lblHeader, m_lblHeader0);

    auto* publisherRow = new QHBoxLayout;
    publisherRow->addWidget(plainLabel(QStringLiteral("Herausgeber:"), this));
    m_cmbVerlage = new QComboBox(this);
    m_cmbVerlage->setToolTip(QStringLiteral("Wählen Sie einen Herausgeber"));
    m_cmbVerlage->setMinimumWidth(260);
    publisherRow->addWidget(m_cmbVerlage);
    m_lblVerlag = plainLabel(QString(), this);
    m_lblVerlag->hide();
    publisherRow->addWidget(m_lblVerlag);
    publisherRow->addStretch();
    m_lblAnzahlForms = plainLabel(QString(), this);
    publisherRow->addWidget(m_lblAnzahlForms);
    outer->addLayout(publisherRow);

    m_model = new FormsTableModel(this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    // The status column is painted by StatusCircleDelegate rather than as text.
    m_view->setItemDelegateForColumn(FormsTableModel::ColStatus, new StatusCircleDelegate(m_view));
    // Nothing is selected: the ticks live in each row's load, quota and del flags and reach
    // boxClicked through the model's boxToggled signal.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // QAbstractItemView emits entered only with mouse tracking on; hoverRow depends on it.
    m_view->setMouseTracking(true);
    m_view->verticalHeader()->hide();
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    // Only the name column stretches; the others get the fixed pixel widths below, which
    // fitTickColumns may later widen.
    m_view->horizontalHeader()->setSectionResizeMode(FormsTableModel::ColName, QHeaderView::Stretch);
    m_view->setColumnWidth(FormsTableModel::ColStatus, 24);
    m_view->setColumnWidth(FormsTableModel::ColLoad, 60);
    m_view->setColumnWidth(FormsTableModel::ColQuota, 110);
    m_view->setColumnWidth(FormsTableModel::ColChange, 24);
    m_view->setColumnWidth(FormsTableModel::ColPrice, 90);
    m_view->setColumnWidth(FormsTableModel::ColCount, 60);
    m_view->setColumnWidth(FormsTableModel::ColDelete, 70);
    m_view->setMinimumSize(760, 280);
    // A tick column takes the width of its widest caption beside the box
    // ("Fehler" after a failed download), whatever the font.
    const auto fitTickColumns = [this] {
        // Each of the three tick columns only ever grows: a width already larger than its header
        // and contents is kept.
        for (const int c : {FormsTableModel::ColLoad, FormsTableModel::ColQuota, FormsTableModel::ColDelete}) {
            const int needed = std::max(m_view->horizontalHeader()->sectionSizeHint(c),
                                        static_cast<QAbstractItemView*>(m_view)->sizeHintForColumn(c));
            if (m_view->columnWidth(c) < needed)
                m_view->setColumnWidth(c, needed);
        }
    };
    // The fit is redone after every change, reset and insertion of rows, so a caption written
    // later (such as "Fehler") is still covered.
    connect(m_model, &QAbstractItemModel::dataChanged, this, fitTickColumns);
    connect(m_model, &QAbstractItemModel::modelReset, this, fitTickColumns);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, fitTickColumns);
    // The view's own filter catches Enter; the viewport's catches Leave, which clears the form
    // information in eventFilter.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    outer->addWidget(m_view, 1);
    connect(m_model, &FormsTableModel::boxToggled, this, &frmForms::boxClicked);
    // A header click ticks or unticks a whole column through headerClicked.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmForms::headerClicked);
    connect(m_view, &QTableView::entered, this, [this](const QModelIndex& i) { hoverRow(i.row(), i.column()); });
    // A click on the name or change column opens that row's article notes.
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == FormsTableModel::ColName || i.column() == FormsTableModel::ColChange)
            showChanges(i.row());
    });

    // The legend, in rows of three: in one row it is wider than a small
    // screen, and a squeezed row runs into the table.
    auto* legend = new QGridLayout;
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(2);
    const struct {
        qint32 colour;
        const char* caption;
        const char* tip;
    } legendRows[] = {
        { FormsRows::Grey, "=  Formular nicht verfügbar", "Diese Produkte sind veraltet und können nicht mehr bezogen oder gedruckt werden" },
        { FormsRows::LightRed, "=Neues Formular", "Diese Produkte können Sie zusätzlich laden" },
        { FormsRows::LightBlue, "= Neue Version", "Diese Produkte sollten Sie aktualisieren (laden)" },
        { FormsRows::DarkRed, "= Formular nicht mehr lieferbar", "Diese Produkte können Sie ggf. noch aufbrauchen" },
        { FormsRows::Green, "= Formular ist geladen", "Diese Produkte befinden sich auf Ihrem Client" },
    };
    constexpr int kLegendColumns = 3;
    int entry = 0;
    for (const auto& l : legendRows) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(legendCircle(this, l.colour));
        auto* label = plainLabel(QString::fromUtf8(l.caption), this);
        label->setToolTip(QString::fromUtf8(l.tip));
        item->addWidget(label);
        item->addStretch();
        // Three entries per grid row: the fifth entry (entry 4) goes to row 4/3 = 1, column 4%3 =
        // 1.
        legend->addLayout(item, entry / kLegendColumns, entry % kLegendColumns);
        ++entry;
    }
    // The empty fourth column takes the spare width, so the three legend columns stay packed to
    // the left.
    legend->setColumnStretch(kLegendColumns, 1);
    outer->addLayout(legend);
    auto* label10 = plainLabel(QStringLiteral("Sie können diese Formulare kostenlos auf Ihren Computer laden, ansehen und "
                                              "ausprobieren (Probedruck). Für Ausdrucke im Original kaufen Sie die "
                                              "benötigten Formulare sobald Sie diese benötigen."),
                               this);
    label10->setWordWrap(true);
    outer->addWidget(label10);

    m_frmFormInfo = new QGroupBox(QStringLiteral("Informationen zum Formular: "), this);
    auto* info = new QVBoxLayout(m_frmFormInfo);
    m_lblFormInfo = plainLabel(QString(), m_frmFormInfo);
    m_lblFormInfo->setWordWrap(true);
    m_lblStatus = plainLabel(QString(), m_frmFormInfo);
    info->addWidget(m_lblFormInfo);
    info->addWidget(m_lblStatus);
    outer->addWidget(m_frmFormInfo);

    m_frmLoadInfo = new QGroupBox(this);
    auto* load = new QHBoxLayout(m_frmLoadInfo);
    load->addWidget(plainLabel(QStringLiteral("Artikel:"), m_frmLoadInfo));
    m_lblFormularLoad = plainLabel(QString(), m_frmLoadInfo);
    load->addWidget(m_lblFormularLoad, 1);
    m_frmLoadInfo->hide();
    outer->addWidget(m_frmLoadInfo);

    m_lblMsg = plainLabel(QString(), this);
    // A run's outcome is a sentence or two: wrapped, it leaves the window's width alone.
    m_lblMsg->setWordWrap(true);
    outer->addWidget(m_lblMsg);
    // Rows for transfers whose booking is unclear; endMessage brings them into view.
    buildUnclearRows(outer);

    auto* buttons = new QHBoxLayout;
    // The waiting animation, turned on and off only through WaitSign.
    m_aniWait = new QLabel(this);
    m_aniWait->setObjectName(QStringLiteral("aniWait"));
    m_aniWait->hide();
    buttons->addWidget(m_aniWait);
    m_cmdHelp = new QPushButton(QStringLiteral("Online-Hilfe"), this);
    m_cmdHelp->hide();
    buttons->addWidget(m_cmdHelp);
    buttons->addStretch();
    m_cmdSend = new QPushButton(QStringLiteral("Aufgaben aus&führen"), this);
    m_cmdSend->setToolTip(QStringLiteral("Alle markierten Aufgaben ausführen"));
    // Stays disabled until CheckSendEnabled counts at least one tick.
    m_cmdSend->setEnabled(false);
    m_cmdAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    buttons->addWidget(m_cmdSend);
    buttons->addWidget(m_cmdAbort);
    outer->addLayout(buttons);
    // Filtered so that hovering a button puts its hint into the form information label.
    for (QWidget* w : { static_cast<QWidget*>(m_cmdSend), static_cast<QWidget*>(m_cmdAbort), static_cast<QWidget*>(m_cmdHelp) })
        w->installEventFilter(this);
    connect(m_cmdSend, &QPushButton::clicked, this, [this] { RunTasks(-1, -1); });
    connect(m_cmdAbort, &QPushButton::clicked, this, &frmForms::cmdAbort_Click);
    connect(m_cmdHelp, &QPushButton::clicked, this, &frmForms::cmdHelp_Click);
    // A choice of the user, also of the entry already shown; the program's own
    // index changes load nothing by themselves.
    connect(m_cmbVerlage, &QComboBox::activated, this, [this](int) {
        // A new choice of the user gets a fresh try at the server after an earlier connection
        // failure.
        m_serverGone = false;
        cmbVerlage_Click();
    });

    m_helpAddress = modFileOperations::GetIssuerURL(402);
    // The help button, and F1 through cmdHelp_Click, do something only when the issuer supplies an
    // address.
    if (!m_helpAddress.isEmpty())
        m_cmdHelp->show();
    // When this number is positive, cmbVerlage_Click also copies its message into the progress
    // display.
    m_autoFormUpdateSetting =
        qint32(platform::leadingNumber(Registry::GetSettingValue(ProgramSettings::AutoFormUpdate, QString())));
    // Qt's first size leaves the wrapped notes too little height on a small screen.
    platform::fitWindowToContents(*this);
}

frmForms::~frmForms() = default;

// Wraps modHTTP::Send and records the outcome in the window's flags. m_serverGone comes from the
// answer's connection failure; m_requestFailed from answer.failed(); m_runGoesOn only changes when
// ReadAnswer reports true, and then takes TakeAnswer's result. Callers set m_runGoesOn false
// beforehand, so any other outcome leaves it false and ends their chain.
modHTTP::RequestAnswer frmForms::send(RequestKind kind, const modHTTP::RequestValues& values)
{
    // Once the connection failed, every later request of the run returns at once as cancelled,
    // until LoadData or a user's choice of publisher clears the flag.
    if (m_serverGone) {
        // Another try would only add a second box for the same failure.
        modHTTP::RequestAnswer gone;
        gone.failure = modHTTP::RequestAnswer::Failure::Cancelled;
        gone.connectionFailed = true;
        m_requestFailed = true;
        WaitSign(false);
        return gone;
    }
    modHTTP::RequestAnswer answer = modHTTP::Send(this, kind, values);
    m_serverGone = answer.connectionFailed;
    bool taken = false;
    if (answer.delivered) {
        // TakeAnswer runs inside ReadAnswer's callback, so "taken" is only true when the body was
        // actually read and accepted.
        if (modHTTP::ReadAnswer(answer, [&] { taken = TakeAnswer(kind, answer.body); }))
            m_runGoesOn = taken;
    }
    m_requestFailed = answer.failed();
    using Failure = modHTTP::RequestAnswer::Failure;
    // Only Transfer and Rejected failures set m_failureShown; nothing in this window clears it
    // again.
    if (answer.failure == Failure::Transfer || answer.failure == Failure::Rejected)
        m_failureShown = true;
    // After a taken answer the animation stays on, so the next step of the chain runs under it;
    // SFDokumente turns it off at the end of the list.
    if (m_requestFailed || !taken)
        WaitSign(false);
    return answer;
}

void frmForms::WaitSign(bool on)
{
    modMain::TransmitAnimation(m_aniWait, on);
}

// --- first activation, publishers, forms list ----------------------------------

void frmForms::ShowFormsDialog(QWidget* parent)
{
    // The same window is shown again as long as m_reshow is set: cmdHelp_Click sets it before
    // hiding, cmdAbort_Click clears it. The unique_ptr deletes the window after the last showing.
    const std::unique_ptr<frmForms> window = std::make_unique<frmForms>(parent);
    do {
        // Cleared before each showing, so only a help hide during this showing brings the window
        // back.
        window->m_reshow = false;
        platform::execModal(*window);
    } while (window->m_reshow);
}

void frmForms::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once per window: a reshow after the help page keeps the loaded rows and ticks instead of
    // loading again.
    if (!m_activated) {
        m_activated = true;
        // Run once the modal loop is running: a window that ended itself
        // before its loop started would leave that loop waiting for ever,
        // see-through and blocking the program.
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
}

// Starts the whole load with no remembered publisher (-1), so several publishers end in a prompt
// rather than a list. Both column toggles are reset, so the first header click ticks its column.
void frmForms::Form_Activate()
{
    const platform::RunGuard run;
    m_rememberedIndex = -1;
    m_loadToggle = m_quotaToggle = false;
    qint32 index = m_rememberedIndex;
    LoadData(index);
    // A chain that stopped on the way closes the window.
    if (!m_runGoesOn)
        endShowing();
    run.letEventsRun();
    // The ads panel is told whether the last request of this run failed.
    modHTTP::RefreshAdsPanel(m_requestFailed);
}

// Rejects only a visible window, so a call while the window is hidden for the help page does
// nothing.
void frmForms::endShowing()
{
    if (isVisible())
        reject();
}

void frmForms::LoadData(qint32& LastVerlageIndex)
{
    const platform::RunGuard run;
    // A new load tries the server again even after an earlier connection failure.
    m_serverGone = false;
    // The combo and the send button stay disabled while loading; cmbVerlage_Click only acts on an
    // enabled combo.
    m_cmbVerlage->setEnabled(false);
    m_cmdSend->setEnabled(false);
    // The publishers, their details and the forms list may take a while.
    WaitSign(true);
    m_lblMsg->setText(QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."));
    m_lblMsg->show();
    // Only an answer TakeAnswer accepted lets the load go on.
    m_runGoesOn = false;
    send(RequestKind::PublisherList);
    if (!m_runGoesOn) {
        endShowing();
        return;
    }
    // LoadVerlageForms stops reading records once this flag is false.
    modDefinitions::PublisherLoop = true;
    LoadVerlageForms(FormsPublisherValues::listText());
    if (!m_runGoesOn) {
        endShowing();
        return;
    }
    // A single publisher is selected and its forms list is loaded at once, without asking the
    // user.
    if (m_cmbVerlage->count() == 1) {
        m_cmbVerlage->setEnabled(true);
        {
            // The program's own index change is kept silent; only a user's choice reaches
            // cmbVerlage_Click through activated.
            const QSignalBlocker block(m_cmbVerlage);
            m_cmbVerlage->setCurrentIndex(0);
        }
        cmbVerlage_Click();
        return;
    }
    // A remembered publisher is selected again and its list loaded.
    if (LastVerlageIndex >= 0) {
        {
            const QSignalBlocker block(m_cmbVerlage);
            m_cmbVerlage->setCurrentIndex(LastVerlageIndex);
        }
        m_cmbVerlage->setEnabled(true);
        cmbVerlage_Click();
    } else {
        WaitSign(false);
        m_lblMsg->setText(QStringLiteral(
            "Es sind Formulare mehrere Herausgeber vorhanden. Wählen Sie bitte einen Herausgeber aus."));
        m_lblMsg->show();
        QApplication::beep();
        // The drop-down is opened only on a visible window.
        if (isVisible())
            Processes::ShowComboDropDown(m_cmbVerlage);
        const QSignalBlocker block(m_cmbVerlage);
        m_cmbVerlage->setCurrentIndex(0);
    }
    run.letEventsRun();
    m_cmbVerlage->setEnabled(true);
    m_frmFormInfo->show();
}

bool frmForms::TakeAnswer(RequestKind Kind, const QString& Result)
{
    // An empty answer stops the transfer and counts as not taken, except for a quota move, where
    // an empty body is accepted.
    if (Result.isEmpty() && Kind != RequestKind::MoveToQuota) {
        modHTTP::StopTransfer(this);
        return false;
    }
    switch (Kind) {
    case RequestKind::PublisherDetails:
        m_lblMsg->setText(QStringLiteral("Datenaustausch ... ..."));
        m_lblMsg->show();
        // The details of one publisher, asked for by LoadVerlageForms for a record with status
        // 100.
        modFileOperations::ParseVerlagRecord(Result);
        modHTTP::StopTransfer(this);
        break;
    case RequestKind::QuotaList:
        // The quota list is kept in m_umsaetze.
        m_umsaetze = ServerRecords::SFKunden_Dokumente(Result);
        break;
    case RequestKind::Documents:
        m_lblMsg->setText(QStringLiteral("Datenaustausch ... ... ..."));
        SFDokumente(Result);
        break;
    case RequestKind::PublisherList:
        m_lblMsg->setText(QStringLiteral("Datenaustausch ..."));
        SFVerlag_Liste(Result);
        break;
    case RequestKind::MoveToQuota:
        // Whether the server took it is decided by the move's port, from the
        // answer's token.
        break;
    default:
        break;
    }
    // Every kind not refused above counts as taken, even one this switch does not handle.
    return true;
}

// Example: the answer "3;1|A|100;2|B|0" gives count 3 (the number before the first ";", at index
// 1) and the text "1|A|100;2|B|0". An answer without ";" gives count 0 and keeps the whole answer
// as the text.
void frmForms::SFVerlag_Liste(const QString& Result)
{
    const platform::RunGuard run;
    m_lblMsg->setText(QStringLiteral("Datenaustausch mit dem Formularserver ..."));
    run.letEventsRun();
    const qsizetype semi = Result.indexOf(QLatin1Char(';'));
    const qint32 count = semi < 0 ? 0 : qint32(platform::leadingNumber(Result.left(semi)));
    FormsPublisherValues::set(count, semi < 0 ? Result : Result.mid(semi + 1));
    modDefinitions::PublisherLoop = true;
    m_lblMsg->show();
    // The list is read once, after the request returns (LoadData).
    modHTTP::StopTransfer(this);
}

// Reads the records of the publisher list into the combo. An empty text returns at once and leaves
// the combo as it was. Verlage restarts from a single default record. Records are split at ";",
// fields at "|". Example: "7|Name|100" has id 7 and status 100, so the details of publisher 7 are
// requested before reading on.
void frmForms::LoadVerlageForms(const QString& Result)
{
    if (Result.isEmpty())
        return;
    Verlage = { VerlagRecord() };
    QString rest = Result;
    while (!rest.trimmed().isEmpty()) {
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        // A last record without ";" is read as the rest of the text.
        const QString record = semi < 0 ? rest : rest.left(semi);
        // Trimming lets blanks or line breaks between records pass; a rest of only whitespace ends
        // the loop.
        rest = semi < 0 ? QString() : rest.mid(semi + 1).trimmed();
        const QStringList fields = record.split(QLatin1Char('|'));
        bool numeric = false;
        const qint32 id = fields.value(0).trimmed().toInt(&numeric);
        // A record whose first field is not a number, or that has fewer than two fields, is
        // skipped; a missing third field reads as status 0.
        if (!numeric || fields.size() < 2)
            continue;
        const qint32 status = fields.value(2).trimmed().toInt();
        if (status == 100) {
            m_runGoesOn = false;
            send(RequestKind::PublisherDetails, modHTTP::RequestValues().add(QStringLiteral("ID_Verlag"), id));
            // A failed details request ends the parsing before the combo is rebuilt, so the combo
            // keeps its old entries.
            if (!m_runGoesOn)
                return;
        }
        if (!modDefinitions::PublisherLoop)
            break;
    }
    {
        const QSignalBlocker block(m_cmbVerlage);
        m_cmbVerlage->clear();
        for (const VerlagRecord& v : std::as_const(Verlage)) {
            // Entries with VerlagID <= 0 are left out whenever Verlage holds more than one entry;
            // alone, the default entry is the only item.
            if (v.VerlagID <= 0 && Verlage.size() > 1)
                continue;
            m_cmbVerlage->addItem(v.Name1, v.VerlagID);
        }
    }
    // With one entry a plain label shows its name in place of the combo.
    if (m_cmbVerlage->count() > 1) {
        m_cmbVerlage->show();
        m_lblVerlag->hide();
    } else {
        m_lblVerlag->setText(m_cmbVerlage->itemText(0));
        m_cmbVerlage->hide();
        m_lblVerlag->show();
    }
    {
        const QSignalBlocker block(m_cmbVerlage);
        m_cmbVerlage->setCurrentIndex(0);
    }
    // A failed save is logged and the parsed table is kept.
    try {
        modFileOperations::SaveVerlage();
    } catch (const platform::RuntimeError& e) {
        // The table stays in memory; the next save writes it.
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void frmForms::cmbVerlage_Click()
{
    const platform::RunGuard run;
    // Acts only with a current entry and an enabled combo; the view is shown in either case.
    if (m_cmbVerlage->currentIndex() >= 0 && m_cmbVerlage->isEnabled()) {
        m_frmFormInfo->hide();
        WaitSign(true);
        m_lblHeader->setText(QStringLiteral("Formularliste ") + m_cmbVerlage->currentText());
        // The chosen entry's data, its VerlagID, becomes the current publisher.
        MainWindow::currentForm().CurrentPublisherId(m_cmbVerlage->currentData().toInt());
        m_lblMsg->setText(QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."));
        m_lblMsg->show();
        // The progress display gets the same message only with the auto-update setting positive
        // and a progress info label present.
        if (m_autoFormUpdateSetting > 0 && m_progress && m_progress->info)
            m_progress->info->setText(m_lblMsg->text());
        run.letEventsRun();
        MakeFormularliste();
    }
    m_view->show();
}

// Requests the documents for IssuerNumber with the fixed date shown, after emptying the table.
void frmForms::MakeFormularliste()
{
    const modHTTP::RequestValues values = modHTTP::RequestValues()
                                              .add(QStringLiteral("Date"), QStringLiteral("1900-01-01 00:00:00"))
                                              .add(QStringLiteral("ID_Verlag"), IssuerNumber);
    // The table stays in its place, empty, while the list comes: a hidden
    // table left its room to the coloured header lines.
    m_model->setRows({});
    send(RequestKind::Documents, values);
    // A failed request ends the run, whatever the answer handling left in m_runGoesOn.
    if (m_requestFailed)
        m_runGoesOn = false;
}

// Turns the documents answer into m_serverForms and rows; from here on the abort button reads
// "Close".
void frmForms::SFDokumente(const QString& Result)
{
    m_lblMsg->hide();
    ServerRecords::SplitFormDataToArray(Result, m_serverForms);
    ShowForms();
    m_cmdAbort->setText(QStringLiteral("&Schließen"));
    modHTTP::StopTransfer(this);
    WaitSign(false);
}

// Builds the table rows from the server's forms, the local forms, the issuer, the chosen
// publisher, the current form and the user's print counts. m_listKeyRead is cleared first, so the
// first count asked for during the build reads the customer key once for the whole list.
void frmForms::ShowForms()
{
    m_listKeyRead = false;
    // Tracing is on when the command line contains "/debugformload" in any letter case.
    const bool trace = CommandLine.toLower().contains(QStringLiteral("/debugformload"));
    FormsRows::Input in;
    in.forms = &m_serverForms;
    in.local = &LocalForms;
    in.issuer = IssuerNumber;
    in.selectedPublisher = m_cmbVerlage->currentData().toInt();
    in.currentFormId = MainWindow::currentForm().CurrentFormID();
    // The window's counts of the user's paid copies, asked form by form.
    struct WindowPrintCounts final : FormsRows::PrintCounts {
        explicit WindowPrintCounts(frmForms& window)
            : window(window)
        {
        }
        qint32 printCount(qint32 formId) const override { return window.FormPrintCount(formId, false); }
        frmForms& window;
    } const counts(*this);
    in.printCounts = &counts;
    in.trace = trace;
    FormsRows::Result r = FormsRows::build(in);
    m_model->setRows(std::move(r.rows));
    // Cleared so the next hover refreshes the information box for the new rows.
    m_infoFormId = 0;
    m_recordOf.clear();
    // Filled from the last index to the first, so for a duplicate form id the lowest index wins:
    // ids 5 at indexes 0 and 3 map to 0. The row map below follows the same rule.
    for (qsizetype i = m_serverForms.size() - 1; i >= 0; --i)
        m_recordOf.insert(m_serverForms.at(i).FormId, i);
    m_rowOf.clear();
    for (int i = int(m_model->rows().size()) - 1; i >= 0; --i)
        m_rowOf.insert(m_model->rows().at(i).formId, i);
    if (trace)
        FormsRows::writeTrace(DataPath, r.traceLines);
    // Only rows with a form id above 0 count as forms; without one the count label and the send
    // button are hidden and a message says the publisher has no forms.
    bool any = false;
    for (const FormsRows::Row& row : m_model->rows())
        any = any || row.formId > 0;
    // The count is taken from the server's records, not from the table's rows.
    m_lblAnzahlForms->setText(ServerRecords::FormCountText(m_serverForms.size()));
    m_lblAnzahlForms->setVisible(any);
    m_cmdSend->setVisible(any);
    if (any) {
        endMessage();
        m_frmFormInfo->show();
    } else {
        m_lblMsg->setText(QStringLiteral("Es stehen keine Formulare dieses Herausgebers zur Verfügung."));
        m_lblMsg->show();
        m_frmFormInfo->hide();
    }
    CheckSendEnabled();
}

void frmForms::endMessage()
{
    // Transfers whose booking here is unclear stay in view, in their own
    // rows, until they are settled.
    m_lblMsg->hide();
    showUnclearRows();
}

qint32 frmForms::FormPrintCount(qint32 fID, bool Alle)
{
    // Counts the user's copies of form fID; with Alle the stock's copies are added.
    const qint32 u = modFileOperations::FindOrAddUser(CurrentUserID());
    // The user entry and the customer key are the same for every row of a
    // list: taken once per list, not copied for each of thousands of rows.
    if (!Alle && !m_listKeyRead) {
        m_listKey = modFileOperations::LoadKundenKey();
        m_listKeyRead = true;
        UserRecord user = Users().at(u);
        user.CustomerKey = m_listKey;
        LoginState::SetCurrentUser(user);
    }
    qint32 n = FormsRows::counterOf(Users().at(u).FormCounters, fID);
    if (Alle)
        n += FormsRows::counterOf(FormsStock(), fID);
    return n;
}

// --- boxes, hover, information -------------------------------------------------

bool frmForms::rowTicked(int r, int column) const
{
    const FormsRows::Row& row = m_model->rows().at(r);
    // Any column other than load or quota reads the delete tick.
    return column == FormsTableModel::ColLoad ? row.load : column == FormsTableModel::ColQuota ? row.quota : row.del;
}

void frmForms::setBox(int r, int column, bool ticked)
{
    // Calls boxClicked only on a change, so a row already ticked is not asked the delete question
    // again.
    if (rowTicked(r, column) != ticked)
        boxClicked(r, column, ticked);
}

void frmForms::boxClicked(int r, int column, bool ticked)
{
    // Rows out of range are ignored; an unknown column returns before the row is marked changed.
    if (r < 0 || r >= m_model->rows().size())
        return;
    FormsRows::Row& row = m_model->row(r);
    switch (column) {
    case FormsTableModel::ColLoad:
        row.load = ticked;
        row.loadCaption = ticked ? QStringLiteral("ok") : QString();
        // A load tick clears the delete tick of the same row; a delete tick does not clear the
        // load tick.
        if (ticked) {
            row.del = false;
            row.delCaption.clear();
        }
        break;
    case FormsTableModel::ColQuota:
        row.quota = ticked;
        row.quotaCaption = ticked ? QStringLiteral("verschieben") : QString();
        break;
    case FormsTableModel::ColDelete: {
        row.del = ticked;
        // With Alle, the stock's copies count too: one copy in either place is enough for the
        // question.
        const qint32 n = FormPrintCount(row.formId, true);
        if (ticked && n >= 1) {
            FormsRows::Row& same = m_model->row(r);
            if (platform::MsgBox(FormsRows::deleteQuestion(same.name, same.countText, n),
                                 platform::vbYesNo | platform::vbQuestion,
                                 QStringLiteral("Sicherheitsabfrage: Wollen Sie dieses Formular löschen?"))
                == platform::vbNo)
                same.del = false;
        }
        // The row is looked up again after the question: the message box's modal loop runs events,
        // and the reference taken before it is not used past it. A "No" has already unticked the
        // box, so the caption follows del.
        FormsRows::Row& again = m_model->row(r);
        again.delCaption = again.del ? QStringLiteral("  X") : QString();
        break;
    }
    default:
        return;
    }
    m_model->rowChanged(r);
    CheckSendEnabled();
}

void frmForms::headerClicked(int section)
{
    // Each header click flips the column's toggle and sets every row the user could tick by hand
    // to it: the first click ticks all loadable rows, the second unticks them.
    if (section == FormsTableModel::ColLoad) {
        m_loadToggle = !m_loadToggle;
        for (int r = 0; r < m_model->rows().size(); ++r) {
            if (m_model->rows().at(r).loadEnabled)
                setBox(r, section, m_loadToggle);
        }
    } else if (section == FormsTableModel::ColQuota) {
        m_quotaToggle = !m_quotaToggle;
        for (int r = 0; r < m_model->rows().size(); ++r) {
            const FormsRows::Row& row = m_model->rows().at(r);
            // Quota ticks are set only on rows whose quota box is both shown and enabled.
            if (row.quotaVisible && row.quotaEnabled)
                setBox(r, section, m_quotaToggle);
        }
    }
}

void frmForms::CheckSendEnabled()
{
    // Enabled with at least one tick of any kind; the tooltip gets the three counts.
    const qint32 l = CountFormularChecked();
    const qint32 d = CountLoeschenChecked();
    const qint32 k = CountKontingentChecked();
    m_cmdSend->setToolTip(FormsRows::sendToolTip(l, d, k));
    m_cmdSend->setEnabled(l + d + k >= 1);
}

qint32 frmForms::CountFormularChecked() const
{
    qint32 n = 0;
    for (const FormsRows::Row& r : m_model->rows())
        n += r.load ? 1 : 0;
    return n;
}

qint32 frmForms::CountKontingentChecked() const
{
    qint32 n = 0;
    for (const FormsRows::Row& r : m_model->rows())
        n += r.quota && r.quotaVisible ? 1 : 0;
    return n;
}

qint32 frmForms::CountLoeschenChecked() const
{
    qint32 n = 0;
    for (const FormsRows::Row& r : m_model->rows())
        n += r.del ? 1 : 0;
    return n;
}

// Writes the hint for the hovered cell. Name, change and price show the form's notes and status;
// the status is bold blue when it contains "!" and the column is not price, otherwise red or black
// by the row's colour. Over price the bold is taken off and the colour is left as it was.
void frmForms::hoverRow(int r, int column)
{
    if (r < 0 || r >= m_model->rows().size())
        return;
    const FormsRows::Row& row = m_model->rows().at(r);
    switch (column) {
    case FormsTableModel::ColLoad:
        m_lblFormInfo->setText(QStringLiteral("Diese Formularvorlage können Sie aktualisieren bzw. laden."));
        break;
    case FormsTableModel::ColQuota:
        if (row.quotaEnabled && row.quotaVisible)
            m_lblFormInfo->setText(QStringLiteral("Dieses Formular können Sie in Ihr Benutzerkontingent verschieben."));
        break;
    case FormsTableModel::ColDelete:
        m_lblFormInfo->setText(QStringLiteral("Diese Formularvorlage können sie löschen."));
        break;
    case FormsTableModel::ColName:
    case FormsTableModel::ColChange:
    case FormsTableModel::ColPrice: {
        ShowFormInfos(row.formId);
        QFont f = m_lblStatus->font();
        const bool strong = column != FormsTableModel::ColPrice && m_lblStatus->text().contains(QLatin1Char('!'));
        f.setBold(strong);
        m_lblStatus->setFont(f);
        if (column != FormsTableModel::ColPrice)
            m_lblStatus->setStyleSheet(strong ? QStringLiteral("color:#0000FF;")
                                              : (FormsRows::statusSentenceRed(row.colour) ? QStringLiteral("color:red;")
                                                                                          : QStringLiteral("color:black;")));
        break;
    }
    default:
        // Any other column clears the box.
        ShowFormInfos(-1);
        break;
    }
}

void frmForms::ShowFormInfos(qint32 fID)
{
    // The same form as last time changes nothing; -1 clears the title and both labels.
    if (fID == m_infoFormId)
        return;
    m_infoFormId = fID;
    if (fID < 0) {
        m_frmFormInfo->setTitle(QStringLiteral("Informationen zum Formular: "));
        m_lblFormInfo->clear();
        m_lblStatus->clear();
        return;
    }
    QString text;
    QString name;
    const auto record = m_recordOf.constFind(fID);
    // The server record is used when the map's index is still inside m_serverForms; otherwise the
    // local forms are searched by id.
    if (record != m_recordOf.cend() && *record < m_serverForms.size()) {
        text = m_serverForms.at(*record).ChangeNotes;
        name = m_serverForms.at(*record).FormName;
    } else {
        for (const LocalFormEntry& e : std::as_const(LocalForms)) {
            if (e.Header.FormId == fID) {
                text = e.Header.ChangeNotes;
                name = e.Header.FormName;
                break;
            }
        }
    }
    // Title and notes are written when the label is empty or its text differs; empty notes show
    // the "no information" sentence.
    if (m_lblFormInfo->text().trimmed().isEmpty() || m_lblFormInfo->text() != text) {
        m_frmFormInfo->setTitle(QStringLiteral("Informationen zum Formular: ") + name);
        m_lblFormInfo->setText(text.trimmed().isEmpty() ? QStringLiteral("Keine Informationen vorhanden") : text);
    }
    // Form id 0 gets notes but no status sentence.
    if (fID == 0)
        return;
    // The row's colour picks the status sentence and whether it is red; no sentence clears the
    // label.
    const int r = m_rowOf.value(fID, -1);
    if (r < 0 || r >= m_model->rows().size())
        return;
    const qint32 colour = m_model->rows().at(r).colour;
    const QString sentence = FormsRows::statusSentence(colour);
    if (!sentence.isEmpty()) {
        m_lblStatus->setText(sentence);
        m_lblStatus->setStyleSheet(FormsRows::statusSentenceRed(colour) ? QStringLiteral("color:red;")
                                                                        : QStringLiteral("color:black;"));
    } else {
        m_lblStatus->clear();
    }
}

void frmForms::showChanges(int r)
{
    if (r < 0 || r >= m_model->rows().size())
        return;
    const FormsRows::Row& row = m_model->rows().at(r);
    // A local-only row has no server record and so no change notes.
    if (row.nameTip.trimmed().isEmpty() || row.recordIndex < 0 || row.recordIndex >= m_serverForms.size())
        return;
    // The literal two-character "\n" becomes a line break and a double blank becomes a blank line:
    // "A\nB  C" shows as "A", "B", an empty line, "C".
    QString notes = m_serverForms.at(row.recordIndex).ArticleInfo;
    notes.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    notes.replace(QStringLiteral("  "), QStringLiteral("\r\n\r\n"));
    platform::MsgBox(notes, platform::vbInformation, QStringLiteral("Änderung/en"));
}

bool frmForms::eventFilter(QObject* watched, QEvent* event)
{
    // Hovering a button puts its hint into the information label; leaving the table's viewport
    // clears the form information. Every event then goes on to QDialog's filter.
    if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
        if (watched == m_cmdSend)
            m_lblFormInfo->setText(QStringLiteral("Mit dieser Taste führen Sie alle gewüschten Aktionen aus."));
        else if (watched == m_cmdAbort)
            m_lblFormInfo->setText(QStringLiteral("Abbrechen und Fenster schließen."));
        else if (watched == m_cmdHelp)
            m_lblFormInfo->setText(QStringLiteral("Beschreibung dieses Fensters im Internet abrufen."));
    }
    if (event->type() == QEvent::Leave && watched == m_view->viewport())
        ShowFormInfos(-1);
    return QDialog::eventFilter(watched, event);
}

void frmForms::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar* bar = m_view->verticalScrollBar();
    // F1 opens the help page as the help button does.
    if (event->key() == Qt::Key_F1) {
        cmdHelp_Click();
        return;
    }
    if (bar->isVisible() && event->key() == Qt::Key_PageUp) {
        // Page up and down move the scroll bar by one page, clamped to its ends: at value 30 with
        // a page of 50, Page Up goes to the minimum. Only with the scroll bar shown.
        bar->setValue(bar->value() < bar->pageStep() ? bar->minimum() : bar->value() - bar->pageStep());
        return;
    }
    if (bar->isVisible() && event->key() == Qt::Key_PageDown) {
        bar->setValue(bar->value() > bar->maximum() - bar->pageStep() ? bar->maximum() : bar->value() + bar->pageStep());
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void frmForms::cmdHelp_Click()
{
    if (m_helpAddress.isEmpty())
        return;
    // Hiding ends the modal loop; the opener shows the window again with its
    // rows and ticks as they were.
    if (isVisible()) {
        m_reshow = true;
        hide();
    }
    modMain::ShowWebPage(m_helpAddress, QStringLiteral("Hilfe zum Formularabgleich"), 1, true, false);
}

void frmForms::cmdAbort_Click()
{
    // Ends the run, prevents a reshow after the help page, resets the frame's mouse pointer and
    // stops any transfer before closing.
    m_runGoesOn = false;
    m_reshow = false;
    MainWindow::frame().MousePointer(0);
    // A close while a quota move waits is recorded in m_closedDuringMove.
    if (m_moveWaits)
        m_closedDuringMove = true;
    modHTTP::StopTransfer(this);
    endShowing();
}

void frmForms::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar is ignored and taken through cmdAbort_Click, so it stops the run
    // and transfer like the abort button.
    event->ignore();
    cmdAbort_Click();
}

