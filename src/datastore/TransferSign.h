#pragma once

#include <functional>

/// The sign on screen that a transfer with the forms server runs (a form
/// package's download, a request). The data store and the request layer say
/// when a transfer starts and ends; what the sign looks like is the window's,
/// which the wiring sets here at start. A transfer while nothing is set is a
/// wiring fault (`platform/WiringFaults.h`, name "TransferSign").
namespace TransferSign {

/// Sets what shows the sign: called with true before a transfer and false
/// after it (empty unsets).
void setHandler(std::function<void(bool transferRunning)> handler);

/// Shows (true) or takes away (false) the sign.
void show(bool transferRunning);

} // namespace TransferSign
