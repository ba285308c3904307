/*
 * Reads a number from the start of a text without regard to the process locale. Also rounds a
 * double to a 32-bit integer with halves going to the even neighbour, throwing when the result
 * does not fit.
 */
#include "platform/NumberText.h"

#include "platform/RuntimeError.h"

#include <cfenv>
#include <cmath>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace platform {
namespace {

bool skipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

double leadingNumber(const QString& text)
{
    std::string number;
    bool digits = false;
    bool point = false;
    for (const QChar c : text) {
        if (skipped(c))
            continue;
        // A sign is taken only before anything else was kept, so "+-5" stops at the second sign
        // and reads as 0.
        if (number.empty() && !digits && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            number += char(c.unicode());
            continue;
        }
        if (isDigit(c)) {
            digits = true;
            number += char(c.unicode());
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += '.';
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    // Independent of the process locale, which may want "," as decimal point.
    const bool negative = number.front() == '-';
    if (number.front() == '-' || number.front() == '+')
        number.erase(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An out-of-range result is judged by its digits. A non-zero digit before the point means too
    // large: "1" followed by 400 zeros gives infinity. "0." followed by 400 zeros and a 1
    // underflows to 0.
    if (error == std::errc::result_out_of_range) {
        const auto point = number.find('.');
        const bool large = number.find_first_not_of('0') < std::min(point, number.size());
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

qint32 roundToInt32(double value)
{
    // The rounding mode is set for nearbyint and then put back, so the caller's mode is left as it
    // was.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(oldMode);
    // Written as a negated range test so that NaN, which fails both comparisons, throws as well.
    if (!(rounded >= double(std::numeric_limits<qint32>::min())
          && rounded <= double(std::numeric_limits<qint32>::max())))
        throw RuntimeError(Err::Overflow, QStringLiteral("Überlauf"), QStringLiteral("Ferrovant"));
    return qint32(rounded);
}

} // namespace platform
