// The start's look at a folder other users may fill: a bounded number of
// entries a sweep, the next sweep going on where the last stopped, and one
// probe of the folder's clock for the whole sweep.
#include "platform/FolderSweep.h"

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fvtest::folder_sweep_test {

namespace {

using platform::FolderSweep;
namespace SafeFile = platform::SafeFile;

class FolderSweepTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_folder = path(QStringLiteral("geteilt"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // The names one sweep of the folder visits.
    QStringList sweep(int depth = 0) const
    {
        QStringList visited;
        FolderSweep sweep(m_folder);
        sweep.run([&](const SafeFile::Handle&, const SafeFile::Entry& entry) { visited << entry.name; }, depth);
        return visited;
    }

    bool placeKept() const
    {
        return platform::RegistryStore::value(platform::RegistryStore::HKEY_CURRENT_USER,
                                              ProgramSettings::ProductKey + QStringLiteral("Ordnerdurchsicht"),
                                              QDir::cleanPath(m_folder))
            .has_value();
    }

    // Files named after their folder: "d0" here, "ad0" in "a/".
    void fill(const QString& below, int files) const
    {
        for (int i = 0; i < files; ++i)
            writeFile(QStringLiteral("geteilt/") + below + QString(below).remove(QLatin1Char('/')) + QStringLiteral("d%1").arg(i), "x");
    }

    QString m_folder;
};

TEST_F(FolderSweepTest, EachSweepLooksAtABoundedNumberAndTheNextGoesOnWithTheRest)
{
    fill(QString(), 10);
    const FolderSweep::ScopedMostEntries most(4);

    const QStringList first = sweep();
    EXPECT_EQ(first.size(), 4);
    EXPECT_TRUE(placeKept());
    const QStringList second = sweep();
    EXPECT_EQ(second.size(), 4);
    const QStringList third = sweep();
    EXPECT_EQ(third.size(), 2) << "the folder's end";
    EXPECT_FALSE(placeKept()) << "a folder read to its end keeps no place";

    const QStringList all = first + second + third;
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 10) << "every entry reached once";
    EXPECT_EQ(sweep(), first) << "after the end, the next sweep begins anew";
}

TEST_F(FolderSweepTest, ASweepStoppedInASubfolderGoesOnThere)
{
    fill(QString(), 3);
    fill(QStringLiteral("a/"), 5);
    fill(QStringLiteral("b/"), 5);
    const FolderSweep::ScopedMostEntries most(4);

    QStringList all;
    int sweeps = 0;
    do {
        const QStringList visited = sweep(1);
        EXPECT_LE(visited.size(), 4);
        all += visited;
        ++sweeps;
    } while (placeKept() && sweeps < 10);

    // 3 files, 2 folders entered and 10 files in them: 15 entries, and a
    // subfolder entered again after a sweep that stopped in it.
    EXPECT_LE(sweeps, 6);
    EXPECT_EQ(all.size(), 13) << "a file visited twice";
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 13);
}

TEST_F(FolderSweepTest, FoldersBelowTheDepthAndLinksAreVisitedNotEntered)
{
    fill(QStringLiteral("a/"), 2);
    fill(QStringLiteral("a/b/"), 2);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("geteilt/a")), path(QStringLiteral("geteilt/verweis"))));

    QStringList visited = sweep(1);
    visited.sort();
    EXPECT_EQ(visited, (QStringList {QStringLiteral("ad0"), QStringLiteral("ad1"), QStringLiteral("b"), QStringLiteral("verweis")}));
}

// The probe files of the folder's clock, as inotify sees them made.
int filesMadeWhile(const QString& folder, const std::function<void()>& step)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) < 0)
        return -1;
    step();
    int made = 0;
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n; ++made)
            at += sizeof(struct inotify_event) + reinterpret_cast<const struct inotify_event*>(at)->len;
    }
    ::close(watch);
    return made;
}

TEST_F(FolderSweepTest, AgesComeFromOneProbeOfTheFoldersClock)
{
    fill(QString(), 20);
    const QString older = path(QStringLiteral("geteilt/d0"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(older).constData(), &st), 0);
    const struct timespec hourAgo[2] = {{st.st_mtim.tv_sec - 3600, 0}, {st.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(older).constData(), hourAgo, 0), 0);

    std::optional<qint64> olderAge;
    int aged = 0;
    const int made = filesMadeWhile(m_folder, [&] {
        FolderSweep sweep(m_folder);
        sweep.run([&](const SafeFile::Handle&, const SafeFile::Entry& entry) {
            const std::optional<qint64> age = sweep.ageMsOf(entry);
            aged += age ? 1 : 0;
            if (entry.name == QStringLiteral("d0"))
                olderAge = age;
        });
    });

    EXPECT_EQ(made, 1);
    EXPECT_EQ(aged, 20);
    ASSERT_TRUE(olderAge);
    EXPECT_GE(*olderAge, 3600 * 1000);
    EXPECT_LT(*olderAge, 3700 * 1000);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 20) << "the probe is gone";
}

} // namespace

} // namespace fvtest::folder_sweep_test
