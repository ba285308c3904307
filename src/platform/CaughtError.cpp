/*
 * Turns a caught exception into one log line, using the number and description of a RuntimeError
 * or else what(), and writes it at debug or warning level.
 */
#include "platform/CaughtError.h"

#include "platform/Logging.h"
#include "platform/RuntimeError.h"

namespace platform {

void logCaught(const std::exception& error, const char* place, QtMsgType type)
{
    // Any type but QtDebugMsg counts as a warning. When that level is off, nothing is formatted at
    // all.
    if (type == QtDebugMsg ? !lcPlatform().isDebugEnabled() : !lcPlatform().isWarningEnabled())
        return;
    QString text;
    if (const auto* runtime = dynamic_cast<const RuntimeError*>(&error))
        text = QStringLiteral("Fehler %1 in %2 abgefangen: %3")
                   .arg(runtime->number())
                   .arg(QString::fromUtf8(place), runtime->description());
    else
        text = QStringLiteral("Fehler in %1 abgefangen: %2").arg(QString::fromUtf8(place), QString::fromUtf8(error.what()));
    if (type == QtDebugMsg)
        qCDebug(lcPlatform).noquote() << text;
    else
        qCWarning(lcPlatform).noquote() << text;
}

} // namespace platform
