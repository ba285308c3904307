#include "startup/ServerWiring.h"

#include "datastore/ExpandPlaceholders.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

namespace ServerWiring {

namespace {

// What a server configuration text changes in the main window. The run owns
// it; it is registered for as long as it lives.
class ConfigurationInWindow final : public modFileOperationsPart2::ConfigurationShown {
public:
    ConfigurationInWindow() = default;
    ConfigurationInWindow(const ConfigurationInWindow&) = delete;
    ConfigurationInWindow& operator=(const ConfigurationInWindow&) = delete;
    ~ConfigurationInWindow() override { platform::unregisterRole<ConfigurationShown>(this); }

    void setMainResult(bool value) override { MainWindow::frame().Result(value); }
    void showProgramUpdateNotice() override { modMain::ShowProgramUpdateNotice(); }
    void applyMenuSettings() override
    {
        const modFileOperations::MenuSettings settings
            = modFileOperations::MenuSettingsOf(MainWindow::frame().lblCFerrovant());
        MainWindow::frame().lblCFerrovant(settings.caption);
        for (const modFileOperations::MenuSettings::Entry& entry : settings.entries)
            MainWindow::menuCommands().MenuEntryVisible(entry.member, entry.visible);
    }
};

} // namespace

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

    platform::registerRole<modFileOperationsPart2::ConfigurationShown>(&platform::runObject<ConfigurationInWindow>());
}

} // namespace ServerWiring
