/*
 * Runs the main window's actions that go to the server with the user's login: asking for a new
 * password, opening the quota and turnover account pages in the internal browser, and opening a
 * pending form news page once. Each account page first passes the login dialog through LoginCheck,
 * then gets an HTTPS address that carries the name and password. After the quota page, open
 * transfers are settled and the counter is brought in line with the server. The password request
 * ends logged out through the LoginState given at construction.
 */
#include "clientui/MainServerCalls.h"

#include "clientui/LoginState.h"
#include "clientui/TransferReport.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmLogin.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "server/RequestKinds.h"
#include "server/modHTTP.h"
#include "server/modWeb.h"
#include "startup/MainWindowRoles.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QUrl>

namespace {

// The line break used between paragraphs of the message boxes.
const QString kServerCallsCrLf = QStringLiteral("\r\n");

using modFileOperationsPart2::configText;

// A server address set at run time wins; otherwise the configured one, with the built-in default
// when that item is missing.
QString serverBase()
{
    return ServerAddress.isEmpty()
        ? configText(ConfigItem::ServerAddress, modFileOperationsPart2::DefaultServerAddress())
        : ServerAddress;
}

} // namespace

// The main window is the parent, so this object lives as long as it; the LoginState is only used,
// not owned.
MainServerCalls::MainServerCalls(QObject* mainWindow, LoginState* login)
    : QObject(mainWindow), m_window(mainWindow), m_login(login)
{
}

void MainServerCalls::UserPasswordRequest(const QString& UserName)
{
    // While this guard lives, LoginState's automatic logout waits, so the user cannot change in
    // the middle of the request.
    const platform::RunGuard run;
    // An empty name asks nothing and sends nothing; only the logout at the end happens.
    if (!UserName.isEmpty()) {
        const QString mail = CurrentUser().EMail;
        const QString support = configText(ConfigItem::SupportMail, QString());
        const QString question = QStringLiteral("Sie haben ein neues Passwort angefordert.") + kServerCallsCrLf + kServerCallsCrLf
            + QStringLiteral("Wenn Sie dies hiermit bestätigen, wird Ihnen eine Email mit einem Bestätigungslink an "
                             "Ihre Email-Adresse ")
            + mail + QStringLiteral(" gesendet. ")
            + QStringLiteral("Bitte prüfen Sie, ob diese Email-Adresse noch korrekt ist. Sollte die Email-Adresse "
                             "nicht korrekt sein, senden Sie bitte eine Email an ")
            + support
            + QStringLiteral(" und teilen Sie Ihre neue Email-Adresse vor der Anforderung eines neuen Passwortes mit.")
            + kServerCallsCrLf + kServerCallsCrLf + QStringLiteral("Stimmt Ihre Email-Adresse ") + mail + QStringLiteral(" ?") + kServerCallsCrLf
            + QStringLiteral("Möchten Sie jetzt ein neues Passwort anfordern?");
        const int answer = platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion,
                                            QStringLiteral("Neues Passwort anfordern"));
        if (answer == platform::vbYes) {
            run.letEventsRun();
            const modHTTP::RequestAnswer sent = modHTTP::Send(
                m_window.data(), RequestKind::NewPassword, modHTTP::RequestValues().add(QStringLiteral("Username"), UserName));
            // Any answer that came back gives the default pointer again.
            if (sent.delivered)
                MainWindow::frame().MousePointer(0);
            // A failed request resets the frame's result, beeps and points to the support address;
            // any other outcome is reported as success.
            if (sent.failed()) {
                MainWindow::frame().Result(false);
                QApplication::beep();
                platform::MsgBox(QStringLiteral("Ihr neues Passwort konnte nicht erstellt werden. Bitte wenden Sie "
                                                "sich an den Support unter ")
                                     + support + QStringLiteral("."),
                                 platform::vbOKOnly | platform::vbExclamation);
            } else {
                platform::MsgBox(
                    QStringLiteral("Ihr neues Passwort wurde erfolgreich erstellt. Bitte sehen Sie in Ihren Emails an "
                                   "die Adresse ")
                        + mail
                        + QStringLiteral(" nach und klicken Sie auf den dortigen Link. Ihr neues Passwort wird Ihnen "
                                         "einmalig angezeigt. Dieser Link ist für 4 Stunden gültig.")
                        + kServerCallsCrLf + kServerCallsCrLf
                        + QStringLiteral("Sollten Sie diesen Link nicht anklicken, bleibt das alte Passwort bestehen.")
                        + kServerCallsCrLf + kServerCallsCrLf
                        + QStringLiteral("Sollten Sie innerhalb von ca. 15 Minuten keinen Link per Email erhalten "
                                         "haben, ist möglicherweise Ihre Email-Adresse nicht mehr korrekt. ")
                        + QStringLiteral("Senden Sie in diesem Fall bitte eine Email mit Ihrer neuen Email-Adresse "
                                         "oder einer Problembeschreibung an ")
                        + support + QStringLiteral("."),
                    platform::vbOKOnly | platform::vbInformation, QStringLiteral("Ihr neues Passwort wurde erstellt"));
            }
        }
    }
    // Every path ends here, after No, failure or success, so the next server step needs a fresh
    // login.
    m_login->SetLoginStatus(false, QString(), QString());
}

bool MainServerCalls::LoginCheck()
{
    // Callers go on only when the dialog's result is true, as ShowAccountPage does before building
    // its address.
    frmLogin dialog;
    dialog.SetConfirmationMessage(false);
    dialog.ShowIfUsefull();
    return dialog.Result();
}

void MainServerCalls::msUserPasswordRequest_Click()
{
    // Logging out first makes the login dialog ask again, so the request uses the name just
    // entered; if none is entered, UserPasswordRequest only logs out.
    m_login->SetLoginStatus(false, QString(), QString());
    LoginCheck();
    UserPasswordRequest(modDefinitions::LoginUserName);
}

QString MainServerCalls::AccountPageAddress(const QString& base, const QString& page, const QString& token,
                                            const QString& userName, const QString& password)
{
    QUrl url(base.trimmed() + page, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return {};
    // The token is sent under "xxx", then the user name and the password, in this order.
    url.setQuery(modHTTP::RequestValues()
                     .add(QStringLiteral("xxx"), token)
                     .add(QStringLiteral("Username"), userName)
                     .add(QStringLiteral("Password"), password)
                     .query(),
                 QUrl::StrictMode);
    // Full encoding percent-encodes characters such as '&' or '#' in a password, so they cannot
    // break the query.
    return url.toString(QUrl::FullyEncoded);
}

bool MainServerCalls::ShowAccountPage(const QString& page, const char* token)
{
    bool shown = false;
    if (LoginCheck()) {
        // The server wants name and password in the address: they go only
        // over TLS, only to the internal browser (which keeps nothing), and
        // the address is never written anywhere.
        const QString address = AccountPageAddress(serverBase(), page, QString::fromLatin1(token),
                                                   modDefinitions::LoginUserName, modDefinitions::LoginPassword::value());
        if (address.isEmpty()) {
            // A refused address shows the internet error and the page counts as not shown.
            modWeb::ShowInternetError(35937);
        } else {
            modMain::ShowWebPage(address, QStringLiteral("Umsatzauswertung"), 1, true, false);
            shown = true;
        }
    }
    // Pending news is shown whether the page opened or not, also after a refused login.
    ShowNewsInfoHtml();
    return shown;
}

void MainServerCalls::mShowKontingent_Click()
{
    // A refused login or address ends here, so no settlement runs without the page.
    if (!ShowAccountPage(QStringLiteral("/FV_Uebrig.jsp"), RequestKinds::UebrigPageToken))
        return;
    // The page shows the server's quota: the counter shows the same for the
    // shown form, not what it knew before.
    // The page already says when the server cannot be reached: that failure
    // is not told a second time, and the counter shows the quota as not known.
    const qint32 formId = MainWindow::currentForm().CurrentFormID();
    // The guard holds until this function returns, covering the settlement and the counter updates
    // below.
    const modHTTP::QuietTransferFailures quiet;
    // Transfers the server can no longer apply are settled with the list it
    // shows now, so the counter's copies are where the page says they are;
    // the settlement is said and logged as at a login.
    const TransferResolution::Outcome settled = TransferResolution::Run();
    // The report comes only when something moved; with 0 booked, 0 returned and 0 dropped nothing
    // is said.
    if (settled.booked + settled.returned + settled.dropped > 0)
        TransferReport::afterLogin(settled);
    // A form id of 0 or less has no counter row to update.
    if (formId > 0) {
        TransferReport::showQuotaOnServer(formId);
        // What still waits or is unclear keeps its line in the quota row.
        TransferReport::showUnclearOfOpenForm();
    }
}

void MainServerCalls::msStatistics_Click()
{
    ShowAccountPage(QStringLiteral("/FV_Umsatz.jsp"), RequestKinds::UmsatzPageToken);
}

void MainServerCalls::ShowNewsInfoHtml()
{
    // Nothing is pending, so nothing is shown and nothing is cleared.
    if (modDefinitions::PendingFormNewsAddress.isEmpty())
        return;
    QString address = modDefinitions::PendingFormNewsAddress;
    // Every underscore becomes the issuer number; with number 42, "news_.html" becomes
    // "news42.html".
    address.replace(QLatin1Char('_'), QString::number(IssuerNumber));
    // Shown once, also when the page itself leads here again.
    modDefinitions::PendingFormNewsAddress.clear();
    modMain::ShowWebPage(address, QStringLiteral("Achtung! Neue Informationen zu Formularen"), 1, true, true);
}
