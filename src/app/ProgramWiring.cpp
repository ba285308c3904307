#include "app/ProgramWiring.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "clientui/frmOrder.h"
#include "clientui/frmVerlagInfo.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/TransferSign.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmSupport.h"
#include "mainwindow/mdfMain.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/Termination.h"
#include "server/RequestTransport.h"
#include "server/ServerState.h"
#include "settings/frmBrowser.h"
#include "startup/FormsUpdate.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/ServerWiring.h"
#include "startup/StartRoles.h"
#include "startup/SupportReport.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "viewer/ScriptHost.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace ProgramWiring {

StartWindowsWired::StartWindowsWired(WindowPictures::DrawnAhead* drawn)
    : m_drawn(drawn)
{
}

void StartWindowsWired::LoadMainWindow()
{
    mdfMain::Load(m_drawn);
}

void StartWindowsWired::KeepAtEnd()
{
    if (mdfMain* window = mdfMain::Instance())
        window->KeepAtEnd();
}

void StartWindowsWired::LocalLogin()
{
    QPointer<frmLogin> dialog = new frmLogin;
    dialog->LokaleAnmeldung(true);
    dialog->SetConfirmationMessage(false);
    dialog->ShowModal();
    delete dialog.data();
}

void PublisherInfoWired::Show(const QString& id)
{
    const qint32 index = modFileOperationsPart2::FindVerlagIndex(id.trimmed().toInt());
    if (index < 0 || index >= Verlage.size())
        return;
    QPointer<frmVerlagInfo> w = new frmVerlagInfo;
    w->FillFromRecord(Verlage.at(index));
    w->ShowModal();
    delete w;
}

modLog::ViewerFacts ViewerFactsWired::StartRecordFacts()
{
    // The log's start record asks an instance of its own, which needs no
    // initialisation: the viewer facts are those of the running viewer.
    QMBPdf facts;
    return modLog::ViewerFacts {facts.appAcroTypeStr(), facts.appGetExeVersionInformation()};
}

QString ViewerFactsWired::SupportInfo()
{
    // The support information names the main window's viewer.
    QMBPdf* engine = MainWindow::formEngine().PDFqmb();
    if (!engine)
        return QString();
    return engine->appAcroTypeStr() + QLatin1Char(';') + engine->appGetLanguage() + QLatin1Char(';')
        + engine->appGetExeVersionInformation();
}

modFileOperations::SupportViewerFacts ViewerFactsWired::ReportFacts()
{
    // The support report names the main window's viewer and its last file.
    QMBPdf* engine = MainWindow::formEngine().PDFqmb();
    if (!engine)
        return modFileOperations::SupportViewerFacts {};
    return modFileOperations::SupportViewerFacts {engine->appGetExeVersionInformation(), engine->appGetLanguage(),
                                                  engine->appIsAcrobat(), engine->docLastFileName()};
}

namespace {

// The order dialog and the quota move of the client windows, as the main
// window's counter and commands start them. The run owns it; as it goes it
// is nobody's role any more.
class ClientOrders final : public MainWindow::OrderDialog, public MainWindow::QuotaMove {
public:
    ClientOrders() = default;
    ~ClientOrders() override
    {
        platform::unregisterRole<MainWindow::OrderDialog>(this);
        platform::unregisterRole<MainWindow::QuotaMove>(this);
    }
    ClientOrders(const ClientOrders&) = delete;
    ClientOrders& operator=(const ClientOrders&) = delete;

    qint32 Open(bool silent, qint32 count) override { return frmOrder::OpenFromMainWindow(silent, count); }
    void MoveFormsToKontingent(qint32 formId, qint32 count, bool quiet) override
    {
        modMain::MoveFormsToKontingent(formId, count, quiet);
    }
};

// The program's one progress window as the parts the runs drive.
class TemplateProgress final : public modMain::ProgressParts {
public:
    TemplateProgress()
        : m_window(std::make_unique<frmTemplateRunning>(QApplication::activeWindow()))
    {
        window = m_window.get();
        info = m_window->lblInfo;
        bar = m_window->pgBar;
    }
    void setCaption(const QString& caption) override { m_window->setWindowTitle(caption); }
    void showOnTop() override { m_window->showOnTop(); }
    bool cancels() const override { return true; }
    void offerCancel(std::function<void()> cancel) override { m_window->offerCancel(std::move(cancel)); }

private:
    std::unique_ptr<frmTemplateRunning> m_window;
};

} // namespace

std::unique_ptr<modMain::ProgressParts> FormsWindowWired::MakeProgress()
{
    return std::make_unique<TemplateProgress>();
}

modMain::AutoUpdateOutcome FormsWindowWired::AutoFormUpdate(modMain::ProgressParts* progress)
{
    // The window is the opener's: it goes when the run ends, an exception
    // included.
    auto window = std::make_unique<frmForms>(QApplication::activeWindow());
    return window->AutoFormUpdate(progress);
}

modMain::AutoUpdateOutcome FormsWindowWired::RenewForms(modMain::ProgressParts* progress)
{
    auto window = std::make_unique<frmForms>(QApplication::activeWindow());
    return window->AutoFormUpdate(progress, true);
}

modMain::QuotaMoveOutcome FormsWindowWired::AutoFormInsKontingent(qint32 formId, qint32 count,
                                                                  modMain::ProgressParts* progress)
{
    auto window = std::make_unique<frmForms>(QApplication::activeWindow());
    window->setProgress(progress);
    modMain::QuotaMoveOutcome outcome;
    outcome.moved = window->AutoFormInsKontingent(formId, count);
    outcome.lastResult = window->LastResultInsKontingent();
    outcome.failure = window->LastMoveFailure();
    outcome.failureShown = window->FailureShown();
    return outcome;
}

void FormsWindowWired::FormsListEnabled(bool enabled)
{
    MainWindow::formsList().lstFormsEnabled(enabled);
}

void FormsWindowWired::ExitUpdateRunning(bool value)
{
    MainWindow::frame().ExitUpdateRunning(value);
}

void FormsWindowWired::ShowNewsInfoHtml()
{
    MainWindow::account().ShowNewsInfoHtml();
}

namespace {

// The wiring's role implementations, held by the run: a test's own run
// takes its registrations with it when it ends.
struct WiredRoles {
    StartWindowsWired startWindows;
    PublisherInfoWired publisherInfo;
    ViewerFactsWired viewerFacts;
    FormsWindowWired formsWindow;

    WiredRoles() = default;
    WiredRoles(const WiredRoles&) = delete;
    WiredRoles& operator=(const WiredRoles&) = delete;
    ~WiredRoles()
    {
        platform::unregisterRole<modMain::StartWindows>(&startWindows);
        platform::unregisterRole<modMain::PublisherInfoWindow>(&publisherInfo);
        platform::unregisterRole<modMain::ViewerFactsSource>(&viewerFacts);
        platform::unregisterRole<modMain::FormsWindow>(&formsWindow);
    }
};

WiredRoles& wired()
{
    return platform::runObject<WiredRoles>();
}

/// What the main window shows of the request layer's work, registered for as
/// long as the main window's wiring lasts (and never beyond the run that made it).
class ServerWindow final : public ServerServices::Window {
public:
    ~ServerWindow() override { platform::unregisterRole<ServerServices::Window>(this); }

    void showServerStatus() override { MainWindow::menuCommands().mStoerungsmeldung_Click(); }
    void loginEnded() override { MainWindow::account().SetLoginStatus(false, QString(), QString()); }
    void fetchAds(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                  QString& postalCode, bool events) override
    {
        MainWindow::adsPanel().FetchPublics(destination, definitionFile, remoteFolder, postalCode, events);
    }
};

// What the data store tells the main window: the transfer sign and the
// publishers' names. The run owns it; it is registered for as long as it lives.
class StoreSigns final : public TransferSign::Sign, public modFileOperations::PublishersShown {
public:
    StoreSigns() = default;
    StoreSigns(const StoreSigns&) = delete;
    StoreSigns& operator=(const StoreSigns&) = delete;
    ~StoreSigns() override { unregister(); }

    void showTransfer(bool transferRunning) override { MainWindow::transferIndicator().ShowZert(transferRunning); }
    void publishersChanged() override
    {
        if (mdfMain* window = mdfMain::Instance())
            window->RefreshPublisherNames();
    }

    void registerAll()
    {
        platform::registerRole<TransferSign::Sign>(this);
        platform::registerRole<modFileOperations::PublishersShown>(this);
    }
    void unregister()
    {
        platform::unregisterRole<TransferSign::Sign>(this);
        platform::unregisterRole<modFileOperations::PublishersShown>(this);
    }
};

} // namespace

void wireServerLayer()
{
    ServerWiring::WireServerLayer();
}

void wireViewerFacts()
{
    platform::registerRole<modMain::ViewerFactsSource>(&wired().viewerFacts);
}

void wireWindows(WebPageViewFactory pageView)
{
    frmBrowser::install(std::move(pageView));
    // What the support window's buttons do beyond the window.
    SupportServices::Program& support = platform::runObject<SupportServices::Program>();
    platform::registerRole<SupportServices::ViewerSearch>(&support);
    platform::registerRole<SupportServices::ReportWriter>(&support);
    platform::registerRole<SupportServices::Restart>(&support);

    platform::registerRole<modMain::PublisherInfoWindow>(&wired().publisherInfo);
}

void wireFormsWindow()
{
    platform::registerRole<modMain::FormsWindow>(&wired().formsWindow);
}

void unwireFormsWindow()
{
    platform::registerRole<modMain::FormsWindow>(nullptr);
}

void wireWindowHooks()
{
    platform::runObject<StoreSigns>().registerAll();
    platform::registerRole<ServerServices::Window>(&platform::runObject<ServerWindow>());
}

void wireMainWindow(WindowPictures::DrawnAhead* drawn)
{
    // The start loads the main window, keeps what it keeps at a signal's end
    // and offers the local login through this; the window sits above it.
    StartWindowsWired& startWindows = wired().startWindows;
    startWindows = StartWindowsWired(drawn);
    platform::registerRole<modMain::StartWindows>(&startWindows);
    wireWindowHooks();
    wireFormsWindow();
    ClientOrders& orders = platform::runObject<ClientOrders>();
    platform::registerRole<MainWindow::OrderDialog>(&orders);
    platform::registerRole<MainWindow::QuotaMove>(&orders);
}

void unwireMainWindow()
{
    unwireFormsWindow();
    platform::registerRole<modMain::StartWindows>(nullptr);
    platform::registerRole<MainWindow::QuotaMove>(nullptr);
    platform::registerRole<MainWindow::OrderDialog>(nullptr);
    platform::runObject<StoreSigns>().unregister();
    platform::unregisterRole<ServerServices::Window>(&platform::runObject<ServerWindow>());
}

void wireProgram(WebPageViewFactory pageView, WindowPictures::DrawnAhead& drawn)
{
    // A signal's end reaches the run's `SignalEnding` from here on.
    platform::Termination::listen();
    Processes::InstallHelperFailureReports();
    wireServerLayer();
    wireViewerFacts();
    wireWindows(std::move(pageView));
    wireMainWindow(&drawn);
}

void SignalEnding::endOnSignal(int signal)
{
    modMain::EndRunOnSignal(signal, m_run);
}

LibraryEnds::LibraryEnds(platform::RunThreads& run)
    : m_run(run)
{
    m_run.add(*this);
}

LibraryEnds::~LibraryEnds()
{
    m_run.remove(*this);
    endBeforeQt();
}

void LibraryEnds::endBeforeQt()
{
    // The check's line is written on this thread; the engine and the manager
    // are this thread's objects.
    modLog::FinishStartRecord();
    viewer::ScriptHost::releaseSpareEngine();
    RequestTransport::releaseManager();
    FileHeartbeat::end();
}

} // namespace ProgramWiring
