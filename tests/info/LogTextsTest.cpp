// The activity log's lines as the viewer shows them, one table over every code.
#include "info/LogTexts.h"

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

#include <vector>

namespace log_texts_test {

namespace {

// One row of the code table. name is also the test name and what PrintTo prints.
struct TextCase {
    const char* name;
    QString line;   // one log line as the writer leaves it, without CR LF
    QString shown;  // "" when the line is not shown
};

// Makes a failure print the case name and not the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

QString textOf(const QString& line)
{
    // A fresh RunState on each call, so no case is seen as a second start after an earlier one.
    LogTexts::RunState runs;
    return LogTexts::EntryText(LogTexts::SplitEntry(line), runs);
}

class EntryTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EntryTextTest, ShowsTheCodesText)
{
    EXPECT_EQ(textOf(GetParam().line).toStdString(), GetParam().shown.toStdString());
}

// T glues a code to a well-formed time field. S is the same time as shown, with the blank that
// comes before the code's text.
#define T0 "0001|2009-03-01 14:05:09|"
#define T(code) code "|2009-03-01 14:05:09|"
#define S "01.03.2009 14:05:09 "
// The general layout the writer uses for most codes: A, B, C, D, text, E, "Erno: " F, text2.
#define GENERAL "5|4711|-1|2|Hallo|7|Erno: 0|;"
// How GENERAL renders: A to D become IDKunde, IDFormular, IDKauf and Anzahl. Then ", , Info=" and
// the text follow, and "IDCall=" comes right behind with no blank. "Erno: 0" adds no Fehler field,
// and the empty text2 adds no InfoText.
#define GENERAL_SHOWN "IDKunde=5, IDFormular=4711, IDKauf=-1, Anzahl=2, , Info=HalloIDCall=7,"

// Cases of note: a tilde anywhere hides the whole line. An unreadable time drops the time prefix
// but keeps the code's text. An unlisted code shows only the time, without a trailing blank. A
// missing field simply leaves its piece out, as in "5;" giving "IDKunde=5;, ,".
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

// Here one RunState is shared across calls. A second start with no end between gets the note and
// two CR LF in front of it. An end clears CrashBefore, so the next start is shown plain again.
TEST(EntryTextTest, SecondStartWithoutEndIsMarkedAsProbableCrash)
{
    const QString start = QStringLiteral(T("0001") "Start|Text;");
    const QString end = QStringLiteral(T("0002") "End|;");
    LogTexts::RunState open;
    const auto text = [&](const QString& line) { return LogTexts::EntryText(LogTexts::SplitEntry(line), open); };

    EXPECT_EQ(text(start), QStringLiteral(S "Programmstart Text"));
    EXPECT_EQ(text(start),
              QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\r\n\r\n" S "Programmstart Text"));
    text(end);
    EXPECT_FALSE(open.CrashBefore());
    EXPECT_EQ(text(start), QStringLiteral(S "Programmstart Text"));
}

// ------------------------------------------------------------ runs that overlap

using fvtest::PrintTo;

struct RunsCase {
    const char* name;
    /// The log as words: "+a" a start of run a, "-a" its end, "+" and "-" a
    /// start and an end written without run id, "d" a download.
    const char* log;
    /// The same words as shown, "!" where the note of a probable crash stands.
    const char* shown;
};

// Turns one word into a log line. A start or an end puts a run id, if any, as the field after its
// text, so "+a" gives "0001|2009-03-01 14:05:09|Start|Lauf, Ver: 2.1.0012|a;". Any other word
// gives a download line.
QString lineOf(const QString& word)
{
    const QString time = QStringLiteral("|2009-03-01 14:05:09|");
    const QString id = word.mid(1);
    if (word.startsWith(QLatin1Char('+')))
        return QStringLiteral("0001") + time + QStringLiteral("Start|Lauf, Ver: 2.1.0012")
            + (id.isEmpty() ? QString() : QLatin1Char('|') + id) + QLatin1Char(';');
    if (word.startsWith(QLatin1Char('-')))
        return QStringLiteral("0002") + time + QStringLiteral("End|") + (id.isEmpty() ? QString() : QLatin1Char('|') + id)
            + QLatin1Char(';');
    return QStringLiteral("0010") + time + QStringLiteral("4711|;");
}

// The log rendered as the viewer renders it: how each start's run ended is
// read backwards first, then the lines are shown in their order.
QString shownRuns(const QString& log)
{
    // Empty parts are skipped, so extra blanks in a case's log add no words.
    const QStringList words = log.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    for (const QString& word : words)
        lines << lineOf(word);
    std::vector<LogTexts::RunEnd> ends(size_t(lines.size()));
    LogTexts::LaterEnds later;
    // The loop runs i from the last line down to 0. Each Take sees only lines already taken, which
    // are the ones below it, and every ends slot is filled before the forward pass reads it.
    for (qsizetype i = lines.size(); i-- > 0;)
        ends[size_t(i)] = later.Take(LogTexts::SplitEntry(lines.at(i)));

    LogTexts::RunState runs;
    QStringList shown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line gets its own RunEnd together with the running state. A line that opens with
        // the note adds a "!" word in front of its own word.
        const QString text = LogTexts::EntryText(LogTexts::SplitEntry(lines.at(i)), runs, ends[size_t(i)]);
        if (text.startsWith(QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\r\n\r\n" S)))
            shown << QStringLiteral("!");
        shown << words.at(i);
    }
    return shown.join(QLatin1Char(' '));
}

class RunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(RunsTest, NotesOnlyARunThatNeverEnded)
{
    EXPECT_EQ(shownRuns(QString::fromLatin1(GetParam().log)).toStdString(), std::string(GetParam().shown));
}

// The note stands only before a start, so a run still open at the end of the log gets no mark. An
// end without an id closes an old start without an id but not a run that has one. Ends may come in
// any order.
INSTANTIATE_TEST_SUITE_P(
    Logs, RunsTest,
    ::testing::ValuesIn(std::vector<RunsCase> {
        {"TwoRunsInterleaved", "+a +b d -b -a", "+a +b d -b -a"},
        {"ThreeRunsNested", "+a +b +c -c -a -b", "+a +b +c -c -a -b"},
        {"CrashedRunThenAStart", "+a d +b -b", "+a d ! +b -b"},
        {"CrashedRunThenAnotherRunsEndThenAStart", "+x +a -x +b -b", "+x +a -x ! +b -b"},
        {"InterleavedOneCrashedNoteBeforeTheNextStartOnly", "+a +b -a +c -c", "+a +b -a ! +c -c"},
        {"TwoCrashedRuns", "+a +b +c -c", "+a ! +b ! +c -c"},
        {"CrashedLastRunWithoutAStartAfterIt", "+a +b -a", "+a +b -a"},
        {"CrashedRunIsNotClosedByAnEndWithoutId", "+a - +b -b", "+a - ! +b -b"},
        {"OldLinesStartAfterStart", "+ d + - +", "+ d ! + - +"},
        {"OldLinesAnyEndClosesTheStart", "+ -a + -", "+ -a + -"},
        {"MixedOldLinesThenNew", "+ + - +a +b -b -a", "+ ! + - +a +b -b -a"},
        {"MixedOldStartLeftOpenBeforeANewStart", "+ +a +b -b -a", "+ ! +a +b -b -a"},
    }),
    fvtest::CaseName {});

struct RunIdCase {
    const char* name;
    QString line;
    const char* id;
};

class RunIdTest : public ::testing::TestWithParam<RunIdCase> {};

// RunId reads the field after the text of a start or an end and trims the blanks and the
// semicolon. Lines without that field, and other codes, give an empty id.
TEST_P(RunIdTest, ReadsTheFieldAfterTheText)
{
    EXPECT_EQ(LogTexts::RunId(LogTexts::SplitEntry(GetParam().line)).toString().toStdString(),
              std::string(GetParam().id));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunIdTest,
    ::testing::ValuesIn(std::vector<RunIdCase> {
        {"Start", T("0001") "Start|Text, Ver: 2.1.0012, Inet: Ja|00c0ffee12345678;", "00c0ffee12345678"},
        {"EndWithoutText", T("0002") "End||00c0ffee12345678;", "00c0ffee12345678"},
        {"BlanksAroundTheSemicolon", T("0002") "End|Text| 7f ; ", "7f"},
        {"OldStart", T("0001") "Start|Text, Ver: 2.1.0012;", ""},
        {"OldEnd", T("0002") "End|;", ""},
        {"OtherCodeWithAFifthField", T("0020") "5|4711|-1|2|Hallo|7|Erno: 0|;", ""},
    }),
    fvtest::CaseName {});

struct TimeCase {
    const char* time;
    const char* shown;
};

class EntryTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EntryTimeTest, FormatsByHand)
{
    // Turns "yyyy-MM-dd HH:mm:ss" into "dd.MM.yyyy HH:mm:ss". An impossible date such as
    // 2023-02-29, month 13, hour 25, a trailing character or an empty string each give an empty
    // result.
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
    // FormatField puts a blank before a field that exists, so field 2 of "a|b|c" gives " c". One
    // past the last field gives an empty string, not a lone blank.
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
    // Every code that the text table above covers is run through InGroup.
    const std::vector<int> all = {0,  1,  2,  3,  10, 11, 12, 20, 21, 30,  40,  41,  50,  51,  55,  80,
                                  81, 82, 83, 84, 85, 86, 90, 91, 100, 200, 300, 400, 401, 402, 500};
    std::vector<int> shown;
    for (const int code : all)
        if (LogTexts::InGroup(GetParam().group, code))
            shown.push_back(code);
    // An empty expected list stands for all codes: group 0, group 7 and group -1 let every code
    // through.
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
