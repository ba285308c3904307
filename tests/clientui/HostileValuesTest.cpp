// A value the program did not make (from the server, the user or a file) goes
// through every request kind's sender to the test forms server and arrives there
// exactly as it was: it cannot end its own value, add parameters or be cut.
#include "ClientFixture.h"

#include "clientui/frmSelectVerlage.h"
#include "clientui/frmVerlagInfo.h"
#include "support/CasePrinter.h"

#include <QCheckBox>
#include <QPointer>

namespace fvtest {
namespace {

using fvtest::PrintTo;

// What a hostile server or user would send: every character that ends a value,
// starts a parameter or a fragment, a blank, a plus, a percent escape, a
// backslash and an umlaut. No ";" or "|": those separate the server's own lists.
const QString kHostile = QStringLiteral("1&ID_Verlag=2#x %41+ä\\y");
// The same as a server's list names it: the scripted answer travels as UTF-8
// while the program reads answers as Windows-1252, so no umlaut here.
const QString kHostileFromServer = QStringLiteral("1&ID_Verlag=2#x %41+\\y");

class HostileValuesTest;

struct HostileCase {
    const char* name;
    qint32 kind;
    /// The parameter that carries the value.
    const char* key;
    /// Places the value where the sender takes it from and sends.
    void (*send)(HostileValuesTest& test);
    /// The value comes from a server answer.
    bool fromServer = false;
};

class HostileValuesTest : public ClientTest, public ::testing::WithParamInterface<HostileCase> {
public:
    void SetUp() override
    {
        ClientTest::SetUp();
        Verlage = {VerlagRecord()};
        modDefinitions::CustomerNumber = 0;
        modDefinitions::PublisherCount = 0;
        modDefinitions::PublisherListText.clear();
    }
    void TearDown() override
    {
        Verlage.clear();
        IssuerVerlagId.clear();
        modDefinitions::CustomerNumber = 0;
        ClientTest::TearDown();
    }

    /// The publisher selection with one publisher of the hostile id, not yet registered there.
    void selectWithHostilePublisher(bool login)
    {
        if (login) {
            modDefinitions::LoginUserName = QStringLiteral("anna");
            modDefinitions::LoginPassword = FormsServerProcess::annaPassword();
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
     }},
    {"PublisherSelectionDetails", 2, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     true},
    {"PublisherSelectionStatus", 9, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     true},
    {"PublisherRegistration", 10, "ID_Verlag", [](HostileValuesTest& t) { t.selectWithHostilePublisher(true); },
     true},
    {"PublisherRegistrationByCustomerNumber", 13, "ID_Verlag",
     [](HostileValuesTest& t) {
         modDefinitions::CustomerNumber = 4711;
         t.selectWithHostilePublisher(false);
     },
     true},
    {"NewPasswordRequest", 30, "Username",
     [](HostileValuesTest& t) {
         t.answerNextBox(platform::vbYes);
         t.serverCalls().UserPasswordRequest(kHostile);
     }},
};

TEST_P(HostileValuesTest, ArrivesIntactAtTheServer)
{
    const HostileCase& c = GetParam();
    c.send(*this);
    const QList<QJsonObject> sent = requestsOfKind(c.kind);
    ASSERT_FALSE(sent.isEmpty()) << "no request of kind " << c.kind;
    for (const QJsonObject& request : sent) {
        const QJsonObject params = request.value(QStringLiteral("params")).toObject();
        EXPECT_EQ(params.value(QString::fromLatin1(c.key)).toString(), c.fromServer ? kHostileFromServer : kHostile)
            << request.value(QStringLiteral("query")).toString().toStdString();
        // The request's own token is still the one it ends with.
        EXPECT_EQ(params.value(QStringLiteral("xxx")).toString(),
                  QString::fromLatin1(RequestKinds::info(c.kind)->requestToken));
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, HostileValuesTest, ::testing::ValuesIn(kCases), fvtest::CaseName{});

} // namespace
} // namespace fvtest
