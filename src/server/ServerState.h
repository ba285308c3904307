#pragma once

#include "platform/Roles.h"
#include "server/RequestKinds.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

/// The request layer's process-wide values. What one request came back with
/// (failure, token, body) is its typed answer (modHTTP::RequestAnswer), never
/// a value here.
namespace modDefinitions {

/// Set by the first request of the run, before it fetches form news and configuration.
extern bool FirstRequestDone;
/// From the start of a request until its transfer ended.
extern bool RequestActive;
/// The text of the last "Internet-Fehler" message.
const QString& LastInetErrorText();
/// Set by the reconciliation window's publisher loop; cleared on a token mismatch.
extern bool PublisherLoop;

/// Login attempts left in the login dialog; -1 outside it.
extern qint32 LoginAttempts;
/// The logged-in user's name (memory only, never written or logged). Read
/// everywhere; written only through its write side (server/LoginValuesWrite.h),
/// which the login state alone uses (LoginState::SetLoginUserName).
extern const QString& LoginUserName;
/// The logged-in user's password: in memory only and only while the login
/// lasts, never written, logged or shown. The login sets it, the logout and
/// the end of the run clear it; only a request and the user store read it.
class LoginPassword final {
public:
    LoginPassword() = delete;
    static void set(const QString& password);
    static void clear();
    /// True while no password is kept (nobody logged in with one).
    static bool isEmpty();
    /// The password itself, for a request's values or the user's record.
    static QString value();
};
/// Time of the login or of the last request (renewed by every request). Read
/// everywhere; written only by a request (modHTTP::Send) and the login state
/// (LoginState::RenewLoginTime).
extern const QDateTime& LoginTime;

/// The postal code for the ads (registry value "PlParameter"); "10000" once
/// the ads were refreshed without one.
extern QString PostalCode;
/// The form-news page the user accepted; the main window shows it once and empties it.
extern QString PendingFormNewsAddress;

/// The issuer's publisher list of the last accepted kind-15 answer: the
/// count before its first ";" and the records after it (trimmed). The
/// publisher selection writes them, the forms reconciliation reads them.
extern qint32 PublisherCount;
extern QString PublisherListText;
/// The customer number sent as "ID_Kunde": set with CurrentUserID by an
/// accepted registration (kind 1), 0 while unknown, negated after an accepted
/// registration by customer number (kind 13) so that one happens once. Read
/// everywhere; the login state alone writes it (LoginState::SetCustomerNumber).
extern const qint32& CustomerNumber;

/// Deletes the temp files of the shared clsFVF list and those of the temp
/// folder that start with "~1r" or "~2r".
void RemoveSessionTempFiles();

} // namespace modDefinitions

/// What the request layer asks of the libraries above it, as two roles
/// (`platform/Roles.h`): the start's services, which the start's wiring
/// registers (`ServerWiring::WireServerLayer`), and what the main window shows
/// of the layer's work, which the program's wiring registers.
namespace ServerServices {

/// The start's services. While none are registered (a test of the layer
/// alone) the layer leaves each step out: `services()` answers with the
/// role's `Nothing`, which is no wiring fault here.
class Services {
public:
    static constexpr const char* kRoleName = "ServerServices::Services";
    class Nothing;
    virtual ~Services() = default;

    /// modLog::WriteLog.
    virtual void writeLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E,
                          qint32 F, const QString& text2)
        = 0;
    /// modGen::ExpandPlaceholders.
    virtual QString expandPlaceholders(const QString& text) = 0;
    /// modMain::ShowWebPage(address, title, modal, addHttp, syncButton).
    virtual void showWebPage(const QString& address, const QString& title, bool modal, bool addHttp,
                             bool syncButton)
        = 0;
    /// Processes::StartBrowserWithURL.
    virtual void startBrowserWithURL(const QString& address) = 0;
    /// The current user's and form's ids for the error log (-1 when unset).
    virtual qint32 currentUserId() = 0;
    virtual qint32 currentFormId() = 0;
};

class Services::Nothing final : public Services {
public:
    void writeLog(qint32, qint32, qint32, qint32, qint32, const QString&, qint32, qint32, const QString&) override {}
    QString expandPlaceholders(const QString& text) override { return text; }
    void showWebPage(const QString&, const QString&, bool, bool, bool) override {}
    void startBrowserWithURL(const QString&) override {}
    qint32 currentUserId() override { return -1; }
    qint32 currentFormId() override { return -1; }
};

/// The registered services, or their `Nothing`.
Services& services();

/// What the window shows of the layer's work; the window decides how. One
/// nobody registered is a wiring fault, reported by the role's name, and the
/// step is left out. The transfer sign is the data store's `TransferSign`,
/// shared with the form packages' download.
class Window {
public:
    static constexpr const char* kRoleName = "ServerServices::Window";
    class Nothing;
    virtual ~Window() = default;

    /// The user asked for the forms server's status page after a connection error.
    virtual void showServerStatus() = 0;
    /// An answer of the server ended the login: the user is shown logged out.
    virtual void loginEnded() = 0;
    /// The ads panel fetches its ads: destination folder, definition file,
    /// remote folder, postal code (the panel may change it) and whether it
    /// tells its events.
    virtual void fetchAds(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                          QString& postalCode, bool events)
        = 0;
};

class Window::Nothing final : public Window {
public:
    void showServerStatus() override {}
    void loginEnded() override {}
    void fetchAds(const QString&, const QString&, const QString&, QString&, bool) override {}
};

/// The registered window role (a wiring fault while there is none).
inline Window& window()
{
    return platform::role<Window>();
}

} // namespace ServerServices
