#pragma once

#include "startup/MainWindowRoles.h"

#include <QString>

class FormsCounterControl;

namespace MainWindow {

/// The user's login as the window shows it, and its server calls.
class Account {
public:
    static constexpr const char* kRoleName = "Account";
    virtual ~Account() = default;

    /// Sets the login state: Active with the user's two names, or logged out.
    virtual void SetLoginStatus(bool Active, const QString& name1, const QString& name2)
    {
        (void)Active;
        (void)name1;
        (void)name2;
    }
    /// Asks the server for a new password of UserName (ends logged out).
    virtual void UserPasswordRequest(const QString& UserName) { (void)UserName; }
    /// Shows the pending form-news page once.
    virtual void ShowNewsInfoHtml() {}
    /// Switches the automatic-logout timer on or off (off while tasks run).
    virtual void LoginTimerEnabled(bool enabled) { (void)enabled; }
};

/// The forms counter control itself, for the client windows that count on it
/// (order, transfer report).
class CounterControl {
public:
    static constexpr const char* kRoleName = "CounterControl";
    virtual ~CounterControl() = default;

    /// The forms counter control; null while there is none.
    virtual FormsCounterControl* FormsCounter() const { return nullptr; }
};

inline Account& account() { return role<Account>(); }
inline CounterControl& counterControl() { return role<CounterControl>(); }

} // namespace MainWindow
