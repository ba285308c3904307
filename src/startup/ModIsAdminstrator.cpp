#include "startup/ModIsAdminstrator.h"

#include "platform/System.h"

namespace ModIsAdminstrator {

namespace {

std::function<bool()>& installedCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

bool IsAdministrator()
{
    if (installedCheck())
        return installedCheck()();
    return platform::System::hasAdministratorRights();
}

void setAdministratorCheck(std::function<bool()> check)
{
    installedCheck() = std::move(check);
}

} // namespace ModIsAdminstrator
