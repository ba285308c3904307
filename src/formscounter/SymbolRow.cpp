/*
 * Holds the row's plan and an OLE background colour. Each setter stores its value and asks for a
 * repaint. The paint handler fills the background and then draws the plan's items in order.
 */
#include "formscounter/SymbolRow.h"

#include "platform/OleColor.h"

#include <QFontMetricsF>
#include <QPainter>

SymbolRow::SymbolRow(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void SymbolRow::setPlan(RowPlan plan)
{
    m_plan = std::move(plan);
    // update() only schedules a repaint, so several setters called in a row cost one paint.
    update();
}

void SymbolRow::clear()
{
    m_plan.items.clear();
    update();
}

void SymbolRow::setBackColor(qint32 value)
{
    m_backColor = value;
    update();
}

void SymbolRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The background goes down first, so every plan item paints over it.
    painter.fillRect(rect(), OleColor::toColor(m_backColor));
    for (const RowPlanItem& item : m_plan.items) {
        if (item.kind == RowPlanItem::Fill) {
            // A Fill item needs no font or pen; it only covers its rectangle.
            painter.fillRect(item.rect, item.color);
            continue;
        }
        painter.setFont(item.font);
        painter.setPen(item.color);
        const QFontMetricsF metrics(item.font, this);
        // item.pos is the top of the text, so the font's ascent is added to reach the baseline
        // drawText expects.
        painter.drawText(QPointF(item.pos.x(), item.pos.y() + metrics.ascent()), item.drawnText);
    }
}
