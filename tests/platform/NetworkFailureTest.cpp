// The browser engine's error numbers as causes the user can act on.
#include "platform/NetworkFailure.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace fvtest::network_failure_test {
namespace {

struct EngineCase {
    const char* name;
    int code;
    platform::NetworkFailure cause;
};

class EngineErrorTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineErrorTest, EachErrorNumberGivesItsCause)
{
    EXPECT_EQ(platform::failureOfEngineError(GetParam().code), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EngineErrorTest,
    ::testing::ValuesIn(std::vector<EngineCase> {
        {"NameNotResolved", -105, platform::NetworkFailure::HostNotFound},
        {"InternetDisconnected", -106, platform::NetworkFailure::NoConnection},
        // The server's address, not this computer's connection.
        {"AddressUnreachable", -109, platform::NetworkFailure::Unreachable},
        {"ConnectionRefused", -102, platform::NetworkFailure::Refused},
        {"ConnectionTimedOut", -118, platform::NetworkFailure::TimedOut},
        {"CertificateInvalid", -202, platform::NetworkFailure::Other},
    }),
    fvtest::CaseName {});

} // namespace
} // namespace fvtest::network_failure_test
