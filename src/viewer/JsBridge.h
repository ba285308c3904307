#pragma once

#include "viewer/JsField.h"

#include <QJSValue>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace viewer {

class ViewerDocument;

/// The JavaScript bridge of an open document (`ViewerPDDoc::GetJSObject`):
/// its properties and methods reached by name at run time, exactly as the
/// document's own scripts reach them, without regard to case.
///
/// Document members: "numFields", "numPages", "calculate", "delay",
/// "display" (the constants "visible" 0, "hidden" 1, "noPrint" 2, "noView" 3;
/// reach one as "display.hidden"), "documentFileName", "getField",
/// "getNthFieldName", "flattenPages", "setAction". Any other name is looked up
/// among the document-level scripts' functions and variables, so
/// `call("GetLastFieldName")` runs the form's function with `this` being the
/// document.
///
/// Values: undefined and null come back as an invalid QVariant, whole numbers
/// as int, other numbers as double, texts as QString, truth values as bool,
/// arrays as QVariantList, fields as JsFieldPtr; other objects (the display
/// constants) as an invalid QVariant, so reach their members by a dotted name.
///
/// Failures throw platform::RuntimeError (numbers in ViewerError):
/// ObjectNotSet when the document is closed, NoSuchMember for an unknown
/// name, ScriptFailed when a script throws or runs past the time limit.
class JsBridge {
public:
    explicit JsBridge(std::weak_ptr<ViewerDocument> document);

    QVariant get(const QString& name) const;
    void set(const QString& name, const QVariant& value);
    QVariant call(const QString& name, const QVariantList& args = {});
    /// The field of that exact full name; null when there is none.
    JsFieldPtr field(const QString& name) const;

    bool isValid() const { return !m_document.expired(); }

private:
    std::shared_ptr<ViewerDocument> alive() const;
    QVariant convert(ViewerDocument& document, const QJSValue& value) const;

    std::weak_ptr<ViewerDocument> m_document;
};

} // namespace viewer
