/*
 * Represents one form field to scripts, keyed by its index in the ViewerDocument and reached
 * through the ScriptHost. Every accessor first calls alive(). If the object was detached (index
 * -1) or the document no longer has that field, alive() throws a ReferenceError into the script
 * and the getter returns an empty value or false. Writes go straight to the document, and bad
 * input is reported as RangeError or TypeError.
 */
#include "viewer/ScriptFieldObject.h"

#include "viewer/FieldValue.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerDocument.h"

#include <QJSEngine>

namespace viewer {

ScriptFieldObject::ScriptFieldObject(ScriptHost& host, int field, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_field(field)
{
}

bool ScriptFieldObject::alive() const
{
    // The index is checked against the current document each time, so a stale index is caught here
    // and not in the callers.
    if (m_field >= 0 && m_host.document().field(m_field))
        return true;
    m_host.engine().throwError(QJSValue::ReferenceError, QStringLiteral("the field no longer exists"));
    return false;
}

QString ScriptFieldObject::name() const
{
    return alive() ? m_host.document().field(m_field)->name : QString();
}

QString ScriptFieldObject::type() const
{
    return alive() ? ViewerDocument::typeName(m_host.document().field(m_field)->kind) : QString();
}

QVariant ScriptFieldObject::value() const
{
    return alive() ? m_host.document().value(m_field) : QVariant();
}

void ScriptFieldObject::setValue(const QVariant& value)
{
    if (alive())
        m_host.document().setValue(m_field, value, ValueOrigin::Script);
}

QString ScriptFieldObject::valueAsString() const
{
    return alive() ? m_host.document().valueAsString(m_field) : QString();
}

QVariant ScriptFieldObject::display() const
{
    return alive() ? QVariant(m_host.document().display(m_field)) : QVariant();
}

void ScriptFieldObject::setDisplay(const QVariant& display)
{
    if (!alive())
        return;
    bool ok = false;
    // Numbers and numeric strings convert here. For example, "2" gives d = 2.0 and n = 2, which
    // passes if the document accepts 2. A value of 1.5 gives n = 1 and d != n, so it throws. "x"
    // fails the conversion and throws.
    const double d = display.toDouble(&ok);
    const int n = static_cast<int>(d);
    if (!ok || d != n || !m_host.document().setDisplay(m_field, n))
        m_host.engine().throwError(QJSValue::RangeError,
                                   QStringLiteral("invalid display value %1").arg(display.toString()));
}

QVariant ScriptFieldObject::textColor() const
{
    return alive() ? QVariant(m_host.document().textColor(m_field)) : QVariant();
}

void ScriptFieldObject::setTextColor(const QVariant& color)
{
    if (alive() && !m_host.document().setTextColor(m_field, color))
        m_host.engine().throwError(QJSValue::TypeError, QStringLiteral("invalid colour"));
}

bool ScriptFieldObject::hidden() const
{
    // Only the Hidden code counts as hidden; noPrint and noView read as false.
    return alive() && m_host.document().display(m_field) == Display::Hidden;
}

void ScriptFieldObject::setHidden(bool on)
{
    // Setting false always writes Visible, even if the field was noPrint or noView.
    if (alive())
        m_host.document().setDisplay(m_field, on ? Display::Hidden : Display::Visible);
}

bool ScriptFieldObject::readonly() const
{
    return alive() && m_host.document().readOnly(m_field);
}

void ScriptFieldObject::setReadonly(bool on)
{
    if (alive())
        m_host.document().setReadOnly(m_field, on);
}

bool ScriptFieldObject::isEditable() const
{
    // This is the negation of readonly; both properties write the same document flag.
    return alive() && !m_host.document().readOnly(m_field);
}

void ScriptFieldObject::setIsEditable(bool on)
{
    if (alive())
        m_host.document().setReadOnly(m_field, !on);
}

QVariant ScriptFieldObject::fillColor() const
{
    return alive() ? QVariant(m_host.document().fillColor(m_field)) : QVariant();
}

void ScriptFieldObject::setFillColor(const QVariant& color)
{
    if (alive() && !m_host.document().setFillColor(m_field, color))
        m_host.engine().throwError(QJSValue::TypeError, QStringLiteral("invalid colour array"));
}

QVariant ScriptFieldObject::page() const
{
    if (!alive())
        return QVariant();
    ViewerDocument& doc = m_host.document();
    QVariantList pages;
    // Distinct pages are kept in widget order. For example, widgets on pages 2, 2 and 5 give [2,
    // 5], and all widgets on page 2 give 2.
    for (int w : doc.field(m_field)->widgets) {
        const int p = doc.widget(w)->page;
        if (!pages.contains(p))
            pages.append(p);
    }
    // A field with no widgets yields an empty list, not a number.
    return pages.size() == 1 ? pages.first() : QVariant(pages);
}

void ScriptFieldObject::setFocus()
{
    // The document handles the focus change, including any focus action the field has.
    if (alive())
        m_host.document().focusFieldByScript(m_field);
}

void ScriptFieldObject::setAction(const QString& trigger, const QString& script)
{
    if (alive() && !m_host.document().setAction(m_field, trigger, script))
        m_host.engine().throwError(QJSValue::RangeError, QStringLiteral("setAction: unknown trigger %1").arg(trigger));
}

} // namespace viewer
