/*
 * Joins path pieces so that "/" or "\" on either side gives one separator between them.
 */
#include "platform/Paths.h"

namespace platform {

QString joinPath(const QString& left, const QString& right)
{
    if (left.isEmpty())
        return right;
    if (right.isEmpty())
        return left;
    const bool leftSlash = left.endsWith(QLatin1Char('/')) || left.endsWith(QLatin1Char('\\'));
    const bool rightSlash = right.startsWith(QLatin1Char('/')) || right.startsWith(QLatin1Char('\\'));
    // "a/" and "/b" give "a/b": the right piece loses its leading separator.
    if (leftSlash && rightSlash)
        return left + right.mid(1);
    if (leftSlash || rightSlash)
        return left + right;
    return left + QLatin1Char('/') + right;
}

} // namespace platform
