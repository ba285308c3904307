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
#include "mainwindow/mdfMain.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/RunObjects.h"
#include "platform/Termination.h"
#include "server/RequestTransport.h"
#include "server/ServerState.h"
#include "settings/frmBrowser.h"
#include "startup/FormsUpdate.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/ServerWiring.h"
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

} // namespace

void wireServerLayer()
{
    ServerWiring::WireServerLayer();
}

void wireViewerFacts()
{
    // The log's start record asks an instance of its own, which needs no
    // initialisation: the viewer facts are those of the running viewer.
    modLog::setViewerFactsProvider([] {
        QMBPdf facts;
        return modLog::ViewerFacts {facts.appAcroTypeStr(), facts.appGetExeVersionInformation()};
    });
    // The support information names the main window's viewer.
    modMain::setSupportViewerInfo([] {
        QMBPdf* engine = MainWindow::formEngine().PDFqmb();
        if (!engine)
            return QString();
        return engine->appAcroTypeStr() + QLatin1Char(';') + engine->appGetLanguage() + QLatin1Char(';')
            + engine->appGetExeVersionInformation();
    });
    // The support report names the main window's viewer and its last file.
    modFileOperations::setSupportViewerFacts([] {
        QMBPdf* engine = MainWindow::formEngine().PDFqmb();
        if (!engine)
            return modFileOperations::SupportViewerFacts {};
        return modFileOperations::SupportViewerFacts {engine->appGetExeVersionInformation(), engine->appGetLanguage(),
                                                      engine->appIsAcrobat(), engine->docLastFileName()};
    });
}

void wireWindows(WebPageViewFactory pageView)
{
    frmBrowser::install(std::move(pageView));

    modMain::setVerlagInfoOpener([](const QString& id) {
        const qint32 index = modFileOperationsPart2::FindVerlagIndex(id.trimmed().toInt());
        if (index < 0 || index >= Verlage.size())
            return;
        QPointer<frmVerlagInfo> w = new frmVerlagInfo;
        w->FillFromRecord(Verlage.at(index));
        w->ShowModal();
        delete w;
    });
}

void wireFormsWindow()
{
    modMain::FormsWindowServices s;
    s.makeProgress = [](modMain::ProgressParts& parts) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<frmTemplateRunning>(QApplication::activeWindow());
        frmTemplateRunning* w = window.get();
        parts.window = w;
        parts.info = w->lblInfo;
        parts.bar = w->pgBar;
        parts.setCaption = [w](const QString& caption) { w->setWindowTitle(caption); };
        parts.showOnTop = [w] { w->showOnTop(); };
        parts.offerCancel = [w](std::function<void()> cancel) { w->offerCancel(std::move(cancel)); };
        return window;
    };
    s.autoFormUpdate = [](modMain::ProgressParts* progress) {
        // The window is the opener's: it goes when the run ends, an
        // exception included.
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        return window->AutoFormUpdate(progress);
    };
    s.renewForms = [](modMain::ProgressParts* progress) {
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        return window->AutoFormUpdate(progress, true);
    };
    s.autoFormInsKontingent = [](qint32 formId, qint32 count, modMain::ProgressParts* progress) {
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        window->setProgress(progress);
        modMain::QuotaMoveOutcome outcome;
        outcome.moved = window->AutoFormInsKontingent(formId, count);
        outcome.lastResult = window->LastResultInsKontingent();
        outcome.failure = window->LastMoveFailure();
        outcome.failureShown = window->FailureShown();
        return outcome;
    };
    s.formsListEnabled = [](bool enabled) { MainWindow::formsList().lstFormsEnabled(enabled); };
    s.exitUpdateRunning = [](bool value) { MainWindow::frame().ExitUpdateRunning(value); };
    s.showNewsInfoHtml = [] { MainWindow::account().ShowNewsInfoHtml(); };
    modMain::setFormsWindowServices(std::move(s));
}

void wireWindowHooks()
{
    TransferSign::setHandler([](bool transferRunning) { MainWindow::transferIndicator().ShowZert(transferRunning); });
    modFileOperations::setPublishersChanged([] {
        if (mdfMain* window = mdfMain::Instance())
            window->RefreshPublisherNames();
    });
    ServerServices::Hooks& server = ServerServices::hooks();
    server.showServerStatus = [] { MainWindow::menuCommands().mStoerungsmeldung_Click(); };
    server.loginEnded = [] { MainWindow::account().SetLoginStatus(false, QString(), QString()); };
    server.fetchAds = [](const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                         QString& postalCode, bool events) {
        MainWindow::adsPanel().FetchPublics(destination, definitionFile, remoteFolder, postalCode, events);
    };
}

void wireMainWindow(WindowPictures::DrawnAhead* drawn)
{
    // The start loads the main window through this; the window sits above it.
    modMain::setMainWindowLoader([drawn] { mdfMain::Load(drawn); });
    modMain::setKeepAtEnd([] {
        if (mdfMain* window = mdfMain::Instance())
            window->KeepAtEnd();
    });
    // The start offers the local login once the window is there.
    modMain::setLocalLoginDialog([] {
        QPointer<frmLogin> dialog = new frmLogin;
        dialog->LokaleAnmeldung(true);
        dialog->SetConfirmationMessage(false);
        dialog->ShowModal();
        delete dialog.data();
    });
    wireWindowHooks();
    wireFormsWindow();
    ClientOrders& orders = platform::runObject<ClientOrders>();
    platform::registerRole<MainWindow::OrderDialog>(&orders);
    platform::registerRole<MainWindow::QuotaMove>(&orders);
}

void unwireMainWindow()
{
    modMain::setFormsWindowServices({});
    modMain::setMainWindowLoader({});
    modMain::setKeepAtEnd({});
    modMain::setLocalLoginDialog({});
    platform::registerRole<MainWindow::QuotaMove>(nullptr);
    platform::registerRole<MainWindow::OrderDialog>(nullptr);
    TransferSign::setHandler({});
    modFileOperations::setPublishersChanged({});
    ServerServices::Hooks& server = ServerServices::hooks();
    server.showServerStatus = {};
    server.loginEnded = {};
    server.fetchAds = {};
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
