#pragma once

#include "formscounter/RowPlan.h"

#include <QWidget>

/// One symbol row of the forms counter (the quota row or the PC row): it
/// paints its background and then its plan, and keeps the plan until the
/// counter clears or redraws it.
class SymbolRow final : public QWidget {
    Q_OBJECT

public:
    explicit SymbolRow(QWidget* parent = nullptr);

    const RowPlan& plan() const { return m_plan; }
    void setPlan(RowPlan plan);
    void clear();

    /// The background as an OLE colour value, kept as set.
    qint32 backColor() const { return m_backColor; }
    void setBackColor(qint32 value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RowPlan m_plan;
    qint32 m_backColor = qint32(0x80000005);
};
