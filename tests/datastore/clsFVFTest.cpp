/*
 * Tests clsFVF's helpers for splitting and rebuilding paths, editing texts, querying and deleting
 * files, reading parameter files and keeping a registry of temporary files. Most suites are
 * table-driven: each row goes to a fresh clsFVF and the result is compared field by field. File
 * tests derive from fvtest::EnvironmentTest, whose root, path and writeFile give each test its own
 * scratch folder. The FVFFiles fixture also calls ResetFVF, so the shared FVF() instance starts
 * with an empty temp list. The temp-file tests depend on call order: CreateTempFileAuto creates
 * the run folder, TempFileListRemoveFiles sweeps it, and only then can RemoveRunTempFolder drop
 * it.
 */
#include "datastore/clsFVF.h"

#include "datastore/ProgramState.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>
#include <QWindow>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace cls_fvf_test {

namespace {

// --- paths --------------------------------------------------------------------

struct PathCase {
    // Each row holds a path, the separator passed in, and the expected file name and folder. The
    // folder is a QVariant so that "no folder at all" differs from an empty folder string.
    QString path;
    QString separator;
    QString fileName;
    QVariant folder; // invalid: no separator at all
};

class PathSplit : public ::testing::TestWithParam<PathCase> {};

// GetPathFromPath keeps the trailing separator, or the colon after a drive letter. So 'C:\a\b.pdf'
// gives the folder 'C:\a\', and 'C:b.pdf' with no backslash splits after the colon into 'C:' and
// 'b.pdf'.
TEST_P(PathSplit, FileNameAndFolderSplitAtLastSeparatorOrColon)
{
    clsFVF fvf;
    const PathCase& c = GetParam();
    EXPECT_EQ(fvf.GetFilenameFromPath(c.path, c.separator), c.fileName);
    EXPECT_EQ(fvf.GetPathFromPath(c.path, c.separator), c.folder);
}

// If the path holds no copy of the separator passed in and no colon, both parts are empty:
// '/home/u/b.pdf' split at '\' gives an empty name and an invalid folder. A path ending in the
// separator, such as '/tmp/', gives an empty name and the whole path as its folder. The last
// argument builds each case's test name from the path and the separator.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplit,
    ::testing::Values(PathCase{QStringLiteral("C:\\a\\b.pdf"), QStringLiteral("\\"), QStringLiteral("b.pdf"),
                               QStringLiteral("C:\\a\\")},
                      PathCase{QStringLiteral("b.pdf"), QStringLiteral("\\"), QString(), QVariant()},
                      PathCase{QStringLiteral("C:b.pdf"), QStringLiteral("\\"), QStringLiteral("b.pdf"),
                               QStringLiteral("C:")},
                      PathCase{QStringLiteral("/home/u/b.pdf"), QStringLiteral("/"), QStringLiteral("b.pdf"),
                               QStringLiteral("/home/u/")},
                      PathCase{QStringLiteral("/home/u/b.pdf"), QStringLiteral("\\"), QString(), QVariant()},
                      PathCase{QStringLiteral("https://x.de/a/f.pdf"), QStringLiteral("/"), QStringLiteral("f.pdf"),
                               QStringLiteral("https://x.de/a/")},
                      PathCase{QStringLiteral("/tmp/"), QStringLiteral("/"), QString(), QStringLiteral("/tmp/")}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.path), "at", fvtest::spelled(info.param.separator)); });

// fileAfter is what the caller's own string holds after the call, because ChangeFileSuffix
// receives that string and may change it.
struct SuffixCase {
    QString file;
    QString suffix;
    QString result;
    QString fileAfter;
};

class ChangeFileSuffixCase : public ::testing::TestWithParam<SuffixCase> {};

// Only the text after the last dot of the file-name part is replaced: 'a.b.c' with 'd' gives
// 'a.b.d'. When the name has no dot, the caller's variable gets a dot too. So 'b' becomes 'b.' and
// the result is 'b.fvf'. A dot in a folder name, as in 'C:\a.b\c', does not count.
TEST_P(ChangeFileSuffixCase, ReplacesExtensionOfTheFileName)
{
    clsFVF fvf;
    QString file = GetParam().file;
    EXPECT_EQ(fvf.ChangeFileSuffix(file, GetParam().suffix), GetParam().result);
    EXPECT_EQ(file, GetParam().fileAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChangeFileSuffixCase,
    ::testing::Values(SuffixCase{QStringLiteral("C:\\a\\b.pdf"), QStringLiteral("fvf"), QStringLiteral("C:\\a\\b.fvf"),
                                 QStringLiteral("C:\\a\\b.pdf")},
                      SuffixCase{QStringLiteral("b"), QStringLiteral("fvf"), QStringLiteral("b.fvf"), QStringLiteral("b.")},
                      SuffixCase{QStringLiteral("a.b.c"), QStringLiteral("d"), QStringLiteral("a.b.d"), QStringLiteral("a.b.c")},
                      SuffixCase{QStringLiteral("/home/u/.local/share/Form"), QStringLiteral("fvt"),
                                 QStringLiteral("/home/u/.local/share/Form.fvt"), QStringLiteral("/home/u/.local/share/Form.")},
                      SuffixCase{QStringLiteral("C:\\a.b\\c"), QStringLiteral("pdf"), QStringLiteral("C:\\a.b\\c.pdf"),
                                 QStringLiteral("C:\\a.b\\c.")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.file); });

// name is what ChangePath leaves in its out-parameter. The test sets it to 'vorher' first, so each
// row proves it is overwritten.
struct ChangePathCase {
    QString source;
    QString dest;
    QString result;
    QString name;
};

class ChangePathTable : public ::testing::TestWithParam<ChangePathCase> {};

// ChangePath joins dest and the source's file name, adding '/' only when dest lacks one. For
// example, 'C:\a\b.pdf' moved to '/dst' gives '/dst/b.pdf'. The source may use '\', '/' or no
// separator at all.
TEST_P(ChangePathTable, MovesFileNameIntoFolder)
{
    clsFVF fvf;
    QString name = QStringLiteral("vorher");
    EXPECT_EQ(fvf.ChangePath(GetParam().source, GetParam().dest, name), GetParam().result);
    EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChangePathTable,
    ::testing::Values(ChangePathCase{QStringLiteral("/src/b.pdf"), QStringLiteral("/dst"), QStringLiteral("/dst/b.pdf"),
                                     QStringLiteral("b.pdf")},
                      ChangePathCase{QStringLiteral("/src/b.pdf"), QStringLiteral("/dst/"), QStringLiteral("/dst/b.pdf"),
                                     QStringLiteral("b.pdf")},
                      ChangePathCase{QStringLiteral("C:\\a\\b.pdf"), QStringLiteral("/dst"), QStringLiteral("/dst/b.pdf"),
                                     QStringLiteral("b.pdf")},
                      ChangePathCase{QStringLiteral("b.pdf"), QStringLiteral("/dst"), QStringLiteral("/dst/b.pdf"),
                                     QStringLiteral("b.pdf")}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.source), "to", fvtest::spelled(info.param.dest)); });

// --- texts --------------------------------------------------------------------

struct ReplaceCase {
    QString source, find, replace, result;
    // replacements is how many times the Progress hook's chunkCopied is expected to be called.
    int replacements;
};

class ReplaceAllCase : public ::testing::TestWithParam<ReplaceCase> {};

// ReplaceAll scans left to right and resumes after the inserted text. So 'aaa' with 'a' replaced
// by 'aa' makes three replacements and six a's, rather than looping forever. In 'aaaa', 'aa'
// matches only at positions 0 and 2, which gives 'bb'. The search is case-sensitive. An empty
// find, or a find equal to its replacement, changes nothing and raises no ticks.
TEST_P(ReplaceAllCase, ReplacesLeftToRightWithoutRescanningInsertedText)
{
    clsFVF fvf;
    // Counts the chunkCopied calls; setProgress is handed the address of this local, which lives
    // until the test ends.
    struct Ticks final : clsFVF::Progress {
        void chunkCopied() override { ++count; }
        int count = 0;
    } ticks;
    fvf.setProgress(&ticks);
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(fvf.ReplaceAll(c.source, c.find, c.replace), c.result);
    EXPECT_EQ(ticks.count, c.replacements);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceAllCase,
    ::testing::Values(ReplaceCase{QStringLiteral("x;y;z"), QStringLiteral(";"), QStringLiteral("::"), QStringLiteral("x::y::z"), 2},
                      ReplaceCase{QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa"), QStringLiteral("aaaaaa"), 3},
                      ReplaceCase{QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("abc"), 0},
                      ReplaceCase{QStringLiteral("abc"), QString(), QStringLiteral("x"), QStringLiteral("abc"), 0},
                      ReplaceCase{QStringLiteral("abc"), QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("abc"), 0},
                      ReplaceCase{QStringLiteral("%a%b%"), QStringLiteral("%"), QString(), QStringLiteral("ab"), 3},
                      ReplaceCase{QStringLiteral("aaaa"), QStringLiteral("aa"), QStringLiteral("b"), QStringLiteral("bb"), 2}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.source, info.param.find); });

struct RecordCase {
    QString source;
    // Field numbers start at 1; 0, negative numbers and numbers past the last field select
    // nothing.
    qint32 recNo;
    QString sep;
    QString field;
    QString afterSet; // with "X" in field recNo
};

class StringRecord : public ::testing::TestWithParam<RecordCase> {};

// GetStringRecord returns the text between the separators around field recNo, or an empty string
// when the field is empty or out of range. SetStringRecord returns the source unchanged for
// out-of-range numbers, but fills an empty field in place, as in 'a||c' giving 'a|X|c'. Separators
// may be longer than one character, such as '<>'. An empty source counts as one empty field, so
// setting field 1 gives just 'X'.
TEST_P(StringRecord, GetAndSetAddressTheSameField)
{
    clsFVF fvf;
    const RecordCase& c = GetParam();
    EXPECT_EQ(fvf.GetStringRecord(c.source, c.recNo, c.sep), c.field);
    EXPECT_EQ(fvf.SetStringRecord(c.source, c.recNo, QStringLiteral("X"), c.sep), c.afterSet);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StringRecord,
    ::testing::Values(RecordCase{QStringLiteral("a|b|c"), 1, QStringLiteral("|"), QStringLiteral("a"), QStringLiteral("X|b|c")},
                      RecordCase{QStringLiteral("a|b|c"), 2, QStringLiteral("|"), QStringLiteral("b"), QStringLiteral("a|X|c")},
                      RecordCase{QStringLiteral("a|b|c"), 3, QStringLiteral("|"), QStringLiteral("c"), QStringLiteral("a|b|X")},
                      RecordCase{QStringLiteral("a|b|c"), 4, QStringLiteral("|"), QString(), QStringLiteral("a|b|c")},
                      RecordCase{QStringLiteral("a|b|c"), 0, QStringLiteral("|"), QString(), QStringLiteral("a|b|c")},
                      RecordCase{QStringLiteral("a|b|c"), -1, QStringLiteral("|"), QString(), QStringLiteral("a|b|c")},
                      RecordCase{QStringLiteral("a||c"), 2, QStringLiteral("|"), QString(), QStringLiteral("a|X|c")},
                      RecordCase{QStringLiteral("a|b|"), 3, QStringLiteral("|"), QString(), QStringLiteral("a|b|X")},
                      RecordCase{QStringLiteral("eins<>zwei<>drei"), 2, QStringLiteral("<>"), QStringLiteral("zwei"),
                                 QStringLiteral("eins<>X<>drei")},
                      RecordCase{QString(), 1, QStringLiteral(";"), QString(), QStringLiteral("X")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.source, "recNo", info.param.recNo); });

// Only the pair CR LF becomes a blank; a lone LF or CR stays as it is. So the two CR LF pairs at
// the end give two blanks.
TEST(RemoveLineEnd, OnlyCrLfPairsBecomeOneBlank)
{
    clsFVF fvf;
    EXPECT_EQ(fvf.RemoveLineEnd(QStringLiteral("a\r\nb\nc\rd\r\n\r\n")), QStringLiteral("a b\nc\rd  "));
}

struct TokenCase {
    const char* name;
    // A null separator leaves the tokenizer's default in place; the EmptyRecords row and the reset
    // test show that default to be ';'.
    QString text;
    QString separator;
    QStringList records;
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

// The loop also stops one record past the expected count, so a tokenizer that never reports ready
// fails the test instead of hanging it. A trailing separator adds no empty last record, but
// leading or doubled separators do. After Ready, NextRecord keeps returning an empty string.
TEST_P(Tokenizer, YieldsRecordsUntilReady)
{
    clsFVF fvf;
    const TokenCase& c = GetParam();
    if (!c.separator.isNull())
        fvf.SplitText_Separator(c.separator);
    fvf.SplitText_SetString(c.text);
    QStringList seen;
    while (!fvf.SplitText_Ready() && seen.size() <= c.records.size())
        seen << fvf.SplitText_NextRecord();
    EXPECT_EQ(seen, c.records);
    EXPECT_TRUE(fvf.SplitText_Ready());
    EXPECT_EQ(fvf.SplitText_NextRecord(), QString());
}

// In LongSeparatorExactCase, 'AB' does not split because matching is case-sensitive, and the final
// 'ab' ends the text without an empty record. An empty separator returns the whole rest of the
// text as one record.
INSTANTIATE_TEST_SUITE_P(
    Texts, Tokenizer,
    ::testing::Values(TokenCase{"TrailingSeparator", QStringLiteral("a;b;"), QString(), {QStringLiteral("a"), QStringLiteral("b")}},
                      TokenCase{"SingleRecord", QStringLiteral("a"), QString(), {QStringLiteral("a")}},
                      TokenCase{"EmptyText", QString(), QString(), {}},
                      TokenCase{"EmptyRecords", QStringLiteral(";;x"), QString(), {QString(), QString(), QStringLiteral("x")}},
                      TokenCase{"LongSeparatorExactCase", QStringLiteral("1ab2AB3ab"), QStringLiteral("ab"),
                                {QStringLiteral("1"), QStringLiteral("2AB3")}},
                      TokenCase{"EmptySeparatorGivesRest", QStringLiteral("a;b"), QStringLiteral(""), {QStringLiteral("a;b")}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text whose width equals the given width comes back whole. Otherwise the result is the longest
// prefix that is strictly narrower than the width.
TEST(CutText, ShortensToTheLongestPrefixNarrowerThanWidth)
{
    clsFVF fvf;
    const QFont font;
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Formularverwaltung f\u00fcr B\u00fcros");
    const int full = metrics.horizontalAdvance(text);
    EXPECT_EQ(fvf.CutText(font, text, full), text);

    // Half the full advance forces a cut somewhere inside the text.
    const int width = full / 2;
    const QString cut = fvf.CutText(font, text, width);
    ASSERT_TRUE(text.startsWith(cut));
    ASSERT_LT(cut.size(), text.size());
    EXPECT_LT(metrics.horizontalAdvance(cut), width);
    // The prefix that is one character longer reaches the width, so the returned prefix is the
    // longest one that fits.
    EXPECT_GE(metrics.horizontalAdvance(text.left(cut.size() + 1)), width);

    // Not even the first character fits: the text comes back whole.
    EXPECT_EQ(fvf.CutText(font, text, 1), text);
}

// StayOnTop is checked only through the window's flags; the window is never shown.
TEST(StayOnTop, SetsTheStayOnTopFlag)
{
    clsFVF fvf;
    QWindow window;
    fvf.StayOnTop(&window);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
}

// --- files --------------------------------------------------------------------

class FVFFiles : public fvtest::EnvironmentTest {
protected:
    // Calling ResetFVF after the environment is set up gives each test a fresh shared FVF(), so
    // files registered in one test do not count in the next.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        ResetFVF();
    }
    // A local instance, separate from the shared FVF(); the tests that need the shared one call
    // FVF() instead.
    clsFVF fvf;
};

struct ExistsCase {
    const char* name;
    QString relative; // below the root; a leading quote adds quotes around the full path
    bool quoted;
    bool exists;
};

class FileExistsCase : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<ExistsCase> {};

// Folder 'd' holds an ordinary file, a hidden file, a file with brackets in its name and a folder
// named like a PDF. Folder 'h' holds only a hidden PDF, and folder 'l' only a symlink to the
// ordinary file. FileExists counts ordinary, visible files that are not links, and it matches
// names case-sensitively.
TEST_P(FileExistsCase, FindsOrdinaryFilesAndPatterns)
{
    writeFile(QStringLiteral("d/Form.pdf"), "x");
    writeFile(QStringLiteral("d/.versteckt"), "x");
    writeFile(QStringLiteral("h/.nur.pdf"), "x");
    writeFile(QStringLiteral("d/[1].txt"), "x");
    QDir().mkpath(path(QStringLiteral("d/ordner.pdf")));
    QDir().mkpath(path(QStringLiteral("l")));
    // The link must exist, or the row that matches only a link would pass without testing
    // anything.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("d/Form.pdf"))).constData(),
                        QFile::encodeName(path(QStringLiteral("l/Verweis.pdf"))).constData()),
              0);
    clsFVF fvf;
    // An empty relative path stays a null name instead of becoming the root folder, so the Empty
    // row calls FileExists with an empty string.
    QString name = GetParam().relative.isEmpty() ? QString() : path(GetParam().relative);
    if (GetParam().quoted)
        name = QLatin1Char('"') + name + QLatin1Char('"');
    EXPECT_EQ(fvf.FileExists(name), GetParam().exists);
}

// '*' and '?' are wildcards, but '[' is an ordinary character: 'd/[1].*' finds '[1].txt'. A
// pattern whose only matches are hidden files or links, or whose folder is missing, gives false.
INSTANTIATE_TEST_SUITE_P(
    Names, FileExistsCase,
    ::testing::Values(ExistsCase {"PlainFile", QStringLiteral("d/Form.pdf"), false, true},
                      ExistsCase {"QuotedFile", QStringLiteral("d/Form.pdf"), true, true},
                      ExistsCase {"OtherCase", QStringLiteral("d/form.pdf"), false, false},
                      ExistsCase {"Missing", QStringLiteral("d/fehlt.pdf"), false, false},
                      ExistsCase {"HiddenFile", QStringLiteral("d/.versteckt"), false, false},
                      ExistsCase {"Folder", QStringLiteral("d/ordner.pdf"), false, false},
                      ExistsCase {"StarPattern", QStringLiteral("d/*.pdf"), false, true},
                      ExistsCase {"StarDotStar", QStringLiteral("d/*.*"), false, true},
                      ExistsCase {"QuestionPattern", QStringLiteral("d/F?rm.pdf"), false, true},
                      ExistsCase {"PatternWithoutMatch", QStringLiteral("d/*.fvf"), false, false},
                      ExistsCase {"PatternMatchingOnlyHidden", QStringLiteral("h/*.pdf"), false, false},
                      ExistsCase {"PatternMatchingOnlyALink", QStringLiteral("l/*.pdf"), false, false},
                      ExistsCase {"BracketIsLiteral", QStringLiteral("d/[1].*"), false, true},
                      ExistsCase {"PatternInMissingFolder", QStringLiteral("x/*.pdf"), false, false},
                      ExistsCase {"Empty", QString(), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// getLOF gives the size in bytes, 0 for an empty file and -1 for a missing one. writeFile returns
// the full path it wrote to.
TEST_F(FVFFiles, GetLofGivesLengthOrMinusOne)
{
    EXPECT_EQ(fvf.getLOF(writeFile(QStringLiteral("f.bin"), "12345")), 5);
    EXPECT_EQ(fvf.getLOF(writeFile(QStringLiteral("leer.bin"), QByteArray())), 0);
    EXPECT_EQ(fvf.getLOF(path(QStringLiteral("fehlt.bin"))), -1);
}

// Only regular, visible files directly inside the folder are deleted. The subfolder is not entered
// and '.keep' stays. The symlink stays a link, so its target outside the folder survives, and the
// FIFO is left in place.
TEST_F(FVFFiles, DeleteFilesInPathParDeletesOnlyOrdinaryFilesOfThatFolder)
{
    writeFile(QStringLiteral("t/a.tmp"), "x");
    writeFile(QStringLiteral("t/b"), "x");
    writeFile(QStringLiteral("t/.keep"), "x");
    writeFile(QStringLiteral("t/sub/c.tmp"), "x");
    // Entries someone sharing the folder may have put there are not its files.
    const QString victim = writeFile(QStringLiteral("fremd.txt"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path(QStringLiteral("t/link.tmp"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("t/pipe.tmp"))).constData(), 0660), 0);
    fvf.DeleteFilesInPathPar(path(QStringLiteral("t")) + QLatin1Char('/'));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("t/a.tmp"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("t/b"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/.keep"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/sub/c.tmp"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("t/link.tmp"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/pipe.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(victim));

    // A blank path and a missing folder must both return quietly; any exception here fails the
    // test.
    fvf.DeleteFilesInPathPar(QStringLiteral("   "));
    fvf.DeleteFilesInPathPar(path(QStringLiteral("fehlt")));
}

// DeleteFilesInPath takes no argument and works on the global TempPath. That value is swapped here
// and put back right after the call, so later tests see the original.
TEST_F(FVFFiles, DeleteFilesInPathUsesTheProgramTempFolder)
{
    const QString saved = TempPath;
    TempPath = path(QStringLiteral("progtemp"));
    writeFile(QStringLiteral("progtemp/x.tmp"), "x");
    fvf.DeleteFilesInPath();
    TempPath = saved;
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("progtemp/x.tmp"))));
}

struct ParameterCase {
    const char* name;
    QByteArray content;
    QString parameter;
    // expected is what GetFromParameterFile should return; 'Vorgabe' marks the default coming
    // back.
    QString expected;
};

class ParameterFile : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<ParameterCase> {};

// The file is written under 'program/', but GetFromParameterFile gets only its name, so it must
// look the name up in that folder. The first argument is the value returned when no line matches.
TEST_P(ParameterFile, ValueOfFirstMatchingLineOrDefault)
{
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), GetParam().content);
    clsFVF fvf;
    EXPECT_EQ(fvf.GetFromParameterFile(QStringLiteral("Vorgabe"), GetParam().parameter,
                                       QStringLiteral("ferrovantconfig.txt")),
              GetParam().expected);
}

// Parameter names match without regard to case. The value is trimmed and ends at a second '='.
// Lines starting with '#' or '//' are skipped, and so is 'N=', rather than matching with an empty
// value. Lines may end in CR, LF or CR LF, the last line may have no end, and bytes are read as
// Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Files, ParameterFile,
    ::testing::Values(
        ParameterCase{"SecondEqualsEndsValue", "Name = a=b\r\n", QStringLiteral("Name"), QStringLiteral("a")},
        ParameterCase{"NameWithoutRegardToCase", "fvprogramdatapath= /daten \r\n", QStringLiteral("FVProgramDataPath"),
                      QStringLiteral("/daten")},
        ParameterCase{"CommentsAreSkipped", "#Name=x\r\n//Name=y\r\nName=z\r\n", QStringLiteral("Name"), QStringLiteral("z")},
        ParameterCase{"FirstMatchWins", "Name=1\r\nName=2\r\n", QStringLiteral("Name"), QStringLiteral("1")},
        ParameterCase{"LineWithoutEqualsIsSkipped", "irgendwas\r\nName=ok\r\n", QStringLiteral("Name"), QStringLiteral("ok")},
        ParameterCase{"ShortLinesAreSkipped", "N=\r\nN=1\r\n", QStringLiteral("N"), QStringLiteral("1")},
        ParameterCase{"CarriageReturnOnly", "A=1\rName=cr\rB=2", QStringLiteral("Name"), QStringLiteral("cr")},
        ParameterCase{"LineFeedOnly", "A=1\nName=lf\n", QStringLiteral("Name"), QStringLiteral("lf")},
        ParameterCase{"LastLineWithoutEnd", "A=1\r\nName=ende", QStringLiteral("Name"), QStringLiteral("ende")},
        ParameterCase{"Windows1252Value", "Name=M\xfcller\r\n", QStringLiteral("Name"), QStringLiteral("M\u00fcller")},
        ParameterCase{"NoMatchGivesDefault", "Andere=1\r\n", QStringLiteral("Name"), QStringLiteral("Vorgabe")},
        ParameterCase{"EmptyFileGivesDefault", "", QStringLiteral("Name"), QStringLiteral("Vorgabe")}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing parameter file gives the default rather than an error.
TEST_F(FVFFiles, ParameterFileMissingGivesDefault)
{
    EXPECT_EQ(fvf.GetFromParameterFile(QStringLiteral("Vorgabe"), QStringLiteral("Name"), QStringLiteral("fehlt.txt")),
              QStringLiteral("Vorgabe"));
}

// The 200000-character line ends in CR, and the next line starts with LF. Those two must form one
// line end, not an empty line, for 'Name' to be found. The second call checks that the long value
// comes back whole, not cut at a read boundary. Both calls pass a null default.
TEST_F(FVFFiles, ParameterFileLineLongerThanAReadChunkIsRead)
{
    const QByteArray filler = "Lang=" + QByteArray(200000, 'x') + "\r";
    writeFile(QStringLiteral("program/p.txt"), filler + "\nName=nach\r\n");
    EXPECT_EQ(fvf.GetFromParameterFile(QString(), QStringLiteral("Name"), QStringLiteral("p.txt")), QStringLiteral("nach"));
    EXPECT_EQ(fvf.GetFromParameterFile(QString(), QStringLiteral("Lang"), QStringLiteral("p.txt")).size(), 200000);
}

// --- temporary files ----------------------------------------------------------

TEST_F(FVFFiles, TempFilesAreEmptyRegisteredAndInThePrivateRunFolder)
{
    // After ResetFVF in SetUp the shared list is empty, so these two files give a count of exactly
    // 2.
    const QString first = FVF().CreateTempFileAuto();
    const QString second = FVF().CreateTempFileAutoPrefix(QStringLiteral("~2r"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(FVF().TempFileListCount(), 2);

    // The run folder sits directly in the platform temp folder, and its mode must be 0700, so only
    // the owner can enter it.
    const QString folder = FVF().RunTempFolder();
    EXPECT_EQ(QFileInfo(first).absolutePath(), folder);
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(platform::Folders::tempFolder()).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Names are the prefix, upper-case hex digits and '.tmp'; the automatic prefix is '~1r'. Each
    // file is created empty.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^~1r[0-9A-F]+\\.tmp$")).match(QFileInfo(first).fileName()).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^~2r[0-9A-F]+\\.tmp$")).match(QFileInfo(second).fileName()).hasMatch());
    EXPECT_EQ(QFileInfo(first).size(), 0);
}

// CreateTempFile in a given folder keeps only the first three characters of the prefix, so
// 'abcdef' becomes 'abc'. It creates the file but does not register it, and it returns an empty
// string for a missing folder.
TEST_F(FVFFiles, CreateTempFileInAFolderIsNotRegisteredAndFailsForMissingFolder)
{
    const QString file = fvf.CreateTempFile(root(), QStringLiteral("abcdef"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^abc[0-9A-F]+\\.tmp$")).match(QFileInfo(file).fileName()).hasMatch());
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(fvf.TempFileListCount(), 0);
    EXPECT_EQ(fvf.CreateTempFile(path(QStringLiteral("fehlt"))), QString());
}

// 300 files in one run must get 300 different names, and none of them may be empty.
TEST_F(FVFFiles, TempFileNamesStayUniqueOverManyFiles)
{
    QSet<QString> names;
    for (int i = 0; i < 300; ++i)
        names.insert(fvf.CreateTempFileAuto());
    EXPECT_EQ(names.size(), 300);
    EXPECT_FALSE(names.contains(QString()));
}

// Paths are compared without regard to case, so the two spellings of one path count once.
// TempFileListClear only forgets entries; the sweep test shows that their files remain on disk.
TEST_F(FVFFiles, TempFileListAddIgnoresCase)
{
    fvf.TempFileListAdd(QStringLiteral("C:\\T\\X.TMP"));
    fvf.TempFileListAdd(QStringLiteral("c:\\t\\x.tmp"));
    EXPECT_EQ(fvf.TempFileListCount(), 1);
    fvf.TempFileListAdd(QStringLiteral("c:\\t\\y.tmp"));
    EXPECT_EQ(fvf.TempFileListCount(), 2);
    fvf.TempFileListClear();
    EXPECT_EQ(fvf.TempFileListCount(), 0);
}

// TempFileListRemoveFile deletes the file and then drops its entry. A registered path that was
// never created cannot be deleted, so it stays in the list.
TEST_F(FVFFiles, TempFileListRemoveFileDeletesAndUnregistersOnlyWhenDeleted)
{
    const QString file = fvf.CreateTempFileAuto();
    fvf.TempFileListAdd(path(QStringLiteral("nie-angelegt.tmp")));
    ASSERT_EQ(fvf.TempFileListCount(), 2);
    fvf.TempFileListRemoveFile(file);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(fvf.TempFileListCount(), 1);
    fvf.TempFileListRemoveFile(path(QStringLiteral("nie-angelegt.tmp")));
    EXPECT_EQ(fvf.TempFileListCount(), 1);
}

// TempFileListRemoveFiles deletes every file still registered, wherever it lies. In the run folder
// it also deletes unregistered files named with the prefix and '.tmp', and then it empties the
// list. Files with another prefix or suffix, and a file of the same form in the system temp
// folder, are not touched.
TEST_F(FVFFiles, EndOfRunSweepDeletesRegisteredAndPrefixedFilesOfTheRunFolderOnly)
{
    const QString registered = fvf.CreateTempFileAuto();
    const QString picture = fvf.CreateTempFileAutoPrefix(QStringLiteral("~2r"));
    const QString folder = fvf.RunTempFolder();
    const QString registeredElsewhere = writeFile(QStringLiteral("daten/arbeitskopie.pdf"), "x");
    fvf.TempFileListAdd(registeredElsewhere);
    fvf.TempFileListClear(); // forgotten files are still swept by prefix
    fvf.TempFileListAdd(registeredElsewhere);

    // Never registered, but its name has the '~1r', hex and '.tmp' form, so the sweep must find it
    // by name alone.
    const QString leftover = folder + QStringLiteral("/~1rBEEF.tmp");
    const QString otherInFolder = folder + QStringLiteral("/notiz.txt");
    const QString otherSuffix = folder + QStringLiteral("/~1rBEEF.pdf");
    const QString sameNameInSystemTemp = platform::Folders::tempFolder() + QStringLiteral("/~1rABCD.tmp");
    // Each QFile closes when the loop body ends, leaving four empty files.
    for (const QString& f : {leftover, otherInFolder, otherSuffix, sameNameInSystemTemp}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    fvf.TempFileListRemoveFiles(QStringLiteral("~1r"));
    EXPECT_EQ(fvf.TempFileListCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(registered));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(registeredElsewhere));
    EXPECT_TRUE(QFileInfo::exists(picture));
    EXPECT_TRUE(QFileInfo::exists(otherInFolder));
    EXPECT_TRUE(QFileInfo::exists(otherSuffix));
    EXPECT_TRUE(QFileInfo::exists(sameNameInSystemTemp));

    // A second sweep with '~2r' removes the file that was unregistered by the clear, and still
    // leaves the unrelated note.
    fvf.TempFileListRemoveFiles(QStringLiteral("~2r"));
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_TRUE(QFileInfo::exists(otherInFolder));
}

// RemoveRunTempFolder removes the run folder only when it is empty, so the first call leaves the
// remaining temp file alone. After the sweep the folder goes, and the next CreateTempFileAuto
// makes a run folder again.
TEST_F(FVFFiles, RunFolderIsRemovedOnlyWhenEmptyAndMadeAnewWhenNeeded)
{
    const QString file = fvf.CreateTempFileAuto();
    const QString folder = fvf.RunTempFolder();
    RemoveRunTempFolder();
    EXPECT_TRUE(QFileInfo::exists(file));

    fvf.TempFileListRemoveFiles(QStringLiteral("~1r"));
    RemoveRunTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QString again = fvf.CreateTempFileAuto();
    EXPECT_TRUE(QFileInfo(again).isFile());
}

// Once the run folder's permissions go beyond the owner, RunTempFolder no longer returns it and
// hands out another, non-empty path instead.
TEST_F(FVFFiles, RunFolderThatWasOpenedToOthersIsNotUsedAgain)
{
    const QString folder = fvf.RunTempFolder();
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    const QString next = fvf.RunTempFolder();
    EXPECT_NE(next, folder);
    EXPECT_FALSE(next.isEmpty());
}

// ResetFVF replaces the shared instance without destroying the old one. The old pointer still
// reports its one file, while the new instance has an empty list and the default ';' separator
// again.
TEST_F(FVFFiles, ResetGivesAFreshSharedInstanceAndKeepsTheOldOneAlive)
{
    clsFVF* before = &FVF();
    FVF().CreateTempFileAuto();
    FVF().SplitText_Separator(QStringLiteral("|"));
    ResetFVF();
    EXPECT_NE(&FVF(), before);
    EXPECT_EQ(FVF().TempFileListCount(), 0);
    FVF().SplitText_SetString(QStringLiteral("a;b"));
    EXPECT_EQ(FVF().SplitText_NextRecord(), QStringLiteral("a"));
    EXPECT_EQ(before->TempFileListCount(), 1);
}

// The default progress() processes pending events, so the lambda queued to the application runs
// during the call.
TEST(ProgressHook, DefaultLetsPendingEventsRun)
{
    clsFVF fvf;
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    fvf.progress();
    EXPECT_TRUE(ran);
}

} // namespace

} // namespace cls_fvf_test
