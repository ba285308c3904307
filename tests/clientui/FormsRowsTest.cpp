/*
 * Checks the FormsRows helpers that turn server form records and local form files into list rows.
 * build takes an Input holding pointers to both lists, the selected publisher, an issuer, the open
 * form's id, a PrintCounts source and a trace switch, and returns a Result of rows plus trace
 * lines. The helpers serverForm, localForm and Copies build that input. Further tests fix the
 * German count, price and send tool-tip texts, how allocate splits a count over purchases, and the
 * file writeTrace leaves behind.
 */
#include "clientui/FormsRows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sys/stat.h>
#include "support/CasePrinter.h"

namespace forms_rows_test {

namespace {

using namespace FormsRows;

/// The user's paid copies: those of the forms named, `others` of every other.
class Copies final : public PrintCounts {
public:
    explicit Copies(QHash<qint32, qint32> byForm, qint32 others = 0)
        : m_byForm(std::move(byForm))
        , m_others(others)
    {
    }
    // Forms missing from the hash fall back to m_others, so Copies({}, 3) reports 3 for every
    // form, while Copies({{2, 4}}) reports 4 for form 2 and 0 for any other.
    qint32 printCount(qint32 formId) const override { return m_byForm.value(formId, m_others); }

private:
    QHash<qint32, qint32> m_byForm;
    qint32 m_others;
};

// Every record gets the same price, a FormText of the name plus " Text", and its status and
// withdrawal value through the setters; withdrawn 0 is the value the row cases treat as not
// withdrawn.
ServerFormRecord serverForm(qint32 id, qint32 publisher, const QString& name, qint32 version, qint16 status,
                            double withdrawn = 0, const QString& changes = {})
{
    ServerFormRecord f;
    f.FormId = id;
    f.PublisherId = publisher;
    f.FormName = name;
    f.FormText = name + QStringLiteral(" Text");
    f.Version = version;
    f.Price = 125000;
    f.setStatus(status);
    f.setNichtLieferbarAb(withdrawn);
    f.ArticleInfo = changes;
    return f;
}

// Local entries are named L-<id> with the text Lokal, so a row built from a local file alone is
// named like "L-8 | Lokal".
LocalFormEntry localForm(qint32 id, qint32 publisher, qint32 version)
{
    LocalFormEntry e;
    e.Header.FormId = id;
    e.Header.PublisherId = publisher;
    e.Header.FormName = QStringLiteral("L-%1").arg(id);
    e.Header.FormText = QStringLiteral("Lokal");
    e.Header.Version = version;
    e.FilePath = QStringLiteral("/forms/%1.fvf").arg(id);
    return e;
}

// --- one row against its local file: colour, boxes, sentence ---------------

struct ColourCase {
    const char* name;
    int localVersion; // 0: no local file
    int serverVersion;
    double withdrawn;
    qint16 status;
    qint32 copies;
    qint32 colour;
    bool loadEnabled;
    bool deleteEnabled;
};

class RowColour : public ::testing::TestWithParam<ColourCase> {};

// Builds a one-row list for form 5 of publisher 1 with the same copy count for every form; the
// quota box must be enabled exactly when copies exist, and the status sentence must be red only
// for Grey and DarkRed rows.
TEST_P(RowColour, ColourEnablingAndSentenceFollowTheRules)
{
    const ColourCase& c = GetParam();
    QList<ServerFormRecord> forms { serverForm(5, 1, QStringLiteral("A"), c.serverVersion, c.status, c.withdrawn) };
    QList<LocalFormEntry> local;
    // A localVersion of 0 leaves the local list empty, so the row has no file behind it.
    if (c.localVersion)
        local << localForm(5, 1, c.localVersion);
    Input in;
    in.forms = &forms;
    in.local = &local;
    in.selectedPublisher = 1;
    const Copies copies({}, c.copies);
    in.printCounts = &copies;
    const Result r = build(in);
    ASSERT_EQ(r.rows.size(), 1);
    const Row& row = r.rows.first();
    EXPECT_EQ(row.colour, c.colour);
    EXPECT_EQ(row.loadEnabled, c.loadEnabled);
    EXPECT_EQ(row.delEnabled, c.deleteEnabled);
    EXPECT_EQ(row.quotaEnabled, c.copies > 0);
    EXPECT_EQ(statusSentenceRed(row.colour), c.colour == Grey || c.colour == DarkRed);
    EXPECT_FALSE(statusSentence(row.colour).isEmpty());
}

// Equal versions give Green, or Grey when withdrawn with copies left and DarkRed without copies;
// another version is loadable only at status 31 (LightBlue); with no file, status 30 to 49 stays
// Grey, while 50 and above is LightRed, loadable but not deletable.
INSTANTIATE_TEST_SUITE_P(
    Rules, RowColour,
    ::testing::Values(ColourCase { "SameVersion", 2, 2, 0, 100, 0, Green, false, true },
                      ColourCase { "SameVersionWithdrawnCopies", 2, 2, 46000, 100, 3, Grey, false, true },
                      ColourCase { "SameVersionWithdrawnNoCopies", 2, 2, 46000, 100, 0, DarkRed, false, true },
                      ColourCase { "OtherVersionStatus31", 1, 2, 0, 31, 0, LightBlue, true, true },
                      ColourCase { "OtherVersionStatus30", 1, 2, 0, 30, 0, Grey, false, true },
                      ColourCase { "NoFileStatus30", 0, 2, 0, 30, 0, Grey, false, true },
                      ColourCase { "NoFileStatus49", 0, 2, 0, 49, 0, Grey, false, true },
                      ColourCase { "NoFileStatus50", 0, 2, 0, 50, 0, LightRed, true, false },
                      ColourCase { "NoFileStatus100", 0, 2, 0, 100, 2, LightRed, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowColourFix, NoFileGreyRowsHaveTheirDeleteBoxAsTheColourSays)
{
    // Grey enables the delete box (except for the open form) whatever made it grey.
    EXPECT_TRUE(deleteEnabledFor(Grey, 5, 7));
    // The arguments are the colour, the row's form id and the open form's id; only this call has
    // equal ids, so only it keeps the box off.
    EXPECT_FALSE(deleteEnabledFor(Grey, 7, 7));
}

// Form 1 has status 29 and form 2 belongs to publisher 2; with issuer 1 only form 3 is left, and
// with issuer 0 the foreign form is listed again, giving two rows.
TEST(FormsRowsBuild, StatusBelow30AndForeignIssuerGiveNoRow)
{
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("a"), 1, 29), serverForm(2, 2, QStringLiteral("b"), 1, 100),
                                    serverForm(3, 1, QStringLiteral("c"), 1, 100) };
    Input in;
    in.forms = &forms;
    in.selectedPublisher = 1;
    in.issuer = 1;
    const Result r = build(in);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows.first().formId, 3);
    in.issuer = 0;
    EXPECT_EQ(build(in).rows.size(), 2);
}

TEST(FormsRowsBuild, TheOpenFormsDeleteBoxStaysDisabled)
{
    QList<ServerFormRecord> forms { serverForm(7, 1, QStringLiteral("a"), 1, 100) };
    QList<LocalFormEntry> local { localForm(7, 1, 1) };
    // The fifth value is the open form's id; form 7 is Green because its local file has the
    // server's version, yet its delete box stays off since it is the open form.
    Input in {&forms, &local, 0, 1, 7, nullptr, false};
    const Result r = build(in);
    EXPECT_EQ(r.rows.first().colour, Green);
    EXPECT_FALSE(r.rows.first().delEnabled);
}

TEST(FormsRowsBuild, ForeignPublisherMidListLeavesLaterRowsUncolouredAndDisabled)
{
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("a"), 1, 100), serverForm(2, 2, QStringLiteral("b"), 1, 100),
                                    serverForm(3, 1, QStringLiteral("c"), 1, 100) };
    QList<LocalFormEntry> local { localForm(3, 1, 1) };
    const Copies copies({{2, 4}});
    // Issuer 0 lets publisher 2's form 2 into the list between two forms of publisher 1, and only
    // form 2 has paid copies (4).
    Input in {&forms, &local, 0, 1, -1, &copies, false};
    // The first list colours every row; the second (same rows, new answer)
    // must not inherit it.
    const Result first = build(in);
    // Form 1 has no local file and status 100, hence LightRed.
    EXPECT_EQ(first.rows.at(0).colour, LightRed);
    const Result r = build(in);
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows.at(0).colour, LightRed);
    // The foreign row has no colour; its quota box is ticked but disabled, and its tip names the
    // transfer into the quota.
    EXPECT_EQ(r.rows.at(1).colour, NoColour);
    EXPECT_TRUE(r.rows.at(1).quota);
    EXPECT_FALSE(r.rows.at(1).quotaEnabled);
    EXPECT_EQ(r.rows.at(1).nameTip, QStringLiteral("Formulare müssen in das Kontingent übertragen werden, da gesperrt."));
    // Form 3 has a local file of the server's version, which alone would give Green, yet after the
    // foreign row it must stay uncoloured with both load and delete off.
    EXPECT_EQ(r.rows.at(2).colour, NoColour);
    EXPECT_FALSE(r.rows.at(2).loadEnabled);
    EXPECT_FALSE(r.rows.at(2).delEnabled);
}

// Both server versions are newer than the local ones; form 1's notes hold a backslash-n pair and
// get the button and the click tip, while form 2's notes are only blanks and get neither.
TEST(FormsRowsBuild, ChangeNotesShowTheButtonOnlyForANewVersion)
{
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("a"), 2, 100, 0, QStringLiteral("Neu\\nmehr")),
                                    serverForm(2, 1, QStringLiteral("b"), 2, 100, 0, QStringLiteral("  ")) };
    QList<LocalFormEntry> local { localForm(1, 1, 1), localForm(2, 1, 1) };
    Input in {&forms, &local, 0, 1, -1, nullptr, false};
    const Result r = build(in);
    EXPECT_TRUE(r.rows.at(0).changeButton);
    EXPECT_EQ(r.rows.at(0).nameTip, QStringLiteral("Klicken für Information über Änderung"));
    EXPECT_FALSE(r.rows.at(1).changeButton);
    EXPECT_TRUE(r.rows.at(1).nameTip.isEmpty());
}

TEST(FormsRowsBuild, LocalOnlyFormsGetRowsWithoutQuotaBoxOrChangeNotes)
{
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("a"), 1, 100) };
    // Form 9 appears twice, form 10 belongs to publisher 2 and form 0 has id 0; the expected three
    // rows are form 1, form 8 and a single row for form 9.
    QList<LocalFormEntry> local { localForm(8, 1, 1), localForm(9, 1, 1), localForm(9, 1, 2), localForm(10, 2, 1),
                                  localForm(0, 1, 1) };
    const Copies copies({{8, 2}});
    Input in {&forms, &local, 0, 1, -1, &copies, false};
    const Result r = build(in);
    ASSERT_EQ(r.rows.size(), 3);
    // Form 8 has two paid copies and no server record (recordIndex -1), so it is Grey, deletable
    // and not loadable, and its localIndex points at its entry in the local list.
    const Row& grey = r.rows.at(1);
    EXPECT_EQ(grey.formId, 8);
    EXPECT_EQ(grey.colour, Grey);
    EXPECT_EQ(grey.recordIndex, -1);
    EXPECT_EQ(grey.localIndex, 0);
    EXPECT_EQ(grey.name, QStringLiteral("L-8 | Lokal"));
    EXPECT_EQ(grey.countText, QStringLiteral("2 "));
    EXPECT_FALSE(grey.quotaVisible);
    EXPECT_FALSE(grey.changeButton);
    EXPECT_TRUE(grey.delEnabled);
    EXPECT_FALSE(grey.loadEnabled);
    EXPECT_EQ(r.rows.at(2).colour, DarkRed);
    // Form 9 has no copies and is DarkRed; unlike countText(0), which gives a lone blank, this
    // local-only row shows "0 ".
    EXPECT_EQ(r.rows.at(2).countText, QStringLiteral("0 "));
}

TEST(FormsRowsBuild, RowsKeepTheSortedOrderOfEqualNames)
{
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("beta"), 1, 100), serverForm(2, 1, QStringLiteral("Alpha"), 1, 100),
                                    serverForm(3, 1, QStringLiteral("gamma"), 1, 100), serverForm(4, 1, QStringLiteral("alpha"), 1, 100) };
    // The expected ids 2, 4, 1, 3 are the order the sort produces; build keeps that order instead
    // of arranging rows itself, and accepts a null local list.
    ServerRecords::SortFormList(forms);
    Input in {&forms, nullptr, 0, 1, -1, nullptr, false};
    const Result r = build(in);
    QList<qint32> ids;
    for (const Row& row : r.rows)
        ids << row.formId;
    EXPECT_EQ(ids, (QList<qint32> { 2, 4, 1, 3 }));
}

// --- German formats ------------------------------------------------------------

struct FormatCase {
    qint32 count;
    const char* text;
    const char* tip;
};
class CountFormat : public ::testing::TestWithParam<FormatCase> {};
// Zero becomes a lone blank; other counts use dot grouping and a trailing blank, while the tip
// keeps the number ungrouped and uses the plural Formulare above one.
TEST_P(CountFormat, GermanGroupingAndBlankZero)
{
    EXPECT_EQ(countText(GetParam().count), QString::fromUtf8(GetParam().text));
    // The tip is checked only for positive counts, as zero has no tip text to compare.
    if (GetParam().count > 0) {
        EXPECT_EQ(countTip(GetParam().count), QString::fromUtf8(GetParam().tip));
    }
}
INSTANTIATE_TEST_SUITE_P(Counts, CountFormat,
                         ::testing::Values(FormatCase { 0, " ", "" }, FormatCase { 1, "1 ", "1 Formular auf dem Client verfügbar" },
                                           FormatCase { 2, "2 ", "2 Formulare auf dem Client verfügbar" },
                                           FormatCase { 1234, "1.234 ", "1234 Formulare auf dem Client verfügbar" }),
    [](const auto& info) { return fvtest::nameFrom(info, "count", info.param.count); });

// The value is read in ten-thousandths: 125000 / 10000 gives 12,50 and 12345000 / 10000 gives
// 1.234,50, each with comma decimals, dot grouping and a trailing " € ".
TEST(PriceFormat, TwoDecimalsCommaAndEuro)
{
    EXPECT_EQ(priceText(125000), QStringLiteral("12,50 € "));
    EXPECT_EQ(priceText(12345000), QStringLiteral("1.234,50 € "));
    EXPECT_EQ(priceText(0), QStringLiteral("0,00 € "));
}

TEST(SendToolTip, PartsJoinedAsWritten)
{
    // The arguments count forms to load, delete and move; zero parts are left out, a count of one
    // takes the singular, and all zeros give an empty string.
    EXPECT_EQ(sendToolTip(2, 1, 0), QStringLiteral("2 Formulare werden geladen. 1 Formular wird gelöscht."));
    EXPECT_EQ(sendToolTip(0, 0, 3), QStringLiteral("3 Formulare werden verschoben."));
    EXPECT_EQ(sendToolTip(0, 0, 0), QString());
}

// --- allocation ------------------------------------------------------------------

UmsatzRecord purchase(qint32 id, qint32 form, qint32 bought, qint32 quota)
{
    UmsatzRecord p;
    p.ID_Umsatz = id;
    p.ID_Formular = form;
    p.AnzahlKauf = bought;
    p.Kontingent = quota;
    return p;
}

TEST(Allocate, LaterPurchaseFirstRestReported)
{
    // Purchase 2 has 5 - 3 = 2 free copies and takes 2, purchase 1 has 5 - 5 = 0 free, and the 4 -
    // 2 = 2 copies left over are returned.
    QList<UmsatzRecord> ps { purchase(1, 5, 5, 5), purchase(2, 5, 5, 3) };
    EXPECT_EQ(allocate(ps, 5, 4), 2);
    EXPECT_EQ(ps.at(0).SaveAnzahl, 0);
    EXPECT_EQ(ps.at(1).SaveAnzahl, 2);
}

TEST(Allocate, SevenOverTwoFreePurchases)
{
    // Of 7 copies for form 5, purchase 2 takes all its 5 free ones and purchase 1 the remaining 2;
    // the form 6 purchase between them is untouched and nothing is left to return.
    QList<UmsatzRecord> ps { purchase(1, 5, 5, 0), purchase(3, 6, 9, 0), purchase(2, 5, 5, 0) };
    EXPECT_EQ(allocate(ps, 5, 7), 0);
    EXPECT_EQ(ps.at(0).SaveAnzahl, 2);
    EXPECT_EQ(ps.at(1).SaveAnzahl, 0);
    EXPECT_EQ(ps.at(2).SaveAnzahl, 5);
}

TEST(Allocate, EverythingInTheQuotaAllocatesNothing)
{
    QList<UmsatzRecord> ps { purchase(1, 5, 5, 5) };
    // With no free room at all, the whole count of 3 comes back and nothing is stored.
    EXPECT_EQ(allocate(ps, 5, 3), 3);
    EXPECT_EQ(ps.at(0).SaveAnzahl, 0);
}

// --- trace file -------------------------------------------------------------------

TEST(TraceFile, NewFilePerListCrLfAndPrivate)
{
    QTemporaryDir dir;
    QList<ServerFormRecord> forms { serverForm(1, 1, QStringLiteral("a"), 1, 100) };
    Input in {&forms, nullptr, 0, 1, -1, nullptr, true};
    const Result r = build(in);
    // Writing the same lines twice must leave one copy of them, so each call replaces the file
    // rather than appending.
    writeTrace(dir.path(), r.traceLines);
    writeTrace(dir.path(), r.traceLines);
    QFile f(dir.path() + QStringLiteral("/Fvl/DebugFormload.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("Dateien in der Liste:1\r\nDatei 00: a; a Text\r\n--------------------\r\nDatei 00: Color: LR; a; a Text\r\n"));
    // Only the permission bits are compared: the trace file must be readable and writable by its
    // owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TraceFile, ALinkInItsPlaceIsNotFollowed)
{
    QTemporaryDir dir;
    // The Fvl directory is made first so the link can sit at the trace file's path.
    QDir().mkpath(dir.path() + QStringLiteral("/Fvl"));
    const QString victim = dir.path() + QStringLiteral("/victim.txt");
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep");
    }
    // A symbolic link to another file now occupies the trace path; after writeTrace that file must
    // still hold "keep" and the path must no longer be a link.
    ASSERT_TRUE(QFile::link(victim, dir.path() + QStringLiteral("/Fvl/DebugFormload.txt")));
    writeTrace(dir.path(), { QStringLiteral("x") });
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(dir.path() + QStringLiteral("/Fvl/DebugFormload.txt")).isSymLink());
}

} // namespace

} // namespace forms_rows_test
