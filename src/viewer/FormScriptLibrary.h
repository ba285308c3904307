#pragma once

#include <QString>

class QJSEngine;

namespace viewer {

/// The functions every full PDF viewer offers form scripts and that real forms
/// call from their format, keystroke, validate and calculate actions
/// (`AFNumber_Format`, `AFDate_KeystrokeEx`, `AFSimple_Calculate`, ...), plus
/// `util` and `color`. Plain JavaScript, installed into every engine before
/// any document's code runs; the functions read and write the global `event`
/// as the actions do and show their complaints with `app.alert`.
///
/// Separators always follow the arguments a form passes, never the desktop's
/// locale; month and day names are printed in German and read in German and
/// English.
///
/// The text is two modules beside this file, compiled in as resources
/// together with their byte code, which the build makes: an engine links the
/// byte code instead of parsing and compiling the text. FormScriptLibrary.mjs
/// holds what the fields of most forms need before the first page shows
/// (numbers, percentages, sums, ranges, `color`); FormScriptLibraryRest.mjs
/// (dates, times, special formats, `util`) is loaded into an engine when a
/// script first reads one of its names. A name a document script defines or
/// assigns stays the document's.
///
/// Installs the functions into the global object of `engine` from the
/// modules in `folder`; empty on success, else why it failed (only a broken
/// build gets there).
QString installFormScriptLibrary(QJSEngine& engine, const QString& folder = QStringLiteral(":/viewer"));

} // namespace viewer
