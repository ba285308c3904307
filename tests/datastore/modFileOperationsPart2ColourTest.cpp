/*
 * Checks how a ClientColor switch in CommandLine fills colour items 2, 1, 45 and 55 from a hex
 * list and sets StartFile from what follows it, and how ParseClientColors reads a single list.
 * Each test builds a ColourFixture first, which seeds those four items with a marker and gives
 * StartFile a known text. Its destructor clears the shared globals, so no value reaches the next
 * test.
 */
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"

#include <gtest/gtest.h>

#include <optional>

namespace mod_file_operations_part2_colour_test {

namespace {

// Marker stored in every seeded item: a case that expects it requires the call to leave that item
// alone.
constexpr qint32 kUntouched = -7;

// Seeds the four colour items with a marker so a test can tell "left alone" from "set".
class ColourFixture {
public:
    // StartFile starts as "before" so the noSwitch case can prove that StartFile is kept when no
    // switch is found.
    ColourFixture()
    {
        SystemData.Clear();
        for (qint32 item : { 1, 2, 45, 55 })
            SystemData.Add(kUntouched, item);
        StartFile = QStringLiteral("before");
    }
    ~ColourFixture()
    {
        SystemData.Clear();
        CommandLine.clear();
        StartFile.clear();
    }
    // QVariant::toInt gives 0 for a value it cannot convert, so a stored text would not pass for
    // the marker.
    static qint32 item(qint32 key) { return SystemData.Item(key, true).toInt(); }
};

// The item fields follow the order of the list's fields: the first field goes to item 2, then to
// 1, 45 and 55.
struct SwitchCase {
    const char* name;
    const char* commandLine;
    qint32 item2, item1, item45, item55;
    const char* startFile;
};

// Lets gtest print a failing case as its command line.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.commandLine; }

class ReadClientColorSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ReadClientColorSwitchTest, SetsColourItemsAndStartFile)
{
    const SwitchCase& c = GetParam();
    ColourFixture fixture;
    CommandLine = QString::fromUtf8(c.commandLine);
    modFileOperationsPart2::ReadClientColorSwitch();
    EXPECT_EQ(ColourFixture::item(2), c.item2);
    EXPECT_EQ(ColourFixture::item(1), c.item1);
    EXPECT_EQ(ColourFixture::item(45), c.item45);
    EXPECT_EQ(ColourFixture::item(55), c.item55);
    EXPECT_EQ(StartFile, QString::fromUtf8(c.startFile));
    // The colour must be stored as an int, not as the text it was read from.
    EXPECT_EQ(SystemData.Item(2, true).typeId(), QMetaType::Int);
}

// For example, FFFFFF,0000FF,0000FF,FFFFFF gives 16777215, 255, 255 and 16777215. In
// badFieldsLeftAlone, xyz and the empty field keep the marker and 12 is read as hex 0x12. In
// blankWinsOverEarlierSlash the value runs to the blank, so ff00ff/IDH~0~ is not hex and item 2
// stays untouched.
INSTANTIATE_TEST_SUITE_P(Cases, ReadClientColorSwitchTest,
    ::testing::Values(
        SwitchCase{"atEndOfLine", "/FVSTART=abc /IDH~1~ /ClientColor=FFFFFF,0000FF,0000FF,FFFFFF",
                   16777215, 255, 255, 16777215, ""},
        SwitchCase{"followedByFile", "/FVSTART=abc /IDH~1~ /ClientColor=FFFFFF,0000FF,0000FF,FFFFFF  C:\\x.fvf ",
                   16777215, 255, 255, 16777215, "C:\\x.fvf"},
        SwitchCase{"anyCaseEndsAtSlashWithoutBlank", "CLIENTCOLOR=ff00ff/a.fvf",
                   0xFF00FF, kUntouched, kUntouched, kUntouched, "a.fvf"},
        SwitchCase{"blankWinsOverEarlierSlash", "clientcolor=ff00ff/IDH~0~ a.fvf",
                   kUntouched, kUntouched, kUntouched, kUntouched, "a.fvf"},
        SwitchCase{"badFieldsLeftAlone", "x clientColor=FFFFFF,xyz,,12 file.fvf",
                   16777215, kUntouched, kUntouched, 0x12, "file.fvf"},
        SwitchCase{"emptyList", "/IDH~1~ /ClientColor=", kUntouched, kUntouched, kUntouched, kUntouched, ""},
        SwitchCase{"noSwitch", "C:\\Formulare\\a.fvf", kUntouched, kUntouched, kUntouched, kUntouched, "before"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourCase {
    const char* name;
    const char* list;
    std::optional<qint32> item2;
};

class ParseClientColorsTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParseClientColorsTest, FirstFieldIsReadAsHexadecimal)
{
    const ColourCase& c = GetParam();
    ColourFixture fixture;
    modFileOperationsPart2::ParseClientColors(QString::fromUtf8(c.list));
    EXPECT_EQ(ColourFixture::item(2), c.item2.value_or(kUntouched));
}

// FFFFFFFF wraps to -1 in a qint32. Nine digits, a 0x prefix, a sign, a leading blank and an empty
// field all leave item 2 alone.
INSTANTIATE_TEST_SUITE_P(Cases, ParseClientColorsTest,
    ::testing::Values(ColourCase{"mixedCase", "fF00a0", 0xFF00A0},
                      ColourCase{"short", "1", 1},
                      ColourCase{"eightDigitsWrap", "FFFFFFFF", -1},
                      ColourCase{"nineDigits", "123456789", std::nullopt},
                      ColourCase{"cPrefix", "0x12", std::nullopt},
                      ColourCase{"sign", "-12", std::nullopt},
                      ColourCase{"blank", " 12", std::nullopt},
                      ColourCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A count of four shows that the fifth field adds no item.
TEST(ParseClientColors, FieldsBeyondTheFourthAreIgnored)
{
    ColourFixture fixture;
    modFileOperationsPart2::ParseClientColors(QStringLiteral("1,2,3,4,5"));
    EXPECT_EQ(ColourFixture::item(2), 1);
    EXPECT_EQ(ColourFixture::item(1), 2);
    EXPECT_EQ(ColourFixture::item(45), 3);
    EXPECT_EQ(ColourFixture::item(55), 4);
    EXPECT_EQ(SystemData.count(), 4);
}

} // namespace

} // namespace mod_file_operations_part2_colour_test
