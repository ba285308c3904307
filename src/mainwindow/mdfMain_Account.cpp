// The account, publisher and information commands of the main window that
// open the server client's windows.
#include "mainwindow/mdfMain.h"

#include "clientui/LoginValues.h"
#include "clientui/MainServerCalls.h"
#include "clientui/frmAnmeldung.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "clientui/frmSelectVerlage.h"
#include "clientui/frmUserInfo.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmAbout.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "datastore/modFileOperations.h"
#include "server/modHTTP.h"
#include "server/modInternet.h"
#include "startup/FormsUpdate.h"
#include "startup/Processes.h"
#include "startup/modMain.h"
#include "pdfengine/QMBPdf.h"
#include "platform/ui/ShowModal.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Shows the publisher selection modally and lets it go.
void showPublisherSelection(QWidget* parent)
{
    // The QPointer turns null if the dialog is destroyed during ShowModal, so the delete that
    // follows then does nothing instead of freeing the dialog a second time.
    QPointer<frmSelectVerlage> w = new frmSelectVerlage(parent);
    w->ShowModal();
    delete w;
}

} // namespace

void mdfMain::msRegisterUser_Click()
{
    // The user is set to logged out, with an empty name and password, before the registration
    // dialog runs; if registration is cancelled, that logged-out state stays.
    SetLoginStatus(false, QString(), QString());
    QPointer<frmAnmeldung> w = new frmAnmeldung(this);
    // msShowUserData_Click opens the same dialog with true for display; false is passed here for
    // registration.
    w->ShowOnly(false);
    w->ShowModal();
    // Result is read only while the pointer still refers to the dialog; a dialog already destroyed
    // counts as not registered.
    const bool registered = w && w->Result();
    delete w;
    if (!registered)
        return;
    // If a password or user name is stored afterwards, the publisher selection opens modally. Only
    // when both are empty does VerlageAnmeldenAuto run on a selection dialog that is never shown
    // modally.
    if (!modDefinitions::LoginPassword.isEmpty() || !modDefinitions::LoginUserName.isEmpty()) {
        showPublisherSelection(this);
        return;
    }
    QPointer<frmSelectVerlage> s = new frmSelectVerlage(this);
    s->VerlageAnmeldenAuto();
    delete s;
}

void mdfMain::msShowUserData_Click()
{
    // The user-data dialog opens only when the server login check succeeds; the news HTML is
    // refreshed in either case.
    if (m_serverCalls->LoginCheck()) {
        QPointer<frmAnmeldung> w = new frmAnmeldung(this);
        w->ShowOnly(true);
        w->ShowModal();
        delete w;
    }
    ShowNewsInfoHtml();
}

void mdfMain::mUserdata_Click()
{
    // Pending events are handled before the transfer stops. The status entry is then enabled only
    // for a nonzero account status: status 0 disables it, status 50 enables it.
    QCoreApplication::processEvents();
    modHTTP::StopTransfer();
    if (QAction* a = menuAction(QStringLiteral("mUserStatus")))
        a->setEnabled(modDefinitions::CurrentAccountStatus != 0);
}

void mdfMain::mUserStatus_Click()
{
    QString text;
    // Each listed status code maps to a fixed text. Any other value, including 0, shows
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

void mdfMain::mUserliste_Click()
{
    QPointer<frmUserInfo> w = new frmUserInfo(this);
    w->ShowModal();
    delete w;
}

void mdfMain::mVerlage_Click()
{
    // Nothing here but stopping any running HTTP transfer, the same step mUserdata_Click takes
    // before adjusting its entry.
    modHTTP::StopTransfer();
}

void mdfMain::mVerlageListe_Click()
{
    // A user name made only of whitespace counts as not logged in, so the login dialog comes
    // first. The selection follows only if that dialog still exists and reports a positive result.
    if (!modDefinitions::LoginUserName.trimmed().isEmpty()) {
        showPublisherSelection(this);
        return;
    }
    QPointer<frmLogin> login = new frmLogin(this);
    // Set before ShowModal so the setting is in place while the dialog runs.
    login->SetConfirmationMessage(false);
    login->ShowModal();
    const bool ok = login && login->Result();
    delete login;
    if (ok)
        showPublisherSelection(this);
}

void mdfMain::mStoerungsmeldung_Click()
{
    // The configured ServerStatusWindow entry is looked up with the site base plus
    // /ServerStatus.html passed as the second argument.
    modMain::ShowWebPage(modFileOperationsPart2::configItem(ConfigItem::ServerStatusWindow,
                                                            modFileOperationsPart2::Fixed().webSite
                                                                + QStringLiteral("/ServerStatus.html")),
                         QStringLiteral("Ferrovant Serverstatus"), 1, true, false);
}

void mdfMain::mServerStatus_Click()
{
    // Both menu entries share one handler, so changing the status page above changes both.
    mStoerungsmeldung_Click();
}

void mdfMain::mToFerrovant_Click()
{
    modHTTP::OpenInfoPage(16);
}

// ---- information pages -------------------------------------------------------

void mdfMain::ShowItemPage(qint32 item, const QString& defaultPath, const QString& title)
{
    // configItem receives the item id and, as its second argument, the site base with defaultPath
    // appended. For example, mFerrovantAktuell_Click passes 17 with "/new/index.htm".
    modMain::ShowWebPage(
        modFileOperationsPart2::configItem(item, modFileOperationsPart2::Fixed().webSite + defaultPath), title, 1, true,
        false);
}

void mdfMain::mInfo_Click()
{
    // Like mVerlage_Click, this only stops any running HTTP transfer.
    modHTTP::StopTransfer();
}

void mdfMain::msUserUsernamePasswordRequest_Click()
{
    ShowItemPage(1001, QStringLiteral("/BenutzernamePasswort.html"),
                 QStringLiteral("Ferrovant Email - Anfrage Benutzername und Passwort"));
}

void mdfMain::msFAQ_Click()
{
    modHTTP::OpenInfoPage(40);
}

void mdfMain::mLatestFormNews_Click()
{
    // An empty address means there is no news, so a message box appears instead of a blank page. A
    // non-empty address goes through PageWithUserData before display.
    const QString page = modFileOperations::GetIssuerURL(400);
    if (page.isEmpty()) {
        platform::MsgBox(QStringLiteral("Keine Neuigkeiten Verfügbar"), platform::vbInformation,
                         QStringLiteral("Neuigkeiten"));
        return;
    }
    modMain::ShowWebPage(PageWithUserData(page), QStringLiteral("Neuigkeiten"), 1, true, false);
}

void mdfMain::mFerrovantNews_Click()
{
    // Unlike mLatestFormNews_Click, the address is not checked for emptiness, and the page window
    // gets an empty title.
    modMain::ShowWebPage(PageWithUserData(modFileOperations::GetIssuerURL(499)), QString(), 1, true, false);
}

void mdfMain::mFerrovantAktuell_Click()
{
    ShowItemPage(17, QStringLiteral("/new/index.htm"), QStringLiteral("Ferrovant News"));
}

void mdfMain::msLizenz_Click()
{
    ShowItemPage(46, QStringLiteral("/datenschutz/lizenz_text.htm"), QStringLiteral("Aktuelle Lizenzbedingungen"));
}

void mdfMain::mInternetInfo_Click()
{
    // The report text from modInternet is shown unchanged in an information box.
    platform::MsgBox(modInternet::ConnectionReport(), platform::vbInformation,
                     QStringLiteral("Internet Verbindungs-Info"));
}

void mdfMain::mShopAcrobat_Click()
{
    modHTTP::OpenInfoPage(49);
}

void mdfMain::mShopBooks_Click()
{
    modHTTP::OpenInfoPage(81);
}

// ---- viewer and program information, forms reconciliation ---------------------

namespace {

std::function<mdfMain::ViewerFacts(QMBPdf*)>& viewerFactsSource()
{
    // A function-local static, so one hook is shared by every mdfMain object. It is empty until
    // setViewerFacts stores a function.
    static std::function<mdfMain::ViewerFacts(QMBPdf*)> source;
    return source;
}

} // namespace

mdfMain::ViewerFacts mdfMain::ReadViewerFacts(QMBPdf* engine)
{
    // A stored hook replaces all engine queries, even for a null engine. Without a hook, a null
    // engine yields default-constructed ViewerFacts.
    if (viewerFactsSource())
        return viewerFactsSource()(engine);
    mdfMain::ViewerFacts facts;
    if (!engine)
        return facts;
    facts.loaded = engine->appIsAcrobatOrReaderLoaded();
    facts.version = engine->appGetExeVersionInformation();
    facts.language = engine->appGetLanguage();
    facts.languageLong = engine->appGetLanguageLong(1);
    // Saving counts as possible when the document can be modified or appIsAcrobat reports true.
    facts.canSave = engine->docCanModify() || engine->appIsAcrobat();
    return facts;
}

void mdfMain::setViewerFacts(std::function<ViewerFacts(QMBPdf*)> facts)
{
    // Storing an empty function makes ReadViewerFacts query the engine again.
    viewerFactsSource() = std::move(facts);
}

void mdfMain::mAcrobatInfo_Click()
{
    const QString title = QStringLiteral("PDF-Viewer-Informationen");
    const ViewerFacts facts = ReadViewerFacts(m_pdf.get());
    // With no viewer loaded, only an exclamation box is shown and no purchase offer follows.
    if (!facts.loaded) {
        // Buying another product would not load ours: nothing to offer.
        platform::MsgBox(QStringLiteral("Kein gültiger PDF-Viewer geladen."), platform::vbOKOnly + platform::vbExclamation,
                         title);
        return;
    }
    // The decision below uses major and canSave. Major of at least 6 with saving allowed ends in a
    // plain OK box. Every other combination adds a recommendation and asks Yes/No.
    const double major = platform::leadingNumber(facts.version);
    // The viewer is the program's own; its number is the one it gives the
    // forms' scripts, not a product of its own.
    QString text = QStringLiteral("Folgende Version wird verwendet:") + kCrLf
        + QStringLiteral("PDF-Viewer des Programms (kompatibel zu Version ") + facts.version + QStringLiteral(")") + kCrLf + QStringLiteral("Sprache: ") + facts.languageLong + QStringLiteral(" (")
        + facts.language + QStringLiteral(")") + kCrLf + kCrLf;
    qint32 icon = platform::vbInformation;
    // The warning is added only for a language name that is known and not "Deutsch". An empty name
    // adds no warning. The warning also switches the final box's icon to exclamation.
    if (!facts.languageLong.isEmpty() && facts.languageLong != QLatin1String("Deutsch")) {
        text += QStringLiteral("WARNUNG: Die Programmierung der Formulare ist auf Deutsche Zahlenformatierung ausgerichtet.")
            + kCrLf
            + QStringLiteral("Aktualisieren Sie das Programm auf die Deutsche Version, da bei Berechnungen und Rundungen "
                             "Fehler auftreten können!")
            + kCrLf + kCrLf;
        icon = platform::vbExclamation;
    }
    const QString purchase = QStringLiteral(
        "Über die Ferrovant-Webseiten können Sie Acrobat Standard oder Professional schnell und kostengünstig bestellen. "
        "Möchten Sie Preis- und Bestellinformationen auf den Ferrovant-Webseiten sehen?");
    if (major >= 6 && facts.canSave) {
        text += QStringLiteral("Mit dieser Version können Sie bearbeitete Formulare speichern und Formularvorlagen erzeugen.");
        platform::MsgBox(text, platform::vbOKOnly + icon, title);
        return;
    }
    // Three offer texts: major of 6 or more without saving, a lower major with saving, and a lower
    // major without saving.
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
    // Only a Yes answer opens the browser at the site base plus /buyacrobat.htm.
    if (platform::MsgBox(text, platform::vbYesNo + platform::vbQuestion, title) == platform::vbYes)
        Processes::StartBrowserWithURL(modFileOperationsPart2::Fixed().webSite + QStringLiteral("/buyacrobat.htm"));
}

void mdfMain::mProgrammversion_Click()
{
    // Before the About dialog opens, each non-null command button stores its enabled state in its
    // "Tag" property as "1" or "0".
    for (QToolButton* b : std::as_const(m_cmd))
        if (b)
            b->setProperty("Tag", b->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    frmAbout::ShowAbout(this);
}

void mdfMain::mLoadFormsList_Click()
{
    // Command 15 and the list stay disabled while the forms dialog runs. Both are re-enabled
    // afterwards whatever the dialog's outcome, with the news HTML refreshed in between.
    setCmdEnabled(15, false);
    m_list->setEnabled(false);
    frmForms::ShowFormsDialog(this);
    m_list->setEnabled(true);
    ShowNewsInfoHtml();
    setCmdEnabled(15, true);
}

void mdfMain::mLoadFormsListQuiet_Click()
{
    // Runs the server sync directly with the flags true and false. It shows no forms dialog and
    // disables none of the controls that mLoadFormsList_Click disables.
    modMain::SyncFormsWithServer(true, false);
}
