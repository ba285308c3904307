#pragma once

/// The administrator check of the program.
namespace ModIsAdminstrator {

/// True only when the program really runs with administrator rights
/// (effective user id 0); being allowed to gain them (sudo) does not count.
bool IsAdministrator();

} // namespace ModIsAdminstrator
