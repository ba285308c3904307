#pragma once

/// The system's fonts, read ahead of the first window. Before a window's first
/// text can show, fontconfig reads its configuration files and the caches of
/// every installed font, and Qt then lists every font it was told of; the
/// first needs no Qt at all and the second no window.
namespace platform::FontConfiguration {

/// The first statements of main(): starts reading fontconfig's configuration
/// on a thread of its own, once per process; a second call does nothing. A
/// run that ends before the reading is done waits for it at its end.
void readBeside();

/// Returns once a reading begun by readBeside() is done; at once if none was
/// begun. Safe from any thread.
void waitUntilRead();

/// Right after the application object is made: starts Qt's list of the
/// system's fonts on a thread of its own, once per process, after the reading
/// above. Does nothing without a QGuiApplication.
void listBeside();

/// Before the application object goes: returns once a list begun by
/// listBeside() is done (the list needs the application); at once if none was
/// begun. Safe from any thread.
void waitUntilListed();

} // namespace platform::FontConfiguration
