// The ad definition file and its postal-code filter.
#include "adspanel/modWerbung.h"

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace definition_file_test {

namespace {

// A fixed now, so the last-day checks in readDefinition do not depend on the run's date.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

} // namespace

struct PlzCase {
    const char* name;
    const char* code;
    const char* list;
    bool passes;
};

class PlzInList : public ::testing::TestWithParam<PlzCase> {};

TEST_P(PlzInList, Filter)
{
    const PlzCase& c = GetParam();
    // PLZInList takes the postal code first and the comma-separated pattern list second.
    EXPECT_EQ(modWerbung::PLZInList(QString::fromUtf8(c.code), QString::fromUtf8(c.list)), c.passes);
}

// A pattern passes a code that starts with it. Four-character codes pass any list and
// six-character codes never pass. An empty entry stops the scan, so entries after it do not count.
// A blank list passes every code, and both the code and the entries are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Codes, PlzInList,
    ::testing::Values(PlzCase{"PrefixMatches", "10115", "10,12", true},
                      PlzCase{"SecondPatternMatches", "12045", "10,12", true},
                      PlzCase{"NoPatternMatches", "20095", "10,12", false},
                      PlzCase{"FourCharacterCodePassesAnyList", "1011", "10,12", true},
                      PlzCase{"SixCharacterCodeNeverPasses", "101155", "10,12", false},
                      PlzCase{"EmptyEntryEndsTheScan", "20095", "10,,20095", false},
                      PlzCase{"BlankListPassesAll", "20095", "  ", true},
                      PlzCase{"EntriesTrimmed", " 20095 ", "10, 20", true},
                      PlzCase{"WholeCodeAsPattern", "20095", "20095", true},
                      PlzCase{"PatternLongerThanCode", "20095", "200951", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DefinitionCase {
    const char* name;
    const char* file;
    const char* plz;
    // Ad id and serial pairs already in memory. A line naming a pair found here is not fetched
    // again.
    QList<modWerbung::LoadedAd> loaded;
    // The publication number already seen. DELETEID lines count only when NR names a different
    // number.
    const char* storedNumber;
    QStringList packs;
    QList<qint32> deleteIds;
    const char* newNumber; // nullptr: none to store
};

class DefinitionFile : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(DefinitionFile, PacksDeleteListAndPublication)
{
    const DefinitionCase& c = GetParam();
    // The file comes as raw bytes. The postal code, now, the loaded ads and the stored number
    // decide which AD lines become packs and whether the file counts as a new publication.
    const modWerbung::Definition d = modWerbung::readDefinition(QByteArray(c.file), QString::fromUtf8(c.plz), kNow,
                                                                c.loaded, QString::fromUtf8(c.storedNumber));
    EXPECT_EQ(d.packs, c.packs);
    EXPECT_EQ(d.deleteIds, c.deleteIds);
    EXPECT_EQ(d.newPublication.has_value(), c.newNumber != nullptr);
    if (c.newNumber && d.newPublication) {
        EXPECT_EQ(*d.newPublication, QString::fromUtf8(c.newNumber));
    }
}

// Fields split on '|': the first is the pack name, the fourth the ad id, the fifth its serial, the
// eighth the last day and the eleventh the postal-code list. DELETEID:ALL yields -1, and a later
// id replaces it. Keys match in any case and the NR value keeps its spaces. Text after a line's
// second colon is dropped, so "17:x" deletes 17 and the date behind "1:" is ignored. Repeated
// lines are kept.
INSTANTIATE_TEST_SUITE_P(
    Files, DefinitionFile,
    ::testing::Values(
        DefinitionCase{"NoNumber_DeleteLinesIgnored", "DELETEID:17\r\nAD:a.apk|||1|1\r\n", "10115", {}, "4",
                       {"a.apk"}, {0}, nullptr},
        DefinitionCase{"SameNumberAgain_DeleteLinesIgnored", "NR:4\nDELETEID:17\n", "10115", {}, "4", {}, {0},
                       nullptr},
        DefinitionCase{"NewNumber_TwoIds", "NR:5\r\nDELETEID: 17 \r\ndeleteid:23:x\r\n", "", {}, "4", {}, {17, 23},
                       "5"},
        DefinitionCase{"AllThenAnId_IdReplacesAll", "NR:5\nDELETEID:all\nDELETEID:8\n", "", {}, "", {}, {8}, "5"},
        DefinitionCase{"AllAlone", "NR:5\nDELETEID:ALL\n", "", {}, "", {}, {-1}, "5"},
        DefinitionCase{"NumberNotTrimmed", "NR: 5\n", "", {}, "5", {}, {0}, " 5"},
        DefinitionCase{"CommentsAndOtherLinesIgnored", "// AD:x.apk\nXYZ:1\nad:b.apk\n", "", {}, "", {"b.apk"}, {0},
                       nullptr},
        DefinitionCase{"LastDayYesterday_Skipped", "AD:a.apk|||1|1|||14.06.2026\nAD:b.apk|||2|1|||15.6.2026\n", "",
                       {}, "", {"b.apk"}, {0}, nullptr},
        DefinitionCase{"ShortLastDayMeansNone", "AD:a.apk|||1|1|||-\n", "", {}, "", {"a.apk"}, {0}, nullptr},
        DefinitionCase{"LoadedSerialCurrent_Skipped", "AD:a.apk|||9|4\nAD:b.apk|||9|5\n", "", {{9, 4}}, "",
                       {"b.apk"}, {0}, nullptr},
        DefinitionCase{"PostalCodeFilter", "AD:a.apk|||1|1||||||10,12\nAD:b.apk|||2|1||||||20\n", "10115", {}, "",
                       {"a.apk"}, {0}, nullptr},
        // A field that does not convert counts as 0 or as no last day, never
        // as the value of the line before.
        DefinitionCase{"BadFieldsDoNotInheritThePreviousLine",
                       "AD:a.apk|||9|4|||14.06.2026\nAD:b.apk|||x|y|||kein Datum\n", "", {{9, 4}}, "", {"b.apk"}, {0},
                       nullptr},
        DefinitionCase{"BadIdCountsAsZero", "AD:b.apk|||x|1\n", "", {{9, 4}}, "", {"b.apk"}, {0}, nullptr},
        DefinitionCase{"FieldsEndAtSecondColon", "AD:a.apk|||1|1:|||01.01.2000\n", "", {}, "", {"a.apk"}, {0},
                       nullptr},
        DefinitionCase{"RepeatsKept", "AD:a.apk\nAD:a.apk\n", "", {}, "", {"a.apk", "a.apk"}, {0}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefinitionFileText, Windows1252Text)
{
    // Bytes outside ASCII are read as Windows-1252, so both the umlaut and the euro sign come out
    // as the expected text.
    const modWerbung::Definition d =
        modWerbung::readDefinition(QByteArray("NR:M\xe4rz\x80\r\n"), QString(), kNow, {}, QString());
    ASSERT_TRUE(d.newPublication.has_value());
    EXPECT_EQ(*d.newPublication, QString::fromUtf8("März€"));
}

struct NameCase {
    const char* name;
    bool allowed;
};

class PackName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PackName, OnlyPlainPackNamesAreFetched)
{
    // Only one plain file name with an .apk or .ad extension in any case passes. Separators,
    // parent references, spaces, other extensions, the store's name, a bare extension and an empty
    // name are refused.
    EXPECT_EQ(modWerbung::isPackName(QString::fromUtf8(GetParam().name)), GetParam().allowed) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, PackName,
                         ::testing::Values(NameCase{"werbung_2026-1.apk", true}, NameCase{"EINZEL.AD", true},
                                           NameCase{"../x.apk", false}, NameCase{"sub/x.apk", false},
                                           NameCase{"sub\\x.apk", false}, NameCase{"Rap.syb", false},
                                           NameCase{"x.apk.exe", false}, NameCase{"x y.apk", false},
                                           NameCase{".apk", false}, NameCase{"", false}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.name)); });

} // namespace definition_file_test
