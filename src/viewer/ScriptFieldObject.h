#pragma once

#include <QObject>
#include <QVariant>

namespace viewer {

class ScriptHost;

/// One field as scripts see it (`getField(name)`). After the form was
/// flattened the object is detached and every member throws.
class ScriptFieldObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    /// "text", "button", "checkbox", "radiobutton", "combobox", "listbox", "signature".
    Q_PROPERTY(QString type READ type)
    /// Number or text (see FieldValue::typed); "Off" or the on-state for check boxes and radio groups.
    Q_PROPERTY(QVariant value READ value WRITE setValue)
    Q_PROPERTY(QString valueAsString READ valueAsString)
    /// 0 visible, 1 hidden, 2 shown but not printed, 3 printed but not shown.
    Q_PROPERTY(QVariant display READ display WRITE setDisplay)
    /// Whether display is hidden; setting false makes the field visible.
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden)
    Q_PROPERTY(bool readonly READ readonly WRITE setReadonly)
    /// Same as readonly.
    Q_PROPERTY(bool isReadOnly READ readonly WRITE setReadonly)
    /// The opposite of readonly.
    Q_PROPERTY(bool isEditable READ isEditable WRITE setIsEditable)
    /// A colour array: ["T"], ["G", g], ["RGB", r, g, b] or ["CMYK", c, m, y, k].
    Q_PROPERTY(QVariant fillColor READ fillColor WRITE setFillColor)
    /// Page number (from 0) of the first widget; a list when the widgets lie on several pages.
    Q_PROPERTY(QVariant page READ page)
    /// The colour of the field's text as a colour array (["G", 0] unless set).
    Q_PROPERTY(QVariant textColor READ textColor WRITE setTextColor)

public:
    ScriptFieldObject(ScriptHost& host, int field, QObject* parent);

    int field() const { return m_field; }
    void detach() { m_field = -1; }

    QString name() const;
    QString type() const;
    QVariant value() const;
    void setValue(const QVariant& value);
    QString valueAsString() const;
    QVariant display() const;
    void setDisplay(const QVariant& display);
    bool hidden() const;
    void setHidden(bool on);
    bool readonly() const;
    void setReadonly(bool on);
    bool isEditable() const;
    void setIsEditable(bool on);
    QVariant fillColor() const;
    void setFillColor(const QVariant& color);
    QVariant page() const;
    QVariant textColor() const;
    void setTextColor(const QVariant& color);

    /// Gives the field the focus in the viewer (runs its focus action).
    Q_INVOKABLE void setFocus();
    /// Installs an action: "OnFocus", "OnBlur", "Keystroke", "Validate",
    /// "Calculate", "Format", "MouseUp", "MouseDown", "MouseEnter", "MouseExit".
    Q_INVOKABLE void setAction(const QString& trigger, const QString& script);

private:
    bool alive() const;

    ScriptHost& m_host;
    int m_field;
};

} // namespace viewer
