#pragma once

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>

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

/// Turns a case's name into a test-name suffix: letters and digits stay, every
/// other run of characters becomes one "_", so ctest's names are stable from
/// build to build and say which case broke.
inline std::string testNameOf(const std::string& text, std::size_t index)
{
    std::string out;
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            if (gap && !out.empty())
                out += '_';
            out += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    if (out.empty())
        out = "case_" + std::to_string(index);
    return out;
}

/// The name generator for every `INSTANTIATE_TEST_SUITE_P` over a table whose
/// cases carry a `name`: `INSTANTIATE_TEST_SUITE_P(X, Y, ValuesIn(kCases), fvtest::CaseName{})`.
/// Names must be unique within the table (GoogleTest refuses duplicates at start).
struct CaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        std::ostringstream text;
        text << info.param.name;
        return testNameOf(text.str(), info.index);
    }
};

} // namespace fvtest
