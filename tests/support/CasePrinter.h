#pragma once

#include <ostream>

namespace fvtest {

/// Tables of cases print their case names, not their bytes. GoogleTest finds
/// this through the case type's namespace: write `using fvtest::PrintTo;` in
/// the (anonymous) namespace that declares the case structs.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace fvtest
