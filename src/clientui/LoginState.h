#pragma once

#include <QDateTime>
#include <QObject>
#include <QPoint>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QWidget;
struct UserRecord;

/// The main window's login state: the two labels that show it, the logout
/// menu entry, the popup on the status label and the automatic logout. The
/// main window owns one, places its labels and menu entry, and forwards its
/// own SetLoginStatus and DoLogin here. The values themselves are the
/// request layer's (LoginUserName, LoginPassword, LoginTime), the account's
/// status and the store's CurrentUser and CurrentUserID; the name, the
/// status, the customer number and (above the store) the user change only
/// here (SetLoginUserName, SetAccountStatus, SetCustomerNumber,
/// SetCurrentUser, SetCurrentUserID); the login time here and in a request.
class LoginState : public QObject {
    Q_OBJECT
public:
    /// The labels and the menu entry are made as children of `window`.
    explicit LoginState(QWidget* window);
    ~LoginState() override;

    /// Shows a login (Active, with surname and first name) or logs out.
    void SetLoginStatus(bool Active, const QString& Name, const QString& Vorname);
    /// The forced local login; true when a user is logged in afterwards.
    bool DoLogin();

    /// The user working with the program (the store's CurrentUser) and the
    /// number of the logged-in user (CurrentUserID), as a login, a logout, the
    /// registration or the forms list leave them.
    static void SetCurrentUser(const UserRecord& user);
    static void SetCurrentUserID(qint32 userId);
    /// The logged-in user's name (modDefinitions::LoginUserName) and account
    /// status (modDefinitions::CurrentAccountStatus), as a login, a logout or
    /// the start's check of locked users leave them. The money rules read
    /// both, so nothing else writes them. A name set is a login made now: the
    /// login time is renewed with it.
    static void SetLoginUserName(const QString& name);
    static void SetAccountStatus(qint32 status);
    /// The login time (modDefinitions::LoginTime) set to now, as a login or a
    /// login still valid leaves it; a request renews it on its own.
    static void RenewLoginTime();
    /// The customer number (modDefinitions::CustomerNumber), as an accepted
    /// registration and a registration by customer number leave it.
    static void SetCustomerNumber(qint32 number);

    /// Minute boundaries between two moments ("10:00:59" to "10:01:00" is 1).
    static qint64 MinutesBetween(const QDateTime& from, const QDateTime& to);
    /// The login validity in minutes: item 26, 150 when missing.
    static qint32 LoginValidity();
    /// True when the login of `loginTime` has run out at `now`: more minutes
    /// than the validity, or a clock that stands before the login time.
    static bool LoginExpired(const QDateTime& loginTime, const QDateTime& now);
    /// Somebody is logged in and the login has not run out now: a request
    /// may go out with the login's name and password. The automatic logout
    /// may lag behind (it waits for a step under way), so a sender asks this
    /// rather than whether a name is set.
    static bool LoginUsable();

    QLabel* lblLoginStatus() const { return m_lblLoginStatus; }
    QLabel* lblUserName() const { return m_lblUserName; }
    /// "&Login deaktivieren", for the menu "&Benutzer".
    QAction* msLoginDataDelete() const { return m_msLoginDataDelete; }
    QTimer* timerLogin() const { return m_timerLogin; }
    QMenu* m_SetLoginStatus() const { return m_popup; }
    QAction* m_ChangeLoginStatusAbort() const { return m_abort; }
    QAction* m_ChangeLoginStatus() const { return m_change; }

    // Handlers, public for the main window's own wiring and its tests.
    /// The automatic logout once the login has run out; while a step runs
    /// (`platform::RunGuard::active`) it waits for the step's end.
    void timerLogin_Timer();
    void lblLoginStatus_Click();
    void lblLoginStatus_MouseMove();
    void lblLoginStatus_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void lblUserName_Click();
    void lblUserName_MouseMove();
    void m_ChangeLoginStatus_Click();
    void msLoginDataDelete_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_lblLoginStatus = nullptr;
    QLabel* m_lblUserName = nullptr;
    QAction* m_msLoginDataDelete = nullptr;
    QTimer* m_timerLogin = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_abort = nullptr;
    QAction* m_change = nullptr;
};
