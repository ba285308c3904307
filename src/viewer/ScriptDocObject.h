#pragma once

#include <QJSValue>
#include <QObject>

namespace viewer {

class ScriptHost;

/// The document as its scripts see it (`this` in document functions and
/// actions). Members follow the names form scripts use; failures throw
/// script errors.
class ScriptDocObject : public QObject {
    Q_OBJECT
    /// Number of fields.
    Q_PROPERTY(int numFields READ numFields)
    Q_PROPERTY(int numPages READ numPages)
    /// Whether value changes run the calculate actions.
    Q_PROPERTY(bool calculate READ calculate WRITE setCalculate)
    /// Whether redrawing of changed fields waits (until set false again).
    Q_PROPERTY(bool delay READ delay WRITE setDelay)
    /// The display constants: visible 0, hidden 1, noPrint 2, noView 3.
    Q_PROPERTY(QJSValue display READ display)
    Q_PROPERTY(QString documentFileName READ documentFileName)

public:
    ScriptDocObject(ScriptHost& host, QObject* parent);

    int numFields() const;
    int numPages() const;
    bool calculate() const;
    void setCalculate(bool on);
    bool delay() const;
    void setDelay(bool on);
    QJSValue display() const { return m_display; }
    QString documentFileName() const;
    void setDisplayProxy(const QJSValue& proxy) { m_display = proxy; }

    /// The field of that full name, or null. A name "<field>.<n>" that names
    /// no field gives widget n (from 0) of <field> when it has one: the field
    /// itself, whose value all its widgets share.
    Q_INVOKABLE QJSValue getField(const QString& name) const;
    /// The name of field n (from 0); a range error outside 0..numFields-1.
    Q_INVOKABLE QJSValue getNthFieldName(int n) const;
    /// Turns all fields into page content; the range arguments are accepted,
    /// the whole document is flattened. Not allowed in reader mode.
    Q_INVOKABLE void flattenPages();
    Q_INVOKABLE void flattenPages(const QJSValue& start);
    Q_INVOKABLE void flattenPages(const QJSValue& start, const QJSValue& end);
    Q_INVOKABLE void flattenPages(const QJSValue& start, const QJSValue& end, const QJSValue& nonPrint);
    /// Installs a document action: "WillClose", "WillSave", "DidSave", "WillPrint", "DidPrint".
    Q_INVOKABLE void setAction(const QString& trigger, const QString& script);

private:
    ScriptHost& m_host;
    QJSValue m_display;
};

} // namespace viewer
