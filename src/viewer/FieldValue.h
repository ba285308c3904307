#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace viewer {

/// Display states of a field, as the field's `display` property gives them.
namespace Display {
inline constexpr int Visible = 0;
inline constexpr int Hidden = 1;
inline constexpr int NoPrint = 2;
inline constexpr int NoView = 3;
} // namespace Display

/// Annotation flag bits of a widget that decide where it shows.
namespace AnnotFlag {
inline constexpr int Hidden = 0x2;
inline constexpr int Print = 0x4;
inline constexpr int NoView = 0x20;
} // namespace AnnotFlag

/// Conversions between the stored texts and flags of a form and the values its
/// scripts and the bridge see. Pure functions.
namespace FieldValue {

/// A field's value as scripts see it: a number when the whole text (blanks
/// around it allowed) is a decimal number, else the text itself. Numbers are
/// whole (int) when they are whole and fit 32 bits, else double. "0012" gives
/// 12, "1,5" stays text, "" stays "".
QVariant typed(const QString& text);

/// The text a script value becomes when stored in a field: numbers as a
/// script writes them ("1.5", "3"), true/false as "true"/"false", lists
/// joined with ",", an empty value as "".
QString text(const QVariant& value);

/// The display state the widget's annotation flags express.
int displayFromFlags(int annotFlags);

/// `annotFlags` with the Hidden, Print and NoView bits set for `display`;
/// the other bits stay. An unknown display leaves the flags unchanged.
int flagsForDisplay(int annotFlags, int display);

/// True for the four display states.
bool isDisplay(int display);

/// A colour array as scripts exchange it, from the colour's components:
/// none = ["T"], 1 = ["G", g], 3 = ["RGB", r, g, b], 4 = ["CMYK", c, m, y, k].
/// Other counts give ["T"].
QVariantList colorArray(const QList<double>& components);

/// The components of a colour array (the inverse of `colorArray`); the
/// colour space name is compared without regard to case, the components must be
/// numbers and are clamped to 0..1. No value for anything malformed.
std::optional<QList<double>> colorComponents(const QVariant& colorArray);

/// The leading number of a version text read with "." as the decimal point
/// ("11.0.5" gives 11.0, "6.01" gives 6.01, "x" gives 0).
double leadingNumber(const QString& version);

} // namespace FieldValue

} // namespace viewer
