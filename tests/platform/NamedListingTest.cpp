// Listings of a folder that other users may fill with any number of entries:
// an entry is judged by its name before anything else is looked at, only the
// folder's own regular files count, and a look for one stops at the first or
// at its bound.
#include "platform/SafeFile.h"

#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fvtest::named_listing_test {

namespace {

namespace SafeFile = platform::SafeFile;

class NamedListing : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_folder = path(QStringLiteral("ordner"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_victim = Victim::make(path(QStringLiteral("woanders/geheim.fvt")));
    }

    void file(const QString& name) { writeBytes(m_folder + QLatin1Char('/') + name, "x"); }
    bool planted(Planted kind, const QString& name)
    {
        return plant(kind, m_folder + QLatin1Char('/') + name, m_victim.path, path(QStringLiteral("woanders/neu")));
    }
    // `count` empty files named by number: no name the listings look for.
    void fill(int count)
    {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < count; ++i) {
            const int made = ::openat(fd, QByteArray::number(i).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(made, 0);
            ::close(made);
        }
        ::close(fd);
    }
    SafeFile::Handle opened() const { return SafeFile::openFolder(m_folder); }

    QString m_folder;
    Victim m_victim;
};

TEST_F(NamedListing, FindsTheRegularFilesOfTheEndingsInAnyCaseAndNothingElse)
{
    file(QStringLiteral("a.fvt"));
    file(QStringLiteral("B.FVT"));
    file(QStringLiteral("c.Ad"));
    file(QStringLiteral(".versteckt.fvt"));
    file(QStringLiteral("fvt"));
    file(QStringLiteral("notiz.txt"));
    file(QStringLiteral("a.fvt.txt"));
    ASSERT_TRUE(planted(Planted::LinkToVictim, QStringLiteral("link.fvt")));
    ASSERT_TRUE(planted(Planted::Pipe, QStringLiteral("pipe.fvt")));
    ASSERT_TRUE(planted(Planted::Folder, QStringLiteral("ordner.ad")));

    QStringList found = SafeFile::filesEndingIn(opened(), {".fvt", ".ad"});
    found.sort();

    EXPECT_EQ(found, (QStringList {QStringLiteral("B.FVT"), QStringLiteral("a.fvt"), QStringLiteral("c.Ad")}));
    EXPECT_EQ(m_victim.changes(), std::string());
}

TEST_F(NamedListing, ByAPredicateTakesOnlyRegularFilesOfTheNamesAsked)
{
    file(QStringLiteral("7.pdf"));
    file(QStringLiteral("07.pdf"));
    ASSERT_TRUE(planted(Planted::LinkToVictim, QStringLiteral("8.pdf")));

    QStringList found = SafeFile::filesNamed(opened(), [](const QString& name) { return name.endsWith(QStringLiteral(".pdf")) && !name.startsWith(QLatin1Char('0')); });

    EXPECT_EQ(found, QStringList {QStringLiteral("7.pdf")});
}

struct BoundCase {
    const char* name;
    int others; ///< files of other names before the one looked for
    bool withTemplate;
    int mostEntries;
    std::optional<bool> holds;
};

class BoundedLook : public NamedListing, public ::testing::WithParamInterface<BoundCase> {};

// Whether a folder holds a template is answered from at most so many
// entries: a folder another user filled beyond them gives no answer rather
// than a look at every entry.
TEST_P(BoundedLook, AnswersWithinItsBound)
{
    const BoundCase& c = GetParam();
    fill(c.others);
    if (c.withTemplate)
        file(QStringLiteral("vorlage.fvt"));
    EXPECT_EQ(SafeFile::holdsFileEndingIn(opened(), {".fvt"}, c.mostEntries), c.holds);
}

INSTANTIATE_TEST_SUITE_P(Folders, BoundedLook,
                         ::testing::Values(BoundCase {"Empty", 0, false, 100, false},
                                           BoundCase {"AFewOthers", 20, false, 100, false},
                                           BoundCase {"ATemplateAmongAFew", 20, true, 100, true},
                                           BoundCase {"FilledBeyondTheBound", 300, false, 100, std::nullopt}),
                         CaseName {});

TEST_F(NamedListing, StopsAtTheMostFilesOrEntriesAsked)
{
    fill(300);
    for (const char* name : {"a.fvt", "b.fvt", "c.fvt"})
        file(QString::fromLatin1(name));

    EXPECT_EQ(SafeFile::filesEndingIn(opened(), {".fvt"}, 2).size(), 2);
    EXPECT_EQ(SafeFile::filesEndingIn(opened(), {".fvt"}).size(), 3);
    EXPECT_EQ(SafeFile::filesEndingIn(opened(), {""}, -1, 10).size(), 10) << "not as many entries as asked";
    EXPECT_EQ(SafeFile::filesEndingIn(opened(), {".fvt"}, -1, 0).size(), 0);
}

} // namespace

} // namespace fvtest::named_listing_test
