/*
 * Tests the RegistryStore, which keeps keys and typed values under roots, each root as a JSON file
 * in the config folder. Key and value names compare without case but keep the spelling they were
 * first written with, and listings keep creation order. A root file replaced from outside is read
 * again, a corrupt one reads as empty and is copied aside on the next write, and a write that
 * fails leaves the file, the folder and the value in use unchanged.
 */
#include "platform/RegistryStore.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <cstdio>
#include <unistd.h>

namespace registry_store_test {

using namespace platform::RegistryStore;

namespace {

using fvtest::PrintTo;

// The key path used throughout, with backslashes between its levels.
const QString kProduct = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager");

class RegistryStoreTest : public fvtest::EnvironmentTest {
protected:
    // Replaces a root's file from outside (new file, then rename), as another
    // process or an editor saving safely would.
    void writeRootFile(quint32 root, const QByteArray& bytes)
    {
        QDir().mkpath(platform::Folders::configFolder());
        // Writes to the root's file name plus .neu and renames it over the root file, so the store
        // meets a new file rather than one changed in place.
        const QString temp = fileOf(root) + QStringLiteral(".neu");
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(temp).constData(),
                           QFile::encodeName(fileOf(root)).constData()), 0);
    }
};

TEST_F(RegistryStoreTest, CreateKey_MakesEveryMissingKeyAboveIt)
{
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    // Creating a key three levels down also creates every key above it, and nothing beside it.
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\12")));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software")));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\12")));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\13")));
}

TEST_F(RegistryStoreTest, Names_CompareWithoutCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("LastIssuer"),
                         Value::fromText(QStringLiteral("6"))));

    const QString upper = QStringLiteral("SOFTWARE\\QUEMBRIK\\FERROVANT FORMULAR MANAGER\\");
    // A different case and a trailing backslash still find the key, and the value name matches
    // without case too.
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, upper));
    const auto v = value(HKEY_LOCAL_MACHINE, upper, QStringLiteral("lastissuer"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text(), QStringLiteral("6"));

    // Writing under another spelling changes the one value, not a second one.
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, upper, QStringLiteral("LASTISSUER"),
                         Value::fromText(QStringLiteral("7"))));
    // Writing under LASTISSUER changed the stored value yet kept the first spelling, LastIssuer,
    // with no second entry.
    EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, kProduct), QStringList{QStringLiteral("LastIssuer")});
    // Listing a parent given in lower case returns the subkey as first spelled.
    EXPECT_EQ(subKeys(HKEY_LOCAL_MACHINE, QStringLiteral("software\\quembrik")),
              QStringList{QStringLiteral("Ferrovant Formular Manager")});
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("LastIssuer"))->text(),
              QStringLiteral("7"));
}

TEST_F(RegistryStoreTest, SetValue_MissingKey_FailsAndCreatesNothing)
{
    // setValue does not create the key it writes into: it fails, and no root file is made.
    EXPECT_FALSE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Path"),
                          Value::fromText(QStringLiteral("/x"))));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_FALSE(QFileInfo::exists(fileOf(HKEY_LOCAL_MACHINE)));
}

TEST_F(RegistryStoreTest, Roots_AreSeparateFilesInTheConfigFolder)
{
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, kProduct));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_TRUE(QFileInfo::exists(fileOf(HKEY_CURRENT_USER)));
    // Creating a key under HKEY_CURRENT_USER writes only that root's file.
    EXPECT_FALSE(QFileInfo::exists(fileOf(HKEY_LOCAL_MACHINE)));
    EXPECT_TRUE(fileOf(HKEY_LOCAL_MACHINE).startsWith(platform::Folders::configFolder()));
    // A root number the store has no file for gives an empty path, and createKey there fails.
    EXPECT_TRUE(fileOf(0x80000005u).isEmpty());
    EXPECT_FALSE(createKey(0x80000005u, kProduct));
}

struct TypedCase {
    const char* name;
    Value value;
};

class RegistryStoreTypes : public RegistryStoreTest,
                           public ::testing::WithParamInterface<TypedCase> {};

// Each type survives the file: written, then read back from the file itself
// (the same bytes put back as a new file make the store read it again).
TEST_P(RegistryStoreTypes, ValueSurvivesTheFileUnchanged)
{
    const Value written = GetParam().value;
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("v"), written));
    // Puts the saved bytes back as a new file, so the read that follows comes from the file rather
    // than from what the write left in memory.
    writeRootFile(HKEY_LOCAL_MACHINE, readFile(fileOf(HKEY_LOCAL_MACHINE)));
    const auto read = value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("v"));
    ASSERT_TRUE(read.has_value());
    // Both the type and the raw bytes must come back as they were written.
    EXPECT_EQ(read->type, written.type);
    EXPECT_EQ(read->data, written.data);
}

// The cases cover non-ASCII text, empty text, the expand and multi types, a DWORD with its high
// bit set, binary with a zero byte, text bytes that are not UTF-8, a one-byte DWORD and a type
// number without a name here; each comes back byte for byte.
INSTANTIATE_TEST_SUITE_P(Types, RegistryStoreTypes,
    ::testing::Values(
        TypedCase{"Text", Value::fromText(QStringLiteral("C:\\Programme\\Ferrovant äöü €"))},
        TypedCase{"EmptyText", Value::fromText(QString())},
        TypedCase{"ExpandText", Value::fromText(QStringLiteral("%TEMP%\\x"), REG_EXPAND_SZ)},
        TypedCase{"Dword", Value::fromDword(261)},
        TypedCase{"DwordHighBit", Value::fromDword(0xFFFFFFFFu)},
        TypedCase{"Binary", Value::fromBinary(QByteArray("\x00\xff\x10\x80", 4))},
        TypedCase{"MultiText", Value::fromText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                               REG_MULTI_SZ)},
        TypedCase{"TextNotUtf8", Value{REG_SZ, QByteArray("\xff\xfe", 2)}},
        TypedCase{"ShortDword", Value{REG_DWORD, QByteArray("\x05", 1)}},
        TypedCase{"UnknownType", Value{Type(11), QByteArray("12345678", 8)}}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryStoreTest, Value_2000Bytes_ReadWhole)
{
    const QString big(2000, QLatin1Char('x'));
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Big"), Value::fromText(big)));
    // A 2000-character value comes back whole.
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Big"))->text(), big);
}

TEST_F(RegistryStoreTest, FileChangedOutside_IsReadAgain)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"),
                         Value::fromText(QStringLiteral("alt"))));
    QByteArray bytes = readFile(fileOf(HKEY_LOCAL_MACHINE));
    // Changes the stored text in the JSON itself, as an editor outside the program might.
    bytes.replace("\"alt\"", "\"neu\"");
    writeRootFile(HKEY_LOCAL_MACHINE, bytes);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"))->text(), QStringLiteral("neu"));

    QFile::remove(fileOf(HKEY_LOCAL_MACHINE));
    // Once the file is removed the key is gone too; nothing read earlier answers for it.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
}

TEST_F(RegistryStoreTest, ConfigFolderChanged_ReadsTheOtherFolder)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    // A second environment brings another config folder; the key made in the first is not seen,
    // and making a key in the new folder does not bring it back.
    fvtest::ScopedEnvironment other;
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, QStringLiteral("Other")));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
}

class CorruptFile : public RegistryStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorruptFile, ReadsEmptyAndTheNextWriteKeepsACopy)
{
    const QByteArray corrupt(GetParam());
    writeRootFile(HKEY_LOCAL_MACHINE, corrupt);
    // A file the store cannot use reads as an empty root: no keys, no values.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software")));
    EXPECT_FALSE(value(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("x")).has_value());

    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    // The next write keeps the corrupt bytes unchanged in a .beschaedigt copy, then writes a new
    // file that parses as a JSON object and holds the new key.
    EXPECT_EQ(readFile(fileOf(HKEY_LOCAL_MACHINE) + QStringLiteral(".beschaedigt")), corrupt);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(fileOf(HKEY_LOCAL_MACHINE)));
    EXPECT_TRUE(doc.isObject());
}

// Not JSON, an array, a foreign format name, a dword of -1, a base64 field that does not decode,
// two keys whose names differ only in case, and a type 1 value with no text field each make the
// whole file corrupt.
INSTANTIATE_TEST_SUITE_P(Files, CorruptFile,
    ::testing::Values("{ not json",
                      "[]",
                      "{\"format\":\"other\",\"version\":1,\"root\":{}}",
                      "{\"format\":\"Ferrovant registry\",\"version\":1,\"root\":{\"name\":\"\","
                      "\"values\":[{\"name\":\"x\",\"type\":4,\"dword\":-1}],\"keys\":[]}}",
                      "{\"format\":\"Ferrovant registry\",\"version\":1,\"root\":{\"name\":\"\","
                      "\"values\":[{\"name\":\"x\",\"type\":3,\"base64\":\"@@@\"}],\"keys\":[]}}",
                      "{\"format\":\"Ferrovant registry\",\"version\":1,\"root\":{\"name\":\"\","
                      "\"values\":[],\"keys\":[{\"name\":\"A\",\"values\":[],\"keys\":[]},"
                      "{\"name\":\"a\",\"values\":[],\"keys\":[]}]}}",
                      "{\"format\":\"Ferrovant registry\",\"version\":1,\"root\":{\"name\":\"\","
                      "\"values\":[{\"name\":\"x\",\"type\":1}],\"keys\":[]}}"), fvtest::CaseName{});

TEST_F(RegistryStoreTest, ReadOnlyConfigFolder_ReadsAndRefusesWrites)
{
    // Never read before in this process: the first read comes from the file.
    writeRootFile(HKEY_LOCAL_MACHINE,
                  "{\"format\":\"Ferrovant registry\",\"version\":1,\"root\":{\"name\":\"\","
                  "\"values\":[],\"keys\":[{\"name\":\"Software\",\"values\":[],\"keys\":["
                  "{\"name\":\"Quembrik\",\"values\":[],\"keys\":["
                  "{\"name\":\"Ferrovant Formular Manager\",\"keys\":[],"
                  "\"values\":[{\"name\":\"A\",\"type\":1,\"text\":\"1\"}]}]}]}]}}");
    const QString folder = platform::Folders::configFolder();
    // Leaves the folder readable and searchable but not writable by its owner.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Rights that ignore folder permissions (root, as in CI) still meet a
    // write that fails: the one the write-failure seam refuses.
    std::optional<platform::ScopedWriteFailure> refused;
    // Where the process can still write there, as root can, the write-failure seam refuses the
    // write instead, so the write below fails either way.
    if (QFileInfo(folder).isWritable())
        refused.emplace(0);
    // The read comes from the file; the refused write returns false and the value read afterwards
    // is still 1.
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"))->text(), QStringLiteral("1"));
    EXPECT_FALSE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"),
                          Value::fromText(QStringLiteral("2"))));
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"))->text(), QStringLiteral("1"));
    // Gives the folder its write right back for whatever runs after the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(RegistryStoreTest, SetValue_WhatTheFileHolds_WritesNothing)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Version"), Value::fromText(QStringLiteral("3.1"))));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Status"), Value::fromDword(1)));
    const QByteArray before = readFile(fileOf(HKEY_LOCAL_MACHINE));
    // From here on each write to disk is refused and counted.
    platform::ScopedWriteFailure refused(0);
    // The same type and data, under any spelling of the name: nothing to save.
    EXPECT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("VERSION"), Value::fromText(QStringLiteral("3.1"))));
    // The text 1 kept as the DWORD the value already holds is no change either.
    EXPECT_TRUE(setTextKeepingType(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Status"), QStringLiteral("1")));
    EXPECT_EQ(refused.refusals(), 0);
    // Another type with the same bytes, or other data, is a change that must reach the disk.
    EXPECT_FALSE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Version"),
                          Value::fromText(QStringLiteral("3.1"), REG_EXPAND_SZ)));
    EXPECT_FALSE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("Version"), Value::fromText(QStringLiteral("3.2"))));
    EXPECT_GT(refused.refusals(), 0);
    // The refused saves leave the file byte for byte as it was.
    EXPECT_EQ(readFile(fileOf(HKEY_LOCAL_MACHINE)), before);
}

TEST_F(RegistryStoreTest, SaveImpossible_ReturnsFalse)
{
    // A folder in the file's place makes every save fail, even for root.
    ASSERT_TRUE(QDir().mkpath(fileOf(HKEY_LOCAL_MACHINE)));
    // With a folder in the file's place the save fails, and the key is not left existing in
    // memory.
    EXPECT_FALSE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
}

TEST_F(RegistryStoreTest, DeleteKey_RemovesEverythingBelowIt)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\6")));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\6"),
                         QStringLiteral("NewsCode"), Value::fromText(QStringLiteral("3"))));
    // Deleting a key removes its subkeys and their values; the key above it stays.
    EXPECT_TRUE(deleteKey(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct + QStringLiteral("\\6")));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quembrik")));
    // Deleting a key that is gone fails, and so does the empty path, which names the root itself.
    EXPECT_FALSE(deleteKey(HKEY_LOCAL_MACHINE, kProduct));
    EXPECT_FALSE(deleteKey(HKEY_LOCAL_MACHINE, QString()));
}

TEST_F(RegistryStoreTest, DeleteValue_RemovesOnlyThatValue)
{
    ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A"), Value::fromDword(1)));
    ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("B"), Value::fromDword(2)));
    // The value name matches without case, and only that value goes.
    EXPECT_TRUE(deleteValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("a")));
    EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, kProduct), QStringList{QStringLiteral("B")});
    EXPECT_FALSE(deleteValue(HKEY_LOCAL_MACHINE, kProduct, QStringLiteral("A")));
    // A value in a key that does not exist cannot be deleted.
    EXPECT_FALSE(deleteValue(HKEY_LOCAL_MACHINE, QStringLiteral("Fehlt"), QStringLiteral("B")));
}

TEST_F(RegistryStoreTest, Listings_KeepCreationOrder)
{
    for (const char* k : {"Zeta", "alpha", "Mitte"})
        ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, kProduct + QLatin1Char('\\') + QLatin1String(k)));
    for (const char* v : {"z", "A", "m"})
        ASSERT_TRUE(setValue(HKEY_LOCAL_MACHINE, kProduct, QLatin1String(v), Value::fromDword(0)));
    // Subkeys and value names come back in the order they were created, not sorted.
    EXPECT_EQ(subKeys(HKEY_LOCAL_MACHINE, kProduct),
              (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("Mitte")}));
    EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, kProduct),
              (QStringList{QStringLiteral("z"), QStringLiteral("A"), QStringLiteral("m")}));
}

} // namespace

// A full disk at any point of a save: the write is refused, the file keeps
// every byte, nothing stray is left and the value in use stays the old one.
// (Qt's own save file renamed an empty file over the store here.)
class RegistryStoreFullDisk : public RegistryStoreTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(RegistryStoreFullDisk, SaveFailsAndTheFileStaysAsItWas)
{
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, kProduct));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, kProduct, QStringLiteral("A"), Value::fromText(QStringLiteral("alt"))));
    const QByteArray before = readFile(fileOf(HKEY_CURRENT_USER));
    ASSERT_FALSE(before.isEmpty());
    // Hidden files are listed too, so any file the failed save left behind would show up.
    const QStringList filesBefore = QDir(platform::Folders::configFolder()).entryList(QDir::Files | QDir::Hidden);
    {
        // The seam is given the parameter and refuses the save at that point; it is lifted at the
        // end of this block.
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_FALSE(setValue(HKEY_CURRENT_USER, kProduct, QStringLiteral("A"),
                              Value::fromText(QStringLiteral("neu"))));
        EXPECT_GT(full.refusals(), 0);
    }
    // After the failure the file, the folder's files and the value read are all as before.
    EXPECT_EQ(readFile(fileOf(HKEY_CURRENT_USER)), before);
    EXPECT_EQ(QDir(platform::Folders::configFolder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_EQ(value(HKEY_CURRENT_USER, kProduct, QStringLiteral("A"))->text(), QStringLiteral("alt"));
    // Once the seam is gone the same write succeeds, so the failure left nothing in the way.
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, kProduct, QStringLiteral("A"), Value::fromText(QStringLiteral("neu"))));
    EXPECT_EQ(value(HKEY_CURRENT_USER, kProduct, QStringLiteral("A"))->text(), QStringLiteral("neu"));
}

// The save is made to fail with the seam given 0, 1 and 100.
INSTANTIATE_TEST_SUITE_P(AtByte, RegistryStoreFullDisk, ::testing::Values(0, 1, 100), fvtest::CaseName{});

} // namespace registry_store_test
