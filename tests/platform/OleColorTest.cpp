/*
 * Tests OleColor: a plain value keeps red in its lowest byte, green in the next and blue in the
 * third, both when read and when made from a QColor. A value with the top bit set is a system
 * colour whose low bits pick a QPalette role, read from the palette given.
 */
#include "platform/OleColor.h"

#include <QPalette>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace ole_color_test {

namespace {

struct PlainCase {
    qint32 value;
    int r, g, b;
};

class OleColorPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(OleColorPlain, ReadsRedInTheLowByte)
{
    const PlainCase& c = GetParam();
    EXPECT_EQ(OleColor::toColor(c.value), QColor(c.r, c.g, c.b));
    EXPECT_EQ(OleColor::fromColor(QColor(c.r, c.g, c.b)), c.value);
    // Each plain value converts both ways and none of them counts as a system colour.
    EXPECT_FALSE(OleColor::isSystemColor(c.value));
}

// 0x00C0E0FF reads low byte first: red 0xFF is 255, green 0xE0 is 224, blue 0xC0 is 192.
INSTANTIATE_TEST_SUITE_P(Values, OleColorPlain,
                         ::testing::Values(PlainCase{0x000000FF, 255, 0, 0}, PlainCase{0x0000FF00, 0, 255, 0},
                                           PlainCase{0x00FF0000, 0, 0, 255}, PlainCase{0x00FFFFFF, 255, 255, 255},
                                           PlainCase{0x00C0E0FF, 255, 224, 192}),
    [](const auto& info) { return fvtest::nameFrom(info, "value", info.param.value); });

TEST(OleColor, SystemColoursResolveThroughThePalette)
{
    // Only the Active group is set, so these lookups read the active colours.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(7, 8, 9));
    palette.setColor(QPalette::Active, QPalette::Window, QColor(10, 11, 12));
    EXPECT_TRUE(OleColor::isSystemColor(qint32(0x8000000F)));
    EXPECT_EQ(OleColor::toColor(qint32(0x8000000F), palette), QColor(1, 2, 3));
    EXPECT_EQ(OleColor::toColor(qint32(0x80000012), palette), QColor(4, 5, 6));
    EXPECT_EQ(OleColor::toColor(qint32(0x80000005), palette), QColor(7, 8, 9));
    // An index the desktop has no role for draws as the window colour.
    EXPECT_EQ(OleColor::toColor(qint32(0x80000001), palette), QColor(10, 11, 12));
    // Setting bits besides the top one makes the value no longer a system colour.
    EXPECT_FALSE(OleColor::isSystemColor(qint32(0x81000005)));
}

} // namespace

} // namespace ole_color_test
