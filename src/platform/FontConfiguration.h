#pragma once

#include "platform/BesideTask.h"

namespace platform {

/// The system's fonts, read ahead of the first window. Before a window's first
/// text can show, fontconfig reads its configuration files and the caches of
/// every installed font, and Qt then lists every font it was told of; the
/// first needs no Qt at all and the second no window. Both run on threads of
/// the run's (`RunThreads`), which ends them before the application goes.
class FontConfiguration {
public:
    explicit FontConfiguration(RunThreads& run);

    /// The first statements of main(): starts reading fontconfig's
    /// configuration on a thread of its own; a second call does nothing.
    void readBeside();

    /// Returns once a reading begun by readBeside() is done; at once if none
    /// was begun. Safe from any thread.
    void waitUntilRead();

    /// Right after the application object is made: starts Qt's list of the
    /// system's fonts on a thread of its own, after the reading above; a
    /// second call does nothing. Does nothing without a QGuiApplication.
    void listBeside();

    /// Returns once a list begun by listBeside() is done; at once if none was
    /// begun. Safe from any thread.
    void waitUntilListed();

private:
    BesideTask m_reading;
    BesideTask m_listing;
};

} // namespace platform
