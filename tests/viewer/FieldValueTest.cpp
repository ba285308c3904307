/*
 * Checks how FieldValue converts between the text a form field stores and the value its scripts
 * see. It also checks the mapping between annotation flag bits and a display state, colour arrays
 * and their components, and the leading number of a version text. Each group is a
 * value-parameterised suite whose cases pair an input with the exact result, so a change in any
 * conversion fails as a named case.
 */
#include "support/QtPrinters.h"
#include "support/CasePrinter.h"
#include "viewer/FieldValue.h"

#include <gtest/gtest.h>

namespace field_value_test {

using namespace viewer;

namespace {

// One stored text and the QVariant typed() must give for it; the type counts as much as the value.
struct TypedCase {
    QString text;
    QVariant expected;
};

class TypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTest, Text_BecomesTheValueAScriptSees)
{
    const QVariant v = FieldValue::typed(GetParam().text);
    // The type is compared first, so 42 coming back as a double or as the string "42" fails here
    // even where QVariant would call the values equal.
    EXPECT_EQ(v.typeId(), GetParam().expected.typeId()) << v.typeName();
    EXPECT_EQ(v, GetParam().expected);
}

// Only text that is a whole decimal number after trimming turns numeric: "0012" gives int 12 and "
// 7 " gives 7, while "1,5", "0x10", "12 €" and "Infinity" stay text. Integral results that fit an
// int come back as int, so "2e3" gives int 2000, but "3000000000" is beyond the int range and
// gives a double.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedTest,
    ::testing::Values(TypedCase{QStringLiteral("abc"), QStringLiteral("abc")}, TypedCase{QString(), QString()},
                      TypedCase{QStringLiteral("42"), 42}, TypedCase{QStringLiteral("0012"), 12},
                      TypedCase{QStringLiteral(" 7 "), 7}, TypedCase{QStringLiteral("-3"), -3},
                      TypedCase{QStringLiteral("1.5"), 1.5}, TypedCase{QStringLiteral(".5"), 0.5},
                      TypedCase{QStringLiteral("2e3"), 2000}, TypedCase{QStringLiteral("1,5"), QStringLiteral("1,5")},
                      TypedCase{QStringLiteral("0x10"), QStringLiteral("0x10")},
                      TypedCase{QStringLiteral("12 €"), QStringLiteral("12 €")},
                      TypedCase{QStringLiteral("3000000000"), 3000000000.0},
                      TypedCase{QStringLiteral("Infinity"), QStringLiteral("Infinity")}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

struct TextCase {
    QVariant value;
    QString expected;
};

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, ScriptValue_IsStoredAsThisText)
{
    EXPECT_EQ(FieldValue::text(GetParam().value), GetParam().expected);
}

// The texts follow JavaScript's number-to-text rules: 3.0 prints as "3", 0.1 + 0.2 keeps its full
// "0.30000000000000004", 1e21 switches to "1e+21", a bool prints as a word and a list joins its
// items with commas. An invalid QVariant gives the empty text.
INSTANTIATE_TEST_SUITE_P(Values, TextTest,
                         ::testing::Values(TextCase{QVariant(), QString()}, TextCase{1.5, QStringLiteral("1.5")},
                                           TextCase{3.0, QStringLiteral("3")}, TextCase{7, QStringLiteral("7")},
                                           TextCase{0.1 + 0.2, QStringLiteral("0.30000000000000004")},
                                           TextCase{1e21, QStringLiteral("1e+21")},
                                           TextCase{true, QStringLiteral("true")},
                                           TextCase{QStringLiteral("ä"), QStringLiteral("ä")},
                                           TextCase{QVariantList{QStringLiteral("a"), 2}, QStringLiteral("a,2")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.value); });

struct FlagsCase {
    int flags;
    int display;
};

class DisplayFromFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(DisplayFromFlagsTest, AnnotationFlags_GiveTheDisplayState)
{
    EXPECT_EQ(FieldValue::displayFromFlags(GetParam().flags), GetParam().display);
}

// Read case by case: with the 2 bit set the state is Hidden whatever else is set (2, 6); 4 alone
// or with 1 gives Visible; no bits give NoPrint; 36 gives NoView, but 32 without 4 gives Hidden.
INSTANTIATE_TEST_SUITE_P(Flags, DisplayFromFlagsTest,
                         ::testing::Values(FlagsCase{4, Display::Visible}, FlagsCase{0, Display::NoPrint},
                                           FlagsCase{2, Display::Hidden}, FlagsCase{6, Display::Hidden},
                                           FlagsCase{36, Display::NoView}, FlagsCase{32, Display::Hidden},
                                           FlagsCase{4 | 1, Display::Visible}),
    [](const auto& info) { return fvtest::nameFrom(info, "flags", info.param.flags); });

TEST(FieldValueTest, FlagsForDisplay_RoundTripsAndKeepsOtherBits)
{
    // The starting flags also carry Hidden, so each display state has to clear or set that bit
    // itself.
    const int other = 0x1 | 0x80; // invisible, locked
    // Every display state 0 to 3 must read back from the flags it writes, and the unrelated 0x1
    // and 0x80 bits must survive the rewrite.
    for (int d = 0; d <= 3; ++d) {
        const int f = FieldValue::flagsForDisplay(other | AnnotFlag::Hidden, d);
        EXPECT_EQ(FieldValue::displayFromFlags(f), d) << d;
        EXPECT_EQ(f & other, other) << d;
    }
    // A display value outside 0..3, such as 9, returns the flags unchanged.
    EXPECT_EQ(FieldValue::flagsForDisplay(0x44, 9), 0x44);
}

struct ColorCase {
    QVariant array;
    // nullopt means the value is refused as a colour, unlike an empty list, which is what a
    // transparent "T" array yields.
    std::optional<QList<double>> components;
};

class ColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTest, ColourArray_GivesItsComponents)
{
    EXPECT_EQ(FieldValue::colorComponents(GetParam().array), GetParam().components);
}

TEST(FieldValueTest, ColourArray_FromComponents_ReadsBackTheSame)
{
    // Zero, one, three and four components must survive the round trip through an array and back.
    for (const QList<double>& c : {QList<double>{}, QList<double>{0.25}, QList<double>{1, 0.5, 0},
                                   QList<double>{0, 0.1, 0.2, 0.3}})
        EXPECT_EQ(FieldValue::colorComponents(FieldValue::colorArray(c)), c);
    // Two components fit no colour space, so the array falls back to transparent.
    EXPECT_EQ(FieldValue::colorArray({1, 2}), QVariantList{QStringLiteral("T")});
}

// The space name matches regardless of case and components are clamped to 0..1, so "rgb", 2, -1
// gives 1, 0. A wrong count, a text component, an unknown space, an empty list or a value that is
// no list gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ColorTest,
    ::testing::Values(ColorCase{QVariantList{QStringLiteral("T")}, QList<double>{}},
                      ColorCase{QVariantList{QStringLiteral("G"), 0.5}, QList<double>{0.5}},
                      ColorCase{QVariantList{QStringLiteral("RGB"), 1, 0, 0.5}, QList<double>{1, 0, 0.5}},
                      ColorCase{QVariantList{QStringLiteral("rgb"), 2, -1, 0.5}, QList<double>{1, 0, 0.5}},
                      ColorCase{QVariantList{QStringLiteral("CMYK"), 0, 0, 0, 1}, QList<double>{0, 0, 0, 1}},
                      ColorCase{QVariantList{QStringLiteral("RGB"), 1, 0}, std::nullopt},
                      ColorCase{QVariantList{QStringLiteral("RGB"), QStringLiteral("1"), 0, 0}, std::nullopt},
                      ColorCase{QVariantList{QStringLiteral("HSV"), 1, 0, 0}, std::nullopt},
                      ColorCase{QVariantList{}, std::nullopt}, ColorCase{QStringLiteral("RGB"), std::nullopt}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.array); });

struct VersionCase {
    QString text;
    double number;
};

class LeadingNumberTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LeadingNumberTest, VersionText_GivesItsLeadingNumber)
{
    EXPECT_DOUBLE_EQ(FieldValue::leadingNumber(GetParam().text), GetParam().number);
}

// Reading stops where the number stops, so "11.0.5" gives 11.0 at the second dot. Text that starts
// with a letter, or is empty, gives 0.
INSTANTIATE_TEST_SUITE_P(Versions, LeadingNumberTest,
                         ::testing::Values(VersionCase{QStringLiteral("11.0.5"), 11.0},
                                           VersionCase{QStringLiteral("6.01"), 6.01},
                                           VersionCase{QStringLiteral("7"), 7}, VersionCase{QStringLiteral("x7"), 0},
                                           VersionCase{QString(), 0}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.text); });

} // namespace

} // namespace field_value_test
