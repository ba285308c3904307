#include "platform/CaughtError.h"

#include "platform/Logging.h"
#include "platform/RuntimeError.h"

namespace platform {

void logCaught(const std::exception& error, const char* place)
{
    if (const auto* runtime = dynamic_cast<const RuntimeError*>(&error)) {
        qCWarning(lcPlatform).noquote() << "Fehler" << runtime->number() << "in" << place << "abgefangen:"
                                        << runtime->description();
        return;
    }
    qCWarning(lcPlatform).noquote() << "Fehler in" << place << "abgefangen:" << QString::fromUtf8(error.what());
}

} // namespace platform
