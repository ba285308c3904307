#include "startup/ModIsAdminstrator.h"

#include "platform/RunObjects.h"
#include "platform/System.h"

namespace ModIsAdminstrator {

namespace {

// The run's: the check a test installed, if any.
struct AdministratorState {
    Check* check = nullptr;
};

} // namespace

bool IsAdministrator()
{
    if (Check* check = platform::runObject<AdministratorState>().check)
        return check->IsAdministrator();
    return platform::System::hasAdministratorRights();
}

void setAdministratorCheck(Check* check)
{
    platform::runObject<AdministratorState>().check = check;
}

} // namespace ModIsAdminstrator
