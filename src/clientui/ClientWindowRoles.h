#pragma once

#include "startup/MainWindowRoles.h"

#include <QString>

class FormsCounterControl;

namespace MainWindow {

/// The user's login as the window shows it, and its server calls.
class Account {
public:
    static constexpr const char* kRoleName = "Account";
    class Nothing;
    virtual ~Account() = default;

    /// Sets the login state: Active with the user's two names, or logged out.
    virtual void SetLoginStatus(bool Active, const QString& name1, const QString& name2) = 0;
    /// Asks the server for a new password of UserName (ends logged out).
    virtual void UserPasswordRequest(const QString& UserName) = 0;
    /// Shows the pending form-news page once.
    virtual void ShowNewsInfoHtml() = 0;
    /// Switches the automatic-logout timer on or off (off while tasks run).
    virtual void LoginTimerEnabled(bool enabled) = 0;
};

/// The forms counter control itself, for the client windows that count on it
/// (order, transfer report).
class CounterControl {
public:
    static constexpr const char* kRoleName = "CounterControl";
    class Nothing;
    virtual ~CounterControl() = default;

    /// The forms counter control; null while there is none.
    virtual FormsCounterControl* FormsCounter() const = 0;
};

// What the roles answer while nobody registered them (see `startup/MainWindowRoles.h`).

class Account::Nothing final : public Account {
public:
    void SetLoginStatus(bool, const QString&, const QString&) override {}
    void UserPasswordRequest(const QString&) override {}
    void ShowNewsInfoHtml() override {}
    void LoginTimerEnabled(bool) override {}
};

class CounterControl::Nothing final : public CounterControl {
public:
    FormsCounterControl* FormsCounter() const override { return nullptr; }
};

inline Account& account() { return role<Account>(); }
inline CounterControl& counterControl() { return role<CounterControl>(); }

} // namespace MainWindow
