#pragma once

#include "platform/Roles.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "startup/modMain.h"

namespace fvtest {

/// A run ended by SIGTERM, SIGINT or SIGHUP goes through the program's
/// clean-up, ending what `run` holds, as the program's wiring makes it:
/// registered as the run's end and listening while it lives.
class RunEndOnSignal final : public platform::Termination::Ending {
public:
    explicit RunEndOnSignal(platform::RunThreads& run)
        : m_run(run)
    {
        platform::Termination::listen();
    }
    RunEndOnSignal(const RunEndOnSignal&) = delete;
    RunEndOnSignal& operator=(const RunEndOnSignal&) = delete;

    void endOnSignal(int signal) override { modMain::EndRunOnSignal(signal, m_run); }

private:
    platform::RunThreads& m_run;
    platform::RegisteredRoles<platform::Termination::Ending> m_registered {this};
};

} // namespace fvtest
