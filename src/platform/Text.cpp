#include "platform/Text.h"

#include <QList>

#include <algorithm>

namespace platform {

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString plainName(const QString& text, int most)
{
    const auto plain = [](char32_t c) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        // An accent written as a mark of its own after its letter.
        case QChar::Mark_NonSpacing: return true;
        default: return c == U'.' || c == U'-' || c == U'_' || c == U'@' || c == U'$';
        }
    };
    const QList<uint> points = text.toUcs4();
    // A lone surrogate comes out as itself: not a letter, so refused.
    if (points.isEmpty() || !std::all_of(points.cbegin(), points.cend(), plain)
        || QChar::category(points.front()) == QChar::Mark_NonSpacing)
        return QString();
    if (most < 1 || points.size() <= most)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), most) + QStringLiteral("…");
}

} // namespace platform
