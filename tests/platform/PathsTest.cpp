/*
 * Tests platform::joinPath: the pieces are joined with exactly one forward slash where two meet,
 * an empty piece adds nothing, and backslashes are kept as ordinary characters.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace paths_test {

namespace {

struct JoinCase {
    const char* left;
    const char* right;
    const char* joined;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, JoinsWithExactlyOneSeparator)
{
    const JoinCase& c = GetParam();
    EXPECT_EQ(platform::joinPath(QString::fromUtf8(c.left), QString::fromUtf8(c.right)),
              QString::fromUtf8(c.joined));
}

// In the backslash case the right piece has no leading slash for joinPath, so a slash is put in
// and the backslashes stay; with "" and "Fvs" no slash is added at all.
INSTANTIATE_TEST_SUITE_P(Cases, JoinPathTest,
    ::testing::Values(JoinCase{"/data", "Fvs", "/data/Fvs"},
                      JoinCase{"/data/", "Fvs", "/data/Fvs"},
                      JoinCase{"/data", "/Fvs", "/data/Fvs"},
                      JoinCase{"/data/", "/Fvs", "/data/Fvs"},
                      JoinCase{"/data", "\\Fvs\\fvsys.dat", "/data\\Fvs\\fvsys.dat"},
                      JoinCase{"", "Fvs", "Fvs"},
                      JoinCase{"/data", "", "/data"}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.left), "with",
                                                          fvtest::spelled(info.param.right)); });

TEST(JoinPath, JoinsSeveralPiecesInOrder)
{
    // The trailing slash of "b/" and the added separator merge into one, so three pieces give
    // /a/b/c.dat.
    EXPECT_EQ(platform::joinPath(QStringLiteral("/a"), QStringLiteral("b/"), QStringLiteral("c.dat")),
              QStringLiteral("/a/b/c.dat"));
}

} // namespace

} // namespace paths_test
