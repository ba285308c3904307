#pragma once

#include <QString>

/// The error keywords the forms server sends in place of an answer token, and
/// the German messages they stand for. Pure: the request layer shows, logs and
/// counts (modHTTP::ShowServerError).
namespace ServerErrorKeyword {

/// What the message of a keyword depends on besides the keyword.
struct Context {
    qint32 kind = 0;
    /// Configuration item 18.
    QString programName;
    /// The program file as "<InstallPath>/<file name>".
    QString programFile;
    /// The server base address.
    QString serverBase;
};

/// How one keyword is shown.
struct View {
    /// "*nodata*": nothing is shown and nothing logged.
    bool silent = false;
    /// Not one of the table's keywords: shown as `showAs` (when set) or with
    /// the data-consistency message.
    bool known = false;
    /// Another keyword whose message stands for this one ("<FONT" pages,
    /// "HTTP Status 500" pages, anything else unknown).
    QString showAs;
    QString message;
    QString title;
    /// platform::vbCritical, vbExclamation or vbInformation.
    int icon = 0;
    /// One of the four keywords that end with the server-status question.
    bool statusQuestion = false;
    /// One of the four login keywords that use up a login attempt.
    bool loginAttempt = false;
};

/// The view of a keyword (compared in lower case).
View lookup(const QString& keyword, const Context& context);

/// The message with the login-attempts note: 1 or 2 attempts left add the
/// count (exclamation icon), 0 adds the exhausted text (critical icon); other
/// counts change nothing.
QString withAttempts(const QString& message, qint32 attempts, int& icon);

/// The question that ends the four server-status messages, with its line breaks.
QString statusQuestionSuffix();

} // namespace ServerErrorKeyword
