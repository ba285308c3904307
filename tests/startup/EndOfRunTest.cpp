// The end of a run: folders of killed runs are swept at the next start, and a
// run ended by SIGTERM, SIGINT or SIGHUP, even while its first message box
// waits, goes through the clean-up and exits by itself.
#include "datastore/clsFVF.h"
#include "server/ServerState.h"
#include "startup/ModLoadPicture.h"
#include "startup/modMain.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

#include "platform/Folders.h"
#include "platform/FontConfiguration.h"
#include "platform/StartMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace end_of_run_test {

namespace {

// The id of a process that has just ended.
qint32 endedProcessId()
{
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!gone.waitForFinished(5000))
        return 0;
    return QString::fromLatin1(gone.readAllStandardOutput()).trimmed().toInt();
}

class StaleRunFolders : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        ResetFVF();
        temp = platform::Folders::tempFolder();
        QDir().mkpath(temp);
    }
    void TearDown() override
    {
        FVF().TempFileListRemoveFiles(QString());
        RemoveRunTempFolder();
        EnvironmentTest::TearDown();
    }

    // A run folder as a run makes it (mode 0700) holding a decrypted copy.
    QString runFolder(const QString& name, int mode = 0700)
    {
        const QString folder = QDir(temp).filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        fvtest::writeBytes(folder + QStringLiteral("/~1r1A2B.tmp"), "%PDF entschlüsselt");
        ::chmod(QFile::encodeName(folder).constData(), mode);
        return folder;
    }

    QString temp;
};

TEST_F(StaleRunFolders, FolderOfAKilledRunGoesAndEveryOtherStays)
{
    const qint32 dead = endedProcessId();
    ASSERT_GT(dead, 0);
    fvtest::SleepingChild living(root(), QStringLiteral("fv-living"));
    ASSERT_TRUE(living.started());
    const QString d = QString::number(dead);

    const QString killed = runFolder(QStringLiteral("Ferrovant-%1-a1B2c3").arg(d));
    const QString ours = runFolder(QStringLiteral("Ferrovant-%1-x").arg(::getpid()));
    const QString alive = runFolder(QStringLiteral("Ferrovant-%1-y").arg(living.id()));
    const QString noNumber = runFolder(QStringLiteral("Ferrovant-abc-z"));
    const QString oldScheme = runFolder(QStringLiteral("Ferrovant-Q1w2E3"));
    const QString open = runFolder(QStringLiteral("Ferrovant-%1-open").arg(d), 0755);
    const QString elsewhere = runFolder(QStringLiteral("Fremd-%1-q").arg(d));
    // A link of the scheme's name leads to a folder that is not ours to sweep.
    const QString target = runFolder(QStringLiteral("Ziel"));
    ASSERT_TRUE(QFile::link(target, QDir(temp).filePath(QStringLiteral("Ferrovant-%1-link").arg(d))));

    EXPECT_EQ(RemoveStaleRunFolders(), 1);

    EXPECT_FALSE(QFileInfo::exists(killed));
    for (const QString& kept : {ours, alive, noNumber, oldScheme, open, elsewhere, target})
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/~1r1A2B.tmp"))) << kept.toStdString();
}

TEST_F(StaleRunFolders, RunFolderNamesItsProcessAndIsNotSweptWhileItRuns)
{
    const QString folder = FVF().RunTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Ferrovant-%1-").arg(::getpid())));
    const QString copy = FVF().CreateTempFileAuto();
    EXPECT_EQ(RemoveStaleRunFolders(), 0);
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(StaleRunFolders, EndRunRemovesTheRegisteredCopiesAndTheFolder)
{
    const QString copy = FVF().CreateTempFileAuto();
    ASSERT_FALSE(copy.isEmpty());
    const QString folder = QFileInfo(copy).absolutePath();
    modMain::EndRun();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(StaleRunFolders, EndRunForgetsTheLoginPassword)
{
    modDefinitions::LoginPassword::set(QStringLiteral("Geheim-Bis-Zum-Ende"));
    modMain::EndRun();
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
    EXPECT_EQ(modDefinitions::LoginPassword::value(), QString());
}

// --- the program ended by a signal ---------------------------------------------------

// The system's fonts and the image plug-ins are still being read, and the
// heap's top touched, beside the start when a signal ends the run: the threads
// doing it neither keep the process from ending nor crash it while it tears
// down (the plug-in loader did); it exits as any ended run does.
TEST(WorkBesideTheStart, ASignalRightAtTheStartEndsTheRunCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::RunThreads run;
            platform::FontConfiguration fonts(run);
            fonts.readBeside();
            fonts.listBeside();
            ModLoadPicture::ImagePlugIns plugIns(run);
            plugIns.loadBeside();
            platform::StartMemory memory(run);
            memory.prepareBeside();
            modMain::EndRunOnSignal(SIGTERM, run);
        },
        ::testing::ExitedWithCode(0), "");
}

// The program itself, started without an issuer: its first message box
// ("Inkorrekte Startprozedur") waits for an answer that never comes.
class ProgramEndedBySignal : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndedBySignal, CleansUpAndExitsWhileTheFirstBoxWaits)
{
    const int signal = GetParam();
    const QString temp = platform::Folders::tempFolder();
    QDir().mkpath(temp);
    // What a killed run left: swept by the start.
    const qint32 dead = endedProcessId();
    ASSERT_GT(dead, 0);
    const QString killed = QDir(temp).filePath(QStringLiteral("Ferrovant-%1-k1").arg(dead));
    ASSERT_TRUE(QDir().mkpath(killed));
    ::chmod(QFile::encodeName(killed).constData(), 0700);
    fvtest::writeBytes(killed + QStringLiteral("/~1r1.tmp"), "Konfiguration im Klartext");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(FV_PROGRAM_FILE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The lock file is taken after the handlers are in place and before the box.
    // Loading the program's libraries alone took over 20 s on a machine busy
    // with a whole suite at twice its cores; the wait ends as soon as the lock
    // is there or the program has ended.
    const QString lock = modMain::InstanceLockFile();
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(lock) && waited.elapsed() < 90000 && program.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(lock)) << "the program never took its lock (waited " << waited.elapsed()
                                         << " ms, still running: " << (program.state() == QProcess::Running)
                                         << ")";
    QThread::msleep(300);
    ASSERT_EQ(program.state(), QProcess::Running) << "the first box did not wait";

    ::kill(program.processId(), signal);
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the instance lock was not given up";
    EXPECT_FALSE(QFileInfo::exists(killed)) << "the killed run's folder is still there";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndedBySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

} // namespace

} // namespace end_of_run_test
