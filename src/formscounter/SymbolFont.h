#pragma once

#include <QFont>
#include <QString>

/// The symbol face the forms counter was designed with is not on this system.
/// Text meant for it ("Wingdings") is drawn in DejaVu Sans with its few used
/// characters mapped to the Unicode signs that look the same; every other
/// face draws its text as it is.
namespace SymbolFont {

/// The face name that stands for the symbol face.
QString symbolFaceName();

/// True when `family` names the symbol face (case-insensitive).
bool isSymbolFace(const QString& family);

/// The text to draw for `text` in the face `family`: in the symbol face each
/// mapped character becomes its Unicode sign, unmapped characters stay.
QString mapText(const QString& family, const QString& text);

/// The font to draw with for the face `family` at `pointSize` points.
QFont drawingFont(const QString& family, double pointSize, bool bold = false);

/// True when the face can be chosen: the symbol face or a face the font
/// database knows.
bool isKnownFace(const QString& family);

} // namespace SymbolFont
