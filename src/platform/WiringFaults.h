#pragma once

/// A hook or main-window role that a caller reaches while nobody set it is a
/// fault of the program's wiring, never a quiet case. The caller reports it
/// here by the hook's or role's name and goes on without that step. The
/// program's handler writes a warning to the log once per name, so a run goes
/// on as before; the shared test main's handler fails the running test, so a
/// test that reaches something it did not wire is seen at once.
namespace platform::WiringFaults {

/// Called with the name of what was reached unset.
using Handler = void (*)(const char* name);

/// Replaces the handler (null restores the program's). Returns the one before.
Handler setHandler(Handler handler);

/// Runs the handler for `name`.
void report(const char* name);

} // namespace platform::WiringFaults
