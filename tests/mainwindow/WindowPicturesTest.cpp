// The window's own pictures drawn on a thread during the start are the
// pictures the window's thread draws; a font changed meanwhile draws them anew.
#include "mainwindow/WindowPictures.h"

#include "adspanel/AdsPanelControl.h"
#include "platform/FontConfiguration.h"
#include "platform/RunThreads.h"
#include "support/CasePrinter.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace fvtest::window_pictures_test {
namespace {

// Each case names its test through CaseName and picks the toolbar picture that both tests compare.
struct PictureCase {
    const char* name;
    ToolbarButton button;
};

// The run's drawing as main() makes it, the application's font given back afterwards.
class Drawing {
public:
    // m_fonts is built on m_run and m_drawn on both. This works only because members start in
    // declaration order, so keep m_run, m_fonts and m_drawn in that order.
    Drawing()
        : m_fonts(m_run)
        , m_drawn(m_run, m_fonts)
    {
    }
    // Gives back the application font captured before anything else was built, so a test that
    // changes the font leaves the next test the font it started with.
    ~Drawing() { QGuiApplication::setFont(m_font); }

    WindowPictures::DrawnAhead& drawn() { return m_drawn; }

    QImage shown(ToolbarButton button)
    {
        // The icon's 48x48 pixmap is converted to one fixed format before its pixels are compared
        // with the picture drawn directly.
        return m_drawn.icon(button).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

private:
    // Declared first, so it holds the font from before the run and the drawing existed.
    const QFont m_font = QGuiApplication::font();
    platform::RunThreads m_run;
    platform::FontConfiguration m_fonts;
    WindowPictures::DrawnAhead m_drawn;
};

class DrawnBeside : public ::testing::TestWithParam<PictureCase> {
protected:
    Drawing drawing;
};

TEST_P(DrawnBeside, IsThePictureDrawnHere)
{
    drawing.drawn().drawBeside();
    const ToolbarButton button = GetParam().button;
    EXPECT_EQ(drawing.shown(button), WindowPictures::draw(button));
}

TEST_P(DrawnBeside, FollowsAFontChangedAfterTheDrawing)
{
    drawing.drawn().drawBeside();
    const ToolbarButton button = GetParam().button;
    // The picture in the old font, taken before the font change.
    const QImage before = WindowPictures::draw(button);
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    font.setItalic(true);
    QGuiApplication::setFont(font);
    const QImage now = WindowPictures::draw(button);
    // If the new font left the picture unchanged, the next check would pass without showing that a
    // redraw happened.
    ASSERT_NE(now, before) << "the picture carries no text in the changed font";
    EXPECT_EQ(drawing.shown(button), now);
}

TEST(AdsPicture, IsThePanelsOwnDrawnBeside)
{
    Drawing drawing;
    drawing.drawn().drawBeside();
    EXPECT_EQ(drawing.drawn().adsPicture(), drawDefaultAdsPicture());
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    QGuiApplication::setFont(font);
    // After the font change, the panel gets no picture from here and draws its own.
    EXPECT_TRUE(drawing.drawn().adsPicture().isNull()) << "a picture in the font before is no longer the panel's";
}

TEST(AdsPicture, NothingDrawnBesideLeavesItToThePanel)
{
    Drawing drawing;
    EXPECT_TRUE(drawing.drawn().adsPicture().isNull());
}

// The same two tests run for each of these three toolbar buttons.
INSTANTIATE_TEST_SUITE_P(Table, DrawnBeside,
                         ::testing::Values(PictureCase {"PdfOutput", ToolbarButton::PdfOutput},
                                           PictureCase {"Buy", ToolbarButton::Buy},
                                           PictureCase {"Purchases", ToolbarButton::Purchases}),
                         fvtest::CaseName {});

} // namespace
} // namespace fvtest::window_pictures_test
