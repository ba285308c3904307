// The login dialog against the test forms server.
#include "ClientFixture.h"
#include "datastore/ServerAddressWrite.h"
#include "server/LoginValuesWrite.h"

#include "clientui/LoginState.h"
#include "clientui/frmLogin.h"
#include "datastore/PasswordHash.h"
#include "datastore/StoreTables.h"
#include "platform/ui/WindowFit.h"
#include "settings/frmSetup.h"
#include "startup/Processes.h"
#include "startup/modMain.h"
#include "support/ScreenSize.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "support/CasePrinter.h"
#include "support/StartStandIns.h"

#include <optional>

namespace fvtest::frm_login_test {
namespace {

// Fixture that opens frmLogin through a scripted modal show and reads the login state afterwards;
// the server, prompt, login, keyring, clock and loginSurface members it uses come from ClientTest.
class LoginTest : public ClientTest {
protected:
    /// Opens the dialog modally; `drive` plays the user.
    bool runDialog(const std::function<void(frmLogin&)>& drive, bool confirm = false, bool local = false)
    {
        // When the dialog goes modal, this callback runs: it makes the dialog visible, hands it to
        // the driver and returns 0 as the modal result, so every click in the driver happens
        // before ShowIfUsefull returns.
        ScriptedShowModal modal;
        modal.then([&](QDialog& d) {
            // The cast holds only because the frmLogin created below is the one dialog shown
            // modally while `modal` lives.
            auto& dialog = static_cast<frmLogin&>(d);
            dialog.show();
            drive(dialog);
            return 0;
        });
        // The QPointer turns null if the dialog deletes itself while it is driven, so Result is
        // read only from a live dialog and the delete below is then a delete of nullptr, which
        // does nothing.
        QPointer<frmLogin> dialog = new frmLogin;
        dialog->SetConfirmationMessage(confirm);
        dialog->LokaleAnmeldung(local);
        // Confirmation and local mode must be set before this call, which decides whether the
        // dialog is shown at all; with a login that still holds, LoggedInUser expects no modal
        // show and a true Result.
        dialog->ShowIfUsefull();
        const bool result = dialog && dialog->Result();
        delete dialog.data();
        return result;
    }
    // Fills both fields without sending; the user name goes in as edit text, so it need not match
    // an entry of the combo box.
    static void type(frmLogin& d, const QString& name, const QString& password)
    {
        d.cmbUserName()->setEditText(name);
        d.txPassword()->setText(password);
    }
    // The returned driver captures name and password by value, so it stays usable after this call
    // returns and can be handed to runDialog or called directly on a dialog.
    static std::function<void(frmLogin&)> send(const QString& name, const QString& password)
    {
        return [name, password](frmLogin& d) {
            type(d, name, password);
            d.cmdSend()->click();
        };
    }
    // Queues the raw body of the next kind-3 answer as the expected answer token, a semicolon and
    // the status; for status 20 that is the token followed by ";20". Only the next kind-3 request
    // gets this answer.
    void scriptStatus(int status)
    {
        server().scriptNext(QStringLiteral("3"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(3) + QStringLiteral(";") + QString::number(status));
    }
    // A set user name alone does not count: the login timer must run as well, which a refused or
    // aborted login leaves off.
    bool loggedIn() const { return !modDefinitions::LoginUserName.isEmpty() && login->timerLogin()->isActive(); }
};

// One row per scripted server status: confirm goes to SetConfirmationMessage, result is the
// expected dialog result, kind6 whether a kind-6 request follows, boxes the number of message
// boxes, and the two flags the blocks expected afterwards.
struct StatusCase {
    int status;
    bool confirm;
    bool result;
    bool kind6;
    bool loggedIn;
    int boxes;
    bool useBlocked;
    bool purchaseBlocked;
};

class LoginStatusTest : public LoginTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(LoginStatusTest, StatusDecidesTheLogin)
{
    const StatusCase c = GetParam();
    // The answer is queued before the dialog opens, because the kind-3 request goes out during the
    // driver's click.
    scriptStatus(c.status);
    const bool result = runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword()), c.confirm);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(requestsOfKind(3).size(), 1);
    // In every row kind6 equals result: only an accepted login is followed by the kind-6 request.
    EXPECT_EQ(requestsOfKind(6).size(), c.kind6 ? 1 : 0);
    EXPECT_EQ(loggedIn(), c.loggedIn);
    EXPECT_EQ(login->lblLoginStatus()->text(), c.loggedIn ? QStringLiteral("Login aktiv") : QStringLiteral("Login inaktiv"));
    // On a wrong count the shown texts are joined into the failure message so the extra or missing
    // box can be read from the log.
    EXPECT_EQ(prompt->shown().size(), c.boxes) << prompt->texts().join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(modDefinitions::UseBlocked(), c.useBlocked);
    EXPECT_EQ(modDefinitions::PurchaseBlocked(), c.purchaseBlocked);
    // With confirmation and success one of the boxes is the success message; the two status-150
    // rows differ by exactly this box, 0 without and 1 with confirmation.
    if (c.confirm && c.result) {
        EXPECT_TRUE(prompt->texts().contains(QStringLiteral("Sie haben sich erfolgreich angemeldet.")));
    }
    if (c.kind6) {
        // The customer data are stored: name shown, users file written, log 50.
        const qint32 row = modFileOperations::FindOrAddUser(501);
        EXPECT_EQ(Users().at(row).LastName, QStringLiteral("Muster"));
        // StatusValue2 follows the purchase block: status 70 leaves purchase blocked and stores
        // -1, statuses 100 and 150 store 0.
        EXPECT_EQ(Users().at(row).StatusValue2, c.purchaseBlocked ? -1 : 0);
        EXPECT_TRUE(QFile::exists(modFileOperations::UsersFile()));
        EXPECT_TRUE(logHas(50));
    } else {
        // The log viewer tells a refused login from one that went through.
        const QStringList shown = logShown(51);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.at(0).endsWith(QStringLiteral(" fehlgeschlagen"))) << shown.at(0).toStdString();
    }
}

// Traced through the rows: statuses 10, 20 and 50 are refused with one box and both blocks set; 70
// is accepted with one box, use unblocked but purchase still blocked; 100 and 150 are accepted
// without a box. The name uses status and confirm because status 150 appears twice.
INSTANTIATE_TEST_SUITE_P(Login, LoginStatusTest,
                         ::testing::Values(StatusCase{10, false, false, false, false, 1, true, true},
                                           StatusCase{20, false, false, false, false, 1, true, true},
                                           StatusCase{50, true, false, false, false, 1, true, true},
                                           StatusCase{70, false, true, true, true, 1, false, true},
                                           StatusCase{100, false, true, true, true, 0, false, false},
                                           StatusCase{150, false, true, true, true, 0, false, false},
                                           StatusCase{150, true, true, true, true, 1, false, false}),
    [](const auto& info) { return fvtest::nameFrom(info, "status", info.param.status, "confirm", info.param.confirm); });

// No answer is scripted here, so the test server's default answer for kind 3 accepts anna.
TEST_F(LoginTest, ServerLoginSendsEncodedValuesAndShowsTheName)
{
    // "&", "#", "%", a blank, "+" and "ü" in the password.
    EXPECT_TRUE(runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword())));
    // value(0) on an empty request list yields an empty object, so a missing request makes the
    // checks fail instead of crashing.
    const QJsonObject params = requestsOfKind(3).value(0).value(QStringLiteral("params")).toObject();
    // The password arrives unchanged at the server, so each special character named above survives
    // the encoding and decoding.
    EXPECT_EQ(params.value(QStringLiteral("Password")).toString(), FormsServerProcess::annaPassword());
    EXPECT_EQ(params.value(QStringLiteral("Username")).toString(), QStringLiteral("anna"));
    // The label shows first name, then last name; the saved-user combo item shows them the other
    // way round.
    EXPECT_EQ(login->lblUserName()->text(), QStringLiteral("Anna Muster"));
    EXPECT_EQ(CurrentUserID(), 501);
    // Not saved: no name, no password, no keyring entry.
    const qint32 row = modFileOperations::FindOrAddUser(501);
    EXPECT_TRUE(Users().at(row).UserName.isEmpty());
    EXPECT_TRUE(keyring->entries.isEmpty());
}

// The settings dialog's permissions decide what the login tells the server.
TEST_F(LoginTest, LoginCarriesOnlyTheFactsTheSettingsAllow)
{
    // Held in an optional so reset can end the viewer facts right after the login, before the
    // assertions read the request.
    std::optional<fvtest::SupportInfoFacts> viewer(std::in_place, QStringLiteral("PDF-Viewer;DEU;1.0"));
    {
        // The settings dialog lives in its own scope and is destroyed before the login dialog
        // opens.
        frmSetup dialog;
        // The two unchecked permissions are those the assertions below expect to empty fields 1
        // and 4 of the version string.
        dialog.chkErlaubnis[1]->setChecked(false);
        dialog.chkErlaubnis[4]->setChecked(false);
        // The tests' short web time-out lies below the dialog's range, which
        // saving would report.
        dialog.txSetup[1]->setText(QStringLiteral("30"));
        // Saving must be accepted; otherwise the permissions were not stored and the rest of the
        // test would check nothing.
        dialog.cmdSave->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword())));
    viewer.reset();
    const QJsonObject params = requestsOfKind(3).value(0).value(QStringLiteral("params")).toObject();
    // The version value is five fields joined by '|': support info, viewer, Windows version, an
    // empty field and the installation path.
    const QStringList sent = params.value(QStringLiteral("Version")).toString().split(QLatin1Char('|'));
    ASSERT_EQ(sent.size(), 5) << params.value(QStringLiteral("Version")).toString().toStdString();
    EXPECT_EQ(sent.at(0), modMain::SupportInfoValues().at(0));
    EXPECT_TRUE(sent.at(1).isEmpty()) << "the viewer was not allowed";
    EXPECT_EQ(sent.at(2), Processes::GetWindowsVersion());
    EXPECT_TRUE(sent.at(3).isEmpty());
    EXPECT_TRUE(sent.at(4).isEmpty()) << "the installation path was not allowed";
}

// The users file keeps only a hash that PasswordHash::verify accepts, while the keyring hands back
// the plain password for user 501.
TEST_F(LoginTest, SaveBoxKeepsTheHashInTheFileAndThePasswordInTheKeyring)
{
    EXPECT_TRUE(runDialog([](frmLogin& d) {
        type(d, QStringLiteral("anna"), FormsServerProcess::annaPassword());
        d.chkSaveUsername()->setChecked(true);
        d.cmdSend()->click();
    }));
    const qint32 row = modFileOperations::FindUserByName(Users(), QStringLiteral("anna"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(PasswordHash::verify(FormsServerProcess::annaPassword(), Users().at(row).Password));
    EXPECT_EQ(modFileOperations::StoredLoginPassword(501), FormsServerProcess::annaPassword());
    EXPECT_TRUE(Users().at(row).Role.isEmpty());
    EXPECT_TRUE(Users().at(row).CustomerKey.isEmpty());
    // The saved date is converted back from its OLE form and must equal the fixture clock's
    // current time.
    EXPECT_EQ(BinaryRecord::fromOleDate(Users().at(row).Date1), clock->clock().now());
}

TEST_F(LoginTest, WithoutKeyringTheLoginStillSucceeds)
{
    // With the keyring unavailable the save box still saves the user, but no password can be kept.
    keyring->available = false;
    EXPECT_TRUE(runDialog([](frmLogin& d) {
        type(d, QStringLiteral("anna"), FormsServerProcess::annaPassword());
        d.chkSaveUsername()->setChecked(true);
        d.cmdSend()->click();
    }));
    EXPECT_TRUE(loggedIn());
    EXPECT_TRUE(keyring->entries.isEmpty());
    // Chosen later, the user's password box stays empty.
    runDialog([](frmLogin& d) {
        ASSERT_EQ(d.cmbUserName()->count(), 1);
        // Emitting activated plays the mouse choice of the first entry, which fills the fields
        // without sending.
        Q_EMIT d.cmbUserName()->activated(0);
        EXPECT_TRUE(d.txPassword()->text().isEmpty());
    });
}

TEST_F(LoginTest, RefusedAccountOfASavedUserIsStoredAsRefused)
{
    // Saves anna as a known user first, so the refusal has a stored row to be written into.
    saveUser(501, QStringLiteral("anna"), FormsServerProcess::annaPassword());
    scriptStatus(20);
    EXPECT_FALSE(runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword())));
    const qint32 row = modFileOperations::FindUserByName(Users(), QStringLiteral("anna"));
    // The refused status 20 is stored in the saved row, with -1 in both status values.
    EXPECT_EQ(Users().at(row).AccountStatus, 20);
    EXPECT_EQ(Users().at(row).StatusValue1, -1);
    EXPECT_EQ(Users().at(row).StatusValue2, -1);
    // The next local login of that user is refused too.
    StoreTables::SetUsersForTest({});
    modFileOperations::LoadUserData();
    // The old prompt is destroyed before the new one is created, so the two never exist at once
    // and the new one counts only later boxes.
    prompt.reset();
    prompt = std::make_unique<ScriptedPrompt>();
    // The third argument selects the local login, which must refuse anna from the stored status
    // alone.
    EXPECT_FALSE(runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword()), false, true));
    EXPECT_FALSE(loggedIn());
}

// The default server answer refuses "falsch"; each refusal counts down the attempts, and the third
// closes the dialog from inside the driver.
TEST_F(LoginTest, ThreeWrongPasswordsCloseTheDialogAndTheMessageSaysWhatHolds)
{
    const bool result = runDialog([](frmLogin& d) {
        for (int i = 0; i < 3; ++i) {
            type(d, QStringLiteral("anna"), QStringLiteral("falsch"));
            d.cmdSend()->click();
        }
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(result);
    const QStringList texts = prompt->texts();
    ASSERT_EQ(texts.size(), 3);
    // After the first and second refusal the box names 2 and then 1 remaining attempts.
    EXPECT_TRUE(texts.at(0).contains(QStringLiteral("Sie haben noch 2 Versuche")));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("Sie haben noch 1 Versuche")));
    // The attempts hold per opening: the message promises no lock that the
    // next opening would not keep.
    EXPECT_FALSE(texts.at(2).contains(QStringLiteral("keine weiteren Anmeldungen")));
    EXPECT_TRUE(texts.at(2).contains(QStringLiteral("Das Anmeldefenster wird geschlossen.")));
    // No wrong attempt may lead to the kind-6 request, and at least one log-51 entry must be
    // written.
    EXPECT_TRUE(requestsOfKind(6).isEmpty());
    EXPECT_TRUE(logHas(51));
    // A fresh opening with the right password succeeds, so the three failures did not carry over.
    EXPECT_TRUE(runDialog(send(QStringLiteral("anna"), FormsServerProcess::annaPassword())));
    EXPECT_TRUE(loggedIn());
}

// Failure row: the name is used by CaseName for the test name, and box is the title of the one
// message box expected.
struct TransferFailureCase {
    const char* name;
    // true delays the server's answer, false points the client at an address where nothing listens
    bool timeOut; ///< the server holds the answer past the time-out, else nothing listens
    const char* box;
};

class LoginTransferFailure : public LoginTest, public ::testing::WithParamInterface<TransferFailureCase> {};

// Shown by the real loop: the user types and sends, the server cannot be
// reached, one box says so and the dialog closes itself; nobody is logged in.
TEST_P(LoginTransferFailure, OneBoxAndTheDialogClosesItself)
{
    const TransferFailureCase& c = GetParam();
    // In the time-out case SystemData entry 31 is set and the server delays its kind-3 answer;
    // otherwise the server address is changed.
    if (c.timeOut) {
        SystemData.Add(QVariant::fromValue(qint16(1)), 31);
        server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 2500);
    } else {
        // Port 1 on the loopback address: the connection fails at once.
        modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    }
    // This dialog runs through its own ShowModal, so the failure path goes through the dialog's
    // real modal loop.
    frmLogin dialog;
    // With a zero delay the driver runs once the modal loop is running; the visibility check keeps
    // it from typing into a dialog that was never shown.
    QTimer::singleShot(0, &dialog, [&] {
        if (dialog.isVisible())
            send(QStringLiteral("anna"), QStringLiteral("x"))(dialog);
    });
    bool fired = false;
    // If the dialog does not close itself within 15 seconds, the watchdog hides it so ShowModal
    // returns and the test fails on `fired` instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        fired = true;
        dialog.hide();
    });
    watchdog.start(15000);
    dialog.ShowModal();
    EXPECT_FALSE(fired) << "the dialog did not close itself";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result());
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QString::fromUtf8(c.box));
    const QStringList shown = logShown(51);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).endsWith(QStringLiteral(" fehlgeschlagen"))) << shown.at(0).toStdString();
    EXPECT_FALSE(loggedIn());
}

INSTANTIATE_TEST_SUITE_P(Failures, LoginTransferFailure,
                         ::testing::ValuesIn(std::vector<TransferFailureCase> {
                             {"NothingListens", false, "Internet-Fehler"},
                             {"NoAnswerInTime", true, "Keine Antwort"},
                         }),
                         fvtest::CaseName {});

// The kind-3 answer is held back by the server while the abort is clicked 300 ms into the wait.
TEST_F(LoginTest, AbortWhileTheServerIsAskedEndsTheLogin)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 3000);
    QElapsedTimer elapsed;
    elapsed.start();
    const bool result = runDialog([](frmLogin& d) {
        // The abort is scheduled before the send, because sending does not return until the wait
        // ends.
        QTimer::singleShot(300, &d, [&d] { d.cmdAbort()->click(); });
        send(QStringLiteral("anna"), FormsServerProcess::annaPassword())(d);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(result);
    // Under 2500 ms shows the abort ended the wait instead of the delayed answer ending it; no box
    // is shown and a log-51 entry is written.
    EXPECT_LT(elapsed.elapsed(), 2500);
    EXPECT_FALSE(loggedIn());
    EXPECT_TRUE(prompt->shown().isEmpty());
    EXPECT_TRUE(logHas(51));
}

// Compares the header band before sending with its state 300 ms into the server's delayed answer,
// then aborts.
TEST_F(LoginTest, HeaderBandKeepsItsHeightWhileTheServerIsAsked)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 3000);
    bool checked = false;
    runDialog([&checked](frmLogin& d) {
        // Lets the pending layout settle, so the measured height and position are the shown ones.
        QCoreApplication::processEvents();
        const int header = d.lblHeader()->height();
        const int below = d.lblAnmeldung()->y();
        QTimer::singleShot(300, &d, [&d, &checked, header, below] {
            checked = true;
            EXPECT_FALSE(d.frmInput()->isVisible()) << "the inputs hide while the server is asked";
            EXPECT_EQ(d.lblHeader()->height(), header);
            EXPECT_EQ(d.lblAnmeldung()->y(), below);
            d.cmdAbort()->click();
        });
        send(QStringLiteral("anna"), FormsServerProcess::annaPassword())(d);
    });
    // Fails if the check inside the wait never ran, for example when the send returned before the
    // timer fired.
    EXPECT_TRUE(checked);
}

class LoginTextsTest : public LoginTest, public ::testing::WithParamInterface<bool> {};

// Wrapped texts get the height their width needs: the window may not cut a
// line off or let two paragraphs overlap, for the server's texts and for the
// local login's.
TEST_P(LoginTextsTest, EveryWrappedTextIsShownWhole)
{
    // The local login needs a saved user; its texts are then checked as well as the server
    // login's.
    const bool local = GetParam();
    if (local)
        saveUser(501, QStringLiteral("anna"), QStringLiteral("Richtig 1&"));
    int checkedLabels = 0;
    runDialog(
        [&checkedLabels](frmLogin& d) {
            QCoreApplication::processEvents();
            // Only visible, word-wrapping, non-empty labels are checked, each needing at least the
            // height its width asks for.
            for (QLabel* label : d.findChildren<QLabel*>()) {
                if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
                    continue;
                ++checkedLabels;
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().left(40).toStdString();
            }
            d.cmdAbort()->click();
        },
        false, local);
    // At least two labels must be checked, so the test cannot pass with nothing measured.
    EXPECT_GE(checkedLabels, 2);
}

// On the first start's screen Qt's own first size (two thirds of the screen
// at most) cut the texts off; the dialog takes the height they need.
TEST_P(LoginTextsTest, OnASmallScreenTheWrappedTextsStillFit)
{
    const bool local = GetParam();
    frmLogin dialog;
    dialog.LokaleAnmeldung(local);
    // A 952 by 620 screen area; the computed window size must fit into it in both directions.
    const QSize available(952, 620);
    const QSize size = platform::neededWindowSize(dialog, available);
    EXPECT_LE(size.width(), available.width());
    EXPECT_LE(size.height(), available.height());
    // The dialog is sized to the computed size before showing, so the labels are measured at that
    // size.
    dialog.resize(size);
    dialog.show();
    QCoreApplication::processEvents();
    int checkedLabels = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
            continue;
        ++checkedLabels;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
    }
    EXPECT_GE(checkedLabels, 2);
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(Login, LoginTextsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Local" : "Server"; });

// Opened without a parent, the dialog stands over the window the user works in.
// Without a parent the dialog stands over the window the user works in; at
// the start, before any window is up, in the middle of the screen and whole
// on it (a window manager left to itself may put it in a corner, its foot
// off the screen).
struct PlacementCase {
    // Test name given by CaseName.
    const char* name;
    // whether a main window is shown and active before the dialog opens
    bool windowUp;
};

class LoginPlacement : public LoginTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(LoginPlacement, StandsOverTheActiveWindowOrInTheScreensMiddle)
{
    // Holds the screen at 1600 by 1000 for this test, so the expected middle does not depend on
    // the test machine.
    const ScopedScreenSize screen(QSize(1600, 1000));
    QWidget main;
    if (GetParam().windowUp) {
        main.setGeometry(100, 80, 1000, 700);
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    // Checks the precondition: an active window exists only in the windowUp case.
    ASSERT_EQ(QApplication::activeWindow() != nullptr, GetParam().windowUp);
    frmLogin dialog;
    QRect shown;
    // Captures the frame as shown once the modal loop runs, then hides the dialog to end
    // ShowModal.
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.frameGeometry();
        dialog.hide();
    });
    dialog.ShowModal();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint expected = GetParam().windowUp ? main.geometry().center() : available.center();
    // The centre may be off by up to 40 pixels in Manhattan distance from the active window's
    // centre or the screen's middle.
    EXPECT_LE((shown.center() - expected).manhattanLength(), 40)
        << shown.center().x() << "," << shown.center().y() << " expected " << expected.x() << "," << expected.y();
    EXPECT_TRUE(available.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                           << shown.height();
}

INSTANTIATE_TEST_SUITE_P(Login, LoginPlacement,
                         ::testing::Values(PlacementCase {"OverTheActiveWindow", true},
                                           PlacementCase {"NoWindowYet", false}),
                         fvtest::CaseName {});

// A login that holds needs no dialog and is renewed; one that has run out
// (the automatic logout waits while a step runs) is asked for again, since a
// request would otherwise go out under it.
struct LoggedInCase {
    const char* name;
    QTime loginTime;
    bool asked;
};

class LoggedInUser : public LoginTest, public ::testing::WithParamInterface<LoggedInCase> {};

TEST_P(LoggedInUser, NeedsNoDialogWhileTheLoginHolds)
{
    const LoggedInCase& c = GetParam();
    // Stores the value under SystemData entry 26 and sets a user name, so the dialog sees an
    // existing login.
    SystemData.Add(QStringLiteral("15"), 26);
    LoginState::SetLoginUserName(QStringLiteral("anna"));
    // Only the login time differs between the rows: the earlier one must count as run out and the
    // later one as still holding.
    modDefinitions::LoginTimeWrite::set(QDateTime(QDate(2026, 3, 2), c.loginTime));
    ScriptedShowModal modal;
    frmLogin dialog;
    dialog.ShowIfUsefull();
    // A holding login returns true without showing; one that ran out shows the dialog, which the
    // scripted modal leaves unaccepted.
    EXPECT_EQ(dialog.Result(), !c.asked);
    EXPECT_EQ(modal.shown().size(), c.asked ? 1 : 0);
    if (!c.asked) {
        // The held login is renewed to the fixture clock's current time.
        EXPECT_EQ(modDefinitions::LoginTime, clock->clock().now());
    }
}

INSTANTIATE_TEST_SUITE_P(Logins, LoggedInUser,
                         ::testing::Values(LoggedInCase {"Holds", QTime(9, 50), false},
                                           LoggedInCase {"RanOut", QTime(9, 0), true}),
                         fvtest::CaseName {});

// With no password the send button is off; the new-password box turns it on and the save box off,
// and sending goes to the main window as a password request, not to the server.
TEST_F(LoginTest, NewPasswordBoxSendsTheRequestToTheMainWindow)
{
    EXPECT_FALSE(runDialog([](frmLogin& d) {
        type(d, QStringLiteral("anna"), QString());
        EXPECT_FALSE(d.cmdSend()->isEnabled());
        EXPECT_TRUE(d.chkNewPassword()->isEnabled());
        d.chkNewPassword()->setChecked(true);
        EXPECT_TRUE(d.cmdSend()->isEnabled());
        EXPECT_FALSE(d.chkSaveUsername()->isEnabled());
        d.cmdSend()->click();
    }));
    EXPECT_EQ(loginSurface->passwordRequests, QStringList{QStringLiteral("anna")});
    EXPECT_TRUE(requestsOfKind(3).isEmpty());
}

TEST_F(LoginTest, SavedUserByKeyboardSendsByMouseOnlyFills)
{
    saveUser(501, QStringLiteral("anna"), FormsServerProcess::annaPassword());
    // The mouse fills name and password.
    runDialog([](frmLogin& d) {
        ASSERT_EQ(d.cmbUserName()->count(), 1);
        // The combo item shows last and first name, while choosing it puts the user name into the
        // edit field.
        EXPECT_EQ(d.cmbUserName()->itemText(0), QStringLiteral("Muster Anna"));
        Q_EMIT d.cmbUserName()->activated(0);
        EXPECT_EQ(d.cmbUserName()->currentText(), QStringLiteral("anna"));
        EXPECT_EQ(d.txPassword()->text(), FormsServerProcess::annaPassword());
        EXPECT_TRUE(d.chkSaveUsername()->isChecked());
    });
    EXPECT_TRUE(requestsOfKind(3).isEmpty());

    // The arrow key sends at once.
    const bool result = runDialog([](frmLogin& d) {
        d.cmbUserName()->setFocus();
        QTest::keyClick(d.cmbUserName()->lineEdit(), Qt::Key_Down);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(requestsOfKind(3).size(), 1);
}

// With the keyring cleared, choosing the saved user leaves the password empty and moves focus to
// the password field so it can be typed.
TEST_F(LoginTest, SavedUserWithoutKeyringEntryLeavesThePasswordEmpty)
{
    saveUser(501, QStringLiteral("anna"), FormsServerProcess::annaPassword());
    keyring->entries.clear();
    runDialog([](frmLogin& d) {
        Q_EMIT d.cmbUserName()->activated(0);
        EXPECT_TRUE(d.txPassword()->text().isEmpty());
        EXPECT_EQ(d.focusWidget(), d.txPassword());
    });
    EXPECT_TRUE(requestsOfKind(3).isEmpty());
}

struct LocalCase {
    const char* name;
    const char* password;
    bool result;
    const char* message;
};

class LocalLoginTest : public LoginTest, public ::testing::WithParamInterface<LocalCase> {};

// Two saved users: otto's password "anders" must not let anna in, so the comparison uses the
// chosen user's own hash.
TEST_P(LocalLoginTest, ComparesWithTheSavedHash)
{
    saveUser(501, QStringLiteral("anna"), QStringLiteral("Richtig 1&"));
    saveUser(502, QStringLiteral("otto"), QStringLiteral("anders"));
    const LocalCase c = GetParam();
    const bool result = runDialog(send(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), false, true);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(requestsOfKind(3).isEmpty());
    if (c.result) {
        EXPECT_TRUE(loggedIn());
        EXPECT_EQ(CurrentUserID(), 501);
        // A local login records one call on the login surface, with true.
        EXPECT_EQ(loginSurface->privatePublic, QList<bool>{true});
        EXPECT_TRUE(prompt->shown().isEmpty());
    } else {
        EXPECT_FALSE(loggedIn());
        ASSERT_FALSE(prompt->texts().isEmpty());
        // Each refusal text starts with its case's message and names 2 remaining attempts.
        EXPECT_TRUE(prompt->texts().at(0).startsWith(QString::fromUtf8(c.message))) << prompt->texts().at(0).toStdString();
        EXPECT_TRUE(prompt->texts().at(0).contains(QStringLiteral("noch 2 Versuche")));
    }
}

// Names are built from user name and spelled password because "anna" appears in three rows.
INSTANTIATE_TEST_SUITE_P(
    Login, LocalLoginTest,
    ::testing::Values(LocalCase{"anna", "Richtig 1&", true, ""},
                      LocalCase{"niemand", "Richtig 1&", false, "Der Benutzername ist nicht bekannt."},
                      LocalCase{"anna", "falsch", false, "Das Passwort ist nicht korrekt."},
                      LocalCase{"anna", "anders", false, "Das Passwort ist nicht korrekt."}), [](const auto& info) { return fvtest::nameFrom(info, info.param.name, "password", fvtest::spelled(info.param.password)); });

} // namespace
} // namespace fvtest::frm_login_test
