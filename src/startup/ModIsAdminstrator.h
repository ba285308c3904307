#pragma once

/// The administrator check of the program.
namespace ModIsAdminstrator {

/// True only when the program really runs with administrator rights
/// (effective user id 0); being allowed to gain them (sudo) does not count.
bool IsAdministrator();

/// An answer in place of the system's: tests run as root and as users alike.
class Check {
public:
    virtual ~Check() = default;
    virtual bool IsAdministrator() = 0;
};

/// Installs a check for the run (null restores the system's answer). The
/// caller keeps it and takes it back before it goes.
void setAdministratorCheck(Check* check);

} // namespace ModIsAdminstrator
