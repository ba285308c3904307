// The registration window: typing rules, checks, and its requests against the test forms server.
#include "ClientFixture.h"
#include "clientui/LoginState.h"
#include "datastore/ServerAddressWrite.h"
#include "support/CasePrinter.h"

#include "clientui/frmAnmeldung.h"
#include "clientui/frmSelectVerlage.h"
#include "startup/Registry.h"

#include "support/CasePrinter.h"
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace fvtest::frm_anmeldung_test {
namespace {

// Types text key by key as the keyboard would (QTest::keyClicks takes ASCII only).
void typeText(QWidget* w, const QString& text)
{
    // Each character goes to the field as its own key press and release, so the field's own key
    // handling runs and its typing rules apply as they would at a keyboard. The key code is left
    // unknown, so only the event's text carries the character. The tests that call setText
    // directly put text in without these rules.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Sets CustomerNumber to 0 before each test and again after it. The failure cases expect it to be
// 0. The publisher test leaves it negated, and that must not carry into the next test.
class AnmeldungTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        LoginState::SetCustomerNumber(0);
    }
    void TearDown() override
    {
        LoginState::SetCustomerNumber(0);
        ClientTest::TearDown();
    }

    // Each handler queued with then() answers one dialog the window shows modally, and shown()
    // lists the names of those dialogs. The failure tests queue none and expect shown() to stay
    // empty.
    ScriptedShowModal modal;

    // A complete registration, typed key by key.
    static void typeNewCustomer(frmAnmeldung& w)
    {
        // The values are typed in a form the typing rules must correct. The company starts
        // lowercase and must be sent capitalised, the postcode has an 'x' that must be dropped,
        // and IBAN and BIC are lowercase and must come out uppercase. Account holder, account
        // number and bank code are not typed at all.
        const QList<QPair<int, QString>> values = {
            {frmAnmeldung::Firma, QStringLiteral("müller GmbH")},
            {frmAnmeldung::Name, QStringLiteral("Muster")},
            {frmAnmeldung::Vorname, QStringLiteral("Eva")},
            {frmAnmeldung::Strasse, QStringLiteral("Lange Straße")},
            {frmAnmeldung::Hnr, QStringLiteral("7a")},
            {frmAnmeldung::PLZ, QStringLiteral("1x0115")},
            {frmAnmeldung::Ort, QStringLiteral("Berlin")},
            {frmAnmeldung::Mail, QStringLiteral("eva.muster@example.de")},
            {frmAnmeldung::Telefon1, QStringLiteral("030 123456")},
            {frmAnmeldung::Bankname, QStringLiteral("Beispielbank")},
            {frmAnmeldung::IBAN, QStringLiteral("de02120300000000202051")},
            {frmAnmeldung::SWIFT, QStringLiteral("byladem1001")},
        };
        for (const auto& [index, text] : values)
            typeText(w.txAnmeldung(index), text);
        // Leaving the first-name field fills the account holder.
        w.txAnmeldung_LostFocus(frmAnmeldung::Vorname);
    }

    // Splits the request's query at '&' and keeps the text before each first '=', in the order
    // sent. A key with an empty value still counts, so "a=1&b=&c" gives a, b, c.
    QStringList queryKeys(const QJsonObject& request)
    {
        QStringList keys;
        for (const QString& pair : request.value(QStringLiteral("query")).toString().split(QLatin1Char('&')))
            keys << pair.section(QLatin1Char('='), 0, 0);
        return keys;
    }
};

TEST_F(AnmeldungTest, NewCustomerIsRegisteredAndSavedWithItsNumber)
{
    QUrl page;
    QString title;
    // While the browser dialog is shown, the handler records the first navigation of the newest
    // page view and the dialog's title. It then closes the dialog and returns 0 as its result.
    modal.then([&](QDialog& d) {
        d.show();
        page = FakePageView::last()->navigations.value(0).url;
        title = d.windowTitle();
        d.close();
        return 0;
    });
    // A QPointer, so that ASSERT_TRUE(w) notices if sending deleted the window.
    QPointer<frmAnmeldung> w = new frmAnmeldung;
    // false opens the window for a new registration. The display tests pass true and get the
    // user's data read-only.
    w->ShowOnly(false);
    typeNewCustomer(*w);
    w->cmdSend_Click();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->Result());

    const QList<QJsonObject> sent = requestsOfKind(1);
    ASSERT_EQ(sent.size(), 1);
    // Comparing the whole list checks the keys' order, and that fields never typed (Zusatz1,
    // Zusatz2, Telefon2, Kontonummer, Bankleitzahl) are still sent.
    EXPECT_EQ(queryKeys(sent.first()),
              (QStringList {"Kunden_Key", "Firma", "Name", "Vorname", "Strasse", "Zusatz1", "Zusatz2", "PLZ", "Ort", "Hnr",
                            "Mail", "Telefon1", "Telefon2", "Kontoinhaber", "Kontonummer", "Bankleitzahl", "Bankname",
                            "IBAN", "SWIFT", "Version", "xxx"}));
    const QString query = sent.first().value(QStringLiteral("query")).toString();
    // The query is percent-encoded in Latin-1, so ü becomes %FC and the space %20. The capital
    // first letter comes from the typing rule.
    EXPECT_TRUE(query.contains(QStringLiteral("Firma=M%FCller%20GmbH"))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("&Kontonummer=&Bankleitzahl=&"))) << query.toStdString();
    // params holds the decoded values. The postcode is 10115 because the 'x' was dropped while
    // typing. The account holder is first name and surname joined by a space, filled when the
    // first-name field lost focus.
    const QJsonObject params = sent.first().value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("PLZ")).toString(), QStringLiteral("10115"));
    EXPECT_EQ(params.value(QStringLiteral("Kontoinhaber")).toString(), QStringLiteral("Eva Muster"));
    EXPECT_EQ(params.value(QStringLiteral("IBAN")).toString(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(params.value(QStringLiteral("SWIFT")).toString(), QStringLiteral("BYLADEM1001"));
    EXPECT_EQ(params.value(QStringLiteral("Strasse")).toString(), QStringLiteral("Lange Straße"));

    // The number the server answered becomes both the current user ID and CustomerNumber.
    EXPECT_GT(CurrentUserID(), 5000);
    EXPECT_EQ(modDefinitions::CustomerNumber, CurrentUserID());
    // The users file holds the new customer.
    StoreTables::SetUsersForTest({});
    modFileOperations::LoadUserData();
    bool found = false;
    for (const UserRecord& u : Users())
        found = found || (u.UserID == CurrentUserID() && u.LastName == QLatin1String("Muster") && u.BankText2 == QLatin1String("Beispielbank"));
    EXPECT_TRUE(found);
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("PlParameter"), CipherKeys::FileKey()), QStringLiteral("10115"));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Ihre Anmeldung wurde entgegengenommen."));
    EXPECT_TRUE(prompt->shown().first().text.contains(QStringLiteral("eva.muster@example.de")));
    // Exactly one modal dialog, the browser, which showed the confirmation page with this title.
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmBrowser")});
    EXPECT_EQ(page.path(), QStringLiteral("/ProgrammHilfe/registrationOK.htm"));
    EXPECT_EQ(title, QStringLiteral("Ferrovant - Anmeldung erfolgreich"));
    delete w;
}

// After a registration, the automatic publisher registration reads the publishers' list (kind 15).
// It then registers at the one publisher listed (kind 13) under the new customer number and sends
// no kind-9 request.
TEST_F(AnmeldungTest, NewCustomerIsRegisteredAtThePublishersByCustomerNumber)
{
    modal.then([](QDialog& d) { return d.close() ? 0 : 0; });
    QPointer<frmAnmeldung> w = new frmAnmeldung;
    typeNewCustomer(*w);
    w->cmdSend_Click();
    ASSERT_TRUE(w && w->Result());
    delete w;
    const qint32 number = modDefinitions::CustomerNumber;
    ASSERT_GT(number, 0);
    // The answer is the expected token and then a list naming one publisher, with ID 1.
    server().scriptNext(QStringLiteral("15"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(15) + QStringLiteral(";1;1|Verlag Eins|0"));
    Verlage = {VerlagRecord()};
    frmSelectVerlage select;
    select.VerlageAnmeldenAuto();
    EXPECT_EQ(requestsOfKind(15).size(), 1);
    EXPECT_TRUE(requestsOfKind(9).isEmpty());
    const QList<QJsonObject> sent = requestsOfKind(13);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject params = sent.first().value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("ID_Kunde")).toString(), QString::number(number));
    EXPECT_EQ(params.value(QStringLiteral("ID_Verlag")).toString(), QStringLiteral("1"));
    // Two boxes in all: the registration's confirmation and then the publisher confirmation.
    ASSERT_EQ(prompt->shown().size(), 2) << prompt->texts().join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Bestätigung"));
    EXPECT_TRUE(prompt->shown().last().text.startsWith(
        QStringLiteral("Sie wurden bei folgendem Herausgeber angemeldet:\r\n\r\nVerlag Eins\r\n\r\n")));
    // Once used for the publishers, the customer number is left negated: a number 5123 would read
    // -5123.
    EXPECT_EQ(modDefinitions::CustomerNumber, -number);
}

struct FailureCase {
    const char* name;
    const char* mode;      // script of kind 1, or "http" for a base the layer refuses
    const char* value;
    const char* box;       // a box text part that must be shown, "" for none of ours
};

class AnmeldungFailureTest : public AnmeldungTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failing kind-1 answer must leave no user behind. That means no user ID, no customer
// number, no user in the file and no modal dialog, plus the given box text where the case names
// one.
TEST_P(AnmeldungFailureTest, NothingIsSavedAndTheResultIsFalse)
{
    const FailureCase& c = GetParam();
    // "http" points the client at the test server's http base, which the layer refuses, so no
    // answer arrives. Any other mode scripts the next kind-1 answer, with TOKEN replaced by the
    // expected token so that only what follows the token fails.
    if (QLatin1String(c.mode) == QLatin1String("http"))
        modFileOperationsPart2::ServerAddressWrite::set(server().httpBase());
    else
        server().scriptNext(QStringLiteral("1"), QString::fromLatin1(c.mode),
                            QString::fromLatin1(c.value).replace(QStringLiteral("TOKEN"), modHTTP::GetExpectedAnswerToken(1)));
    const QList<UserRecord> before = Users();
    QPointer<frmAnmeldung> w = new frmAnmeldung;
    typeNewCustomer(*w);
    w->cmdSend_Click();
    // The window may delete itself on failure. Running the deferred deletions first lets the
    // QPointer turn null, hence the !w check.
    flushDeletes();
    EXPECT_TRUE(!w || !w->Result());
    EXPECT_EQ(CurrentUserID(), 0);
    EXPECT_EQ(modDefinitions::CustomerNumber, 0);
    EXPECT_EQ(CurrentUser(), UserRecord::empty());
    // Reloading from the file shows that nothing was written there, not just that memory is empty.
    StoreTables::SetUsersForTest({});
    modFileOperations::LoadUserData();
    EXPECT_EQ(modFileOperations::CountUsers(), 0);
    EXPECT_TRUE(modal.shown().isEmpty());
    // An empty box text checks no wording, as for the refused port.
    if (*c.box) {
        EXPECT_TRUE(prompt->texts().join(QLatin1Char('|')).contains(QString::fromUtf8(c.box)))
            << prompt->texts().join(QLatin1Char('|')).toStdString();
    }
    delete w;
}

// A token followed by no data and a token followed by 0 are both taken as no customer number.
INSTANTIATE_TEST_SUITE_P(
    Kind1, AnmeldungFailureTest,
    ::testing::Values(FailureCase {"Keyword", "keyword", "id_error", "Datenkonsitenz"},
                      FailureCase {"NoNumber", "raw", "TOKEN;*nodata*", "keine Kundennummer gesendet"},
                      FailureCase {"ZeroNumber", "raw", "TOKEN;0", "keine Kundennummer gesendet"},
                      FailureCase {"RefusedPort", "http", "", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// setText bypasses the typing rules and puts in a 7-character BIC, one short of the minimum of 8.
// The check must stop the send before any request goes out or the postcode reaches the registry.
TEST_F(AnmeldungTest, BicTooShortStopsBeforeAnythingIsSentOrStored)
{
    frmAnmeldung w;
    typeNewCustomer(w);
    w.txAnmeldung(frmAnmeldung::SWIFT)->setText(QStringLiteral("BYLADEM"));
    w.cmdSend_Click();
    EXPECT_TRUE(requestsOfKind(1).isEmpty());
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Eingabefehler Feld \"BIC\""));
    EXPECT_TRUE(prompt->shown().first().text.contains(QStringLiteral("Sie müssen mindestens 8 Zeichen eingeben.")));
    EXPECT_TRUE(Registry::GetSettingValue(QStringLiteral("PlParameter"), CipherKeys::FileKey()).isEmpty());
    // The send button stays enabled after the refusal, so the user can correct the field and send
    // again.
    EXPECT_TRUE(w.cmdSend()->isEnabled());
}

// " Hof " is trimmed to "Hof", which has 3 characters, below the minimum of 5. The trimmed text
// stays in the field, and the box names the field and the minimum.
TEST_F(AnmeldungTest, ShortTownFailsWithItsNameAndMinimum)
{
    frmAnmeldung w;
    w.txAnmeldung(frmAnmeldung::Ort)->setText(QStringLiteral(" Hof "));
    EXPECT_FALSE(w.txAnmeldung_Validate(frmAnmeldung::Ort));
    EXPECT_EQ(w.txAnmeldung(frmAnmeldung::Ort)->text(), QStringLiteral("Hof"));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Eingabefehler Feld \"Ort\""));
    EXPECT_EQ(prompt->shown().first().text,
              QStringLiteral("Eingabefeld \"Ort\"\r\n\r\nSie müssen mindestens 5 Zeichen eingeben.\r\n\r\n"
                             "Bitte korrigieren Sie die Eingabe."));
}

// With the pointer over Abort, leaving a field skips its check: "A" passes without a box, so the
// user can reach Abort. Abort then hides the window with a false Result.
TEST_F(AnmeldungTest, MouseOverAbortBypassesTheCheckAndAbortHides)
{
    frmAnmeldung w;
    w.show();
    w.txAnmeldung(frmAnmeldung::Firma)->setText(QStringLiteral("A"));
    w.setMouseOverAbort(true);
    EXPECT_TRUE(w.txAnmeldung_Validate(frmAnmeldung::Firma));
    w.cmdAbort()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Result());
    EXPECT_TRUE(prompt->shown().isEmpty());
}

// Focus events reach the fields only in the active window and only once events are processed.
// Moving the focus away from the too-short "AB" runs the check, shows one box and puts the focus
// back on the company field.
TEST_F(AnmeldungTest, LeavingAFieldByFocusRunsItsCheckAndKeepsTheFocus)
{
    frmAnmeldung w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.txAnmeldung(frmAnmeldung::Firma)->setFocus();
    QCoreApplication::processEvents();
    w.txAnmeldung(frmAnmeldung::Firma)->setText(QStringLiteral("AB"));
    w.txAnmeldung(frmAnmeldung::Name)->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.txAnmeldung(frmAnmeldung::Firma));
}

// The red star of the obligatory fields, where the window explains it.
struct StarCase {
    std::string name;
    QString found; // part of the label's text that finds it
    QString shown; // how the label reads
};

class RedStarTable : public AnmeldungTest, public ::testing::WithParamInterface<StarCase> {};

// Takes the last visible label containing the search text. It renders that label's HTML to plain
// text to compare how it reads, and checks the raw HTML for the red colour.
TEST_P(RedStarTable, StandsRedWhereItIsExplained)
{
    const StarCase& c = GetParam();
    frmAnmeldung w;
    w.show();
    QCoreApplication::processEvents();
    QLabel* info = nullptr;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisibleTo(&w) && l->text().contains(c.found))
            info = l;
    ASSERT_NE(info, nullptr);
    QTextDocument shown;
    shown.setHtml(info->text());
    EXPECT_TRUE(shown.toPlainText().startsWith(c.shown)) << shown.toPlainText().toStdString();
    EXPECT_TRUE(info->text().contains(QStringLiteral("color:red"))) << info->text().toStdString();
}

const StarCase kStarCases[] = {
    {"sentence", QStringLiteral("versehenen Felder"),
     QStringLiteral("Die mit * versehenen Felder müssen korrekt ausgefüllt sein.")},
    {"legend", QStringLiteral("Obligatorische Felder"), QStringLiteral("(*) Obligatorische Felder")},
};

INSTANTIATE_TEST_SUITE_P(Stars, RedStarTable, ::testing::ValuesIn(kStarCases), fvtest::CaseName{});

// The geometry of every field is recorded once the window has settled. Each enabled field then
// receives focus in turn, and no field may move.
TEST_F(AnmeldungTest, AFieldsCaptionTurningBoldMovesNoField)
{
    frmAnmeldung w;
    w.show();
    QApplication::setActiveWindow(&w);
    // The window settles at its first size before anything is typed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QList<QRect> before;
    for (int i = 0; i < frmAnmeldung::FieldCount; ++i)
        before << w.txAnmeldung(i)->geometry();
    // Every field in turn, the widest caption of each column among them: it
    // widens its column when bold. The focus comes as the field sees it; moving
    // it with setFocus would stop at the first empty field, whose check keeps it.
    for (int i = 0; i < frmAnmeldung::FieldCount; ++i) {
        QLineEdit* field = w.txAnmeldung(i);
        // A disabled field cannot take focus in use, so its caption never turns bold.
        if (!field->isEnabled())
            continue;
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        // The FocusIn goes straight to the field. Calling setFocus would run the previous field's
        // check, which keeps the focus on an empty field.
        QCoreApplication::sendEvent(field, &in);
        for (int n = 0; n < 5; ++n)
            QCoreApplication::processEvents();
        for (int k = 0; k < frmAnmeldung::FieldCount; ++k)
            EXPECT_EQ(w.txAnmeldung(k)->geometry(), before[k]) << "focus in field " << i << ", field " << k;
    }
}

// ---- typing rules ----------------------------------------------------------

struct KeyCase {
    int field;
    const char* typed;
    const char* expected;
};

class AnmeldungKeyTest : public AnmeldungTest, public ::testing::WithParamInterface<KeyCase> {};

// Types the case's text key by key into one field and compares what the field holds afterwards.
TEST_P(AnmeldungKeyTest, TypedKeysFollowTheFieldsRule)
{
    frmAnmeldung w;
    typeText(w.txAnmeldung(GetParam().field), QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(w.txAnmeldung(GetParam().field)->text(), QString::fromUtf8(GetParam().expected));
}

// For the IBAN, the first two positions take only letters, so in "1d2e34" the digits before the
// letters are dropped, giving DE34. After the letters only digits are taken, and the IBAN stops at
// 22 characters. The BIC stops at 11. Only the street's first letter is capitalised, blanks are
// dropped from the mail address, and the postcode keeps only digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, AnmeldungKeyTest,
    ::testing::Values(KeyCase {frmAnmeldung::IBAN, "de12", "DE12"},
                      KeyCase {frmAnmeldung::IBAN, "1d2e34", "DE34"},
                      KeyCase {frmAnmeldung::IBAN, "de1x2", "DE12"},
                      KeyCase {frmAnmeldung::IBAN, "de12345678901234567890123", "DE12345678901234567890"},
                      KeyCase {frmAnmeldung::SWIFT, "byladem1001xyz", "BYLADEM1001"},
                      KeyCase {frmAnmeldung::Strasse, "lange str", "Lange str"},
                      KeyCase {frmAnmeldung::Mail, "eva muster@x.de", "evamuster@x.de"},
                      KeyCase {frmAnmeldung::PLZ, "1a2b3", "123"}),
    [](const auto& info) { return fvtest::nameFrom(info, "field", info.param.field, info.param.typed); });

// ---- e-mail check ------------------------------------------------------------



using fvtest::PrintTo;

struct MailCase {
    const char* name;
    const char* address;
    bool valid;
};

// Six characters fail while eight pass, so the check has a length floor. Any alphabetic top level
// of two letters or more passes, including xn-- encoded ones, while digits or a single letter
// fail. A doubled dash fails inside a host label but not after the xn-- prefix, and a label of 64
// characters fails.
const MailCase kMailCases[] = {
    {"six characters", "a@b.de", false},
    {"two-letter top level", "eva@b.de", true},
    {"upper case", "Eva@Muster.DE", true},
    {"three-letter top level", "eva@muster.com", true},
    {"city top level", "info@verwaltung.berlin", true},
    {"online top level", "eva@muster.online", true},
    {"email top level", "kontakt@buero.email", true},
    {"long top level", "eva@muster.versicherung", true},
    {"unknown but well-formed top level", "eva@muster.xyz", true},
    {"encoded top level", "eva@muster.xn--p1ai", true},
    {"encoded host", "info@xn--mnchen-3ya.de", true},
    {"subdomain", "eva.muster@mail.example.co.uk", true},
    {"plus and dash in host", "eva@mail-server.de", true},
    {"blank before the at sign", "ev a@muster.de", false},
    {"no dot", "eva@musterde", false},
    {"dot last", "eva@muster.", false},
    {"doubled dot in local part", "eva..m@muster.de", false},
    {"doubled dash in local part", "eva--m@muster.de", false},
    {"doubled underscore in local part", "eva__m@muster.de", false},
    {"reserved dashes in host", "eva@mu--ster.de", false},
    {"underscore in host", "eva@mu__ster.de", false},
    {"semicolon in local part", "ev;a@muster.de", false},
    {"no at sign", "muster.de", false},
    {"nothing before the at sign", "@muster.de", false},
    {"two at signs", "eva@x@muster.de", false},
    {"digit top level", "eva@muster.123", false},
    {"one-letter top level", "eva@muster.d", false},
    {"label starting with a dash", "eva@-muster.de", false},
    {"label ending with a dash", "eva@muster-.de", false},
    {"empty label", "eva@muster..de", false},
    {"dot first in local part", ".eva@muster.de", false},
    {"question mark in host", "eva@muster.de?bcc=x", false},
    {"label of 64 characters", "eva@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.de", false},
};

// CheckEmailAddress is static, so these cases need no window and no fixture.
class AnmeldungMailTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(AnmeldungMailTest, AddressCheck)
{
    EXPECT_EQ(frmAnmeldung::CheckEmailAddress(QString::fromUtf8(GetParam().address)), GetParam().valid)
        << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnmeldungMailTest, ::testing::ValuesIn(kMailCases), fvtest::CaseName{});

// ---- display and change ----------------------------------------------------

class AnmeldungDisplayTest : public AnmeldungTest {
protected:
    // Logs in as the test server's user with its password, so the server can answer the user's own
    // data (kind 6).
    void SetUp() override
    {
        AnmeldungTest::SetUp();
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
    }
};

// Two activations in one showing send one request. Showing and hiding the window starts a new
// showing, and the next activation asks again.
TEST_F(AnmeldungDisplayTest, DataIsRequestedOncePerShowAndFillsTheFields)
{
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    w.Form_Activate();
    EXPECT_EQ(requestsOfKind(6).size(), 1);
    EXPECT_TRUE(w.Result());
    EXPECT_EQ(CurrentUserID(), 501);
    EXPECT_EQ(w.txAnmeldung(frmAnmeldung::Name)->text(), QStringLiteral("Muster"));
    EXPECT_EQ(w.txAnmeldung(frmAnmeldung::Kontoinhaber)->text(), QStringLiteral("F14"));
    EXPECT_EQ(w.txAnmeldung(frmAnmeldung::Kontonummer)->text(), QStringLiteral("F15"));
    EXPECT_EQ(w.txAnmeldung(frmAnmeldung::SWIFT)->text(), QStringLiteral("F20"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Anzeige Ihrer Benutzerdaten"));
    EXPECT_EQ(w.cmdAbort()->text(), QStringLiteral("&Schließen"));
    // In display mode the fields are read-only until change mode is entered.
    EXPECT_TRUE(w.txAnmeldung(0)->isReadOnly());
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("PlParameter"), CipherKeys::FileKey()), QStringLiteral("F9"));
    // A new showing asks again.
    w.show();
    w.hide();
    w.Form_Activate();
    EXPECT_EQ(requestsOfKind(6).size(), 2);
}

// Shown by the real loop: the customer data do not come; one box tells it and
// the window closes itself.
TEST_F(AnmeldungDisplayTest, CustomerDataTimingOutClosesTheWindowAfterOneBox)
{
    // Entry 31 set to 1 makes the client give up after a second. The server delays its kind-6
    // answer by 2500 ms with status 200.
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNext(QStringLiteral("6"), QStringLiteral("delay"), QString(), 200, 2500);
    bool watchdogFired = false;
    frmAnmeldung w;
    w.ShowOnly(true);
    // Runs the real dialog loop with a 15-second watchdog. If the watchdog has to reject the
    // dialog, the window did not close itself after the timeout.
    modal.then([&](QDialog& d) {
        QTimer::singleShot(15000, &d, [&] {
            watchdogFired = true;
            d.done(QDialog::Rejected);
        });
        return d.exec();
    });
    w.ShowModal();
    EXPECT_FALSE(watchdogFired) << "the window did not close itself";
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Result());
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Keine Antwort"));
}

// Port 1 on the local host takes no connection. The first activation fails, shows its box and may
// delete the window. The second runs only if the window still exists and must add no box.
TEST_F(AnmeldungDisplayTest, ServerDownGivesOneRequestPerShow)
{
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    QPointer<frmAnmeldung> w = new frmAnmeldung;
    w->ShowOnly(true);
    w->Form_Activate();
    if (w)
        w->Form_Activate();
    flushDeletes();
    EXPECT_EQ(prompt->shown().size(), 1);
    delete w;
}

// The user's data that do not come, however the server fails: the window
// never shows itself as an empty registration form, and closes with the error.
struct DataFailureCase {
    const char* name;
    const char* mode; ///< script of kind 6; "unreachable": no server at the address
    const char* value;
    int status;
};

// Lets gtest name a failing case by its name instead of its bytes.
void PrintTo(const DataFailureCase& c, std::ostream* os) { *os << c.name; }

class AnmeldungDataFailureTest : public AnmeldungDisplayTest, public ::testing::WithParamInterface<DataFailureCase> {};

// Whatever the failure, every title seen must be the loading title. Titles are caught while a box
// is up with the window visible, and once as the dialog loop starts, so the window never appears
// as an empty registration form.
TEST_P(AnmeldungDataFailureTest, ClosesWithTheErrorAndNeverOffersARegistration)
{
    const DataFailureCase& c = GetParam();
    if (QLatin1String(c.mode) == QLatin1String("unreachable"))
        modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    else
        server().scriptNext(QStringLiteral("6"), QString::fromLatin1(c.mode),
                            QString::fromLatin1(c.value).replace(QStringLiteral("TOKEN"), modHTTP::GetExpectedAnswerToken(6)),
                            c.status);
    bool watchdogFired = false;
    QStringList titlesSeen;
    frmAnmeldung w;
    w.ShowOnly(true);
    // The hook captures locals. It is cleared after ShowModal, before w and titlesSeen go out of
    // scope.
    prompt->whileShown([&](const platform::PromptRequest&) {
        if (w.isVisible())
            titlesSeen << w.windowTitle();
    });
    modal.then([&](QDialog& d) {
        // A zero-delay timer fires once the loop runs, catching the title the window first shows.
        QTimer::singleShot(0, &d, [&] { titlesSeen << d.windowTitle(); });
        QTimer::singleShot(15000, &d, [&] {
            watchdogFired = true;
            d.done(QDialog::Rejected);
        });
        return d.exec();
    });
    w.ShowModal();
    prompt->whileShown({});
    EXPECT_FALSE(watchdogFired) << "the window stayed open without the user's data";
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Result());
    EXPECT_GE(prompt->shown().size(), 1);
    for (const QString& title : titlesSeen)
        EXPECT_EQ(title, QStringLiteral("Ihre Benutzerdaten werden geladen")) << title.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kind6, AnmeldungDataFailureTest,
    ::testing::Values(DataFailureCase {"Keyword", "keyword", "id_error", 200},
                      DataFailureCase {"NoToken", "raw", "Wartungsarbeiten", 200},
                      DataFailureCase {"ServerError", "status", "", 500},
                      DataFailureCase {"Unreachable", "unreachable", "", 200}),
    fvtest::CaseName {});

struct StatusCase {
    const char* status;
    const char* text;
};

class AnmeldungStatusTest : public AnmeldungDisplayTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(AnmeldungStatusTest, StatusFieldGivesItsText)
{
    QStringList fields;
    // Twenty fields joined by '|' after the token and ';': the ID 501 first, the status in field
    // 18 and "x" in every other field.
    for (int i = 1; i <= 20; ++i)
        fields << (i == 1 ? QStringLiteral("501") : i == 18 ? QString::fromLatin1(GetParam().status) : QStringLiteral("x"));
    server().scriptNext(QStringLiteral("6"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(6) + QLatin1Char(';') + fields.join(QLatin1Char('|')));
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    EXPECT_EQ(w.lblInfo8()->text(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AnmeldungStatusTest,
    ::testing::Values(StatusCase {"50", "Sie haben sich soeben angemeldet und Ihre Anmeldung bestätigt."},
                      StatusCase {"20", "Sie haben sich soeben angemeldet und Ihre Anmeldung abgelehnt."},
                      StatusCase {"70", "Sie sind zur Zeit für alle Herausgeber gesperrt, können jedoch bereits "
                                        "gekaufte und noch nicht verbrauchte Formulare aufbrauchen."},
                      StatusCase {"100", "Sie sind für den Formularkauf frei geschaltet."}, StatusCase {"10", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.status); });

// A first field that is not a number, "abc", leaves the user ID at 77. The following fields still
// fill the form, starting with field 0.
TEST_F(AnmeldungDisplayTest, AnswerWithoutNumberLeavesTheUserIdAlone)
{
    StoreTables::SetCurrentUserID(77);
    server().scriptNext(QStringLiteral("6"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(6) + QStringLiteral(";abc|Firma|x"));
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    EXPECT_EQ(CurrentUserID(), 77);
    EXPECT_EQ(w.txAnmeldung(0)->text(), QStringLiteral("Firma"));
}

TEST_F(AnmeldungDisplayTest, ChangeSendsThePasswordIntactAndReportsTheResult)
{
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    // Entering change mode makes the fields editable and relabels the send button.
    w.cmdAdresseChange_Click();
    EXPECT_FALSE(w.txAnmeldung(0)->isReadOnly());
    EXPECT_EQ(w.cmdSend()->text(), QStringLiteral("Datenänderung absenden"));
    // The server's data: short texts the checks would refuse are typed anew.
    typeNewCustomer(w);
    // These fields are cleared and typed again, so that each holds only the typed value and no
    // longer the server's text with the first typing added to it.
    for (int i : {0, 3, 4, 5, 7, 8, 9, 10, 14, 15, 16, 17})
        w.txAnmeldung(i)->clear();
    typeNewCustomer(w);
    w.cmdSend_Click();
    const QList<QJsonObject> sent = requestsOfKind(101);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject params = sent.first().value(QStringLiteral("params")).toObject();
    // The password arrives exactly as set, together with the user name.
    EXPECT_EQ(params.value(QStringLiteral("Password")).toString(), FormsServerProcess::annaPassword());
    EXPECT_EQ(params.value(QStringLiteral("Username")).toString(), QStringLiteral("anna"));
    EXPECT_TRUE(w.lblInfo7()->text().contains(QStringLiteral("Ihre Datenänderung wurde erfolgreich an Ferrovant gesendet.")));
    EXPECT_EQ(w.lblInfo8()->text(), QStringLiteral("\r\nIhr Ferrovant-Team"));
    // After a successful change the change button is disabled.
    EXPECT_FALSE(w.cmdAdresseChange()->isEnabled());
    // The server took the change.
    w.cmdAbort_Click();
    frmAnmeldung again;
    again.ShowOnly(true);
    again.Form_Activate();
    EXPECT_EQ(again.txAnmeldung(frmAnmeldung::Strasse)->text(), QStringLiteral("Lange Straße"));
}

TEST_F(AnmeldungDisplayTest, RefusedChangeShowsTheFailureText)
{
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    w.cmdAdresseChange_Click();
    for (int i = 0; i < frmAnmeldung::FieldCount; ++i)
        w.txAnmeldung(i)->clear();
    typeNewCustomer(w);
    // The keyword answer wrongdata must bring the failure text into lblInfo7.
    server().scriptNext(QStringLiteral("101"), QStringLiteral("keyword"), QStringLiteral("wrongdata"));
    w.cmdSend_Click();
    EXPECT_TRUE(w.lblInfo7()->text().contains(QStringLiteral("Ihre Datenänderung war leider nicht erfolgreich.")));
}

TEST_F(AnmeldungDisplayTest, LeavingChangeModeRequestsTheDataAgain)
{
    frmAnmeldung w;
    w.ShowOnly(true);
    w.Form_Activate();
    const QString info7 = w.lblInfo7()->text();
    w.cmdAdresseChange_Click();
    EXPECT_NE(w.lblInfo7()->text(), info7);
    // A second click leaves change mode. It requests the data again (the second kind-6 request),
    // makes the fields read-only again and restores the button's text.
    w.cmdAdresseChange_Click();
    EXPECT_EQ(requestsOfKind(6).size(), 2);
    EXPECT_TRUE(w.txAnmeldung(0)->isReadOnly());
    EXPECT_EQ(w.cmdAdresseChange()->text(), QStringLiteral("&Eigene Daten ändern"));
}

} // namespace
} // namespace fvtest::frm_anmeldung_test
