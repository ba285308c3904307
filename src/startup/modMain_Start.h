#pragma once

#include "datastore/modFileOperations.h"

// The start sequence after the issuer step, shared by modMain's entry points.
namespace modMain {

/// The steps from the picture resources to the start file. Returns the forms
/// folder's names as the start read them (none when another start's steps ran).
modFileOperations::FormFileNames RunStartSteps();
/// Posts the main window's first activation, handing it the names the start
/// read; it runs once the caller is back in the event loop.
void QueueFirstActivation(modFileOperations::FormFileNames listedAtStart);

} // namespace modMain
