/*
 * Gives the engine's members the JavaScript bridge and its fields, or throws. A missing bridge, or
 * a field the form does not have, raises the same "object not set" run-time error, with "QMBPdf"
 * as its source. Callers can wrap these calls in quietly to get a default instead.
 */
#include "pdfengine/BridgeAccess.h"

#include "platform/RuntimeError.h"
#include "viewer/ViewerError.h"

namespace BridgeAccess {

namespace {

[[noreturn]] void objectNotSet()
{
    throw platform::RuntimeError(viewer::ViewerError::ObjectNotSet,
                                 QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt"),
                                 QStringLiteral("QMBPdf"));
}

} // namespace

viewer::JsBridge& bridge(const std::shared_ptr<viewer::JsBridge>& jso)
{
    if (!jso)
        objectNotSet();
    return *jso;
}

viewer::JsFieldPtr field(const std::shared_ptr<viewer::JsBridge>& jso, const QString& name)
{
    viewer::JsFieldPtr f = bridge(jso).call(QStringLiteral("getField"), {name}).value<viewer::JsFieldPtr>();
    if (!f)
        objectNotSet();
    return f;
}

} // namespace BridgeAccess
