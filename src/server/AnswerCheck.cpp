#include "server/AnswerCheck.h"

#include "platform/Text.h"

namespace modWeb {

QString NormaliseAnswerStart(const QString& answer, const QString& expectedToken, const QString& marker)
{
    QString text = answer;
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
    if (text.startsWith(QLatin1Char('1')) || (!marker.isEmpty() && text.mid(1, marker.size()) == marker))
        text.remove(0, 1);
    return text;
}

int FindAnswerSeparator(const QString& Answer)
{
    constexpr qsizetype limit = 32000;
    int best = 0;
    for (QChar c : { QChar(u'\n'), QChar(u' '), QChar(u';'), QChar(u'|') }) {
        const qsizetype at = Answer.indexOf(c);
        if (at < 0 || at + 1 >= limit)
            continue;
        if (best == 0 || at + 1 < best)
            best = int(at + 1);
    }
    return best;
}

bool IsHtmlPage(const QString& answer)
{
    return answer.contains(QLatin1String("<td "), Qt::CaseInsensitive)
        || answer.contains(QLatin1String("<font"), Qt::CaseInsensitive)
        || answer.contains(QLatin1String("body>"), Qt::CaseInsensitive);
}

AnswerVerdict CheckAnswer(const QString& answer, qint32 kind, const QString& expectedToken)
{
    using A = AnswerVerdict::Action;
    AnswerVerdict v;
    v.answer = (kind != 998 && IsHtmlPage(answer)) ? QString() : answer;

    const int sep = FindAnswerSeparator(v.answer);
    QString data;
    if (sep == 0 || kind == 999) {
        v.token = platform::trimBlanks(v.answer);
        data = QStringLiteral("*nodata*");
    } else {
        v.token = platform::trimBlanks(v.answer.left(sep - 1));
        data = platform::trimBlanks(v.answer.mid(sep));
        data.replace(QStringLiteral(";\n"), QStringLiteral(";"));
        data.remove(QStringLiteral("\r\n"));
    }

    const bool blankToken = v.token.trimmed().isEmpty();
    if (kind == 999) {
        v.action = blankToken ? A::None : A::Configuration;
        return v;
    }
    if (kind == 998) {
        v.action = blankToken ? A::None : A::FormNews;
        return v;
    }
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
    v.data = data == QLatin1String("*nodata*") ? QString() : data;
    return v;
}

} // namespace modWeb
