/*
 * Exercises the tree's context menu and the commands behind it: renaming files and groups by
 * in-place label edits, creating groups, inserting a picked file and deleting to the trash.
 * GroupTreeEditing builds Antrag.pdf at top level, a group G holding Notiz.txt and Antrag.pdf, and
 * the empty group Leer, then fills the tree and records the outline. Commands are reached as a
 * user reaches them: choose() right-clicks the node so the menu opens for it, and only then
 * triggers the action. The scripted prompt and file picker answer from queued values and record
 * each request, and the tests inspect those records afterwards.
 */
#include "GroupTreeFixture.h"

#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "support/ScopedWriteFailure.h"

namespace editing_test {

using fvtest::GroupTreeTest;
using namespace platform;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Fixture shared by the menu, label-edit, insert and delete tests.
class GroupTreeEditing : public GroupTreeTest {
protected:
    void SetUp() override
    {
        GroupTreeTest::SetUp();
        // G holds both a .txt and a .pdf file, so cases can show that a rename gives .pdf while
        // the file's bytes stay the same. Later tests expect G/Notiz.txt to hold "%PDF-1.4
        // G/Notiz.txt".
        make({"Antrag.pdf", "G/Notiz.txt", "G/Antrag.pdf", "Leer/"});
        tree->FillTree(base());
        before = outline();
    }

    /// "G/Notiz" is the entry Notiz of group G; "G" the group.
    QTreeWidgetItem* find(const QString& where) const
    {
        const QStringList parts = where.split(QLatin1Char('/'));
        for (int i = 0; i < tree->tvFiles->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = tree->tvFiles->topLevelItem(i);
            if (root->text(0) != parts[0])
                continue;
            if (parts.size() == 1)
                return root;
            for (int c = 0; c < root->childCount(); ++c) {
                if (root->child(c)->text(0) == parts[1])
                    return root->child(c);
            }
        }
        return nullptr;
    }

    /// Opens the menu on the node with a right click, as the user does, then chooses the item.
    void choose(const QString& where, QAction* item)
    {
        QTreeWidgetItem* n = find(where);
        // An ASSERT in a void helper only returns from the helper, so a failure here skips the
        // trigger.
        ASSERT_NE(n, nullptr) << where.toStdString();
        click(centre(n), Qt::RightButton);
        ASSERT_TRUE(tree->nodeMenue->isVisible());
        // The menu is hidden before the action runs, so a visible menu cannot be left over for
        // later checks.
        tree->nodeMenue->hide();
        // A command that is disabled for this node kind fails the test instead of being triggered
        // silently.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }

    /// The visible menu items, "-" for a separator, "(aus)" after a disabled one.
    QStringList menuItems() const
    {
        QStringList out;
        for (QAction* a : tree->nodeMenue->actions()) {
            if (!a->isVisible())
                continue;
            // A disabled action appears with "(aus)" appended, for example "Datei
            // umbenennen(aus)"; a separator appears as "-".
            out.append(a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : "(aus)"));
        }
        return out;
    }

    QString before;
    fvtest::ScriptedPrompt prompt;
    fvtest::ScriptedFilePicker picker;
};

// ---------------------------------------------------------------------------
// the menu

struct MenuCase {
    const char* name;
    const char* node;
    QStringList items;
};

class GroupTreeMenu : public GroupTreeEditing, public ::testing::WithParamInterface<MenuCase> {};

// The right click also sets LastText to the node's own label, the last part of the path ("G/Notiz"
// gives "Notiz").
TEST_P(GroupTreeMenu, RightClickOffersItemsByNodeKind)
{
    click(centre(find(QString::fromUtf8(GetParam().node))), Qt::RightButton);
    EXPECT_TRUE(tree->nodeMenue->isVisible());
    EXPECT_EQ(menuItems(), GetParam().items);
    EXPECT_EQ(tree->LastText(), QString::fromUtf8(GetParam().node).section(QLatin1Char('/'), -1));
}

// On Favoriten only "Datei einfügen" and "Gruppe einfügen" are enabled. On a group the group
// commands are enabled as well. On any entry the file commands are enabled, including entries
// under Favoriten.
INSTANTIATE_TEST_SUITE_P(
    Nodes, GroupTreeMenu,
    ::testing::Values(
        MenuCase{"Favourites",
                 "Favoriten",
                 {"Datei einfügen", "Datei umbenennen(aus)", "Datei verschieben(aus)", "Datei Löschen(aus)", "-",
                  "Gruppe Umbenennen(aus)", "Gruppe einfügen", "Gruppe löschen(aus)", "-", "Abbrechen"}},
        MenuCase{"Group",
                 "G",
                 {"Datei einfügen", "Datei umbenennen(aus)", "Datei verschieben(aus)", "Datei Löschen(aus)", "-",
                  "Gruppe Umbenennen", "Gruppe einfügen", "Gruppe löschen", "-", "Abbrechen"}},
        MenuCase{"Entry",
                 "G/Notiz",
                 {"Datei einfügen", "Datei umbenennen", "Datei verschieben", "Datei Löschen", "-",
                  "Gruppe Umbenennen(aus)", "Gruppe einfügen", "Gruppe löschen(aus)", "-", "Abbrechen"}},
        MenuCase{"FavouriteEntry",
                 "Favoriten/Antrag",
                 {"Datei einfügen", "Datei umbenennen", "Datei verschieben", "Datei Löschen", "-",
                  "Gruppe Umbenennen(aus)", "Gruppe einfügen", "Gruppe löschen(aus)", "-", "Abbrechen"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the group folders are gone the tree is flat, and the menu hides the move command and all
// group commands instead of disabling them.
TEST_F(GroupTreeEditing, FlatTreeMenuHasNoGroupItems)
{
    QDir(at(QStringLiteral("G"))).removeRecursively();
    QDir(at(QStringLiteral("Leer"))).removeRecursively();
    tree->FillTree(base());
    click(centre(find(QStringLiteral("Antrag"))), Qt::RightButton);
    EXPECT_EQ(menuItems(), (QStringList{"Datei einfügen", "Datei umbenennen", "Datei Löschen", "-", "Abbrechen"}));
}

TEST_F(GroupTreeEditing, RightClickOnEmptySpaceOpensNoMenu)
{
    click(emptySpace(), Qt::RightButton);
    EXPECT_FALSE(tree->nodeMenue->isVisible());
}

// ---------------------------------------------------------------------------
// label edits

enum class Command { RenameFile, RenameGroup, NewGroup };

struct EditCase {
    const char* name;
    Command command;
    const char* node;
    QString typed;
    bool escape;
    QString outline; // empty: as before
    // Paths below the base folder that must exist after the edit.
    QStringList present;
    // Paths below the base folder that must not exist after the edit.
    QStringList absent;
    // When set, exactly one critical prompt with this title and text must be shown.
    QString title; // empty: no message
    QString text;
    // True when a rejected new-group name reopens the editor, so the user can try again.
    bool editedAgain;
};

class GroupTreeLabelEdit : public GroupTreeEditing, public ::testing::WithParamInterface<EditCase> {};

// Each row picks a command, types into the label editor (committing or escaping) and checks the
// prompt, the editor state, the outline and the disk.
TEST_P(GroupTreeLabelEdit, TypedNameReachesDiskAndTree)
{
    const EditCase& c = GetParam();
    switch (c.command) {
    case Command::RenameFile: choose(QString::fromUtf8(c.node), tree->fileRename); break;
    case Command::RenameGroup: choose(QString::fromUtf8(c.node), tree->nodeRename); break;
    case Command::NewGroup: choose(QString::fromUtf8(c.node), tree->nodeInsert); break;
    }
    // Each of the three commands must open the label editor right away.
    ASSERT_NE(openEditor(), nullptr);
    type(c.typed, c.escape);

    if (c.title.isEmpty()) {
        EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(" | ").toStdString();
    } else {
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown()[0].title, c.title);
        EXPECT_EQ(prompt.shown()[0].text, c.text);
        EXPECT_EQ(prompt.shown()[0].icon(), vbCritical);
    }
    // Only a rejected new-group name reopens the editor; every other row expects it closed.
    EXPECT_EQ(openEditor() != nullptr, c.editedAgain);
    if (c.editedAgain) {
        type(QString(), true); // give up: the new group leaves the tree
        EXPECT_EQ(openEditor(), nullptr);
    }
    EXPECT_EQ(outline(), c.outline.isEmpty() ? before : c.outline);
    for (const QString& p : c.present)
        EXPECT_TRUE(exists(p)) << p.toStdString();
    for (const QString& p : c.absent)
        EXPECT_FALSE(exists(p)) << p.toStdString();
}

// A file rename trims the typed name and gives the file a .pdf ending: "  Brief " turns
// G/Notiz.txt into G/Brief.pdf. " Notiz " trims to the current name and changes nothing. A group
// rename onto an existing folder fails even if that folder is empty. A new group is created at top
// level even when the menu was opened on an entry.
INSTANTIATE_TEST_SUITE_P(
    Edits, GroupTreeLabelEdit,
    ::testing::Values(
        EditCase{"FileRenamed", Command::RenameFile, "G/Notiz", "Brief", false,
                 "Favoriten[Antrag],G[Antrag,Brief],Leer[]", {"G/Brief.pdf", "G/Antrag.pdf"}, {"G/Notiz.txt"}, {}, {},
                 false},
        EditCase{"FileRenamedSortsIntoPlace", Command::RenameFile, "G/Notiz", "0 Zuerst", false,
                 "Favoriten[Antrag],G[0 Zuerst,Antrag],Leer[]", {"G/0 Zuerst.pdf"}, {"G/Notiz.txt"}, {}, {}, false},
        EditCase{"FileNameTrimmedBeforeDisk", Command::RenameFile, "G/Notiz", "  Brief ", false,
                 "Favoriten[Antrag],G[Antrag,Brief],Leer[]", {"G/Brief.pdf"}, {"G/  Brief .pdf", "G/Notiz.txt"}, {},
                 {}, false},
        EditCase{"FileNameUnchanged", Command::RenameFile, "G/Notiz", " Notiz ", false, {}, {"G/Notiz.txt"},
                 {"G/Notiz.pdf"}, {}, {}, false},
        EditCase{"FileNameExists", Command::RenameFile, "G/Notiz", "Antrag", false, {}, {"G/Notiz.txt", "G/Antrag.pdf"},
                 {}, "Fehler beim Umbenennen der Datei Antrag", "Datei existiert bereits\r\n\r\nAntrag", false},
        EditCase{"FileNameWithSlash", Command::RenameFile, "G/Notiz", "../Weg", false, {}, {"G/Notiz.txt"},
                 {"Weg.pdf"}, "Fehler beim Umbenennen der Datei ../Weg", "Ungültiger Name.\r\n\r\n../Weg", false},
        EditCase{"FileNameBlank", Command::RenameFile, "G/Notiz", "   ", false, {}, {"G/Notiz.txt"}, {"G/.pdf"},
                 "Fehler beim Umbenennen der Datei    ", "Ungültiger Name.\r\n\r\n   ", false},
        EditCase{"FileEditEscaped", Command::RenameFile, "G/Notiz", "Brief", true, {}, {"G/Notiz.txt"},
                 {"G/Brief.pdf"}, {}, {}, false},
        EditCase{"GroupRenamed", Command::RenameGroup, "G", "H", false, "Favoriten[Antrag],H[Antrag,Notiz],Leer[]",
                 {"H/Notiz.txt", "H/Antrag.pdf"}, {"G"}, {}, {}, false},
        EditCase{"GroupOntoEmptyFolder", Command::RenameGroup, "G", "Leer", false, {}, {"G/Notiz.txt", "Leer"},
                 {"Leer/Notiz.txt"}, "Fehler beim Umbenennen der Gruppe Leer", "Datei existiert bereits\r\n\r\nLeer",
                 false},
        EditCase{"GroupDotDot", Command::RenameGroup, "G", "..", false, {}, {"G/Notiz.txt"}, {},
                 "Fehler beim Umbenennen der Gruppe ..", "Ungültiger Name.\r\n\r\n..", false},
        EditCase{"NewGroupAcceptedAsOffered", Command::NewGroup, "Favoriten", "Neue Gruppe", false,
                 "Favoriten[Antrag],G[Antrag,Notiz],Leer[],Neue Gruppe[]", {"Neue Gruppe"}, {}, {}, {}, false},
        EditCase{"NewGroupNamed", Command::NewGroup, "G", " Anlagen ", false,
                 "Favoriten[Antrag],Anlagen[],G[Antrag,Notiz],Leer[]", {"Anlagen"}, {" Anlagen "}, {}, {}, false},
        EditCase{"NewGroupTypedAsMenuNode", Command::NewGroup, "G/Notiz", "Notiz", false,
                 "Favoriten[Antrag],G[Antrag,Notiz],Leer[],Notiz[]", {"Notiz"}, {}, {}, {}, false},
        EditCase{"NewGroupEscaped", Command::NewGroup, "Favoriten", "Neue Gruppe", true, {}, {}, {"Neue Gruppe"}, {},
                 {}, false},
        EditCase{"NewGroupExists", Command::NewGroup, "Favoriten", "G", false, {}, {"G/Notiz.txt"}, {},
                 "Fehler beim Benennen der Datei G", "Datei existiert bereits\r\n\r\nG", true},
        EditCase{"NewGroupInvalid", Command::NewGroup, "Favoriten", "a/b", false, {}, {}, {"a"},
                 "Fehler beim Benennen der Datei a/b", "Ungültiger Name.\r\n\r\na/b", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The entries of a renamed group are retagged into the new folder with their file names unchanged,
// in the order Antrag, Notiz, and each new tag names an existing file.
TEST_F(GroupTreeEditing, RenamedGroupsEntriesKeepTheirFileNamesInTheNewFolder)
{
    choose(QStringLiteral("G"), tree->nodeRename);
    type(QStringLiteral("Verträge"));
    QTreeWidgetItem* group = find(QStringLiteral("Verträge"));
    ASSERT_NE(group, nullptr);
    QStringList tags;
    for (int i = 0; i < group->childCount(); ++i)
        tags.append(LumaroFVTree::tagOf(group->child(i)));
    EXPECT_EQ(tags, (QStringList{at(QStringLiteral("Verträge/Antrag.pdf")), at(QStringLiteral("Verträge/Notiz.txt"))}));
    for (const QString& t : tags)
        EXPECT_TRUE(QFileInfo::exists(t)) << t.toStdString();
}

// After the new group is created and the tree refilled, the new group is the selected node.
TEST_F(GroupTreeEditing, NewGroupIsSelectedAfterTheRefill)
{
    choose(QStringLiteral("Favoriten"), tree->nodeInsert);
    type(QStringLiteral("Anlagen"));
    EXPECT_EQ(tree->LastText(), QStringLiteral("Anlagen"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("Anlagen"))).isDir());
}

// A rename keeps the file's bytes: the new Brief.pdf still holds the content of Notiz.txt.
TEST_F(GroupTreeEditing, RenamedFileIsTheEntrysNewPath)
{
    choose(QStringLiteral("G/Notiz"), tree->fileRename);
    type(QStringLiteral("Brief"));
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("G/Brief.pdf")));
    EXPECT_EQ(fvtest::readBytes(at(QStringLiteral("G/Brief.pdf"))), QByteArray("%PDF-1.4 G/Notiz.txt"));
}

TEST_F(GroupTreeEditing, PressOrEscapeBeforeTheEditEndsTheRequest)
{
    // Escape while a request is pending clears it: the editor still open is
    // closed by the same key and no rename follows.
    choose(QStringLiteral("G/Notiz"), tree->fileRename);
    // The second argument presses Escape instead of committing, so the rename request is dropped.
    type(QStringLiteral("Brief"), true);
    EXPECT_TRUE(exists(QStringLiteral("G/Notiz.txt")));
    // A click on the label afterwards starts nothing.
    click(centre(find(QStringLiteral("G/Notiz"))));
    settle();
    EXPECT_EQ(openEditor(), nullptr);
}

// ---------------------------------------------------------------------------
// inserting a file

struct InsertCase {
    const char* name;
    const char* node;
    // The first character is tested, so "" means the picker is cancelled.
    const char* pick; // below the test root; empty: the dialog is cancelled
    int answer;       // to "Datei bereits vorhanden"; 0: no question expected
    bool failWrite;
    QString outline;
    // Compared byte for byte with the picked file after the insert.
    const char* filled;    // below the base folder: now holds the picked file's bytes
    // Read before the insert, then compared with that earlier state.
    const char* untouched; // below the base folder: kept its bytes
    QString title;         // the error message's title; empty: none
    // The title the file picker must be opened with; it names the target group.
    QString dialogTitle;
};

class GroupTreeInsert : public GroupTreeEditing, public ::testing::WithParamInterface<InsertCase> {};

// Each row queues a pick (or a cancel), an optional answer and an optional write failure, then
// triggers "Datei einfügen" through the menu.
TEST_P(GroupTreeInsert, CopiesThePickedFileAndAddsOneEntry)
{
    const InsertCase& c = GetParam();
    fvtest::writeBytes(path(QStringLiteral("aussen/Neu.pdf")), "neu");
    // This Antrag.pdf differs in content from G/Antrag.pdf, so an overwrite, or the lack of one,
    // shows in the bytes.
    fvtest::writeBytes(path(QStringLiteral("aussen/Antrag.pdf")), "anderer Antrag");
    // A null untouched path skips the snapshot and, later, the comparison.
    const QByteArray untouchedBefore = c.untouched ? fvtest::readBytes(at(QString::fromUtf8(c.untouched))) : QByteArray();
    if (*c.pick)
        picker.choose(path(QString::fromUtf8(c.pick)));
    else
        picker.cancel();
    // An answer of 0 queues nothing, and it also means no overwrite question may appear.
    if (c.answer)
        prompt.answer(c.answer);
    std::unique_ptr<ScopedWriteFailure> failure;
    if (c.failWrite)
        failure = std::make_unique<ScopedWriteFailure>(0);

    choose(QString::fromUtf8(c.node), tree->fileInsert);

    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(picker.requests()[0].title, c.dialogTitle);
    // The picker must always be asked for an existing file.
    EXPECT_TRUE(picker.requests()[0].mustExist);
    EXPECT_EQ(outline(), c.outline.isEmpty() ? before : c.outline);
    QStringList titles;
    for (const auto& r : prompt.shown())
        titles.append(r.title);
    QStringList expectedTitles;
    if (c.answer)
        expectedTitles.append(QStringLiteral("Datei bereits vorhanden"));
    if (!c.title.isEmpty())
        expectedTitles.append(c.title.arg(path(QString::fromUtf8(c.pick))));
    EXPECT_EQ(titles, expectedTitles);
    if (c.filled) {
        EXPECT_EQ(fvtest::readBytes(at(QString::fromUtf8(c.filled))), fvtest::readBytes(path(QString::fromUtf8(c.pick))));
    }
    if (c.untouched) {
        EXPECT_EQ(fvtest::readBytes(at(QString::fromUtf8(c.untouched))), untouchedBefore);
    }
}

// An insert on an entry goes into the entry's group, and an insert on a Favoriten entry goes into
// the base folder. Overwriting an existing file keeps a single entry. A failed overwrite leaves
// the old file's bytes in place.
INSTANTIATE_TEST_SUITE_P(
    Inserts, GroupTreeInsert,
    ::testing::Values(
        InsertCase{"IntoGroup", "G", "aussen/Neu.pdf", 0, false, "Favoriten[Antrag],G[Antrag,Neu,Notiz],Leer[]",
                   "G/Neu.pdf", nullptr, {}, "PDF-Datei einfügen in G"},
        InsertCase{"OnEntryGoesToItsGroup", "G/Notiz", "aussen/Neu.pdf", 0, false,
                   "Favoriten[Antrag],G[Antrag,Neu,Notiz],Leer[]", "G/Neu.pdf", nullptr, {}, "PDF-Datei einfügen in G"},
        InsertCase{"IntoEmptyGroup", "Leer", "aussen/Neu.pdf", 0, false, "Favoriten[Antrag],G[Antrag,Notiz],Leer[Neu]",
                   "Leer/Neu.pdf", nullptr, {}, "PDF-Datei einfügen in Leer"},
        InsertCase{"IntoFavourites", "Favoriten", "aussen/Neu.pdf", 0, false,
                   "Favoriten[Antrag,Neu],G[Antrag,Notiz],Leer[]", "Neu.pdf", nullptr, {},
                   "PDF-Datei einfügen in Favoriten"},
        InsertCase{"OnFavouriteEntry", "Favoriten/Antrag", "aussen/Neu.pdf", 0, false,
                   "Favoriten[Antrag,Neu],G[Antrag,Notiz],Leer[]", "Neu.pdf", nullptr, {},
                   "PDF-Datei einfügen in Favoriten"},
        InsertCase{"ExistingAnsweredYesOverwritesKeepsOneEntry", "G", "aussen/Antrag.pdf", vbYes, false, {},
                   "G/Antrag.pdf", nullptr, {}, "PDF-Datei einfügen in G"},
        InsertCase{"ExistingAnsweredNoCopiesNothing", "G", "aussen/Antrag.pdf", vbNo, false, {}, nullptr,
                   "G/Antrag.pdf", {}, "PDF-Datei einfügen in G"},
        InsertCase{"Cancelled", "G", "", 0, false, {}, nullptr, "G/Antrag.pdf", {}, "PDF-Datei einfügen in G"},
        InsertCase{"CopyFailsAddsNothing", "G", "aussen/Neu.pdf", 0, true, {}, nullptr, nullptr,
                   "Fehler beim Einfügen einer Datei (%1)", "PDF-Datei einfügen in G"},
        InsertCase{"OverwriteFailsKeepsTheOldFile", "G", "aussen/Antrag.pdf", vbYes, true, {}, nullptr, "G/Antrag.pdf",
                   "Fehler beim Einfügen einer Datei (%1)", "PDF-Datei einfügen in G"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hidden files are counted too, so the count of 2 (Notiz.txt and Antrag.pdf) shows that the failed
// copy left nothing behind in G.
TEST_F(GroupTreeEditing, FailedCopyLeavesNoFileAndSaysWhy)
{
    fvtest::writeBytes(path(QStringLiteral("aussen/Neu.pdf")), "neu");
    picker.choose(path(QStringLiteral("aussen/Neu.pdf")));
    ScopedWriteFailure failure(0);
    choose(QStringLiteral("G"), tree->fileInsert);
    EXPECT_FALSE(exists(QStringLiteral("G/Neu.pdf")));
    EXPECT_EQ(QDir(at(QStringLiteral("G"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Datenträger voll"));
    EXPECT_EQ(prompt.shown()[0].icon(), vbCritical);
}

// In a flat tree the inserted file becomes a top-level entry, sorted among the others, and its key
// starts with 'F'.
TEST_F(GroupTreeEditing, InsertInFlatTreeAddsSortedTopLevelEntry)
{
    QDir(at(QStringLiteral("G"))).removeRecursively();
    QDir(at(QStringLiteral("Leer"))).removeRecursively();
    make({"Zeugnis.pdf"});
    tree->FillTree(base());
    fvtest::writeBytes(path(QStringLiteral("aussen/Bescheid.pdf")), "b");
    picker.choose(path(QStringLiteral("aussen/Bescheid.pdf")));
    choose(QStringLiteral("Zeugnis"), tree->fileInsert);
    EXPECT_EQ(outline(), QStringLiteral("Antrag,Bescheid,Zeugnis"));
    EXPECT_TRUE(exists(QStringLiteral("Bescheid.pdf")));
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("Bescheid.pdf")));
    EXPECT_TRUE(LumaroFVTree::keyOf(find(QStringLiteral("Bescheid"))).startsWith(QLatin1Char('F')));
}

struct PlaceCase {
    const char* name;
    const char* file;
    // The expected outline after inserting the file into G.
    QString outline;
};

// Built on the base fixture, so the base folder holds only G/Beta.pdf and G/delta.pdf, and
// Favoriten is empty.
class GroupTreePlacement : public GroupTreeTest, public ::testing::WithParamInterface<PlaceCase> {};

// The click handler is called directly on the selected group. Placement compares lower-case names,
// so Charlie lands between Beta and delta, and Ärger sorts after zulu.
TEST_P(GroupTreePlacement, NewEntryStandsAtItsLowerCasePlace)
{
    make({"G/Beta.pdf", "G/delta.pdf"});
    tree->FillTree(base());
    fvtest::ScriptedFilePicker picker;
    const QString file = path(QStringLiteral("aussen/")) + QString::fromUtf8(GetParam().file);
    fvtest::writeBytes(file, "x");
    picker.choose(file);
    select(byText(QStringLiteral("G")));
    tree->fileInsert_Click();
    EXPECT_EQ(outline(), GetParam().outline);
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("G/")) + QString::fromUtf8(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Places, GroupTreePlacement,
                         ::testing::Values(PlaceCase{"Between", "Charlie.pdf", "Favoriten[],G[Beta,Charlie,delta]"},
                                           PlaceCase{"After", "zulu.pdf", "Favoriten[],G[Beta,delta,zulu]"},
                                           PlaceCase{"UmlautAfterZ", "Ärger.pdf", "Favoriten[],G[Beta,delta,Ärger]"},
                                           PlaceCase{"First", "Abc.pdf", "Favoriten[],G[Abc,Beta,delta]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// deleting

TEST_F(GroupTreeEditing, DeleteFileAsksThenMovesItToTheTrash)
{
    // "Yes" confirms the delete; the file is then found in the trash with its bytes unchanged, and
    // only its entry leaves G.
    prompt.answer(vbYes);
    choose(QStringLiteral("G/Notiz"), tree->fileDelete);
    ASSERT_EQ(prompt.shown().size(), 1);
    const PromptRequest& q = prompt.shown()[0];
    EXPECT_EQ(q.title, QStringLiteral("Datei löschen"));
    EXPECT_EQ(q.text, QStringLiteral("Möchten Sie die Datei \r\n\r\nNotiz.txt\r\n\r\nin den Papierkorb verschieben?"));
    EXPECT_EQ(q.style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_FALSE(exists(QStringLiteral("G/Notiz.txt")));
    EXPECT_EQ(fvtest::readBytes(trashed(QStringLiteral("Notiz.txt"))), QByteArray("%PDF-1.4 G/Notiz.txt"));
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Antrag],G[Antrag],Leer[]"));
}

TEST_F(GroupTreeEditing, DeleteFileAnsweredNoKeepsEverything)
{
    // "No" leaves the file in place, puts nothing in the trash and keeps the outline.
    prompt.answer(vbNo);
    choose(QStringLiteral("G/Notiz"), tree->fileDelete);
    EXPECT_TRUE(exists(QStringLiteral("G/Notiz.txt")));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("Notiz.txt"))));
    EXPECT_EQ(outline(), before);
}

TEST_F(GroupTreeEditing, DeleteFileThatTheTrashRefusesKeepsTheEntry)
{
    // The trash cannot take a file that is already gone. After the question an error is shown, and
    // the entry stays in the tree.
    QFile::remove(at(QStringLiteral("G/Notiz.txt"))); // gone behind the tree's back
    prompt.answer(vbYes);
    choose(QStringLiteral("G/Notiz"), tree->fileDelete);
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("Die Datei konnte nicht in den Papierkorb verschoben werden."));
    EXPECT_EQ(prompt.shown()[1].icon(), vbCritical);
    EXPECT_EQ(outline(), before);
}

TEST_F(GroupTreeEditing, DeleteEmptyGroupAsksShortQuestion)
{
    // Deleting the empty Leer moves the whole folder to the trash and removes it from the outline.
    prompt.answer(vbYes);
    choose(QStringLiteral("Leer"), tree->nodeDelete);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Gruppe Leer löschen?"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Möchten Sie die Gruppe \r\n\r\nLeer\r\n\r\nwirklich köschen?"));
    EXPECT_EQ(prompt.shown()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_FALSE(exists(QStringLiteral("Leer")));
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("Leer"))).isDir());
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Antrag],G[Antrag,Notiz]"));
}

TEST_F(GroupTreeEditing, DeleteGroupWithEntriesListsThemAndGoesToTheTrashWhole)
{
    // The question counts and lists the group's entries. The folder goes to the trash whole, and
    // tree->node finds nothing for the key D0 afterwards.
    prompt.answer(vbYes);
    choose(QStringLiteral("G"), tree->nodeDelete);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Möchten Sie die Gruppe \r\n\r\nG\r\n\r\n"
                                                     "einschließlich aller damit verbundenen 2 Formularen wirklich köschen?"
                                                     "\r\n- Antrag\r\n- Notiz"));
    EXPECT_FALSE(exists(QStringLiteral("G")));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("G/Notiz.txt"))));
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Antrag],Leer[]"));
    EXPECT_EQ(tree->node(QStringLiteral("D0")), nullptr);
}

TEST_F(GroupTreeEditing, DeleteGroupAnsweredNoKeepsEverything)
{
    prompt.answer(vbNo);
    choose(QStringLiteral("G"), tree->nodeDelete);
    EXPECT_TRUE(exists(QStringLiteral("G/Notiz.txt")));
    EXPECT_EQ(outline(), before);
}

TEST_F(GroupTreeEditing, DeleteGroupTheTrashRefusesKeepsTheGroup)
{
    // With succeed false, the recording shell fails the trash request for G's folder. The error
    // prompt follows, and the group stays on disk and in the tree.
    fvtest::RecordingShell shell;
    shell.succeed = false;
    prompt.answer(vbYes);
    choose(QStringLiteral("G"), tree->nodeDelete);
    EXPECT_EQ(shell.trashed, QStringList{at(QStringLiteral("G"))});
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[1].title, QStringLiteral("Fehler beim Löschen einer Gruppe"));
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("Das Verzeichnis konnt nicht gelöscht werden:\r\nG"));
    EXPECT_TRUE(exists(QStringLiteral("G/Notiz.txt")));
    EXPECT_EQ(outline(), before);
}

TEST_F(GroupTreeEditing, MoveCommandChangesNothing)
{
    // The move command has no visible effect: no change, no prompt, no editor.
    choose(QStringLiteral("G/Notiz"), tree->fileMove);
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(openEditor(), nullptr);
}

} // namespace

} // namespace editing_test
