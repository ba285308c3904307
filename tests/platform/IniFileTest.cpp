/*
 * Checks the INI helpers against the behaviour of the profile functions. readString trims values,
 * matches section and key names without case, takes the first section that matches, drops quotes
 * only when they are paired, decodes Windows-1252, and cuts results to size minus one. writeString
 * changes only the one key line, adds new keys at the end of their section, keeps the file's line
 * endings, and writes '?' for characters it cannot map. It refuses line breaks and leaves the file
 * as it was on a failed write.
 */
#include "platform/IniFile.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace ini_file_test {

using platform::IniFile::readString;
using platform::IniFile::writeString;

namespace {

using fvtest::PrintTo;

struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    const char* defaultValue;
    // This is the buffer size, counting room for a terminator, so at most size-1 characters come
    // back. A size of 5 gives "/opt", and sizes 0 and 1 give an empty result.
    int size;
    QString expected;
};

class IniRead : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, GivesWhatTheProfileFunctionsGive)
{
    const ReadCase& c = GetParam();
    const QString file = writeFile(QStringLiteral("Ferrovant.ini"), c.content);
    EXPECT_EQ(readString(file, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                         QString::fromUtf8(c.defaultValue), c.size),
              c.expected);
}

// The later "[fv]" section repeats WrongReaders so that first-match can be tested. The bytes \xfc
// and \x80 decode to "ü" and "€" under Windows-1252. "Half" has one quote only, and "Empty" is
// present but has no value.
const QByteArray kFile = "; Kommentar\r\n"
                         "[FV]\r\n"
                         "Reader =  /opt/reader/bin/acroread  \r\n"
                         "WrongReaders=2\r\n"
                         "Quoted=\"  mit Blanks  \"\r\n"
                         "Single='x'\r\n"
                         "Half=\"offen\r\n"
                         "Empty=\r\n"
                         "Umlaut=M\xfcller \x80\r\n"
                         "\r\n"
                         "[Andere]\r\n"
                         "Only=here\r\n"
                         "[fv]\r\n"
                         "WrongReaders=9\r\n";

// Only trailing blanks are cut from a default: "  def  " becomes "  def". A key that is present
// but empty gives an empty result, not the default.
INSTANTIATE_TEST_SUITE_P(Cases, IniRead, ::testing::Values(
    ReadCase{"ValueTrimmed", kFile, "FV", "Reader", "", 255, QStringLiteral("/opt/reader/bin/acroread")},
    ReadCase{"NamesWithoutCase", kFile, "fv", "READER", "", 255, QStringLiteral("/opt/reader/bin/acroread")},
    ReadCase{"FirstSectionWins", kFile, "FV", "WrongReaders", "", 255, QStringLiteral("2")},
    ReadCase{"DoubleQuotesDropped", kFile, "FV", "Quoted", "", 255, QStringLiteral("  mit Blanks  ")},
    ReadCase{"SingleQuotesDropped", kFile, "FV", "Single", "", 255, QStringLiteral("x")},
    ReadCase{"UnpairedQuoteKept", kFile, "FV", "Half", "", 255, QStringLiteral("\"offen")},
    ReadCase{"EmptyValueIsNotTheDefault", kFile, "FV", "Empty", "d", 255, QString()},
    ReadCase{"Windows1252", kFile, "FV", "Umlaut", "", 255, QStringLiteral("Müller €")},
    ReadCase{"KeyOfAnotherSection", kFile, "FV", "Only", "def", 255, QStringLiteral("def")},
    ReadCase{"MissingSection", kFile, "Nope", "Reader", "def", 255, QStringLiteral("def")},
    ReadCase{"DefaultLosesTrailingBlanks", kFile, "FV", "Nope", "  def  ", 255, QStringLiteral("  def")},
    ReadCase{"CutToSizeLessOne", kFile, "FV", "Reader", "", 5, QStringLiteral("/opt")},
    ReadCase{"DefaultCutToo", kFile, "FV", "Nope", "abcdef", 3, QStringLiteral("ab")},
    ReadCase{"SizeOneGivesEmpty", kFile, "FV", "Reader", "", 1, QString()},
    ReadCase{"SizeZeroGivesEmpty", kFile, "FV", "Reader", "d", 0, QString()},
    ReadCase{"LineFeedOnly", QByteArray("[FV]\nReader=a\nB=b\n"), "FV", "B", "", 255, QStringLiteral("b")},
    ReadCase{"NoClosingLineEnd", QByteArray("[FV]\r\nReader=last"), "FV", "Reader", "", 255,
             QStringLiteral("last")},
    ReadCase{"CommentIsNoKey", QByteArray("[FV]\r\n;Reader=x\r\n"), "FV", ";Reader", "d", 255,
             QStringLiteral("d")},
    ReadCase{"EqualsInValue", QByteArray("[FV]\r\nK=a=b\r\n"), "FV", "K", "", 255, QStringLiteral("a=b")}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

class IniFileTest : public fvtest::EnvironmentTest {};

TEST_F(IniFileTest, Read_MissingFile_GivesDefault)
{
    EXPECT_EQ(readString(path(QStringLiteral("fehlt.ini")), QStringLiteral("FV"),
                         QStringLiteral("Reader"), QStringLiteral("d"), 255),
              QStringLiteral("d"));
}

struct WriteCase {
    const char* name;
    QByteArray before; // empty: no file
    const char* section;
    const char* key;
    QString value;
    QByteArray after;
};

class IniWrite : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, WritesTheKeyAndKeepsEveryOtherByte)
{
    const WriteCase& c = GetParam();
    const QString file = path(QStringLiteral("Ferrovant.ini"));
    // An empty "before" means no file is written, so the NewFile case starts with no file at all.
    if (!c.before.isEmpty())
        writeFile(QStringLiteral("Ferrovant.ini"), c.before);
    ASSERT_TRUE(writeString(file, QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value));
    EXPECT_EQ(readFile(file), c.after);
}

// A replaced line keeps the file's spelling of the key ("reader") but loses the blanks around it.
// The raw \x81 in the comment survives byte for byte. A new key goes after the section's last key,
// ahead of the blank line.
INSTANTIATE_TEST_SUITE_P(Cases, IniWrite, ::testing::Values(
    WriteCase{"NewFile", QByteArray(), "FV", "Reader", QStringLiteral("/usr/bin/x"),
              "[FV]\r\nReader=/usr/bin/x\r\n"},
    WriteCase{"ReplacesTheKeyKeepingOtherBytes",
              "; \x81 roh\r\n[fv]\r\n  reader = alt \r\nX=1\r\n", "FV", "Reader", QStringLiteral("neu"),
              "; \x81 roh\r\n[fv]\r\nreader=neu\r\nX=1\r\n"},
    WriteCase{"NewKeyAtTheEndOfItsSection",
              "[FV]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n", "fv", "Reader", QStringLiteral("r"),
              "[FV]\r\nA=1\r\nReader=r\r\n\r\n[Other]\r\nB=2\r\n"},
    WriteCase{"NewSectionAfterABlankLine", "[Other]\r\nB=2\r\n", "FV", "Reader", QStringLiteral("r"),
              "[Other]\r\nB=2\r\n\r\n[FV]\r\nReader=r\r\n"},
    WriteCase{"KeepsLineFeedFiles", "[FV]\nA=1\n", "FV", "B", QStringLiteral("2"), "[FV]\nA=1\nB=2\n"},
    WriteCase{"Windows1252AndQuestionMarks", QByteArray(), "FV", "Reader",
              QStringLiteral("Müller€") + QChar(0x4e00),
              "[FV]\r\nReader=M\xfcller\x80?\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, Write_ThenReadGivesTheValueBack_ForUnmappableCharactersAQuestionMark)
{
    const QString file = path(QStringLiteral("a.ini"));
    // U+1F600 takes two UTF-16 units, yet it comes back as a single '?'.
    ASSERT_TRUE(writeString(file, QStringLiteral("FV"), QStringLiteral("K"), QStringLiteral("a\U0001F600b")));
    EXPECT_EQ(readString(file, QStringLiteral("FV"), QStringLiteral("K"), QString(), 255),
              QStringLiteral("a?b"));
}

TEST_F(IniFileTest, Write_MissingFolder_Fails)
{
    EXPECT_FALSE(writeString(path(QStringLiteral("fehlt/a.ini")), QStringLiteral("FV"),
                             QStringLiteral("K"), QStringLiteral("v")));
}

TEST_F(IniFileTest, Write_LineBreakInValueOrName_RefusedAndFileUnchanged)
{
    const QByteArray before = "[FV]\r\nK=v\r\n";
    const QString file = writeFile(QStringLiteral("a.ini"), before);
    // A value holding CRLF would otherwise add a "[Evil]" section to the file.
    EXPECT_FALSE(writeString(file, QStringLiteral("FV"), QStringLiteral("K"),
                             QStringLiteral("x\r\n[Evil]\r\nY=1")));
    // Line breaks in the key name or the section name are refused in the same way.
    EXPECT_FALSE(writeString(file, QStringLiteral("FV"), QStringLiteral("K\nZ"), QStringLiteral("1")));
    EXPECT_FALSE(writeString(file, QStringLiteral("F\nV"), QStringLiteral("K"), QStringLiteral("1")));
    EXPECT_EQ(readFile(file), before);
}

} // namespace

// A full disk while the file is rewritten: refused, every old byte kept, no
// stray file (Qt's own save file left an empty INI file and said yes).
class IniWriteFullDisk : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(IniWriteFullDisk, FailsAndKeepsTheFile)
{
    const QByteArray before = "[FV]\r\nK=v\r\nL=w\r\n";
    // The file sits in its own "ini" folder, so any stray temporary file shows up in the listing
    // below.
    const QString file = writeFile(QStringLiteral("ini/a.ini"), before);
    {
        // The write failure lasts only for this scope, so the checks below read the file with
        // normal I/O.
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_FALSE(writeString(file, QStringLiteral("FV"), QStringLiteral("K"), QStringLiteral("neu")));
    }
    EXPECT_EQ(readFile(file), before);
    // QDir::Hidden is included, so a hidden temporary file left behind would also make this fail.
    EXPECT_EQ(QDir(path(QStringLiteral("ini"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.ini")});
}

// The parameter goes to ScopedWriteFailure as the byte at which writing fails. Here that is at the
// start, partway through, and near the end of the 18-byte new content.
INSTANTIATE_TEST_SUITE_P(AtByte, IniWriteFullDisk, ::testing::Values(0, 5, 17), fvtest::CaseName{});

} // namespace ini_file_test
