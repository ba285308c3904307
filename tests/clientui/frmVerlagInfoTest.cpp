// The publisher details window: the address rule, the details answer, the table update.
#include "ClientFixture.h"

#include "clientui/frmVerlagInfo.h"
#include "datastore/ServerAddressWrite.h"

#include "support/CasePrinter.h"
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

namespace fvtest::frm_verlag_info_test {
namespace {

// An address, whether it counts as one plain mail address, and the web link derived from it.
struct AddressCase {
    const char* address;
    bool plain;
    const char* link;
};

class VerlagInfoAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(VerlagInfoAddress, MailButtonAndLinkNeedOnePlainAddress)
{
    const QString a = QString::fromUtf8(GetParam().address);
    EXPECT_EQ(frmVerlagInfo::PlainMailAddress(a), GetParam().plain);
    EXPECT_EQ(frmVerlagInfo::WebLink(a), QString::fromUtf8(GetParam().link));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, VerlagInfoAddress,
    ::testing::Values(AddressCase {"info@Verlag-Eins.DE", true, "www.verlag-eins.de"},
                      AddressCase {"a@b@verlag.de", false, ""},
                      AddressCase {"info@verlag.de?cc=x@evil.example", false, ""},
                      AddressCase {"info@verlag.de\r\nBcc: x@evil.example", false, ""},
                      AddressCase {"in fo@verlag.de", false, ""}, AddressCase {"info@verlag.de,x@y.de", false, ""},
                      AddressCase {"info@localhost", true, ""}, AddressCase {"info@-bad.de", true, ""},
                      AddressCase {"@verlag.de", false, ""}, AddressCase {"", false, ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.address); });

TEST(VerlagInfoLogo, WideLogoIsFittedKeepingItsProportions)
{
    // A 290x66 logo is halved to 145x33 so its width fits 145; a 145x40 logo already fits and
    // keeps its size.
    EXPECT_EQ(frmVerlagInfo::FittedLogoSize(QSize(290, 66), 15.0), QSize(145, 33));
    EXPECT_EQ(frmVerlagInfo::FittedLogoSize(QSize(145, 40), 15.0), QSize(145, 40));
}

// Publisher 1 is the one shown, and it sits at index 1 behind a default record, so the details
// answer must update that existing entry.
class VerlagInfoTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        IssuerVerlagId = QStringLiteral("1");
        VerlagRecord zero;
        VerlagRecord one;
        one.VerlagID = 1;
        one.Name1 = QStringLiteral("Alt");
        Verlage = {zero, one};
    }
    void TearDown() override
    {
        Verlage.clear();
        IssuerVerlagId.clear();
        ClientTest::TearDown();
    }
    void scriptDetails(const QString& data)
    {
        server().scriptNext(QStringLiteral("2"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(2) + QLatin1Char(';') + data);
    }
    ScriptedShowModal modal;
};

TEST_F(VerlagInfoTest, DetailsFillTheLabelsAndTheExistingEntry)
{
    // Semicolon-separated fields: the name is trimmed for its label, postcode and city share label
    // 4, street and number label 5, the first and third phone fields get "(Telefon)" and "(Fax)",
    // and the leading digits of "42abc" give Extra1 42.
    scriptDetails(QStringLiteral("1; Verlag Eins ;Zusatz;Abteilung;Weg;3;10115;Berlin;Info@Verlag-Eins.DE;x;030 1;030 2;"
                                 "030 3;030 4;Ein Hinweis;42abc"));
    frmVerlagInfo w;
    // The second activation must not ask again: only one kind-2 request is sent.
    w.Form_Activate();
    w.Form_Activate();
    EXPECT_EQ(requestsOfKind(2).size(), 1);
    EXPECT_EQ(w.lblAdr(0)->text(), QStringLiteral("Verlag Eins"));
    EXPECT_EQ(w.lblAdr(4)->text(), QStringLiteral("10115 Berlin"));
    EXPECT_EQ(w.lblAdr(5)->text(), QStringLiteral("Weg 3"));
    EXPECT_EQ(w.lblAdr(7)->text(), QStringLiteral("030 1   (Telefon)"));
    EXPECT_EQ(w.lblAdr(8)->text(), QStringLiteral("030 3   (Fax)"));
    EXPECT_EQ(w.lblAdr(9)->text(), QStringLiteral("030 4"));
    EXPECT_EQ(w.lblAdr(11)->text(), QStringLiteral("Ein Hinweis"));
    EXPECT_EQ(w.lblAdr(12)->text(), QStringLiteral("www.verlag-eins.de"));
    EXPECT_TRUE(w.cmdMail()->isEnabled());
    ASSERT_EQ(Verlage.size(), 2);
    EXPECT_EQ(Verlage[1].Name1, QStringLiteral("Verlag Eins"));
    // The second phone field is only stored, not shown; the note field is stored as WebAddress.
    EXPECT_EQ(Verlage[1].PhoneSales, QStringLiteral("030 2"));
    EXPECT_EQ(Verlage[1].WebAddress, QStringLiteral("Ein Hinweis"));
    EXPECT_EQ(Verlage[1].Extra1, 42);

    // Records the URLs the form opens instead of starting programs.
    RecordingShell shell;
    w.cmdMail_Click();
    ASSERT_EQ(shell.urls.size(), 1);
    const QUrl mail = shell.urls.first();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("Info@Verlag-Eins.DE"));
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("Subject")), QStringLiteral("Nachricht aus ") + ProgramName);
    w.lblAdr_DblClick(12);
    ASSERT_EQ(shell.urls.size(), 2);
    EXPECT_EQ(shell.urls.last().toString(), QStringLiteral("http://www.verlag-eins.de"));
}

TEST_F(VerlagInfoTest, MailButtonWithoutAMailProgram_NamesTheAddressToWriteTo)
{
    scriptDetails(QStringLiteral("1;Verlag Eins;;;;;;;info@verlag-eins.de"));
    frmVerlagInfo w;
    w.Form_Activate();
    RecordingShell shell;
    // The shell reports failure, so the form must show one box with the shell's failure text and
    // the address to write to.
    shell.succeed = false;
    ScriptedPrompt prompt;
    w.cmdMail_Click();
    EXPECT_EQ(shell.urls.size(), 1);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden.\r\n\r\n") + shell.failure
                  + QStringLiteral("\r\n\r\nBitte schreiben Sie mit Ihrem E-Mail-Programm an info@verlag-eins.de."));
}

TEST_F(VerlagInfoTest, UnknownPublisherLeavesTheTableAlone)
{
    // Publisher 9 is not in the table: the labels still fill, the address with two "@" disables
    // mail and gives no link, and the table stays as it was.
    scriptDetails(QStringLiteral("9;Fremd;;;;;;;a@b@c.de"));
    const QList<VerlagRecord> before = Verlage;
    frmVerlagInfo w;
    w.Form_Activate();
    EXPECT_EQ(w.lblAdr(1)->text(), QStringLiteral("Fremd"));
    EXPECT_FALSE(w.cmdMail()->isEnabled());
    EXPECT_TRUE(w.lblAdr(12)->text().isEmpty());
    EXPECT_EQ(Verlage, before);
}

TEST_F(VerlagInfoTest, ServerDownGivesOneRequestPerShowing)
{
    // The unreachable server makes the first activation fail; the second, if the window still
    // exists, must not add another box.
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    QPointer<frmVerlagInfo> w = new frmVerlagInfo;
    w->Form_Activate();
    if (w)
        w->Form_Activate();
    flushDeletes();
    EXPECT_EQ(prompt->shown().size(), 1);
    delete w;
}

// --- shown modally as the menus show it, the server not answering in time ---------------

struct TimeOutCase {
    const char* name;
    bool stored; ///< the window was filled from the publisher table first
    bool stays;  ///< it stays open and says that the refresh failed
};

class VerlagInfoTimeOut : public ClientTest, public ::testing::WithParamInterface<TimeOutCase> {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        IssuerVerlagId = QStringLiteral("1");
        // The details answer is held back 2500 ms so the form gives up waiting and shows "Keine
        // Antwort".
        SystemData.Add(QVariant::fromValue(qint16(1)), 31);
        server().scriptNext(QStringLiteral("2"), QStringLiteral("delay"), QString(), 200, 2500);
    }
    void TearDown() override
    {
        IssuerVerlagId.clear();
        ClientTest::TearDown();
    }
};

TEST_P(VerlagInfoTimeOut, StoredDetailsStayWithANoteAnEmptyWindowCloses)
{
    const TimeOutCase& c = GetParam();
    QPointer<frmVerlagInfo> w = new frmVerlagInfo;
    if (c.stored) {
        VerlagRecord v;
        v.VerlagID = 1;
        v.Name1 = QStringLiteral("Verlag Eins");
        v.EMail = QStringLiteral("info@verlag-eins.de");
        // Fills the labels as from a table entry before the window is shown, so the timeout has
        // stored details to keep.
        w->FillFromRecord(v);
    }
    bool visibleAfter = false;
    bool noteShown = false;
    QString name;
    // Looked at once the failure was told and the activation is over; then the user closes it.
    auto* look = new QTimer;
    look->setInterval(20);
    int boxSeenAt = -1;
    int ticks = 0;
    QObject::connect(look, &QTimer::timeout, [&] {
        ++ticks;
        if (boxSeenAt < 0 && !prompt->shown().isEmpty())
            boxSeenAt = ticks;
        if (boxSeenAt < 0 || ticks < boxSeenAt + 15)
            return;
        look->stop();
        visibleAfter = w && w->isVisible();
        if (w) {
            auto* note = w->findChild<QLabel*>(QStringLiteral("lblRefreshFailed"));
            noteShown = note && note->isVisible();
            name = w->lblAdr(0)->text();
            w->hide();
        }
    });
    look->start();
    // Hides the window after 15 s if the loop never ends, setting the flag checked below.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool fired = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        fired = true;
        if (w)
            w->hide();
    });
    watchdog.start(15000);
    w->ShowModal();
    // The poll timer has no parent, so it is deleted by hand.
    delete look;
    EXPECT_FALSE(fired) << "the modal loop did not end";
    // One failure, one box.
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Keine Antwort"));
    // Stored details keep the window open with the refresh-failed note; an empty window closes.
    EXPECT_EQ(visibleAfter, c.stays);
    EXPECT_EQ(noteShown, c.stays);
    if (c.stays) {
        EXPECT_EQ(name, QStringLiteral("Verlag Eins"));
    }
    delete w.data();
}

INSTANTIATE_TEST_SUITE_P(Showings, VerlagInfoTimeOut,
                         ::testing::ValuesIn(std::vector<TimeOutCase> {
                             {"StoredDetails", true, true},
                             {"NothingToShow", false, false},
                         }),
                         fvtest::CaseName {});

} // namespace
} // namespace fvtest::frm_verlag_info_test
