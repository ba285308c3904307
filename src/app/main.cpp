#include "app/ProgramWiring.h"
#include "datastore/modFileOperationsPart2.h"
#include "mainwindow/WindowPictures.h"
#include "platform/FontConfiguration.h"
#include "platform/RunObjects.h"
#include "platform/RunThreads.h"
#include "platform/StartMemory.h"
#include "platform/Termination.h"
#include "platform/ui/DesktopSettings.h"
#include "platform/ui/ShowModal.h"
#include "startup/ModLoadPicture.h"
#include "startup/modMain.h"
#include "webview/WebEngineView.h"

#include <QApplication>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

int main(int argc, char** argv)
{
    // The owner of what the layers keep for the run: made before anything
    // asks for it, ended last.
    platform::RunObjects objects;
    // First of all: a run ended by SIGTERM, SIGINT or SIGHUP from here on goes
    // through the clean-up instead of leaving decrypted copies behind.
    platform::Termination::install();
    // Before any thread reads it: everything Qt formats is German.
    platform::settleLocale();
    // Every thread the run begins beside the window's, and what else must end
    // before the application object goes: ended right before it goes,
    // whichever way main() returns, or by the end a signal brings.
    platform::RunThreads run;
    // The first window's text waits for the system's font configuration; its
    // reading needs no application object and begins before it.
    platform::FontConfiguration fonts(run);
    fonts.readBeside();
    // The browser engine shares its graphics contexts with the widgets; it
    // starts only with the first browser window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const auto endBeside = qScopeGuard([&run] { run.endAll(); });
    // The splash window's first text waits for the system's font list.
    fonts.listBeside();
    QApplication::setApplicationName(QStringLiteral("Ferrovant"));
    QApplication::setApplicationVersion(modFileOperationsPart2::RunningVersion());
    platform::settleDesktop();
    // The first paint and the form's first page draw into memory made ready
    // meanwhile.
    platform::StartMemory memory(run);
    memory.prepareBeside();
    // The window's own pictures, some with text in faces of their own.
    WindowPictures::DrawnAhead pictures(run, fonts);
    pictures.drawBeside();
    platform::installQtSeams();
    ProgramWiring::LibraryEnds libraryEnds(run);
    // Who handles what: every hook of the program, in one place.
    const ProgramWiring::SignalEnding signalEnding(run);
    ProgramWiring::wireProgram(&WebEngineView::create, pictures);
    // Beside the start: the image plug-ins the main window's first pictures
    // wait for.
    ModLoadPicture::ImagePlugIns plugIns(run);
    plugIns.loadBeside();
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
