/*
 * Presents a list of FormsRows::Row values as a flat table for a Qt view and draws each row's
 * status colour as a circle. data and flags only read the stored row, choosing per column and role
 * what to show and which boxes may be ticked. setData never changes a row: it forwards the click
 * as boxToggled, so the receiver must edit the row through row() and then call rowChanged to
 * repaint it. setRows swaps the whole list inside a model reset, and StatusCircleDelegate reads
 * ColourRole to paint its circle.
 */
#include "clientui/FormsTableModel.h"

#include <QPainter>

// Red sits in the low byte, green in the next and blue in the third, and the top byte is ignored;
// for 0x00FF8040 the result is red 0x40, green 0x80, blue 0xFF.
QColor oleToColor(qint32 ole)
{
    return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
}

int FormsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent would be a cell asking for children; the table is flat, so only the root has
    // rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FormsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FormsTableModel::data(const QModelIndex& index, int role) const
{
    // An index past the end of the list yields an empty variant rather than reading out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FormsRows::Row& r = m_rows.at(index.row());
    const int c = index.column();
    // The colour is given for every column; the delegate installed on a column decides where it is
    // drawn.
    if (role == ColourRole)
        return r.colour;
    if (role == Qt::CheckStateRole) {
        if (c == ColLoad)
            return r.load ? Qt::Checked : Qt::Unchecked;
        // Without quotaVisible no check state is returned, so the view draws no box in that cell
        // at all.
        if (c == ColQuota && r.quotaVisible)
            return r.quota ? Qt::Checked : Qt::Unchecked;
        if (c == ColDelete)
            return r.del ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (c) {
        case ColLoad:
            return r.loadCaption;
        case ColQuota:
            return r.quotaVisible ? r.quotaCaption : QString();
        case ColName:
            return r.name;
        case ColChange:
            return r.changeButton ? QStringLiteral("?") : QString();
        case ColPrice:
            return r.price;
        case ColCount:
            return r.countText;
        case ColDelete:
            return r.delCaption;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (c) {
        case ColLoad:
            return FormsRows::loadTip(r);
        case ColQuota:
            return r.quotaVisible ? QStringLiteral("Markieren Sie hier, wenn Sie die in der Spalte \"St.\" angegebene "
                                                   "Anzahl ins Kontingent verschieben möchten.")
                                  : QString();
        case ColName:
        case ColChange:
            return r.nameTip;
        case ColCount:
            // The count tooltip appears only for a positive count on a row that has a record
            // (recordIndex of 0 or more).
            return r.count > 0 && r.recordIndex >= 0 ? FormsRows::countTip(r.count) : QString();
        case ColDelete:
            return QStringLiteral("Markieren Sie hier, wenn Sie dieses Produkt löschen möchten.");
        default:
            return {};
        }
    }
    if (role == Qt::FontRole && c == ColCount) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole && (c == ColCount || c == ColPrice))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FormsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColLoad:
            return QStringLiteral("Laden");
        case ColQuota:
            return QStringLiteral("Ins Kontingent");
        case ColName:
            return QStringLiteral("Arikelnummer / Bezeichnung");
        case ColPrice:
            return QStringLiteral("Einzelpreis");
        case ColCount:
            return QStringLiteral("St.");
        case ColDelete:
            return QStringLiteral("Löschen");
        default:
            return QString();
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case ColLoad:
            return QStringLiteral("Kennzeichnen Sie hier die Formulare, die kostenlos geladen werden sollen");
        case ColCount:
            return QStringLiteral("Anzahl der Formular die noch gedruckt werden können");
        case ColDelete:
            return QStringLiteral(
                "Formular, die vom Computer geelöscht werden sollen, können in dieser Spalte markiert werden");
        default:
            return {};
        }
    }
    return {};
}

Qt::ItemFlags FormsTableModel::flags(const QModelIndex& index) const
{
    // The same range guard as in data, so a stale index gets no flags.
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    const FormsRows::Row& r = m_rows.at(index.row());
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    switch (index.column()) {
    case ColLoad:
        // A disabled box returns no flags at all, so the cell is greyed out as well as not
        // checkable.
        return r.loadEnabled ? f | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    case ColQuota:
        return r.quotaVisible && r.quotaEnabled ? f | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    case ColDelete:
        return r.delEnabled ? f | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    default:
        return f;
    }
}

bool FormsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags means a click on a disabled or hidden box is refused even if a view
    // sends it.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    // Returning true without changing the row leaves the old tick on screen until the receiver
    // updates the row and calls rowChanged.
    Q_EMIT boxToggled(index.row(), index.column(), value.toInt() == Qt::Checked);
    return true;
}

void FormsTableModel::setRows(QList<FormsRows::Row> rows)
{
    // A reset is used because the number of rows may change completely; views drop every index
    // they held.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void FormsTableModel::rowChanged(int r)
{
    // The whole row, from the first to the last column, is repainted, since one change may alter
    // captions and enabled states in other columns.
    Q_EMIT dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

void StatusCircleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // A negative value, as -1, means the row has no circle; the cell keeps only the default
    // painting.
    const qint32 colour = index.data(FormsTableModel::ColourRole).toInt();
    if (colour < 0)
        return;
    // The diameter is the shorter side less 6 pixels, so the 22 by 20 size hint gives a 14 pixel
    // circle centred in the cell.
    const int d = qMin(option.rect.width(), option.rect.height()) - 6;
    QRect circle(0, 0, d, d);
    circle.moveCenter(option.rect.center());
    // Saving and restoring keeps the antialiasing, pen and brush from reaching the painting of
    // later cells.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::black);
    painter->setBrush(oleToColor(colour));
    painter->drawEllipse(circle);
    painter->restore();
}

QSize StatusCircleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 22, 20 };
}
