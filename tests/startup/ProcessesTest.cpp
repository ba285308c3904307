/*
 * Tests for Processes: the process list and killing by name, file version facts, opening web and
 * mail addresses through the desktop, temp file names, writing unsent mail files, and window
 * measures in twips. Tests that would launch something install seams instead.
 * fvtest::RecordingShell records URLs and program calls instead of running them and can be set to
 * fail with a reason. fvtest::ScriptedPrompt records each message box. Tests that need live
 * processes start SleepingChild programs in the environment's "program" folder. Tests of late
 * helper failures put shell scripts named xdg-open or xdg-email first on PATH and run an event
 * loop; they must remove the LateHelperFailure role and restore PATH before asserting, so that no
 * later test inherits them.
 */
#include "startup/Processes.h"

#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/Roles.h"
#include "platform/Shell.h"
#include "support/CasePrinter.h"
#include "support/ChildProcess.h"
#include "support/MailMessage.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace processes_test {

namespace {

// Header lines are written as bytes. This windows-1252 decoding turns each byte into one
// character, so that tests can search the text with plain strings.
QString bytesAsText(const QByteArray& bytes)
{
    return QStringDecoder("windows-1252").decode(bytes);
}

// --- processes ------------------------------------------------------------------

class ProcessesTest : public fvtest::EnvironmentTest {
protected:
    // SleepingChild places and starts its programs in this folder.
    QString programs() const { return path(QStringLiteral("program")); }
};

// Entry zero is a placeholder with id 0 and an empty path, so a list that also holds this test's
// own process has more than one entry. ExeName holds the lower-cased file name, while ExePath
// keeps the path as it is.
TEST_F(ProcessesTest, RefreshProcessList_KeepsEntryZeroEmptyAndNamesOwnProgramLowerCase)
{
    Processes::RefreshProcessList();
    ASSERT_GT(ProcessList().size(), 1);
    EXPECT_EQ(ProcessList().first().ProcessId, 0);
    EXPECT_TRUE(ProcessList().first().ExePath.isEmpty());
    const ProcessRecord* own = nullptr;
    for (const ProcessRecord& r : ProcessList()) {
        if (r.ProcessId == qint32(::getpid()))
            own = &r;
    }
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ExePath, QCoreApplication::applicationFilePath());
    EXPECT_EQ(own->ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower());
}

// The name is matched without regard to case, and every process of that name ends. The bystander
// with another name must still be running after 100 ms.
TEST_F(ProcessesTest, KillProcessByName_OtherCase_EndsEveryMatchingProcessAndNoOther)
{
    fvtest::SleepingChild first(programs(), QStringLiteral("FvAcroRd32"));
    fvtest::SleepingChild second(programs(), QStringLiteral("FvAcroRd32"));
    fvtest::SleepingChild bystander(programs(), QStringLiteral("FvBystander"));
    ASSERT_TRUE(first.started() && second.started() && bystander.started());

    Processes::KillProcessByName(QStringLiteral("FVACRORD32"));

    EXPECT_TRUE(first.waitEnded(1000));
    EXPECT_TRUE(second.waitEnded(1000));
    EXPECT_FALSE(bystander.waitEnded(100));
}

// The lookup ignores case and returns the full path of the running program; a name with no running
// process gives empty text.
TEST_F(ProcessesTest, GetProcessExePath_FindsRunningProgramByNameInAnyCase)
{
    fvtest::SleepingChild child(programs(), QStringLiteral("FvReader"));
    ASSERT_TRUE(child.started());
    EXPECT_EQ(Processes::GetProcessExePath(QStringLiteral("fvreader")), child.programPath());
    EXPECT_TRUE(Processes::GetProcessExePath(QStringLiteral("FvNotRunning")).isEmpty());
}

TEST_F(ProcessesTest, GetProcessFileVersion_ProgramWithoutVersion_GivesZeroVersionOfTheRunningFile)
{
    fvtest::SleepingChild child(programs(), QStringLiteral("FvVersionless"));
    ASSERT_TRUE(child.started());
    const FileVersionInfo info = Processes::GetProcessFileVersion(QStringLiteral("fvversionless"));
    EXPECT_EQ(info.FullPath, child.programPath());
    EXPECT_EQ(info.FileName, QStringLiteral("FvVersionless"));
    EXPECT_EQ(info.Version, QStringLiteral("0.0.0.0"));
}

// IsProcessRunning answers only from the list taken at the last RefreshProcessList, so a child
// started after that refresh is unseen until the next refresh. The path given is trimmed and
// compared without regard to case; empty text is never found.
TEST_F(ProcessesTest, IsProcessRunning_AnswersFromTheLastRefreshOnly)
{
    Processes::RefreshProcessList();
    fvtest::SleepingChild child(programs(), QStringLiteral("FvLate"));
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(Processes::IsProcessRunning(child.programPath()));

    Processes::RefreshProcessList();
    EXPECT_TRUE(Processes::IsProcessRunning(child.programPath()));
    EXPECT_TRUE(Processes::IsProcessRunning(QStringLiteral("  ") + child.programPath().toUpper() + QStringLiteral(" ")));
    EXPECT_FALSE(Processes::IsProcessRunning(QString()));
}

// --- version facts --------------------------------------------------------------------

TEST(FileVersionText, OwnProgram_ReportsTheBuildsVersionAsApplication)
{
    const QString own = QCoreApplication::applicationFilePath();
    const FileVersionInfo info = Processes::GetFileVersionText(own);
    QStringList expected = QStringLiteral(FERROVANT_VERSION).split(QLatin1Char('.'));
    while (expected.size() < 4)
        expected.append(QStringLiteral("0"));
    EXPECT_EQ(info.Version, expected.join(QLatin1Char('.')));
    EXPECT_EQ(info.FileType, QStringLiteral("Anwendung"));
    EXPECT_EQ(info.FullPath, own);
    EXPECT_EQ(info.FileName, QFileInfo(own).fileName());
}

TEST(FileVersionText, FileWithoutVersion_ReportsUnknownAndZeroVersion)
{
    // This system program carries no version block, so its type is "Unbekannt" and its version is
    // all zeros.
    const FileVersionInfo info = Processes::GetFileVersionText(QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(info.FileType, QStringLiteral("Unbekannt"));
    EXPECT_EQ(info.Version, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(info.FileName, QStringLiteral("env"));
    EXPECT_EQ(info.FullPath, QStringLiteral("/usr/bin/env"));
}

// The block lists four version parts and then the file type code, which the test name reads as
// FileType.
struct BlockCase {
    Processes::FixedFileVersion block;
    const char* version;
    const char* type;
};

class FileVersionBlockTest : public ::testing::TestWithParam<BlockCase> {};

// Each part is printed as an unsigned decimal, so 65535 stays 65535. Type codes 0 to 5 and 7 map
// to fixed names, while code 6 and unknown codes such as 99 give empty text.
TEST_P(FileVersionBlockTest, FormatsPartsUnsignedAndNamesTheType)
{
    const BlockCase& c = GetParam();
    const FileVersionInfo info = Processes::FileVersionFromBlock(QStringLiteral("/opt/x/tool.exe"), c.block);
    EXPECT_EQ(info.Version, QString::fromUtf8(c.version));
    EXPECT_EQ(info.FileType, QString::fromUtf8(c.type));
    EXPECT_EQ(info.FileName, QStringLiteral("tool.exe"));
}

INSTANTIATE_TEST_SUITE_P(Blocks, FileVersionBlockTest,
    ::testing::Values(BlockCase{{0, 0, 0, 0, 0}, "0.0.0.0", "Unbekannt"},
                      BlockCase{{11, 0, 40000, 3, 1}, "11.0.40000.3", "Anwendung"},
                      BlockCase{{65535, 65535, 65535, 65535, 2}, "65535.65535.65535.65535", "Dynamic Link Library (DLL)"},
                      BlockCase{{1, 2, 3, 4, 3}, "1.2.3.4", "Geräte Trieber"},
                      BlockCase{{1, 2, 3, 4, 4}, "1.2.3.4", "Schriftart"},
                      BlockCase{{1, 2, 3, 4, 5}, "1.2.3.4", "Virtueller Geräte Treiber"},
                      BlockCase{{1, 2, 3, 4, 6}, "1.2.3.4", ""},
                      BlockCase{{1, 2, 3, 4, 7}, "1.2.3.4", "Static Library"},
                      BlockCase{{1, 2, 3, 4, 99}, "1.2.3.4", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.version, "type", info.param.block.FileType); });

// --- browser --------------------------------------------------------------------------

struct BrowserCase {
    const char* address;
    const char* opened; // "" when the address must be refused
};

class StartBrowserTest : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(StartBrowserTest, OpensOnlyWebAndMailAddresses)
{
    fvtest::RecordingShell shell;
    fvtest::ScriptedPrompt prompt;
    const BrowserCase& c = GetParam();
    Processes::StartBrowserWithURL(QString::fromUtf8(c.address));
    if (*c.opened) {
        ASSERT_EQ(shell.urls.size(), 1);
        EXPECT_EQ(shell.urls.first().toString(), QString::fromUtf8(c.opened));
        EXPECT_TRUE(prompt.shown().isEmpty());
    } else {
        EXPECT_TRUE(shell.urls.isEmpty());
        EXPECT_TRUE(shell.programs.isEmpty());
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Browser konnte nicht gestartet werden."));
        EXPECT_EQ(prompt.shown().first().style, platform::vbOKOnly);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, StartBrowserTest,
    ::testing::Values(BrowserCase{"https://www.example.de/buyacrobat.htm", "https://www.example.de/buyacrobat.htm"},
                      BrowserCase{"HTTP://example.de/a?b=1", "http://example.de/a?b=1"},
                      BrowserCase{"mailto:support@example.de", "mailto:support@example.de"},
                      BrowserCase{"www.verlag.de", "http://www.verlag.de"},
                      BrowserCase{"file:///etc/passwd", ""},
                      BrowserCase{"/usr/bin/xterm", ""},
                      BrowserCase{"javascript:alert(1)", ""},
                      BrowserCase{"ftp://example.de/x", ""},
                      BrowserCase{"http://", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.address); });

// Empty text is ignored silently: no hand-off and no box.
TEST(StartBrowser, EmptyAddress_DoesNothing)
{
    fvtest::RecordingShell shell;
    fvtest::ScriptedPrompt prompt;
    Processes::StartBrowserWithURL(QString());
    EXPECT_TRUE(shell.urls.isEmpty());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(StartBrowser, DesktopCannotOpen_NamesTheReasonAndTheAddressToOpenByHand)
{
    fvtest::RecordingShell shell;
    shell.succeed = false;
    shell.failure = QStringLiteral("Auf diesem Rechner ist kein Browser eingerichtet.");
    fvtest::ScriptedPrompt prompt;
    Processes::StartBrowserWithURL(QStringLiteral("www.example.de/faq.htm"));
    EXPECT_EQ(shell.urls.size(), 1);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Browser konnte nicht gestartet werden.\r\n\r\nAuf diesem Rechner ist kein Browser "
                             "eingerichtet.\r\n\r\nBitte öffnen Sie die folgende Adresse selbst in Ihrem Browser:\r\n"
                             "http://www.example.de/faq.htm"));
}

// A computer whose system browser does not start: the desktop's helper looks
// for one for a while and then fails. The window goes on meanwhile, and the
// box comes when the helper's answer does.
TEST_F(ProcessesTest, BrowserThatDoesNotStart_LeavesTheWindowFreeAndIsReportedWhenTheHelperEnds)
{
    // PATH is changed below and must be restored before the assertions, so that later tests find
    // the real helpers.
    const QByteArray oldPath = qgetenv("PATH");
    const QString ended = path(QStringLiteral("ended"));
    const QString helper = path(QStringLiteral("bin/xdg-open"));
    fvtest::writeBytes(helper, "#!/bin/sh\ntrap ': > \"" + ended.toLocal8Bit() + "\"' EXIT\n/bin/sleep 2\nexit 3\n");
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With only this folder on PATH, the script is the xdg-open that gets started.
    qputenv("PATH", path(QStringLiteral("bin")).toLocal8Bit());
    Processes::InstallHelperFailureReports();
    fvtest::ScriptedPrompt prompt;
    QEventLoop loop;
    // The loop stops as soon as a box is shown.
    prompt.whileShown([&loop](const platform::PromptRequest&) { loop.quit(); });
    bool boxBeforeReturn = true;
    bool helperEndedBeforeReturn = true;
    // The call runs inside the loop, so the helper's end can be delivered by that loop. The two
    // flags read right after the call returns show whether the box or the helper's end came before
    // the return.
    QTimer::singleShot(0, &loop, [&] {
        Processes::StartBrowserWithURL(QStringLiteral("https://www.example.de/faq.htm"));
        boxBeforeReturn = !prompt.shown().isEmpty();
        helperEndedBeforeReturn = QFileInfo::exists(ended);
    });
    // This guard ends the loop after 20 s if no box ever comes.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    platform::registerRole<platform::LateHelperFailure>(nullptr);
    qputenv("PATH", oldPath);
    EXPECT_FALSE(boxBeforeReturn);
    EXPECT_FALSE(helperEndedBeforeReturn) << "the window waited for the helper";
    ASSERT_EQ(prompt.shown().size(), 1);
    // The reason part comes from helperExitText for the helper's name and exit code 3.
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Browser konnte nicht gestartet werden.\r\n\r\n") + platform::helperExitText(QStringLiteral("xdg-open"), 3)
                  + QStringLiteral("\r\n\r\nBitte öffnen Sie die folgende Adresse selbst in Ihrem Browser:\r\n"
                                   "https://www.example.de/faq.htm"));
}

// A mail hand-off nobody answers: the desktop's helper waits on a program
// that shows nothing. After a moment the user learns whom to write to (and
// which file to attach), as a browser that does not start names its
// address; once was nothing said at all.
struct SilentMailCase {
    const char* name;
    const char* helper;
    bool withFile;
};

class SilentMailProgram : public ProcessesTest, public ::testing::WithParamInterface<SilentMailCase> {};

TEST_P(SilentMailProgram, TellsTheAddressAfterAMomentAndOnlyOnce)
{
    const SilentMailCase& c = GetParam();
    const QByteArray oldPath = qgetenv("PATH");
    const QString ended = path(QStringLiteral("ended"));
    const QString helper = path(QStringLiteral("bin/") + QString::fromLatin1(c.helper));
    // Longer than the moment, then the helper gives up as it would.
    fvtest::writeBytes(helper, "#!/bin/sh\ntrap ': > \"" + ended.toLocal8Bit() + "\"' EXIT\n/bin/sleep 8\nexit 3\n");
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", path(QStringLiteral("bin")).toLocal8Bit());
    Processes::InstallHelperFailureReports();
    fvtest::ScriptedPrompt prompt;
    const QString file = path(QStringLiteral("status.eml"));
    QElapsedTimer clock;
    clock.start();
    // With a file, the message goes through CreateMailMessage to xdg-email; without one, the
    // address goes through OpenMailAddress to xdg-open.
    const bool handed = c.withFile
        ? Processes::CreateMailMessage(QStringLiteral("support@example.de"), QString(), QString(),
                                       QStringLiteral("kunde@example.de"), QStringLiteral("Status"),
                                       QStringLiteral("Text"), 3, file)
        : Processes::OpenMailAddress(QUrl(QStringLiteral("mailto:support@example.de")));
    // The hand-off counts as done as soon as the helper starts, even though the helper never
    // answers.
    EXPECT_TRUE(handed);
    qint64 toldAfter = -1;
    // Events are pumped until the helper has ended or 20 s have passed, and the test notes when
    // the first box appeared.
    while (clock.elapsed() < 20000 && !QFileInfo::exists(ended)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (toldAfter < 0 && !prompt.shown().isEmpty())
            toldAfter = clock.elapsed();
    }
    // The helper's own end follows; it is not told a second time.
    QElapsedTimer after;
    after.start();
    // One more second of events gives a second box, if the helper's failing exit produced one, a
    // chance to show before the count is checked.
    while (after.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    platform::registerRole<platform::LateHelperFailure>(nullptr);
    qputenv("PATH", oldPath);

    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // The 100 ms margin allows for timer and polling granularity.
    EXPECT_GE(toldAfter, platform::HelperAnswerMs - 100) << "told before the moment was over";
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("E-Mail-Programm antwortet nicht"));
    EXPECT_EQ(prompt.shown().first().text,
              Processes::MailNoAnswerText(QStringLiteral("support@example.de"), c.withFile ? file : QString()));
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("support@example.de")));
}

INSTANTIATE_TEST_SUITE_P(HandOffs, SilentMailProgram,
                         ::testing::Values(SilentMailCase {"MailAddress", "xdg-open", false},
                                           SilentMailCase {"MessageWithFile", "xdg-email", true}),
                         fvtest::CaseName {});

// The text is cut at the first NUL, so text starting with NUL becomes empty, and text without NUL
// stays whole.
TEST(TrimAtNull, CutsAtTheFirstNul)
{
    EXPECT_EQ(Processes::TrimAtNull(QStringLiteral("abc") + QChar(0) + QStringLiteral("def") + QChar(0)),
              QStringLiteral("abc"));
    EXPECT_EQ(Processes::TrimAtNull(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(Processes::TrimAtNull(QString(QChar(0))), QString());
}

// --- temp files -------------------------------------------------------------------------

class TempNamesTest : public fvtest::EnvironmentTest {};

// Two calls with the same prefix give two different files, each already created and empty in the
// given folder. The test requires only the first three characters of the prefix in the name.
TEST_F(TempNamesTest, CreateTempFileName_CreatesDistinctEmptyFilesWithThePrefixInTheFolder)
{
    const QString folder = path(QStringLiteral("data"));
    const QString a = Processes::CreateTempFileName(folder, QStringLiteral("~1rx"));
    const QString b = Processes::CreateTempFileName(folder, QStringLiteral("~1rx"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    for (const QString& name : {a, b}) {
        const QFileInfo info(name);
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.absolutePath(), QDir(folder).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("~1r")));
    }
}

TEST_F(TempNamesTest, CreateTempFileName_SharedTempFolder_UsesTheRunsPrivateFolder)
{
    // Names asked for in the shared temp folder are created in FVF().RunTempFolder instead.
    const QString name = Processes::CreateTempFileName(Processes::GetTempDir(), QStringLiteral("~2r"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(FVF().RunTempFolder()).absolutePath());
}

TEST_F(TempNamesTest, CreateTempFileName_PrefixWithSlashes_StaysInTheFolder)
{
    const QString folder = path(QStringLiteral("data"));
    // A prefix containing "../" still yields a file directly in the given folder.
    const QString name = Processes::CreateTempFileName(folder, QStringLiteral("../x"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(folder).absolutePath());
}

TEST_F(TempNamesTest, CreateTempFileName_EmptyOrMissingFolder_GivesEmpty)
{
    // Both an empty folder and a folder that does not exist give empty text.
    EXPECT_TRUE(Processes::CreateTempFileName(QString(), QStringLiteral("~1r")).isEmpty());
    EXPECT_TRUE(Processes::CreateTempFileName(path(QStringLiteral("nowhere")), QStringLiteral("~1r")).isEmpty());
}

TEST_F(TempNamesTest, GetTempDirectory_StartsANewSharedInstance)
{
    // GetTempDirectory empties FVF's list of registered temp files and returns the temp folder
    // without a closing slash.
    FVF().TempFileListAdd(path(QStringLiteral("data/registered")));
    ASSERT_EQ(FVF().TempFileListCount(), 1);
    EXPECT_EQ(Processes::GetTempDirectory(), path(QStringLiteral("tmp")));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

TEST_F(TempNamesTest, GetTempDir_IsTheSystemTempFolderWithClosingSlash)
{
    // Unlike GetTempDirectory, GetTempDir ends with a slash.
    EXPECT_EQ(Processes::GetTempDir(), path(QStringLiteral("tmp")) + QLatin1Char('/'));
}

// --- mail ------------------------------------------------------------------------------------

class MailMessageTest : public fvtest::EnvironmentTest {
protected:
    // Each mail test gets its own recording shell, so hand-offs are recorded instead of started.
    fvtest::RecordingShell shell;
};

struct PriorityCase {
    qint32 given;
    const char* written;
};

class MailPriorityTest : public MailMessageTest, public ::testing::WithParamInterface<PriorityCase> {};

// Priorities 1 to 3 are written as given; 0, -5 and 4 are each written as 3.
TEST_P(MailPriorityTest, PriorityOutsideOneToThree_BecomesThree)
{
    const QString file = path(QStringLiteral("data/mail.eml"));
    Processes::CreateMailMessage(QStringLiteral("a@b.de"), QString(), QString(), QStringLiteral("me@x.de"),
                                 QStringLiteral("S"), QStringLiteral("B"), GetParam().given, file);
    EXPECT_TRUE(bytesAsText(readFile(file)).contains(QStringLiteral("\r\nX-Priority: ") + QString::fromUtf8(GetParam().written) + QStringLiteral("\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Priorities, MailPriorityTest,
    ::testing::Values(PriorityCase{0, "3"}, PriorityCase{-5, "3"}, PriorityCase{4, "3"}, PriorityCase{1, "1"},
                      PriorityCase{2, "2"}, PriorityCase{3, "3"}),
    [](const auto& info) { return fvtest::nameFrom(info, "given", info.param.given); });

// Headers come in a fixed order: From, To, Subject, X-Priority, X-Unsent 1, followed by the body
// with a closing CRLF. The xdg-email call carries the subject, a fixed note as body, the file to
// attach, and the address last as a mailto URL. There is no --cc when no copy address is given.
TEST_F(MailMessageTest, WritesTheUnsentMessageAndHandsItToTheMailProgram)
{
    const QString file = path(QStringLiteral("data/support.eml"));
    const QString body = QStringLiteral("Zeile 1\r\nGrüße");
    Processes::CreateMailMessage(QStringLiteral("support@example.de"), QString(), QString(),
                                 QStringLiteral("kunde@example.de"), QStringLiteral("Statusreport Ferrovant"), body, 3, file);

    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("From: <kunde@example.de>\r\nTo: <support@example.de>\r\n"
                                 "Subject: Statusreport Ferrovant\r\nX-Priority: 3\r\nX-Unsent: 1\r\n"))
        << bytes.toStdString();
    const fvtest::ParsedMail mail = fvtest::parseMail(bytes);
    EXPECT_TRUE(mail.problems.isEmpty()) << mail.problems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(mail.body, body + QStringLiteral("\r\n"));

    ASSERT_EQ(shell.programs.size(), 1);
    const QStringList call = shell.programs.first();
    EXPECT_EQ(call.first(), QStringLiteral("xdg-email"));
    const qsizetype subject = call.indexOf(QStringLiteral("--subject"));
    ASSERT_GT(subject, 0);
    EXPECT_EQ(call.at(subject + 1), QStringLiteral("Statusreport Ferrovant"));
    const qsizetype bodyAt = call.indexOf(QStringLiteral("--body"));
    ASSERT_GT(bodyAt, 0);
    // Every local user can read a command line: the message stays in the file.
    EXPECT_EQ(call.at(bodyAt + 1), QStringLiteral("Die Nachricht liegt dieser E-Mail als Datei bei."));
    for (const QString& argument : call)
        EXPECT_FALSE(argument.contains(QStringLiteral("Zeile 1"))) << argument.toStdString();
    const qsizetype attach = call.indexOf(QStringLiteral("--attach"));
    ASSERT_GT(attach, 0);
    EXPECT_EQ(call.at(attach + 1), file);
    EXPECT_EQ(call.last(), QStringLiteral("mailto:support@example.de"));
    EXPECT_FALSE(call.contains(QStringLiteral("--cc")));
}

// What the reader's mail program makes of the file: the same subject and
// body, whatever characters and lines they hold.
struct MailTextCase {
    const char* name;
    const char* subject;
    const char* body;
};

using fvtest::PrintTo;

class MailTextTest : public MailMessageTest, public ::testing::WithParamInterface<MailTextCase> {};

// The expected body first turns CRLF into LF and then every LF into CRLF, so bare LF and CRLF both
// end as single CRLFs without doubling.
TEST_P(MailTextTest, TheMailProgramReadsSubjectAndBodyAsWritten)
{
    const QString file = path(QStringLiteral("data/text.eml"));
    const QString subject = QString::fromUtf8(GetParam().subject);
    const QString body = QString::fromUtf8(GetParam().body);
    ASSERT_TRUE(Processes::CreateMailMessage(QStringLiteral("support@example.de"), QString(), QString(),
                                             QStringLiteral("kunde@example.de"), subject, body, 3, file));
    const fvtest::ParsedMail mail = fvtest::parseMail(readFile(file));
    EXPECT_TRUE(mail.problems.isEmpty()) << mail.problems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(mail.headers.value(QStringLiteral("subject")), subject);
    EXPECT_EQ(mail.headers.value(QStringLiteral("to")), QStringLiteral("<support@example.de>"));
    QString expected = body;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(mail.body, expected + QStringLiteral("\r\n"));
}

// The cases carry characters outside windows-1252, lines longer than a header or body line should
// be, '=' and trailing blanks and tabs, and bare line feeds. parseMail must read each back with no
// problems.
INSTANTIATE_TEST_SUITE_P(Texts, MailTextTest,
                         ::testing::Values(
                             MailTextCase {"umlauts", "Statusreport Ferrovant von Jörg Größer", "Grüße aus München\r\nÄÖÜ äöü ß €"},
                             MailTextCase {"beyondWindows1252", "Łódź", "Benutzer: Łukasz Żółć\r\nOrt: Kraków"},
                             MailTextCase {"longLines",
                                           "Statusreport Ferrovant von einem sehr langen Namen mit Umlauten: Ärger, Öl, Übermut, Straße, "
                                           "Grüße und noch mehr Wörter",
                                           "    FPAT:  /home/benutzer/.local/share/Quembrik/Ferrovant/Formulare/Unterordner mit Umlaut "
                                           "ä/und noch einer/101.fvf\r\nkurz"},
                             MailTextCase {"equalsAndTrailingBlanks", "a=?b?=c", "x = 1 \r\nTab am Ende\t\r\n=3D bleibt =3D"},
                             MailTextCase {"bareLineFeeds", "Plain", "Zeile 1\nZeile 2\n\nZeile 4"}),
                         fvtest::CaseName {});

// A copy address gives both a CC header and a --cc argument; an empty blind copy gives neither.
TEST_F(MailMessageTest, CopyLines_AppearOnlyWhenGiven)
{
    const QString file = path(QStringLiteral("data/cc.eml"));
    Processes::CreateMailMessage(QStringLiteral("a@b.de"), QStringLiteral("c@d.de"), QString(), QStringLiteral("f@g.de"),
                                 QStringLiteral("S"), QStringLiteral("B"), 1, file);
    const QString text = bytesAsText(readFile(file));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nCC: <c@d.de>\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("BCC:")));
    ASSERT_EQ(shell.programs.size(), 1);
    EXPECT_TRUE(shell.programs.first().contains(QStringLiteral("--cc")));
    EXPECT_FALSE(shell.programs.first().contains(QStringLiteral("--bcc")));
}

// With no recipient, the file holds only the From line and nothing is handed to the mail program.
TEST_F(MailMessageTest, EmptyTo_WritesOnlyTheSenderLineAndOpensNothing)
{
    const QString file = path(QStringLiteral("data/empty.eml"));
    Processes::CreateMailMessage(QString(), QStringLiteral("c@d.de"), QString(), QStringLiteral("f@g.de"),
                                 QStringLiteral("S"), QStringLiteral("B"), 3, file);
    EXPECT_EQ(readFile(file), QByteArray("From: <f@g.de>\r\n"));
    EXPECT_TRUE(shell.programs.isEmpty());
}

// CR or LF inside To, From or Subject never starts a new header line. The program arguments before
// --body hold no line feed either.
TEST_F(MailMessageTest, LineBreaksInHeaderFields_CannotAddHeaderLines)
{
    const QString file = path(QStringLiteral("data/inject.eml"));
    Processes::CreateMailMessage(QStringLiteral("a@b.de\r\nBCC: x@evil.de"), QString(), QString(),
                                 QStringLiteral("f@g.de\nX-Evil: 1"), QStringLiteral("Hallo\r\nBCC: y@evil.de"),
                                 QStringLiteral("B"), 3, file);
    const QStringList lines = bytesAsText(readFile(file)).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("BCC:"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("X-Evil"))) << line.toStdString();
    }
    ASSERT_EQ(shell.programs.size(), 1);
    for (const QString& arg : shell.programs.first().mid(1, shell.programs.first().indexOf(QStringLiteral("--body"))))
        EXPECT_FALSE(arg.contains(QLatin1Char('\n'))) << arg.toStdString();
}

// The address goes last and inside a mailto URL, so "--utf8" reaches xdg-email as an address
// rather than an option.
TEST_F(MailMessageTest, AddressThatLooksLikeAnOption_ReachesTheMailProgramAsAnAddress)
{
    Processes::CreateMailMessage(QStringLiteral("--utf8"), QString(), QString(), QStringLiteral("f@g.de"),
                                 QStringLiteral("S"), QStringLiteral("B"), 3, path(QStringLiteral("data/opt.eml")));
    ASSERT_EQ(shell.programs.size(), 1);
    EXPECT_EQ(shell.programs.first().last(), QStringLiteral("mailto:--utf8"));
}

// When the mail program cannot start, the call returns false and shows one exclamation box. The
// box holds the shell's reason, the address to write to, and ends with the file's path. The file
// stays, readable by neither group nor others.
TEST_F(MailMessageTest, NoMailProgram_NamesTheAddressAndTheFileToAttachWhichStays)
{
    shell.succeed = false;
    shell.failure = QStringLiteral("Auf diesem Rechner ist kein E-Mail-Programm eingerichtet.");
    fvtest::ScriptedPrompt prompt;
    const QString file = path(QStringLiteral("data/report.eml"));
    EXPECT_FALSE(Processes::CreateMailMessage(QStringLiteral("support@example.de"), QString(), QString(),
                                              QStringLiteral("f@g.de"), QStringLiteral("S"), QStringLiteral("B"), 3, file));
    ASSERT_EQ(prompt.shown().size(), 1);
    const QString text = prompt.shown().first().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden.")));
    EXPECT_TRUE(text.contains(shell.failure));
    EXPECT_TRUE(text.contains(QStringLiteral("an support@example.de")));
    EXPECT_TRUE(text.endsWith(file)) << text.toStdString();
    EXPECT_EQ(prompt.shown().first().style & platform::vbExclamation, platform::vbExclamation);
    EXPECT_TRUE(QFileInfo::exists(file)) << "the user attaches it by hand";
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(MailMessageTest, FileThatCannotBeWritten_IsReportedAndNothingIsHandedOver)
{
    fvtest::ScriptedPrompt prompt;
    const QString file = path(QStringLiteral("data/full.eml"));
    {
        // While this object lives, writing fails, so the file cannot be saved.
        platform::ScopedWriteFailure full(0);
        EXPECT_FALSE(Processes::CreateMailMessage(QStringLiteral("support@example.de"), QString(), QString(),
                                                  QStringLiteral("f@g.de"), QStringLiteral("S"), QStringLiteral("B"), 3,
                                                  file));
    }
    // On a failed save there is no hand-off, one box starts with the fixed line and the path, and
    // no partial file is left.
    EXPECT_TRUE(shell.programs.isEmpty());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith(
        QStringLiteral("Die Nachricht konnte nicht als Datei gespeichert werden:\r\n") + file));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// --- system facts and windows --------------------------------------------------------------

TEST(SystemFactsText, GetWindowsVersion_IsKernelVersionSemicolonAndSystemName)
{
    // The text is "major.minor.patch;name". Its three numbers must start the kernel release that
    // "uname -r" reports.
    const QString text = Processes::GetWindowsVersion();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+);(.*)$")).match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    QProcess uname;
    uname.start(QStringLiteral("uname"), {QStringLiteral("-r")});
    ASSERT_TRUE(uname.waitForFinished(5000));
    const QString release = QString::fromLocal8Bit(uname.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(release.startsWith(m.captured(1) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') + m.captured(3)))
        << release.toStdString();
}

// Twips per pixel is 1440 divided by the logical DPI, so at 96 DPI it is 15 and 400 px gives 6000
// twips.
TEST(FormMeasures, PlainWindow_ClientSizeInTwipsIsItsSize)
{
    QWidget form;
    form.resize(400, 300);
    const double tx = Processes::TwipsPerPixelX(&form);
    const double ty = Processes::TwipsPerPixelY(&form);
    EXPECT_DOUBLE_EQ(tx, 1440.0 / form.logicalDpiX());
    EXPECT_EQ(Processes::GetFormClientWidth(&form), qRound(400 * tx));
    EXPECT_EQ(Processes::GetFormClientHeight(&form), qRound(300 * ty));
}

// The menu bar's height in pixels is subtracted before converting to twips.
TEST(FormMeasures, WindowWithMenuBar_ClientHeightLeavesTheMenuOut)
{
    QMainWindow form;
    form.menuBar()->addMenu(QStringLiteral("Datei"));
    form.setCentralWidget(new QWidget);
    form.resize(500, 400);
    form.show();
    QCoreApplication::processEvents();
    const int menu = form.menuBar()->height();
    ASSERT_GT(menu, 0);
    EXPECT_EQ(Processes::GetFormClientHeight(&form), qRound((form.height() - menu) * Processes::TwipsPerPixelY(&form)));
}

// Changing window flags on a shown Qt widget hides it, so the test checks that SetTopMostForm
// leaves the window visible and its geometry unchanged while adding WindowStaysOnTopHint.
TEST(FormMeasures, SetTopMostForm_KeepsPlaceSizeAndVisibility)
{
    QWidget form;
    form.setGeometry(50, 60, 320, 200);
    form.show();
    QCoreApplication::processEvents();
    const QRect before = form.geometry();
    Processes::SetTopMostForm(&form);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), before);
}

} // namespace

} // namespace processes_test
