/*
 * Tests of closing the main window and ending a run: a cancelled save question, the "LastIssuer"
 * setting written at close, which files the unload removes from the temp folder, a locked single
 * user who declines at start, and a run ended by a signal. Most tests call writeDemo, start the
 * window through the fixture's start with "/IDH~1~" and answer message boxes through the fixture's
 * prompt. The signal cases run in a gtest death-test child, which registers an atexit check of its
 * own log and leaves with code 0 only if that log ends properly.
 */
#include "MainWindowFixture.h"

#include "platform/EventPump.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "startup/modLog.h"
#include "support/CasePrinter.h"
#include "support/RunEndOnSignal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <cstdlib>

namespace fvtest::closing_test {
namespace {

using fvtest::PrintTo;

// Editing a field makes the close ask whether to save. Answering Cancel makes close() return
// false: the window stays visible, the document stays loaded, and no start window is created in
// its place.
TEST_F(MainWindowTest, CancelInTheSaveQuestionKeepsTheFormOpen)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    prompt.answer(platform::vbCancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(frmStart::Instance(), nullptr);
}

struct LastIssuerCase {
    const char* name;
    qint32 formPublisher; // publisher of the form open at closing; 0: none open
    bool pictures;        // its picture file exists
    const char* stored;   // "LastIssuer" afterwards
};

class LastIssuer : public MainWindowTest, public ::testing::WithParamInterface<LastIssuerCase> {};

// "LastIssuer" is seeded with "1" so every case starts from a known value. A publisher above 1
// gets a form file of its own outside the forms folder, opened with LoadForm, and a picture file
// system/<publisher>.rrs only when pictures is set. Publisher 1 is opened by a click in the forms
// list. Of the four rows, only "OtherWithPictures" changes the value, to "7"; the others leave
// "1".
TEST_P(LastIssuer, IsWrittenOnlyForAPublisherWhosePicturesExist)
{
    writeDemo();
    const LastIssuerCase& c = GetParam();
    Registry::SaveSettingValue(QStringLiteral("LastIssuer"), QStringLiteral("1"), QString());
    if (c.formPublisher > 1) {
        writeForm(header(201, 100, c.formPublisher), TestForms::OnePage, path(QStringLiteral("fremd.fvf")));
        if (c.pictures)
            writePictureResourceFile(DataPath + QStringLiteral("/system/%1.rrs").arg(c.formPublisher),
                                     {{QStringLiteral("1"), drawnLogo(1)}}, kMainTestFileKey);
    }
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    if (c.formPublisher == 1)
        click(*w, 0);
    else if (c.formPublisher > 1) {
        QString p = path(QStringLiteral("fremd.fvf"));
        w->LoadForm(p, false);
    }
    // No field was edited, so no save question comes and close() must succeed before the setting
    // is read back.
    ASSERT_TRUE(w->close());
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("LastIssuer"), QString()), QString::fromLatin1(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Publishers, LastIssuer,
                         ::testing::Values(LastIssuerCase {"NoForm", 0, false, "1"},
                                           LastIssuerCase {"Issuer1", 1, true, "1"},
                                           LastIssuerCase {"OtherWithPictures", 7, true, "7"},
                                           LastIssuerCase {"OtherWithoutPictures", 7, false, "1"}),
                         [](const ::testing::TestParamInfo<LastIssuerCase>& info) { return std::string(info.param.name); });

// Of three files, only alt.tmp, which lies directly in TempPath, must be gone after the close. The
// file in the subfolder "unter" and the file in TempPath's parent folder must stay. The log must
// also hold an end record, a line that begins with "0002|".
TEST_F(MainWindowTest, UnloadEmptiesOnlyTheProgramTempFolderAndLogsTheEnd)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_FALSE(TempPath.isEmpty());
    QDir().mkpath(TempPath);
    const QString inside = TempPath + QStringLiteral("/alt.tmp");
    // Beside the temp folder: the same parent folder, so removing too much would reach this file.
    const QString beside = QFileInfo(TempPath).absolutePath() + QStringLiteral("/daneben.txt");
    const QString nested = TempPath + QStringLiteral("/unter/bleibt.txt");
    writeBytes(inside, "x");
    writeBytes(beside, "y");
    writeBytes(nested, "z");
    ASSERT_TRUE(w->close());
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_TRUE(QFileInfo::exists(beside));
    EXPECT_TRUE(QFileInfo::exists(nested));
    const QByteArray log = readBytes(modLog::LogFile());
    // The end record may be the log's first line or follow any earlier line, so both forms are
    // accepted.
    EXPECT_TRUE(log.startsWith("0002|") || log.contains("\n0002|")) << log.toStdString();
}

// TempPath is pointed after the start at a folder the program did not create, holding wichtig.txt.
// The close must leave that file in place.
TEST_F(MainWindowTest, UnloadLeavesAForeignTempPathAlone)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    const QString other = path(QStringLiteral("anderes"));
    writeBytes(other + QStringLiteral("/wichtig.txt"), "bleibt");
    TempPath = other;
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/wichtig.txt")));
}

// User 5 is the only local user, with AccountStatus 20. Answering No to the "Sicherheitshinweis"
// box makes modMain::Main throw ProgramEnd. No start window may remain, and the run's temp folder
// may keep no file whose name contains "~1r".
TEST_F(MainWindowTest, LockedSingleUserWhoDeclinesEndsAtOnceWithoutTheDecryptedCopies)
{
    writeDemo();
    UserRecord locked;
    locked.UserID = 5;
    locked.AccountStatus = 20;
    locked.UserName = QStringLiteral("gesperrt");
    StoreTables::SetUsersForTest({locked});
    modFileOperations::SaveUserData(locked, false);
    prompt.answer(platform::vbNo);
    const QString form = formsFolder() + QStringLiteral("/101.fvf");
    // Main and settle() are both inside the block, so a ProgramEnd thrown by Main itself or by
    // events run afterwards both satisfy the check.
    EXPECT_THROW(
        {
            modMain::Main({form, QStringLiteral("/IDH~1~")});
            settle();
        },
        modMain::ProgramEnd);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Sicherheitshinweis"));
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("deshlab")));
    EXPECT_EQ(frmStart::Instance(), nullptr);
    EXPECT_TRUE(QDir(FVF().RunTempFolder()).entryList(QDir::Files).filter(QStringLiteral("~1r")).isEmpty());
}

// A logout or a shutdown ends the run by a signal. Its log had no end
// record, so the next start was headed "Vermutlich Programmabbruch, da kein
// Ende-Log gefunden": the run now closes its log as closing the window does,
// once, whether the window idles, a box waits for an answer or a run holds
// the window when the signal comes.
enum class Busy { Idle,
                  // A modal QMessageBox runs its own event loop when the signal arrives.
                  BoxOpen,
                  // A platform::RunGuard spins events for up to 3 s when the signal arrives.
                  RunGoing };

struct EndRecordCase {
    const char* name;
    int signal;
    Busy busy;
};

// Each case ends the child by a signal. Only a clean end gives exit code 0, which the EXPECT_EXIT
// in the test requires.
class EndRecordAtASignal : public MainWindowTest, public ::testing::WithParamInterface<EndRecordCase> {
protected:
    /// Read by the ended run itself as the process ends (exit code 4 when its
    /// log does not close with its one end record).
    static void checkTheLog()
    {
        // The split leaves an empty last piece after the final newline; removing the empty pieces
        // makes lines.last() the real last record.
        QList<QByteArray> lines = readBytes(modLog::LogFile()).split('\n');
        lines.removeAll(QByteArray());
        const QByteArray id = modLog::RunId().toLatin1();
        int starts = 0;
        int ends = 0;
        for (const QByteArray& line : std::as_const(lines)) {
            // Start records count only when they carry this run's id; end records count whatever
            // id they carry, so a second end record from any source fails the check.
            starts += line.startsWith("0001|") && line.contains("|" + id + ";") ? 1 : 0;
            ends += line.startsWith("0002|") ? 1 : 0;
        }
        // Exactly one start of this run, exactly one end, and the last line must be this run's end
        // record, ending in "\r" before the removed "\n". For example,
        // "0001|…|<id>;\r\n0002|…|End||<id>;\r\n" passes, while a repeated 0002 line fails.
        // _Exit(4) then skips any further exit handling.
        if (starts != 1 || ends != 1 || !lines.last().startsWith("0002|") || !lines.last().endsWith("|End||" + id + ";\r"))
            std::_Exit(4);
    }
};

// Inside EXPECT_EXIT the block ends in _Exit(3) if the event loop ever returns, and checkTheLog
// ends with _Exit(4) on a bad log. Code 0 therefore needs an exit by the signal's own handling
// that also runs the atexit check. The timer raises the signal 50 ms into whichever wait the case
// chose.
TEST_P(EndRecordAtASignal, ClosesTheRunsLogOnceAsClosingTheWindowDoes)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    const EndRecordCase& c = GetParam();
    // The ended run is a run of this test of its own, on folders of its own:
    // it reads its log as the process ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(checkTheLog);
            platform::Termination::install();
            // What the run began beside it ends at the signal's end, as in the program.
            platform::RunThreads run;
            const fvtest::RunEndOnSignal ending(run);
            const int signal = c.signal;
            QTimer::singleShot(50, [signal] { ::raise(signal); });
            if (c.busy == Busy::BoxOpen) {
                // box.exec() blocks here in a nested loop; the signal raised by the timer must end
                // the process from inside it.
                QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"),
                                QMessageBox::Yes | QMessageBox::No);
                box.exec();
            } else if (c.busy == Busy::RunGoing) {
                // The loop keeps the run held for 3000 ms, handing events on every 20 ms, so the
                // signal at 50 ms lands while the run holds the window.
                const platform::RunGuard run;
                QElapsedTimer waited;
                waited.start();
                while (waited.elapsed() < 3000)
                    run.waitForEvents(20);
            }
            QCoreApplication::exec();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Three signals are tried with the window idle; the box and the held run are tried with SIGTERM
// only.
INSTANTIATE_TEST_SUITE_P(Signals, EndRecordAtASignal,
                         ::testing::Values(EndRecordCase {"SigtermIdle", SIGTERM, Busy::Idle},
                                           EndRecordCase {"SighupIdle", SIGHUP, Busy::Idle},
                                           EndRecordCase {"SigintIdle", SIGINT, Busy::Idle},
                                           EndRecordCase {"SigtermBoxOpen", SIGTERM, Busy::BoxOpen},
                                           EndRecordCase {"SigtermRunGoing", SIGTERM, Busy::RunGoing}),
                         CaseName {});

} // namespace
} // namespace fvtest::closing_test
