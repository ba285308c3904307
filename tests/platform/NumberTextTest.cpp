/*
 * Tests two number helpers: leadingNumber, which reads the number a text begins with, and
 * roundToInt32, which rounds a double to a 32-bit integer with halves going to the even neighbour
 * and throws a RuntimeError when the result does not fit.
 */
#include "platform/NumberText.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

#include <limits>
#include "support/CasePrinter.h"

namespace number_text_test {

using namespace platform;

namespace {

struct LeadingCase {
    const char* text;
    double expected;
};

class LeadingNumber : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumber, ReadsTheNumberTheTextBeginsWith)
{
    EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The table sets the rules: leading white space is skipped, spaces after a sign or between digits
// are passed over ("- 5" is -5, "1 2" is 12), one sign at most, only the period is a decimal
// point, no exponent, a second period ends the number, and anything without a leading ASCII digit
// reads as 0.
INSTANTIATE_TEST_SUITE_P(Cases, LeadingNumber, ::testing::Values(
    LeadingCase{"12", 12}, LeadingCase{"  7", 7}, LeadingCase{"\t\n7", 7},
    LeadingCase{"-3", -3}, LeadingCase{"+4", 4}, LeadingCase{"- 5", -5},
    LeadingCase{"1 2", 12}, LeadingCase{"2.5", 2.5}, LeadingCase{".5", 0.5},
    LeadingCase{"5.", 5}, LeadingCase{"1.2.3", 1.2}, LeadingCase{"12abc", 12},
    LeadingCase{"1,5", 1}, LeadingCase{"1e3", 1}, LeadingCase{"abc", 0},
    LeadingCase{"", 0}, LeadingCase{"-", 0}, LeadingCase{".", 0}, LeadingCase{"--1", 0},
    LeadingCase{"+-1", 0}, LeadingCase{"0007", 7}, LeadingCase{"\xef\xbc\x91", 0} /* full-width 1 */),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

TEST(LeadingNumber, HugeDigitStringsBecomeInfinite)
{
    // 400 nines exceed the range of a double and read as infinity of the right sign rather than as
    // an error; a fraction with 400 zeros before its 1 comes back as 0.
    EXPECT_EQ(leadingNumber(QString(400, QLatin1Char('9'))), std::numeric_limits<double>::infinity());
    EXPECT_EQ(leadingNumber(QLatin1Char('-') + QString(400, QLatin1Char('9'))),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(leadingNumber(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QLatin1Char('1')), 0.0);
}

struct RoundCase {
    double value;
    qint32 expected;
};

class RoundToInt32 : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToInt32, RoundsHalvesToEven)
{
    EXPECT_EQ(roundToInt32(GetParam().value), GetParam().expected);
}

// The range ends hold: 2147483646.5 goes to the even 2147483646, and -2147483648.5 goes to the
// even -2147483648, which still fits; that value is written -2147483647 - 1 because 2147483648
// does not fit in an int literal.
INSTANTIATE_TEST_SUITE_P(Cases, RoundToInt32, ::testing::Values(
    RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{3.5, 4},
    RoundCase{-2.5, -2}, RoundCase{-3.5, -4}, RoundCase{2.4999, 2}, RoundCase{2.5001, 3},
    RoundCase{2147483647.0, 2147483647}, RoundCase{2147483646.5, 2147483646},
    RoundCase{-2147483648.0, -2147483647 - 1}, RoundCase{-2147483648.5, -2147483647 - 1}),
    [](const auto& info) { return fvtest::nameFrom(info, "value", info.param.value); });

class RoundOverflow : public ::testing::TestWithParam<double> {};

TEST_P(RoundOverflow, ThrowsOverflow)
{
    try {
        roundToInt32(GetParam());
        // Reached only when no exception came, which fails the case and names the value.
        FAIL() << "no error for " << GetParam();
    } catch (const RuntimeError& e) {
        // Overflow is error number 6 with the description Überlauf.
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(), QStringLiteral("Überlauf"));
    }
}

// 2147483647.5 overflows because halves go to even and the even neighbour is 2147483648; NaN and
// both infinities overflow too.
INSTANTIATE_TEST_SUITE_P(Cases, RoundOverflow, ::testing::Values(
    2147483647.5, 2147483648.0, -2147483649.0, 1e20, std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()), fvtest::CaseName{});

} // namespace

} // namespace number_text_test
