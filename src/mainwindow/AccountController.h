#pragma once

#include <QObject>
#include <QString>

class MainServerCalls;
class QAction;
class QMBPdf;
class QWidget;

/// The account, publisher-list and information commands of the main window
/// that open the server client's windows or a page: registering a customer,
/// the user's data and status, the users of this computer, the publishers
/// overview, the information pages, the viewer and program information and
/// the forms reconciliation. The window owns it; the menu table and the
/// toolbar bind its commands, and the window's menu-command roles forward
/// the status page, the connection report and the viewer box here.
class AccountController final : public QObject {
public:
    /// What the controller asks of the window it works for.
    class Window {
    public:
        /// The window itself: the parent of the controller's dialogs.
        virtual QWidget* widget() = 0;
        /// The window's menu entry by its designed name; null when none.
        virtual QAction* menuAction(const QString& member) const = 0;
        virtual MainServerCalls* serverCalls() const = 0;
        virtual QMBPdf* PDFqmb() = 0;
        virtual void SetLoginStatus(bool Active, const QString& Name, const QString& Vorname) = 0;
        virtual void ShowNewsInfoHtml() = 0;
        /// The forms reconciliation window opens (True) or closes (False):
        /// the toolbar's update button is off while it is open.
        virtual void FormsUpdateRunning(bool running) = 0;
        /// Decides the window's commands again (the account's status changed
        /// or a menu drops down).
        virtual void RefreshCommands() = 0;
        virtual void lstFormsEnabled(bool enabled) = 0;
        /// Notes on each toolbar button whether it is enabled (its "Tag" "1"
        /// or "0"), which the program information reads.
        virtual void noteToolbarStates() = 0;

    protected:
        ~Window() = default;
    };

    AccountController(QObject* parent, Window& window);

    /// Logs out, registers a new customer, then registers at the issuer's publishers.
    void msRegisterUser_Click();
    void msShowUserData_Click();
    void mUserdata_Click();
    void mUserStatus_Click();
    /// The users of this computer with their status and last login.
    void mUserliste_Click();
    void mVerlage_Click();
    void mVerlageListe_Click();
    void mStoerungsmeldung_Click();
    void mServerStatus_Click();
    void mToFerrovant_Click();
    void mInfo_Click();
    void msUserUsernamePasswordRequest_Click();
    void msFAQ_Click();
    void mLatestFormNews_Click();
    void mFerrovantNews_Click();
    void mFerrovantAktuell_Click();
    void msLizenz_Click();
    void mInternetInfo_Click();
    void mShopAcrobat_Click();
    void mShopBooks_Click();
    void mAcrobatInfo_Click();
    void mProgrammversion_Click();
    void mLoadFormsList_Click();
    void mLoadFormsListQuiet_Click();

    /// Configuration item `item` (default: the path on the product web site) in the browser window.
    static void ShowItemPage(qint32 item, const QString& defaultPath, const QString& title);

private:
    Window& m_window;
};
