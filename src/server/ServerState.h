#pragma once

#include "platform/WiringFaults.h"
#include "server/RequestKinds.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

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

/// Services of the libraries above this one, registered at start (startup
/// wires the services, the program's wiring what the window shows). A
/// service may be empty: the layer then leaves that step out.
namespace ServerServices {

struct Hooks {
    /// modLog::WriteLog.
    std::function<void(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E,
                       qint32 F, const QString& text2)>
        writeLog;
    /// modGen::ExpandPlaceholders; without it texts stay as they are.
    std::function<QString(const QString&)> expandPlaceholders;
    /// modMain::ShowWebPage(address, title, modal, addHttp, syncButton).
    std::function<void(const QString&, const QString&, bool, bool, bool)> showWebPage;
    /// Processes::StartBrowserWithURL.
    std::function<void(const QString&)> startBrowserWithURL;
    /// The current user's and form's ids for the error log (-1 when unset).
    std::function<qint32()> currentUserId;
    std::function<qint32()> currentFormId;

    // What the window shows of the layer's work; the window decides how. An
    // empty one is a wiring fault (callWindowHook). The transfer sign is the
    // data store's `TransferSign`, shared with the form packages' download.

    /// The user asked for the forms server's status page after a connection error.
    std::function<void()> showServerStatus;
    /// An answer of the server ended the login: the user is shown logged out.
    std::function<void()> loginEnded;
    /// The ads panel fetches its ads: destination folder, definition file,
    /// remote folder, postal code (the panel may change it) and whether it
    /// tells its events.
    std::function<void(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                       QString& postalCode, bool events)>
        fetchAds;
};

/// The installed hooks; assign members to wire them, `hooks() = {}` to reset.
Hooks& hooks();

/// Calls one of the window's hooks; when it is empty, reports `name` as a
/// wiring fault and leaves the step out.
template <class Hook, class... Args>
void callWindowHook(const Hook& hook, const char* name, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
    else
        platform::WiringFaults::report(name);
}

} // namespace ServerServices
