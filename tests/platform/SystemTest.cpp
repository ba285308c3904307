/*
 * Tests platform::System's process, user, file-program and folder queries against the running
 * system. The process tests start SleepingChild processes under the test's folder and check
 * listing, program paths, ending them, and ids that endProcess must refuse. ProgramForFileTest
 * writes a desktop entry and an association list into the test folder's data and config folders
 * before each test; the entry's Exec runs sh, so sh's path is the answer expected for text files.
 * The folder tests build real folders, a link and a file, then compare what isPrivateFolder,
 * fileFactsOf, volumeOf and mountPointOf report for each.
 */
#include "platform/System.h"

#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace system_test {

namespace {

using platform::System::endProcess;
using platform::System::isProcessAlive;

class SystemProcessTest : public fvtest::EnvironmentTest {};

// Reads the kernel's highest process id and returns one more, which no process can hold; a fixed
// fallback is used when the file cannot be opened. trimmed() drops the file's newline so toInt()
// can parse it.
qint32 neverAnId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
    const qint32 max = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 4194304;
    return max + 1;
}

// Besides finding this process with the right program path, the list must be strictly ascending by
// id.
TEST_F(SystemProcessTest, Processes_ListOwnProcessWithItsProgram)
{
    const auto list = platform::System::processes();
    const qint32 own = qint32(::getpid());
    bool found = false;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(list.at(i - 1).id, list.at(i).id) << "ids ascend";
        }
        if (list.at(i).id == own) {
            found = true;
            EXPECT_EQ(list.at(i).programPath, QCoreApplication::applicationFilePath());
        }
    }
    EXPECT_TRUE(found);
}

// The child runs from the path given, so programPathOf must name that copy and not this test
// binary.
TEST_F(SystemProcessTest, ProgramPathOf_ChildRunningACopiedProgram_GivesTheCopy)
{
    fvtest::SleepingChild child(path(QStringLiteral("program")), QStringLiteral("FvSysPath"));
    ASSERT_TRUE(child.started());
    EXPECT_EQ(platform::System::programPathOf(child.id()), child.programPath());
    EXPECT_TRUE(platform::System::isOwnProcess(child.id()));
}

TEST_F(SystemProcessTest, EndProcess_ChildThatEndsOnRequest_EndsWithinGrace)
{
    fvtest::SleepingChild child(path(QStringLiteral("program")), QStringLiteral("FvSysEnd"));
    ASSERT_TRUE(child.started());
    QElapsedTimer timer;
    timer.start();
    // The grace is 5000 ms but the call must return within 4000, so the child ended on the request
    // and not after the grace ran out.
    EXPECT_TRUE(endProcess(child.id(), 5000));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(child.waitEnded(2000));
}

TEST_F(SystemProcessTest, EndProcess_ChildIgnoringRequest_IsStoppedHardAfterGrace)
{
    // The third argument makes a child that ignores the request; the elapsed time of at least 290
    // ms shows the 300 ms grace was waited out, with 10 ms left for timer coarseness, before the
    // hard stop.
    fvtest::SleepingChild child(path(QStringLiteral("program")), QStringLiteral("FvSysStubborn"), true);
    ASSERT_TRUE(child.started());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(endProcess(child.id(), 300));
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_TRUE(child.waitEnded(2000));
}

// Holds a function, not an id, so getpid() and the pid_max read happen when each test runs.
struct RefusedId {
    const char* what;
    qint32 (*id)();
};

class EndProcessRefusedTest : public ::testing::TestWithParam<RefusedId> {};

// 0 and -1 would reach whole process groups through kill(); the program
// itself and ids that cannot exist must be left alone too.
TEST_P(EndProcessRefusedTest, EndProcess_IdNotAnotherProcess_ReturnsFalseAndSignalsNothing)
{
    EXPECT_FALSE(endProcess(GetParam().id(), 50)) << GetParam().what;
    // This process still being alive shows no signal reached it or its group.
    EXPECT_TRUE(isProcessAlive(qint32(::getpid())));
}

INSTANTIATE_TEST_SUITE_P(Ids, EndProcessRefusedTest,
    ::testing::Values(RefusedId{"own group", [] { return qint32(0); }},
                      RefusedId{"every process", [] { return qint32(-1); }},
                      RefusedId{"the program itself", [] { return qint32(::getpid()); }},
                      RefusedId{"beyond the highest id", neverAnId}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.what); });

// The child is killed but not waited for, so it stays unreaped; isProcessAlive must already report
// it ended. The loop polls for up to 2000 ms because the kill takes effect asynchronously, and
// waitEnded then reaps it.
TEST_F(SystemProcessTest, IsProcessAlive_EndedButNotCollectedChild_CountsAsEnded)
{
    fvtest::SleepingChild child(path(QStringLiteral("program")), QStringLiteral("FvSysZombie"));
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(isProcessAlive(child.id()));
    ::kill(child.id(), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    while (isProcessAlive(child.id()) && timer.elapsed() < 2000)
        QThread::msleep(10);
    EXPECT_FALSE(isProcessAlive(child.id()));
    EXPECT_TRUE(child.waitEnded(2000));
}

// The expected name comes from the system's own `id -un`.
TEST(SystemFacts, UserName_MatchesTheSystemsAnswer)
{
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(5000));
    EXPECT_EQ(platform::System::userName(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
}

// --- the program for a file -------------------------------------------------------

class ProgramForFileTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Exec runs `sh -c true`, so the program resolved for this entry is sh.
        writeFile(QStringLiteral("data/applications/fvtest-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=sh -c true %f\n");
        // For text/plain, missing.desktop comes first and has no entry, so resolution must skip it
        // and use fvtest-viewer.desktop; the png line names an entry that does not exist.
        writeFile(QStringLiteral("config/mimeapps.list"),
                  "[Added Associations]\nimage/png=nothere.desktop;\n"
                  "[Default Applications]\ntext/plain=missing.desktop;fvtest-viewer.desktop;\n");
        m_sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    }
    QString m_sh;
};

TEST_F(ProgramForFileTest, TextFile_GivesTheDefaultApplicationsProgram)
{
    ASSERT_FALSE(m_sh.isEmpty());
    const QString file = writeFile(QStringLiteral("docs/note.txt"), "hello\n");
    EXPECT_EQ(platform::System::programForFile(file), m_sh);
}

// A C source file has a type derived from text/plain with no association of its own, so the parent
// type's default is expected.
TEST_F(ProgramForFileTest, TypeDerivedFromText_FallsBackToTheParentTypesProgram)
{
    const QString file = writeFile(QStringLiteral("docs/main.c"), "int main(void) { return 0; }\n");
    EXPECT_EQ(platform::System::programForFile(file), m_sh);
}

// Once it has the owner's execute bit, the file is answered as its own program before any
// association.
TEST_F(ProgramForFileTest, ExecutableFile_IsItsOwnProgram)
{
    const QString file = writeFile(QStringLiteral("bin/tool"), "#!/bin/sh\n");
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    EXPECT_EQ(platform::System::programForFile(file), file);
}

TEST_F(ProgramForFileTest, MissingFile_GivesEmpty)
{
    EXPECT_TRUE(platform::System::programForFile(path(QStringLiteral("docs/none.txt"))).isEmpty());
    EXPECT_TRUE(platform::System::programForFile(QString()).isEmpty());
}

} // namespace

namespace {

class SystemFolderTest : public fvtest::EnvironmentTest {};

// Only the 0700 folder counts: group read and execute make the other one open, and a link to the
// closed folder, a plain file and a missing path all fail.
TEST_F(SystemFolderTest, PrivateFolder_OnlyOurOwnClosedRealFolder)
{
    const QString closed = path(QStringLiteral("closed"));
    const QString open = path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup));
    ASSERT_TRUE(QFile::link(closed, path(QStringLiteral("link"))));
    writeFile(QStringLiteral("file"), "x");

    EXPECT_TRUE(platform::System::isPrivateFolder(closed));
    EXPECT_FALSE(platform::System::isPrivateFolder(open));
    EXPECT_FALSE(platform::System::isPrivateFolder(path(QStringLiteral("link"))));
    EXPECT_FALSE(platform::System::isPrivateFolder(path(QStringLiteral("file"))));
    EXPECT_FALSE(platform::System::isPrivateFolder(path(QStringLiteral("missing"))));
}

TEST_F(SystemFolderTest, FileFacts_OfAFileButNotOfAFolder)
{
    const QString file = writeFile(QStringLiteral("f.bin"), QByteArray(70000, 'a'));
    const auto facts = platform::System::fileFactsOf(file);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size, 70000u);
    // A freshly written file has one link, and its modification seconds match QFileInfo's.
    EXPECT_EQ(facts->links, 1u);
    EXPECT_EQ(facts->modified.seconds, QFileInfo(file).lastModified().toSecsSinceEpoch());
    // A folder yields no facts.
    EXPECT_FALSE(platform::System::fileFactsOf(root()).has_value());
    EXPECT_FALSE(platform::System::fileFactsOf(path(QStringLiteral("missing"))).has_value());
}

TEST_F(SystemFolderTest, Volume_OfAnExistingFolderAndItsMountPoint)
{
    const auto volume = platform::System::volumeOf(root());
    ASSERT_TRUE(volume.has_value());
    EXPECT_FALSE(volume->type.isEmpty());
    EXPECT_GT(volume->maxNameLength, 0);
    // A path whose tail does not exist yet is expected to give the same mount point as the
    // existing folder above it.
    EXPECT_EQ(platform::System::mountPointOf(root() + QStringLiteral("/not/yet/there")), volume->mountPoint);
    EXPECT_FALSE(platform::System::volumeOf(path(QStringLiteral("missing"))).has_value());
}

} // namespace

} // namespace system_test
