#pragma once

#include <QString>

namespace modGen {

/// Replaces the placeholders ("%telsupport", "%programmname", ...) by the
/// configured values, in a fixed order; a text without "%" comes back as it is.
QString ExpandPlaceholders(const QString& text);

} // namespace modGen
