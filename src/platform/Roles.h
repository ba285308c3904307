#pragma once

#include "platform/WiringFaults.h"

#include <cstddef>
#include <tuple>

/// A role is a small interface a lower layer calls and a higher one
/// implements: the wiring registers the implementation once, the caller asks
/// `platform::role<Role>()`. Who answers a call is read in the wiring, and a
/// role nobody registered is a wiring fault, never a quiet case. Every role
/// declares `kRoleName` (for the fault's report) and a `Nothing`
/// implementation that does nothing.
namespace platform {

namespace detail {
template <class Role>
Role*& roleSlot()
{
    static Role* registered = nullptr;
    return registered;
}
} // namespace detail

/// The registered role, or (reported as missing) the role's `Nothing`, which
/// does nothing.
template <class Role>
Role& role()
{
    if (Role* registered = detail::roleSlot<Role>())
        return *registered;
    WiringFaults::report(Role::kRoleName);
    static typename Role::Nothing nothing;
    return nothing;
}

/// True when someone registered the role.
template <class Role>
bool hasRole()
{
    return detail::roleSlot<Role>() != nullptr;
}

/// Registers the role (null unregisters). The caller keeps ownership and
/// unregisters before the object goes.
template <class Role>
void registerRole(Role* implementation)
{
    detail::roleSlot<Role>() = implementation;
}

/// Unregisters the role only while `implementation` is the one registered.
template <class Role>
void unregisterRole(const Role* implementation)
{
    if (detail::roleSlot<Role>() == implementation)
        detail::roleSlot<Role>() = nullptr;
}

/// Registers `implementation` as each of the roles `Roles` for the lifetime
/// of the guard, and puts back what was registered before: how the wiring
/// and tests register an object for as long as it lives.
template <class... Roles>
class RegisteredRoles {
public:
    template <class Implementation>
    explicit RegisteredRoles(Implementation* implementation)
        : m_previous {detail::roleSlot<Roles>()...}
    {
        (registerRole<Roles>(implementation), ...);
    }
    ~RegisteredRoles() { restore<0, Roles...>(); }
    RegisteredRoles(const RegisteredRoles&) = delete;
    RegisteredRoles& operator=(const RegisteredRoles&) = delete;

private:
    template <std::size_t I, class First, class... Rest>
    void restore()
    {
        detail::roleSlot<First>() = std::get<I>(m_previous);
        if constexpr (sizeof...(Rest) > 0)
            restore<I + 1, Rest...>();
    }

    std::tuple<Roles*...> m_previous;
};

} // namespace platform
