#pragma once

#include <QJSValue>
#include <QObject>

namespace viewer {

class ScriptHost;

/// `app` as scripts see it: what viewer runs them.
class ScriptAppObject : public QObject {
    Q_OBJECT
    /// The viewer's version number (11 for "11.0.0").
    Q_PROPERTY(double viewerVersion READ viewerVersion)
    /// "Exchange-Pro" for the full viewer, "Reader" in reader mode.
    Q_PROPERTY(QString viewerType READ viewerType)
    /// "Full" or "Reader".
    Q_PROPERTY(QString viewerVariation READ viewerVariation)
    /// The viewer's three-letter language code ("DEU").
    Q_PROPERTY(QString language READ language)

public:
    using QObject::QObject;
    double viewerVersion() const;
    QString viewerType() const;
    QString viewerVariation() const;
    QString language() const;

    /// Shows `cMsg` in a message box through the prompt seam and returns the
    /// button pressed: 1 OK, 2 Cancel, 3 No, 4 Yes. `nIcon`: 0 error (the
    /// default), 1 warning, 2 question, 3 status; `nType`: 0 OK, 1 OK and
    /// Cancel, 2 Yes and No, 3 Yes, No and Cancel. Without `cTitle` the box
    /// is titled "Fehler" for an error, else "Warnung". The arguments may
    /// also come as one object with these names. The time the box is open
    /// does not count against the script's time limit.
    ///
    /// A form cannot hold the user with boxes: one run of the document's
    /// scripts shows at most `BoxesPerRun` boxes (further calls show nothing
    /// and answer as the box's default button would), and from the document's
    /// third box on the box offers "Keine weiteren Meldungen dieses Formulars
    /// anzeigen", which silences the document for as long as it is open.
    Q_INVOKABLE int alert(const QJSValue& cMsg);
    Q_INVOKABLE int alert(const QJSValue& cMsg, const QJSValue& nIcon);
    Q_INVOKABLE int alert(const QJSValue& cMsg, const QJSValue& nIcon, const QJSValue& nType);
    Q_INVOKABLE int alert(const QJSValue& cMsg, const QJSValue& nIcon, const QJSValue& nType, const QJSValue& cTitle);

    /// The most boxes one run of scripts shows.
    static constexpr int BoxesPerRun = 3;

    /// The host of the document whose scripts see this object.
    void setHost(ScriptHost* host) { m_host = host; }
    /// An outermost script run begins: its box count starts at 0.
    void beginRun() { m_boxesThisRun = 0; }
    /// Whether the user asked for no more boxes from this document.
    bool silenced() const { return m_silenced; }

private:
    ScriptHost* m_host = nullptr;
    int m_boxesThisRun = 0;
    int m_boxesShown = 0;
    bool m_silenced = false;
};

} // namespace viewer
