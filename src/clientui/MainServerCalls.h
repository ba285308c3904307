#pragma once

#include "server/RequestKinds.h"

#include <QObject>
#include <QPointer>
#include <QString>

class LoginState;

/// The main window's own server calls: the new-password request (kind 30),
/// the two account pages that need the user's name and password, the pending
/// form-news page and the login check before them. The main window owns one
/// and passes itself as the requester (the request layer never closes the
/// window named "mdfMain") and its LoginState.
class MainServerCalls : public QObject {
    Q_OBJECT
public:
    MainServerCalls(QObject* mainWindow, LoginState* login);

    /// Asks for a new password of UserName by e-mail; always ends logged out.
    void UserPasswordRequest(const QString& UserName);
    /// Shows the pending form-news page once.
    void ShowNewsInfoHtml();
    /// True when a user is logged in, after the login dialog if needed.
    bool LoginCheck();

    void msUserPasswordRequest_Click();
    /// The remaining quota at the server ("/FV_Uebrig.jsp").
    void mShowKontingent_Click();
    /// The purchases overview ("/FV_Umsatz.jsp"); also toolbar button 2.
    void msStatistics_Click();

    /// The address of an account page: the https server base, the page, its
    /// token and the encoded name and password; empty when the base is not
    /// https (nothing may carry the password in clear).
    static QString AccountPageAddress(const QString& base, const QString& page, const QString& token,
                                      const QString& userName, const QString& password);

private:
    /// Shows the account page after the login check; false when it was not shown.
    bool ShowAccountPage(const QString& page, const char* token);

    QPointer<QObject> m_window;
    LoginState* m_login;
};
