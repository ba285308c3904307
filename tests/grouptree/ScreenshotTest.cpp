/*
 * Fills the tree from a folder laid out as the demo's, sets the Favoriten colour to red and the
 * other text to black, and grabs the control once in SetUp. Each test then counts pixels of chosen
 * rows in that single picture. If FV_GROUPTREE_SCREENSHOT holds a file name, the picture is also
 * saved there.
 */
#include "GroupTreeFixture.h"

#include <QImage>

namespace screenshot_test {

using fvtest::GroupTreeTest;

namespace {

// The demo's folder and colours: what a user sees first.
class GroupTreeScreenshot : public GroupTreeTest {
protected:
    void SetUp() override
    {
        GroupTreeTest::SetUp();
        make({"Antrag Bauamt.pdf", "Vollmacht.pdf", "Verträge/Mietvertrag.pdf", "Verträge/Kaufvertrag.pdf",
              "Verträge/Arbeitsvertrag.pdf", "Steuern/Einkommensteuer 2025.pdf", "Steuern/Umsatzsteuer.pdf",
              "Personal/Urlaubsantrag.pdf", "Archiv/"});
        // The size is set before filling and grabbing, so that every row used below lies inside
        // the grabbed picture.
        tree->resize(260, 300);
        tree->FillTree(base());
        tree->ForecolorFavorites(0x000000C0);
        tree->ForeColor(0x00000000);
        shot = tree->grab().toImage();
        if (const QByteArray file = qgetenv("FV_GROUPTREE_SCREENSHOT"); !file.isEmpty())
            shot.save(QString::fromLocal8Bit(file));
    }

    /// The row of a node in the grabbed picture.
    QRect row(const QTreeWidgetItem* n) const
    {
        const QRect r = tree->tvFiles->visualItemRect(n);
        // visualItemRect is in viewport coordinates, and grab() is of the whole control, so the
        // rect's corner is mapped into control coordinates.
        return QRect(tree->tvFiles->viewport()->mapTo(tree.get(), r.topLeft()), r.size());
    }

    int pixelsLike(const QRect& area, const std::function<bool(const QColor&)>& like) const
    {
        // Both edges of the area are included, because QRect's bottom() and right() name the last
        // pixel inside it.
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (like(shot.pixelColor(x, y)))
                    ++count;
            }
        }
        return count;
    }

    QImage shot;
};

bool favouritesRed(const QColor& c)
{
    // Loose match for antialiased text in the Favoriten colour: strongly red, with little green
    // and blue, and red within 40 of 0xC0.
    return c.red() > 150 && c.green() < 60 && c.blue() < 60 && qAbs(c.red() - 0xC0) < 40;
}

bool pdfRed(const QColor& c)
{
    // Exact match for the red band of the sheet icon. Text drawn in red never hits it exactly, so
    // groups count zero.
    return c == QColor(200, 16, 24);
}

TEST_F(GroupTreeScreenshot, FavouritesShowTheirColourOtherRowsDoNot)
{
    // More than 10 pixels are required, so stray pixels cannot pass the test.
    EXPECT_GT(pixelsLike(row(tree->node(QStringLiteral("FAV"))), favouritesRed), 10);
    QRect favouriteText = row(byText(QStringLiteral("Vollmacht")));
    favouriteText.setLeft(favouriteText.left() + 40); // past the sheet's red band
    EXPECT_GT(pixelsLike(favouriteText, favouritesRed), 10);
    EXPECT_EQ(pixelsLike(row(byText(QStringLiteral("Verträge"))), favouritesRed), 0);
}

TEST_F(GroupTreeScreenshot, EntriesShowTheSheetGroupsDoNot)
{
    EXPECT_GT(pixelsLike(row(byText(QStringLiteral("Mietvertrag"))), pdfRed), 10);
    EXPECT_EQ(pixelsLike(row(byText(QStringLiteral("Steuern"))), pdfRed), 0);
    EXPECT_TRUE(byText(QStringLiteral("Steuern"))->font(0).bold());
    EXPECT_FALSE(byText(QStringLiteral("Mietvertrag"))->font(0).bold());
}

TEST_F(GroupTreeScreenshot, EmptyGroupShowsNoPicture)
{
    const QTreeWidgetItem* archive = byText(QStringLiteral("Archiv"));
    // Image 7 marks the empty group. Every pixel in the first 20 columns of its row then equals
    // the row's background, so no picture is drawn.
    EXPECT_EQ(LumaroFVTree::imageOf(archive), 7);
    QRect icon = row(archive);
    icon.setWidth(20);
    const QColor background = shot.pixelColor(icon.topLeft() + QPoint(1, 1));
    EXPECT_EQ(pixelsLike(icon, [&](const QColor& c) { return c != background; }), 0);
}

} // namespace

} // namespace screenshot_test
