#include "startup/ServerWiring.h"

#include "server/modHTTP.h"
#include "startup/Processes.h"
#include "startup/modLog.h"

namespace ServerWiring {

void WireServerLayer()
{
    ServerServices::Hooks& h = ServerServices::hooks();
    h.writeLog = &modLog::WriteLog;
    h.startBrowserWithURL = &Processes::StartBrowserWithURL;
    modHTTP::InstallServices();
}

} // namespace ServerWiring
