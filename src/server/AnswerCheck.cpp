/*
 * Pure steps for reading a server answer. NormaliseAnswerStart strips stray leading characters.
 * FindAnswerSeparator finds where the token ends, and IsHtmlPage spots an error page. CheckAnswer
 * combines the last two to split token from data and choose an action from the kind and the
 * expected token.
 */
#include "server/AnswerCheck.h"

#include "platform/Text.h"

namespace modWeb {

QString NormaliseAnswerStart(const QString& answer, const QString& expectedToken, const QString& marker)
{
    QString text = answer;
    // For example, with expected token "abc", the answer "xabc;data" has no line feed, so p is 4
    // and head is "xabc"; head.mid(1) equals "abc", so the leading "x" is removed.
    qsizetype p = text.indexOf(QLatin1Char('\n'));
    if (p < 0)
        p = text.indexOf(QLatin1Char(';'));
    if (p >= 0) {
        QString head = text.left(p);
        if (head.endsWith(QLatin1Char(';')))
            head.chop(1);
        if (head != expectedToken && head.mid(1) == expectedToken)
            text.remove(0, 1);
    }
    // This test looks at the text already shortened above, so up to two characters can go in
    // total. An empty marker skips the marker comparison.
    if (text.startsWith(QLatin1Char('1')) || (!marker.isEmpty() && text.mid(1, marker.size()) == marker))
        text.remove(0, 1);
    return text;
}

int FindAnswerSeparator(const QString& Answer)
{
    // Positions from 32000 on do not count, so a long answer is searched only at its head.
    constexpr qsizetype limit = 32000;
    // left(31999) keeps indices 0 to 31998, which are positions 1 to 31999.
    const QStringView head = QStringView(Answer).left(limit - 1);
    for (qsizetype i = 0; i < head.size(); ++i) {
        const char16_t c = head[i].unicode();
        if (c == u'\n' || c == u' ' || c == u';' || c == u'|')
            return int(i + 1);
    }
    return 0;
}

namespace {

char16_t lower(char16_t c)
{
    // Only ASCII capitals are lowered, which is enough for the ASCII words compared here.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// True when `word` (lower-case ASCII) stands at `at`, in any case.
bool wordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    // A negative start is possible because the "body>" check starts four characters before a ">".
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (lower(text[at + i].unicode()) != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

bool IsHtmlPage(const QString& answer)
{
    // One pass over a possibly long answer instead of three case-insensitive searches.
    const QStringView text(answer);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'<' && (wordAt(text, i, QLatin1StringView("<td ")) || wordAt(text, i, QLatin1StringView("<font"))))
            return true;
        // The ">" at i is the fifth character of "body>", so the word starts at i − 4.
        if (c == u'>' && wordAt(text, i - 4, QLatin1StringView("body>")))
            return true;
    }
    return false;
}

AnswerVerdict CheckAnswer(const QString& answer, qint32 kind, const QString& expectedToken)
{
    using A = AnswerVerdict::Action;
    AnswerVerdict v;
    // For kind 998 a page is kept as it is; for every other kind it becomes an empty answer.
    v.answer = (kind != 998 && IsHtmlPage(answer)) ? QString() : answer;

    const int sep = FindAnswerSeparator(v.answer);
    QString data;
    // Kind 999 and answers without a separator keep the whole trimmed answer as the token.
    if (sep == 0 || kind == 999) {
        v.token = platform::trimBlanks(v.answer);
        data = QStringLiteral("*nodata*");
    } else {
        // For example, "abc;x|y " has sep 4, so the token is "abc" and the data, with its blanks
        // stripped, is "x|y".
        v.token = platform::trimBlanks(v.answer.left(sep - 1));
        QStringView rest = QStringView(v.answer).mid(sep);
        while (!rest.isEmpty() && rest.front() == u' ')
            rest = rest.mid(1);
        while (!rest.isEmpty() && rest.back() == u' ')
            rest.chop(1);
        data = rest.toString();
        // Multi-line data is joined: "a;\nb" becomes "a;b". The ";\n" replacement runs first, so
        // the "\r\n" of ";\r\n" is then dropped, also leaving ";".
        if (data.contains(QLatin1Char('\n'))) {
            data.replace(QStringLiteral(";\n"), QStringLiteral(";"));
            data.remove(QStringLiteral("\r\n"));
        }
    }

    // An empty form-news or configuration answer gets None rather than its action.
    const bool blankToken = v.token.trimmed().isEmpty();
    if (kind == 999) {
        v.action = blankToken ? A::None : A::Configuration;
        return v;
    }
    if (kind == 998) {
        v.action = blankToken ? A::None : A::FormNews;
        return v;
    }
    // These two fixed answers reach the requester whole, whatever the token.
    if ((kind == 9 && v.answer == QLatin1String("noEntry"))
        || (kind == 4 && v.answer == QLatin1String("DocumentStatusError"))) {
        v.action = A::Deliver;
        v.data = v.answer;
        return v;
    }
    if (v.token != expectedToken) {
        v.action = A::Reject;
        return v;
    }
    v.action = A::Deliver;
    // The "*nodata*" placeholder is turned into an empty string for the requester.
    v.data = data == QLatin1String("*nodata*") ? QString() : data;
    return v;
}

} // namespace modWeb
