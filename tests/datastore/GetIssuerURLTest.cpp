// The issuer's web addresses from the configuration.
#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "support/QtPrinters.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace get_issuer_url_test {

namespace {

// One GetIssuerURL case: the issuer number, the item stored under key 403 or nullptr for none, and
// the address expected.
struct UrlCase {
    qint32 issuer;
    const char* item; // nullptr: the item is missing
    const char* expected;
};

class GetIssuerURL : public ::testing::TestWithParam<UrlCase> {
protected:
    // IssuerNumber and SystemData are globals, so each test resets them to keep its values out of
    // later tests.
    void TearDown() override
    {
        SystemData.Clear();
        IssuerNumber = -1;
    }
};

TEST_P(GetIssuerURL, FillsTheIssuerIntoTheConfiguredAddress)
{
    const UrlCase& c = GetParam();
    IssuerNumber = c.issuer;
    SystemData.Clear();
    // The item is added under 403, the same key passed to GetIssuerURL below.
    if (c.item)
        SystemData.Add(QString::fromUtf8(c.item), 403);
    EXPECT_EQ(modFileOperations::GetIssuerURL(403), QString::fromUtf8(c.expected));
}

// Every underscore becomes the issuer number, so "h_lfe" with 12 gives "h12lfe". An empty item
// gives an empty address, while a missing item gives the built-in address with the number
// inserted, even -1.
INSTANTIATE_TEST_SUITE_P(
    Items, GetIssuerURL,
    ::testing::Values(UrlCase{4, "abc/_/def", "abc/4/def"}, UrlCase{12, "https://x.example/_/h_lfe", "https://x.example/12/h12lfe"},
                      UrlCase{4, "", ""}, UrlCase{4, nullptr, "http://www.4.ferrovant.example/Issuer"},
                      UrlCase{-1, nullptr, "http://www.-1.ferrovant.example/Issuer"}),
    [](const auto& info) { return fvtest::nameFrom(info, "issuer", info.param.issuer, info.param.item); });

} // namespace

} // namespace get_issuer_url_test
