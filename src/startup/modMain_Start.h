#pragma once

// The start sequence after the issuer step, shared by modMain's entry points.
namespace modMain {

/// The steps from the picture resources to the start file.
void RunStartSteps();
/// Posts the main window's first activation; it runs once the caller is back
/// in the event loop.
void QueueFirstActivation();

} // namespace modMain
