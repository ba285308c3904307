#pragma once

#include <QString>

namespace platform {

/// Joins two path pieces with exactly one "/" between them. Every path the
/// program builds goes through here, so the system's "\" joins have one home.
QString joinPath(const QString& left, const QString& right);

/// Joins several pieces in order.
template <typename... Rest>
QString joinPath(const QString& first, const QString& second, const Rest&... rest)
{
    if constexpr (sizeof...(rest) == 0)
        return joinPath(first, second);
    else
        return joinPath(joinPath(first, second), rest...);
}

} // namespace platform
