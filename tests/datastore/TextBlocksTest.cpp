#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using modFileOperations::LoadTextBlocks;
using modFileOperations::SaveTextBlocks;

namespace {

const QString kFileKey = QStringLiteral("TestFileKey-0123456789");

class TextBlocksTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kFileKey, QStringLiteral("TestPasswordKey-0123456789abcdefghijklm"));
        ResetFVF();
        SystemData.Clear();
        TextBlocks.Clear();
        DataPath = path(QStringLiteral("data"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
    }
    void TearDown() override
    {
        TextBlocks.Clear();
        SystemData.Clear();
        DataPath.clear();
        ResetFVF();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    QString file() const { return DataPath + QStringLiteral("/Fvs/bst.fvb"); }

    void writeBlocks(const QList<QPair<QString, QString>>& blocks)
    {
        TextBlocks.Clear();
        for (const auto& [name, value] : blocks)
            TextBlocks.Add(value, name);
        ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
        TextBlocks.Clear();
    }

    /// The decrypted bytes of the text-blocks file.
    QByteArray plain() const
    {
        const QString out = path(QStringLiteral("plain"));
        if (modCryptoSys::DecryptFile(file(), out, kFileKey) != 0)
            return QByteArray("<unreadable>");
        return readFile(out);
    }

    QStringList keys() const
    {
        QStringList k;
        for (qint32 p = 1; p <= TextBlocks.count(); ++p)
            k << TextBlocks.Key(p);
        return k;
    }

    fvtest::ScriptedPrompt prompt;
};

struct FilterCase {
    qint32 F, I;
    QStringList listed;
};

class TextBlocksFilter : public TextBlocksTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TextBlocksFilter, ListsTheBlocksOfTheFormAndThoseForEveryForm)
{
    writeBlocks({{QStringLiteral("A"), QStringLiteral("Text A|0|0")},
                 {QStringLiteral("B"), QStringLiteral("Text B|5|77")},
                 {QStringLiteral("C"), QStringLiteral("Text C|5|78")}});
    const auto listed = LoadTextBlocks(GetParam().F, GetParam().I);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, GetParam().listed);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlocksFilter,
    ::testing::Values(FilterCase{77, 5, {QStringLiteral("A"), QStringLiteral("B")}},
                      FilterCase{-1, -1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
                      FilterCase{78, 5, {QStringLiteral("A"), QStringLiteral("C")}},
                      FilterCase{77, 6, {QStringLiteral("A")}},
                      FilterCase{0, 6, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
                      FilterCase{77, -1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}}));

TEST_F(TextBlocksTest, FieldsReadAsTheirLeadingNumber)
{
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("x|5.4|77abc"), 77, 5));
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("x||"), 77, 5));
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("nur Text"), 77, 5));
    EXPECT_FALSE(modFileOperations::TextBlockFits(QStringLiteral("x|5|"), 77, 5));
}

TEST_F(TextBlocksTest, AMissingFileOrOneWithoutBlocksLeavesTheList)
{
    EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
    TextBlocks.Add(QStringLiteral("Text|0|0"), QStringLiteral("Nur"));
    ASSERT_TRUE(SaveTextBlocks(true, true, 0, 0)); // the only block deleted
    EXPECT_TRUE(plain().isEmpty());
    EXPECT_EQ(TextBlocks.count(), 0);
    TextBlocks.Add(QStringLiteral("im Speicher|0|0"), QStringLiteral("M"));
    EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
    EXPECT_EQ(keys(), QStringList{QStringLiteral("M")});
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TextBlocksTest, AnEmptyListUnderMatchingBlocksKeepsTheBlocksOfOtherForms)
{
    writeBlocks({{QStringLiteral("B"), QStringLiteral("Text B|5|77")}, {QStringLiteral("C"), QStringLiteral("Text C|5|78")}});
    ASSERT_TRUE(LoadTextBlocks(77, 5));
    TextBlocks.Remove(QStringLiteral("B"), true);
    ASSERT_TRUE(SaveTextBlocks(true, false, 77, 5));
    TextBlocks.Clear();
    const auto listed = LoadTextBlocks(-1, -1);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, QStringList{QStringLiteral("C")});
}

TEST_F(TextBlocksTest, TheConfiguredPathIsUsed)
{
    const QString other = path(QStringLiteral("elsewhere/bausteine.fvb"));
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    SystemData.Add(other, 34);
    TextBlocks.Add(QStringLiteral("x|0|0"), QStringLiteral("X"));
    ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(file()));
}

struct DamagedCase {
    const char* name;
    QByteArray fileBytes; // written as they are (not a valid encryption)
    QByteArray plainBytes; // encrypted properly when fileBytes is empty
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextBlocksDamaged : public TextBlocksTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(TextBlocksDamaged, IsKeptBesideAndNeverOverwritten)
{
    QByteArray bytes = GetParam().fileBytes;
    if (bytes.isEmpty()) {
        const QString p = writeFile(QStringLiteral("work/p"), GetParam().plainBytes);
        ASSERT_EQ(modCryptoSys::EncryptFile(p, file(), kFileKey), 0);
        bytes = readFile(file());
    } else {
        fvtest::writeBytes(file(), bytes);
    }
    TextBlocks.Add(QStringLiteral("bleibt|0|0"), QStringLiteral("Vorher"));
    EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
    EXPECT_EQ(keys(), QStringList{QStringLiteral("Vorher")});
    const QStringList kept = QDir(DataPath + QStringLiteral("/Fvs")).entryList({QStringLiteral("bst.fvb.beschaedigt-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(DataPath + QStringLiteral("/Fvs/") + kept.first()), bytes);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(kept.first()));
    // The next save writes a new file and leaves the kept one alone.
    ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
    EXPECT_EQ(readFile(DataPath + QStringLiteral("/Fvs/") + kept.first()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBlocksDamaged,
                         ::testing::Values(DamagedCase{"NotAMultipleOfEight", QByteArray("0123456789"), {}},
                                           DamagedCase{"BadPadding", QByteArray(16, '\x07'), {}},
                                           DamagedCase{"MalformedCollection", {}, QByteArray("\x05\x00\x00\x00garbage", 11)}));

TEST_F(TextBlocksTest, AFailedSaveKeepsTheOldFileAndTheBlocks)
{
    writeBlocks({{QStringLiteral("A"), QStringLiteral("Text A|0|0")}});
    const QByteArray before = readFile(file());
    ASSERT_TRUE(LoadTextBlocks(0, 0));
    TextBlocks.Add(QStringLiteral("neu|0|0"), QStringLiteral("N"));
    bool saved = true;
    {
        platform::ScopedWriteFailure full(4);
        saved = SaveTextBlocks(false, true, 0, 0);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("A"), QStringLiteral("N")}));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Zugriffsfehler"));
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Das Speichern der Textbausteine war nicht möglich. Bitte versuchen Sie es später nochmals."));
}

} // namespace
