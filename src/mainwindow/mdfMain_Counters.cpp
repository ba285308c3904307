#include "mainwindow/mdfMain.h"

#include "clientui/LoginValues.h"
#include "clientui/QuotaCheck.h"
#include "clientui/TransferReport.h"
#include "clientui/frmLogin.h"
#include "datastore/CopyBooking.h"
#include "datastore/SystemDataFile.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/RuntimeError.h"
#include "startup/modMain.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

#include <cstdlib>
#include <exception>
#include <limits>

namespace {

const QString kCannotPrint = QStringLiteral("Der angezeigt Artikel kann nicht gedruckt werden.");
const QString kCheckingConnection = QStringLiteral("Prüfung der Internetverbindung ...");
const QString kStoreWait = QStringLiteral("Datendatei gesperrt, bitte warten ...");

// The quota move, when the wiring registered one.
void moveToKontingent(qint32 formId, qint32 count, bool quiet)
{
    if (platform::hasRole<MainWindow::QuotaMove>())
        platform::role<MainWindow::QuotaMove>().MoveFormsToKontingent(formId, count, quiet);
}

qint64 sumOf(qint32 source, qint32 userId, qint32 formId)
{
    try {
        return modFileOperations::SumFormCounter(source, userId, formId).toLongLong();
    } catch (const platform::RuntimeError&) {
        // More copies than a count holds (a damaged list): still copies.
        return std::numeric_limits<qint32>::max();
    }
}

// " Formular" or " Formulare" after a count.
QString formsAfter(qint32 count)
{
    return QString::number(count) + QStringLiteral(" Formular") + (count == 1 ? QString() : QStringLiteral("e"));
}

// One counter event at a time: its busy flag is set and the counter takes no
// input while it runs; both come back however the event ends, and so does the
// window's keyboard focus (the counter's own dialog may hold the program's
// focus as the event starts): widgets the run turned off meanwhile (the
// counter, the forms list) handed it on to whatever came next in the window,
// the zoom box of the toolbar.
class CounterBusy {
public:
    CounterBusy(bool& busy, FormsCounterControl* counter)
        : m_busy(busy)
        , m_counter(counter)
        , m_focus(counter->window()->focusWidget())
    {
        m_counter->Enabled(false);
        m_busy = true;
    }
    ~CounterBusy()
    {
        m_busy = false;
        if (m_counter) {
            m_counter->Enabled(true);
            // Enabling drew the rows again.
            TransferReport::showUnclearOfOpenForm();
        }
        if (m_focus && m_focus->isEnabled() && m_focus->isVisible() && QApplication::focusWidget() != m_focus)
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    CounterBusy(const CounterBusy&) = delete;
    CounterBusy& operator=(const CounterBusy&) = delete;

private:
    bool& m_busy;
    QPointer<FormsCounterControl> m_counter;
    QPointer<QWidget> m_focus;
};

// The progress window of a counter event, up while the event runs.
class CounterProgress {
public:
    CounterProgress(QWidget* parent, const QString& info, const QString& frame) : m_window(new frmTemplateRunning(parent))
    {
        m_window->lblInfo->setText(info);
        m_window->Frame1Caption(frame);
        m_window->pgBar->hide();
        m_window->showOnTop();
        m_busy.emplace();
    }
    ~CounterProgress()
    {
        m_busy.reset();
        if (m_window) {
            m_window->hide();
            delete m_window.data();
        }
    }
    CounterProgress(const CounterProgress&) = delete;
    CounterProgress& operator=(const CounterProgress&) = delete;

private:
    QPointer<frmTemplateRunning> m_window;
    std::optional<platform::BusyPointer> m_busy;
};

} // namespace

bool mdfMain::shownPrintable() const
{
    if (m_shown.kind == ShownDocument::Kind::Nothing || !m_pdf || !m_pdf->DocIsLoaded())
        return false;
    if (m_shown.free())
        return true;
    return (m_counter->PrivatePublic() ? sumOf(0, CurrentUserID(), m_shown.formId) : sumOf(1, 0, m_shown.formId)) > 0;
}

QString mdfMain::storesOnDisk()
{
    QString seen;
    for (const QString& file : {modFileOperations::UsersFile(), modFileOperations::FormsStockFile()}) {
        const QFileInfo info(file);
        seen += QString::number(info.size()) + QLatin1Char('@')
            + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(';');
    }
    return seen;
}

void mdfMain::refreshChangedStores()
{
    if (m_outputRunning || m_loadFormRunning || m_shown.kind == ShownDocument::Kind::Nothing
        || storesOnDisk() == m_storesSeen)
        return;
    RefreshCounterValues(m_shown.formId);
}

void mdfMain::noteCountsNotRead(CopyBooking::List list)
{
    StoreLock::Refused refused;
    using Cause = StoreLock::Refused::Cause;
    // A wait that ran out or was given up is told (the first of a load: the
    // one its wait ended with); what else keeps the lock is told where it
    // keeps a booking from being made.
    if (CopyBooking::Refresh(list, &refused) != 0 && (refused.cause() == Cause::Held || refused.cause() == Cause::Abandoned)
        && !m_countsNotRead)
        m_countsNotRead = refused;
}

void mdfMain::RefreshCounterValues(qint32 FormID)
{
    // Also writes bookings the disk refused before; a stock still unsaved is
    // not read over. The own list is read again where another program of
    // the data folder wrote it, keeping this program's unsaved bookings.
    CopyBooking::ReloadStock();
    noteCountsNotRead(CopyBooking::List::Own);
    m_storesSeen = storesOnDisk();
    m_counter->CountTotal(0);
    QLabel* ausdrucke = label(QStringLiteral("lblAusdrucke"));
    ausdrucke->setText(kCannotPrint);
    m_buyUsed = false;
    const bool own = m_counter->PrivatePublic();
    const qint32 current = m_shown.formId;
    // A free document (a plain PDF, a form of price 0, the manual) prints
    // without a paid copy; a paid form needs one on this PC.
    const bool freeShown = m_shown.free() && m_pdf && m_pdf->DocIsLoaded();
    const qint32 copiesPerPrint = m_shown.copiesPerPrint();
    const bool printable = shownPrintable();
    if (freeShown && copiesPerPrint <= 0)
        ausdrucke->clear();
    else if (printable && copiesPerPrint > 0)
        ausdrucke->setText(QStringLiteral("Maximal ") + QString::number(copiesPerPrint) + QStringLiteral(" Kopie")
                           + (copiesPerPrint == 1 ? QString() : QStringLiteral("n")) + QStringLiteral(" je Ausdruck"));

    RefreshCommands();

    // Without a form (a login or the start's update refresh with form -1)
    // the counter keeps its "no form" display and the panel shows no print notice.
    const bool noForm = FormID <= 0 && current <= 0;
    if (noForm) {
        ausdrucke->clear();
    } else if (const std::optional<FormCounterRecord> record = CopyBooking::Find(CopyBooking::listOf(own), FormID)) {
        m_counter->CountPC(record->PCCount);
        m_counter->CountTotal(record->TotalBought);
        // A quota of 0 on the list may be one nobody asked for: the counter
        // keeps what it knows (a quota not asked says so since the form was shown).
        // While a transfer of the form is in flight or unclear, the list's
        // quota is the one before it: not known until the server tells.
        const CopyBooking::List list = CopyBooking::listOf(own);
        if (!TransferReport::unclearOf(list, FormID).isEmpty() || !TransferReport::inFlightOf(list, FormID).isEmpty())
            m_counter->KontingentUnknown();
        else if (record->QuotaCount > 0)
            m_counter->CountKontingent(record->QuotaCount);
    } else {
        m_counter->CountPC(0);
    }
    m_counter->CaptionPrivate(QStringLiteral("Privat (") + QString::number(sumOf(0, CurrentUserID(), 0))
                              + QStringLiteral(" St.)"));
    m_counter->CaptionPublic(QStringLiteral("Öffentlich (") + QString::number(sumOf(1, 0, 0))
                             + QStringLiteral(" St.)"));
    // Only keys that lost their place go to the list: a refresh the program
    // makes by itself (a logout, a return to the window) leaves the field
    // the user is typing in alone.
    if (m_list->isEnabled() && !focusWidget())
        m_list->setFocus();
    m_counterFrame->setVisible(noForm || CurrentFormHeader().MaxCount > 0);
    ausdrucke->setVisible(true);
    const qint32 users = modFileOperations::CountUsers();
    m_counter->ShowPrivatePublic(users > 1);
    m_counter->UsersCount(users);
    // Last: the counter's own refreshes above redraw its rows with counts.
    if (noForm)
        ShowNoFormLoaded();
    else
        TransferReport::showUnclear(CopyBooking::listOf(own), FormID);
}

void mdfMain::mBestellen_Click()
{
    const platform::RunGuard run;
    const bool listBefore = m_counter->PrivatePublic();
    m_buyUsed = true;
    RefreshCommands();
    if (loginIfUseful()) {
        std::optional<platform::BusyPointer> busy(std::in_place);
        const bool silent = std::exchange(OrderSilentMode, false);
        try {
            if (platform::hasRole<MainWindow::OrderDialog>())
                m_orderKontingentCount = platform::role<MainWindow::OrderDialog>().Open(silent, OrderSilentCount);
        } catch (const std::exception& e) {
            // The order dialog reports its own failures.
            platform::logCaught(e, Q_FUNC_INFO);
        }
        // The order's end frees the buy command it used.
        m_buyUsed = false;
        busy.reset();
        run.letEventsRun();
    }
    ShowNewsInfoHtml();
    // The order window puts the counter on the list it books into (the
    // shared stock where several users are active): the rows then show that
    // list's copies, not the ones of the list before.
    if (m_counter->PrivatePublic() != listBefore && m_shown.formId > 0)
        RefreshCounterValues(m_shown.formId);
    RefreshCommands();
    // The order window drew the counter's quota row with its own count,
    // however it was left: an unclear transfer of the form is said again.
    TransferReport::showUnclearOfOpenForm();
}

void mdfMain::mInsKontingent_Click()
{
    try {
        moveToKontingent(-1, -1, false);
    } catch (const std::exception& e) {
        // The quota transfer reports its own failures.
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

qint32 mdfMain::RequestKontingentForForm()
{
    if (m_requestingKontingent)
        return m_counter->CountKontingent();
    // The progress window is no modal one: the run keeps the user's input
    // off the main window until the step is done.
    const platform::RunGuard run;
    CounterBusy busy(m_requestingKontingent, m_counter);
    CounterProgress progress(this, m_counter->FormName() + QStringLiteral(" - Prüfung auf im Kontingent verfügbare Formulare ..."),
                             formsAfter(0) + QStringLiteral(" auf den PC verschieben ..."));
    OrderSilentMode = true;
    OrderSilentCount = 0;
    m_orderKontingentCount = -1;
    const qint32 formId = m_shown.formId;
    mBestellen_Click();
    // Without an order run the counter keeps what it showed, a quota not
    // asked included; another form shown meanwhile keeps its own.
    if (m_orderKontingentCount < 0 || m_shown.formId != formId)
        return m_counter->CountKontingent();
    m_counter->CountKontingent(m_orderKontingentCount);
    return m_orderKontingentCount;
}

void mdfMain::checkQuotaOfShownForm()
{
    // The program asks by itself: the user goes on with the form meanwhile,
    // so nothing of the window waits for the server.
    if (m_shown.formId <= 0 || !loginIfUseful())
        return;
    m_quotaCheck->start(m_shown.formId);
}

bool mdfMain::loginIfUseful()
{
    QPointer<frmLogin> login = new frmLogin;
    login->SetConfirmationMessage(false);
    login->ShowIfUsefull();
    const bool loggedIn = login && login->Result();
    delete login.data();
    return loggedIn;
}

void mdfMain::QMB_FormsCounter1_MoveToKontingent(qint32 FormsID, qint32 FormsCount)
{
    if (m_movingToKontingent)
        return;
    const platform::RunGuard run;
    CounterBusy busy(m_movingToKontingent, m_counter);
    CounterProgress progress(this, kCheckingConnection, formsAfter(FormsCount) + QStringLiteral(" in das Kontingent verschieben ..."));
    try {
        moveToKontingent(FormsID, FormsCount, true);
    } catch (const std::exception& e) {
        // The quota transfer reports its own failures.
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void mdfMain::QMB_FormsCounter1_MoveToPC(qint32 FormsID, qint32& FormsCount)
{
    (void)FormsID;
    if (m_movingToPC)
        return;
    const platform::RunGuard run;
    CounterBusy busy(m_movingToPC, m_counter);
    CounterProgress progress(this, kCheckingConnection, formsAfter(FormsCount) + QStringLiteral(" auf den PC verschieben ..."));
    OrderSilentMode = true;
    OrderSilentCount = FormsCount;
    try {
        mBestellen_Click();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void mdfMain::QMB_FormsCounter1_RefreshKontingentInfo(qint32& KontingentCount)
{
    // The counter takes the argument as its new quota count.
    KontingentCount = RequestKontingentForForm();
}

void mdfMain::QMB_FormsCounter1_Help()
{
    const QString fallback = modFileOperationsPart2::Fixed().webSite + QStringLiteral("/hilfe/formularcontroller.htm");
    modMain::ShowWebPage(modFileOperationsPart2::configText(ConfigItem::CounterHelpPage, fallback),
                         QStringLiteral("Ferrovant Formularcontroller\")"), 1, true, false);
}

void mdfMain::ShowStoreWait(bool waiting)
{
    // The busy pointer is the wait's run's, which keeps it off the wait's
    // own window with its "Abbrechen".
    if (!waiting) {
        // What the row showed: the count again (a booking after the wait
        // redraws it too), or that no form is open.
        if (m_shown.formId > 0)
            m_counter->CountPC(m_counter->CountPC());
        else
            ShowNoFormLoaded();
        return;
    }
    m_counter->MeldungShow(kStoreWait, 2);
    m_counter->repaint();
}

void mdfMain::connectCounterEvents()
{

    connect(m_counter, &FormsCounterControl::MoveToKontingent, this, &mdfMain::QMB_FormsCounter1_MoveToKontingent);
    connect(m_counter, &FormsCounterControl::MoveToPC, this, &mdfMain::QMB_FormsCounter1_MoveToPC);
    connect(m_counter, &FormsCounterControl::RefreshKontingentInfo, this,
            &mdfMain::QMB_FormsCounter1_RefreshKontingentInfo);
    connect(m_counter, &FormsCounterControl::Help, this, [this] { QMB_FormsCounter1_Help(); });
}
