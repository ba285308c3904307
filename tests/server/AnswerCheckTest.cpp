/*
 * Checks how server answers are examined before use: NormaliseAnswerStart trims a stray leading
 * character, FindAnswerSeparator finds where an answer's token ends, CheckAnswer splits token from
 * data and picks an action by request kind, and ServerErrorKeyword turns error keywords into
 * messages, icons and flags. Expected tokens come from modHTTP::GetExpectedAnswerToken for each
 * kind, so the cases are built around them instead of spelling tokens out. Each group is a table
 * of cases run through one parameterised test. The last test walks the whole request-kind table
 * and checks that no real token is taken for an error keyword.
 */
#include "platform/Prompt.h"
#include "server/AnswerCheck.h"
#include "server/RequestKinds.h"
#include "server/ServerErrorKeyword.h"

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace answer_check_test {

namespace {

// kTok3 is the answer token expected for kind 3 and kMarker the one for kind 8. As namespace-level
// constants they are computed once when the test program starts, before any test runs.
const QString kTok3 = modHTTP::GetExpectedAnswerToken(3);
const QString kMarker = modHTTP::GetExpectedAnswerToken(8);

// One normalising case: the raw answer and the text NormaliseAnswerStart should return for it.
struct NormCase {
    QString answer;
    QString expected;
};

class NormaliseTest : public ::testing::TestWithParam<NormCase> {};

// In these cases one extra character before kind 3's or kind 8's token is dropped, while two extra
// characters ("xy") leave the answer whole. "1wrongdata" loses its leading "1" although no token
// follows, and an empty answer stays empty.
TEST_P(NormaliseTest, DropsOnlyAStrayFirstCharacter)
{
    EXPECT_EQ(modWeb::NormaliseAnswerStart(GetParam().answer, kTok3, kMarker), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseTest,
    ::testing::Values(NormCase { kTok3 + ";a", kTok3 + ";a" },                            // clean
                      NormCase { QStringLiteral("x") + kTok3 + ";a", kTok3 + ";a" },     // stray before ";"
                      NormCase { QStringLiteral("x") + kTok3 + ";\na", kTok3 + ";\na" }, // line feed first, ";" cut
                      NormCase { QStringLiteral("1wrongdata"), QStringLiteral("wrongdata") },
                      NormCase { QStringLiteral("x") + kMarker + "|d", kMarker + "|d" },
                      NormCase { QStringLiteral("xy") + kTok3 + ";a", QStringLiteral("xy") + kTok3 + ";a" },
                      NormCase { QString(), QString() }),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.answer)); });

// position is counted from 1, and 0 means no separator was found within the limit.
struct SepCase {
    QString answer;
    int position;
};

class SeparatorTest : public ::testing::TestWithParam<SepCase> {};

// Worked cases: in "ab;c d" the ';' sits at index 2, so the result is 3. "a b;" gives 2, so a
// space counts as a separator, and so do '|' and '\n'. With 31998 'a's the ';' is at index 31998,
// giving 31999. One more 'a' moves it to 32000, past the limit, so the result is 0. A '\n' after
// 40000 characters also gives 0.
TEST_P(SeparatorTest, IsTheFirstOfTheFourWithinLimits)
{
    EXPECT_EQ(modWeb::FindAnswerSeparator(GetParam().answer), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparatorTest,
                         ::testing::Values(SepCase { QStringLiteral("abc"), 0 }, SepCase { QStringLiteral("ab;c d"), 3 },
                                           SepCase { QStringLiteral("ab|c;"), 3 }, SepCase { QStringLiteral("a b;"), 2 },
                                           SepCase { QStringLiteral("ab\nc;"), 3 },
                                           SepCase { QString(31998, QLatin1Char('a')) + ";", 31999 },
                                           SepCase { QString(31999, QLatin1Char('a')) + ";", 0 },
                                           SepCase { QString(40000, QLatin1Char('a')) + "\n" , 0 }),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.answer)); });

using A = modWeb::AnswerVerdict::Action;

// One CheckAnswer case: the request kind, the raw answer and the expected action, token and data.
struct CheckCase {
    const char* name;
    qint32 kind;
    QString answer;
    A action;
    QString token;
    QString data;
};

class CheckAnswerTest : public ::testing::TestWithParam<CheckCase> {};

// The expected token is looked up for the case's own kind, so a token from another kind, such as
// kind 6 sent for kind 3, must be refused.
TEST_P(CheckAnswerTest, SplitsAndDecides)
{
    const CheckCase& c = GetParam();
    const modWeb::AnswerVerdict v = modWeb::CheckAnswer(c.answer, c.kind, modHTTP::GetExpectedAnswerToken(c.kind));
    EXPECT_EQ(v.action, c.action) << c.name;
    EXPECT_EQ(v.token, c.token) << c.name;
    // data is compared only when the answer is delivered, so the QString() given for the other
    // actions is only a filler.
    if (c.action == A::Deliver) {
        EXPECT_EQ(v.data, c.data) << c.name;
    }
}

// In these cases the first separator after the token is dropped and the rest becomes data. Line
// feeds at either end go, and every "\r\n" is removed, so ";a;\r\nb\r\nc" becomes "a;bc".
// "*nodata*" yields empty data, and an error keyword or an HTML page is rejected. "noEntry" is
// delivered for kind 9 but rejected for kind 3. Kind 999 passes the whole text on as a
// configuration unless it is blank, and kind 998 passes an HTML page on as form news.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAnswerTest,
    ::testing::Values(
        CheckCase { "token alone", 3, kTok3, A::Deliver, kTok3, QString() },
        CheckCase { "semicolon", 3, kTok3 + ";a;b", A::Deliver, kTok3, QStringLiteral("a;b") },
        CheckCase { "pipe", 3, kTok3 + "|x", A::Deliver, kTok3, QStringLiteral("x") },
        CheckCase { "line feeds", 3, kTok3 + "\nx;\n", A::Deliver, kTok3, QStringLiteral("x;") },
        CheckCase { "crlf removed", 3, kTok3 + ";a;\r\nb\r\nc", A::Deliver, kTok3, QStringLiteral("a;bc") },
        CheckCase { "nodata", 3, kTok3 + ";*nodata*", A::Deliver, kTok3, QString() },
        CheckCase { "keyword", 3, QStringLiteral("wrongpassword"), A::Reject, QStringLiteral("wrongpassword"), QString() },
        CheckCase { "other kind's token", 3, modHTTP::GetExpectedAnswerToken(6) + ";x", A::Reject,
                    modHTTP::GetExpectedAnswerToken(6), QString() },
        CheckCase { "html page", 3, QStringLiteral("<html><body>x</body></html>"), A::Reject, QString(), QString() },
        CheckCase { "noEntry kind 9", 9, QStringLiteral("noEntry"), A::Deliver, QStringLiteral("noEntry"), QStringLiteral("noEntry") },
        CheckCase { "noEntry kind 3", 3, QStringLiteral("noEntry"), A::Reject, QStringLiteral("noEntry"), QString() },
        CheckCase { "DocumentStatusError kind 4", 4, QStringLiteral("DocumentStatusError"), A::Deliver,
                    QStringLiteral("DocumentStatusError"), QStringLiteral("DocumentStatusError") },
        CheckCase { "configuration", 999, QStringLiteral("<A=b>;12\r\n"), A::Configuration, QStringLiteral("<A=b>;12\r\n"), QString() },
        CheckCase { "empty configuration", 999, QStringLiteral("   "), A::None, QString(), QString() },
        CheckCase { "news page", 998, QStringLiteral("<html><body>n</body></html>"), A::FormNews,
                    QStringLiteral("<html><body>n</body></html>"), QString() }), fvtest::CaseName{});

// lookup ignores letter case: the lower-case and upper-case spellings give the same fixed message.
// That message is marked as a login attempt and shown with the exclamation icon.
TEST(ServerErrorKeyword, CapitalsGiveTheSameMessage)
{
    // The context holds a number, a program name, a program path and a server address. The later
    // tests show the path and address inside the "unknown" message and the number inside the
    // consistency message.
    const ServerErrorKeyword::Context ctx { 3, QStringLiteral("Ferrovant"), QStringLiteral("/opt/fv/Ferrovant"),
                                            QStringLiteral("https://s") };
    const auto lower = ServerErrorKeyword::lookup(QStringLiteral("wrongpassword"), ctx);
    const auto upper = ServerErrorKeyword::lookup(QStringLiteral("WRONGPASSWORD"), ctx);
    EXPECT_TRUE(lower.known);
    EXPECT_EQ(lower.message, upper.message);
    EXPECT_EQ(lower.message, QStringLiteral("Das Passwort ist nicht korrekt. Bitte beachten Sie Groß- und Kleinschreibung."));
    EXPECT_TRUE(lower.loginAttempt);
    EXPECT_EQ(lower.icon, platform::vbExclamation);
}

struct UnlistedCase {
    QString keyword;
    QString showAs;
    bool consistency;
};

class UnlistedKeywordTest : public ::testing::TestWithParam<UnlistedCase> {};

// A keyword that is not listed is never known. lookup then says through showAs what to treat it
// as, and for some inputs builds a data-consistency message instead.
TEST_P(UnlistedKeywordTest, IsShownAsAnotherOrAsConsistencyError)
{
    // The context's first field, 14, is what the expected consistency message shows after "Lcf:".
    const ServerErrorKeyword::Context ctx { 14, QStringLiteral("Ferrovant"), QString(), QString() };
    const auto v = ServerErrorKeyword::lookup(GetParam().keyword, ctx);
    EXPECT_FALSE(v.known);
    EXPECT_EQ(v.showAs, GetParam().showAs);
    if (GetParam().consistency)
        EXPECT_TRUE(v.message.startsWith(QStringLiteral("Fehler der Datenkonsitenz (Lcf:14 / ")));
    else
        EXPECT_TRUE(v.message.isEmpty());
}

// Text starting with "<FONT size=2>" is treated as "noconnection", and text containing "HTTP
// Status 500" as "500". Text starting with "0" or "1" gets no showAs but a consistency message.
// Anything else, the empty string included, is treated as "unknown" with an empty message.
INSTANTIATE_TEST_SUITE_P(Cases, UnlistedKeywordTest,
                         ::testing::Values(UnlistedCase { QStringLiteral("<FONT size=2>x"), QStringLiteral("noconnection"), false },
                                           UnlistedCase { QStringLiteral("xHTTP Status 500y"), QStringLiteral("500"), false },
                                           UnlistedCase { QStringLiteral("0abc"), QString(), true },
                                           UnlistedCase { QStringLiteral("1abc"), QString(), true },
                                           UnlistedCase { QStringLiteral("whatever"), QStringLiteral("unknown"), false },
                                           UnlistedCase { QString(), QStringLiteral("unknown"), false }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.keyword); });

// The "unknown" keyword asks a status question. Its message names the program path and server
// address from the context and ends with the "%telsupport" placeholder, which lookup leaves in
// place.
TEST(ServerErrorKeyword, UnknownNamesTheProgramFileAndServer)
{
    const ServerErrorKeyword::Context ctx { 3, QStringLiteral("Ferrovant"), QStringLiteral("/opt/fv/Ferrovant"),
                                            QStringLiteral("https://s.example") };
    const auto v = ServerErrorKeyword::lookup(QStringLiteral("unknown"), ctx);
    EXPECT_TRUE(v.statusQuestion);
    EXPECT_TRUE(v.message.contains(QStringLiteral("Programmdatei /opt/fv/Ferrovant Zugriff auf https://s.example gewährt wird. \r\n\r\n")));
    EXPECT_TRUE(v.message.endsWith(QStringLiteral("Telefon %telsupport.")));
}

// A default-made context is enough here. "*NODATA*" in capitals is silent, while "nologo" is not
// silent yet carries no text.
TEST(ServerErrorKeyword, NodataIsSilent)
{
    EXPECT_TRUE(ServerErrorKeyword::lookup(QStringLiteral("*NODATA*"), {}).silent);
    const auto nologo = ServerErrorKeyword::lookup(QStringLiteral("nologo"), {});
    EXPECT_FALSE(nologo.silent);
    EXPECT_TRUE(nologo.message.isEmpty());
}

// attempts is the number of tries left, suffix is what withAttempts should append, and icon is the
// icon expected afterwards.
struct AttemptsCase {
    qint32 attempts;
    QString suffix;
    int icon;
};

class AttemptsTest : public ::testing::TestWithParam<AttemptsCase> {};

// withAttempts returns the message with a note appended and may change the icon through its
// reference argument. icon starts as vbInformation, so the cases where it is left alone expect
// that value.
TEST_P(AttemptsTest, AppendsTheAttemptsNote)
{
    int icon = platform::vbInformation;
    const QString m = ServerErrorKeyword::withAttempts(QStringLiteral("M"), GetParam().attempts, icon);
    EXPECT_EQ(m, QStringLiteral("M") + GetParam().suffix);
    EXPECT_EQ(icon, GetParam().icon);
}

// With 2 or 1 tries left, the count note is appended and the icon becomes an exclamation. With 0,
// the closing note is appended and the icon becomes critical. For 3 and for negative counts, the
// message and icon stay unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttemptsTest,
    ::testing::Values(
        AttemptsCase { 2, QStringLiteral("\r\n\r\nSie haben noch 2 Versuche frei, um sich anzumelden."), platform::vbExclamation },
        AttemptsCase { 1, QStringLiteral("\r\n\r\nSie haben noch 1 Versuche frei, um sich anzumelden."), platform::vbExclamation },
        AttemptsCase { 0, QStringLiteral("\r\n\r\nSie haben sich zu oft mit faschen Daten angemeldet. Das Anmeldefenster wird geschlossen. Prüfen Sie Benutzername und Passwort, bevor Sie sich erneut anmelden."), platform::vbCritical },
        AttemptsCase { 3, QString(), platform::vbInformation }, AttemptsCase { -1, QString(), platform::vbInformation },
        AttemptsCase { -2, QString(), platform::vbInformation }),
    [](const auto& info) { return fvtest::nameFrom(info, "attempts", info.param.attempts); });

// Walks the request-kind table from begin() to end() and checks both tokens of every kind, so a
// token added later to the table is covered too.
TEST(RequestKindTokens, NoneIsAnErrorKeyword)
{
    for (const RequestKinds::Info* r = RequestKinds::begin(); r != RequestKinds::end(); ++r) {
        for (const char* t : { r->requestToken, r->answerToken }) {
            // A token whose first character is '\0' is empty and is skipped, since an empty string
            // cannot stand for a keyword.
            if (*t) {
                EXPECT_FALSE(ServerErrorKeyword::lookup(QString::fromLatin1(t), {}).known) << t;
            }
        }
    }
}

} // namespace

} // namespace answer_check_test
