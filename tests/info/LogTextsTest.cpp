// The activity log's lines as the viewer shows them, one table over every code.
#include "info/LogTexts.h"

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace log_texts_test {

namespace {

struct TextCase {
    const char* name;
    QString line;   // one log line as the writer leaves it, without CR LF
    QString shown;  // "" when the line is not shown
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

QString textOf(const QString& line)
{
    bool startOpen = false;
    return LogTexts::EntryText(LogTexts::SplitEntry(line), startOpen);
}

class EntryTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EntryTextTest, ShowsTheCodesText)
{
    EXPECT_EQ(textOf(GetParam().line).toStdString(), GetParam().shown.toStdString());
}

#define T0 "0001|2009-03-01 14:05:09|"
#define T(code) code "|2009-03-01 14:05:09|"
#define S "01.03.2009 14:05:09 "
// The general layout the writer uses for most codes: A, B, C, D, text, E, "Erno: " F, text2.
#define GENERAL "5|4711|-1|2|Hallo|7|Erno: 0|;"
#define GENERAL_SHOWN "IDKunde=5, IDFormular=4711, IDKauf=-1, Anzahl=2, , Info=HalloIDCall=7,"

INSTANTIATE_TEST_SUITE_P(
    EveryCode, EntryTextTest,
    ::testing::Values(
        TextCase {"DownloadKeepsTheBlankBeforeTheSemicolon", T("0010") "4711|;", S "Download Formular ID=4711 "},
        TextCase {"Start", T("0001") "Start|Text, Ver: 2.1.0012;", S "Programmstart Text, Ver: 2.1.0012"},
        TextCase {"EndIsFollowedByAnEmptyLine", T("0002") "End|;", S "Programmende\r\n"},
        TextCase {"CodeZeroIsUnknownWhateverItHolds", T("0000") "1|2|3;", S "Unbekannte Meldung"},
        TextCase {"NoNumberIsCodeZero", T("abc") "1;", S "Unbekannte Meldung"},
        TextCase {"UnlistedCodeShowsTheTimeOnly", T("0004") "1|2;", "01.03.2009 14:05:09"},
        TextCase {"StartAddress", T("0003") "IP: 127.0.0.1;", S "Formularserver IP: 127.0.0.1"},
        TextCase {"FormDeleted", T("0011") "5|4711|Text;", S "Formular gelöscht IDKunde=5, IDFormular=4711 Text"},
        TextCase {"FormDeleteFailed", T("0012") "5|4711|Text;",
                  S "Fehler beim Löschen eines Formulars IDKunde=5, IDFormular=4711 Text"},
        TextCase {"UserLogin", T("0020") GENERAL, S "Benutzeranmeldung " GENERAL_SHOWN},
        TextCase {"UserData", T("0021") GENERAL, S "Benutzerdaten ändern " GENERAL_SHOWN},
        TextCase {"Converted", T("0030") GENERAL, S "Formular konvertiert " GENERAL_SHOWN},
        TextCase {"TemplatePath", T("0040") GENERAL, S "Pfad für Formularvorlagen gesetzt " GENERAL_SHOWN},
        TextCase {"TextBlockPath", T("0041") GENERAL, S "Pfad für Textbausteine gesetzt " GENERAL_SHOWN},
        TextCase {"LoginCustomer", T("0050") "5|Text;", S "Ferrovant-Login IDKunde=5 Text"},
        TextCase {"Login", T("0051") "5|Text;", S "Ferrovant-Login IDKunde=5 Text"},
        TextCase {"LoginWithoutText", T("0051") "5|;", S "Ferrovant-Login IDKunde=5 "},
        TextCase {"NewPassword", T("0055") "5|6|Text;", S "Neues Passwort angefordert IDKunde=6 Text"},
        TextCase {"FromQuota", T("0080") GENERAL, S "Bezug aus Kontingent " GENERAL_SHOWN},
        TextCase {"PaidPurchaseKeepsTheSemicolonBehindTheCount", T("0081") "5|4711|-1|2;",
                  S "Kauf kostenpflichtig IDKunde=5, IDFormular=4711, IDKauf=-1, Anzahl=2;, ,"},
        TextCase {"NotMoved", T("0082") GENERAL, S "Nicht in Kontingent verschoben " GENERAL_SHOWN},
        TextCase {"MovedPart", T("0083") GENERAL, S "In das Kontingent verschoben (Teilmenge) " GENERAL_SHOWN},
        TextCase {"MovedAll", T("0084") GENERAL, S "Gesamt in das Kontingent verschoben " GENERAL_SHOWN},
        TextCase {"Moved", T("0085") GENERAL, S "In das Kontingent verschoben " GENERAL_SHOWN},
        TextCase {"LoadedFromQuota", T("0086") GENERAL, S "Vom Kontingent geladen " GENERAL_SHOWN},
        TextCase {"TransferSettledNamesItsCopiesAsTheCount", T("0087") "5|4711|2|1|Anna: Laden als gebucht geklärt|-1|Erno: -1|;",
                  S "Formularübertragung geklärt IDKunde=5, IDFormular=4711, Anzahl=2, Info=Anna: Laden als gebucht geklärt"},
        TextCase {"Printed", T("0090") GENERAL, S "Gedruckt " GENERAL_SHOWN},
        TextCase {"OutputGivenBack", T("0092") "5|4711|2|3|Nr 4711;",
                  S "Ausgabe unterbrochen, zurückgebucht IDKunde=5, IDFormular=4711, Anzahl=2, verfügbar=3 Nr 4711"},
        TextCase {"Exported", T("0091") GENERAL, S "Als PDF ausgegeben " GENERAL_SHOWN},
        TextCase {"ServerCallWithCustomer", T("0100") "5|4|Text;", S "Serveraufruf IDKunde=5, Formularkauf, Text"},
        TextCase {"ServerCallWithoutCustomerJoinsKindAndText", T("0100") "-1|4|Text;", S "FormularkaufText"},
        TextCase {"ServerError", T("0200") "5|4711|9|Text;",
                  S "Server-Fehler IDKunde=5, IDFormular=4711, IDRuf=9, Text"},
        TextCase {"HttpError", T("0300") GENERAL, S "HTTP-Fehler " GENERAL_SHOWN},
        TextCase {"UpdateError", T("0400") GENERAL, S "Update-Fehler " GENERAL_SHOWN},
        TextCase {"UpdateStart", T("0401") GENERAL, S "Update-Start " GENERAL_SHOWN},
        TextCase {"UpdateEnd", T("0402") GENERAL, S "Update Ende " GENERAL_SHOWN},
        TextCase {"NotAuthorised", T("0500") GENERAL, S "Nicht berechtigt " GENERAL_SHOWN},
        TextCase {"AdDropped", T("0600") GENERAL, S "Werbung entfernt " GENERAL_SHOWN},
        TextCase {"NegativeCountHasNoLabelAndErrnoZeroNoError", T("0300") "5|4711|3|-1|Text|0|Erno: 12|;",
                  S "HTTP-Fehler IDKunde=5, IDFormular=4711, IDKauf=3, -1, , Info=Text"},
        TextCase {"ErrorAndSecondText", T("0300") "5|4711|3|4|Text|9|12|Zweiter;",
                  S "HTTP-Fehler IDKunde=5, IDFormular=4711, IDKauf=3, Anzahl=4, , Info=TextIDCall=9, Fehler=12, "
                    "InfoText=Zweiter"},
        TextCase {"MissingFieldsLeaveTheirPiecesOut", T("0300") "5;", S "HTTP-Fehler IDKunde=5;, ,"},
        TextCase {"TildeHidesTheLine", T("0010") "47~11|;", ""},
        TextCase {"UnreadableTimeStillShowsTheCode", "0010|gestern|4711|;", "Download Formular ID=4711 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryTextTest, SecondStartWithoutEndIsMarkedAsProbableCrash)
{
    const QString start = QStringLiteral(T("0001") "Start|Text;");
    const QString end = QStringLiteral(T("0002") "End|;");
    bool open = false;
    const auto text = [&](const QString& line) { return LogTexts::EntryText(LogTexts::SplitEntry(line), open); };

    EXPECT_EQ(text(start), QStringLiteral(S "Programmstart Text"));
    EXPECT_EQ(text(start),
              QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\r\n\r\n" S "Programmstart Text"));
    text(end);
    EXPECT_FALSE(open);
    EXPECT_EQ(text(start), QStringLiteral(S "Programmstart Text"));
}

struct TimeCase {
    const char* time;
    const char* shown;
};

class EntryTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EntryTimeTest, FormatsByHand)
{
    EXPECT_EQ(LogTexts::FormatEntryTime(QString::fromLatin1(GetParam().time)).toStdString(),
              std::string(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Times, EntryTimeTest,
                         ::testing::Values(TimeCase{"2009-03-01 14:05:09", "01.03.2009 14:05:09"},
                                           TimeCase{"2026-12-31 23:59:59", "31.12.2026 23:59:59"},
                                           TimeCase{"2024-02-29 00:00:00", "29.02.2024 00:00:00"},
                                           TimeCase{"2023-02-29 00:00:00", ""},
                                           TimeCase{"2009-13-01 10:00:00", ""},
                                           TimeCase{"2009-03-01 25:00:00", ""},
                                           TimeCase{"2009-03-01 10:00:00;", ""},
                                           TimeCase{"", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.time); });

TEST(FormatFieldTest, BlankAndFieldOnlyWhenTheEntryHasIt)
{
    const QString line = QStringLiteral("a|b|c");
    const LogTexts::Fields fields = LogTexts::SplitEntry(line);
    EXPECT_EQ(LogTexts::FormatField(fields, 2), QStringLiteral(" c"));
    EXPECT_EQ(LogTexts::FormatField(fields, 3), QString());
}

struct GroupCase {
    int group;
    std::vector<int> shown;
};

class GroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTest, ShowsExactlyItsCodes)
{
    const std::vector<int> all = {0,  1,  2,  3,  10, 11, 12, 20, 21, 30,  40,  41,  50,  51,  55,  80,
                                  81, 82, 83, 84, 85, 86, 90, 91, 100, 200, 300, 400, 401, 402, 500};
    std::vector<int> shown;
    for (const int code : all)
        if (LogTexts::InGroup(GetParam().group, code))
            shown.push_back(code);
    EXPECT_EQ(shown, GetParam().shown.empty() ? all : GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupTest,
                         ::testing::Values(GroupCase{0, {}}, GroupCase{1, {10, 80, 81, 85}}, GroupCase{2, {10}},
                                           GroupCase{3, {90, 91}}, GroupCase{4, {1, 2, 3}}, GroupCase{5, {40, 41}},
                                           GroupCase{6, {12, 51, 82, 200, 300, 400, 500}}, GroupCase{7, {}},
                                           GroupCase{-1, {}}),
    [](const auto& info) { return fvtest::nameFrom(info, "group", info.param.group); });

} // namespace

// The file may share a translation unit with others: its shorthands end here.
#undef T0
#undef T
#undef S
#undef GENERAL
#undef GENERAL_SHOWN

} // namespace log_texts_test
