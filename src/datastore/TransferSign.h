#pragma once

#include "platform/Roles.h"

/// The sign on screen that a transfer with the forms server runs (a form
/// package's download, a request). The data store and the request layer say
/// when a transfer starts and ends; what the sign looks like is the window's,
/// whose side the wiring registers at start as the role `TransferSign::Sign`.
/// A transfer while nothing is registered is a wiring fault
/// (`platform/WiringFaults.h`, name "TransferSign").
namespace TransferSign {

/// What shows the sign.
class Sign {
public:
    static constexpr const char* kRoleName = "TransferSign";
    class Nothing;
    virtual ~Sign() = default;

    /// Called with true before a transfer and false after it.
    virtual void showTransfer(bool transferRunning) = 0;
};

class Sign::Nothing final : public Sign {
public:
    void showTransfer(bool) override {}
};

/// Shows (true) or takes away (false) the sign.
void show(bool transferRunning);

} // namespace TransferSign
