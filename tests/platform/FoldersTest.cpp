/*
 * Checks how specialFolder maps CSIDL ids onto folders below the test root, and that profile
 * folders follow HOME. The fixture points HOME at "home/anna" in SetUp and puts the old value back
 * in TearDown. Each parameter case pairs one id with the path it should resolve to, or with no
 * path at all. The other tests check that resolving a folder does not create it on disk, and how
 * the profile folders relate to HOME and to the common data folder.
 */
#include "platform/Folders.h"

#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QDir>

#include <gtest/gtest.h>

namespace folders_test {

namespace {

using namespace platform::Folders;

// Every folder follows the environment: XDG variables from the shared fixture,
// HOME set here to a folder below the test root.
class SpecialFolderFixture : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        fvtest::EnvironmentTest::SetUp();
        // HOME is saved before it is overwritten, so TearDown can give later tests their own HOME
        // again.
        m_oldHome = qgetenv("HOME");
        // Only the home folder itself is made here. Its Desktop, Documents and Pictures folders
        // are left missing, which SpecialFolder_DoesNotCreateTheFolder depends on.
        QDir().mkpath(path(QStringLiteral("home/anna")));
        qputenv("HOME", path(QStringLiteral("home/anna")).toLocal8Bit());
    }
    void TearDown() override
    {
        // HOME is put back before the base TearDown runs, which undoes the order of SetUp.
        qputenv("HOME", m_oldHome);
        fvtest::EnvironmentTest::TearDown();
    }

private:
    QByteArray m_oldHome;
};

struct SpecialFolderCase {
    qint32 csidl;
    const char* below; // below the test root; nullptr: no folder
};

void PrintTo(const SpecialFolderCase& c, std::ostream* os)
{
    *os << "CSIDL " << c.csidl << " -> " << (c.below ? c.below : "none");
}

class SpecialFolderTest : public SpecialFolderFixture,
                          public ::testing::WithParamInterface<SpecialFolderCase> {};

TEST_P(SpecialFolderTest, ResolvesToItsFolderOnThisSystem)
{
    const SpecialFolderCase& c = GetParam();
    // A case with no folder expects an empty QString, not a path.
    const QString expected = c.below ? path(QString::fromUtf8(c.below)) : QString();
    EXPECT_EQ(specialFolder(c.csidl), expected);
}

// CSIDL_LOCAL_APPDATA and CSIDL_COMMON_APPDATA both land on "data", and CSIDL_SYSTEM on a folder
// below it. Unknown, negative and largest ids all give an empty result.
INSTANTIATE_TEST_SUITE_P(Table, SpecialFolderTest,
    ::testing::Values(SpecialFolderCase{CSIDL_DESKTOP, "home/anna/Desktop"},
                      SpecialFolderCase{CSIDL_DESKTOPDIRECTORY, "home/anna/Desktop"},
                      SpecialFolderCase{CSIDL_PERSONAL, "home/anna/Documents"},
                      SpecialFolderCase{CSIDL_MYPICTURES, "home/anna/Pictures"},
                      SpecialFolderCase{CSIDL_APPDATA, "config"},
                      SpecialFolderCase{CSIDL_LOCAL_APPDATA, "data"},
                      SpecialFolderCase{CSIDL_COMMON_APPDATA, "data"},
                      SpecialFolderCase{CSIDL_SYSTEM, "data/Ferrovant/system"},
                      SpecialFolderCase{CSIDL_PROFILE, "home/anna"},
                      // Windows folders without a place here.
                      SpecialFolderCase{0x0024, nullptr},
                      SpecialFolderCase{0x0026, nullptr},
                      SpecialFolderCase{-1, nullptr},
                      SpecialFolderCase{0x7fffffff, nullptr}),
    [](const auto& info) { return fvtest::nameFrom(info, "csidl", info.param.csidl); });

TEST_F(SpecialFolderFixture, SpecialFolder_DoesNotCreateTheFolder)
{
    ASSERT_FALSE(QDir(path(QStringLiteral("home/anna/Documents"))).exists());
    // The result is thrown away. Only the side effect on disk is checked.
    specialFolder(CSIDL_PERSONAL);
    EXPECT_FALSE(QDir(path(QStringLiteral("home/anna/Documents"))).exists());
}

TEST_F(SpecialFolderFixture, ProfileFolders_FollowTheHomeFolder)
{
    EXPECT_EQ(userProfileFolder(), path(QStringLiteral("home/anna")));
    // The profiles folder is the parent of HOME: "home/anna" gives "home".
    EXPECT_EQ(profilesFolder(), path(QStringLiteral("home")));
    EXPECT_EQ(allUsersProfileFolder(), specialFolder(CSIDL_COMMON_APPDATA));
}

} // namespace

} // namespace folders_test
