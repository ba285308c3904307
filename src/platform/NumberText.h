#pragma once

#include <QString>

namespace platform {

/// The number a text begins with, as the system reads numbers out of texts
/// (command-line switches, settings): blanks, tabs and line feeds are skipped
/// wherever they stand, then an optional sign, digits and an optional decimal
/// part after ".". 0 when the text does not begin with a number. Never fails.
double leadingNumber(const QString& text);

/// `value` rounded to the nearest 32-bit integer, halves to the even
/// neighbour (2.5 gives 2, 3.5 gives 4). A result outside the 32-bit range
/// throws RuntimeError 6 "Überlauf".
qint32 roundToInt32(double value);

} // namespace platform
