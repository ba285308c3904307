/*
 * Resolves the document-level script members for C++ callers. Each public method first locks the
 * weak document pointer through alive, which throws ObjectNotSet once the document is gone, then
 * works on the document ScriptHost's document proxy; results of get and call pass through convert,
 * where field references become JsField handles stamped with the host's current generation.
 */
#include "viewer/JsBridge.h"

#include "platform/RuntimeError.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerError.h"

namespace viewer {

JsBridge::JsBridge(std::weak_ptr<ViewerDocument> document)
    : m_document(std::move(document))
{
}

std::shared_ptr<ViewerDocument> JsBridge::alive() const
{
    auto doc = m_document.lock();
    if (!doc)
        throw platform::RuntimeError(ViewerError::ObjectNotSet,
                                     QStringLiteral("Object variable or With block variable not set"),
                                     QStringLiteral("viewer"));
    return doc;
}

QVariant JsBridge::convert(ViewerDocument& document, const QJSValue& value) const
{
    // JsField handles made below get only this weak pointer, so a handle kept by a caller does not
    // keep the document open.
    std::weak_ptr<ViewerDocument> weak = m_document;
    ScriptHost& host = document.scripts();
    return host.toVariant(value, [&](int field) -> QVariant {
        // A negative index, or one the document no longer resolves to a field, comes back as an
        // invalid QVariant instead of a handle.
        if (field < 0 || !document.field(field))
            return QVariant();
        return QVariant::fromValue(
            std::make_shared<JsField>(weak, field, host.generation(), document.field(field)->name));
    });
}

QVariant JsBridge::get(const QString& name) const
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    return convert(*doc, host.get(host.docProxy(), name));
}

void JsBridge::set(const QString& name, const QVariant& value)
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    host.set(host.docProxy(), name, value);
}

QVariant JsBridge::call(const QString& name, const QVariantList& args)
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    return convert(*doc, host.call(host.docProxy(), name, args));
}

JsFieldPtr JsBridge::field(const QString& name) const
{
    auto doc = alive();
    const int index = doc->fieldIndex(name);
    if (index < 0)
        return nullptr;
    // Stamped with the current generation, the handle turns invalid once the document's fields are
    // replaced.
    return std::make_shared<JsField>(m_document, index, doc->scripts().generation(), name);
}

} // namespace viewer
