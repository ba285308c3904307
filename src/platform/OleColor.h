#pragma once

#include <QColor>
#include <QtGlobal>

class QPalette;

/// Colours as the system's stored properties and settings hold them: a 32-bit
/// value that is either 0x00BBGGRR (a plain colour) or 0x800000nn (system
/// colour nn, e.g. 0x8000000F the face of a button). Getters keep the value
/// as it was set; drawing resolves it here.
namespace OleColor {

/// True for a value of the form 0x800000nn.
bool isSystemColor(qint32 value);

/// The colour to draw with. System colours resolve through the palette
/// given (the application's when none); an unknown system index gives the
/// palette's window colour.
QColor toColor(qint32 value);
QColor toColor(qint32 value, const QPalette& palette);

/// The plain value 0x00BBGGRR of a colour (alpha dropped).
qint32 fromColor(const QColor& color);

} // namespace OleColor
