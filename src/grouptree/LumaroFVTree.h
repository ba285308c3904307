#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;
class cCommonDialog;

namespace grouptree_detail {
class FileTreeView;
class LabelDelegate;
} // namespace grouptree_detail

/// The group tree control: the form files of one base folder as a tree of two
/// levels. Each direct subfolder is a group and its files are the group's
/// entries; the base folder's own files form the group "Favoriten", first of
/// all (a base folder without subfolders is a flat list). Groups are folders
/// and entries are files: every change made in the tree (context menu, label
/// edits, drag and drop) is made on disk first, and the tree follows only
/// what succeeded. Deletions go to the desktop's trash, never away for good.
///
/// A node is a QTreeWidgetItem carrying its key and `Tag` (an entry's file
/// path; a group has none) as item data. Nodes are found by key through a
/// hash; nodes() lists them in the order they were created, which is the
/// order `Click`'s item number, the colour members and the expand members use.
class LumaroFVTree : public QWidget {
    Q_OBJECT

public:
    /// What the next finished label edit does.
    enum tEditMode { EditFile = 0, EditFolder = 1, EditNewFolder = 2 };

    explicit LumaroFVTree(QWidget* parent = nullptr);
    ~LumaroFVTree() override;

    // --- filling -----------------------------------------------------------

    /// Fills the tree from Path and returns the number of entries (groups not
    /// counted). Filetype only says how many characters an entry's text drops
    /// from its file name. Names beginning with "." are not listed. A missing
    /// or unreadable folder throws platform::RuntimeError 76 (70 for an
    /// unreadable subfolder) and leaves the tree as it was. Every filling sets
    /// the flat mode and the menu's group items from what it found.
    qint32 FillTree(const QString& Path, const QString& Filetype = QStringLiteral(".pdf"));
    /// Refills from the base folder of the last filling (entry texts drop four
    /// characters, whatever the host's filling used) and selects "Favoriten".
    void ResetList();

    // --- colours and frame (colours are OLE values, see OleColor) -----------

    qint32 Backcolor() const;
    void Backcolor(qint32 value);
    /// Text colour of "Favoriten" and its entries (nodes existing now).
    qint32 ForecolorFavorites() const;
    void ForecolorFavorites(qint32 value);
    /// Text colour of every other node (nodes existing now).
    qint32 ForeColor() const;
    void ForeColor(qint32 value);
    /// 0 no frame, otherwise a frame around the tree.
    qint32 BorderStyle() const;
    void BorderStyle(qint32 value);
    /// 1 fills the control's background with Backcolor, 0 leaves it transparent.
    qint32 Backstyle() const;
    void Backstyle(qint32 value);
    /// 0 flat frame, 1 sunken (three-dimensional) frame.
    qint32 Appearance() const;
    void Appearance(qint32 value);

    // --- expanding and queries ---------------------------------------------

    void ExpandAll();
    void CollapsAll();
    /// Expands (or collapses) the first node whose text equals Group, ignoring case.
    void Expand(const QString& Group, bool ShowGroup = true);
    /// Number of nodes: groups, "Favoriten" and entries.
    qint32 LoadedElements() const;
    /// Text of the selected node; RuntimeError 91 when none is selected.
    QString LastText() const;
    /// File path of the selected entry, "" for a group; RuntimeError 91 when none is selected.
    QString LastPath() const;
    /// Base folder of the last filling.
    QString Path() const;
    bool Enabled() const;
    void Enabled(bool value);
    /// Whether the context menu, label edits and drag and drop are offered.
    bool Editable() const;
    void Editable(bool value);
    /// Selecting a node expands its group and collapses the others.
    bool SingleSel() const;
    void SingleSel(bool value);

    // --- child controls, reachable as a window's controls are ---------------

    QTreeWidget* tvFiles = nullptr;
    QMenu* nodeMenue = nullptr;
    QAction* fileInsert = nullptr;
    QAction* fileRename = nullptr;
    QAction* fileMove = nullptr;
    QAction* fileDelete = nullptr;
    QAction* line1 = nullptr;
    QAction* nodeRename = nullptr;
    QAction* nodeInsert = nullptr;
    QAction* nodeDelete = nullptr;
    QAction* line2 = nullptr;
    QAction* nodeCancel = nullptr;

    // --- node model ----------------------------------------------------------

    /// The node with that key; nullptr when there is none.
    QTreeWidgetItem* node(const QString& key) const;
    /// The nodes in the order they were created.
    const QList<QTreeWidgetItem*>& nodes() const { return m_nodes; }
    static QString keyOf(const QTreeWidgetItem* node);
    /// The node's file path; "" for a group.
    static QString tagOf(const QTreeWidgetItem* node);
    static bool hasTag(const QTreeWidgetItem* node);
    /// Image numbers (1 collapsed group, 2 expanded group, 4 entry, 7 group
    /// without entries) the node shows collapsed and expanded.
    static int imageOf(const QTreeWidgetItem* node);
    static int expandedImageOf(const QTreeWidgetItem* node);
    /// One of the control's images by number (1, 2, 4, 7; others are null).
    QIcon image(int number) const;
    bool flatMode() const { return FlatMode; }
    /// The node shown as the target of a drag; nullptr when none.
    QTreeWidgetItem* dropHighlight() const { return m_dropHighlight; }
    /// How often the control beeped, for hosts that want to know why nothing happened.
    int beeps() const { return m_beeps; }

    // --- context menu commands ------------------------------------------------

    void fileInsert_Click();
    void fileRename_Click();
    void fileMove_Click();
    void fileDelete_Click();
    void nodeRename_Click();
    void nodeInsert_Click();
    void nodeDelete_Click();

    /// Carries out a finished label edit: renames the file or folder, or
    /// creates the new group's folder. Cancel: the edit was abandoned.
    void AfterLabelEdit(bool Cancel, const QString& NewString);

    // --- drag and drop -----------------------------------------------------------

    /// MIME type of an entry dragged inside a tree: the dragging tree's
    /// identity and the entry's key.
    static const QString DragMimeType;
    /// The data an internal drag of the selected node carries; nullptr when
    /// the node may not be dragged (not editable, a group, a flat entry).
    QMimeData* OLEStartDrag();
    /// Highlights the node under the pointer (position in tvFiles' viewport).
    void OLEDragOver(const QPoint& pos);
    void OLEDragLeave();
    /// Handles a drop at pos (tvFiles' viewport): files from outside are
    /// copied in, an entry of this tree is moved to another group.
    void OLEDragDrop(const QMimeData* data, const QPoint& pos);
    void OLECompleteDrag();

signals:
    /// The user released the left button over a node (no label edit pending).
    /// Item is the node's 1-based place in nodes().
    void Click(QString& Fullpath, QString& Text, QString& Key, qint32& Item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class grouptree_detail::FileTreeView;
    friend class grouptree_detail::LabelDelegate;

    // pointer and keyboard, from the view
    void tvFiles_MouseDown(Qt::MouseButton button, const QPoint& pos, QTreeWidgetItem* before);
    void tvFiles_MouseUp(Qt::MouseButton button, const QPoint& pos);
    void tvFiles_KeyUp(int key);
    /// Whether an edit may start: only one a menu command asked for.
    bool BeforeLabelEdit();
    void labelEditCommitted(const QString& text);
    void labelEditClosed();

    // model
    QTreeWidgetItem* makeNode(const QString& key, const QString& text, int image, int expandedImage,
                              bool bold, const QString* tag);
    static void setTagOf(QTreeWidgetItem* node, const QString& tag);
    void registerNode(QTreeWidgetItem* node);
    void removeNode(QTreeWidgetItem* node);
    void forgetNode(QTreeWidgetItem* node);
    void removeAllNodes();
    void setImages(QTreeWidgetItem* node, int image, int expandedImage);
    void applyIcon(QTreeWidgetItem* node);
    void RefillAndSelect(const QString& path, const QString& text);
    void UpdateGroupIcon(QTreeWidgetItem* node);
    void SortIntoGroup(QTreeWidgetItem* node);
    void selectNode(QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    static bool isGroupKey(const QString& key);
    void applySingleSel(QTreeWidgetItem* selected);
    void applyFrame();
    void setFlatMode(bool flat);
    void beep();

    // editing
    void startLabelEdit(QTreeWidgetItem* node);
    void showMenuFor(QTreeWidgetItem* node, const QPoint& globalPos);
    QString destinationFolder(QTreeWidgetItem* target) const;
    QTreeWidgetItem* entryParentFor(QTreeWidgetItem* target) const;
    QTreeWidgetItem* entryWithTag(QTreeWidgetItem* parent, const QString& tag) const;
    bool askOverwrite(const QString& name);

    // drag and drop
    void dropFiles(const QStringList& files, QTreeWidgetItem* target);
    void moveEntry(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void endDrop();

    grouptree_detail::FileTreeView* m_view = nullptr;
    std::array<QIcon, 8> imgList;
    QList<QTreeWidgetItem*> m_nodes;
    QHash<QString, QTreeWidgetItem*> m_byKey;

    QString BasePath;
    qint32 FileCounter = 0;
    qint32 GroupCounter = 0;
    bool FlatMode = false;
    QTreeWidgetItem* CurrentNode = nullptr;
    bool EditRequested = false;
    tEditMode EditMode = EditFile;
    bool MovePending = false;
    QString DragPath;
    bool NotEditable = false;
    std::unique_ptr<cCommonDialog> m_dialog;

    QTreeWidgetItem* m_dropHighlight = nullptr;
    QString m_dragIdentity;
    bool m_editOpen = false;
    bool m_editCommitted = false;
    QString m_editText;
    QTreeWidgetItem* m_editNode = nullptr;

    qint32 m_backcolor = qint32(0x8000000F);
    qint32 m_backstyle = 1;
    qint32 m_borderStyle = 1;
    qint32 m_appearance = 1;
    bool m_singleSel = false;
    int m_beeps = 0;
};
