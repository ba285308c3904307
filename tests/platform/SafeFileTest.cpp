// The one opener of files in folders other users may share, driven with
// everything another member of a data folder's group can put in a file's
// place: what it pointed at stays as it was, nothing waits, and the run goes
// on. Runs as the user who starts it and, when that is root, once more as
// the plain user nobody.
#include "platform/SafeFile.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/PlainUser.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <string>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fvtest::safe_file_test {

namespace {

using platform::SafeFile::Found;
namespace SafeFile = platform::SafeFile;

enum class Use { Read,
                 Append,
                 CreateNew,
                 MakeAnew,
                 AtomicWrite,
                 Remove,
                 RenameOnto,
                 CopySource,
                 Rename };

const char* useName(Use use)
{
    switch (use) {
    case Use::Read: return "Read";
    case Use::Append: return "Append";
    case Use::CreateNew: return "CreateNew";
    case Use::MakeAnew: return "MakeAnew";
    case Use::AtomicWrite: return "AtomicWrite";
    case Use::Remove: return "Remove";
    case Use::RenameOnto: return "RenameOnto";
    case Use::CopySource: return "CopySource";
    case Use::Rename: return "Rename";
    }
    return "?";
}

// What stands in the file's place: one of the planted entries, or a folder
// on the way to it replaced by a link to a folder elsewhere.
struct Place {
    std::optional<Planted> planted;
    const char* name() const { return planted ? plantedName(*planted) : "LinkedFolderOnTheWay"; }
};

struct Case {
    Use use;
    Place place;
};

class SafeFileTable : public EnvironmentTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_data = path(QStringLiteral("daten"));
        ASSERT_TRUE(QDir().mkpath(m_data + QStringLiteral("/Fvs")));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("woanders"))));
        ::chmod(QFile::encodeName(m_data).constData(), 02770);
        platform::Folders::setDataFolder(m_data, true);
        m_file = m_data + QStringLiteral("/Fvs/Fvf.fvl");
        m_victim = Victim::make(path(QStringLiteral("woanders/Fvf.fvl")));
        m_dangling = path(QStringLiteral("woanders/angelegt"));
    }
    void TearDown() override
    {
        platform::Folders::setDataFolder(QString(), false);
        EnvironmentTest::TearDown();
    }

    bool plantPlace(const Place& place)
    {
        if (place.planted)
            return plant(*place.planted, m_file, m_victim.path, m_dangling);
        const QByteArray folder = QFile::encodeName(m_data + QStringLiteral("/Fvs"));
        return QDir(QFile::decodeName(folder)).removeRecursively()
            && ::symlink(QFile::encodeName(path(QStringLiteral("woanders"))).constData(), folder.constData()) == 0;
    }

    QString m_data, m_file, m_dangling;
    Victim m_victim;
};

TEST_P(SafeFileTable, LeavesWhatItFindsAloneAndNeverWaits)
{
    const Case c = GetParam();
    ASSERT_TRUE(plantPlace(c.place));
    const char kind = entryKind(m_file);
    const bool otherUsersFile = c.place.planted == Planted::OtherUsersFile;
    const bool folder = c.place.planted == Planted::Folder;
    struct stat before {};
    ::lstat(QFile::encodeName(m_file).constData(), &before);

    Found found = Found::Failed;
    bool opened = false;
    QByteArray read;
    const bool inTime = finishesWithin(
        3000,
        [&] {
            switch (c.use) {
            case Use::Read: {
                QFile f;
                opened = SafeFile::open(f, m_file, QIODevice::ReadOnly, &found);
                read = opened ? f.readAll() : QByteArray();
                break;
            }
            case Use::Append: {
                QFile f;
                opened = SafeFile::open(f, m_file, QIODevice::WriteOnly | QIODevice::Append, &found);
                if (opened)
                    f.write("neu\n");
                break;
            }
            case Use::CreateNew: {
                const SafeFile::Handle h = SafeFile::createNew(m_file);
                opened = bool(h);
                found = h.found();
                break;
            }
            case Use::MakeAnew: {
                const SafeFile::Handle h = SafeFile::makeAnew(m_file);
                opened = bool(h);
                found = h.found();
                break;
            }
            case Use::AtomicWrite: opened = platform::AtomicFile::writeAll(m_file, "neu\n"); break;
            case Use::Remove:
                found = SafeFile::removeFile(m_file);
                opened = found == Found::File;
                break;
            case Use::RenameOnto: {
                // A file of ours elsewhere in the data folder given the entry's name.
                const QString mine = m_data + QStringLiteral("/neu.fvl");
                writeBytes(mine, "neu\n");
                QByteArray leaf, toLeaf;
                const SafeFile::Handle from = SafeFile::openFolderOf(mine, &leaf);
                const SafeFile::Handle to = SafeFile::openFolderOf(m_file, &toLeaf);
                const int error = SafeFile::renameNoReplace(from, leaf, to, toLeaf);
                opened = error == 0;
                found = !to ? to.found() : error == EEXIST ? Found::NotAFile
                                                           : Found::Failed;
                break;
            }
            case Use::CopySource: {
                const QString copy = m_data + QStringLiteral("/Kopie.dat");
                opened = platform::AtomicFile::copyFile(m_file, copy);
                read = opened ? readFile(copy) : QByteArray();
                break;
            }
            case Use::Rename:
                found = SafeFile::renameFile(m_file, m_file + QStringLiteral(".alt"));
                opened = found == Found::File;
                break;
            }
        },
        m_file);

    EXPECT_TRUE(inTime) << "waited on the entry";
    // The atomic writer and the copy tell only whether they did it.
    const bool tellsFound = c.use != Use::AtomicWrite && c.use != Use::CopySource;
    const bool reads = c.use == Use::Read || c.use == Use::CopySource;
    EXPECT_EQ(m_victim.changes(), std::string());
    EXPECT_FALSE(QFileInfo::exists(m_dangling));
    if (!c.place.planted) {
        // Nothing reaches the folder the link points at.
        EXPECT_FALSE(opened);
        EXPECT_EQ(QDir(path(QStringLiteral("woanders"))).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
        if (tellsFound) {
            EXPECT_EQ(found, Found::NotAFile);
        }
        return;
    }
    struct stat after {};
    ::lstat(QFile::encodeName(m_file).constData(), &after);
    if ((c.use == Use::Remove || c.use == Use::Rename)
        && (otherUsersFile || c.place.planted == Planted::HardLinkToVictim)) {
        // A regular file at the name is the folder's to remove or rename; a
        // second name of another's file goes, the file itself stays as it was.
        EXPECT_EQ(found, Found::File);
        EXPECT_EQ(entryKind(m_file), '-');
        EXPECT_EQ(entryKind(m_file + QStringLiteral(".alt")), c.use == Use::Rename ? 'f' : '-');
        return;
    }
    const bool replaces = c.use == Use::MakeAnew || c.use == Use::AtomicWrite;
    if (replaces && !folder) {
        // The entry's name is taken by a new file of ours with the folder's mode.
        EXPECT_TRUE(opened);
        EXPECT_EQ(entryKind(m_file), 'f');
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(after.st_mode & 07777, mode_t(0660));
        EXPECT_NE(after.st_ino, before.st_ino);
        return;
    }
    // Everything else leaves the entry as it was: kind, mode, owner.
    EXPECT_EQ(entryKind(m_file), kind);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (otherUsersFile && (reads || c.use == Use::Append)) {
        // A regular file of the folder is used as it is.
        EXPECT_TRUE(opened);
        if (tellsFound) {
            EXPECT_EQ(found, Found::File);
        }
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), reads ? QByteArray("fremd\n") : QByteArray("fremd\nneu\n"));
        if (reads) {
            EXPECT_EQ(read, QByteArray("fremd\n"));
        }
    } else if (c.place.planted == Planted::HardLinkToVictim && reads) {
        // Read, a second name harms nobody; written through, it would reach the victim's file.
        EXPECT_TRUE(opened);
        EXPECT_EQ(read, m_victim.bytes);
    } else {
        EXPECT_FALSE(opened);
        if (tellsFound) {
            // A rename never replaces even a regular file.
            const bool regular = (otherUsersFile && c.use != Use::RenameOnto)
                || (c.place.planted == Planted::HardLinkToVictim && c.use == Use::CreateNew);
            EXPECT_EQ(found, regular ? Found::File : Found::NotAFile);
        }
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Use use :
         {Use::Read, Use::Append, Use::CreateNew, Use::MakeAnew, Use::AtomicWrite, Use::Remove, Use::RenameOnto,
          Use::CopySource, Use::Rename}) {
        for (Planted p : {Planted::LinkToVictim, Planted::DanglingLink, Planted::Pipe, Planted::Folder,
                          Planted::OtherUsersFile, Planted::HardLinkToVictim})
            cases.push_back({use, Place {p}});
        cases.push_back({use, Place {}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SafeFileTable, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(useName(info.param.use)) + "_" + info.param.place.name();
});

// A file missing is made with its place's mode, whatever the umask.
class SafeFileAppend : public EnvironmentTest {};

TEST_F(SafeFileAppend, MakesAMissingFileWithItsPlacesMode)
{
    const QString data = path(QStringLiteral("daten"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Fvl")));
    const mode_t oldMask = ::umask(0);
    for (const bool shared : {true, false}) {
        platform::Folders::setDataFolder(data, shared);
        const QString log = data + QStringLiteral("/Fvl/Fvf.fvl");
        QFile::remove(log);
        QFile f;
        Found found = Found::Failed;
        ASSERT_TRUE(SafeFile::open(f, log, QIODevice::WriteOnly | QIODevice::Append, &found));
        EXPECT_EQ(found, Found::File);
        EXPECT_EQ(f.write("a"), 1);
        f.close();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, shared ? mode_t(0660) : mode_t(0600)) << shared;
    }
    ::umask(oldMask);
    platform::Folders::setDataFolder(QString(), false);
}

// CI runs as root, who may open anything: the tables of files and folders
// in a shared place run once more as the plain user nobody, from a copy of
// this program nobody can reach.
TEST(SafeFileAsPlainUser, TheTablePassesForNobodyToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "already run as a plain user";
    const PlainUserRun run = runAsPlainUser("Kinds/SafeFileTable.*:Places/FolderInPlace.*:Places/EmptiedFolder.*:Office/DataFolderItself.*");
    if (run == PlainUserRun::NotPossible)
        GTEST_SKIP() << "this machine does not let the test become nobody";
    EXPECT_NE(run, PlainUserRun::Hung) << "the table as nobody did not end";
    EXPECT_EQ(run, PlainUserRun::Passed) << "the table failed as nobody";
}

} // namespace

} // namespace fvtest::safe_file_test
