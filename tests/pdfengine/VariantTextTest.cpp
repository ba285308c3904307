/*
 * Tests VariantText's conversions of QVariant values into automation type codes, locale-formatted
 * numbers, general dates and the text a field receives. Each suite pairs a case struct, a PrintTo
 * that names the case in gtest failure output, and a name generator that turns the label or number
 * into the test name. The number, date and value expectations use German formatting, and the
 * locale test shows that numberText follows QLocale's default, so these suites rely on that
 * default.
 */
#include "pdfengine/VariantText.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

#include <cmath>
#include <limits>

namespace variant_text_test {

namespace VarType = VariantText::VarType;

namespace {

// The label names the test and the printout; code is the VarType constant typeCode must return.
struct TypeCase {
    const char* label;
    QVariant value;
    qint32 code;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.label;
}

class TypeCodeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeCodeTest, TypeCode_IsTheAutomationCodeOfTheValue)
{
    EXPECT_EQ(VariantText::typeCode(GetParam().value), GetParam().code);
}

// A variant holding only a null QString counts as Empty like an invalid one, while an empty but
// non-null string is still String; int maps to Long and short to Integer.
INSTANTIATE_TEST_SUITE_P(
    Values, TypeCodeTest,
    ::testing::Values(TypeCase{"Invalid", QVariant(), VarType::Empty},
                      TypeCase{"NullString", QVariant(QMetaType::fromType<QString>()), VarType::Empty},
                      TypeCase{"EmptyText", QVariant(QStringLiteral("")), VarType::String},
                      TypeCase{"Text", QVariant(QStringLiteral("abc")), VarType::String},
                      TypeCase{"Int", QVariant(12), VarType::Long},
                      TypeCase{"Short", QVariant::fromValue<short>(3), VarType::Integer},
                      TypeCase{"Double", QVariant(1.5), VarType::Double},
                      TypeCase{"Bool", QVariant(true), VarType::Boolean},
                      TypeCase{"Date", QVariant(QDate(2005, 3, 12)), VarType::Date},
                      TypeCase{"List", QVariant(QVariantList{1, QStringLiteral("a")}), VarType::VariantArray}),
    [](const auto& info) { return std::string(info.param.label); });

// german is the expected text, with a decimal comma.
struct NumberCase {
    double value;
    const char* german;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.value;
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, NumberText_UsesTheGermanDecimalCommaWithoutGrouping)
{
    EXPECT_EQ(VariantText::numberText(GetParam().value), QString::fromLatin1(GetParam().german));
}

// No thousands grouping appears (1234567,25), -0.0 prints as "0", and 0.1 + 0.2 prints as "0,3"
// rather than its full binary expansion; 15-digit whole numbers and small fractions stay in plain
// notation without an exponent.
INSTANTIATE_TEST_SUITE_P(Values, NumberTextTest,
                         ::testing::Values(NumberCase{1.5, "1,5"}, NumberCase{11, "11"}, NumberCase{6.01, "6,01"},
                                           NumberCase{-3, "-3"}, NumberCase{0, "0"}, NumberCase{-0.0, "0"},
                                           NumberCase{1234567.25, "1234567,25"}, NumberCase{0.1 + 0.2, "0,3"},
                                           NumberCase{123456789012345.0, "123456789012345"},
                                           NumberCase{0.000125, "0,000125"}),
                         [](const auto& info) { return fvtest::nameFrom(info, info.param.value); });

TEST(NumberTextOtherLocaleTest, NumberText_FollowsTheUsersLocale)
{
    // The current default is kept so it can be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = VariantText::numberText(1234.5);
    // The default is restored before the check, so the English locale never stays set for the
    // other suites, which expect German output.
    QLocale::setDefault(previous);
    EXPECT_EQ(text, QStringLiteral("1234.5"));
}

struct DateCase {
    const char* label;
    QDateTime value;
    const char* german;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.label;
}

class GeneralDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(GeneralDateTest, GeneralDate_ShowsDateAndTimeAsNeeded)
{
    EXPECT_EQ(VariantText::generalDate(GetParam().value), QString::fromLatin1(GetParam().german));
}

// A midnight time is dropped, and the zero day 30.12.1899 drops the date and shows only the time,
// even "00:00:00". An invalid QDateTime gives the same text as the zero day. A date close to the
// zero day still shows in full.
INSTANTIATE_TEST_SUITE_P(
    Values, GeneralDateTest,
    ::testing::Values(DateCase{"DateAndTime", QDateTime(QDate(2005, 3, 12), QTime(14, 30)), "12.03.2005 14:30:00"},
                      DateCase{"Midnight", QDateTime(QDate(2005, 3, 12), QTime(0, 0)), "12.03.2005"},
                      DateCase{"ZeroDayWithTime", QDateTime(QDate(1899, 12, 30), QTime(8, 5, 9)), "08:05:09"},
                      DateCase{"ZeroDay", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "00:00:00"},
                      DateCase{"Invalid", QDateTime(), "00:00:00"},
                      DateCase{"EarlyYear", QDateTime(QDate(1905, 1, 2), QTime(0, 0, 1)), "02.01.1905 00:00:01"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ValueTextCase {
    const char* label;
    QVariant value;
    const char* text;
};

void PrintTo(const ValueTextCase& c, std::ostream* os)
{
    *os << c.label;
}

class ValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueTextTest, ValueText_IsTheTextAFieldReceives)
{
    // The expected text is read as UTF-8 because the "Öl" literal contains non-ASCII bytes.
    EXPECT_EQ(VariantText::valueText(GetParam().value), QString::fromUtf8(GetParam().text));
}

// An empty variant yields an empty string, and booleans come out lowercase. List items are joined
// with a bare comma, so "Ausweis,1,5" mixes the join comma with the decimal comma of 1.5.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTextTest,
    ::testing::Values(ValueTextCase{"Empty", QVariant(), ""}, ValueTextCase{"Text", QVariant(QStringLiteral("Öl")), "Öl"},
                      ValueTextCase{"Int", QVariant(4711), "4711"},
                      ValueTextCase{"LargeWhole", QVariant(qint64(1234567890123)), "1234567890123"},
                      ValueTextCase{"Double", QVariant(2.75), "2,75"}, ValueTextCase{"True", QVariant(true), "true"},
                      ValueTextCase{"False", QVariant(false), "false"},
                      ValueTextCase{"Date", QVariant(QDate(2005, 3, 9)), "09.03.2005"},
                      ValueTextCase{"DateTime", QVariant(QDateTime(QDate(2005, 3, 9), QTime(7, 0))),
                                    "09.03.2005 07:00:00"},
                      ValueTextCase{"List", QVariant(QVariantList{QStringLiteral("Ausweis"), 1.5}), "Ausweis,1,5"},
                      ValueTextCase{"StringList", QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
                                    "a,b"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

} // namespace variant_text_test
