/*
 * Checks how startup finds installed PDF viewers through registry keys: the list of version keys,
 * the search of each registered folder for viewer programs, the list and notice boxes that
 * CheckAcrobatInstallations shows, the reader path lookup and the browser version lookup.
 * FindAcrobatInstallations fills the shared found-files list and CheckAcrobatInstallations reads
 * it, so the tests search before they check. The fixture clears the command line and sets the
 * program name for each test, then restores both and empties the found list afterwards, because
 * all three are shared program state. Boxes go through a scripted prompt that records each request
 * and hands back queued answers.
 */
#include "datastore/ProgramState.h"
#include "platform/KeyState.h"
#include "platform/Prompt.h"
#include "platform/RegistryStore.h"
#include "startup/Registry.h"
#include "startup/colFiles.h"
#include "support/CasePrinter.h"
#include "support/ScopedKeyState.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace viewer_installations_test {

namespace Store = platform::RegistryStore;

namespace {

using fvtest::PrintTo;

// Every key in these tests is written under this root.
const quint32 HKLM = Registry::HKEY_LOCAL_MACHINE;

// Every test runs on its own settings and folders and leaves the command line as it found it.
class ViewerInstallationsTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // The command line and program name are saved here and restored in TearDown.
        m_commandLine = CommandLine;
        m_programName = ProgramName;
        CommandLine.clear();
        // The list box is expected to begin with this name followed by " Version: ".
        ProgramName = QStringLiteral("Ferrovant");
    }
    void TearDown() override
    {
        CommandLine = m_commandLine;
        ProgramName = m_programName;
        // The found list survives between calls, so it is emptied for the next test.
        Registry::FoundViewerFiles().Clear();
        EnvironmentTest::TearDown();
    }

    // The unnamed value of <product>\<version>\InstallPath, as an installer writes it.
    static void registerFolder(const QString& product, const QString& version, const QString& folder)
    {
        // For example, product "SOFTWARE\X" and version "7.0" give the key
        // "SOFTWARE\X\7.0\InstallPath".
        const QString key = product + QLatin1Char('\\') + version + QStringLiteral("\\InstallPath");
        // ASSERT in a void helper only leaves the helper; the calling test still continues,
        // although it is marked failed.
        ASSERT_TRUE(Store::createKey(HKLM, key));
        ASSERT_TRUE(Store::setValue(HKLM, key, QString(), Store::Value::fromText(folder)));
    }
    static void setText(const QString& key, const QString& name, const QString& text)
    {
        ASSERT_TRUE(Store::createKey(HKLM, key));
        ASSERT_TRUE(Store::setValue(HKLM, key, name, Store::Value::fromText(text)));
    }
    // A viewer's folder: its program (below the folder), and beside it files
    // that only look like one.
    QString installViewer(const QString& relative, const QString& program)
    {
        // The program may sit in a subfolder, such as "Reader/AcroRd32.exe", so the search must go
        // down the folder tree.
        writeFile(relative + QLatin1Char('/') + program, "exe");
        // These neighbours have viewer-like names, but the tests expect only the program itself to
        // be found among them.
        writeFile(relative + QStringLiteral("/AcroRd32.dll"), "dll");
        writeFile(relative + QStringLiteral("/Reader.exe.bak"), "old");
        writeFile(relative + QStringLiteral("/AcroBroker.exe"), "exe");
        writeFile(relative + QStringLiteral("/plug_ins/Acrobat.ex"), "exe");
        return path(relative);
    }
    // File names in the order the search added them, duplicates kept.
    static QStringList found()
    {
        QStringList names;
        for (const colFiles::Item_t& file : Registry::FoundViewerFiles().NewEnum())
            names.append(file->sFileName());
        return names;
    }

    // Three product keys under which viewer folders are registered; the switch tests use two
    // different ones so two distinct viewers are found.
    const QString kReader = QStringLiteral("SOFTWARE\\Adobe\\Acrobat Reader");
    const QString kAcrobat = QStringLiteral("SOFTWARE\\Adobe\\Adobe Acrobat");
    const QString kAdobeReader = QStringLiteral("SOFTWARE\\Adobe\\Adobe Reader");

private:
    QString m_commandLine;
    QString m_programName;
};

TEST_F(ViewerInstallationsTest, VersionKeys_AreFiveToSevenOneWithAPointInAGermanLocale)
{
    // A German default locale writes numbers with a decimal comma, yet the keys must still use a
    // point.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList keys = Registry::ViewerVersionKeys();
    // The locale is restored before the checks, so a failing check cannot leave it changed for
    // later tests.
    QLocale::setDefault(previous);
    // 5.0 to 5.9 make ten keys, 6.0 to 6.9 another ten, and 7.0 and 7.1 two more: 22 in all.
    ASSERT_EQ(keys.size(), 22);
    EXPECT_EQ(keys.first(), QStringLiteral("5.0"));
    EXPECT_EQ(keys.at(9), QStringLiteral("5.9"));
    EXPECT_EQ(keys.at(10), QStringLiteral("6.0"));
    EXPECT_EQ(keys.last(), QStringLiteral("7.1"));
}

// With no keys the search finds nothing, the check passes without showing any box, and both
// lookups return empty text.
TEST_F(ViewerInstallationsTest, NoKeys_FindNothingAndShowNothing)
{
    fvtest::ScriptedPrompt prompt;
    EXPECT_EQ(Registry::FindAcrobatInstallations().count(), 0);
    EXPECT_TRUE(Registry::CheckAcrobatInstallations(true, false));
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(Registry::GetAcrobatReaderPath(), QString());
    EXPECT_EQ(Registry::GetIEVersion(), QString());
}

TEST_F(ViewerInstallationsTest, OneViewer_FindsItsProgramsInTheFolderTreeAndNoNotice)
{
    const QLocale previous;
    // The version key "7.0" must be matched even while a German locale is the default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString folder = installViewer(QStringLiteral("Reader 7.0"), QStringLiteral("Reader/AcroRd32.exe"));
    // A link inside the folder must not lead the search elsewhere.
    writeFile(QStringLiteral("elsewhere/Acrobat.exe"), "exe");
    // A symbolic link inside the folder points to a program elsewhere; it must not be followed, so
    // that program stays out of the result.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), folder + QStringLiteral("/link")));
    registerFolder(kReader, QStringLiteral("7.0"), folder);

    fvtest::ScriptedPrompt prompt;
    Registry::FindAcrobatInstallations();
    QLocale::setDefault(previous);
    const QStringList names = found();
    EXPECT_EQ(names, (QStringList {folder + QStringLiteral("/Reader/AcroRd32.exe")}));
    EXPECT_TRUE(Registry::CheckAcrobatInstallations(true, false));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The same folder registered under two products is found twice, yet the check shows no notice,
// because both entries are one program.
TEST_F(ViewerInstallationsTest, OneFolderUnderTwoKeys_IsListedTwiceButCountsOnce)
{
    const QString folder = path(QStringLiteral("viewer"));
    writeFile(QStringLiteral("viewer/Reader.exe"), "exe");
    registerFolder(kReader, QStringLiteral("6.0"), folder);
    registerFolder(kAdobeReader, QStringLiteral("7.0"), folder);
    fvtest::ScriptedPrompt prompt;

    Registry::FindAcrobatInstallations();

    EXPECT_EQ(found(), (QStringList {folder + QStringLiteral("/Reader.exe"), folder + QStringLiteral("/Reader.exe")}));
    EXPECT_TRUE(Registry::CheckAcrobatInstallations(false, false));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The second search empties the list first, so its count is 1, not 2.
TEST_F(ViewerInstallationsTest, SearchAgain_StartsFromAnEmptyList)
{
    const QString folder = path(QStringLiteral("viewer"));
    writeFile(QStringLiteral("viewer/Reader.exe"), "exe");
    registerFolder(kAcrobat, QStringLiteral("5.5"), folder);
    Registry::FindAcrobatInstallations();
    ASSERT_EQ(Registry::FindAcrobatInstallations().count(), 1);
}

// One row of the switch test: the inputs (command line, Shift, whether a list is asked for and
// whether to ask to continue, the answer) and the expected boxes and result.
struct SwitchCase {
    const char* name;
    const char* commandLine;
    bool shift;
    bool showList;
    bool askToContinue;
    int answer; // to the list's question
    bool listShown;
    // The text expected after "(Suchmethode: " in the list's heading, including its closing
    // parenthesis.
    const char* method; // in the list's heading
    bool noticeShown;
    bool result;
};

class ViewerSwitches : public ViewerInstallationsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ViewerSwitches, ListAndNoticeFollowTheCallerTheCommandLineAndShift)
{
    const SwitchCase& c = GetParam();
    const QString reader = installViewer(QStringLiteral("reader"), QStringLiteral("Reader/AcroRd32.exe"));
    const QString acrobat = path(QStringLiteral("acrobat"));
    writeFile(QStringLiteral("acrobat/Acrobat.exe"), "exe");
    // Two different viewers are registered, which normally leads to the too-many-viewers notice.
    registerFolder(kReader, QStringLiteral("7.0"), reader);
    registerFolder(kAcrobat, QStringLiteral("7.1"), acrobat);
    // A browser version is registered, but the list must still name the internal browser window
    // and not this browser.
    setText(QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer"), QStringLiteral("Version"),
            QStringLiteral("6.0.2900.5512"));
    CommandLine = QString::fromUtf8(c.commandLine);
    platform::ScopedKeyState keys(c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    fvtest::ScriptedPrompt prompt;
    // Answers are queued in order: the first goes to the list box, and the OK goes to the notice.
    prompt.answer(c.answer);
    prompt.answer(platform::vbOK);

    Registry::FindAcrobatInstallations();
    EXPECT_EQ(Registry::CheckAcrobatInstallations(c.askToContinue, c.showList), c.result);

    qsizetype box = 0;
    // The count of boxes must match exactly; box then steps from the list to the notice when both
    // are shown.
    ASSERT_EQ(prompt.shown().size(), int(c.listShown) + int(c.noticeShown));
    if (c.listShown) {
        const platform::PromptRequest& list = prompt.shown().at(box++);
        EXPECT_EQ(list.title, QStringLiteral("Gefundene PDF-Viewer-Versionen"));
        EXPECT_TRUE(list.text.startsWith(QStringLiteral("Ferrovant Version: ")));
        EXPECT_TRUE(list.text.contains(QStringLiteral("\r\n\r\nGefundene PDF-Viewer-Versionen: (Suchmethode: ")
                                       + QString::fromUtf8(c.method) + QStringLiteral("\r\n\r\n")));
        EXPECT_TRUE(list.text.contains(QStringLiteral("   \t") + acrobat + QStringLiteral("/Acrobat.exe\r\n")));
        EXPECT_TRUE(list.text.contains(QStringLiteral("\r\nBrowser: internes Browserfenster (Qt WebEngine)\r\n")));
        EXPECT_FALSE(list.text.contains(QStringLiteral("Internet-Explorer")));
        // Only when asked to continue does the list end with the question and offer Yes/No;
        // otherwise it offers OK only.
        EXPECT_EQ(list.text.endsWith(QStringLiteral("\r\nFortsetzen?")), c.askToContinue);
        EXPECT_EQ(list.buttons(), c.askToContinue ? platform::vbYesNo : platform::vbOKOnly);
        EXPECT_EQ(list.icon(), platform::vbInformation);
    }
    if (c.noticeShown) {
        const platform::PromptRequest& notice = prompt.shown().at(box);
        EXPECT_EQ(notice.title, QStringLiteral("Zuviele PDF-Viewer-Versionen installiert"));
        EXPECT_TRUE(notice.text.startsWith(
            QStringLiteral("Sie haben mehrere PDF-Viewer gleichzeitig auf Ihrem PC installiert.\r\n\r\n")));
        EXPECT_TRUE(notice.text.contains(QStringLiteral("Folgende Versionen sind installiert:\r\nVersion: ")));
        EXPECT_TRUE(notice.text.contains(reader + QStringLiteral("/Reader/AcroRd32.exe")));
        EXPECT_EQ(notice.icon(), platform::vbCritical);
    }
}

// ReaderList in any case shows the list without the caller asking; CHECKPHYSICAL changes the
// search method named in the heading; NoMultiReaderBreak and a held Shift each suppress the
// notice; answering No to the question makes the check return false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerSwitches,
    ::testing::Values(
        SwitchCase {"NoListAsked", "", false, false, false, platform::vbOK, false, "", true, true},
        SwitchCase {"ListShown", "", false, true, false, platform::vbOK, true, "Suche in den Programmeinstellungen)", true, true},
        SwitchCase {"QuestionYes", "", false, true, true, platform::vbYes, true, "Suche in den Programmeinstellungen)", true, true},
        SwitchCase {"QuestionNo", "", false, true, true, platform::vbNo, true, "Suche in den Programmeinstellungen)", true, false},
        SwitchCase {"ReaderListAnyCase", "/IDH~1~ ReaderList", false, false, false, platform::vbOK, true,
                    "Suche in den Programmeinstellungen)", true, true},
        SwitchCase {"CheckPhysical", "readerlist CHECKPHYSICAL", false, false, false, platform::vbOK, true,
                    "Physikalische Suche)", true, true},
        SwitchCase {"NoMultiReaderBreakAnyCase", "/NoMultiReaderBreak", false, false, false, platform::vbOK, false,
                    "", false, true},
        SwitchCase {"ShiftHeld", "", true, true, false, platform::vbOK, true, "Suche in den Programmeinstellungen)", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With only the older product key, its folder is returned; once a folder is also registered under
// the newer key, that one is returned, even with the lower version number.
TEST_F(ViewerInstallationsTest, ReaderPath_TakesTheOldReaderKeyThenTheNewOne)
{
    EXPECT_EQ(Registry::GetAcrobatReaderPath(), QString());
    registerFolder(QStringLiteral("SOFTWARE\\Adobe\\Reader"), QStringLiteral("5.1"), QStringLiteral("/opt/reader51"));
    EXPECT_EQ(Registry::GetAcrobatReaderPath(), QStringLiteral("/opt/reader51"));
    registerFolder(kReader, QStringLiteral("5.0"), QStringLiteral("/opt/reader50"));
    EXPECT_EQ(Registry::GetAcrobatReaderPath(), QStringLiteral("/opt/reader50"));
}

// Empty pointers leave the value out of the registry entirely.
struct BrowserCase {
    const char* name;
    const char* version; // nullptr: no value
    const char* vector;  // nullptr: no value
    const char* expected;
};

class BrowserVersion : public ViewerInstallationsTest, public ::testing::WithParamInterface<BrowserCase> {};

// Version and vector values are written only when the case gives them.
TEST_P(BrowserVersion, TakesTheVersionVectorOnlyBelowFive)
{
    const BrowserCase& c = GetParam();
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
    if (c.version)
        setText(key, QStringLiteral("Version"), QString::fromUtf8(c.version));
    if (c.vector)
        setText(key + QStringLiteral("\\Version Vector"), QStringLiteral("IE"), QString::fromUtf8(c.vector));
    EXPECT_EQ(Registry::GetIEVersion(), QString::fromUtf8(c.expected));
}

// A version of 5 or above is returned as it is; a lower version gives way to a vector value of 5
// or above (4.72 with 5.0002 gives "5.0002") but not to a lower one (4.0 keeps 4.72). A vector
// alone is returned, and text that is not a number passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, BrowserVersion,
                         ::testing::Values(BrowserCase {"Six", "6.0.2900.5512", "5.0002", "6.0.2900.5512"},
                                           BrowserCase {"OldWithVector", "4.72.3110.8", "5.0002", "5.0002"},
                                           BrowserCase {"OldWithoutVector", "4.72.3110.8", nullptr, "4.72.3110.8"},
                                           BrowserCase {"OldVectorToo", "4.72.3110.8", "4.0", "4.72.3110.8"},
                                           BrowserCase {"OnlyVector", nullptr, "5.5", "5.5"},
                                           BrowserCase {"NoNumber", "unbekannt", nullptr, "unbekannt"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace viewer_installations_test
