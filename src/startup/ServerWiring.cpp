#include "startup/ServerWiring.h"

#include "datastore/ExpandPlaceholders.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RunObjects.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

namespace ServerWiring {

namespace {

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
