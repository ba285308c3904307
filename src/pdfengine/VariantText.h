#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

/// How the engine turns values into texts and type codes where the program
/// exchanges them with forms and shows them to the user. All texts follow the
/// user's locale (QLocale()). Pure functions.
namespace VariantText {

/// Automation type codes of values (the codes callers compare against).
namespace VarType {
inline constexpr qint32 Empty = 0;
inline constexpr qint32 Integer = 2;
inline constexpr qint32 Long = 3;
inline constexpr qint32 Double = 5;
inline constexpr qint32 Date = 7;
inline constexpr qint32 String = 8;
inline constexpr qint32 Boolean = 11;
inline constexpr qint32 VariantArray = 8204;
} // namespace VarType

/// The type code of a value as the bridge returns it: an invalid value is
/// Empty, whole numbers Long (Integer for 16-bit ones), other numbers Double,
/// texts String, truth values Boolean, dates Date, lists VariantArray.
qint32 typeCode(const QVariant& value);

/// A number as the user reads it: up to 15 significant digits, the locale's
/// decimal separator, no group separators ("1,5", "1234567,25", "-3").
QString numberText(double value);

/// A date and time in the user's general format: the short date with a
/// four-digit year, then the time with seconds; the date alone at midnight,
/// the time alone on the zero day (30.12.1899), which is also what an
/// invalid value shows ("12.03.2005 14:30:00", "12.03.2005", "00:00:00").
QString generalDate(const QDateTime& value);

/// A value as text for a form field: numbers through `numberText`, dates
/// through `generalDate`, texts unchanged, truth values "true"/"false" (as the
/// form's scripts write them), lists joined with ",", an empty value "".
QString valueText(const QVariant& value);

} // namespace VariantText
