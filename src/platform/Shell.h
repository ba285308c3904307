#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {

/// Seam for what the desktop shell does for the program: open an address or a
/// document with the user's program, find a program, move a file to the trash.
class Shell {
public:
    virtual ~Shell() = default;
    /// Opens an address (http, https, mailto) in the user's program; the
    /// desktop's shell hands over `handedOverUrl(url)`.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Opens a local document with the program the desktop associates with it.
    virtual bool openDocument(const QString& path) = 0;
    /// Starts a program with arguments, without a shell in between; the new
    /// process's ID goes to `processId` when given (0 when the start failed).
    virtual bool startProgram(const QString& program, const QStringList& arguments, qint64* processId = nullptr) = 0;
    /// Full path of a program found on the search path; empty when none.
    virtual QString findProgram(const QString& name) = 0;
    /// Moves a file to the trash; false when it could not.
    virtual bool moveToTrash(const QString& path) = 0;
    /// Hands a task to one of the desktop's helper programs (xdg-open,
    /// xdg-email) and returns as soon as it runs, without waiting for its
    /// answer: false when the helper could not start (`lastError` says why).
    /// A helper that ends without doing its task is reported to the
    /// `LateHelperFailure` role when it ends.
    virtual bool handOver(const QString& helper, const QStringList& arguments) = 0;
    /// Why the last call that returned false failed, as a German sentence for
    /// the user; empty when no call failed.
    virtual QString lastError() const = 0;
};

/// Told when a helper handed a task (reported as started) ends without doing
/// it: the helper, its arguments and the reason. A mail hand-off
/// (`isMailHandOff`) still running after `HelperAnswerMs` is told once then,
/// with the reason `helperExitText(helper, HelperNoAnswer)`, and its later end
/// is not told again. The program installs one that tells the user; none by
/// default.
/// A role (`platform::role`) the program registers to tell the user; while
/// none is registered nobody is told.
class LateHelperFailure {
public:
    static constexpr const char* kRoleName = "LateHelperFailure";
    class Nothing;
    virtual ~LateHelperFailure() = default;
    virtual void failed(const QString& helper, const QStringList& arguments, const QString& reason) = 0;
};

class LateHelperFailure::Nothing final : public LateHelperFailure {
public:
    void failed(const QString&, const QStringList&, const QString&) override {}
};

/// The address as it goes to the desktop: a mailto address is built anew from
/// its addresses and its `subject` and `body` alone (names in any case, the
/// first of each), since mail programs take much more from it (`attach` a
/// file of the user's, `cc`, `bcc`, any header); other addresses as given.
QUrl handedOverUrl(const QUrl& url);

/// The German sentence for a desktop helper's exit code (xdg-utils' codes;
/// -1 a helper that crashed, `HelperNoAnswer` one that has not come back).
QString helperExitText(const QString& helper, int exitCode);

/// How long a mail hand-off may take before the user is told the address.
inline constexpr int HelperAnswerMs = 5000;
/// The code `helperExitText` names a helper that has not come back by.
inline constexpr int HelperNoAnswer = -2;
/// A hand-off of a mail: to xdg-email, or of a "mailto:" address.
bool isMailHandOff(const QString& helper, const QStringList& arguments);

/// The installed shell; the desktop's one when none is installed.
Shell& shell();

/// Installs a shell (nullptr restores the desktop's). The caller keeps ownership.
void setShell(Shell* shell);

} // namespace platform
