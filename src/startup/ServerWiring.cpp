#include "startup/ServerWiring.h"

#include "datastore/ExpandPlaceholders.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

namespace ServerWiring {

void WireServerLayer()
{
    ServerServices::Hooks& h = ServerServices::hooks();
    h.writeLog = &modLog::WriteLog;
    h.startBrowserWithURL = &Processes::StartBrowserWithURL;
    h.expandPlaceholders = &modGen::ExpandPlaceholders;
    h.showWebPage = [](const QString& address, const QString& title, bool modal, bool addHttp, bool syncButton) {
        modMain::ShowWebPage(address, title, modal ? 1 : 0, addHttp, syncButton);
    };
    h.currentUserId = [] { return CurrentUserID(); };
    // The form open in the main window; its header is empty while none is.
    h.currentFormId = [] {
        const qint32 id = MainWindow::currentForm().CurrentFormHeader().FormId;
        return id == 0 ? -1 : id;
    };
    modHTTP::InstallServices();

    // What a server configuration text changes in the main window.
    modFileOperationsPart2::Hooks& config = modFileOperationsPart2::hooks();
    config.setMainResult = [](bool value) { MainWindow::frame().Result(value); };
    config.showProgramUpdateNotice = &modMain::ShowProgramUpdateNotice;
    config.applyMenuSettings = [] {
        const modFileOperations::MenuSettings settings
            = modFileOperations::MenuSettingsOf(MainWindow::frame().lblCFerrovant());
        MainWindow::frame().lblCFerrovant(settings.caption);
        for (const modFileOperations::MenuSettings::Entry& entry : settings.entries)
            MainWindow::menuCommands().MenuEntryVisible(entry.member, entry.visible);
    };
}

} // namespace ServerWiring
