// A value the program did not make (from the server, the user or a file) goes
// through every request kind's sender to the test forms server and arrives there
// exactly as it was: it cannot end its own value, add parameters or be cut.
#include "ClientFixture.h"

#include "clientui/LoginState.h"
#include "clientui/frmAnmeldung.h"
#include "clientui/frmSelectVerlage.h"
#include "clientui/frmVerlagInfo.h"
#include "support/CasePrinter.h"

#include <QLineEdit>

#include <QCheckBox>
#include <QPointer>

namespace fvtest::hostile_values_test {
namespace {

using fvtest::PrintTo;

// What a hostile server or user would send: every character that ends a value,
// starts a parameter or a fragment, a blank, a plus, a percent escape, a
// backslash, a colon and an umlaut. No ";" or "|": those separate the server's own lists.
const QString kHostile = QStringLiteral("1&ID_Verlag=2#x %41+ä\\y:z");
// The same as a server's list names it: the scripted answer travels as UTF-8
// while the program reads answers as Windows-1252, so no umlaut here.
const QString kHostileFromServer = QStringLiteral("1&ID_Verlag=2#x %41+\\y:z");
// The registration pages read a "\\" sent as "&#92" (their server turns it back);
// every other page reads the value exactly as typed.
const QString kHostileAsRegistrationReadsIt = QStringLiteral("1&ID_Verlag=2#x %41+ä&#92y:z");

// The bytes each form of a value travels as (the address leaves "-", ".", "_"
// and "~" unescaped whatever the sender wrote): the server decodes both, but
// what it receives must stay what it receives today.
constexpr const char* kWirePlain = "1%26ID_Verlag%3D2%23x%20%2541%2B%E4%5Cy%3Az";
constexpr const char* kWirePlainFromServer = "1%26ID_Verlag%3D2%23x%20%2541%2B%5Cy%3Az";
constexpr const char* kWireRegistration = "1%26ID_Verlag%3D2%23x%20%2541%2B%E4%26%2392y:z";

enum class Arrives { AsTyped, FromServer, AsRegistrationReadsIt };

class HostileValuesTest;

struct HostileCase {
    const char* name;
    qint32 kind;
    /// The parameter that carries the value.
    const char* key;
    /// Places the value where the sender takes it from and sends.
    void (*send)(HostileValuesTest& test);
    /// What the server decodes.
    Arrives arrives;
    /// The value's bytes in the address.
    const char* wire;
    /// The value ends the parameter (the system facts before it are the machine's own).
    bool tail = false;
};

class HostileValuesTest : public ClientTest, public ::testing::WithParamInterface<HostileCase> {
public:
    void SetUp() override
    {
        ClientTest::SetUp();
        Verlage = {VerlagRecord()};
        LoginState::SetCustomerNumber(0);
        modDefinitions::PublisherCount = 0;
        modDefinitions::PublisherListText.clear();
    }
    void TearDown() override
    {
        Verlage.clear();
        IssuerVerlagId.clear();
        LoginState::SetCustomerNumber(0);
        ClientTest::TearDown();
    }

    /// The publisher selection with one publisher of the hostile id, not yet registered there.
    void selectWithHostilePublisher(bool login)
    {
        if (login) {
            LoginState::SetLoginUserName(QStringLiteral("anna"));
            modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
        }
        server().scriptNext(QStringLiteral("15"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(15) + QStringLiteral(";1;") + kHostileFromServer
                                + QStringLiteral("|Verlag X|0"));
        server().scriptNext(QStringLiteral("9"), QStringLiteral("raw"), QStringLiteral("noEntry"));
        // The details the status answer asks for: the server knows no publisher of that id.
        server().scriptNext(QStringLiteral("2"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(2)
                                + QStringLiteral(";7;Verlag X;;;Weg;1;10115;Berlin;info@verlag-x.de;;;;;;;"));
        // The request layer closes a window whose transfer fails.
        QPointer<frmSelectVerlage> w = new frmSelectVerlage;
        w->Form_Activate();
        if (w && w->rowCount() == 1 && w->chkVerlag(0)->isEnabled()) {
            w->chkVerlag(0)->setChecked(true);
            w->cmdSend_Click();
        }
        delete w.data();
    }

    /// The registration window with complete data, one field hostile, sent as
    /// a new registration (kind 1) or as a change of the data (kind 101).
    void registerWithHostileField(int field, bool change)
    {
        LoginState::SetLoginUserName(change ? kHostile : QString());
        modDefinitions::LoginPassword::set(kHostile);
        const QList<QPair<int, QString>> values = {
            {frmAnmeldung::Firma, QStringLiteral("Muster GmbH")},
            {frmAnmeldung::Name, QStringLiteral("Muster")},
            {frmAnmeldung::Vorname, QStringLiteral("Eva")},
            {frmAnmeldung::Strasse, QStringLiteral("Lange Straße")},
            {frmAnmeldung::Hnr, QStringLiteral("7a")},
            {frmAnmeldung::PLZ, QStringLiteral("10115")},
            {frmAnmeldung::Ort, QStringLiteral("Berlin")},
            {frmAnmeldung::Mail, QStringLiteral("eva.muster@example.de")},
            {frmAnmeldung::Telefon1, QStringLiteral("030 123456")},
            {frmAnmeldung::Kontoinhaber, QStringLiteral("Eva Muster")},
            {frmAnmeldung::Bankname, QStringLiteral("Beispielbank")},
            {frmAnmeldung::IBAN, QStringLiteral("DE02120300000000202051")},
            {frmAnmeldung::SWIFT, QStringLiteral("BYLADEM1001")},
        };
        QPointer<frmAnmeldung> w = new frmAnmeldung;
        if (change) {
            w->ShowOnly(true);
            w->cmdAdresseChange_Click();
        } else {
            w->ShowOnly(false);
        }
        for (const auto& [index, text] : values)
            w->txAnmeldung(index)->setText(text);
        if (field >= 0)
            w->txAnmeldung(field)->setText(kHostile);
        w->cmdSend_Click();
        delete w.data();
    }

    void answerNextBox(int answer) { prompt->answer(answer); }
    MainServerCalls& serverCalls() { return *calls; }

    ScriptedShowModal modal;
};

const HostileCase kCases[] = {
    {"PublisherDetailsWindow", 2, "ID_Verlag",
     [](HostileValuesTest&) {
         IssuerVerlagId = kHostile;
         frmVerlagInfo w;
         w.Form_Activate();
     },
     Arrives::AsTyped, kWirePlain},
    {"PublisherSelectionDetails", 2, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     Arrives::FromServer, kWirePlainFromServer},
    {"PublisherSelectionStatus", 9, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     Arrives::FromServer, kWirePlainFromServer},
    {"PublisherRegistration", 10, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     Arrives::FromServer, kWirePlainFromServer},
    {"PublisherRegistrationByCustomerNumber", 13, "ID_Verlag",
     [](HostileValuesTest& t) {
         LoginState::SetCustomerNumber(4711);
         t.selectWithHostilePublisher(false);
     },
     Arrives::FromServer, kWirePlainFromServer},
    {"NewPasswordRequest", 30, "Username",
     [](HostileValuesTest& t) {
         t.answerNextBox(platform::vbYes);
         t.serverCalls().UserPasswordRequest(kHostile);
     },
     Arrives::AsTyped, kWirePlain},
    {"RegistrationField", 1, "Firma",
     [](HostileValuesTest& t) { t.registerWithHostileField(frmAnmeldung::Firma, false); },
     Arrives::AsRegistrationReadsIt, kWireRegistration},
    {"RegistrationSystemFacts", 1, "Version",
     [](HostileValuesTest& t) {
         const QString kept = InstallPath;
         InstallPath = kHostile;
         t.registerWithHostileField(-1, false);
         InstallPath = kept;
     },
     Arrives::AsRegistrationReadsIt, kWireRegistration, true},
    {"AccountDataName", 6, "Username",
     [](HostileValuesTest&) {
         LoginState::SetLoginUserName(kHostile);
         modDefinitions::LoginPassword::set(kHostile);
         frmAnmeldung w;
         w.ShowOnly(true);
         w.Form_Activate();
     },
     Arrives::AsTyped, kWirePlain},
    {"AccountDataPassword", 6, "Password",
     [](HostileValuesTest&) {
         LoginState::SetLoginUserName(kHostile);
         modDefinitions::LoginPassword::set(kHostile);
         frmAnmeldung w;
         w.ShowOnly(true);
         w.Form_Activate();
     },
     Arrives::AsTyped, kWirePlain},
    {"AccountChangeField", 101, "Ort",
     [](HostileValuesTest& t) { t.registerWithHostileField(frmAnmeldung::Ort, true); },
     Arrives::AsRegistrationReadsIt, kWireRegistration},
    {"AccountChangeName", 101, "Username",
     [](HostileValuesTest& t) { t.registerWithHostileField(-1, true); },
     Arrives::AsTyped, kWirePlain},
    {"AccountChangeSystemFacts", 101, "Version",
     [](HostileValuesTest& t) {
         const QString kept = InstallPath;
         InstallPath = kHostile;
         t.registerWithHostileField(-1, true);
         InstallPath = kept;
     },
     Arrives::AsRegistrationReadsIt, kWireRegistration, true},
};

TEST_P(HostileValuesTest, ArrivesIntactAtTheServer)
{
    const HostileCase& c = GetParam();
    c.send(*this);
    const QList<QJsonObject> sent = requestsOfKind(c.kind);
    ASSERT_FALSE(sent.isEmpty()) << "no request of kind " << c.kind;
    const QString expected = c.arrives == Arrives::AsTyped  ? kHostile
        : c.arrives == Arrives::FromServer                  ? kHostileFromServer
                                                            : kHostileAsRegistrationReadsIt;
    const QString key = QString::fromLatin1(c.key);
    for (const QJsonObject& request : sent) {
        const QString query = request.value(QStringLiteral("query")).toString();
        const QJsonObject params = request.value(QStringLiteral("params")).toObject();
        const QString arrived = params.value(key).toString();
        if (c.tail) {
            EXPECT_TRUE(arrived.endsWith(QLatin1Char('|') + expected)) << arrived.toStdString();
            EXPECT_TRUE(query.contains(QStringLiteral("%7C") + QLatin1String(c.wire) + QLatin1Char('&')))
                << query.toStdString();
        } else {
            EXPECT_EQ(arrived, expected) << query.toStdString();
            const QString pair = key + QLatin1Char('=') + QLatin1String(c.wire);
            EXPECT_TRUE(query.startsWith(pair + QLatin1Char('&')) || query.contains(QLatin1Char('&') + pair + QLatin1Char('&'))
                        || query.contains(QLatin1Char('?') + pair + QLatin1Char('&')))
                << query.toStdString();
        }
        // The request's own token is still the one it ends with.
        EXPECT_EQ(params.value(QStringLiteral("xxx")).toString(),
                  QString::fromLatin1(RequestKinds::info(c.kind)->requestToken));
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, HostileValuesTest, ::testing::ValuesIn(kCases), fvtest::CaseName{});

} // namespace
} // namespace fvtest::hostile_values_test
