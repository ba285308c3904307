#include "datastore/modFileOperationsPart2.h"
#include "mainwindow/mdfMain.h"
#include "platform/Termination.h"
#include "platform/ui/DesktopSettings.h"
#include "platform/ui/ShowModal.h"
#include "clientui/frmVerlagInfo.h"
#include "settings/frmBrowser.h"
#include "startup/Processes.h"
#include "startup/ServerWiring.h"
#include "startup/modMain.h"
#include "webview/WebEngineView.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

int main(int argc, char** argv)
{
    // First of all: a run ended by SIGTERM, SIGINT or SIGHUP from here on goes
    // through the clean-up instead of leaving decrypted copies behind.
    platform::Termination::install();
    // The browser engine shares its graphics contexts with the widgets; it
    // starts only with the first browser window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    platform::Termination::setHandler(modMain::EndRunOnSignal);
    QApplication::setApplicationName(QStringLiteral("Ferrovant"));
    QApplication::setApplicationVersion(modFileOperationsPart2::RunningVersion());
    platform::settleDesktop();
    platform::installQtSeams();
    Processes::InstallHelperFailureReports();
    ServerWiring::WireServerLayer();
    frmBrowser::install(&WebEngineView::create);
    frmVerlagInfo::install();

    // The start loads the main window through this; the window sits above it.
    modMain::setMainWindowLoader([] { mdfMain::Load(); });
    modMain::Main();
    // A refused start (second instance, no issuer) ends at once, and the
    // program lives only as long as one of its windows.
    if (modMain::ProgramEnded()) {
        modMain::EndRun();
        return 1;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    int code = 0;
    if (std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
        code = app.exec();
    modMain::EndRun();
    return code;
}
