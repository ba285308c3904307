#pragma once

// The tree view and label delegate inside LumaroFVTree. The view hands every
// pointer, key, edit and drag event to the control, which decides; the view
// itself never changes a node, selects by its own rules or moves rows.

#include <QStyledItemDelegate>
#include <QTreeWidget>

class LumaroFVTree;

namespace grouptree_detail {

class FileTreeView final : public QTreeWidget {
public:
    FileTreeView(LumaroFVTree* owner, QWidget* parent);
    QTreeWidgetItem* itemAtIndex(const QModelIndex& index) const { return itemFromIndex(index); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    LumaroFVTree* m_owner;
};

/// Opens an editor only for an edit the control asked for, and shows the
/// drop target highlighted. It never writes into the item: the control sets
/// a node's text once the disk agrees.
class LabelDelegate final : public QStyledItemDelegate {
public:
    LabelDelegate(LumaroFVTree* owner, FileTreeView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    LumaroFVTree* m_owner;
    FileTreeView* m_view;
};

} // namespace grouptree_detail
