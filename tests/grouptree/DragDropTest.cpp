/*
 * Drives drops onto the group tree and checks, after each drop, the tree's outline, the files on
 * disk, the prompts shown and the beep count. GroupTreeDrop builds a base folder holding
 * Antrag.pdf, the groups G and H and the empty group Leer. It also writes distinct source files
 * into an aussen folder, fills the tree and records that outline as the baseline. File-drop cases
 * copy outside files into a group; move cases take drag data from one of this tree's entries and
 * drop it elsewhere. Prompt answers must be queued before drop() is called, since the tree asks
 * its questions during the drop.
 */
#include "GroupTreeFixture.h"

#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "support/ScopedWriteFailure.h"

namespace drag_drop_test {

using fvtest::GroupTreeTest;
using namespace platform;

namespace {

// Fixture for every drop test. It addresses nodes by their shown text, as "group/entry", so cases
// can name targets without holding item pointers.
class GroupTreeDrop : public GroupTreeTest {
protected:
    // Order matters here: the base SetUp comes first, then the files, then FillTree. The baseline
    // is taken only after the fill, so it shows the tree as the user would see it.
    void SetUp() override
    {
        GroupTreeTest::SetUp();
        // The trailing slash in "Leer/" yields a group folder with no files; the outline shows it
        // as Leer[]. Antrag.pdf lies directly in the base folder and appears under Favoriten.
        make({"Antrag.pdf", "G/Miete.pdf", "G/Kauf.pdf", "G/Notiz.txt", "H/Brief.pdf", "Leer/"});
        // Each outside file holds "aussen " plus its own name. Its bytes therefore differ from
        // every base file, so a copy or an overwrite can be detected by comparing bytes.
        for (const char* name : {"Neu.pdf", "ANTRAG.PDF", "Notiz.txt", "Zweit.pdf", "Miete.pdf"})
            fvtest::writeBytes(outside(QString::fromUtf8(name)), QByteArray("aussen ") + name);
        tree->FillTree(base());
        before = outline();
    }

    // Outside files live under path(), not at(). They are never below the base folder that the
    // tree shows.
    QString outside(const QString& name) const { return path(QStringLiteral("aussen/")) + name; }

    /// "G/Miete" is the entry Miete of group G, "G" the group, "" empty space.
    QPoint where(const QString& at) const
    {
        // An empty name stands for empty space in the view, used by the refusal cases.
        if (at.isEmpty())
            return emptySpace();
        const QStringList parts = at.split(QLatin1Char('/'));
        for (int i = 0; i < tree->tvFiles->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = tree->tvFiles->topLevelItem(i);
            // Only top-level items with a matching label are searched. If one of them lacks the
            // child, later roots with the same label are still tried.
            if (root->text(0) != parts[0])
                continue;
            // A single part such as "G" names the group itself, so its centre is returned.
            if (parts.size() == 1)
                return centre(root);
            for (int c = 0; c < root->childCount(); ++c) {
                if (root->child(c)->text(0) == parts[1])
                    return centre(root->child(c));
            }
        }
        // ADD_FAILURE does not stop the test. The null QPoint (0,0) returned afterwards lets the
        // test go on and report its other expectations as well.
        ADD_FAILURE() << "no node " << at.toStdString();
        return {};
    }

    // The item is found again through the view's geometry at the computed point. It is nullptr if
    // nothing lies under that point.
    QTreeWidgetItem* entry(const QString& at) const { return tree->tvFiles->itemAt(where(at)); }

    // Titles come back in the order the prompts were shown, so a case can check the sequence of
    // questions and errors.
    QStringList titles() const
    {
        QStringList out;
        for (const auto& r : prompt.shown())
            out.append(r.title);
        return out;
    }

    // The outline after SetUp; cases with an empty expected outline compare against it.
    QString before;
    // Queued answers go in before a drop; every request shown is recorded for the checks that
    // follow.
    fvtest::ScriptedPrompt prompt;
};

// ---------------------------------------------------------------------------
// files from outside

struct FileDropCase {
    const char* name;
    // These names are turned into full paths by outside() before the drop.
    QStringList files; // below aussen/
    const char* target;
    QList<int> answers;
    bool editable;
    // When set, a ScopedWriteFailure is alive for the whole drop.
    bool failWrite;
    // An empty expected outline means the tree must look exactly as it did after SetUp.
    QString outline; // empty: as before
    // Each path here is compared with the outside file of the same last name; "G/Neu.pdf" is
    // compared with aussen/Neu.pdf.
    QStringList copied;    // below the base folder: now the outside file's bytes
    // These paths are read before the drop and compared with that earlier state afterwards.
    QStringList notCopied; // below the base folder: absent or with their old bytes
    QStringList titles;
    // The number of times the tree beeped during the drop.
    int beeps;
};

class GroupTreeFileDrop : public GroupTreeDrop, public ::testing::WithParamInterface<FileDropCase> {};

// One table-driven test covers the copy rules. Each row gives the answers, the files, the target
// and the expected state afterwards.
TEST_P(GroupTreeFileDrop, CopiesPdfFilesIntoTheTargetsFolder)
{
    const FileDropCase& c = GetParam();
    // The snapshot must be taken before the drop, because some of these paths (G/Miete.pdf)
    // already exist and must keep their old bytes.
    QMap<QString, QByteArray> old;
    for (const QString& f : c.notCopied)
        old.insert(f, fvtest::readBytes(at(f)));
    for (int a : c.answers)
        prompt.answer(a);
    tree->Editable(c.editable);
    QStringList files;
    for (const QString& f : c.files)
        files.append(outside(f));
    const auto data = filesData(files);
    // A unique_ptr makes the write failure optional. Once created, it lasts until the end of the
    // test body and so covers the whole drop.
    std::unique_ptr<ScopedWriteFailure> failure;
    if (c.failWrite)
        failure = std::make_unique<ScopedWriteFailure>(0);

    const Qt::DropAction reported = drop(*data, where(QString::fromUtf8(c.target)));

    // Every row expects CopyAction, including the refused ones, such as empty space and a tree
    // that is not editable.
    EXPECT_EQ(reported, Qt::CopyAction);
    EXPECT_EQ(outline(), c.outline.isEmpty() ? before : c.outline);
    for (const QString& f : c.copied)
        EXPECT_EQ(fvtest::readBytes(at(f)), fvtest::readBytes(outside(f.section(QLatin1Char('/'), -1))))
            << f.toStdString();
    for (const QString& f : c.notCopied)
        EXPECT_EQ(fvtest::readBytes(at(f)), old.value(f)) << f.toStdString();
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(tree->beeps(), c.beeps);
    // No drop highlight may be left behind, whether the drop succeeded, failed or was refused.
    EXPECT_EQ(tree->dropHighlight(), nullptr);
    // Dropped files are copied, not moved: every source must still exist afterwards.
    for (const QString& f : c.files)
        EXPECT_TRUE(QFileInfo::exists(outside(f))) << "the source keeps its file";
}

const QString G0 = QStringLiteral("Favoriten[Antrag],G[Kauf,Miete,Notiz],H[Brief],Leer[]");

// Rows to note: a .txt file stops the drop, so a later Zweit.pdf is not copied (one beep). A "No"
// to the overwrite question stops the rest. A copy failure stops the rest with an error title but
// no beep. A failed overwrite shows both the question and the error, with two beeps. Each row's
// name field becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Files, GroupTreeFileDrop,
    ::testing::Values(
        FileDropCase{"OntoGroup", {"Neu.pdf"}, "G", {}, true, false,
                     "Favoriten[Antrag],G[Kauf,Miete,Neu,Notiz],H[Brief],Leer[]", {"G/Neu.pdf"}, {}, {}, 0},
        FileDropCase{"OntoEntryGoesToItsGroup", {"Neu.pdf"}, "H/Brief", {}, true, false,
                     "Favoriten[Antrag],G[Kauf,Miete,Notiz],H[Brief,Neu],Leer[]", {"H/Neu.pdf"}, {}, {}, 0},
        FileDropCase{"OntoFavourites", {"Neu.pdf"}, "Favoriten", {}, true, false,
                     "Favoriten[Antrag,Neu],G[Kauf,Miete,Notiz],H[Brief],Leer[]", {"Neu.pdf"}, {}, {}, 0},
        FileDropCase{"OntoFavouriteEntry", {"Neu.pdf"}, "Favoriten/Antrag", {}, true, false,
                     "Favoriten[Antrag,Neu],G[Kauf,Miete,Notiz],H[Brief],Leer[]", {"Neu.pdf"}, {}, {}, 0},
        FileDropCase{"OntoEmptyGroup", {"Neu.pdf"}, "Leer", {}, true, false,
                     "Favoriten[Antrag],G[Kauf,Miete,Notiz],H[Brief],Leer[Neu]", {"Leer/Neu.pdf"}, {}, {}, 0},
        FileDropCase{"UpperCaseExtension", {"ANTRAG.PDF"}, "G", {}, true, false,
                     "Favoriten[Antrag],G[ANTRAG,Kauf,Miete,Notiz],H[Brief],Leer[]", {"G/ANTRAG.PDF"}, {}, {}, 0},
        FileDropCase{"WrongTypeStopsTheRest", {"Neu.pdf", "Notiz.txt", "Zweit.pdf"}, "H", {}, true, false,
                     "Favoriten[Antrag],G[Kauf,Miete,Notiz],H[Brief,Neu],Leer[]", {"H/Neu.pdf"},
                     {"H/Notiz.txt", "H/Zweit.pdf"}, {"Falscher Dateityp"}, 1},
        FileDropCase{"ExistingAnsweredYes", {"Miete.pdf", "Zweit.pdf"}, "G", {vbYes}, true, false,
                     "Favoriten[Antrag],G[Kauf,Miete,Notiz,Zweit],H[Brief],Leer[]", {"G/Miete.pdf", "G/Zweit.pdf"}, {},
                     {"Datei bereits vorhanden"}, 1},
        FileDropCase{"ExistingAnsweredNoStopsTheRest", {"Miete.pdf", "Zweit.pdf"}, "G/Kauf", {vbNo}, true, false, {},
                     {}, {"G/Miete.pdf", "G/Zweit.pdf"}, {"Datei bereits vorhanden"}, 1},
        FileDropCase{"EmptySpace", {"Neu.pdf"}, "", {}, true, false, {}, {}, {"Neu.pdf"}, {}, 1},
        FileDropCase{"NotEditable", {"Neu.pdf"}, "G", {}, false, false, {}, {}, {"G/Neu.pdf"}, {}, 1},
        FileDropCase{"CopyFailsStopsTheRest", {"Neu.pdf", "Zweit.pdf"}, "G", {}, true, true, {}, {},
                     {"G/Neu.pdf", "G/Zweit.pdf"}, {"Kopierfehler"}, 0},
        FileDropCase{"OverwriteFailsGoesOn", {"Miete.pdf"}, "G", {vbYes}, true, true, {}, {}, {"G/Miete.pdf"},
                     {"Datei bereits vorhanden", "Kopierfehler"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The wrong-type message ends with the file's own name (Notiz.txt), not its full path.
TEST_F(GroupTreeDrop, WrongTypeMessageNamesTheFile)
{
    drop(*filesData({outside(QStringLiteral("Notiz.txt"))}), where(QStringLiteral("G")));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("Sie können hier nur PDF-Dateien verwenden. Diese Datei kann nicht verarbeitet werden:"
                             "\r\n\r\nNotiz.txt"));
    EXPECT_EQ(prompt.shown()[0].style, vbOKOnly | vbExclamation);
}

// A "Yes" to the overwrite question leads into the write failure, so two prompts appear. The
// second one names the full outside path.
TEST_F(GroupTreeDrop, OverwriteQuestionAndCopyErrorTexts)
{
    prompt.answer(vbYes);
    ScopedWriteFailure failure(0);
    drop(*filesData({outside(QStringLiteral("Miete.pdf"))}), where(QStringLiteral("G")));
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("Die Datei Miete.pdf existiert bereits in der Gruppe.\r\n\r\nMöchten Sie diese Datei überschreiben?"));
    EXPECT_EQ(prompt.shown()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("Die Datei\r\n\r\n") + outside(QStringLiteral("Miete.pdf"))
                                          + QStringLiteral("\r\n\r\nkonnte nicht lopiert werden.\r\nDatenträger voll"));
    EXPECT_EQ(prompt.shown()[1].icon(), vbCritical);
}

// The first entry dropped into an empty group changes the group's image indices to 1 and 2 and
// expands it. The new child's key starts with 'D'.
TEST_F(GroupTreeDrop, FirstEntryOfEmptyGroupOpensIt)
{
    drop(*filesData({outside(QStringLiteral("Neu.pdf"))}), where(QStringLiteral("Leer")));
    QTreeWidgetItem* group = entry(QStringLiteral("Leer"));
    EXPECT_EQ(LumaroFVTree::imageOf(group), 1);
    EXPECT_EQ(LumaroFVTree::expandedImageOf(group), 2);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(LumaroFVTree::keyOf(group->child(0)).startsWith(QLatin1Char('D')));
}

// Removing every group folder leaves only top-level files, so the refilled tree is flat. A file
// dropped on a flat entry lands in the base folder and becomes LastPath.
TEST_F(GroupTreeDrop, FileOnFlatEntryGoesIntoTheBaseFolder)
{
    for (const char* folder : {"G", "H", "Leer"})
        QDir(at(QString::fromUtf8(folder))).removeRecursively();
    tree->FillTree(base());
    ASSERT_TRUE(tree->flatMode());
    drop(*filesData({outside(QStringLiteral("Neu.pdf"))}), where(QStringLiteral("Antrag")));
    EXPECT_EQ(outline(), QStringLiteral("Antrag,Neu"));
    EXPECT_TRUE(exists(QStringLiteral("Neu.pdf")));
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("Neu.pdf")));
}

// A URL that is not a local file is refused without any prompt, and the tree stays unchanged.
TEST_F(GroupTreeDrop, AddressFromElsewhereIsRefused)
{
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/Neu.pdf"))});
    drop(data, where(QStringLiteral("G")));
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The highlight follows the pointer from G to H during the drag and is cleared again when the drag
// leaves the viewport.
TEST_F(GroupTreeDrop, DragOverHighlightsTheNodeUnderThePointer)
{
    const auto data = filesData({outside(QStringLiteral("Neu.pdf"))});
    QDragEnterEvent enter(where(QStringLiteral("G")), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->tvFiles->viewport(), &enter);
    QDragMoveEvent move(where(QStringLiteral("H")), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->tvFiles->viewport(), &move);
    EXPECT_EQ(tree->dropHighlight(), entry(QStringLiteral("H")));
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tree->tvFiles->viewport(), &leave);
    EXPECT_EQ(tree->dropHighlight(), nullptr);
}

// ---------------------------------------------------------------------------
// entries moved inside the tree

struct MoveCase {
    // Labels such as "G/Miete" that where() and entry() resolve.
    const char* name;
    const char* dragged;
    const char* target;
    QList<int> answers;
    // As in FileDropCase, an empty value means the baseline outline.
    QString outline; // empty: as before
    // Paths below the base folder that must exist after the drop.
    QStringList present;
    // Paths below the base folder that must not exist after the drop.
    QStringList absent;
    QStringList titles;
    int beeps;
};

class GroupTreeMove : public GroupTreeDrop, public ::testing::WithParamInterface<MoveCase> {};

// Each move goes through the tree's own drag data, taken from the dragged entry, and is then
// dropped at the target.
TEST_P(GroupTreeMove, MovesTheFileThenTheEntry)
{
    const MoveCase& c = GetParam();
    for (int a : c.answers)
        prompt.answer(a);
    const auto data = dragOf(entry(QString::fromUtf8(c.dragged)));
    // Only entries that can be dragged yield data; a null result here ends the case.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(drop(*data, where(QString::fromUtf8(c.target))), Qt::CopyAction);
    EXPECT_EQ(outline(), c.outline.isEmpty() ? before : c.outline);
    for (const QString& f : c.present)
        EXPECT_TRUE(exists(f)) << f.toStdString();
    for (const QString& f : c.absent)
        EXPECT_FALSE(exists(f)) << f.toStdString();
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(tree->beeps(), c.beeps);
    EXPECT_EQ(tree->dropHighlight(), nullptr);
}

// A moved file keeps its own extension (Notiz.txt stays .txt). A drop onto the entry's own group,
// onto a sibling, onto the entry itself or onto empty space moves nothing and beeps once.
INSTANTIATE_TEST_SUITE_P(
    Moves, GroupTreeMove,
    ::testing::Values(
        MoveCase{"ToOtherGroup", "G/Miete", "H", {}, "Favoriten[Antrag],G[Kauf,Notiz],H[Brief,Miete],Leer[]",
                 {"H/Miete.pdf"}, {"G/Miete.pdf"}, {}, 0},
        MoveCase{"OntoEntryOfOtherGroup", "G/Miete", "H/Brief", {}, "Favoriten[Antrag],G[Kauf,Notiz],H[Brief,Miete],Leer[]",
                 {"H/Miete.pdf"}, {"G/Miete.pdf"}, {}, 0},
        MoveCase{"ToFavourites", "G/Miete", "Favoriten", {}, "Favoriten[Antrag,Miete],G[Kauf,Notiz],H[Brief],Leer[]",
                 {"Miete.pdf"}, {"G/Miete.pdf"}, {}, 0},
        MoveCase{"FromFavouritesToGroup", "Favoriten/Antrag", "Leer", {}, "Favoriten[],G[Kauf,Miete,Notiz],H[Brief],Leer[Antrag]",
                 {"Leer/Antrag.pdf"}, {"Antrag.pdf"}, {}, 0},
        MoveCase{"KeepsTheFilesOwnName", "G/Notiz", "H", {}, "Favoriten[Antrag],G[Kauf,Miete],H[Brief,Notiz],Leer[]",
                 {"H/Notiz.txt"}, {"G/Notiz.txt", "H/Notiz.pdf"}, {}, 0},
        MoveCase{"OntoOwnGroup", "G/Miete", "G", {}, {}, {"G/Miete.pdf"}, {}, {}, 1},
        MoveCase{"OntoSibling", "G/Miete", "G/Kauf", {}, {}, {"G/Miete.pdf"}, {}, {}, 1},
        MoveCase{"OntoItself", "G/Miete", "G/Miete", {}, {}, {"G/Miete.pdf"}, {}, {}, 1},
        MoveCase{"EmptySpace", "G/Miete", "", {}, {}, {"G/Miete.pdf"}, {}, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// After Brief moves out of H, H is left empty: its image index becomes 7 and it is collapsed. The
// target G is expanded, and LastPath is the file's new path.
TEST_F(GroupTreeDrop, MovedEntryIsSelectedAndEmptiedGroupClosed)
{
    drop(*dragOf(entry(QStringLiteral("H/Brief"))), where(QStringLiteral("G")));
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("G/Brief.pdf")));
    QTreeWidgetItem* h = entry(QStringLiteral("H"));
    EXPECT_EQ(LumaroFVTree::imageOf(h), 7);
    EXPECT_FALSE(h->isExpanded());
    EXPECT_TRUE(entry(QStringLiteral("G"))->isExpanded());
}

// The existing H/Miete.pdf is replaced by the moving file's bytes, and H still lists Miete only
// once.
TEST_F(GroupTreeDrop, MoveOntoExistingFileAnsweredYesReplacesItAndKeepsOneEntry)
{
    make({"H/Miete.pdf"});
    tree->FillTree(base());
    const QByteArray moving = fvtest::readBytes(at(QStringLiteral("G/Miete.pdf")));
    prompt.answer(vbYes);
    drop(*dragOf(entry(QStringLiteral("G/Miete"))), where(QStringLiteral("H")));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Datei bereits vorhanden")});
    EXPECT_FALSE(exists(QStringLiteral("G/Miete.pdf")));
    EXPECT_EQ(fvtest::readBytes(at(QStringLiteral("H/Miete.pdf"))), moving);
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Antrag],G[Kauf,Notiz],H[Brief,Miete],Leer[]"));
}

// With "No", both files keep their places and their bytes, and the outline stays as it was after
// the refill.
TEST_F(GroupTreeDrop, MoveOntoExistingFileAnsweredNoMovesNothing)
{
    make({"H/Miete.pdf"});
    tree->FillTree(base());
    const QString filled = outline();
    const QByteArray kept = fvtest::readBytes(at(QStringLiteral("H/Miete.pdf")));
    prompt.answer(vbNo);
    drop(*dragOf(entry(QStringLiteral("G/Miete"))), where(QStringLiteral("H")));
    EXPECT_TRUE(exists(QStringLiteral("G/Miete.pdf")));
    EXPECT_EQ(fvtest::readBytes(at(QStringLiteral("H/Miete.pdf"))), kept);
    EXPECT_EQ(outline(), filled);
}

// The file is deleted after the drag data exists, so the move fails with "Datei nicht gefunden".
// The same item object stays under G with its old tag.
TEST_F(GroupTreeDrop, FailedMoveLeavesTheEntryWhereItWas)
{
    QTreeWidgetItem* miete = entry(QStringLiteral("G/Miete"));
    const auto data = dragOf(miete);
    QFile::remove(at(QStringLiteral("G/Miete.pdf"))); // gone behind the tree's back
    drop(*data, where(QStringLiteral("H")));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Fehler beim verschieben einer Datei"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(prompt.shown()[0].icon(), vbCritical);
    EXPECT_EQ(outline(), before);
    EXPECT_EQ(miete->parent(), entry(QStringLiteral("G")));
    EXPECT_EQ(LumaroFVTree::tagOf(miete), at(QStringLiteral("G/Miete.pdf")));
    EXPECT_FALSE(exists(QStringLiteral("H/Miete.pdf")));
}

// Drag data exists only for entries of an editable tree that has groups. Groups, Favoriten and
// flat entries give none.
TEST_F(GroupTreeDrop, GroupsFlatEntriesAndNotEditableTreesCarryNoData)
{
    EXPECT_EQ(dragOf(entry(QStringLiteral("G"))), nullptr);
    EXPECT_EQ(dragOf(entry(QStringLiteral("Favoriten"))), nullptr);
    tree->Editable(false);
    EXPECT_EQ(dragOf(entry(QStringLiteral("G/Miete"))), nullptr);
    tree->Editable(true);
    for (const char* folder : {"G", "H", "Leer"})
        QDir(at(QString::fromUtf8(folder))).removeRecursively();
    tree->FillTree(base());
    EXPECT_EQ(dragOf(entry(QStringLiteral("Antrag"))), nullptr);
}

// Text that equals a real key is still not drag data. It is refused without a prompt, yet the drop
// reports CopyAction.
TEST_F(GroupTreeDrop, ForeignTextIsRefusedQuietly)
{
    QMimeData text;
    text.setText(LumaroFVTree::keyOf(entry(QStringLiteral("G/Miete"))));
    EXPECT_EQ(drop(text, where(QStringLiteral("H"))), Qt::CopyAction);
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(exists(QStringLiteral("G/Miete.pdf")));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// A second tree filled from the same folder produces drag data whose key also exists in this tree.
// The move must still be ignored, so the data's key alone cannot be what the tree trusts.
TEST_F(GroupTreeDrop, AnotherTreesKeyMovesNothingHere)
{
    LumaroFVTree other;
    other.FillTree(base());
    QTreeWidgetItem* theirs = nullptr;
    for (QTreeWidgetItem* n : other.nodes()) {
        if (n->text(0) == QLatin1String("Miete"))
            theirs = n;
    }
    ASSERT_NE(theirs, nullptr);
    other.tvFiles->setCurrentItem(theirs);
    // OLEStartDrag takes the current item, which is why the other tree's Miete is made current
    // first.
    const std::unique_ptr<QMimeData> data(other.OLEStartDrag());
    ASSERT_NE(data, nullptr);
    // The same key exists in this tree, yet the drag is not this tree's.
    ASSERT_NE(tree->node(LumaroFVTree::keyOf(theirs)), nullptr);
    drop(*data, where(QStringLiteral("H")));
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(exists(QStringLiteral("G/Miete.pdf")));
}

} // namespace

} // namespace drag_drop_test
