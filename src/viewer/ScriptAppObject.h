#pragma once

#include <QObject>

namespace viewer {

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
};

} // namespace viewer
