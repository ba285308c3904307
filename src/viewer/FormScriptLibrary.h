#pragma once

#include <QString>

namespace viewer {

/// The functions every full PDF viewer offers form scripts and that real forms
/// call from their format, keystroke, validate and calculate actions
/// (`AFNumber_Format`, `AFDate_KeystrokeEx`, `AFSimple_Calculate`, ...), plus
/// `util` and `color`. Plain JavaScript, evaluated once into every engine
/// before any document's code runs; the functions read and write the global
/// `event` as the actions do and show their complaints with `app.alert`.
///
/// Separators always follow the arguments a form passes, never the desktop's
/// locale; month and day names are printed in German and read in German and
/// English.
///
/// The text is FormScriptLibrary.js beside this file, compiled in as a
/// resource and read on the first call.
const QString& formScriptLibrary();

} // namespace viewer
