#pragma once

#include "platform/CaughtError.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"

#include <QString>

#include <exception>
#include <memory>

/// Late-bound access to the JavaScript bridge for the engine's members: every
/// name is passed as the engine writes it and resolved by the bridge without
/// regard to case. Failures throw platform::RuntimeError; `quietly` turns a
/// failing step into its default, which is how nearly every engine member
/// treats the bridge.
namespace BridgeAccess {

/// The bridge's names the engine's field members use, spelled once.
inline const QString kNumFields = QStringLiteral("numFields");
inline const QString kNthFieldName = QStringLiteral("getnthfieldname");
inline const QString kDisplay = QStringLiteral("display");
inline const QString kValue = QStringLiteral("Value");
inline const QString kValueAsString = QStringLiteral("valueAsString");
inline const QString kFillColor = QStringLiteral("fillColor");

/// The bridge itself; a missing bridge (no document, reader mode, after the
/// viewer was shut) throws the "object not set" run-time error.
viewer::JsBridge& bridge(const std::shared_ptr<viewer::JsBridge>& jso);

/// The document's "getField" for `name`; throws like `bridge`, and when the
/// form has no field of that name.
viewer::JsFieldPtr field(const std::shared_ptr<viewer::JsBridge>& jso, const QString& name);

/// Runs `step` and gives its result, or `fallback` when it throws. Only
/// errors are swallowed that a bridge or viewer call raises.
template <class T, class Step>
T quietly(Step&& step, T fallback = T())
{
    try {
        return step();
    } catch (const std::exception&) {
        return fallback;
    }
}

/// Runs `step`, swallowing what it throws (see above).
template <class Step>
void quietly(Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO, QtDebugMsg);
    }
}

} // namespace BridgeAccess
