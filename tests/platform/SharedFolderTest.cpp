// The folders below a data folder, made and emptied while another member of
// the folder's group puts a link, a pipe or a file where a folder of the
// program belongs, before the start or in the moment between making a
// folder and giving it its mode: what the link points at keeps its bytes,
// mode and owner, nothing is made inside it, and the user is told once.
// SafeFileTest runs these tables once more as the plain user nobody.
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/ScopedFolderWatch.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fvtest::shared_folder_test {

namespace {

using fvtest::PrintTo;

namespace Folders = platform::Folders;

// What another user puts at a folder's name.
enum class Put { LinkToVictimsFolder,
                 LinkToVictimsFile,
                 Pipe,
                 File };

bool put(Put what, const QString& at, const VictimFolder& victim)
{
    const QByteArray name = QFile::encodeName(at);
    switch (what) {
    case Put::LinkToVictimsFolder: return ::symlink(QFile::encodeName(victim.path).constData(), name.constData()) == 0;
    case Put::LinkToVictimsFile:
        return ::symlink(QFile::encodeName(victim.file.path).constData(), name.constData()) == 0;
    case Put::Pipe: return ::mkfifo(name.constData(), 0660) == 0;
    case Put::File: return plant(Planted::OtherUsersFile, at, QString(), QString());
    }
    return false;
}

class SharedFolderFixture : public EnvironmentTest {
protected:
    void setUpData(bool shared)
    {
        m_data = path(QStringLiteral("daten"));
        ASSERT_TRUE(QDir().mkpath(m_data));
        ::chmod(QFile::encodeName(m_data).constData(), shared ? 02770 : 0700);
        Folders::setDataFolder(m_data, shared);
        m_victim = VictimFolder::make(path(QStringLiteral("opfer")));
    }
    void TearDown() override
    {
        Folders::setDataFolder(QString(), false);
        EnvironmentTest::TearDown();
    }

    QString m_data;
    VictimFolder m_victim;
};

enum class When { BeforeTheStart,
                  BetweenMakingAndProtecting };

struct FolderCase {
    const char* name;
    bool shared;
    /// The folder made, below the data folder.
    const char* folder;
    /// The folder on its way that another user replaces.
    const char* replaced;
    When when;
    Put put;
};

const FolderCase kFolderCases[] = {
    {"SwappedForALinkToAFileOfTheUser", true, "temp", "temp", When::BetweenMakingAndProtecting,
     Put::LinkToVictimsFile},
    {"SwappedForALinkToAFolderOfTheUser", true, "temp", "temp", When::BetweenMakingAndProtecting,
     Put::LinkToVictimsFolder},
    {"FolderOnTheWaySwapped", true, "Fvs/Programme", "Fvs", When::BetweenMakingAndProtecting,
     Put::LinkToVictimsFolder},
    {"LinkBeforeTheStart", true, "temp", "temp", When::BeforeTheStart, Put::LinkToVictimsFolder},
    {"LinkOnTheWayBeforeTheStart", true, "Fvs/Programme", "Fvs", When::BeforeTheStart, Put::LinkToVictimsFolder},
    {"PipeBeforeTheStart", true, "temp", "temp", When::BeforeTheStart, Put::Pipe},
    {"FileBeforeTheStart", true, "temp", "temp", When::BeforeTheStart, Put::File},
    {"OwnFolderSwapped", false, "temp", "temp", When::BetweenMakingAndProtecting, Put::LinkToVictimsFile},
    {"OwnFolderLinkBeforeTheStart", false, "temp", "temp", When::BeforeTheStart, Put::LinkToVictimsFolder},
};

class FolderInPlace : public SharedFolderFixture, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderInPlace, IsRefusedAndWhatItPointsAtStaysAsItWas)
{
    const FolderCase& c = GetParam();
    setUpData(c.shared);
    const QString folder = m_data + QLatin1Char('/') + QString::fromUtf8(c.folder);
    const QString replaced = m_data + QLatin1Char('/') + QString::fromUtf8(c.replaced);
    if (c.when == When::BeforeTheStart) {
        ASSERT_TRUE(put(c.put, replaced, m_victim));
    }
    bool swapped = false;
    Folders::ScopedAfterMaking race([&](const QString& made) {
        if (c.when != When::BetweenMakingAndProtecting || made != replaced || swapped)
            return;
        swapped = ::rmdir(QFile::encodeName(made).constData()) == 0 && put(c.put, made, m_victim);
    });
    ScriptedPrompt prompt;

    bool made = true;
    EXPECT_TRUE(finishesWithin(
        3000, [&] { made = Folders::ensureFolder(folder); }, replaced));
    EXPECT_FALSE(made);
    if (c.when == When::BetweenMakingAndProtecting) {
        EXPECT_TRUE(swapped) << "the folder was not made";
    }
    EXPECT_EQ(m_victim.changes(), std::string());
    EXPECT_EQ(entryKind(replaced), c.put == Put::Pipe ? 'p' : c.put == Put::File ? 'f'
                                                                                 : 'l');

    // Every later try is refused as well, and the user reads it once.
    EXPECT_FALSE(Folders::ensureFolder(folder));
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_TRUE(prompt.texts().first().contains(QStringLiteral("„%1“").arg(QString::fromUtf8(c.replaced))))
        << prompt.texts().first().toStdString();
    EXPECT_EQ(m_victim.changes(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Places, FolderInPlace, ::testing::ValuesIn(kFolderCases), CaseName {});

// The start settles its data folder more than once: the user still reads
// one box for that folder, however many places in it are refused; another
// data folder is told again.
TEST_F(SharedFolderFixture, TheUserIsToldOncePerDataFolder)
{
    setUpData(true);
    ScriptedPrompt prompt;
    for (const char* place : {"temp", "adp"})
        ASSERT_TRUE(put(Put::LinkToVictimsFolder, m_data + QLatin1Char('/') + QString::fromUtf8(place), m_victim));

    EXPECT_FALSE(Folders::ensureFolder(m_data + QStringLiteral("/temp")));
    Folders::setDataFolder(m_data, true);
    EXPECT_FALSE(Folders::ensureFolder(m_data + QStringLiteral("/adp")));
    EXPECT_EQ(prompt.texts().size(), 1);

    const QString other = path(QStringLiteral("andere"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(put(Put::Pipe, other + QStringLiteral("/temp"), m_victim));
    Folders::setDataFolder(other, true);
    EXPECT_FALSE(Folders::ensureFolder(other + QStringLiteral("/temp")));
    EXPECT_EQ(prompt.texts().size(), 2);
    EXPECT_EQ(m_victim.changes(), std::string());
}

// A folder made where nothing stands gets its place's mode, also where the
// umask would give it less, and an existing folder another user made keeps its own.
TEST_F(SharedFolderFixture, MadeFoldersGetTheirPlacesModeAndOthersFoldersKeepTheirs)
{
    setUpData(true);
    const mode_t oldMask = ::umask(077);
    const QString others = m_data + QStringLiteral("/Fvs");
    ASSERT_TRUE(QDir().mkpath(others));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), otherUser(), gid_t(-1)), 0);
    }
    ::chmod(QFile::encodeName(others).constData(), 02775);
    EXPECT_TRUE(Folders::ensureFolder(others + QStringLiteral("/Programme/neu")));
    ::umask(oldMask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(others).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(02775));
    for (const char* made : {"/Fvs/Programme", "/Fvs/Programme/neu"}) {
        ASSERT_EQ(::stat(QFile::encodeName(m_data + QString::fromUtf8(made)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(02770)) << made;
        EXPECT_EQ(st.st_uid, ::geteuid()) << made;
    }
}

// Emptying a folder removes the user's own files in it and nothing else:
// not through a link in the folder's place, nor a link, a pipe, a folder or
// another user's file inside it.
struct EmptyCase {
    const char* name;
    /// What stands at the folder's own name; none: the folder itself.
    std::optional<Put> inPlace;
};

const EmptyCase kEmptyCases[] = {
    {"FolderItself", std::nullopt},
    {"LinkToAFolderOfTheUser", Put::LinkToVictimsFolder},
    {"LinkToAFileOfTheUser", Put::LinkToVictimsFile},
    {"Pipe", Put::Pipe},
};

class EmptiedFolder : public SharedFolderFixture, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptiedFolder, RemovesOnlyTheUsersOwnFiles)
{
    const EmptyCase& c = GetParam();
    setUpData(true);
    const QString temp = m_data + QStringLiteral("/temp");
    ScriptedPrompt prompt;
    if (c.inPlace) {
        ASSERT_TRUE(put(*c.inPlace, temp, m_victim));
    } else {
        ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/unter")));
        writeFile(QStringLiteral("daten/temp/unter/bleibt.tmp"), "bleibt");
        writeFile(QStringLiteral("daten/temp/~1r0001.tmp"), "weg");
        writeFile(QStringLiteral("daten/temp/.versteckt"), "weg");
        ASSERT_TRUE(plant(Planted::OtherUsersFile, temp + QStringLiteral("/fremd.tmp"), QString(), QString()));
        ASSERT_TRUE(plant(Planted::LinkToVictim, temp + QStringLiteral("/verweis"), m_victim.file.path, QString()));
        ASSERT_TRUE(plant(Planted::Pipe, temp + QStringLiteral("/pipe"), QString(), QString()));
    }

    int removed = -2;
    EXPECT_TRUE(finishesWithin(
        3000, [&] { removed = platform::SafeFile::removeOwnFiles(temp); }, temp));

    EXPECT_EQ(m_victim.changes(), std::string());
    if (c.inPlace) {
        EXPECT_EQ(removed, -1);
        // The box comes from the window's thread, once.
        EXPECT_EQ(platform::SafeFile::removeOwnFiles(temp), -1);
        EXPECT_EQ(platform::SafeFile::removeOwnFiles(temp), -1);
        EXPECT_EQ(prompt.texts().size(), 1);
        EXPECT_EQ(m_victim.changes(), std::string());
        return;
    }
    QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    // As root the planted file is nobody's; a plain user plants only its own.
    const QStringList expected = otherUser() != ::geteuid()
        ? QStringList {QStringLiteral("fremd.tmp"), QStringLiteral("pipe"), QStringLiteral("unter"),
                       QStringLiteral("verweis")}
        : QStringList {QStringLiteral("pipe"), QStringLiteral("unter"), QStringLiteral("verweis")};
    EXPECT_EQ(left, expected);
    EXPECT_EQ(removed, otherUser() != ::geteuid() ? 2 : 3);
    EXPECT_EQ(readFile(temp + QStringLiteral("/unter/bleibt.tmp")), QByteArray("bleibt"));
    EXPECT_TRUE(prompt.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Places, EmptiedFolder, ::testing::ValuesIn(kEmptyCases), CaseName {});

// The start's sweep of what killed saves left reaches no folder through a
// link in the data folder, not even one holding this user's own file of
// that naming.
TEST_F(SharedFolderFixture, TheSweepOfLeftTemporariesNeverGoesThroughALinkedFolder)
{
    setUpData(true);
    const QString left = writeFile(QStringLiteral("opfer/Brief.odt.~999999-1.tmp"), "eigen");
    ASSERT_EQ(::symlink(QFile::encodeName(m_victim.path).constData(),
                        QFile::encodeName(m_data + QStringLiteral("/Fvs")).constData()),
              0);
    ScriptedPrompt prompt;

    EXPECT_EQ(platform::AtomicFile::removeStaleTemporaries(m_data, 1), 0);
    EXPECT_EQ(platform::AtomicFile::removeStaleTemporaries(m_data + QStringLiteral("/Fvs")), 0);

    EXPECT_EQ(readFile(left), QByteArray("eigen"));
    EXPECT_EQ(m_victim.file.changes(), std::string());
}

// The data folder itself, kept in the office's shared folder (2770, every
// member of the group may rename its entries): another member renames it
// away and puts a link to the user's own folder in its place, before the
// start or while the program runs. Nothing is made in or through the link,
// and the user is told once; a real folder there, and a link the user put
// in a folder nobody else may change, keep working.
enum class InPlace {
    /// The data folder a real folder of the office (2770).
    Folder,
    /// A link to the user's folder where the data folder belongs.
    LinkToTheUser,
    /// The office's folder on the way a link to the user's folder.
    LinkOnTheWay,
    /// The data folder reached through a link the user put in a folder of the user's own.
    OwnLinkInOwnFolder,
};

struct DataFolderCase {
    const char* name;
    InPlace inPlace;
    /// The link is put there after the data folder was made and used once.
    bool whileRunning;
};

const DataFolderCase kDataFolderCases[] = {
    {"RealFolderInTheOffice", InPlace::Folder, false},
    {"LinkBeforeTheStart", InPlace::LinkToTheUser, false},
    {"LinkWhileRunning", InPlace::LinkToTheUser, true},
    {"LinkOnTheWayBeforeTheStart", InPlace::LinkOnTheWay, false},
    {"LinkOnTheWayWhileRunning", InPlace::LinkOnTheWay, true},
    {"OwnLinkInOwnFolder", InPlace::OwnLinkInOwnFolder, false},
};

class DataFolderItself : public SharedFolderFixture, public ::testing::WithParamInterface<DataFolderCase> {
protected:
    void SetUp() override
    {
        SharedFolderFixture::SetUp();
        m_share = path(QStringLiteral("share"));
        m_office = m_share + QStringLiteral("/office");
        m_data = m_office + QStringLiteral("/Ferrovant");
        ASSERT_TRUE(QDir().mkpath(m_data));
        // The office's folders: every member of the group may rename what stands in them.
        for (const QString& shared : {m_share, m_office, m_data})
            ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
        m_victim = VictimFolder::make(path(QStringLiteral("home")));
    }

    /// Renames `folder` away (as another member may) and puts a link to the user's folder there.
    void swapForALink(const QString& folder)
    {
        ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(folder + QStringLiteral(".weg")).constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(m_victim.path).constData(), QFile::encodeName(folder).constData()), 0);
    }

    QString m_share;
    QString m_office;
};

TEST_P(DataFolderItself, NothingIsMadeThroughALinkAnotherUserCouldPut)
{
    const DataFolderCase& c = GetParam();
    ScriptedPrompt prompt;
    if (c.inPlace == InPlace::OwnLinkInOwnFolder) {
        // The user's own folder (0700) holds the link to where the data lie.
        const QString own = path(QStringLiteral("eigen"));
        ASSERT_TRUE(QDir().mkpath(own));
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(m_data).constData(), QFile::encodeName(own + QStringLiteral("/daten")).constData()), 0);
        m_data = own + QStringLiteral("/daten");
    }
    Folders::setDataFolder(m_data, true);
    const QString swapped = c.inPlace == InPlace::LinkOnTheWay ? m_office : m_data;
    const bool linked = c.inPlace == InPlace::LinkToTheUser || c.inPlace == InPlace::LinkOnTheWay;
    if (c.whileRunning) {
        ASSERT_TRUE(Folders::ensureFolder(m_data + QStringLiteral("/Fvl")));
        ASSERT_TRUE(Folders::ensureFolder(m_data + QStringLiteral("/temp")));
    }
    if (linked) {
        swapForALink(swapped);
    }

    const bool made = Folders::ensureFolder(m_data + QStringLiteral("/Fvs"));
    const platform::SafeFile::Handle log = platform::SafeFile::createNew(m_data + QStringLiteral("/Fvl/Fvf.fvl"));
    const int emptied = platform::SafeFile::removeOwnFiles(m_data + QStringLiteral("/temp"));

    EXPECT_EQ(m_victim.changes(), std::string());
    EXPECT_EQ(made, !linked);
    EXPECT_EQ(bool(log), !linked && c.whileRunning);
    EXPECT_EQ(Folders::unusableAt(m_data).isEmpty(), !linked);
    if (!linked) {
        EXPECT_TRUE(QFileInfo(m_data + QStringLiteral("/Fvs")).isDir());
        EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
        return;
    }
    EXPECT_EQ(emptied, -1);
    EXPECT_EQ(entryKind(swapped), 'l');
    // Told once, naming the data folder and, on the way, the part that is a link.
    ASSERT_EQ(prompt.texts().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QString box = prompt.texts().first();
    EXPECT_TRUE(box.contains(QStringLiteral("„%1“").arg(m_data))) << box.toStdString();
    if (c.inPlace == InPlace::LinkOnTheWay) {
        EXPECT_TRUE(box.contains(QStringLiteral("„%1“").arg(m_office))) << box.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Office, DataFolderItself, ::testing::ValuesIn(kDataFolderCases), CaseName {});

} // namespace

} // namespace fvtest::shared_folder_test
