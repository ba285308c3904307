#include "datastore/TransferSign.h"

#include "platform/WiringFaults.h"

namespace TransferSign {

namespace {

std::function<void(bool)> g_transferSignHandler;

} // namespace

void setHandler(std::function<void(bool transferRunning)> handler)
{
    g_transferSignHandler = std::move(handler);
}

void show(bool transferRunning)
{
    if (!g_transferSignHandler) {
        platform::WiringFaults::report("TransferSign");
        return;
    }
    g_transferSignHandler(transferRunning);
}

} // namespace TransferSign
