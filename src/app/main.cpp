#include "datastore/modFileOperationsPart2.h"
#include "mainwindow/mdfMain.h"
#include "platform/ui/ShowModal.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovant"));
    QApplication::setApplicationVersion(modFileOperationsPart2::RunningVersion());
    platform::installQtSeams();

    // The start loads the main window through this; the window sits above it.
    modMain::setMainWindowLoader([] { mdfMain::Load(); });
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
