/*
 * Tests how group records are stored: SaveGroups writes the global Groups list to an encrypted
 * file in the system folder, LoadGroups reads it back, and ImportGroupSelection merges a
 * one-record selection file into that groups file and then removes the selection. Helpers build
 * the plain record bytes with BinaryRecord::Writer and encrypt or decrypt them through
 * modCryptoSys with the file key that SetUp installs. Parameterised suites cover the merge rules
 * and failures that must leave both files byte for byte as they were. Other cases check damaged
 * files, which are kept beside under a new name with a single prompt, and links, pipes or folders
 * planted at the files' names, which must not be followed.
 */
#include "datastore/modGroups.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/modCryptoSys.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/PlantedEntries.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Found by GoogleTest next to the type, so failures show the records.
void PrintTo(const GroupRecord& r, std::ostream* os);
// Lets EXPECT_EQ on a QList<GroupRecord> show each record as ID, Value and quoted text instead of
// raw bytes.
void PrintTo(const GroupRecord& r, std::ostream* os)
{
    *os << "{" << r.ID << ", " << r.Value << ", \"" << r.Text.toStdString() << "\"}";
}

namespace mod_groups_test {

namespace {

// SetUp installs this key through CipherKeys::setKeys, and the helpers below encrypt and decrypt
// with it, so files written here are the ones modGroups can read.
const QString kFileKey = QStringLiteral("GroupsFileKey-01234567");
// Used only to make a selection file that does not decrypt under the installed file key.
const QString kOtherKey = QStringLiteral("AnotherFileKey-9876543");

// The plain bytes of records in the file layout, written field by field.
QByteArray plainGroups(const QList<GroupRecord>& records)
{
    // An in-memory buffer, so building the plain bytes never touches the test folder.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(buffer);
    for (const GroupRecord& r : records) {
        // Field order ID, Value, then text with a 16-bit length must match the groups file layout,
        // or every parse and load check fails.
        writer.writeInt32(r.ID);
        writer.writeInt32(r.Value);
        writer.writeAnsiText16(r.Text);
    }
    // EXPECT rather than ASSERT because an ASSERT cannot return early from a function that returns
    // a value.
    EXPECT_TRUE(writer.ok());
    return buffer.data();
}

// Inverse of plainGroups: reads records until no bytes are left or the reader fails.
QList<GroupRecord> parseGroups(const QByteArray& plain)
{
    QBuffer buffer;
    buffer.setData(plain);
    buffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader reader(buffer);
    QList<GroupRecord> records;
    // A stream that ends inside a record stops the loop through reader.ok(), and the EXPECT below
    // then marks the test failed.
    while (reader.ok() && reader.bytesLeft() > 0) {
        GroupRecord r;
        r.ID = reader.readInt32();
        r.Value = reader.readInt32();
        r.Text = reader.readAnsiText16();
        records.append(r);
    }
    EXPECT_TRUE(reader.ok()) << "groups file does not parse";
    return records;
}



// The plain bytes go to a ".plain" sibling, are encrypted into the target, and the sibling is
// removed, so folder listings later see only the encrypted file. If encryption fails, the ASSERT
// returns early and the sibling stays.
void writeEncrypted(const QString& file, const QByteArray& plain, const QString& key = kFileKey)
{
    const QString source = file + QStringLiteral(".plain");
    fvtest::writeBytes(source, plain);
    ASSERT_EQ(modCryptoSys::EncryptFile(source, file, key), modCryptoSys::Ok);
    QFile::remove(source);
}

// Decrypts into a ".decrypted" sibling, reads it and removes it again, so the system folder
// listing checks are not disturbed.
QByteArray decrypted(const QString& file)
{
    const QString target = file + QStringLiteral(".decrypted");
    EXPECT_EQ(modCryptoSys::DecryptFile(file, target, kFileKey), modCryptoSys::Ok);
    const QByteArray bytes = fvtest::readBytes(target);
    QFile::remove(target);
    return bytes;
}

QString systemFolder()
{
    return platform::Folders::systemFolder();
}

// Lists files and folders, sorted by name, so a leftover working copy or a blocking folder shows
// up in the comparisons.
QStringList filesInSystemFolder()
{
    return QDir(systemFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// SetUp installs the cipher keys and clears the global Groups so records from an earlier test
// cannot leak in; TearDown resets the keys before the base environment is torn down.
class GroupsTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kFileKey, QStringLiteral("GroupsPasswordKey-0123456789abcdefghijk"));
        Groups.clear();
    }
    void TearDown() override
    {
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    // Records every message the code under test shows; tests count prompt.shown() and check the
    // text.
    fvtest::ScriptedPrompt prompt;
};


} // namespace

// Worked example of the layout: ID 0x01020304 appears as bytes 04030201, so integers are
// little-endian. The one-character text takes a 16-bit length 0100 plus one byte, and an empty
// text is only the length 0000.
TEST_F(GroupsTest, SaveGroups_WritesEachRecordAsIdValueAndAnsiTextEncryptedWithTheFileKey)
{
    Groups = {{7, -2, QStringLiteral("Ä")}, {0x01020304, 5, QString()}};
    modGroups::SaveGroups();

    const QByteArray expected = QByteArray::fromHex("07000000" "feffffff" "0100" "c4"
                                                    "04030201" "05000000" "0000");
    EXPECT_EQ(decrypted(modGroups::GroupsFile()), expected);
    // Only the encrypted groups file may remain; no plain or working copy is left behind.
    EXPECT_EQ(filesInSystemFolder(), QStringList{QStringLiteral("GroupsFV.dlq")});
}

TEST_F(GroupsTest, LoadGroups_ReadsEveryRecordOfTheFile)
{
    const QList<GroupRecord> stored = {{3, 30, QStringLiteral("Drei")},
                                       {4, 40, QStringLiteral("Vier & Söhne")},
                                       {5, 50, QString()}};
    writeEncrypted(modGroups::GroupsFile(), plainGroups(stored));

    // Loading must replace the whole list with the stored records in file order.
    modGroups::LoadGroups();

    EXPECT_EQ(Groups, stored);
    EXPECT_EQ(filesInSystemFolder(), QStringList{QStringLiteral("GroupsFV.dlq")});
}

// A missing file and an encrypted empty file both replace any earlier list, here {9, 9, "alt"},
// with a single default-constructed record.
TEST_F(GroupsTest, LoadGroups_WithoutFileOrWithEmptyFileGivesOneEmptyRecord)
{
    Groups = {{9, 9, QStringLiteral("alt")}};
    modGroups::LoadGroups();
    EXPECT_EQ(Groups, QList<GroupRecord>{GroupRecord{}});

    // Groups is refilled before the second load so that the check proves the load overwrote it.
    writeEncrypted(modGroups::GroupsFile(), QByteArray());
    Groups = {{9, 9, QStringLiteral("alt")}};
    modGroups::LoadGroups();
    EXPECT_EQ(Groups, QList<GroupRecord>{GroupRecord{}});
}

// The groups file is encrypted but its three plain bytes are no whole record, so any attempt to
// read it would show up as a throw or a changed file.
TEST_F(GroupsTest, ImportGroupSelection_WithoutSelectionFileReadsAndWritesNothing)
{
    // Not a valid groups file: reading it would throw.
    writeEncrypted(modGroups::GroupsFile(), QByteArray("\x01\x02\x03", 3));
    const QByteArray before = fvtest::readBytes(modGroups::GroupsFile());

    // Without a selection file, the import must return before touching the groups file.
    EXPECT_NO_THROW(modGroups::ImportGroupSelection());

    EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), before);
    EXPECT_EQ(filesInSystemFolder(), QStringList{QStringLiteral("GroupsFV.dlq")});
}

// With neither file present, the import must not create the system folder as a side effect.
TEST_F(GroupsTest, ImportGroupSelection_WithoutAnyFileDoesNotCreateTheSystemFolder)
{
    modGroups::ImportGroupSelection();
    EXPECT_FALSE(QFileInfo::exists(systemFolder()));
}

// One merge scenario: the groups before the import, the single selection record, and the groups
// expected after it.
struct ImportCase {
    const char* name;
    // std::nullopt means no groups file is written at all, unlike an empty list, which writes an
    // encrypted empty file.
    std::optional<QList<GroupRecord>> groupsBefore; // no groups file when absent
    GroupRecord selection;
    QList<GroupRecord> groupsAfter;
    // True when the import must not rewrite the groups file at all, checked by comparing its bytes
    // with those from before.
    bool groupsFileUnchanged;
};

void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the merge test once for each ImportCase listed in the instantiation below.
class GroupSelectionImport : public GroupsTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(GroupSelectionImport, MergesSelectionAndDeletesSelectionFile)
{
    const ImportCase& c = GetParam();
    if (c.groupsBefore)
        writeEncrypted(modGroups::GroupsFile(), plainGroups(*c.groupsBefore));
    const QByteArray before = fvtest::readBytes(modGroups::GroupsFile());
    // The selection file always holds exactly one record.
    writeEncrypted(modGroups::SelectionFile(), plainGroups({c.selection}));

    modGroups::ImportGroupSelection();

    // The result is checked by decrypting and parsing the groups file, not through the global
    // Groups list.
    EXPECT_EQ(parseGroups(decrypted(modGroups::GroupsFile())), c.groupsAfter);
    if (c.groupsFileUnchanged) {
        EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), before);
    }
    EXPECT_EQ(filesInSystemFolder(), QStringList{QStringLiteral("GroupsFV.dlq")});
}

// Rules shown by these cases: a selection whose ID already occurs anywhere leaves the file
// untouched; a new ID is appended after the existing records; a record with ID 0 and empty text is
// reused in place. With no file or an empty one, the selection becomes the only record.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupSelectionImport,
    ::testing::Values(
        ImportCase{"noGroupsFile", std::nullopt, {7, 1, QStringLiteral("Alpha")}, {{7, 1, QStringLiteral("Alpha")}}, false},
        ImportCase{"sameIdAsFirstGroup", QList<GroupRecord>{{7, 1, QStringLiteral("Alpha")}},
                   {7, 9, QStringLiteral("Anders")}, {{7, 1, QStringLiteral("Alpha")}}, true},
        ImportCase{"otherIdIsAppendedAfterFirst", QList<GroupRecord>{{7, 1, QStringLiteral("Alpha")}},
                   {8, 2, QStringLiteral("Beta")}, {{7, 1, QStringLiteral("Alpha")}, {8, 2, QStringLiteral("Beta")}}, false},
        ImportCase{"sameIdAsThirdGroup", QList<GroupRecord>{{7, 1, QStringLiteral("A")}, {8, 2, QStringLiteral("B")}, {9, 3, QStringLiteral("C")}},
                   {9, 4, QStringLiteral("D")}, {{7, 1, QStringLiteral("A")}, {8, 2, QStringLiteral("B")}, {9, 3, QStringLiteral("C")}}, true},
        ImportCase{"newIdKeepsEveryEarlierGroup", QList<GroupRecord>{{7, 1, QStringLiteral("A")}, {8, 2, QStringLiteral("B")}},
                   {10, 5, QStringLiteral("Neu")}, {{7, 1, QStringLiteral("A")}, {8, 2, QStringLiteral("B")}, {10, 5, QStringLiteral("Neu")}}, false},
        ImportCase{"freeRecordInTheMiddleIsReused", QList<GroupRecord>{{7, 1, QStringLiteral("A")}, {0, 0, QString()}, {9, 3, QStringLiteral("C")}},
                   {5, 6, QStringLiteral("Frei")}, {{7, 1, QStringLiteral("A")}, {5, 6, QStringLiteral("Frei")}, {9, 3, QStringLiteral("C")}}, false},
        ImportCase{"emptyGroupsFile", QList<GroupRecord>{}, {3, 1, QStringLiteral("Ü")}, {{3, 1, QStringLiteral("Ü")}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One import that must fail: prepare builds the files, and error is the runtime error number the
// import must throw.
struct ImportFailureCase {
    const char* name;
    // Prepares the files of the system folder.
    std::function<void()> prepare;
    int error;
};

void PrintTo(const ImportFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupSelectionImportFailure : public GroupsTest, public ::testing::WithParamInterface<ImportFailureCase> {};

// Snapshots both files and the folder listing before the call so that any partial write or
// leftover file fails the comparison.
TEST_P(GroupSelectionImportFailure, ThrowsAndLeavesBothFilesAsTheyWere)
{
    GetParam().prepare();
    const QByteArray groups = fvtest::readBytes(modGroups::GroupsFile());
    const QByteArray selection = fvtest::readBytes(modGroups::SelectionFile());
    const QStringList files = filesInSystemFolder();

    // runtimeErrorOf runs the call and returns the number of the runtime error it throws.
    EXPECT_EQ(fvtest::runtimeErrorOf([] { modGroups::ImportGroupSelection(); }), GetParam().error);

    EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), groups);
    EXPECT_EQ(fvtest::readBytes(modGroups::SelectionFile()), selection);
    EXPECT_EQ(filesInSystemFolder(), files);
}

namespace {

// One whole record, used as the content of an intact groups file.
QByteArray oneGroup()
{
    return plainGroups({{1, 1, QStringLiteral("Eins")}});
}

// A record whose ID differs from oneGroup's, so a merge would change the groups file.
QByteArray newSelection()
{
    return plainGroups({{2, 2, QStringLiteral("Zwei")}});
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupSelectionImportFailure,
    ::testing::Values(
        ImportFailureCase{"groupsFileCannotBeWritten",
                          [] {
                              writeEncrypted(modGroups::SelectionFile(), newSelection());
                              // The plain working copy cannot be created where a folder is in the way.
                              QDir().mkpath(modGroups::GroupsFile() + QLatin1Char('1'));
                          },
                          75},
        ImportFailureCase{"selectionCannotBeDecryptedBeside",
                          [] {
                              writeEncrypted(modGroups::SelectionFile(), newSelection());
                              // A folder at the selection file's name plus "1" blocks the plain
                              // copy of the selection, so the import fails before the groups file
                              // is read or written.
                              QDir().mkpath(modGroups::SelectionFile() + QLatin1Char('1'));
                          },
                          75}),
    [](const auto& info) { return std::string(info.param.name); });

// A selection file that does not read is damaged, not a reason to fail every
// start: it is kept beside under a new name, the user is told once, and the
// groups stay as they were.
struct DamagedSelectionCase {
    // Names the case in test output.
    const char* name;
    // Writes a selection file that exists but cannot be read as a whole record list.
    std::function<void()> writeSelection;
};

void PrintTo(const DamagedSelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedGroupSelection : public GroupsTest, public ::testing::WithParamInterface<DamagedSelectionCase> {};

// Sets up an intact groups file and a damaged selection, then checks the groups bytes, the kept
// copy, the folder listing and the prompt.
TEST_P(DamagedGroupSelection, IsKeptBesideAndTheGroupsStayAsTheyWere)
{
    writeEncrypted(modGroups::GroupsFile(), oneGroup());
    const QByteArray groups = fvtest::readBytes(modGroups::GroupsFile());
    GetParam().writeSelection();
    const QByteArray selection = fvtest::readBytes(modGroups::SelectionFile());

    EXPECT_NO_THROW(modGroups::ImportGroupSelection());

    EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), groups);
    EXPECT_FALSE(QFileInfo::exists(modGroups::SelectionFile()));
    // The damaged file is renamed with the suffix ".beschaedigt-" plus something varying, hence
    // the wildcard and the check that exactly one such file exists.
    const QStringList kept = QDir(systemFolder()).entryList({QStringLiteral("SelectFV.dlq.beschaedigt-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fvtest::readBytes(platform::Folders::systemFolder() + QLatin1Char('/') + kept.first()), selection);
    EXPECT_EQ(filesInSystemFolder(), (QStringList{QStringLiteral("GroupsFV.dlq"), kept.first()}));
    ASSERT_EQ(prompt.shown().size(), 1);
    // The single prompt must name the kept file so the user can find it.
    EXPECT_TRUE(prompt.shown().first().text.contains(kept.first()));

    // The next start finds nothing to import and says nothing.
    EXPECT_NO_THROW(modGroups::ImportGroupSelection());
    // The selection has been moved away, so the second import finds nothing and the prompt count
    // stays at one.
    EXPECT_EQ(prompt.shown().size(), 1);
}

// Damage kinds: 13 bytes that are no whole number of cipher blocks; the wrong key; only the first
// 6 plain bytes, which cut the record inside Value; and ID and Value followed by a 16-bit text
// length far larger than the three text bytes after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedGroupSelection,
    ::testing::Values(
        DamagedSelectionCase{"notWholeCipherBlocks",
                             [] { fvtest::writeBytes(modGroups::SelectionFile(), QByteArray(13, 'x')); }},
        DamagedSelectionCase{"encryptedWithAnotherKey",
                             [] { writeEncrypted(modGroups::SelectionFile(), newSelection(), kOtherKey); }},
        DamagedSelectionCase{"halfARecord",
                             [] { writeEncrypted(modGroups::SelectionFile(), newSelection().left(6)); }},
        DamagedSelectionCase{"textLengthNoTextHas", [] {
                                 writeEncrypted(modGroups::SelectionFile(),
                                                newSelection().left(8) + QByteArray("\xff\xff" "abc", 5));
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// The groups file itself does not read: it is kept beside, and the selection
// starts a new list rather than waiting for someone to remove the file.
TEST_F(GroupsTest, ImportGroupSelection_DamagedGroupsFileIsKeptBesideAndTheSelectionStartsANewList)
{
    // A whole record followed by the first 5 bytes of another, so the groups file decrypts but
    // ends inside a record.
    writeEncrypted(modGroups::GroupsFile(), oneGroup() + oneGroup().left(5));
    const QByteArray groups = fvtest::readBytes(modGroups::GroupsFile());
    writeEncrypted(modGroups::SelectionFile(), newSelection());

    EXPECT_NO_THROW(modGroups::ImportGroupSelection());

    // The damaged groups file is kept with the same ".beschaedigt-" naming as a damaged selection.
    const QStringList kept = QDir(systemFolder()).entryList({QStringLiteral("GroupsFV.dlq.beschaedigt-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fvtest::readBytes(platform::Folders::systemFolder() + QLatin1Char('/') + kept.first()), groups);
    // The new groups file holds only the selection record; nothing of the damaged file is carried
    // over.
    EXPECT_EQ(parseGroups(decrypted(modGroups::GroupsFile())), (QList<GroupRecord>{{2, 2, QStringLiteral("Zwei")}}));
    EXPECT_FALSE(QFileInfo::exists(modGroups::SelectionFile()));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(kept.first()));
}

// Another user of a shared data folder puts a link, a pipe or a folder where
// the selection file belongs: there is nothing to import, and nothing there
// or behind it is read, written or removed.
class PlantedGroupSelection : public GroupsTest, public ::testing::WithParamInterface<fvtest::Planted> {};

// The victim file outside the system folder holds a valid encrypted selection, so any import
// through a planted link would change the groups file.
TEST_P(PlantedGroupSelection, IsNotImportedAndStaysAsItIs)
{
    writeEncrypted(modGroups::GroupsFile(), oneGroup());
    const QByteArray groups = fvtest::readBytes(modGroups::GroupsFile());
    writeEncrypted(path(QStringLiteral("home/Auswahl.plain")), newSelection());
    // Victim remembers the file's path and bytes; changes() returns an empty string while nothing
    // about it has changed.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Auswahl")), fvtest::readBytes(path(QStringLiteral("home/Auswahl.plain"))));
    ASSERT_TRUE(fvtest::plant(GetParam(), modGroups::SelectionFile(), victim.path, path(QStringLiteral("home/neu"))));
    // The entry's kind is taken after planting, so the check after the import proves the entry
    // itself was neither removed nor replaced.
    const char kind = fvtest::entryKind(modGroups::SelectionFile());

    EXPECT_NO_THROW(modGroups::ImportGroupSelection());

    EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), groups);
    EXPECT_EQ(fvtest::entryKind(modGroups::SelectionFile()), kind);
    EXPECT_EQ(victim.changes(), "");
    // A planted entry is treated as having nothing to import, so no message is shown.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedGroupSelection,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe, fvtest::Planted::Folder),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// A link at the groups file's name is no groups file: the groups of the file
// it points at are not taken for this office's.
TEST_F(GroupsTest, LoadGroups_LinkAtTheGroupsFileIsNoGroupsFile)
{
    writeEncrypted(path(QStringLiteral("home/Gruppen.plain")), oneGroup());
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Gruppen")), fvtest::readBytes(path(QStringLiteral("home/Gruppen.plain"))));
    // The system folder must exist before a link can be planted inside it.
    QDir().mkpath(systemFolder());
    ASSERT_TRUE(fvtest::plant(fvtest::Planted::LinkToVictim, modGroups::GroupsFile(), victim.path, QString()));

    EXPECT_NO_THROW(modGroups::LoadGroups());

    // The link is treated like a missing file: one default record, not the victim's group.
    EXPECT_EQ(Groups, QList<GroupRecord> {GroupRecord {}});
    EXPECT_EQ(fvtest::entryKind(modGroups::GroupsFile()), 'l');
    EXPECT_EQ(victim.changes(), "");
}

// The system folder is a link to a folder of another user that holds files
// of the groups' names: none of them is read, removed or written, the plain
// working copy's name included.
TEST_F(GroupsTest, SystemFolderAsALinkToAnotherUsersFolderLeavesItsFilesAsTheyAre)
{
    const QString folder = path(QStringLiteral("home/Ordner"));
    writeEncrypted(folder + QStringLiteral("/SelectFV.plain"), newSelection());
    const fvtest::Victim selection = fvtest::Victim::make(folder + QStringLiteral("/SelectFV.dlq"), fvtest::readBytes(folder + QStringLiteral("/SelectFV.plain")));
    // A victim at the name of the selection's plain working copy, with no content, catches any
    // copy being written through the linked folder.
    const fvtest::Victim workingCopy = fvtest::Victim::make(folder + QStringLiteral("/SelectFV.dlq1"));
    // Creates the data folder before the link is made at the system folder's path.
    QDir().mkpath(platform::Folders::dataFolder());
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(systemFolder()).constData()), 0);

    EXPECT_NO_THROW(modGroups::ImportGroupSelection());
    // Reading the selection directly through the linked folder must also throw instead of
    // returning the victim's records.
    EXPECT_NE(fvtest::runtimeErrorOf([] { modGroups::ReadGroupSelection(modGroups::SelectionFile()); }), 0);

    EXPECT_EQ(selection.changes(), "");
    EXPECT_EQ(workingCopy.changes(), "");
    EXPECT_EQ(fvtest::entryKind(systemFolder()), 'l');
}

TEST_F(GroupsTest, SaveGroups_TextTooLongForTheFileThrowsAndKeepsTheOldFile)
{
    writeEncrypted(modGroups::GroupsFile(), oneGroup());
    const QByteArray before = fvtest::readBytes(modGroups::GroupsFile());
    // 70000 characters cannot fit the 16-bit text length, whose largest value is 65535, so saving
    // must throw Overflow.
    Groups = {{1, 1, QString(70000, QLatin1Char('x'))}};

    EXPECT_EQ(fvtest::runtimeErrorOf([] { modGroups::SaveGroups(); }), platform::Err::Overflow);

    // The old groups file keeps its bytes and no working copy remains after the failed save.
    EXPECT_EQ(fvtest::readBytes(modGroups::GroupsFile()), before);
    EXPECT_EQ(filesInSystemFolder(), QStringList{QStringLiteral("GroupsFV.dlq")});
}

} // namespace mod_groups_test
