#pragma once

/// Ending the run on SIGTERM, SIGINT and SIGHUP through the program's own
/// clean-up. A signal handler may do almost nothing safely, so the handler
/// only writes the signal's number into a pipe; the event loop (the main one
/// or a nested one, such as a message box's) reads it and hands it to the
/// run's `Ending`.
namespace platform::Termination {

/// What ends the run on such a signal: a role (`platform::role`) the wiring
/// registers. While none is registered a signal read from the pipe is dropped.
class Ending {
public:
    static constexpr const char* kRoleName = "Termination::Ending";
    class Nothing;
    virtual ~Ending() = default;
    virtual void endOnSignal(int signal) = 0;
};

class Ending::Nothing final : public Ending {
public:
    void endOnSignal(int) override {}
};

/// The first statement of main(): from here on the three signals no longer
/// kill the process; they wait in the pipe until the run listens.
void install();

/// Once the application object exists: the registered `Ending` runs in the
/// event loop for every such signal, also for one that arrived before. Without
/// install() nothing happens.
void listen();

} // namespace platform::Termination
