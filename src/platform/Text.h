#pragma once

#include <QString>

namespace platform {

/// `text` without the blanks (" " only) at both ends, as the system trims:
/// tabs and line breaks stay, unlike QString::trimmed().
QString trimBlanks(const QString& text);

} // namespace platform
