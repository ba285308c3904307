/*
 * Tests the request-kind table and the helpers that build what goes to the server. They check
 * token lengths and shapes against `RequestKinds::info` and the `begin`/`end` range, page
 * addresses from `pageAddress`, `formNewsAddress` and `configurationAddress`, and kind names from
 * `modDefinitions::RequestKindName`. They also cover percent-encoding through
 * `modHTTP::EncodeValue` and `RequestValues`, and the user query from `BuildUserDataQuery`. That
 * last one reads the global user store, which `UserDataQuery` fills per case and resets in
 * `TearDown`.
 */
#include "server/RequestKinds.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "server/UrlEncoding.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace request_kinds_test {

namespace {

// Lengths the server side expects: (kind, request token, answer token).
struct TokenLengths {
    // The kind's number, then the lengths of its request and answer tokens; 0 means the table
    // holds an empty token in that place.
    qint32 kind;
    int request;
    int answer;
};

class TokenLengthTest : public ::testing::TestWithParam<TokenLengths> {};

// Every listed kind must have a row, even 998 and 999 whose tokens are both empty. The table's
// answer token and `GetExpectedAnswerToken` must agree in length, so a kind without an answer
// token expects an empty one.
TEST_P(TokenLengthTest, TokensHaveTheServersLengths)
{
    const TokenLengths& p = GetParam();
    const auto row = RequestKinds::info(p.kind);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(int(qstrlen(row->requestToken)), p.request);
    EXPECT_EQ(int(qstrlen(row->answerToken)), p.answer);
    EXPECT_EQ(modHTTP::GetExpectedAnswerToken(p.kind).size(), p.answer);
}

// Kind 19 has no request token, and kinds 12, 21 and 22 have no answer token; 7 is not listed
// because it has no page (see `KindsWithoutPageHaveNoAddress`).
INSTANTIATE_TEST_SUITE_P(AllKinds, TokenLengthTest,
                         ::testing::Values(TokenLengths { 1, 7, 13 }, TokenLengths { 2, 11, 27 },
                                           TokenLengths { 3, 10, 26 }, TokenLengths { 4, 9, 13 },
                                           TokenLengths { 5, 11, 11 }, TokenLengths { 6, 16, 16 },
                                           TokenLengths { 8, 10, 24 }, TokenLengths { 9, 9, 26 },
                                           TokenLengths { 10, 8, 13 }, TokenLengths { 11, 16, 16 },
                                           TokenLengths { 12, 15, 0 }, TokenLengths { 13, 8, 11 },
                                           TokenLengths { 14, 18, 12 }, TokenLengths { 15, 11, 28 },
                                           TokenLengths { 16, 17, 19 }, TokenLengths { 17, 16, 20 },
                                           TokenLengths { 18, 16, 20 }, TokenLengths { 19, 0, 16 },
                                           TokenLengths { 20, 17, 15 }, TokenLengths { 21, 20, 0 },
                                           TokenLengths { 22, 20, 0 }, TokenLengths { 30, 22, 24 },
                                           TokenLengths { 101, 14, 12 }, TokenLengths { 998, 0, 0 },
                                           TokenLengths { 999, 0, 0 }),
    [](const auto& info) { return fvtest::nameFrom(info, "kind", info.param.kind); });

// Walks the whole table from `begin` to `end` and adds the two page tokens. Empty tokens are
// skipped so the shape and reserved-word checks see only real ones.
QStringList allTokens()
{
    QStringList tokens;
    for (const RequestKinds::Info* r = RequestKinds::begin(); r != RequestKinds::end(); ++r) {
        if (*r->requestToken)
            tokens << QString::fromLatin1(r->requestToken);
        if (*r->answerToken)
            tokens << QString::fromLatin1(r->answerToken);
    }
    tokens << QString::fromLatin1(RequestKinds::UebrigPageToken) << QString::fromLatin1(RequestKinds::UmsatzPageToken);
    return tokens;
}

TEST(RequestKindTokens, AreLowerCaseLettersAndDigitsNeverStartingWithZeroOrOne)
{
    // The first character must be a lower-case letter or a digit from 2 to 9, and the rest
    // lower-case letters or digits: "2ab" matches, "0ab", "1ab" and "Ab" do not.
    static const QRegularExpression shape(QStringLiteral("^[a-z2-9][a-z0-9]*$"));
    for (const QString& t : allTokens())
        EXPECT_TRUE(shape.match(t).hasMatch()) << t.toStdString();
}

// Two rules: no answer token appears twice in the table, and no token equals one of the reserved
// words. Tokens are lower-cased before the reserved check, so a mixed-case spelling would be
// caught too.
TEST(RequestKindTokens, NoneIsAServerWordOrAnotherKindsAnswer)
{
    const QStringList reserved { QStringLiteral("noentry"), QStringLiteral("documentstatuserror"),
                                 QStringLiteral("noupdate"), QStringLiteral("*nodata*") };
    QSet<QString> answers;
    for (const RequestKinds::Info* r = RequestKinds::begin(); r != RequestKinds::end(); ++r) {
        if (!*r->answerToken)
            continue;
        const QString a = QString::fromLatin1(r->answerToken);
        EXPECT_FALSE(answers.contains(a)) << "answer token used twice: " << a.toStdString();
        answers.insert(a);
    }
    for (const QString& t : allTokens())
        EXPECT_FALSE(reserved.contains(t.toLower())) << t.toStdString();
}

// Letters only, with the fixed lengths 20 and 17.
TEST(RequestKindTokens, PageTokensAreLettersOfTheirLengths)
{
    static const QRegularExpression letters(QStringLiteral("^[a-z]+$"));
    EXPECT_EQ(qstrlen(RequestKinds::UebrigPageToken), 20u);
    EXPECT_EQ(qstrlen(RequestKinds::UmsatzPageToken), 17u);
    EXPECT_TRUE(letters.match(QString::fromLatin1(RequestKinds::UebrigPageToken)).hasMatch());
    EXPECT_TRUE(letters.match(QString::fromLatin1(RequestKinds::UmsatzPageToken)).hasMatch());
}

// The address is base + page + "?" + the params + "&xxx=" + the kind's request token. The tokens
// here have the listed request lengths, 10 for kind 3 and 11 for kind 2; the last argument plays
// no part for these kinds.
TEST(RequestKindAddress, PageKindsAppendParamsAndToken)
{
    const QString base = QStringLiteral("https://h");
    EXPECT_EQ(RequestKinds::pageAddress(3, base, QStringLiteral("Username=a&Password=b"), 1),
              QStringLiteral("https://h/FV_Kunden_Status.jsp?Username=a&Password=b&xxx=m6ol86wfpt"));
    EXPECT_EQ(RequestKinds::pageAddress(2, base, QStringLiteral("ID_Verlag=7"), 1),
              QStringLiteral("https://h/FV_Verlag_Details.jsp?ID_Verlag=7&xxx=gwuot60o305"));
}

// Kind 15 drops whatever params it gets and writes `ID_Verlag` from the last argument instead, so
// "x=1" and an empty string give the same address.
TEST(RequestKindAddress, Kind15IgnoresParamsAndUsesTheIssuer)
{
    const QString base = QStringLiteral("https://h");
    const QString a = RequestKinds::pageAddress(15, base, QStringLiteral("x=1"), 4);
    EXPECT_EQ(a, RequestKinds::pageAddress(15, base, QString(), 4));
    EXPECT_EQ(a, QStringLiteral("https://h/FV_Verlag_Liste.jsp?ID_Verlag=4&xxx=x81wjm8wfid"));
}

// For kinds 21 and 22 the params "p" are dropped and "xxx=" follows the "?" directly, with their
// 20-character request tokens.
TEST(RequestKindAddress, Kinds21And22PutTheTokenRightAfterTheQuestionMark)
{
    const QString base = QStringLiteral("https://h");
    EXPECT_EQ(RequestKinds::pageAddress(21, base, QStringLiteral("p"), 1),
              QStringLiteral("https://h/FV_ServerTime.jsp?xxx=yct6otbaljidumufrj7d"));
    EXPECT_EQ(RequestKinds::pageAddress(22, base, QStringLiteral("p"), 1),
              QStringLiteral("https://hFV_LogoList.jsp?xxx=h7blgqnm1si6pjau6dia"));
}

// An empty address marks a kind without a page; 19 is among them, matching its empty request
// token.
TEST(RequestKindAddress, KindsWithoutPageHaveNoAddress)
{
    for (qint32 kind : { 7, 19, 23, 24, 25, 29, 31, 100 })
        EXPECT_TRUE(RequestKinds::pageAddress(kind, QStringLiteral("https://h"), QStringLiteral("a"), 1).isEmpty());
}

// Each "_" folder becomes the number, here 12, so both placeholders in the template are replaced;
// an empty template stays empty.
TEST(RequestKindAddress, FormNewsPutsTheIssuerIntoEveryPlaceholderFolder)
{
    EXPECT_EQ(RequestKinds::formNewsAddress(QStringLiteral("http://n/_/news/_/x.htm"), 12),
              QStringLiteral("http://n/12/news/12/x.htm"));
    EXPECT_TRUE(RequestKinds::formNewsAddress(QString(), 12).isEmpty());
}

// The params address, the value of item 12, and the address expected once the defaults base and
// folder name are applied.
struct ConfigCase {
    const char* params;
    const char* item12;
    const char* expected;
};

class ConfigurationAddressTest : public ::testing::TestWithParam<ConfigCase> {};

// A non-blank params address is taken as it is. A blank one, such as "   ", falls back to item 12
// with its "FerCon/config.dat" ending corrected to "FerConf/fvconfig.dat". With both empty, the
// result is the default base plus "/FerConf/fvconfig.dat".
TEST_P(ConfigurationAddressTest, PicksAndCorrectsTheAddress)
{
    const ConfigCase& c = GetParam();
    EXPECT_EQ(RequestKinds::configurationAddress(QString::fromUtf8(c.params), QString::fromUtf8(c.item12),
                                                 QStringLiteral("https://www.p.example"), QStringLiteral("Ferrovant")),
              QString::fromUtf8(c.expected));
}

// The last case drops the folder named by the fourth argument, matched despite its different case,
// leaving base + "/FerConf/fvconfig.dat".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationAddressTest,
    ::testing::Values(
        ConfigCase { "http://x/y/config.dat", "http://z/FerCon/config.dat", "http://x/y/config.dat" },
        ConfigCase { "   ", "http://z/FerCon/config.dat", "http://z/FerConf/fvconfig.dat" },
        ConfigCase { "", "http://z/FerConf/fvconfig.dat", "http://z/FerConf/fvconfig.dat" },
        ConfigCase { "", "", "https://www.p.example/FerConf/fvconfig.dat" },
        ConfigCase { "", "https://www.p.example/ferrovant/FerCon/fvconfig.dat",
                     "https://www.p.example/FerConf/fvconfig.dat" }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.params, info.param.item12); });

// The kind comes as text; kinds with a name get it, "0" included, while unnamed ones such as 7 and
// 27 come back as their own number text.
TEST(RequestKindName, NamesKindsAndFallsBackToTheNumber)
{
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("0")), QStringLiteral("Keine Funktion"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("7")), QStringLiteral("7"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("14")), QStringLiteral("Abruf verfügbare Dokumente"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("19")), QStringLiteral("Benutzerstatus"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("24")), QStringLiteral("Maximale Anzahl Formulare"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("999")), QStringLiteral("Abruf Konfigurationsdaten"));
    EXPECT_EQ(modDefinitions::RequestKindName(QStringLiteral("27")), QStringLiteral("27"));
}

// The input text, its encoding with backslash as entity, and its plain encoding.
struct EncodeCase {
    const char* text;
    const char* backslashAsEntity;
    const char* plain;
};

class EncodingTest : public ::testing::TestWithParam<EncodeCase> {};

// Both forms encode the text as windows-1252 bytes: "ü" becomes %FC, "€" becomes %80, and "ł",
// which has no byte there, becomes "?" (%3F). The entity form writes a backslash as "&#92"
// percent-encoded, keeps ":" and encodes ".", "_" and "~". The plain form does the reverse for
// those four characters.
TEST_P(EncodingTest, EncodesAsTheServerReads)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(modHTTP::EncodeValue(QString::fromUtf8(c.text), modHTTP::ValueForm::BackslashAsEntity),
              QString::fromUtf8(c.backslashAsEntity));
    EXPECT_EQ(modHTTP::EncodeValue(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodingTest,
                         ::testing::Values(EncodeCase { "a b\\c", "a%20b%26%2392c", "a%20b%5Cc" },
                                           EncodeCase { "Müller", "M%FCller", "M%FCller" },
                                           EncodeCase { "A-z:09", "A-z:09", "A-z%3A09" },
                                           EncodeCase { "p&w#1%x+y", "p%26w%231%25x%2By", "p%26w%231%25x%2By" },
                                           EncodeCase { "a.b_c~", "a%2Eb%5Fc%7E", "a.b_c~" },
                                           EncodeCase { "€", "%80", "%80" },
                                           EncodeCase { "ł", "%3F", "%3F" },
                                           EncodeCase { "", "", "" }),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

// Values keep their order and their names; what a value holds never ends it
// or adds a parameter, and each is written in its own form.
TEST(RequestValuesTest, KeepOrderAndNamesAndEncodeEachInItsForm)
{
    // `add` chains, takes numbers, a per-value form, or another `RequestValues` whose values are
    // appended.
    modHTTP::RequestValues values;
    values.add(QStringLiteral("Username"), QStringLiteral("a&b=c"))
        .add(QStringLiteral("Anzahl"), 12)
        .add(QStringLiteral("Firma"), QStringLiteral("x\\y:z"), modHTTP::ValueForm::BackslashAsEntity)
        .add(modHTTP::RequestValues().add(QStringLiteral("Leer"), QString()));
    // Names keep their insertion order. "&" and "=" inside a value become %26 and %3D so they
    // cannot split or end a parameter. Firma's backslash takes the entity form while its ":"
    // stays, and an empty value still yields "Leer=".
    EXPECT_EQ(values.query(), QStringLiteral("Username=a%26b%3Dc&Anzahl=12&Firma=x%26%2392y:z&Leer="));
    // `value` returns the text as added, not encoded; an unknown name gives a null string.
    EXPECT_EQ(values.value(QStringLiteral("Username")), QStringLiteral("a&b=c"));
    EXPECT_EQ(values.value(QStringLiteral("Nichts")), QString());
    EXPECT_TRUE(modHTTP::RequestValues().query().isEmpty());
}

// Each name stands for the page the server serves that kind on.
struct KindNameCase {
    const char* name;
    RequestKind kind;
    const char* page;
};

class RequestKindNamesTest : public ::testing::TestWithParam<KindNameCase> {};

TEST_P(RequestKindNamesTest, NameTheirPage)
{
    // A row's page may carry a query, so only the part before "?" is compared.
    const std::optional<RequestKinds::Info> row = RequestKinds::info(GetParam().kind);
    ASSERT_TRUE(row);
    EXPECT_EQ(QString::fromUtf8(row->page).section(QLatin1Char('?'), 0, 0), QString::fromUtf8(GetParam().page));
}

// Each entry's first field also names its test case through `CaseName`.
const KindNameCase kKindNames[] = {
    {"Registration", RequestKind::Registration, "/FV_UserRegistration_Kunde.jsp"},
    {"PublisherDetails", RequestKind::PublisherDetails, "/FV_Verlag_Details.jsp"},
    {"CustomerStatus", RequestKind::CustomerStatus, "/FV_Kunden_Status.jsp"},
    {"Purchase", RequestKind::Purchase, "/FV_Einkauf.jsp"},
    {"LoadForm", RequestKind::LoadForm, "/FV_Einkauf_Load.jsp"},
    {"CustomerData", RequestKind::CustomerData, "/FV_Kunden_Daten.jsp"},
    {"QuotaList", RequestKind::QuotaList, "/FV_Kunden_Dokumente.jsp"},
    {"PublisherStatus", RequestKind::PublisherStatus, "/FV_Verlags_Kunden_Status.jsp"},
    {"PublisherRegistration", RequestKind::PublisherRegistration, "/FV_UserRegistration_VerlagsKunde.jsp"},
    {"ProgramUpdate", RequestKind::ProgramUpdate, "/FV_Update.jsp"},
    {"Download", RequestKind::Download, "/FV_Download.jsp"},
    {"PublisherRegistrationByCustomerNumber", RequestKind::PublisherRegistrationByCustomerNumber,
     "/FV_UserRegistration_VerlagsKunde_Special.jsp"},
    {"Documents", RequestKind::Documents, "/FV_Dokumente.jsp"},
    {"PublisherList", RequestKind::PublisherList, "/FV_Verlag_Liste.jsp"},
    {"MoveToQuota", RequestKind::MoveToQuota, "/FV_Einkauf_Save.jsp"},
    {"NewPassword", RequestKind::NewPassword, "/FV_User_ChangePassword.jsp"},
    {"CustomerDataChange", RequestKind::CustomerDataChange, "/FV_User_ChangeData.jsp"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RequestKindNamesTest, ::testing::ValuesIn(kKindNames), fvtest::CaseName{});

} // namespace

// The user's data for a form's information page: the current user when it has
// an e-mail address, else the first local one; every value stays in its own
// parameter whatever it holds.
struct UserQueryCase {
    const char* name;
    bool currentHasMail;
    const char* expected;
};

// The user store is global, so each case leaves one empty user and an empty current user behind
// for the tests that follow.
class UserDataQuery : public ::testing::TestWithParam<UserQueryCase> {
protected:
    void TearDown() override
    {
        StoreTables::SetCurrentUser(UserRecord {});
        StoreTables::SetUsersForTest({UserRecord {}});
    }
};

// The first local user has padded company and first name and characters that need encoding. The
// current user has an e-mail address only when the case asks for one.
TEST_P(UserDataQuery, ChoosesTheUserAndKeepsEachValueInItsParameter)
{
    const UserQueryCase& c = GetParam();
    UserRecord first;
    first.Company = QStringLiteral(" Müller & Söhne ");
    first.FirstName = QStringLiteral(" Erika ");
    first.LastName = QStringLiteral("Muster");
    first.City = QStringLiteral("Köln");
    first.EMail = QStringLiteral("erika@example.de");
    first.UserName = QStringLiteral("a=b#c");
    first.UserID = 17;
    StoreTables::SetUsersForTest({first});
    UserRecord current;
    current.LastName = QStringLiteral("Aktuell");
    current.UserID = 99;
    if (c.currentHasMail)
        current.EMail = QStringLiteral("a@b.de");
    StoreTables::SetCurrentUser(current);
    EXPECT_EQ(modHTTP::BuildUserDataQuery(), QString::fromUtf8(c.expected));
}

// With an e-mail address, the current user sends only name, email and id. Otherwise the first
// local user sends everything. The company keeps its outer spaces as %20 and the umlauts as
// windows-1252 bytes. The name joins first and last name with the first name's leading space gone,
// leaving two %20 between them.
INSTANTIATE_TEST_SUITE_P(
    Users, UserDataQuery,
    ::testing::Values(UserQueryCase {"CurrentUser", true, "?name=Aktuell&email=a%40b.de&id=99"},
                      UserQueryCase {"FirstLocalUser", false,
                                     "?firma=%20M%FCller%20%26%20S%F6hne%20&name=Erika%20%20Muster&ort=K%F6ln"
                                     "&email=erika%40example.de&uname=a%3Db%23c&id=17"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace request_kinds_test
