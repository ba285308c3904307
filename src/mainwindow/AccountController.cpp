// The account, publisher and information commands of the main window that
// open the server client's windows.
#include "mainwindow/AccountController.h"

#include "mainwindow/PublishersController.h"
#include "mainwindow/mdfMain.h"
#include "platform/EventPump.h"

#include "clientui/LoginValues.h"
#include "clientui/MainServerCalls.h"
#include "clientui/frmAnmeldung.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "clientui/frmSelectVerlage.h"
#include "clientui/frmUserInfo.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmAbout.h"
#include "pdfengine/QMBPdf.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/ui/ShowModal.h"
#include "server/modHTTP.h"
#include "server/modInternet.h"
#include "startup/FormsUpdate.h"
#include "startup/Processes.h"
#include "startup/modMain.h"
#include "viewer/ViewerApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

namespace {

// Line break used in the message box texts below, where two in a row leave an empty line.
const QString kCrLf = QStringLiteral("\r\n");

// Shows the publisher selection modally and lets it go.
void showPublisherSelection(QWidget* parent)
{
    // The QPointer becomes null if the dialog is deleted during its modal run, and deleting a null
    // pointer does nothing.
    QPointer<frmSelectVerlage> w = new frmSelectVerlage(parent);
    w->ShowModal();
    delete w;
}

} // namespace

// Only a reference to the window is kept, so the window must outlive the controller.
AccountController::AccountController(QObject* parent, Window& window)
    : QObject(parent)
    , m_window(window)
{
}

void AccountController::msRegisterUser_Click()
{
    // The user is logged out first (no name, status inactive), so the window shows no account
    // while a new customer registers.
    m_window.SetLoginStatus(false, QString(), QString());
    QPointer<frmAnmeldung> w = new frmAnmeldung(m_window.widget());
    w->ShowOnly(false);
    w->ShowModal();
    // The result is read before the dialog is deleted; a cancelled registration ends the command
    // here.
    const bool registered = w->Result();
    delete w;
    if (!registered)
        return;
    // If a password or a user name is set after registering, the user picks the publishers in the
    // shown selection. If both are empty, the selection registers automatically without being
    // shown.
    if (!modDefinitions::LoginPassword::isEmpty() || !modDefinitions::LoginUserName.isEmpty()) {
        showPublisherSelection(m_window.widget());
        return;
    }
    // This selection window is never shown: only its automatic registration runs before it is
    // deleted.
    QPointer<frmSelectVerlage> s = new frmSelectVerlage(m_window.widget());
    s->VerlageAnmeldenAuto();
    delete s;
}

void AccountController::msShowUserData_Click()
{
    // The user data dialog opens only when the login check passes, but the news info is refreshed
    // in both cases.
    if (m_window.serverCalls()->LoginCheck()) {
        QPointer<frmAnmeldung> w = new frmAnmeldung(m_window.widget());
        // The same dialog as in registration, opened here with ShowOnly true instead of false.
        w->ShowOnly(true);
        w->ShowModal();
        delete w;
    }
    m_window.ShowNewsInfoHtml();
}

void AccountController::mUserdata_Click()
{
    // The guard stays alive for the whole handler, and events get to run before the commands are
    // decided again.
    const platform::RunGuard run;
    run.letEventsRun();
    // The status entry follows the account's status. Opening the menu
    // cancels nothing: a delivery under way belongs to its own window.
    m_window.RefreshCommands();
}

void AccountController::mUserStatus_Click()
{
    QString text;
    // Maps the account status code to its text; any code not listed, for example 0 or 60, shows
    // "Unbekannt".
    switch (modDefinitions::CurrentAccountStatus) {
    case 10: text = QStringLiteral("Auf dem Formularserver gelöscht"); break;
    case 20: text = QStringLiteral("Gesperrt"); break;
    case 50: text = QStringLiteral("Neu angemeldet. ") + ProgramName + QStringLiteral("-Bestätigung steht noch aus"); break;
    case 70: text = QStringLiteral("Kontingentabruf gestattet. Einkauf nicht gestattet."); break;
    case 100: text = QStringLiteral("Angemeldet und bestätigt. Keine Nutzungsbeschränkung."); break;
    default: text = QStringLiteral("Unbekannt"); break;
    }
    platform::MsgBox(QStringLiteral("Benutzerstatus: ") + kCrLf + kCrLf + text, platform::vbInformation,
                     QStringLiteral("Benutzerstatus"));
}

void AccountController::mUserliste_Click()
{
    QPointer<frmUserInfo> w = new frmUserInfo(m_window.widget());
    w->ShowModal();
    delete w;
}

void AccountController::mVerlage_Click()
{
    // Dropping the menu down starts nothing and cancels nothing: a request
    // under way belongs to the window that sent it.
}

void AccountController::mVerlageListe_Click()
{
    // A user name made only of spaces counts as not logged in, so the login window comes first.
    if (!modDefinitions::LoginUserName.trimmed().isEmpty()) {
        showPublisherSelection(m_window.widget());
        return;
    }
    // Login without the confirmation message; the publisher selection follows only on a successful
    // login, and a cancelled login ends the command.
    QPointer<frmLogin> login = new frmLogin(m_window.widget());
    login->SetConfirmationMessage(false);
    login->ShowModal();
    const bool ok = login->Result();
    delete login;
    if (ok)
        showPublisherSelection(m_window.widget());
}

void AccountController::mStoerungsmeldung_Click()
{
    // The configured server status page, or else the product web site's "/ServerStatus.html".
    modMain::ShowWebPage(modFileOperationsPart2::configItem(ConfigItem::ServerStatusWindow,
                                                            modFileOperationsPart2::Fixed().webSite
                                                                + QStringLiteral("/ServerStatus.html")),
                         QStringLiteral("Ferrovant Serverstatus"), 1, true, false);
}

void AccountController::mServerStatus_Click()
{
    // Both menu entries open the same status page.
    mStoerungsmeldung_Click();
}

void AccountController::mToFerrovant_Click()
{
    modHTTP::OpenInfoPage(16);
}

// ---- information pages -------------------------------------------------------

void AccountController::ShowItemPage(qint32 item, const QString& defaultPath, const QString& title)
{
    modMain::ShowWebPage(
        modFileOperationsPart2::configItem(item, modFileOperationsPart2::Fixed().webSite + defaultPath), title, 1, true,
        false);
}

void AccountController::mInfo_Click()
{
    // Dropping the menu down starts nothing and cancels nothing: a request
    // under way belongs to the window that sent it.
}

void AccountController::msUserUsernamePasswordRequest_Click()
{
    ShowItemPage(1001, QStringLiteral("/BenutzernamePasswort.html"),
                 QStringLiteral("Ferrovant Email - Anfrage Benutzername und Passwort"));
}

void AccountController::msFAQ_Click()
{
    modHTTP::OpenInfoPage(40);
}

void AccountController::mLatestFormNews_Click()
{
    // An empty issuer URL for 400 means no news, so a message is shown instead of a page.
    const QString page = modFileOperations::GetIssuerURL(400);
    if (page.isEmpty()) {
        platform::MsgBox(QStringLiteral("Keine Neuigkeiten Verfügbar"), platform::vbInformation,
                         QStringLiteral("Neuigkeiten"));
        return;
    }
    modMain::ShowWebPage(PublishersController::PageWithUserData(page), QStringLiteral("Neuigkeiten"), 1, true, false);
}

void AccountController::mFerrovantNews_Click()
{
    // Unlike the form news, there is no empty check and no title here; whatever GetIssuerURL(499)
    // returns goes through PageWithUserData to the browser window.
    modMain::ShowWebPage(PublishersController::PageWithUserData(modFileOperations::GetIssuerURL(499)), QString(), 1, true, false);
}

void AccountController::mFerrovantAktuell_Click()
{
    ShowItemPage(17, QStringLiteral("/new/index.htm"), QStringLiteral("Ferrovant News"));
}

void AccountController::msLizenz_Click()
{
    ShowItemPage(46, QStringLiteral("/datenschutz/lizenz_text.htm"), QStringLiteral("Aktuelle Lizenzbedingungen"));
}

void AccountController::mInternetInfo_Click()
{
    platform::MsgBox(modInternet::ConnectionReport(), platform::vbInformation,
                     QStringLiteral("Internet Verbindungs-Info"));
}

void AccountController::mShopAcrobat_Click()
{
    modHTTP::OpenInfoPage(49);
}

void AccountController::mShopBooks_Click()
{
    modHTTP::OpenInfoPage(81);
}

// ---- viewer and program information, forms reconciliation ---------------------

void AccountController::mAcrobatInfo_Click()
{
    const QString title = QStringLiteral("PDF-Viewer-Informationen");
    // The facts come from the viewer the window holds.
    const mdfMain::ViewerFacts facts = mdfMain::ReadViewerFacts(m_window.PDFqmb());
    // Without a loaded viewer, only the warning is shown and no purchase is offered.
    if (!facts.loaded) {
        // Buying another product would not load ours: nothing to offer.
        platform::MsgBox(QStringLiteral("Kein gültiger PDF-Viewer geladen."), platform::vbOKOnly + platform::vbExclamation,
                         title);
        return;
    }
    // The number read from the version text is only compared with 6 below to pick one of four
    // texts.
    const double major = platform::leadingNumber(facts.version);
    // The viewer is the program's own; its number is the one it gives the
    // forms' scripts, not a product of its own.
    QString text = QStringLiteral("Folgende Version wird verwendet:") + kCrLf
        + viewer::ViewerApp::ownName() + QStringLiteral(" (kompatibel zu Version ") + facts.version + QStringLiteral(")") + kCrLf + QStringLiteral("Sprache: ") + facts.languageLong + QStringLiteral(" (")
        + facts.language + QStringLiteral(")") + kCrLf + kCrLf;
    qint32 icon = platform::vbInformation;
    // An empty language name gets no warning; any other name than "Deutsch", for example
    // "English", adds the warning and switches the icon.
    if (!facts.languageLong.isEmpty() && facts.languageLong != QLatin1String("Deutsch")) {
        text += QStringLiteral("WARNUNG: Die Programmierung der Formulare ist auf Deutsche Zahlenformatierung ausgerichtet.")
            + kCrLf
            + QStringLiteral("Aktualisieren Sie das Programm auf die Deutsche Version, da bei Berechnungen und Rundungen "
                             "Fehler auftreten können!")
            + kCrLf + kCrLf;
        // This icon is used only in the box that can save with major 6 or more; every box that
        // asks a question uses the question icon.
        icon = platform::vbExclamation;
    }
    const QString purchase = QStringLiteral(
        "Über die Ferrovant-Webseiten können Sie Acrobat Standard oder Professional schnell und kostengünstig bestellen. "
        "Möchten Sie Preis- und Bestellinformationen auf den Ferrovant-Webseiten sehen?");
    // Major 6 or more with saving is the only case that offers nothing and closes with OK. Major 6
    // or more without saving offers Acrobat. Below 6 with saving, for example major 5, recommends
    // an update. Below 6 without saving offers Acrobat as well.
    if (major >= 6 && facts.canSave) {
        text += QStringLiteral("Mit dieser Version können Sie bearbeitete Formulare speichern und Formularvorlagen erzeugen.");
        platform::MsgBox(text, platform::vbOKOnly + icon, title);
        return;
    }
    if (major >= 6)
        text += QStringLiteral("Mit dieser Version können Sie bearbeitete Formulare nicht speichern. Um auch dies zu "
                               "ermöglichen empfehlen wir Ihnen den Kauf der Vollversion von Adobe-Acrobat.")
            + kCrLf + kCrLf + purchase;
    else if (facts.canSave)
        text += QStringLiteral("Mit dieser Version können Sie bearbeitete Formulare speichern und Formularvorlagen erzeugen.")
            + kCrLf + kCrLf
            + QStringLiteral("Wir empfehlen Ihnen jedoch ein Update auf die aktuelle Version, die eine bessere Qualität "
                             "der Ausdrucke bietet.")
            + kCrLf + kCrLf
            + QStringLiteral("Quembrik liefert Ihnen schnell und kostengünstig diese Version. Möchten Sie Preis- und "
                             "Bestellinformationen auf den Ferrovant-Webseiten sehen?");
    else
        text += QStringLiteral("Mit dieser Version können Sie bearbeitete Formulare nicht speichern. Um auch dies zu "
                               "ermöglichen empfehlen wir Ihnen den Kauf einer der Vollversion von Adobe-Acrobat.")
            + kCrLf + kCrLf + purchase;
    // Yes opens the purchase page of the product web site in the browser; No ends the command.
    if (platform::MsgBox(text, platform::vbYesNo + platform::vbQuestion, title) == platform::vbYes)
        Processes::StartBrowserWithURL(modFileOperationsPart2::Fixed().webSite + QStringLiteral("/buyacrobat.htm"));
}

void AccountController::mProgrammversion_Click()
{
    // The toolbar states are noted before the about box opens, because the program information
    // reads them from each button's Tag.
    m_window.noteToolbarStates();
    frmAbout::ShowAbout(m_window.widget());
}

void AccountController::mLoadFormsList_Click()
{
    // While the reconciliation dialog is open, the toolbar's update button and the forms list are
    // off. After it closes they are turned back on in reverse order, with the news refreshed in
    // between.
    m_window.FormsUpdateRunning(true);
    m_window.lstFormsEnabled(false);
    frmForms::ShowFormsDialog(m_window.widget());
    m_window.lstFormsEnabled(true);
    m_window.ShowNewsInfoHtml();
    m_window.FormsUpdateRunning(false);
}

void AccountController::mLoadFormsListQuiet_Click()
{
    // The quiet variant opens no dialog and leaves the toolbar and the forms list untouched,
    // syncing with the server directly.
    modMain::SyncFormsWithServer(true, false);
}
