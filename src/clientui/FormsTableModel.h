#pragma once

#include "clientui/FormsRows.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

/// The rows of the reconciliation window for a QTableView: one row per form,
/// the three boxes as check-box columns, the status circle drawn by
/// StatusCircleDelegate. Every text is plain text (the server's names never
/// become rich text).
class FormsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColStatus, ColLoad, ColQuota, ColName, ColChange, ColPrice, ColCount, ColDelete, ColumnCount };
    /// The fill colour of the status circle (an OLE colour, -1 none).
    static constexpr int ColourRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// A click on a box: emits boxToggled, which decides (the window may say no).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    /// Replaces every row (the reset of all row controls).
    void setRows(QList<FormsRows::Row> rows);
    const QList<FormsRows::Row>& rows() const { return m_rows; }
    FormsRows::Row& row(int r) { return m_rows[r]; }
    /// Tells the view that row r changed.
    void rowChanged(int r);

Q_SIGNALS:
    void boxToggled(int row, int column, bool ticked);

private:
    QList<FormsRows::Row> m_rows;
};

/// Paints a row's status colour as a filled circle.
class StatusCircleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The Qt colour of an OLE colour value (low byte red).
QColor oleToColor(qint32 ole);
