// The recent files of the File menu: the list's rules as data, the store, and
// the menu entries of the real main window.
#include "MainWindowFixture.h"

#include "mainwindow/RecentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "support/CasePrinter.h"
#include "support/RunEndOnSignal.h"
#include "support/ScopedWriteFailure.h"

#include <QAction>
#include <QtEndian>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>

namespace fvtest::recent_files_test {
namespace {

// --- the list ----------------------------------------------------------------------------

class RecentFilesList : public EnvironmentTest {
protected:
    // Writes a one-byte file and returns its path, so each entry handed to the list exists on
    // disk.
    QString file(const QString& name) { return writeFile(name, "x"); }
};

TEST_F(RecentFilesList, TheEleventhFileDropsTheOldest)
{
    QStringList list;
    for (int i = 1; i <= 11; ++i)
        RecentFiles::Add(list, file(QStringLiteral("f%1.pdf").arg(i)));
    // Eleven different files leave ten entries. The newest is at index 0, and f1, the first one
    // added, has fallen off the end, so f2 is last.
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), path(QStringLiteral("f11.pdf")));
    EXPECT_EQ(list.last(), path(QStringLiteral("f2.pdf")));
}

TEST_F(RecentFilesList, NamesThatDifferInCaseAreTwoFiles)
{
    QStringList list;
    RecentFiles::Add(list, file(QStringLiteral("Antrag.pdf")));
    RecentFiles::Add(list, file(QStringLiteral("antrag.pdf")));
    // The second Add goes on top. Its name differs only in case, so it neither replaces the first
    // entry nor merges with it.
    EXPECT_EQ(list, (QStringList {path(QStringLiteral("antrag.pdf")), path(QStringLiteral("Antrag.pdf"))}));
}

TEST_F(RecentFilesList, ALinkAndItsTargetAreOneEntryThatMovesUpWithItsOwnSpelling)
{
    const QString target = file(QStringLiteral("ziel.pdf"));
    const QString link = path(QStringLiteral("verweis.pdf"));
    ASSERT_TRUE(QFile::link(target, link));
    QStringList list;
    RecentFiles::Add(list, target);
    RecentFiles::Add(list, file(QStringLiteral("b.pdf")));
    RecentFiles::Add(list, file(QStringLiteral("c.pdf")));
    RecentFiles::Add(list, link);
    // Adding the link finds the target's entry, since both lead to one file. That entry moves to
    // the top but keeps the path it was stored under, so the list shows target, not link, and
    // holds three entries, not four.
    EXPECT_EQ(list, (QStringList {target, path(QStringLiteral("c.pdf")), path(QStringLiteral("b.pdf"))}));
    // A missing file compares by its clean absolute path.
    RecentFiles::Add(list, path(QStringLiteral("weg.pdf")));
    // Neither spelling exists on disk. x/../weg.pdf cleans to the same absolute path as weg.pdf,
    // so this Add moves that entry instead of adding one, and the size stays at 4 (target, c, b,
    // weg).
    RecentFiles::Add(list, path(QStringLiteral("x/../weg.pdf")));
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.first(), path(QStringLiteral("weg.pdf")));
}

TEST_F(RecentFilesList, FindMovesTheEntryUpAndKeepsTheOthersInOrder)
{
    QStringList list = {file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf")), file(QStringLiteral("c.pdf")),
                        file(QStringLiteral("d.pdf"))};
    // Find reports a hit and lifts c to the top; a, b and d keep their order behind it.
    EXPECT_TRUE(RecentFiles::Find(list, path(QStringLiteral("c.pdf"))));
    EXPECT_EQ(list, (QStringList {path(QStringLiteral("c.pdf")), path(QStringLiteral("a.pdf")),
                                  path(QStringLiteral("b.pdf")), path(QStringLiteral("d.pdf"))}));
    // A path that is not in the list gives false.
    EXPECT_FALSE(RecentFiles::Find(list, path(QStringLiteral("e.pdf"))));
    RecentFiles::Remove(list, 4);
    RecentFiles::Remove(list, 0);
    // Three removes take only one entry, since the size goes from 4 to 3. Each call whose index
    // falls outside the list leaves the list unchanged.
    RecentFiles::Remove(list, 4);
    EXPECT_EQ(list.size(), 3);
    // An empty path is not added.
    RecentFiles::Add(list, QString());
    EXPECT_EQ(list.size(), 3);
}

TEST(RecentFilesCaption, DoublesTheAmpersandOfThePath)
{
    // The caption is "&", the number, a space and the path. Each "&" in the path is doubled, so
    // the menu does not take it as a mnemonic marker; only the leading one marks the number.
    EXPECT_EQ(RecentFiles::Caption(1, QStringLiteral("/a&b/Müller & Co.pdf")),
              QStringLiteral("&1 /a&&b/Müller && Co.pdf"));
    // Numbers past 9 are written in full: 10 gives "&10".
    EXPECT_EQ(RecentFiles::Caption(10, QStringLiteral("/x.pdf")), QStringLiteral("&10 /x.pdf"));
}

// --- the store's bytes -----------------------------------------------------------------------

QByteArray text(qint32 length, const QByteArray& bytes)
{
    // Each stored text is a four-byte little-endian length followed by that many bytes. The length
    // is a separate argument so the damage cases can give lengths that disagree with the bytes,
    // such as -1, or 20 with three bytes.
    char le[4];
    qToLittleEndian(length, le);
    return QByteArray(le, 4) + bytes;
}

TEST(RecentFilesStore, TenTextsComeBackAsWritten)
{
    // One entry is empty and one has leading and trailing spaces, so the round trip must keep both
    // as they are.
    const QStringList list = {QStringLiteral("/a/ü.pdf"), QString(), QStringLiteral(" /b/c d.fvf ")};
    const QByteArray bytes = RecentFiles::Encode(list);
    // The length counts UTF-8 bytes, not characters: ü takes two, so the eight characters of
    // "/a/ü.pdf" give 9.
    EXPECT_EQ(bytes.left(4 + 9), text(9, "/a/\xc3\xbc.pdf"));
    QStringList read;
    ASSERT_TRUE(RecentFiles::Decode(bytes, &read));
    // Decoding always gives ten texts, whatever the encoded list's size: the three written come
    // first and empty texts fill the rest.
    ASSERT_EQ(read.size(), 10);
    EXPECT_EQ(read.mid(0, 3), list);
    EXPECT_EQ(read.mid(3), QStringList(7, QString()));
}

// One damaged store: name becomes the case's test name through the generator at the end of the
// instantiation.
struct DamageCase {
    const char* name;
    QByteArray bytes;
};

class RecentFilesDamagedStore : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RecentFilesDamagedStore, GivesAnEmptyList)
{
    // The list starts non-empty, so the test can see that a failed Decode clears it rather than
    // leaving the old contents.
    QStringList read = {QStringLiteral("alt")};
    EXPECT_FALSE(RecentFiles::Decode(GetParam().bytes, &read));
    EXPECT_TRUE(read.isEmpty());
}

QByteArray nineEmpty()
{
    // Nine empty texts, one short of the ten a store holds. The cases below append a bad tenth to
    // this.
    QByteArray b;
    for (int i = 0; i < 9; ++i)
        b += text(0, {});
    return b;
}

// Cases: no bytes; a valid store missing its last byte; only nine texts; a negative length; a
// 4097-byte text refused although all its bytes are there; a length of 20 with three bytes left; a
// valid store with one byte after it; and two texts whose bytes are not accepted as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Damage, RecentFilesDamagedStore,
    ::testing::Values(DamageCase {"Empty", {}},
                      DamageCase {"Truncated", RecentFiles::Encode({QStringLiteral("/a.pdf")}).chopped(1)},
                      DamageCase {"NineTexts", nineEmpty()},
                      DamageCase {"NegativeLength", nineEmpty() + text(-1, {})},
                      DamageCase {"TooLong", nineEmpty() + text(4097, QByteArray(4097, 'a'))},
                      DamageCase {"LengthPastTheEnd", nineEmpty() + text(20, "abc")},
                      DamageCase {"TrailingBytes", RecentFiles::Encode({}) + "x"},
                      DamageCase {"NotUtf8", nineEmpty() + text(2, "\xff\xfe")},
                      DamageCase {"Utf8CutShort", nineEmpty() + text(2, "a\xd2")}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// --- the menu of the main window -----------------------------------------------------------------

class RecentFilesMenu : public MainWindowTest {
protected:
    // The file the main window reads its list from at start and, as the tests below check, writes
    // again at closing.
    QString store() const { return DataPath + QStringLiteral("/Fvs/Ofl.rda"); }

    QString pdf(const QString& name)
    {
        // Creates the parent folders first, so names with a folder part, as in the click cases,
        // work.
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        EXPECT_TRUE(TestForms::write(TestForms::OnePage, p));
        return p;
    }

    // The ASSERT inside this helper only returns from the helper, not from the calling test.
    void writeStore(const QStringList& entries) { ASSERT_TRUE(platform::AtomicFile::writeAll(store(), RecentFiles::Encode(entries))); }

    static QStringList captions(mdfMain& w)
    {
        QStringList list;
        // mFiles(0) is the separator above the entries, so the count starts at 1 and stops at the
        // first index with no action.
        for (int i = 1; w.mFiles(i); ++i)
            list << w.mFiles(i)->text();
        return list;
    }
};

TEST_F(RecentFilesMenu, TheStoreComesBackInOrderWithoutBlanksAndIsWrittenAtClosing)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    const QString b = pdf(QStringLiteral("b.pdf"));
    // The same file twice collapses into its newer position.
    writeStore({a, QString(), QStringLiteral("   "), b, a});
    // The list the window loaded: the empty and blank entries are dropped, and the two a's leave
    // one entry.
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->RecentFilePaths(), (QStringList {a, b}));
    EXPECT_EQ(captions(*w), (QStringList {QStringLiteral("&1 ") + a, QStringLiteral("&2 ") + b}));
    ASSERT_NE(w->mFiles(0), nullptr);
    // The separator shows because the list has entries.
    EXPECT_TRUE(w->mFiles(0)->isVisible());
    ASSERT_TRUE(w->close());
    // Closing writes the cleaned list, so the store's blanks and duplicate are gone from disk too.
    EXPECT_EQ(readBytes(store()), RecentFiles::Encode({a, b}));
}

TEST_F(RecentFilesMenu, ATruncatedStoreGivesAnEmptyListAndIsReplacedAtClosing)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    writeStore({a});
    // Cutting three bytes makes the store undecodable, so the window starts with an empty list.
    QFile::resize(store(), QFileInfo(store()).size() - 3);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RecentFilePaths().isEmpty());
    EXPECT_FALSE(w->mFiles(0)->isVisible());
    ASSERT_TRUE(w->close());
    // Closing overwrites the damaged store with an empty list's encoding.
    EXPECT_EQ(readBytes(store()), RecentFiles::Encode({}));
}

TEST_F(RecentFilesMenu, AFullDiskAtClosingKeepsTheOldStore)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    writeStore({a});
    const QByteArray before = readBytes(store());
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ScriptedFilePicker picker;
    picker.choose(pdf(QStringLiteral("b.pdf")));
    // Opening b through the picker adds it to the list loaded from the store.
    w->msOpenDoc_Click();
    ASSERT_EQ(w->RecentFilePaths().size(), 2);
    {
        // The write of the store at closing fails while this object is in scope.
        platform::ScopedWriteFailure full(4);
        ASSERT_TRUE(w->close());
    }
    // The failed write leaves the earlier bytes in place.
    EXPECT_EQ(readBytes(store()), before);
    // No half-written file named like the store is left beside it, hidden ones included.
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Fvs")).entryList({QStringLiteral("Ofl*")}, QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("Ofl.rda")});
}

TEST_F(RecentFilesMenu, OpeningAndSavingPutTheFileOnTopAndTheEleventhFalls)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->mFiles(0)->isVisible()) << "no separator over an empty list";
    ScriptedFilePicker picker;
    for (int i = 1; i <= 11; ++i) {
        picker.choose(pdf(QStringLiteral("f%1.pdf").arg(i)));
        w->msOpenDoc_Click();
    }
    // Eleven opens, as in the list test: ten entries remain, numbered &1 to &10, with f11 on top
    // and f1 gone.
    ASSERT_EQ(captions(*w).size(), 10);
    EXPECT_EQ(captions(*w).first(), QStringLiteral("&1 ") + path(QStringLiteral("f11.pdf")));
    EXPECT_EQ(captions(*w).last(), QStringLiteral("&10 ") + path(QStringLiteral("f2.pdf")));

    // A form saved under a name of its own, then saved again there.
    click(*w, 0);
    const QString own = path(QStringLiteral("eigen.fvf"));
    picker.choose(own);
    // Saving under a new name puts that name on top; f2 falls out as the eleventh.
    w->msSaveDocAs_Click();
    ASSERT_EQ(w->CurrentDocFile(), own);
    EXPECT_EQ(w->RecentFilePaths().first(), own);
    picker.choose(pdf(QStringLiteral("f5.pdf")));
    // f5 is already in the list, so opening it moves that entry up instead of adding one.
    w->msOpenDoc_Click();
    EXPECT_EQ(w->RecentFilePaths().first(), path(QStringLiteral("f5.pdf")));
    QString reopen = own;
    w->LoadForm(reopen, false);
    // A plain save of a form loaded from own lifts own back to the top. The size stays 10, since
    // own was already listed.
    w->msSaveDoc_Click();
    EXPECT_EQ(w->RecentFilePaths().first(), own);
    EXPECT_EQ(w->RecentFilePaths().size(), 10);
}

// folder is the subfolder of the stored file: a digit, a name like the start argument, one with an
// umlaut, and one with an ampersand.
struct ClickCase {
    const char* name;
    const char* folder;
};

class RecentFileClick : public RecentFilesMenu, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(RecentFileClick, OpensTheStoredPathAsItIsAndKeepsItsPosition)
{
    writeDemo();
    const QString chosen = pdf(QString::fromUtf8(GetParam().folder) + QStringLiteral("/Antrag.pdf"));
    const QString other = pdf(QStringLiteral("anderes.pdf"));
    writeStore({other, chosen});
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->RecentFilePaths(), (QStringList {other, chosen}));
    // Index 2 is the second entry, chosen, since index 0 is the separator.
    w->mFiles(2)->trigger();
    EXPECT_TRUE(prompt.shown().isEmpty());
    // The path is opened exactly as stored, whatever its folder name looks like.
    EXPECT_EQ(w->PDFqmb()->docLastFileName(), chosen);
    // A click on an entry does not move it up: the order stays as stored.
    EXPECT_EQ(w->RecentFilePaths(), (QStringList {other, chosen}));
    QString caption = chosen;
    // The caption still doubles each "&" of the path, as in the caption test.
    EXPECT_EQ(w->mFiles(2)->text(), QStringLiteral("&2 ") + caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    ASSERT_TRUE(w->close());
    QStringList stored;
    ASSERT_TRUE(RecentFiles::Decode(readBytes(store()), &stored));
    // Only the first two texts are compared, because Decode fills up to ten.
    EXPECT_EQ(stored.mid(0, 2), (QStringList {other, chosen}));
}

INSTANTIATE_TEST_SUITE_P(Paths, RecentFileClick,
                         ::testing::Values(ClickCase {"One", "1"}, ClickCase {"SwitchLike", "x/IDH~1~"},
                                           ClickCase {"Umlaut", "Müller"}, ClickCase {"Ampersand", "A&B"}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(RecentFilesMenu, AMissingFileIsRemovedWithAMessageAndTheLastOneHidesTheSeparator)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    const QString gone = pdf(QStringLiteral("weg.pdf"));
    writeStore({gone, a});
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The file is removed after start, so the list still holds it when it is clicked.
    ASSERT_TRUE(QFile::remove(gone));
    w->mFiles(1)->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Die Datei\r\n\r\n") + gone + QStringLiteral("\r\n\r\nexistiert nicht mehr an der angegebenen Stelle."));
    EXPECT_EQ(prompt.shown().first().icon(), platform::vbExclamation);
    EXPECT_FALSE(w->PDFqmb()->DocIsLoaded());
    // The missing entry is dropped and a, moved up, is renumbered &1.
    EXPECT_EQ(captions(*w), QStringList {QStringLiteral("&1 ") + a});
    EXPECT_TRUE(w->mFiles(0)->isVisible());

    ASSERT_TRUE(QFile::remove(a));
    // After the removal, index 1 is a.
    w->mFiles(1)->trigger();
    EXPECT_TRUE(captions(*w).isEmpty());
    // The last entry gone, the separator hides.
    EXPECT_FALSE(w->mFiles(0)->isVisible());
}

// Something else than a file now stands at an entry's path (a pipe, a
// folder): the box says so, where it said the file no longer existed.
TEST_F(RecentFilesMenu, AnEntryWhereAPipeNowStandsSaysWhatStandsThere)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    const QString piped = pdf(QStringLiteral("rohr.pdf"));
    writeStore({piped, a});
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QFile::remove(piped));
    // A pipe now stands at the entry's path, so the path exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped).constData(), 0600), 0);

    w->mFiles(1)->trigger();

    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QString box = prompt.shown().first().text;
    EXPECT_TRUE(box.contains(piped)) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("sondern eine Pipe"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("existiert nicht mehr"))) << box.toStdString();
    EXPECT_FALSE(w->PDFqmb()->DocIsLoaded());
}

struct SignalCase {
    const char* name;
    int signal;
};

// gtest prints a parameter through this overload, giving only the case's name.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class RecentFilesAtASignal : public RecentFilesMenu, public ::testing::WithParamInterface<SignalCase> {
protected:
    /// What the ended run must have kept, read by the run itself as it ends.
    static inline QString s_store;
    static inline QByteArray s_expected;
    // Registered with atexit in the ended run. std::_Exit(4) ends at once with a code EXPECT_EXIT
    // can tell apart from 0 when the store cannot be read or differs from s_expected. The function
    // is static because atexit takes a plain function pointer.
    static void checkAtTheEnd()
    {
        QFile store(s_store);
        if (!store.open(QIODevice::ReadOnly) || store.readAll() != s_expected)
            std::_Exit(4);
    }
};

// A logout or a shutdown ends the run by a signal: the next start finds the
// list that closing the window would have kept.
TEST_P(RecentFilesAtASignal, AreKeptAsAtClosing)
{
    writeDemo();
    const QString a = pdf(QStringLiteral("a.pdf"));
    writeStore({a});
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ScriptedFilePicker picker;
    const QString b = pdf(QStringLiteral("b.pdf"));
    picker.choose(b);
    w->msOpenDoc_Click();
    // The list now differs from the store on disk, so only a save made at the signal makes the
    // check pass.
    ASSERT_EQ(w->RecentFilePaths(), (QStringList {b, a}));
    s_store = store();
    // Set before EXPECT_EXIT: in the threadsafe style the ended run runs this test from its start,
    // so it sets these too, with its own store path.
    s_expected = RecentFiles::Encode({b, a});
    // The ended run is a run of this test of its own, on folders of its own:
    // it checks its store as the process ends (exit code 4 when not kept).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 is reached only if the run leaves through exit with the store as expected. A
    // return from exec ends with 3 through _Exit, which runs no atexit handler, and a store that
    // was not kept ends with 4.
    EXPECT_EXIT(
        {
            std::atexit(checkAtTheEnd);
            platform::Termination::install();
            // What the run began beside it ends at the signal's end, as in the program.
            platform::RunThreads run;
            const fvtest::RunEndOnSignal ending(run);
            ::raise(GetParam().signal);
            QCoreApplication::exec();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The fourth argument is gtest's name generator for the case names.
INSTANTIATE_TEST_SUITE_P(Signals, RecentFilesAtASignal,
                         ::testing::Values(SignalCase {"SIGTERM", SIGTERM}, SignalCase {"SIGHUP", SIGHUP}),
                         fvtest::CaseName {});

} // namespace
} // namespace fvtest::recent_files_test
