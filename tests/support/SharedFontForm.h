#pragma once

#include <QByteArray>

namespace fvtest {

/// A one-page form of `fields` text fields whose own default resources all
/// name one composite font ("Arial", Identity-H), which the form's own
/// resources lack (they hold Helvetica), as some producers write every field. The font's ToUnicode map holds
/// `mapEntries` single-character mappings to characters no field uses
/// before those that reach every character of Windows-1252, so the font
/// needs nothing and judging it means reading the whole map.
QByteArray sharedFontForm(int fields, int mapEntries);

} // namespace fvtest
