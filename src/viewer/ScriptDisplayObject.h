/*
 * Offers scripts four fixed display codes as constant read-only properties: visible 0, hidden 1,
 * noPrint 2 and noView 3, with no state behind them.
 */
#pragma once

#include <QObject>

namespace viewer {

/// The document's display constants (`this.display.hidden`).
class ScriptDisplayObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int visible READ visible CONSTANT)
    Q_PROPERTY(int hidden READ hidden CONSTANT)
    Q_PROPERTY(int noPrint READ noPrint CONSTANT)
    Q_PROPERTY(int noView READ noView CONSTANT)

public:
    using QObject::QObject;
    int visible() const { return 0; }
    int hidden() const { return 1; }
    int noPrint() const { return 2; }
    int noView() const { return 3; }
};

} // namespace viewer
