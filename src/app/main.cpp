#include "datastore/modFileOperationsPart2.h"
#include "platform/ui/ShowModal.h"
#include "settings/frmBrowser.h"
#include "startup/ServerWiring.h"
#include "startup/modMain.h"
#include "webview/WebEngineView.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

int main(int argc, char** argv)
{
    // The browser engine shares its graphics contexts with the widgets; it
    // starts only with the first browser window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovant"));
    QApplication::setApplicationVersion(modFileOperationsPart2::RunningVersion());
    platform::installQtSeams();
    ServerWiring::WireServerLayer();
    frmBrowser::install(&WebEngineView::create);

    modMain::Main();
    // A refused start (second instance, no issuer) ends at once, and the
    // program lives only as long as one of its windows.
    if (modMain::ProgramEnded())
        return 1;
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
        return 0;
    return app.exec();
}
