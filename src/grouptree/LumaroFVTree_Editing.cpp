// The context menu and the label edits: each command works on disk first and
// brings the tree in line only with what the disk accepted.

#include "grouptree/LumaroFVTree.h"

#include "grouptree/GroupTreeFiles.h"
#include "grouptree/GroupTreePaths.h"
#include "platform/CaughtError.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "startup/cCommonDialog.h"

#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QTreeWidget>

using namespace platform;
using GroupTreePaths::errorDescription;
using GroupTreePaths::lastPart;

namespace {

// Keys decide a node's kind here: "FAV" is the "Favoriten" group, keys starting with 'N' are the
// other groups, and any other key is an entry.
const QString kEditingFavKey = QStringLiteral("FAV");
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// ---------------------------------------------------------------------------
// helpers shared with drag and drop

QString LumaroFVTree::destinationFolder(QTreeWidgetItem* target) const
{
    // Returns the folder a file dropped or inserted at target goes into. For example, an entry of
    // group "Steuer" gives BasePath/Steuer, and the group node "Steuer" itself gives the same
    // folder.
    const QString key = keyOf(target);
    if (key == kEditingFavKey)
        return BasePath;
    if (key.startsWith(QLatin1Char('N')))
        return joinPath(BasePath, target->text(0));
    QTreeWidgetItem* group = target->parent();
    // An entry of "Favoriten", and an entry of a flat tree, live in the base folder.
    if (!group || keyOf(group) == kEditingFavKey)
        return BasePath;
    return joinPath(BasePath, group->text(0));
}

// The node that new entries for target hang under: the group itself, or the entry's parent. For an
// entry of a flat tree this is nullptr, which callers read as the top level.
QTreeWidgetItem* LumaroFVTree::entryParentFor(QTreeWidgetItem* target) const
{
    return isGroupKey(keyOf(target)) ? target : target->parent();
}

// Looks only one level deep, among parent's children or among the top-level items when parent is
// null, and returns the first entry whose path equals tag.
QTreeWidgetItem* LumaroFVTree::entryWithTag(QTreeWidgetItem* parent, const QString& tag) const
{
    const int count = parent ? parent->childCount() : tvFiles->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* n = parent ? parent->child(i) : tvFiles->topLevelItem(i);
        if (hasTag(n) && tagOf(n) == tag)
            return n;
    }
    return nullptr;
}

bool LumaroFVTree::askOverwrite(const QString& name)
{
    // vbDefaultButton2 makes "No" the default, so pressing Enter keeps the existing file. Only an
    // explicit Yes counts as consent.
    return MsgBox(QStringLiteral("Die Datei ") + name + QStringLiteral(" existiert bereits in der Gruppe.") + kCrLf + kCrLf
                      + QStringLiteral("Möchten Sie diese Datei überschreiben?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Datei bereits vorhanden"))
        == vbYes;
}

// ---------------------------------------------------------------------------
// the menu

void LumaroFVTree::showMenuFor(QTreeWidgetItem* n, const QPoint& globalPos)
{
    // Selects the node and records it in CurrentNode before the menu shows. File commands are
    // enabled only for entries, and rename and delete of a group only for 'N' groups, so
    // "Favoriten" can be neither renamed nor deleted.
    if (!n)
        return;
    selectNode(n);
    CurrentNode = n;
    const QString key = keyOf(n);
    const bool group = key.startsWith(QLatin1Char('N'));
    const bool entry = key != kEditingFavKey && !group;
    for (QAction* a : {fileRename, fileMove, fileDelete})
        a->setEnabled(entry);
    for (QAction* a : {nodeRename, nodeDelete})
        a->setEnabled(group);
    for (QAction* a : {fileInsert, nodeInsert, nodeCancel})
        a->setEnabled(true);
    nodeMenue->popup(globalPos);
}

// ---------------------------------------------------------------------------
// label edits

bool LumaroFVTree::BeforeLabelEdit()
{
    // Edits the view starts by itself are refused; only startLabelEdit raises this flag.
    return EditRequested;
}

void LumaroFVTree::startLabelEdit(QTreeWidgetItem* n)
{
    EditRequested = true;
    m_editOpen = true;
    // m_editNode is cleared first. If nothing sets it during editItem, no editor opened, and
    // m_editOpen is dropped so a later close is not taken for this edit.
    m_editNode = nullptr;
    tvFiles->editItem(n, 0);
    if (!m_editNode)
        m_editOpen = false;
}

// Only records the text and clears the request. The work is done when the editor closes, because a
// commit always precedes that close.
void LumaroFVTree::labelEditCommitted(const QString& text)
{
    m_editCommitted = true;
    m_editText = text;
    EditRequested = false;
}

void LumaroFVTree::labelEditClosed()
{
    // A close with no edit of ours open is ignored.
    if (!m_editOpen)
        return;
    m_editOpen = false;
    EditRequested = false;
    // No commit before the close means the user abandoned the edit. m_editCommitted is reset so
    // the next edit starts as uncommitted.
    const bool cancel = !m_editCommitted;
    const QString text = m_editText;
    m_editCommitted = false;
    // After the view has finished closing the editor, so that a refill or a
    // new edit does not meet a half-closed one.
    QMetaObject::invokeMethod(
        this, [this, cancel, text] { AfterLabelEdit(cancel, text); }, Qt::QueuedConnection);
}

void LumaroFVTree::AfterLabelEdit(bool Cancel, const QString& NewString)
{
    // Taking and clearing m_editNode first makes any second call for the same edit return at once.
    QTreeWidgetItem* n = m_editNode;
    m_editNode = nullptr;
    EditRequested = false;
    if (!n)
        return;
    if (Cancel) {
        // A new group exists on disk only once its name is accepted; without
        // one, the tree goes back to how it was.
        if (EditMode == EditNewFolder)
            removeNode(n);
        return;
    }

    const QString name = NewString.trimmed();
    // A rename to the same text, ignoring surrounding spaces, touches nothing on disk and only
    // re-sorts. For example, " Steuer " against "Steuer" counts as unchanged. A new group always
    // goes on, even if it keeps "Neue Gruppe".
    if (EditMode != EditNewFolder && name == n->text(0).trimmed()) {
        SortIntoGroup(n);
        return;
    }
    const bool usable = GroupTreePaths::isUsableName(name);
    // When the name itself is unusable, the invalid-name text is shown whatever the error number,
    // which is why callers pass 0 in that case.
    auto fail = [&](const QString& title, int error) {
        const QString description = usable ? errorDescription(error) : GroupTreePaths::invalidNameDescription();
        MsgBox(description + kCrLf + kCrLf + NewString, vbOKOnly | vbCritical, title);
    };

    switch (EditMode) {
    case EditFolder: {
        const QString title = QStringLiteral("Fehler beim Umbenennen der Gruppe ") + NewString;
        if (!usable)
            return fail(title, 0);
        // A group's text that names no folder would aim the rename at the base folder.
        if (!GroupTreePaths::isUsableName(n->text(0)))
            return fail(title, 76);
        // The folder is renamed on disk before anything in the tree changes. If the rename fails,
        // the node keeps its text and its entries keep their paths.
        const QString newFolder = joinPath(BasePath, name);
        if (const int error = GroupTreeFiles::renamePath(joinPath(BasePath, n->text(0)), newFolder))
            return fail(title, error);
        n->setText(0, name);
        // Each entry keeps its file name under the new folder. For example, BasePath/Alt/a.pdf
        // becomes BasePath/Neu/a.pdf.
        for (int i = 0; i < n->childCount(); ++i) {
            QTreeWidgetItem* entry = n->child(i);
            setTagOf(entry, joinPath(newFolder, lastPart(tagOf(entry))));
        }
        SortIntoGroup(n);
        return;
    }
    case EditNewFolder: {
        const QString title = QStringLiteral("Fehler beim Benennen der Datei ") + NewString;
        int error = 0;
        if (usable)
            error = GroupTreeFiles::makeFolder(joinPath(BasePath, name));
        // A failed name reopens the edit on the same node, so the user stays in it until a folder
        // is created or the edit is cancelled. A cancel removes the node.
        if (!usable || error) {
            fail(title, error);
            EditMode = EditNewFolder;
            startLabelEdit(n);
            return;
        }
        try {
            // A successful creation rebuilds the whole tree from disk and selects the group by its
            // name, instead of keeping the provisional node.
            RefillAndSelect(BasePath, name);
        } catch (const RuntimeError& e) {
            // The folder stands; the tree shows it with the next filling.
            platform::logCaught(e, Q_FUNC_INFO);
        }
        return;
    }
    case EditFile: {
        const QString title = QStringLiteral("Fehler beim Umbenennen der Datei ") + NewString;
        if (!usable)
            return fail(title, 0);
        const QString oldPath = tagOf(n);
        // ".pdf" is always appended to the typed name, whatever the old extension was. The entry's
        // text is set to the name without it.
        const QString newPath = GroupTreePaths::leadingPart(oldPath) + name + QStringLiteral(".pdf");
        if (const int error = GroupTreeFiles::renamePath(oldPath, newPath))
            return fail(title, error);
        setTagOf(n, newPath);
        n->setText(0, name);
        SortIntoGroup(n);
        return;
    }
    }
}

// ---------------------------------------------------------------------------
// commands

void LumaroFVTree::fileInsert_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected)
        return;
    // The title names the entry's group, or the selected node itself when it has no parent.
    const QString groupName = selected->parent() ? selected->parent()->text(0) : selected->text(0);

    // The dialog is created on first use and kept for later inserts.
    if (!m_dialog)
        m_dialog = std::make_unique<cCommonDialog>();
    cCommonDialog::OpenFileArgs args;
    args.FileMustExist = true;
    args.MultiSelect = false;
    args.Filter = QStringLiteral("(*.pdf)|*.pdf");
    args.FilterIndex = 1;
    args.DlgTitle = QStringLiteral("PDF-Datei einfügen in ") + groupName;
    args.DefaultExt = QStringLiteral("pdf");
    args.Flags = 6;
    bool chosen = false;
    try {
        chosen = m_dialog->VBGetOpenFileName(args);
    } catch (const RuntimeError&) {
        chosen = false;
    }
    if (!chosen || args.FileName.isEmpty())
        return;

    const QString source = args.FileName;
    const QString name = lastPart(source);
    QTreeWidgetItem* parent = nullptr;
    QString destination;
    // A flat tree puts the file in the base folder at the top level. "Favoriten", or one of its
    // entries, also uses the base folder but hangs the entry under "Favoriten". Every other
    // selection uses the folder of its group.
    if (FlatMode) {
        destination = joinPath(BasePath, name);
    } else if (keyOf(selected) == kEditingFavKey || keyOf(selected->parent()) == kEditingFavKey) {
        destination = joinPath(BasePath, name);
        parent = node(kEditingFavKey);
    } else {
        parent = selected->parent() ? selected->parent() : selected;
        destination = joinPath(BasePath, parent->text(0), name);
    }

    const bool exists = QFileInfo::exists(destination);
    if (exists && !askOverwrite(name))
        return;
    if (const int error = GroupTreeFiles::copyFile(source, destination)) {
        MsgBox(errorDescription(error), vbOKOnly | vbCritical,
               QStringLiteral("Fehler beim Einfügen einer Datei (") + source + QStringLiteral(")"));
        return;
    }
    // The one entry that already stands for the file stays the only one.
    if (exists) {
        // The copy has overwritten a file that an entry already shows, so that entry is selected
        // instead of adding a duplicate.
        if (QTreeWidgetItem* existing = entryWithTag(parent, destination)) {
            selectNode(existing);
            return;
        }
    }
    // FileCounter is shared with dropped files ("D" keys) and grows with each new entry, so each
    // key made here differs from the earlier ones.
    QTreeWidgetItem* entry = makeNode(QStringLiteral("F%1").arg(FileCounter),
                                      GroupTreePaths::entryText(name, QStringLiteral(".pdf")), 4, 4, false,
                                      &destination);
    if (parent)
        parent->addChild(entry);
    else
        tvFiles->addTopLevelItem(entry);
    ++FileCounter;
    SortIntoGroup(entry);
}

void LumaroFVTree::fileRename_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected || !hasTag(selected))
        return;
    EditMode = EditFile;
    startLabelEdit(selected);
}

void LumaroFVTree::fileMove_Click()
{
    // Entries move by dragging; the command only records that it was chosen.
    MovePending = true;
}

void LumaroFVTree::fileDelete_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected || !hasTag(selected))
        return;
    const QString path = tagOf(selected);
    // The trash asks nothing itself, so the control asks before the file goes.
    const int answer = MsgBox(QStringLiteral("Möchten Sie die Datei ") + kCrLf + kCrLf + lastPart(path) + kCrLf + kCrLf
                                  + QStringLiteral("in den Papierkorb verschieben?"),
                              vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Datei löschen"));
    if (answer != vbYes)
        return;
    // The node goes only after the trash accepted the file; on failure the tree still shows it.
    if (!shell().moveToTrash(path)) {
        MsgBox(QStringLiteral("Die Datei konnte nicht in den Papierkorb verschoben werden."), vbOKOnly | vbCritical);
        return;
    }
    removeNode(selected);
}

void LumaroFVTree::nodeRename_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected || !keyOf(selected).startsWith(QLatin1Char('N')))
        return;
    EditMode = EditFolder;
    startLabelEdit(selected);
}

void LumaroFVTree::nodeInsert_Click()
{
    // The new group is bold, has no path, and shows image 7 for a group without entries. Its
    // folder does not exist until the name edit succeeds.
    QTreeWidgetItem* group = makeNode(QStringLiteral("N%1").arg(GroupCounter), QStringLiteral("Neue Gruppe"), 7, 7,
                                      true, nullptr);
    ++GroupCounter;
    QTreeWidgetItem* fav = node(kEditingFavKey);
    // Placed right after "Favoriten", or first when there is none.
    tvFiles->insertTopLevelItem(fav ? tvFiles->indexOfTopLevelItem(fav) + 1 : 0, group);
    EditMode = EditNewFolder;
    selectNode(group);
    startLabelEdit(group);
}

void LumaroFVTree::nodeDelete_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected || !keyOf(selected).startsWith(QLatin1Char('N')))
        return;
    const QString group = selected->text(0);
    // A name that is no folder name would aim the trash at the base folder.
    if (!GroupTreePaths::isUsableName(group))
        return;
    // With entries, the question names how many and lists each entry's text on its own line, since
    // they all go to the trash with the folder.
    const int entries = selected->childCount();
    QString question = QStringLiteral("Möchten Sie die Gruppe ") + kCrLf + kCrLf + group + kCrLf + kCrLf;
    if (entries == 0) {
        question += QStringLiteral("wirklich köschen?");
    } else {
        QStringList lines;
        for (int i = 0; i < entries; ++i)
            lines.append(QStringLiteral("- ") + selected->child(i)->text(0));
        question += QStringLiteral("einschließlich aller damit verbundenen ") + QString::number(entries)
            + QStringLiteral(" Formularen wirklich köschen?") + kCrLf + lines.join(kCrLf);
    }
    if (MsgBox(question, vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Gruppe ") + group + QStringLiteral(" löschen?"))
        != vbYes)
        return;
    // The whole group folder goes to the trash. The node is removed only after that succeeded.
    if (!shell().moveToTrash(joinPath(BasePath, group))) {
        MsgBox(QStringLiteral("Das Verzeichnis konnt nicht gelöscht werden:") + kCrLf + group, vbOKOnly | vbCritical,
               QStringLiteral("Fehler beim Löschen einer Gruppe"));
        return;
    }
    removeNode(selected);
}
