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

/// The start's services for the request layer, registered for as long as the
/// run that made them lasts.
class StartServices final : public ServerServices::Services {
public:
    ~StartServices() override { platform::unregisterRole<ServerServices::Services>(this); }

    void writeLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F,
                  const QString& text2) override
    {
        modLog::WriteLog(code, A, B, C, D, text, E, F, text2);
    }
    QString expandPlaceholders(const QString& text) override { return modGen::ExpandPlaceholders(text); }
    void showWebPage(const QString& address, const QString& title, bool modal, bool addHttp, bool syncButton) override
    {
        modMain::ShowWebPage(address, title, modal ? 1 : 0, addHttp, syncButton);
    }
    void startBrowserWithURL(const QString& address) override { Processes::StartBrowserWithURL(address); }
    qint32 currentUserId() override { return CurrentUserID(); }
    // The form open in the main window; its header is empty while none is.
    qint32 currentFormId() override
    {
        const qint32 id = MainWindow::currentForm().CurrentFormHeader().FormId;
        return id == 0 ? -1 : id;
    }
};

} // namespace

void WireServerLayer()
{
    platform::registerRole<ServerServices::Services>(&platform::runObject<StartServices>());
    modHTTP::InstallServices();

    platform::registerRole<modFileOperationsPart2::ConfigurationShown>(&platform::runObject<ConfigurationInWindow>());
}

} // namespace ServerWiring
