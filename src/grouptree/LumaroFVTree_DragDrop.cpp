// Drag and drop: PDF files from outside are copied into a group, an entry
// dragged inside the tree moves its file to another group's folder. The tree
// reports every drop as a copy, so a file manager never deletes what it gave.

#include "grouptree/LumaroFVTree.h"

#include "grouptree/GroupTreeFiles.h"
#include "grouptree/GroupTreePaths.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QFileInfo>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

using namespace platform;
using GroupTreePaths::errorDescription;
using GroupTreePaths::lastPart;

namespace {

const QString kDragDropFavKey = QStringLiteral("FAV");
const QString kDragDropCrLf = QStringLiteral("\r\n");

} // namespace

QMimeData* LumaroFVTree::OLEStartDrag()
{
    EditRequested = false;
    QTreeWidgetItem* selected = selectedNode();
    // Groups and the entries of a flat tree have no group to leave.
    if (NotEditable || !selected || !hasTag(selected) || !selected->parent())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(DragMimeType, (m_dragIdentity + QLatin1Char('\n') + keyOf(selected)).toUtf8());
    DragPath = tagOf(selected);
    return data;
}

void LumaroFVTree::OLEDragOver(const QPoint& pos)
{
    QTreeWidgetItem* over = tvFiles->itemAt(pos);
    if (over != m_dropHighlight) {
        m_dropHighlight = over;
        tvFiles->viewport()->update();
    }
}

void LumaroFVTree::OLEDragLeave()
{
    endDrop();
}

void LumaroFVTree::OLECompleteDrag()
{
    DragPath.clear();
    endDrop();
}

void LumaroFVTree::endDrop()
{
    m_dropHighlight = nullptr;
    tvFiles->viewport()->update();
}

void LumaroFVTree::OLEDragDrop(const QMimeData* data, const QPoint& pos)
{
    if (NotEditable || !data) {
        beep();
        endDrop();
        return;
    }
    QTreeWidgetItem* target = tvFiles->itemAt(pos);
    if (!target) {
        beep();
        endDrop();
        return;
    }

    if (data->hasUrls()) {
        // Only files of this computer; an address from elsewhere refuses the whole drop.
        QStringList files;
        bool local = true;
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) {
                local = false;
                break;
            }
            files.append(url.toLocalFile());
        }
        if (local && !files.isEmpty())
            dropFiles(files, target);
    } else if (data->hasFormat(DragMimeType)) {
        const QStringList parts = QString::fromUtf8(data->data(DragMimeType)).split(QLatin1Char('\n'));
        // Another tree's key names nothing here, even where the text is the same.
        if (parts.size() == 2 && parts[0] == m_dragIdentity) {
            if (QTreeWidgetItem* dragged = node(parts[1]))
                moveEntry(dragged, target);
        }
    }
    endDrop();
}

void LumaroFVTree::dropFiles(const QStringList& files, QTreeWidgetItem* target)
{
    const QString folder = destinationFolder(target);
    QTreeWidgetItem* parent = entryParentFor(target);
    for (const QString& file : files) {
        const QString name = lastPart(file);
        if (name.right(4).toLower() != QLatin1String(".pdf")) {
            beep();
            MsgBox(QStringLiteral("Sie können hier nur PDF-Dateien verwenden. Diese Datei kann nicht verarbeitet werden:")
                       + kDragDropCrLf + kDragDropCrLf + name,
                   vbOKOnly | vbExclamation, QStringLiteral("Falscher Dateityp"));
            return;
        }
        const QString destination = joinPath(folder, name);
        auto copyFailed = [&](int error) {
            MsgBox(QStringLiteral("Die Datei") + kDragDropCrLf + kDragDropCrLf + file + kDragDropCrLf + kDragDropCrLf
                       + QStringLiteral("konnte nicht lopiert werden.") + kDragDropCrLf + errorDescription(error),
                   vbOKOnly | vbCritical, QStringLiteral("Kopierfehler"));
        };
        if (QFileInfo::exists(destination)) {
            beep();
            if (!askOverwrite(name))
                return;
            // The existing entry stands for the file, whether or not the copy worked.
            if (const int error = GroupTreeFiles::copyFile(file, destination)) {
                beep();
                copyFailed(error);
            }
            continue;
        }
        if (const int error = GroupTreeFiles::copyFile(file, destination)) {
            copyFailed(error);
            return;
        }
        QString tag = destination;
        QTreeWidgetItem* entry = makeNode(QStringLiteral("D%1").arg(FileCounter),
                                          GroupTreePaths::entryText(name, QStringLiteral(".pdf")), 4, 4, false, &tag);
        ++FileCounter;
        if (parent)
            parent->addChild(entry);
        else
            tvFiles->addTopLevelItem(entry);
        SortIntoGroup(entry);
    }
    UpdateGroupIcon(target);
}

void LumaroFVTree::moveEntry(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    QTreeWidgetItem* oldGroup = dragged->parent();
    QTreeWidgetItem* newGroup = entryParentFor(target);
    // Onto its own group or a sibling, or with no group on either side: nothing to move.
    if (!oldGroup || !newGroup || newGroup == oldGroup) {
        beep();
        return;
    }
    const QString key = keyOf(dragged);
    const QString oldPath = tagOf(dragged);
    // The file keeps its own name: the entry's text may have lost more than ".pdf".
    const QString name = lastPart(oldPath);
    const QString newFolder = keyOf(newGroup) == kDragDropFavKey ? BasePath : joinPath(BasePath, newGroup->text(0));
    const QString newPath = joinPath(newFolder, name);

    const bool replace = QFileInfo::exists(newPath);
    if (replace) {
        beep();
        if (!askOverwrite(name))
            return;
    }
    // The node moves only once the file has: a failed move leaves both where they were.
    if (const int error = GroupTreeFiles::moveFile(oldPath, newPath, replace)) {
        MsgBox(errorDescription(error), vbOKOnly | vbCritical, QStringLiteral("Fehler beim verschieben einer Datei"));
        return;
    }
    if (replace) {
        QTreeWidgetItem* existing = entryWithTag(newGroup, newPath);
        if (existing && existing != dragged)
            removeNode(existing);
    }
    oldGroup->removeChild(dragged);
    newGroup->addChild(dragged);
    setTagOf(dragged, newPath);
    UpdateGroupIcon(newGroup);
    SortIntoGroup(dragged);
    selectNode(node(key));
    UpdateGroupIcon(oldGroup);
}
