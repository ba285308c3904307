#pragma once

#include <functional>

/// Ending the run on SIGTERM, SIGINT and SIGHUP through the program's own
/// clean-up. A signal handler may do almost nothing safely, so the handler
/// only writes the signal's number into a pipe; the event loop (the main one
/// or a nested one, such as a message box's) reads it and runs the clean-up.
namespace platform::Termination {

/// The first statement of main(): from here on the three signals no longer
/// kill the process; they wait in the pipe until a handler is set.
void install();

/// Once the application object exists: handler runs in the event loop for
/// every such signal, also for one that arrived before it was set. Without
/// install() nothing happens.
void setHandler(std::function<void(int signal)> handler);

} // namespace platform::Termination
