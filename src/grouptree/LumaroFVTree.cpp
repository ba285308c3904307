/*
 * Shows a base folder as a tree and emits Click when an entry is chosen. Each readable subfolder
 * becomes a group holding its files as entries. The base folder's own files go into a leading
 * "Favoriten" group, or stand at the top level when there are no subfolders. Every node is kept in
 * m_nodes in creation order and in m_byKey by key ("N#" groups, "FAV", and "D#", "Fav#" and "S#"
 * entries). FileTreeView forwards pointer, key, drag and edit events to the control's handlers,
 * and LabelDelegate opens editors only when BeforeLabelEdit agrees. Colour properties are stored
 * per node, so they reach only the nodes that exist when they are set.
 */
#include "grouptree/LumaroFVTree.h"

#include "grouptree/GroupTreePaths.h"
#include "grouptree/GroupTreeView.h"
#include "platform/OleColor.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/ui/ShowModal.h"
#include "startup/cCommonDialog.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMimeData>
#include <QMouseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

using GroupTreePaths::entryText;

namespace {

// Per-node data roles above Qt::UserRole hold the key, the full path (only entries get one), the
// closed and open image numbers, and the OLE colour value as it was set.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int TagRole = Qt::UserRole + 2;
constexpr int ImageRole = Qt::UserRole + 3;
constexpr int ExpandedImageRole = Qt::UserRole + 4;
constexpr int ColorRole = Qt::UserRole + 5;

// The favourites group is found by key through isGroupKey, but by its text through underFavorites
// and ForecolorFavorites.
const QString kFavKey = QStringLiteral("FAV");
const QString kFavText = QStringLiteral("Favoriten");
// The source name given with every RuntimeError this control throws.
const QString kSource = QStringLiteral("LumaroFVTree");

// The tree view's own text colour, reported for a node no colour was given to.
constexpr qint32 kWindowText = qint32(0x80000008);

QPixmap blankImage()
{
    // 16 by 16 matches the view's icon size, so no picture is scaled.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The pictures are drawn here rather than shipped: a closed group's triangle,
// an open group's triangle, a PDF sheet, and nothing for a group without
// entries (the empty picture keeps the texts of all groups aligned).
QIcon drawImage(int number)
{
    // Every picture starts from the transparent blank, so number 7 and any other unlisted number
    // stay empty.
    QPixmap pixmap = blankImage();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (number) {
    case 1: {
        QPainterPath path;
        path.moveTo(5, 3);
        path.lineTo(11, 8);
        path.lineTo(5, 13);
        path.closeSubpath();
        p.fillPath(path, QColor(64, 64, 64));
        break;
    }
    case 2: {
        QPainterPath path;
        path.moveTo(12, 5);
        path.lineTo(12, 12);
        path.lineTo(5, 12);
        path.closeSubpath();
        p.fillPath(path, QColor(64, 64, 64));
        break;
    }
    case 4: {
        QPainterPath sheet;
        sheet.moveTo(3.5, 1.5);
        sheet.lineTo(10.5, 1.5);
        sheet.lineTo(13.5, 4.5);
        sheet.lineTo(13.5, 14.5);
        sheet.lineTo(3.5, 14.5);
        sheet.closeSubpath();
        p.fillPath(sheet, Qt::white);
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.drawPath(sheet);
        p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
        p.fillRect(QRectF(1, 8, 11, 5), QColor(200, 16, 24));
        p.setPen(QPen(Qt::white, 1));
        // "PDF" in three strokes is all a 16-pixel sheet can carry.
        p.drawLine(QPointF(3, 9.5), QPointF(3, 12));
        p.drawLine(QPointF(6, 9.5), QPointF(6, 12));
        p.drawLine(QPointF(9, 9.5), QPointF(9, 12));
        break;
    }
    default:
        break;
    }
    // Painting is ended before the pixmap is turned into the icon.
    p.end();
    return QIcon(pixmap);
}

QCollator groupCollator()
{
    // German collation without case, so for example "Ärzte" sorts next to "Arzt" rather than after
    // "Z".
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// A file of the listing with the text it shows: entries are ordered by their
// texts in lower case, as SortIntoGroup places them later.
struct ListedFile {
    QString name;
    QString text;
    QString lower;
};

QList<ListedFile> listFiles(const QString& folder, const QString& fileType)
{
    // A member of the data folder's group may put a link among the forms:
    // only the folder's own regular files are listed.
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    // A folder that cannot be opened lists nothing rather than failing. Names starting with "."
    // are then dropped as hidden.
    QStringList names = opened ? platform::SafeFile::filesIn(opened) : QStringList();
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    QList<ListedFile> files;
    files.reserve(names.size());
    for (const QString& name : names) {
        const QString text = entryText(name, fileType);
        files.append({name, text, text.toLower()});
    }
    // When two lower-case texts are equal, the exact name decides. "A.pdf" comes before "a.pdf"
    // because 'A' < 'a' in UTF-16 order.
    std::stable_sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
        if (a.lower != b.lower)
            return a.lower < b.lower;
        return a.name < b.name;
    });
    return files;
}

bool isReadableFolder(const QFileInfo& info)
{
    // Listing needs read permission and entering needs execute permission, so a folder lacking
    // either counts as unreadable.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

// The MIME format of this control's own drags.
const QString LumaroFVTree::DragMimeType = QStringLiteral("application/x-ferrovant-grouptree-entry");

// ---------------------------------------------------------------------------
// construction

LumaroFVTree::LumaroFVTree(QWidget* parent)
    : QWidget(parent)
    , m_dragIdentity(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Set on the control, so the view and the bold group fonts taken from it in makeNode inherit
    // it.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    // Only slots 1, 2, 4 and 7 are filled. image() bounds-checks any other number.
    for (int number : {1, 2, 4, 7})
        imgList[number] = drawImage(number);

    m_view = new grouptree_detail::FileTreeView(this, this);
    // tvFiles and m_view are the same object; m_view keeps the derived type for itemAtIndex.
    tvFiles = m_view;
    tvFiles->setObjectName(QStringLiteral("tvFiles"));
    tvFiles->setItemDelegate(new grouptree_detail::LabelDelegate(this, m_view));
    // applyFrame works on tvFiles, so it must follow the view's creation.
    applyFrame();

    connect(tvFiles, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Opening or closing a group cancels a pending edit request and swaps between the closed
        // and open picture.
        EditRequested = false;
        applyIcon(item);
    });
    connect(tvFiles, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        EditRequested = false;
        applyIcon(item);
    });

    nodeMenue = new QMenu(QStringLiteral("NodeMenue"), this);
    nodeMenue->setObjectName(QStringLiteral("nodeMenue"));
    fileInsert = nodeMenue->addAction(QStringLiteral("Datei einfügen"));
    fileRename = nodeMenue->addAction(QStringLiteral("Datei umbenennen"));
    fileMove = nodeMenue->addAction(QStringLiteral("Datei verschieben"));
    fileDelete = nodeMenue->addAction(QStringLiteral("Datei Löschen"));
    // Only the first separator is hidden by setFlatMode; the second stays in both modes.
    line1 = nodeMenue->addSeparator();
    nodeRename = nodeMenue->addAction(QStringLiteral("Gruppe Umbenennen"));
    nodeInsert = nodeMenue->addAction(QStringLiteral("Gruppe einfügen"));
    nodeDelete = nodeMenue->addAction(QStringLiteral("Gruppe löschen"));
    line2 = nodeMenue->addSeparator();
    nodeCancel = nodeMenue->addAction(QStringLiteral("Abbrechen"));
    // Abbrechen has no handler: choosing it only closes the menu.
    connect(fileInsert, &QAction::triggered, this, &LumaroFVTree::fileInsert_Click);
    connect(fileRename, &QAction::triggered, this, &LumaroFVTree::fileRename_Click);
    connect(fileMove, &QAction::triggered, this, &LumaroFVTree::fileMove_Click);
    connect(fileDelete, &QAction::triggered, this, &LumaroFVTree::fileDelete_Click);
    connect(nodeRename, &QAction::triggered, this, &LumaroFVTree::nodeRename_Click);
    connect(nodeInsert, &QAction::triggered, this, &LumaroFVTree::nodeInsert_Click);
    connect(nodeDelete, &QAction::triggered, this, &LumaroFVTree::nodeDelete_Click);
}

LumaroFVTree::~LumaroFVTree() = default;

void LumaroFVTree::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view always covers the whole control.
    tvFiles->setGeometry(0, 0, width(), height());
}

void LumaroFVTree::paintEvent(QPaintEvent*)
{
    // The background colour is painted only for Backstyle 1. For any other value nothing is drawn,
    // and the Backstyle setter turns off the system background.
    if (m_backstyle == 1) {
        QPainter p(this);
        p.fillRect(rect(), OleColor::toColor(m_backcolor, palette()));
    }
}

// ---------------------------------------------------------------------------
// node model

QTreeWidgetItem* LumaroFVTree::node(const QString& key) const
{
    // Returns null for an unknown key.
    return m_byKey.value(key, nullptr);
}

QString LumaroFVTree::keyOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, KeyRole).toString() : QString();
}

QString LumaroFVTree::tagOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, TagRole).toString() : QString();
}

void LumaroFVTree::setTagOf(QTreeWidgetItem* node, const QString& tag)
{
    node->setData(0, TagRole, tag);
}

bool LumaroFVTree::hasTag(const QTreeWidgetItem* node)
{
    // A node has a tag only if makeNode was given one, which happens for entries only. isValid
    // also counts an empty tag, so this tells entries from groups.
    return node && node->data(0, TagRole).isValid();
}

int LumaroFVTree::imageOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, ImageRole).toInt() : 0;
}

int LumaroFVTree::expandedImageOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, ExpandedImageRole).toInt() : 0;
}

QIcon LumaroFVTree::image(int number) const
{
    // An out-of-range number gives a null icon instead of indexing past imgList.
    return number >= 0 && number < int(imgList.size()) ? imgList[number] : QIcon();
}

bool LumaroFVTree::isGroupKey(const QString& key)
{
    // Entry keys start with "D", "Fav" or "S", so only "N#" keys and "FAV" are groups.
    return key.startsWith(QLatin1Char('N')) || key == kFavKey;
}

QTreeWidgetItem* LumaroFVTree::makeNode(const QString& key, const QString& text, int image,
                                        int expandedImage, bool bold, const QString* tag)
{
    // The item is created detached; the caller adds it to a parent or to the top level.
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    if (tag)
        item->setData(0, TagRole, *tag);
    // Editable is set on every node, but the view has no edit triggers, so editing only starts
    // when asked for and the delegate allows it.
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    if (bold) {
        QFont f = tvFiles->font();
        f.setBold(true);
        item->setFont(0, f);
    }
    setImages(item, image, expandedImage);
    // Registration at creation makes m_nodes follow creation order, which Click reports as the
    // item number.
    registerNode(item);
    return item;
}

void LumaroFVTree::registerNode(QTreeWidgetItem* node)
{
    m_nodes.append(node);
    m_byKey.insert(keyOf(node), node);
}

void LumaroFVTree::forgetNode(QTreeWidgetItem* node)
{
    // Children are forgotten first, so deleting the node leaves no pointer to any of its
    // descendants in the collections or the state pointers.
    for (int i = 0; i < node->childCount(); ++i)
        forgetNode(node->child(i));
    m_nodes.removeOne(node);
    // The key entry is removed only if it still points to this node; a later node inserted with
    // the same key has replaced it in the map.
    if (m_byKey.value(keyOf(node)) == node)
        m_byKey.remove(keyOf(node));
    if (CurrentNode == node)
        CurrentNode = nullptr;
    if (m_dropHighlight == node)
        m_dropHighlight = nullptr;
    if (m_editNode == node)
        m_editNode = nullptr;
}

void LumaroFVTree::removeNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    forgetNode(node);
    delete node; // takes its children and leaves the view
}

void LumaroFVTree::removeAllNodes()
{
    // clear() deletes every item, so the collections and all node pointers are emptied together to
    // avoid dangling pointers.
    tvFiles->clear();
    m_nodes.clear();
    m_byKey.clear();
    CurrentNode = nullptr;
    m_dropHighlight = nullptr;
    m_editNode = nullptr;
}

void LumaroFVTree::setImages(QTreeWidgetItem* node, int image, int expandedImage)
{
    node->setData(0, ImageRole, image);
    node->setData(0, ExpandedImageRole, expandedImage);
    applyIcon(node);
}

void LumaroFVTree::applyIcon(QTreeWidgetItem* node)
{
    // Called from setImages and from the expand and collapse signals, so the icon follows the
    // node's current state.
    const int number = node->isExpanded() ? expandedImageOf(node) : imageOf(node);
    node->setIcon(0, image(number));
}

QTreeWidgetItem* LumaroFVTree::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = tvFiles->selectedItems();
    // The view uses single selection, so the first selected item is the only one.
    return selected.isEmpty() ? nullptr : selected.first();
}

void LumaroFVTree::selectNode(QTreeWidgetItem* node)
{
    if (node) {
        tvFiles->setCurrentItem(node);
        node->setSelected(true);
    } else {
        tvFiles->clearSelection();
        tvFiles->setCurrentItem(nullptr);
    }
}

void LumaroFVTree::setFlatMode(bool flat)
{
    FlatMode = flat;
    // A flat tree has no groups: the group actions, the first separator and "move file" are
    // hidden, while file insert, rename and delete stay.
    for (QAction* a : {nodeInsert, nodeDelete, nodeRename, line1, fileMove})
        a->setVisible(!flat);
}

void LumaroFVTree::beep()
{
    // Counts each refusal in addition to sounding the system beep.
    ++m_beeps;
    QApplication::beep();
}

// ---------------------------------------------------------------------------
// filling

qint32 LumaroFVTree::FillTree(const QString& Path, const QString& Filetype)
{
    const QFileInfo baseInfo(Path);
    // An empty, unreadable or unenterable base throws error 76 before anything is read or removed.
    if (Path.isEmpty() || !isReadableFolder(baseInfo))
        throw platform::RuntimeError(platform::Err::PathNotFound, GroupTreePaths::errorDescription(76), kSource);
    // The cleaned absolute path becomes BasePath and the prefix of every entry's tag.
    const QString basePath = QDir::cleanPath(baseInfo.absoluteFilePath());

    // Everything is read before the first node goes, so a folder that cannot
    // be read leaves the tree as it was.
    struct ListedGroup {
        QString name;
        QList<ListedFile> files;
    };
    QList<ListedGroup> groups;
    const platform::SafeFile::Handle base = platform::SafeFile::openFolder(basePath);
    QStringList groupNames;
    // Only non-hidden folders of the base become groups; files of the base are listed separately
    // below.
    for (const platform::SafeFile::Entry& entry : platform::SafeFile::entriesIn(base))
        if (S_ISDIR(entry.st.st_mode) && !entry.name.startsWith(QLatin1Char('.')))
            groupNames.append(entry.name);
    for (const QString& name : std::as_const(groupNames)) {
        const QString folder = platform::joinPath(basePath, name);
        // One unreadable group folder throws error 70 and aborts the whole fill. No node has been
        // removed yet, so the old tree stays.
        if (!isReadableFolder(QFileInfo(folder)))
            throw platform::RuntimeError(platform::Err::PermissionDenied, GroupTreePaths::errorDescription(70),
                                         kSource);
        groups.append({name, listFiles(folder, Filetype)});
    }
    const QList<ListedFile> baseFiles = listFiles(basePath, Filetype);
    const QCollator collator = groupCollator();
    // Groups use German collation, while entries inside a group keep listFiles' lower-case order.
    std::stable_sort(groups.begin(), groups.end(), [&collator](const ListedGroup& a, const ListedGroup& b) {
        return collator.compare(a.name, b.name) < 0;
    });

    // Repaints are held back while the tree is rebuilt and re-enabled at the end.
    tvFiles->setUpdatesEnabled(false);
    removeAllNodes();
    // The first group is "N1". FileCounter numbers entries across all groups: groups with 2 and 3
    // files give D0 to D4. The favourites then carry on the count, and the final value is
    // returned.
    GroupCounter = 1;
    FileCounter = 0;

    QList<QTreeWidgetItem*> roots;
    roots.reserve(groups.size() + 1);
    for (const ListedGroup& group : groups) {
        QTreeWidgetItem* groupNode =
            makeNode(QStringLiteral("N%1").arg(GroupCounter), group.name, 1, 2, true, nullptr);
        QList<QTreeWidgetItem*> entries;
        entries.reserve(group.files.size());
        const QString folder = platform::joinPath(basePath, group.name);
        for (const ListedFile& file : group.files) {
            const QString tag = platform::joinPath(folder, file.name);
            entries.append(makeNode(QStringLiteral("D%1").arg(FileCounter), file.text, 4, 4, false, &tag));
            ++FileCounter;
        }
        groupNode->addChildren(entries);
        roots.append(groupNode);
        ++GroupCounter;
    }

    // With no group folder the tree is flat: the base files become top-level "S#" entries and
    // there is no Favoriten group.
    const bool flat = groups.isEmpty();
    if (!flat) {
        QTreeWidgetItem* fav = makeNode(kFavKey, kFavText, 1, 2, true, nullptr);
        QList<QTreeWidgetItem*> entries;
        int running = 0;
        for (const ListedFile& file : baseFiles) {
            const QString tag = platform::joinPath(basePath, file.name);
            // "Fav#" keys restart at 0, while FileCounter keeps counting all entries.
            entries.append(makeNode(QStringLiteral("Fav%1").arg(running), file.text, 4, 4, false, &tag));
            ++FileCounter;
            ++running;
        }
        fav->addChildren(entries);
        // Prepended, so Favoriten is the first top-level node.
        roots.prepend(fav);
    } else {
        int running = 0;
        for (const ListedFile& file : baseFiles) {
            const QString tag = platform::joinPath(basePath, file.name);
            roots.append(makeNode(QStringLiteral("S%1").arg(running), file.text, 4, 4, false, &tag));
            ++FileCounter;
            ++running;
        }
    }
    tvFiles->addTopLevelItems(roots);
    // Group icons are set only after the roots are in the view, because setExpanded has no effect
    // on an item that is not in a tree.
    if (!flat) {
        for (QTreeWidgetItem* root : std::as_const(roots))
            UpdateGroupIcon(root);
    }
    // BasePath changes only after a successful fill.
    BasePath = basePath;
    setFlatMode(flat);
    tvFiles->setDragEnabled(true);
    tvFiles->setAcceptDrops(true);
    tvFiles->setUpdatesEnabled(true);
    // The count covers entries only; groups are not counted.
    return FileCounter;
}

void LumaroFVTree::RefillAndSelect(const QString& path, const QString& text)
{
    // The file type is always ".pdf" here.
    FillTree(path, QStringLiteral(".pdf"));
    if (text.trimmed().isEmpty())
        return;
    // Takes the first node in creation order whose text matches exactly. A group is created before
    // its entries, so a group and an entry with the same text select the group.
    for (QTreeWidgetItem* n : std::as_const(m_nodes)) {
        if (n->text(0) == text) {
            selectNode(n);
            return;
        }
    }
}

void LumaroFVTree::ResetList()
{
    RefillAndSelect(BasePath, QString());
    // A flat tree has no Favoriten node, so nothing is selected after the refill.
    if (QTreeWidgetItem* fav = node(kFavKey))
        selectNode(fav);
}

void LumaroFVTree::UpdateGroupIcon(QTreeWidgetItem* n)
{
    if (!n)
        return;
    // An entry stands for its parent group. A top-level entry of a flat tree has no parent, so
    // nothing changes.
    QTreeWidgetItem* group = isGroupKey(keyOf(n)) ? n : n->parent();
    if (!group)
        return;
    // A group with entries gets the closed and open triangles and opens. An empty group gets the
    // blank picture 7 for both states and closes.
    if (group->childCount() > 0) {
        setImages(group, 1, 2);
        group->setExpanded(true);
    } else {
        setImages(group, 7, 7);
        group->setExpanded(false);
    }
}

void LumaroFVTree::SortIntoGroup(QTreeWidgetItem* n)
{
    // Only entries are placed; a group has no group to be placed in.
    if (!n || !hasTag(n))
        return;
    QTreeWidgetItem* parent = n->parent();
    // Refreshes the group icon before placing; for a flat tree the parent is null and this does
    // nothing.
    UpdateGroupIcon(parent);

    // The top-level entries of a flat tree are one list too and follow the same rule.
    auto count = [&] { return parent ? parent->childCount() : tvFiles->topLevelItemCount(); };
    auto at = [&](int i) { return parent ? parent->child(i) : tvFiles->topLevelItem(i); };
    auto take = [&](QTreeWidgetItem* item) {
        if (parent)
            parent->removeChild(item);
        else
            tvFiles->takeTopLevelItem(tvFiles->indexOfTopLevelItem(item));
    };
    auto insert = [&](int i, QTreeWidgetItem* item) {
        if (parent)
            parent->insertChild(i, item);
        else
            tvFiles->insertTopLevelItem(i, item);
    };

    // A list of one is not reordered, and then the node is not selected and its colour is kept.
    if (count() <= 1)
        return;
    // The node leaves and comes back as a fresh one: last in the node
    // collection and with the view's default colour.
    take(n);
    m_nodes.removeOne(n);
    m_nodes.append(n);
    n->setData(0, Qt::ForegroundRole, QVariant());
    n->setData(0, ColorRole, QVariant());

    // The node goes before the first entry whose lower-case text is greater; groups are skipped.
    // For "alpha" and "gamma", "beta" lands at index 1, and an equal text lands after its twin.
    const QString lower = n->text(0).toLower();
    // If no entry's text is greater, the node goes last.
    int place = count();
    for (int i = 0; i < count(); ++i) {
        QTreeWidgetItem* entry = at(i);
        if (!hasTag(entry))
            continue;
        if (lower < entry->text(0).toLower()) {
            place = i;
            break;
        }
    }
    insert(place, n);
    selectNode(n);
}

// ---------------------------------------------------------------------------
// colours, frame, state

qint32 LumaroFVTree::Backcolor() const
{
    return m_backcolor;
}

void LumaroFVTree::Backcolor(qint32 value)
{
    m_backcolor = value;
    update();
}

qint32 LumaroFVTree::Backstyle() const
{
    return m_backstyle;
}

void LumaroFVTree::Backstyle(qint32 value)
{
    // Stored as 16 bits, so only the low 16 bits of the value are kept.
    m_backstyle = qint16(value);
    // For any style other than 1 the system does not fill the background, so what lies behind the
    // control shows through.
    setAttribute(Qt::WA_NoSystemBackground, m_backstyle != 1);
    update();
}

namespace {

bool underFavorites(const QTreeWidgetItem* n)
{
    // Decided by text, not key: the node named "Favoriten" or any node whose parent has that name.
    return n->text(0) == kFavText || (n->parent() && n->parent()->text(0) == kFavText);
}

qint32 colorOf(const QTreeWidgetItem* n)
{
    const QVariant v = n->data(0, ColorRole);
    // A node never given a colour reports the view's text colour.
    return v.isValid() ? v.toInt() : kWindowText;
}

} // namespace

qint32 LumaroFVTree::ForecolorFavorites() const
{
    // Reports the colour of the first "Favoriten" node in creation order, or 0 when there is none,
    // as in a flat tree.
    for (const QTreeWidgetItem* n : m_nodes) {
        if (n->text(0) == kFavText)
            return colorOf(n);
    }
    return 0;
}

void LumaroFVTree::ForecolorFavorites(qint32 value)
{
    // Sets both the brush and the stored value, so the getter returns what was set. Nodes created
    // later get neither.
    const QBrush brush(OleColor::toColor(value, palette()));
    for (QTreeWidgetItem* n : std::as_const(m_nodes)) {
        if (underFavorites(n)) {
            n->setForeground(0, brush);
            n->setData(0, ColorRole, value);
        }
    }
}

qint32 LumaroFVTree::ForeColor() const
{
    // Reports the colour of the first node outside Favoriten, or 0 when there is none.
    for (const QTreeWidgetItem* n : m_nodes) {
        if (!underFavorites(n))
            return colorOf(n);
    }
    return 0;
}

void LumaroFVTree::ForeColor(qint32 value)
{
    const QBrush brush(OleColor::toColor(value, palette()));
    for (QTreeWidgetItem* n : std::as_const(m_nodes)) {
        if (!underFavorites(n)) {
            n->setForeground(0, brush);
            n->setData(0, ColorRole, value);
        }
    }
}

qint32 LumaroFVTree::BorderStyle() const
{
    return m_borderStyle;
}

void LumaroFVTree::BorderStyle(qint32 value)
{
    m_borderStyle = value;
    applyFrame();
}

qint32 LumaroFVTree::Appearance() const
{
    return m_appearance;
}

void LumaroFVTree::Appearance(qint32 value)
{
    m_appearance = value;
    applyFrame();
}

void LumaroFVTree::applyFrame()
{
    // Border style 0 removes the frame whatever the appearance. Otherwise appearance 0 gives a
    // plain panel and any other value a sunken one.
    if (m_borderStyle == 0) {
        tvFiles->setFrameShape(QFrame::NoFrame);
        return;
    }
    tvFiles->setFrameShape(QFrame::Panel);
    tvFiles->setFrameShadow(m_appearance == 0 ? QFrame::Plain : QFrame::Sunken);
}

void LumaroFVTree::ExpandAll()
{
    for (auto it = m_nodes.crbegin(); it != m_nodes.crend(); ++it) {
        // The "F" test catches both the FAV group and the "Fav#" entries; "D#" and "S#" entries
        // are skipped.
        if (keyOf(*it).startsWith(QLatin1Char('N')) || keyOf(*it).startsWith(QLatin1Char('F')))
            (*it)->setExpanded(true);
    }
}

void LumaroFVTree::CollapsAll()
{
    for (QTreeWidgetItem* n : std::as_const(m_nodes)) {
        if (keyOf(n).startsWith(QLatin1Char('N')) || keyOf(n).startsWith(QLatin1Char('F')))
            n->setExpanded(false);
    }
}

void LumaroFVTree::Expand(const QString& Group, bool ShowGroup)
{
    // Compares whole texts without case and acts on the first match in creation order, which may
    // be an entry.
    const QString wanted = Group.toLower();
    for (QTreeWidgetItem* n : std::as_const(m_nodes)) {
        if (n->text(0).toLower() == wanted) {
            n->setExpanded(ShowGroup);
            return;
        }
    }
}

qint32 LumaroFVTree::LoadedElements() const
{
    // Counts groups and entries alike.
    return qint32(m_nodes.size());
}

QString LumaroFVTree::LastText() const
{
    const QTreeWidgetItem* n = selectedNode();
    // Without a selection, error 91 is thrown.
    if (!n)
        throw platform::RuntimeError(91, GroupTreePaths::errorDescription(91), kSource);
    return n->text(0);
}

QString LumaroFVTree::LastPath() const
{
    const QTreeWidgetItem* n = selectedNode();
    if (!n)
        throw platform::RuntimeError(91, GroupTreePaths::errorDescription(91), kSource);
    // Groups carry no tag, so a selected group gives an empty path.
    return tagOf(n);
}

QString LumaroFVTree::Path() const
{
    return BasePath;
}

bool LumaroFVTree::Enabled() const
{
    return tvFiles->isEnabled();
}

void LumaroFVTree::Enabled(bool value)
{
    tvFiles->setEnabled(value);
}

bool LumaroFVTree::Editable() const
{
    return !NotEditable;
}

void LumaroFVTree::Editable(bool value)
{
    // Stored inverted; NotEditable is what the right-button release checks before showing the
    // menu.
    NotEditable = !value;
}

bool LumaroFVTree::SingleSel() const
{
    return m_singleSel;
}

void LumaroFVTree::SingleSel(bool value)
{
    // Only stored here; tvFiles_MouseDown applies it.
    m_singleSel = value;
}

void LumaroFVTree::applySingleSel(QTreeWidgetItem* selected)
{
    // The selected node's group, or the node itself at the top level, stays open and every other
    // root closes.
    QTreeWidgetItem* group = selected->parent() ? selected->parent() : selected;
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvFiles->topLevelItem(i);
        if (root != group)
            root->setExpanded(false);
    }
    group->setExpanded(true);
}

// ---------------------------------------------------------------------------
// pointer and keyboard

void LumaroFVTree::tvFiles_MouseDown(Qt::MouseButton button, const QPoint& pos, QTreeWidgetItem* before)
{
    // Any press cancels a pending edit request.
    EditRequested = false;
    QTreeWidgetItem* n = tvFiles->itemAt(pos);
    // A press on empty space clears the selection.
    selectNode(n);
    if (!n)
        return;
    // With SingleSel on, pressing a node that was not already selected only applies the
    // one-open-group rule. Pressing the already selected group toggles it.
    if (m_singleSel && n != before) {
        applySingleSel(n);
        return;
    }
    // Only a left press toggles a group; a double click reaches here a second time and toggles
    // again.
    if (button == Qt::LeftButton && isGroupKey(keyOf(n)))
        n->setExpanded(!n->isExpanded());
}

void LumaroFVTree::tvFiles_MouseUp(Qt::MouseButton button, const QPoint& pos)
{
    QTreeWidgetItem* n = tvFiles->itemAt(pos);
    if (button == Qt::LeftButton) {
        if (!n)
            return;
        selectNode(n);
        CurrentNode = n;
        // While an edit is requested, the release does not emit Click.
        if (EditRequested)
            return;
        QString fullpath = tagOf(n);
        QString text = n->text(0);
        QString key = keyOf(n);
        // 1-based position in m_nodes. SortIntoGroup moves a node to the end, so numbers follow
        // creation and re-sorting, not the tree's visual order.
        qint32 item = qint32(m_nodes.indexOf(n)) + 1;
        Q_EMIT Click(fullpath, text, key, item);
    } else if (button == Qt::RightButton) {
        // n may be null here when the button is released over empty space.
        if (!NotEditable)
            showMenuFor(n, tvFiles->viewport()->mapToGlobal(pos));
    }
}

void LumaroFVTree::tvFiles_KeyUp(int key)
{
    // Escape only drops the request flag; an open editor is closed by the view.
    if (key == Qt::Key_Escape && EditRequested)
        EditRequested = false;
}

// ---------------------------------------------------------------------------
// the view and the delegate

namespace grouptree_detail {

FileTreeView::FileTreeView(LumaroFVTree* owner, QWidget* parent)
    : QTreeWidget(parent)
    , m_owner(owner)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // No branch indicators are shown; the drawn triangles mark open and closed groups instead.
    setRootIsDecorated(false);
    // The control toggles groups itself, so the view's own expand on double click would toggle a
    // second time.
    setExpandsOnDoubleClick(false);
    // The view never starts an edit by itself.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true); // hover highlight, as the system's hot tracking
    setIndentation(16);
    setIconSize(QSize(16, 16));
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

void FileTreeView::mousePressEvent(QMouseEvent* event)
{
    // The view selects on its own press; the control needs what was selected before.
    QTreeWidgetItem* before = m_owner->selectedNode();
    QTreeWidget::mousePressEvent(event);
    // Positions are viewport coordinates, which is what itemAt expects.
    m_owner->tvFiles_MouseDown(event->button(), event->position().toPoint(), before);
}

void FileTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    m_owner->tvFiles_MouseUp(event->button(), event->position().toPoint());
}

void FileTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click opens or closes a group again through the press; the
    // view's own double-click handling (expand, edit) stays out.
    mousePressEvent(event);
}

void FileTreeView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeWidget::keyReleaseEvent(event);
    m_owner->tvFiles_KeyUp(event->key());
}

void FileTreeView::startDrag(Qt::DropActions)
{
    // OLEStartDrag may return null to refuse the drag. OLECompleteDrag runs after execDrag
    // returns, whatever the drop did.
    QMimeData* data = m_owner->OLEStartDrag();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(m_owner->image(4).pixmap(16, 16));
    platform::execDrag(*drag, Qt::CopyAction, Qt::CopyAction);
    m_owner->OLECompleteDrag();
}

// Every drag is let in: the drop itself decides, and beeps when it refuses.
// The reported action is always a copy, so no source deletes what it gave.
void FileTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    m_owner->OLEDragOver(event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_owner->OLEDragLeave();
    event->accept();
}

void FileTreeView::dropEvent(QDropEvent* event)
{
    m_owner->OLEDragDrop(event->mimeData(), event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The view would otherwise move on to the next item and edit it.
    const auto kept = hint == QAbstractItemDelegate::RevertModelCache ? hint : QAbstractItemDelegate::NoHint;
    QTreeWidget::closeEditor(editor, kept);
    m_owner->labelEditClosed();
}

LabelDelegate::LabelDelegate(LumaroFVTree* owner, FileTreeView* view)
    : QStyledItemDelegate(view)
    , m_owner(owner)
    , m_view(view)
{
}

QWidget* LabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // When BeforeLabelEdit refuses, returning null means no editor opens.
    if (!m_owner->BeforeLabelEdit())
        return nullptr;
    // Each edit records its node and clears the committed flag and text before the editor appears.
    m_owner->m_editNode = m_view->itemAtIndex(index);
    m_owner->m_editCommitted = false;
    m_owner->m_editText.clear();
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void LabelDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // The editor's user property (the text of a line edit) goes to the control instead of into the
    // model.
    const QByteArray property = editor->metaObject()->userProperty().name();
    m_owner->labelEditCommitted(editor->property(property.constData()).toString());
}

void LabelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    if (m_owner->m_dropHighlight && m_view->itemAtIndex(index) == m_owner->m_dropHighlight)
        opt.state |= QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);
}

} // namespace grouptree_detail
