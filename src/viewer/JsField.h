#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace viewer {

class ViewerDocument;

/// One field of an open document, reached by member name from C++ the way
/// scripts reach it: `get("Value")`, `set("display", 1)`, `call("SetFocus")`.
/// Names resolve without regard to case; the members are those of a field in
/// the scripts ("name", "type", "value", "valueAsString", "display", "hidden",
/// "readonly", "isReadOnly", "isEditable", "fillColor", "page", "setFocus",
/// "setAction").
///
/// Failures throw platform::RuntimeError: ObjectNotSet when the document was
/// closed or the form flattened, NoSuchMember for an unknown name,
/// ScriptFailed when the member refuses (a display value outside 0..3) or a
/// script it runs fails.
class JsField {
public:
    JsField(std::weak_ptr<ViewerDocument> document, int field, int generation, QString name);

    QVariant get(const QString& name) const;
    void set(const QString& name, const QVariant& value);
    QVariant call(const QString& name, const QVariantList& args = {});

    /// The field's full name as it was looked up.
    QString name() const { return m_name; }
    /// False once the document is closed or its fields were replaced.
    bool isValid() const;

private:
    std::shared_ptr<ViewerDocument> alive() const;

    std::weak_ptr<ViewerDocument> m_document;
    int m_field;
    int m_generation;
    QString m_name;
};

using JsFieldPtr = std::shared_ptr<JsField>;

} // namespace viewer

Q_DECLARE_METATYPE(viewer::JsFieldPtr)
