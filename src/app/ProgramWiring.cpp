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
    platform::runObject<StoreSigns>().registerAll();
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
    mdfMain::setMoveFormsToKontingent([](qint32 FormID, qint32 Count, bool Quiet) {
        modMain::MoveFormsToKontingent(FormID, Count, Quiet);
    });
    wireWindowHooks();
    wireFormsWindow();
    mdfMain::setOrderDialog(&frmOrder::OpenFromMainWindow);
}

void unwireMainWindow()
{
    modMain::setFormsWindowServices({});
    modMain::setMainWindowLoader({});
    modMain::setKeepAtEnd({});
    modMain::setLocalLoginDialog({});
    mdfMain::setMoveFormsToKontingent({});
    mdfMain::setOrderDialog({});
    platform::runObject<StoreSigns>().unregister();
    ServerServices::Hooks& server = ServerServices::hooks();
    server.showServerStatus = {};
    server.loginEnded = {};
    server.fetchAds = {};
}

void wireProgram(WebPageViewFactory pageView, platform::RunThreads& run, WindowPictures::DrawnAhead& drawn)
{
    // A run ended by SIGTERM, SIGINT or SIGHUP goes through the clean-up
    // instead of leaving decrypted copies behind.
    platform::Termination::setHandler([&run](int signal) { modMain::EndRunOnSignal(signal, run); });
    Processes::InstallHelperFailureReports();
    wireServerLayer();
    wireViewerFacts();
    wireWindows(std::move(pageView));
    wireMainWindow(&drawn);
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
