// A picture of the counter as the main window shows it.
#include "CounterTestSupport.h"
#include "FormsCounterDemoStyle.h"

#include "platform/OleColor.h"

#include <QImage>

#include <gtest/gtest.h>

namespace forms_counter_screenshot_test {

namespace {

// True when some pixel inside `area` of `image` has exactly `colour`.
bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    // Alpha is masked off on both sides, so only the red, green and blue bytes must match; an
    // opaque wanted colour still matches a grabbed pixel whatever alpha it carries.
    const QRgb wanted = colour.rgb();
    // Clipping to the image keeps every pixel() call inside the picture when a row's rectangle
    // reaches past the grabbed area.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

TEST(Screenshot, TheRowsShowTheirCountsColours)
{
    fvtest::CounterHost h;
    applyMainWindowCounterStyle(*h.counter);
    h.counter->FormName(QStringLiteral("Musterformular Mietvertrag"));
    h.counter->CountTotal(1234);
    h.counter->SetCounters(3, 12);

    // grab() renders the counter alone, and the row geometries below are used directly as
    // positions in this picture.
    const QImage picture = h.counter->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(321, 65));
    // An empty or unset FV_COUNTER_SCREENSHOT skips saving; any other value is taken as the path
    // of the PNG to write.
    const QByteArray file = qgetenv("FV_COUNTER_SCREENSHOT");
    if (!file.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(file), "PNG"));
    }

    // With 3 copies in the quota and 12 in the PC, the quota row must show SymbolsColor1 and not
    // SymbolsColor3, and the PC row the reverse.
    const QColor few = OleColor::toColor(h.counter->SymbolsColor1());
    const QColor many = OleColor::toColor(h.counter->SymbolsColor3());
    const QRect quotaRow = h.counter->picKontingent->geometry();
    const QRect pcRow = h.counter->picPC->geometry();
    EXPECT_TRUE(hasColour(picture, quotaRow, few));
    EXPECT_FALSE(hasColour(picture, quotaRow, many));
    EXPECT_TRUE(hasColour(picture, pcRow, many));
    EXPECT_FALSE(hasColour(picture, pcRow, few));

    // A row without copies shows neither colour.
    h.counter->SetCounters(0, 12);
    // Grabbed again after SetCounters, so the picture shows the rows as redrawn for a quota of 0.
    const QImage empty = h.counter->grab().toImage();
    const QRect emptyRow = h.counter->picKontingent->geometry();
    EXPECT_FALSE(hasColour(empty, emptyRow, few));
    EXPECT_FALSE(hasColour(empty, emptyRow, many));
}

} // namespace

} // namespace forms_counter_screenshot_test
