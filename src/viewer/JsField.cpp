/*
 * A handle to one field that sends get, set and call to the document ScriptHost's proxy for that
 * field index. Every use first passes alive, which throws ObjectNotSet unless the document still
 * exists, the host's generation matches the one recorded at creation and the index still resolves
 * to a field.
 */
#include "viewer/JsField.h"

#include "platform/RuntimeError.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerError.h"

namespace viewer {

JsField::JsField(std::weak_ptr<ViewerDocument> document, int field, int generation, QString name)
    : m_document(std::move(document))
    , m_field(field)
    , m_generation(generation)
    , m_name(std::move(name))
{
}

bool JsField::isValid() const
{
    auto doc = m_document.lock();
    // The generation check catches a handle from before the fields were replaced even when its
    // index still resolves to some field.
    return doc && doc->scripts().generation() == m_generation && doc->field(m_field);
}

std::shared_ptr<ViewerDocument> JsField::alive() const
{
    if (!isValid())
        throw platform::RuntimeError(ViewerError::ObjectNotSet,
                                     QStringLiteral("Object variable or With block variable not set"),
                                     QStringLiteral("viewer"));
    // The lock taken inside isValid has been released, so the document is locked again to hold it
    // for the caller's call.
    return m_document.lock();
}

QVariant JsField::get(const QString& name) const
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    return host.toVariant(host.get(host.fieldProxy(m_field), name));
}

void JsField::set(const QString& name, const QVariant& value)
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    host.set(host.fieldProxy(m_field), name, value);
}

QVariant JsField::call(const QString& name, const QVariantList& args)
{
    auto doc = alive();
    ScriptHost& host = doc->scripts();
    return host.toVariant(host.call(host.fieldProxy(m_field), name, args));
}

} // namespace viewer
