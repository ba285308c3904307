// The start's look at a folder other users may fill: a bounded number of
// entries a sweep, the next sweep going on where the last stopped, and one
// probe of the folder's clock for the whole sweep.
#include "platform/FolderSweep.h"

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "support/ScopedMostEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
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
    const platform::ScopedMostEntries most(4);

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
    const platform::ScopedMostEntries most(4);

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

// Files of the given raw names in the swept folder.
void makeFiles(const QString& folder, const QList<QByteArray>& names)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const QByteArray& name : names) {
        const int made = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(made, 0) << name.toHex().constData();
        if (made >= 0)
            ::close(made);
    }
    ::close(fd);
}

QStringList decoded(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    QStringList shown;
    for (const QByteArray& name : std::as_const(names))
        shown << QFile::decodeName(name);
    return shown;
}

// The next sweep goes on by the name where the last one stopped: whatever
// order a new listing of the folder gives, entries come in the byte order of
// their names, and a name kept holds whatever bytes it has.
struct ResumedNames {
    const char* what;
    QList<QByteArray> names;
};

void PrintTo(const ResumedNames& c, std::ostream* os)
{
    *os << c.what;
}

class SweepResumedByName : public FolderSweepTest, public ::testing::WithParamInterface<ResumedNames> {};

TEST_P(SweepResumedByName, EverySweepGoesOnAtTheNextNameAndReachesEachOnce)
{
    const QList<QByteArray>& names = GetParam().names;
    makeFiles(m_folder, names);
    const platform::ScopedMostEntries most(2);

    QStringList all;
    int sweeps = 0;
    do {
        const QStringList visited = sweep();
        EXPECT_LE(visited.size(), 2);
        all += visited;
        ++sweeps;
    } while (placeKept() && sweeps <= names.size());
    EXPECT_EQ(all, decoded(names));
    EXPECT_EQ(sweeps, (names.size() + 1) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SweepResumedByName,
    ::testing::Values(
        ResumedNames {"Plain", {"k", "c", "x", "a", "m", "b", "z", "d", "q"}},
        ResumedNames {"ManyInHashOrder", [] {
                          QList<QByteArray> many;
                          for (int i = 0; i < 41; ++i)
                              many << QByteArray::number(i * 7919 % 1000, 16);
                          return many;
                      }()},
        ResumedNames {"TabsAndLineBreaks", {"a\tb", "a\nb", "a b", "a\tc", "\t", "\n\n"}}, ResumedNames {"PercentAndUmlauts", {"%41", "A", "%", "Übersicht", "über", "%25"}}, ResumedNames {"BytesOfNoEncoding", {"\xff\xfe", "\xc3", "\xc3\xa4", "\x80x", "y"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Entries removed and added between two sweeps: the next one goes on at the
// first name from the kept one on, whether the kept name is still there or
// not; names before it wait for the pass after the folder's end.
TEST_F(FolderSweepTest, ASweepGoesOnByNameAfterTheFolderChanged)
{
    makeFiles(m_folder, {"a", "b", "c", "d", "e", "f", "g", "h"});
    const platform::ScopedMostEntries most(3);
    EXPECT_EQ(sweep(), (QStringList {"a", "b", "c"}));

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("geteilt/a"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("geteilt/d"))));
    makeFiles(m_folder, {"0", "ee", "z"});
    EXPECT_EQ(sweep(), (QStringList {"e", "ee", "f"}));
    EXPECT_EQ(sweep(), (QStringList {"g", "h", "z"}));
    EXPECT_FALSE(placeKept()) << "the folder's end";
    EXPECT_EQ(sweep(), (QStringList {"0", "b", "c"})) << "after the end, the next sweep begins anew";
}

// A place an earlier version kept (a listing's offset), or one damaged, is
// only a name to go on from: the sweep goes on from there and, at the
// folder's end, begins anew; nothing is skipped for good.
TEST_F(FolderSweepTest, APlaceKeptAsAnOffsetIsOnlyANameToGoOnFrom)
{
    makeFiles(m_folder, {"1", "5", "9", "a"});
    const platform::ScopedMostEntries most(10);
    using namespace platform::RegistryStore;
    const QString key = ProgramSettings::ProductKey + QStringLiteral("Ordnerdurchsicht");
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, key));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, QDir::cleanPath(m_folder), Value::fromText(QStringLiteral("\t4713"))));

    EXPECT_EQ(sweep(), (QStringList {"5", "9", "a"}));
    EXPECT_FALSE(placeKept());
    EXPECT_EQ(sweep(), (QStringList {"1", "5", "9", "a"}));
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
