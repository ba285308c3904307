#pragma once

#include <functional>

/// The administrator check of the program.
namespace ModIsAdminstrator {

/// True only when the program really runs with administrator rights
/// (effective user id 0); being allowed to gain them (sudo) does not count.
bool IsAdministrator();

/// Replaces the check (tests run as root and as users alike); an empty
/// function restores the system's answer.
void setAdministratorCheck(std::function<bool()> check);

} // namespace ModIsAdminstrator
