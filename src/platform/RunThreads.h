#pragma once

#include <mutex>
#include <vector>

namespace platform {

/// Something of the run's that must end while the application object still
/// exists: a thread that uses Qt's services, or an object whose thread or
/// library Qt tears down. It is registered with the run's `RunThreads`,
/// which ends it.
class EndsBeforeQt {
public:
    /// Returns once it has ended: its thread joined, what it held of Qt's
    /// gone. Called again, it does nothing more. Throws nothing.
    virtual void endBeforeQt() = 0;

protected:
    ~EndsBeforeQt() = default;
};

/// The one place where what must end before the application object goes is
/// registered and ended: every thread the run begins beside the window's
/// thread (`BesideTask`), and what the libraries keep for the whole run on a
/// thread of Qt's. The run makes one in main() and ends it before the
/// application object goes, also at a signal's end; tests make one in their
/// fixtures. Nothing of it is process-wide: each owner ends what was
/// registered with it.
class RunThreads {
public:
    RunThreads() = default;
    /// Ends whatever is still registered.
    ~RunThreads();
    RunThreads(const RunThreads&) = delete;
    RunThreads& operator=(const RunThreads&) = delete;

    /// Registers `what` to be ended by `endAll`, before everything registered
    /// earlier. `what` stays until it is ended or takes itself out.
    void add(EndsBeforeQt& what);
    /// Takes `what` out unended: it goes first and ends itself.
    void remove(EndsBeforeQt& what);
    /// Ends everything registered, the last registered first, on the
    /// caller's thread, and returns once all of it has ended. What is
    /// registered afterwards waits for the next call.
    void endAll();

private:
    std::mutex m_mutex;
    std::vector<EndsBeforeQt*> m_ends;
};

} // namespace platform
