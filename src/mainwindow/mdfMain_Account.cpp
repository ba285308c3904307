// The account, publisher and information commands of the main window that
// open the server client's windows.
#include "mainwindow/mdfMain.h"

#include "clientui/LoginValues.h"
#include "clientui/MainServerCalls.h"
#include "clientui/frmAnmeldung.h"
#include "clientui/frmLogin.h"
#include "clientui/frmSelectVerlage.h"
#include "clientui/frmUserInfo.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Prompt.h"
#include "datastore/modFileOperations.h"
#include "server/modHTTP.h"
#include "server/modInternet.h"
#include "startup/modMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Shows the publisher selection modally and lets it go.
void showPublisherSelection(QWidget* parent)
{
    QPointer<frmSelectVerlage> w = new frmSelectVerlage(parent);
    w->ShowModal();
    delete w;
}

} // namespace

void mdfMain::msRegisterUser_Click()
{
    SetLoginStatus(false, QString(), QString());
    QPointer<frmAnmeldung> w = new frmAnmeldung(this);
    w->ShowOnly(false);
    w->ShowModal();
    const bool registered = w && w->Result();
    delete w;
    if (!registered)
        return;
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
    QCoreApplication::processEvents();
    modHTTP::StopTransfer();
    if (QAction* a = menuAction(QStringLiteral("mUserStatus")))
        a->setEnabled(modDefinitions::CurrentAccountStatus != 0);
}

void mdfMain::mUserStatus_Click()
{
    QString text;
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
    modHTTP::StopTransfer();
}

void mdfMain::mVerlageListe_Click()
{
    if (!modDefinitions::LoginUserName.trimmed().isEmpty()) {
        showPublisherSelection(this);
        return;
    }
    QPointer<frmLogin> login = new frmLogin(this);
    login->SetConfirmationMessage(false);
    login->ShowModal();
    const bool ok = login && login->Result();
    delete login;
    if (ok)
        showPublisherSelection(this);
}

void mdfMain::mStoerungsmeldung_Click()
{
    modMain::ShowWebPage(modFileOperationsPart2::configItem(
                             47, modFileOperationsPart2::Fixed().webSite + QStringLiteral("/ServerStatus.html")),
                         QStringLiteral("Ferrovant Serverstatus"), 1, true, false);
}

void mdfMain::mServerStatus_Click()
{
    mStoerungsmeldung_Click();
}

void mdfMain::mToFerrovant_Click()
{
    modHTTP::OpenInfoPage(16);
}

// ---- information pages -------------------------------------------------------

void mdfMain::ShowItemPage(qint32 item, const QString& defaultPath, const QString& title)
{
    modMain::ShowWebPage(
        modFileOperationsPart2::configItem(item, modFileOperationsPart2::Fixed().webSite + defaultPath), title, 1, true,
        false);
}

void mdfMain::mInfo_Click()
{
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
