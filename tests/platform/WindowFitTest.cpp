// The frame a window's desktop draws around it, as the fitting of windows to
// the screen reckons with it.
#include "platform/ui/WindowFit.h"

#include "support/CasePrinter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace window_fit_test {

namespace {

using fvtest::PrintTo;

struct FrameCase {
    std::string name;
    QRect outer;
    QRect inner;
    std::optional<QMargins> frame;
};

class FrameAround : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameAround, IsTheRoomBetweenFrameAndInsideOnceTheFrameIsPlaced)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(platform::frameAround(c.outer, c.inner), c.frame);
}

const FrameCase kFrames[] = {
    // A title bar above, a border and a grip below.
    {"titleBarAndBorders", QRect(87, 0, 777, 653), QRect(88, 22, 775, 626), QMargins(1, 22, 1, 5)},
    {"noneDrawn", QRect(10, 10, 300, 200), QRect(10, 10, 300, 200), std::nullopt},
    // Mapped, not yet framed: X reports one pixel at the window's corner. Taken
    // as a frame, it would make the screen seem larger than it is.
    {"onePixelAtTheCorner", QRect(88, 0, 1, 1), QRect(88, 0, 775, 626), std::nullopt},
    {"frameNotYetMovedWithTheWindow", QRect(0, 0, 777, 653), QRect(300, 40, 775, 626), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameAround, ::testing::ValuesIn(kFrames), fvtest::CaseName{});

// A window as large as its screen, fitted before it first shows: once made, it
// leaves room for the frame the desktop already told it; not yet made, it
// knows of none.
TEST(WindowFrameBeforeShowing, MadeWindowLeavesRoomForTheFrameItWasTold)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget made;
    made.winId();
    const QMargins told = made.windowHandle()->frameMargins();
    ASSERT_FALSE(told.isNull()) << "this desktop tells no frame before showing";
    EXPECT_EQ(platform::windowFrame(made), told);
    EXPECT_EQ(platform::boundedToScreen(made, QRect(area.topLeft(), area.size())).size(), area.size().shrunkBy(told));

    QWidget notMade;
    EXPECT_EQ(platform::windowFrame(notMade), QMargins());
    EXPECT_EQ(platform::boundedToScreen(notMade, QRect(area.topLeft(), area.size())).size(), area.size());
}

} // namespace

} // namespace window_fit_test
