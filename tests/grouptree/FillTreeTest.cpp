/*
 * Checks the path helpers of GroupTreePaths through parameter tables, then checks how
 * LumaroFVTree::FillTree turns a folder layout built by the fixture's make() into tree nodes.
 * describe() flattens the filled tree into one text line per node, so each FillCase compares keys,
 * texts, images, expansion, entry paths and bold fonts at once. Each case also checks FillTree's
 * return value, LoadedElements(), flat mode and which actions are visible. The remaining tests
 * cover symlinks, error 76 on a bad base folder, refilling, and ResetList, which needs an earlier
 * FillTree.
 */
#include "GroupTreeFixture.h"

#include "grouptree/GroupTreePaths.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"

namespace fill_tree_test {

using fvtest::GroupTreeTest;

namespace {

// ---------------------------------------------------------------------------
// path rules

struct SplitCase {
    const char* path;
    const char* last;
    const char* leading;
};

class PathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, LastAndLeadingPartJoinToThePath)
{
    const auto& c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(GroupTreePaths::lastPart(path), QString::fromUtf8(c.last));
    EXPECT_EQ(GroupTreePaths::leadingPart(path), QString::fromUtf8(c.leading));
    // Joining the two parts gives back the input, so a trailing slash leaves last empty and a path
    // without a slash leaves leading empty, as the third and second rows show.
    EXPECT_EQ(GroupTreePaths::leadingPart(path) + GroupTreePaths::lastPart(path), path);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSplit,
                         ::testing::Values(SplitCase{"/base/Verträge/Miete.pdf", "Miete.pdf", "/base/Verträge/"},
                                           SplitCase{"Miete.pdf", "Miete.pdf", ""},
                                           SplitCase{"/base/", "", "/base/"},
                                           SplitCase{"", "", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.path); });

struct TextCase {
    const char* name;
    const char* type;
    const char* text;
};

class EntryText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EntryText, CutsAsManyCharactersAsTheFileTypeHas)
{
    const auto& c = GetParam();
    EXPECT_EQ(GroupTreePaths::entryText(QString::fromUtf8(c.name), QString::fromUtf8(c.type)),
              QString::fromUtf8(c.text));
}

// The cut length comes from the type alone, not from a matching suffix: "Notiz.txt" with ".pdf"
// loses four characters to give "Notiz", and ".x" cuts only two from "Antrag.pdf" to leave
// "Antrag.p". A name shorter than the type, or an empty type, stays whole.
INSTANTIATE_TEST_SUITE_P(Texts, EntryText,
                         ::testing::Values(TextCase{"Antrag.pdf", ".pdf", "Antrag"}, TextCase{"Notiz.txt", ".pdf", "Notiz"},
                                           TextCase{"Antrag.pdf", "", "Antrag.pdf"},
                                           TextCase{"ab", ".pdf", "ab"}, // shorter than the type: whole
                                           TextCase{"Antrag.pdf", ".x", "Antrag.p"}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.name), "type", fvtest::spelled(info.param.type)); });

struct NameCase {
    const char* name;
    bool usable;
};

class UsableName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UsableName, RefusesNamesThatLeaveTheFolderOrNameNothing)
{
    EXPECT_EQ(GroupTreePaths::isUsableName(QString::fromUtf8(GetParam().name)), GetParam().usable);
}

// Rejected are the empty name, "." and "..", and any name holding a slash, backslash, tab or
// newline; umlauts, spaces and inner dots pass.
INSTANTIATE_TEST_SUITE_P(Names, UsableName,
                         ::testing::Values(NameCase{"Brief", true}, NameCase{"Neue Gruppe", true}, NameCase{"Ärger.v2", true},
                                           NameCase{"", false}, NameCase{".", false}, NameCase{"..", false},
                                           NameCase{"a/b", false}, NameCase{"a\\b", false}, NameCase{"a\tb", false},
                                           NameCase{"a\nb", false}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.name)); });

// ---------------------------------------------------------------------------
// filling

// Each node as "key text image/expandedImage", "+" when expanded, then the
// entry's path below the base folder; children indented.
QStringList describe(const LumaroFVTree& tree, const QString& base)
{
    QStringList lines;
    auto line = [&](const QTreeWidgetItem* n, const QString& indent) {
        QString s = indent + LumaroFVTree::keyOf(n) + QLatin1Char(' ') + n->text(0) + QLatin1Char(' ')
            + QString::number(LumaroFVTree::imageOf(n)) + QLatin1Char('/')
            + QString::number(LumaroFVTree::expandedImageOf(n));
        if (n->isExpanded())
            s += QStringLiteral(" +");
        if (LumaroFVTree::hasTag(n))
            s += QLatin1Char(' ') + LumaroFVTree::tagOf(n).mid(base.size() + 1);
        if (n->font(0).bold())
            s += QStringLiteral(" bold");
        lines.append(s);
    };
    // Only top-level nodes and their direct children are walked, so a third level of nodes would
    // not show up in the description.
    for (int i = 0; i < tree.tvFiles->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = tree.tvFiles->topLevelItem(i);
        line(root, QString());
        for (int c = 0; c < root->childCount(); ++c)
            line(root->child(c), QStringLiteral("  "));
    }
    return lines;
}

// result is FillTree's return value, which in every row equals the number of listed files; loaded
// is LoadedElements(), which equals the number of lines in expected.
struct FillCase {
    const char* name;
    QStringList layout;
    QString fileType;
    QStringList expected;
    qint32 result;
    qint32 loaded;
    bool flat;
};

class FillTreeTable : public GroupTreeTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTreeTable, LayoutOnDiskGivesNodes)
{
    const FillCase& c = GetParam();
    make(c.layout);
    // The second argument is the type whose length is cut from each entry's text.
    const qint32 result = tree->FillTree(base(), c.fileType);
    EXPECT_EQ(describe(*tree, base()), c.expected);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tree->LoadedElements(), c.loaded);
    EXPECT_EQ(tree->flatMode(), c.flat);
    EXPECT_EQ(tree->Path(), base());
    // Insert, delete, rename, line1 and move are visible exactly when the tree has groups; in flat
    // mode all five are hidden.
    for (QAction* a : {tree->nodeInsert, tree->nodeDelete, tree->nodeRename, tree->line1, tree->fileMove})
        EXPECT_EQ(a->isVisible(), !c.flat) << a->text().toStdString();
}

// Shared file type for the rows; only EmptyFileTypeShowsWholeNames passes an empty one.
const QString pdf = QStringLiteral(".pdf");

// Groups and Favoriten with entries get images 1/2 and are expanded, empty ones 7/7 and collapsed,
// entries 4/4. Group keys count from N1, group entries from D0 across all groups, favourites from
// Fav0, flat entries from S0. Files directly in the base go under Favoriten, which exists only
// when a subfolder does. Hidden names and anything below the first subfolder level are neither
// shown nor counted. Groups sort so that ärger falls between Alpha and beta, while entries sort by
// lower-case text, putting Ärger after Zulu.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FillTreeTable,
    ::testing::Values(
        FillCase{"GroupsWithoutOwnFiles",
                 {"Zeta/", "Alpha/a.pdf", "Mitte/m.pdf"},
                 pdf,
                 {"FAV Favoriten 7/7 bold", "N1 Alpha 1/2 + bold", "  D0 a 4/4 Alpha/a.pdf", "N2 Mitte 1/2 + bold",
                  "  D1 m 4/4 Mitte/m.pdf", "N3 Zeta 7/7 bold"},
                 2, 6, false},
        FillCase{"FavouritesAndGroups",
                 {"Antrag.pdf", "Notiz.txt", "Verträge/Miete.pdf", "Verträge/Kauf.pdf"},
                 pdf,
                 {"FAV Favoriten 1/2 + bold", "  Fav0 Antrag 4/4 Antrag.pdf", "  Fav1 Notiz 4/4 Notiz.txt",
                  "N1 Verträge 1/2 + bold", "  D0 Kauf 4/4 Verträge/Kauf.pdf", "  D1 Miete 4/4 Verträge/Miete.pdf"},
                 4, 6, false},
        FillCase{"FlatWithoutSubfolders",
                 {"brief.pdf", "Antrag.pdf", "Notiz.txt"},
                 pdf,
                 {"S0 Antrag 4/4 Antrag.pdf", "S1 brief 4/4 brief.pdf", "S2 Notiz 4/4 Notiz.txt"},
                 3, 3, true},
        FillCase{"EmptyBaseFolderIsFlat", {}, pdf, {}, 0, 0, true},
        FillCase{"DeeperFoldersNotShownNorCounted",
                 {"G/x.pdf", "G/Tief/y.pdf", "G/Tief/z.pdf", "oben.pdf"},
                 pdf,
                 {"FAV Favoriten 1/2 + bold", "  Fav0 oben 4/4 oben.pdf", "N1 G 1/2 + bold", "  D0 x 4/4 G/x.pdf"},
                 2, 4, false},
        FillCase{"EmptyFileTypeShowsWholeNames",
                 {"Antrag.pdf", "ab"},
                 QString(),
                 {"S0 ab 4/4 ab", "S1 Antrag.pdf 4/4 Antrag.pdf"},
                 2, 2, true},
        FillCase{"NameShorterThanTypeShowsWhole", {"G/ab", "G/abcde"}, pdf,
                 {"FAV Favoriten 7/7 bold", "N1 G 1/2 + bold", "  D0 a 4/4 G/abcde", "  D1 ab 4/4 G/ab"}, 2, 4, false},
        FillCase{"HiddenNamesNotListed",
                 {".directory", ".versteckt/", ".versteckt/a.pdf", "G/.x.pdf", "G/y.pdf"},
                 pdf,
                 {"FAV Favoriten 7/7 bold", "N1 G 1/2 + bold", "  D0 y 4/4 G/y.pdf"},
                 1, 3, false},
        FillCase{"GroupsCaseInsensitiveEntriesByLowerCaseText",
                 {"beta/", "Alpha/", "ärger/", "G/delta.pdf", "G/Beta.pdf", "G/Charlie.pdf", "G/Zulu.pdf",
                  "G/Ärger.pdf"},
                 pdf,
                 {"FAV Favoriten 7/7 bold", "N1 Alpha 7/7 bold", "N2 ärger 7/7 bold", "N3 beta 7/7 bold",
                  "N4 G 1/2 + bold", "  D0 Beta 4/4 G/Beta.pdf", "  D1 Charlie 4/4 G/Charlie.pdf",
                  "  D2 delta 4/4 G/delta.pdf", "  D3 Zulu 4/4 G/Zulu.pdf", "  D4 Ärger 4/4 G/Ärger.pdf"},
                 5, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A member of the data folder's group can put links among the forms; what
// they point at is not the user's.
TEST_F(GroupTreeTest, LinksInTheFormsFolderAreNeitherGroupsNorForms)
{
    make({"G/y.pdf"});
    QDir().mkpath(path(QStringLiteral("fremd/Gruppe")));
    fvtest::writeBytes(path(QStringLiteral("fremd/Gruppe/geheim.pdf")), "%PDF-1.4 fremd");
    // A symlinked folder in the base must not become a group and a symlinked file inside G must
    // not become an entry, so the outline equals the one for G/y.pdf alone.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fremd/Gruppe")), at(QStringLiteral("Verlinkt"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fremd/Gruppe/geheim.pdf")), at(QStringLiteral("G/link.pdf"))));
    tree->FillTree(base(), QStringLiteral(".pdf"));
    EXPECT_EQ(describe(*tree, base()), (QStringList {"FAV Favoriten 7/7 bold", "N1 G 1/2 + bold", "  D0 y 4/4 G/y.pdf"}));
}

TEST_F(GroupTreeTest, MissingBaseFolderThrows76AndKeepsTheTree)
{
    make({"G/a.pdf"});
    tree->FillTree(base());
    const QString before = outline();
    // Three bad bases all throw 76: a missing folder, a path to a regular file, and an empty path.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->FillTree(at(QStringLiteral("fehlt"))); }), 76);
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->FillTree(at(QStringLiteral("G/a.pdf"))); }), 76);
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->FillTree(QString()); }), 76);
    // The failed calls leave both the nodes and Path() as the first fill set them.
    EXPECT_EQ(outline(), before);
    EXPECT_EQ(tree->Path(), base());
}

TEST_F(GroupTreeTest, LaterFillingWithGroupsLeavesFlatMode)
{
    make({"a.pdf"});
    tree->FillTree(base());
    ASSERT_TRUE(tree->flatMode());
    EXPECT_FALSE(tree->nodeInsert->isVisible());

    // make adds to the existing layout, so a.pdf stays and lands under Favoriten once Neu makes
    // the tree grouped.
    make({"Neu/"});
    tree->FillTree(base());
    EXPECT_FALSE(tree->flatMode());
    EXPECT_TRUE(tree->nodeInsert->isVisible());
    EXPECT_TRUE(tree->fileMove->isVisible());
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[a],Neu[]"));
}

TEST_F(GroupTreeTest, FillingReplacesTreeAndRestartsKeys)
{
    make({"A/x.pdf", "A/y.pdf"});
    tree->FillTree(base());
    // B/z.pdf is added beside A, and the refill replaces every node: entry keys restart at D0, so
    // three entries give D0 to D2 and no D3, and B becomes N2 after A.
    make({"B/z.pdf"});
    // The return value counts the three files x, y and z.
    EXPECT_EQ(tree->FillTree(base()), 3);
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[],A[x,y],B[z]"));
    EXPECT_NE(tree->node(QStringLiteral("D0")), nullptr);
    EXPECT_EQ(tree->node(QStringLiteral("D3")), nullptr);
    EXPECT_EQ(tree->node(QStringLiteral("N2"))->text(0), QStringLiteral("B"));
}

TEST_F(GroupTreeTest, ResetListRefillsWithPdfTypeAndSelectsFavourites)
{
    make({"G/Antrag.pdf", "Brief.pdf"});
    // An empty type keeps extensions in the texts; ResetList then refills with ".pdf", which
    // strips them, and also picks up G/Neu.pdf added after the first fill.
    tree->FillTree(base(), QString());
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Brief.pdf],G[Antrag.pdf]"));
    make({"G/Neu.pdf"});
    tree->ResetList();
    EXPECT_EQ(outline(), QStringLiteral("Favoriten[Brief],G[Antrag,Neu]"));
    // After the reset Favoriten is selected: LastText gives its text and LastPath is empty.
    EXPECT_EQ(tree->LastText(), QStringLiteral("Favoriten"));
    EXPECT_EQ(tree->LastPath(), QString());
}

TEST_F(GroupTreeTest, ResetListOfFlatTreeSelectsNothing)
{
    make({"a.pdf"});
    tree->FillTree(base());
    tree->ResetList();
    // A flat tree has no Favoriten node, so nothing gets selected and LastText throws 91.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->LastText(); }), 91);
}

TEST_F(GroupTreeTest, ResetListBeforeAnyFillingThrows76)
{
    // Without an earlier FillTree, ResetList throws the same 76 as a bad base folder.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->ResetList(); }), 76);
}

} // namespace

} // namespace fill_tree_test
