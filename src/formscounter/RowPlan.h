#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

/// One step of drawing a symbol row, in the row's own pixel coordinates.
struct RowPlanItem {
    enum Kind {
        Symbol,   ///< one copy's symbol
        Ellipsis, ///< the "..." of a full row
        Number,   ///< a symbol's number
        Message,  ///< a message line's text
        Fill,     ///< the row's background painted over what lies in `rect`
    };
    Kind kind = Symbol;
    /// Top left of the text cell (the text's baseline lies one ascent below).
    QPointF pos;
    /// The text as the member gave it ("l", "...", "57", a message).
    QString text;
    /// The text as drawn: in the symbol face its characters mapped to Unicode.
    QString drawnText;
    QFont font;
    QColor color;
    /// Fill only: the area painted with `color`.
    QRectF rect;
    /// Number only: the number printed.
    qint64 number = 0;
};

/// What a row shows until it is cleared: its drawing steps in paint order.
/// Later steps paint over earlier ones, as printing into the row did.
struct RowPlan {
    QList<RowPlanItem> items;
};
