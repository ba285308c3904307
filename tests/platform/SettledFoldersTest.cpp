// What the start settles about the folders (the data folder and whether it is
// shared, the program folder, the tests' step after making a folder) is read
// by every file opened, also on helper threads, while the start or a test may
// settle it again. Each answer comes from one settling, never from two. Run
// again under ThreadSanitizer in test_stores_tsan.
#include "platform/Folders.h"

#include "support/ScopedFolderWatch.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace settled_folders_test {

namespace {

using platform::Folders::Sharing;

class SettledFolders : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        fvtest::EnvironmentTest::SetUp();
        m_programFolder = platform::Folders::programFolder();
    }
    void TearDown() override
    {
        platform::Folders::setDataFolder(QString(), false);
        platform::Folders::setProgramFolder(m_programFolder);
        fvtest::EnvironmentTest::TearDown();
    }

    // The environment's own program folder.
    QString m_programFolder;
};

// Runs `settle` with 0, 1, 0, ... on a thread of its own until `ask` has
// run `rounds` times on the caller's thread.
template <typename Settle, typename Ask>
void settleWhileAsking(Settle settle, Ask ask, int rounds)
{
    std::atomic<bool> done {false};
    std::thread settler([&] {
        for (int i = 0; !done; ++i)
            settle(i % 2);
    });
    for (int i = 0; i < rounds; ++i)
        ask();
    done = true;
    settler.join();
}

// A file of a shared data folder outside the user's own folders: with that
// folder settled it is the group's; with another, unshared folder settled it
// is nobody's the program protects. Never the user's own: its file would shut
// the other users of the shared folder out.
TEST_F(SettledFolders, ASharingIsAnsweredFromOneSettlingWhileTheStartSettlesAnother)
{
    const QString shared = path(QStringLiteral("Buero/Gemeinsam"));
    const QString other = path(QStringLiteral("Buero/Anderer"));
    const QString file = shared + QStringLiteral("/Formulare/a.fvf");
    int own = 0;
    settleWhileAsking(
        [&](int i) { platform::Folders::setDataFolder(i ? other : shared, i == 0); },
        [&] {
            const Sharing sharing = platform::Folders::sharingOf(file);
            own += sharing == Sharing::Own;
        },
        100000);
    EXPECT_EQ(own, 0) << "answers mixed from two settlings";
}

TEST_F(SettledFolders, TheProgramFolderIsReadWhileAnotherThreadSettlesIt)
{
    const QString first = path(QStringLiteral("Programm/eins"));
    const QString second = path(QStringLiteral("Programm/zwei"));
    int strange = 0;
    settleWhileAsking([&](int i) { platform::Folders::setProgramFolder(i ? second : first); },
                      [&] {
                          const QString now = platform::Folders::programFolder();
                          strange += now != first && now != second && now != m_programFolder;
                      },
                      5000);
    EXPECT_EQ(strange, 0);
}

// A test installs and removes its step while a helper thread makes folders;
// every folder is made whatever the step did meanwhile.
TEST_F(SettledFolders, TheStepAfterMakingIsSetWhileAnotherThreadMakesFolders)
{
    const QString data = path(QStringLiteral("Daten"));
    platform::Folders::setDataFolder(data, false);
    constexpr int kFolders = 300;
    std::atomic<bool> done {false};
    std::thread maker([&] {
        for (int i = 0; i < kFolders; ++i)
            platform::Folders::ensureFolder(data + QStringLiteral("/Ordner%1").arg(i));
        done = true;
    });
    while (!done) {
        const platform::Folders::ScopedAfterMaking step([](const QString&) {});
    }
    maker.join();
    int made = 0;
    for (int i = 0; i < kFolders; ++i)
        made += QDir(data + QStringLiteral("/Ordner%1").arg(i)).exists();
    EXPECT_EQ(made, kFolders);
}

} // namespace

} // namespace settled_folders_test
