/*
 * Exposes the document to its scripts through the ScriptHost, which supplies the ViewerDocument
 * for reads and writes and the engine for errors. Properties and methods forward to the document,
 * and a refused or failed request becomes a script error thrown in that engine. The script then
 * sees an exception instead of a return value.
 */
#include "viewer/ScriptDocObject.h"

#include "viewer/ScriptHost.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"

#include <QJSEngine>

namespace viewer {

ScriptDocObject::ScriptDocObject(ScriptHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

int ScriptDocObject::numFields() const
{
    return m_host.document().fieldCount();
}

int ScriptDocObject::numPages() const
{
    return m_host.document().pageCount();
}

bool ScriptDocObject::calculate() const
{
    return m_host.document().calculate();
}

void ScriptDocObject::setCalculate(bool on)
{
    m_host.document().setCalculate(on);
}

bool ScriptDocObject::delay() const
{
    return m_host.document().delay();
}

void ScriptDocObject::setDelay(bool on)
{
    m_host.document().setDelay(on);
}

QString ScriptDocObject::documentFileName() const
{
    return m_host.document().fileName();
}

QJSValue ScriptDocObject::getField(const QString& name) const
{
    ViewerDocument& document = m_host.document();
    int index = document.fieldIndex(name);
    // Only names that match no field directly reach the widget-number fallback below.
    if (index < 0) {
        // Forms with one widget per character box address a box by its
        // number; a child of that name would have been found above.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot must come after at least one character, so ".3" or a name without a dot yields no
        // digits.
        const QString digits = dot > 0 ? name.mid(dot + 1) : QString();
        // At most six ASCII digits are accepted, so toInt() below always fits in an int and cannot
        // be negative.
        bool number = !digits.isEmpty() && digits.size() <= 6;
        for (const QChar c : digits)
            number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (number) {
            const int widget = digits.toInt();
            const int parent = document.fieldIndex(name.left(dot));
            const FormFieldInfo* f = parent >= 0 ? document.field(parent) : nullptr;
            // For example, with "Kontakt.3" and a field "Kontakt" that has five widgets, widget 3
            // < 5 resolves to the index of "Kontakt". With "Kontakt.7" the result stays -1 and
            // null is returned.
            if (f && widget < f->widgets.size())
                index = parent;
        }
    }
    // Field proxies come from the host, so repeated lookups of one field return the host's stored
    // proxy.
    return index < 0 ? QJSValue(QJSValue::NullValue) : m_host.fieldProxy(index);
}

QJSValue ScriptDocObject::getNthFieldName(int n) const
{
    const auto* f = m_host.document().field(n);
    if (!f) {
        // The script receives the RangeError; the undefined value returned here is not what it
        // sees.
        m_host.engine().throwError(QJSValue::RangeError, QStringLiteral("getNthFieldName: no field %1").arg(n));
        return QJSValue();
    }
    return f->name;
}

void ScriptDocObject::flattenPages()
{
    // Reader mode is checked before the document is touched, so nothing gets flattened there.
    if (ViewerApp::identity().reader) {
        m_host.engine().throwError(QStringLiteral("NotAllowedError: flattenPages is not available in the reader"));
        return;
    }
    if (!m_host.document().flatten())
        m_host.engine().throwError(QStringLiteral("flattenPages failed"));
}

// The start, end and nonPrint arguments are ignored; every overload flattens the whole document.
void ScriptDocObject::flattenPages(const QJSValue&)
{
    flattenPages();
}

void ScriptDocObject::flattenPages(const QJSValue&, const QJSValue&)
{
    flattenPages();
}

void ScriptDocObject::flattenPages(const QJSValue&, const QJSValue&, const QJSValue&)
{
    flattenPages();
}

void ScriptDocObject::setAction(const QString& trigger, const QString& script)
{
    // Field index -1 tells the document that the action belongs to the document itself. A false
    // result means the trigger name was not recognised.
    if (!m_host.document().setAction(-1, trigger, script))
        m_host.engine().throwError(QJSValue::RangeError, QStringLiteral("setAction: unknown trigger %1").arg(trigger));
}

} // namespace viewer
