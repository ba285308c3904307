// The window's own pictures drawn on a thread during the start are the
// pictures the window's thread draws; a font changed meanwhile draws them anew.
#include "mainwindow/WindowPictures.h"

#include "adspanel/AdsPanelControl.h"
#include "support/CasePrinter.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace fvtest::window_pictures_test {
namespace {

struct PictureCase {
    const char* name;
    ToolbarButton button;
};

QImage shown(ToolbarButton button)
{
    return WindowPictures::icon(button).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class DrawnBeside : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DrawnBeside, IsThePictureDrawnHere)
{
    WindowPictures::drawBeside();
    const ToolbarButton button = GetParam().button;
    EXPECT_EQ(shown(button), WindowPictures::draw(button));
}

TEST_P(DrawnBeside, FollowsAFontChangedAfterTheDrawing)
{
    WindowPictures::drawBeside();
    const ToolbarButton button = GetParam().button;
    const QImage before = WindowPictures::draw(button);
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    font.setItalic(true);
    QGuiApplication::setFont(font);
    const QImage now = WindowPictures::draw(button);
    ASSERT_NE(now, before) << "the picture carries no text in the changed font";
    EXPECT_EQ(shown(button), now);
}

TEST(AdsPicture, IsThePanelsOwnDrawnBeside)
{
    WindowPictures::drawBeside();
    EXPECT_EQ(WindowPictures::adsPicture(), drawDefaultAdsPicture());
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    QGuiApplication::setFont(font);
    EXPECT_TRUE(WindowPictures::adsPicture().isNull()) << "a picture in the font before is no longer the panel's";
}

TEST(AdsPicture, NothingDrawnBesideLeavesItToThePanel)
{
    EXPECT_TRUE(WindowPictures::adsPicture().isNull());
}

INSTANTIATE_TEST_SUITE_P(Table, DrawnBeside,
                         ::testing::Values(PictureCase {"PdfOutput", ToolbarButton::PdfOutput},
                                           PictureCase {"Buy", ToolbarButton::Buy},
                                           PictureCase {"Purchases", ToolbarButton::Purchases}),
                         fvtest::CaseName {});

} // namespace
} // namespace fvtest::window_pictures_test
