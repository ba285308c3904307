#include "ViewerFixture.h"

#include <QImage>
#include <QPixmap>

namespace screenshot_test {

using namespace fvtest;

namespace {

// Fills a form as a user would and grabs the viewer window. With the
// environment variable FV_VIEWER_SCREENSHOT set to a file path, the picture is
// also written there as PNG, to be looked at.
class ScreenshotTest : public ViewerFixture {};

TEST_F(ScreenshotTest, FilledForm_ShowsTheValuesInTheWindow)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    auto view = avdoc->GetAVPageView();
    view->ZoomTo(2, 100);
    const QList<std::pair<QString, QVariant>> entries = {
        {QStringLiteral("Name"), QStringLiteral("Müller-Lüdenscheidt")},
        {QStringLiteral("Bemerkung"), QStringLiteral("Bitte bis Freitag prüfen.\rDanke!")},
        {QStringLiteral("Zustimmung"), QStringLiteral("Ja")},
        {QStringLiteral("Zahlart"), QStringLiteral("Karte")},
        {QStringLiteral("Land"), QStringLiteral("Österreich")},
        {QStringLiteral("Anlagen"), QStringLiteral("Vollmacht")},
        {QStringLiteral("Betrag"), QStringLiteral("1.234,56 €")}};
    for (const auto& [name, value] : entries)
        bridge->field(name)->set(QStringLiteral("value"), value);
    bridge->field(QStringLiteral("Name"))->call(QStringLiteral("setFocus"));

    const QImage shot = widget()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(800, 1000));
    const QString file = qEnvironmentVariable("FV_VIEWER_SCREENSHOT");
    if (!file.isEmpty()) {
        ASSERT_TRUE(shot.save(file, "PNG"));
    }

    // The page is white, the window around it is not.
    const QRect page = widget()->pageRect(0);
    EXPECT_EQ(shot.pixelColor(page.center().x(), page.top() + 5), QColor(Qt::white));
    EXPECT_NE(shot.pixelColor(2, 2), QColor(Qt::white));
    // The focused field shows its editor, the others their values.
    ASSERT_NE(widget()->activeEditor(), nullptr);
    EXPECT_EQ(widget()->activeEditor()->geometry(), widget()->fieldRect(QStringLiteral("Name")));
    auto inked = [&](const QRect& r) {
        for (int y = r.top() + 3; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 3; x < r.right() - 2; ++x)
                if (qGray(shot.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(widget()->fieldRect(QStringLiteral("Betrag"))));
    EXPECT_TRUE(inked(widget()->fieldRect(QStringLiteral("Zustimmung"))));
    EXPECT_FALSE(inked(widget()->fieldRect(QStringLiteral("Intern"))));
}

} // namespace

} // namespace screenshot_test
