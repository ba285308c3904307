#include "startup/ServerWiring.h"

#include "server/modHTTP.h"
#include "startup/Processes.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

namespace ServerWiring {

void WireServerLayer()
{
    ServerServices::Hooks& h = ServerServices::hooks();
    h.writeLog = &modLog::WriteLog;
    h.startBrowserWithURL = &Processes::StartBrowserWithURL;
    h.showWebPage = [](const QString& address, const QString& title, bool modal, bool addHttp, bool syncButton) {
        modMain::ShowWebPage(address, title, modal ? 1 : 0, addHttp, syncButton);
    };
    modHTTP::InstallServices();
}

} // namespace ServerWiring
