#include "startup/ModIsAdminstrator.h"

#include "platform/System.h"

namespace ModIsAdminstrator {

bool IsAdministrator()
{
    return platform::System::hasAdministratorRights();
}

} // namespace ModIsAdminstrator
