#pragma once

#include <QString>

/// The pure steps of reading a server answer: no state, no messages. The
/// request layer (modWeb) acts on what they decide.
namespace modWeb {

/// Drops a stray first character of a raw answer: when the text before the
/// first line feed (else the first ";", a closing ";" not counted) is the
/// expected token with one character in front; then, when the answer begins
/// with "1" or its characters 2 to 25 are the 24-character marker, one more.
QString NormaliseAnswerStart(const QString& answer, const QString& expectedToken, const QString& marker);

/// Position (from 1) of the answer's separator: the first of line feed,
/// blank, ";" and "|"; positions of 32000 and beyond do not count. 0 when
/// there is none.
int FindAnswerSeparator(const QString& Answer);

/// True when the answer looks like an HTML page ("<td ", "<font" or "body>",
/// any case).
bool IsHtmlPage(const QString& answer);

/// What the check makes of an answer.
struct AnswerVerdict {
    enum class Action {
        None,          ///< nothing to do (an empty form-news or configuration answer)
        FormNews,      ///< the whole answer goes to the form-news check
        Configuration, ///< the whole answer is the server configuration
        Deliver,       ///< `data` goes to the requester
        Reject,        ///< `token` is shown as error keyword, the requester gets ""
    };
    Action action = Action::None;
    /// The token part; the check's result when accepted.
    QString token;
    /// What the requester receives.
    QString data;
    /// The answer after the HTML rule (empty for a page outside kind 998).
    QString answer;
};

/// Splits the answer into token and data part and decides by kind. An HTML
/// page counts as empty except for kind 998.
AnswerVerdict CheckAnswer(const QString& answer, qint32 kind, const QString& expectedToken);

} // namespace modWeb
