// The publisher selection against the test forms server.
#include "ClientFixture.h"

#include "clientui/LoginState.h"
#include "clientui/frmSelectVerlage.h"
#include "datastore/ServerAddressWrite.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include "support/CasePrinter.h"

namespace fvtest::frm_select_verlage_test {
namespace {

class SelectTest : public ClientTest {
protected:
    // Each case reseeds the server and clears the globals the form reads and writes, so no case
    // sees another's registration, login or publisher list.
    void SetUp() override
    {
        ClientTest::SetUp();
        // A registration changes the publisher's status on the server, which
        // the fixture's reset keeps: each case starts from the seed's.
        server().reseed();
        // Leaves the publisher table with one default record only, so any publisher a case finds
        // there was written by the form under test.
        Verlage = {VerlagRecord()};
        // Customer number 0 together with an empty user name is the state the login-prompt case
        // expects; resetting it here keeps that case independent of order.
        LoginState::SetCustomerNumber(0);
        // PublisherCount and PublisherListText are written by the form from the list answer;
        // zeroing them lets the status cases compare exact values.
        modDefinitions::PublisherCount = 0;
        modDefinitions::PublisherListText.clear();
    }
    void TearDown() override
    {
        Verlage.clear();
        LoginState::SetCustomerNumber(0);
        ClientTest::TearDown();
    }
    // Sets the global user name and password that the form sends with its status (kind 9) and
    // registration (kind 10) requests; the registration case checks the password field against
    // this value.
    static void loginAs(const QString& name, const QString& password)
    {
        LoginState::SetLoginUserName(name);
        modDefinitions::LoginPassword::set(password);
    }
    void scriptList(const QString& data)
    {
        // Queues the next kind-15 answer as the server's token, a semicolon and the data, where
        // the data is a count, a semicolon and the entries as "id|name|flag", e.g. "1;2|Verlag
        // Zwei|0" for one row of publisher 2.
        server().scriptNext(QStringLiteral("15"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(15) + QLatin1Char(';') + data);
    }
    // Titles of all recorded message boxes in the order shown; cases compare the whole list to
    // prove that exactly one box appeared.
    QStringList boxTitles() const
    {
        QStringList t;
        for (const auto& r : prompt->shown())
            t << r.title;
        return t;
    }

    // Records which forms were shown modally and lets a case replace the modal loop through
    // then().
    ScriptedShowModal modal;
};

// One kind-9 answer paired with the label suffix, tooltip, marker colour and checkbox state it
// must produce for publisher 2.
struct StatusCase {
    const char* answer; // kind 9's data, or a raw answer when it starts with "!"
    const char* suffix;
    const char* tip;
    qint32 colour;
    // True only for the not-registered outcomes, where the row's checkbox stays enabled so the
    // publisher can be chosen.
    bool open;
};

class SelectStatusTest : public SelectTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SelectStatusTest, StatusAnswerSetsSuffixTipColourAndBox)
{
    const StatusCase& c = GetParam();
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    scriptList(QStringLiteral("1;2|Verlag Zwei|0"));
    const QString answer = QString::fromLatin1(c.answer);
    // With a leading "!" the rest is sent without the token, e.g. "!noEntry" gives the raw answer
    // "noEntry", which the form must treat as not registered.
    server().scriptNext(QStringLiteral("9"), QStringLiteral("raw"),
                        answer.startsWith(QLatin1Char('!')) ? answer.mid(1)
                                                            : modHTTP::GetExpectedAnswerToken(9) + QLatin1Char(';') + answer);
    frmSelectVerlage w;
    w.Form_Activate();
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.lblVerlag(0)->text(), QStringLiteral("Verlag Zwei") + QString::fromUtf8(c.suffix));
    EXPECT_EQ(w.lblVerlag(0)->toolTip(), QString::fromUtf8(c.tip));
    EXPECT_EQ(w.markerColour(0), c.colour);
    EXPECT_EQ(w.chkVerlag(0)->isEnabled(), c.open);
    EXPECT_EQ(requestsOfKind(2).size(), 1); // the details follow every status answer
    // Taken from the list answer: the count before the first semicolon and the text after it.
    EXPECT_EQ(modDefinitions::PublisherCount, 1);
    EXPECT_EQ(modDefinitions::PublisherListText, QStringLiteral("2|Verlag Zwei|0"));
    // The details went into the publisher table.
    EXPECT_GE(modFileOperationsPart2::FindVerlagIndex(2), 0);
}

// Codes 10, 20, 50, 70 and 100 each give their own suffix and all disable the checkbox; an answer
// without the token, code 0 and the non-integer "10.5" all fall back to "nicht angemeldet" with
// the checkbox enabled.
INSTANTIATE_TEST_SUITE_P(
    Codes, SelectStatusTest,
    ::testing::Values(
        StatusCase {"10", " (gesperrt)", "Sie werden bei diesem Herausgeber nicht mehr als Kunde geführt.", 0x808080, false},
        StatusCase {"20", " (nicht mehr verfügbar)",
                    "Vom Herausgeber gesperrt. Die Formular dieses Herausgebers können nicht mehr verwendet werden.",
                    0x808080, false},
        StatusCase {"50", " (Bestätigung steht aus)",
                    "Bei diesem Herausgeber sind Sie angemeldet. Bestätigung steht noch aus. Formularkauf ist leider "
                    "noch nicht möglich. Sie erhalten in Kürze eine Email.",
                    0xFF8080, false},
        StatusCase {"70", " (Nur Formulare aufbrauchen)",
                    "Vom Herausgeber für neue Einkäufe gesperrt. Sie können jedoch die auf Ihrem Rechner und die in "
                    "Ihrem Kontingent vorhandenen Formular aufbrauchen.",
                    0xC000C0, false},
        StatusCase {"100", " (angemeldet)",
                    "Bei diesem Herausgeber sind Sie angemeldet und bestätigt. Sie können Formulare kaufen.", 0x00C000,
                    false},
        StatusCase {"!noEntry", " (nicht angemeldet)", "Bei diesem Herausgeber sind Sie noch nicht angemeldet.",
                    0x8080FF, true},
        StatusCase {"0", " (nicht angemeldet)", "Bei diesem Herausgeber sind Sie noch nicht angemeldet.", 0x8080FF, true},
        StatusCase {"10.5", " (nicht angemeldet)", "Bei diesem Herausgeber sind Sie noch nicht angemeldet.", 0x8080FF,
                    true}), [](const auto& info) { return fvtest::nameFrom(info, info.param.answer); });

// One list answer with the header text, row count and send button state it must give.
struct HeaderCase {
    const char* name;
    const char* list; // "" for the seed's list
    const char* header;
    int rows;
    bool sendEnabled;
};

class SelectHeaderTest : public SelectTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(SelectHeaderTest, HeaderFollowsTheRegistrablePublishers)
{
    const HeaderCase& c = GetParam();
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    // An empty list string keeps the seed's list, which offers two rows.
    if (*c.list)
        scriptList(QString::fromLatin1(c.list));
    frmSelectVerlage w;
    w.Form_Activate();
    EXPECT_EQ(w.rowCount(), c.rows);
    EXPECT_EQ(w.lblHeader()->text(), QString::fromUtf8(c.header));
    EXPECT_EQ(w.cmdSend()->isEnabled(), c.sendEnabled);
    // Each row triggers one status request, so the number of kind-9 requests equals the row count.
    EXPECT_EQ(requestsOfKind(9).size(), c.rows);
    // With nothing to register the abort button is relabelled to close the window.
    if (!c.sendEnabled) {
        EXPECT_EQ(w.cmdAbort()->text(), QStringLiteral("&Schließen"));
    }
}

// "CountBeyondTheText" announces 5 but carries one entry and gets one row, so rows follow the
// entries, not the count; "None" lists only publisher 1, which still takes a row but leaves
// nothing to send.
INSTANTIATE_TEST_SUITE_P(
    Lists, SelectHeaderTest,
    ::testing::Values(
        HeaderCase {"None", "1;1|Verlag Eins|0", "Es stehen keine weiteren Herausgeber zur Anmeldung zur Verfügung", 1, false},
        HeaderCase {"Empty", "0;", "Es stehen keine weiteren Herausgeber zur Anmeldung zur Verfügung", 0, false},
        HeaderCase {"CountBeyondTheText", "5;2|Verlag Zwei|0", "Bei diesem Herausgeber können Sie sich jetzt anmelden", 1, true},
        HeaderCase {"One", "1;2|Verlag Zwei|0", "Bei diesem Herausgeber können Sie sich jetzt anmelden", 1, true},
        HeaderCase {"Many", "", "Wählen Sie jetzt die Herausgeber aus, bei denen Sie sich anmelden möchten", 2, true}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST_F(SelectTest, ListWithoutSemicolonChangesNothing)
{
    modDefinitions::PublisherCount = 3;
    modDefinitions::PublisherListText = QStringLiteral("old");
    // After the token the data is empty, so it has no semicolon: the form must leave the preset
    // count 3 and text "old" untouched and build no rows.
    server().scriptNext(QStringLiteral("15"), QStringLiteral("raw"), modHTTP::GetExpectedAnswerToken(15) + QStringLiteral(";"));
    frmSelectVerlage w;
    w.Form_Activate();
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_FALSE(w.Result());
    EXPECT_EQ(modDefinitions::PublisherCount, 3);
}

TEST_F(SelectTest, RegistrationIsConfirmedAndThePublisherWaitsForConfirmation)
{
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    frmSelectVerlage w;
    w.Form_Activate();
    // The seed's list offers publisher 2 to this user, so sending registers it with one kind-10
    // request.
    w.cmdSend_Click();
    const QList<QJsonObject> sent = requestsOfKind(10);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject params = sent.first().value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("ID_Verlag")).toString(), QStringLiteral("2"));
    EXPECT_EQ(params.value(QStringLiteral("Password")).toString(), FormsServerProcess::annaPassword());
    ASSERT_EQ(boxTitles(), QStringList {QStringLiteral("Bestätigung")});
    EXPECT_TRUE(prompt->shown().first().text.startsWith(
        QStringLiteral("Sie haben sich bei folgendem Herausgeber angemeldet:\r\n\r\nVerlag Zwei\r\n\r\n"
                       "Sie erhalten vom Formularserver eine Email, sobald")));
    // The server now holds the new status, which is why SetUp reseeds: a fresh form shows the
    // second row as waiting for confirmation, the status-50 suffix.
    frmSelectVerlage again;
    again.Form_Activate();
    EXPECT_EQ(again.lblVerlag(1)->text(), QStringLiteral("Verlag Zwei (Bestätigung steht aus)"));
}

struct RefusalCase {
    const char* name;
    // With 1 the first registration goes through and the second is refused; with 2 both scripts
    // are queued but only one request is made.
    int refused; // how many of otto's two registrations the server refuses
};

class SelectRefusalTest : public SelectTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SelectRefusalTest, OnlyAcceptedRegistrationsAreConfirmed)
{
    // In the seed this user has two registrable publishers, giving the two rows asserted below.
    loginAs(QStringLiteral("otto"), QStringLiteral("geheim"));
    frmSelectVerlage w;
    w.Form_Activate();
    ASSERT_EQ(w.rowCount(), 2);
    // The first registration answers as the server does, the others are refused.
    if (GetParam().refused < 2)
        server().scriptNext(QStringLiteral("10"), QStringLiteral("delay"), QString(), 200, 0);
    // Scripts are consumed in order: for 1 refused the queue is the pass-through delay and then
    // one "id_error"; for 2 it is two "id_error" answers, the second never used.
    for (int i = 0; i < GetParam().refused; ++i)
        server().scriptNext(QStringLiteral("10"), QStringLiteral("keyword"), QStringLiteral("id_error"));
    w.cmdSend_Click();
    // A refused answer logs the user out: the row after it goes without a name.
    EXPECT_EQ(requestsOfKind(10).size(), GetParam().refused == 2 ? 1 : 2);
    // When every registration is refused no confirmation appears; otherwise the last box confirms
    // only the accepted publisher, Verlag Eins.
    const QStringList titles = boxTitles();
    if (GetParam().refused == 2) {
        EXPECT_FALSE(titles.contains(QStringLiteral("Bestätigung")));
    } else {
        ASSERT_TRUE(titles.contains(QStringLiteral("Bestätigung")));
        const QString text = prompt->shown().last().text;
        EXPECT_TRUE(text.contains(QStringLiteral("Verlag Eins"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Verlag Zwei"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("folgendem Herausgeber angemeldet")));
    }
}

INSTANTIATE_TEST_SUITE_P(Refused, SelectRefusalTest,
                         ::testing::Values(RefusalCase {"OneOfTwo", 1}, RefusalCase {"All", 2}),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// No login was set, so the form skips all status requests and marks the row as not registered;
// send opens the login form instead of sending a registration or a kind-13 request.
TEST_F(SelectTest, WithoutNameOrCustomerNumberTheSendButtonAsksForTheLogin)
{
    frmSelectVerlage w;
    w.Form_Activate();
    EXPECT_TRUE(requestsOfKind(9).isEmpty());
    EXPECT_EQ(w.markerColour(0), 0x8080FF);
    w.cmdSend_Click();
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmLogin")});
    EXPECT_TRUE(requestsOfKind(10).isEmpty());
    EXPECT_TRUE(requestsOfKind(13).isEmpty());
    EXPECT_FALSE(boxTitles().contains(QStringLiteral("Bestätigung")));
}

TEST_F(SelectTest, ConnectionErrorWhileRegisteringClosesTheWindowWithoutCrash)
{
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    // A QPointer goes null if the form deletes itself after the failure, so the checks below and
    // the final delete work either way.
    QPointer<frmSelectVerlage> w = new frmSelectVerlage;
    w->Form_Activate();
    // Port 1 on the local host refuses the connection, so the registration request fails with an
    // "Internet-Fehler" box and no confirmation.
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    w->cmdSend_Click();
    flushDeletes();
    EXPECT_FALSE(w && w->isVisible());
    EXPECT_TRUE(boxTitles().contains(QStringLiteral("Internet-Fehler")));
    EXPECT_FALSE(boxTitles().contains(QStringLiteral("Bestätigung")));
    delete w;
}

// Shown by the real loop: the publisher list does not come in time; one box
// tells it and the window closes itself.
TEST_F(SelectTest, PublisherListTimingOutClosesTheWindowAfterOneBox)
{
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    // The list answer is held back 2500 ms; the single "Keine Antwort" box shows the form stops
    // waiting before that.
    server().scriptNext(QStringLiteral("15"), QStringLiteral("delay"), QString(), 200, 2500);
    bool watchdogFired = false;
    QPointer<frmSelectVerlage> w = new frmSelectVerlage;
    // ShowModal runs this loop instead; the 15 s timer ends it only if the form never closes
    // itself, which the watchdog flag reports.
    modal.then([&](QDialog& d) {
        QTimer::singleShot(15000, &d, [&] {
            watchdogFired = true;
            d.done(QDialog::Rejected);
        });
        return d.exec();
    });
    w->ShowModal();
    EXPECT_FALSE(watchdogFired) << "the window did not close itself";
    // The form must close, not delete itself, so it still exists and can be checked for
    // visibility.
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxTitles(), QStringList {QStringLiteral("Keine Antwort")});
    EXPECT_TRUE(requestsOfKind(9).isEmpty());
    delete w;
}

// Enter or a second click while the registration waits for its answer: the
// window stays with its run until the answer came, shown by the real loop.
TEST_F(SelectTest, SendPressedAgainWhileTheRegistrationWaitsKeepsTheWindowOpen)
{
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    // The registration answer is held back 1500 ms, so the second press 400 ms after the first
    // lands while the first still waits.
    server().scriptNext(QStringLiteral("10"), QStringLiteral("delay"), QString(), 200, 1500);
    bool openAfterSecondPress = false;
    bool secondPressed = false;
    bool watchdogFired = false;
    QPointer<frmSelectVerlage> w = new frmSelectVerlage;
    modal.then([&](QDialog& d) {
        auto* s = qobject_cast<frmSelectVerlage*>(&d);
        // Polls every 5 ms until the form is visible with send enabled, meaning the list has
        // loaded, then stops so the first press happens once only.
        auto* ready = new QTimer(&d);
        ready->setInterval(5);
        QObject::connect(ready, &QTimer::timeout, &d, [&, s, ready] {
            if (!s->isVisible() || !s->cmdSend()->isEnabled())
                return;
            ready->stop();
            // Pressed again while the first press still waits for its answer.
            QTimer::singleShot(400, s, [&, s] {
                secondPressed = true;
                s->cmdSend()->click();
                // Read directly after the second click returns; false would mean that press closed
                // the window under the pending registration.
                openAfterSecondPress = s->isVisible();
            });
            s->cmdSend()->click();
        });
        ready->start();
        // Ends the loop after 20 s if nothing else does, setting the flag the first expectation
        // checks.
        QTimer::singleShot(20000, &d, [&] {
            watchdogFired = true;
            d.show();
            d.done(QDialog::Rejected);
        });
        return d.exec();
    });
    w->ShowModal();
    flushDeletes();
    EXPECT_FALSE(watchdogFired) << "the modal loop did not end by itself";
    EXPECT_TRUE(secondPressed);
    EXPECT_TRUE(openAfterSecondPress) << "the window went while its registration still waited";
    // The second press sends nothing: one registration request and one confirmation box in total.
    EXPECT_EQ(requestsOfKind(10).size(), 1);
    EXPECT_EQ(boxTitles(), QStringList {QStringLiteral("Bestätigung")});
    delete w;
}

TEST_F(SelectTest, HoverOverAnUnknownPublisherEmptiesTheInfo)
{
    loginAs(QStringLiteral("anna"), FormsServerProcess::annaPassword());
    frmSelectVerlage w;
    w.Form_Activate();
    // Hovering row 1 fills the first info label from the table entry of publisher 2: its name,
    // then CRLF-separated details.
    w.lblVerlag_MouseMove(1);
    EXPECT_TRUE(w.lblInfo(0)->text().startsWith(QStringLiteral("Verlag Zwei\r\n")));
    // With publisher 2 gone from the table the next hover finds no entry, and both info labels
    // must end up empty.
    Verlage = {VerlagRecord()};
    w.lblVerlag_MouseMove(1);
    EXPECT_TRUE(w.lblInfo(0)->text().isEmpty());
    EXPECT_TRUE(w.lblInfo(1)->text().isEmpty());
}

} // namespace
} // namespace fvtest::frm_select_verlage_test
