/*
 * Checks the editor the viewer lays over a field being edited. It covers the field's rectangle,
 * writes in the field's font scaled by the zoom, and leaves the page's border pixels as they were.
 * One click opens a combo box's list, selects a list entry, or places the caret. Also tested: line
 * breaks in single- and multi-line values, reading the font operator from a default appearance
 * string, and mapping PDF font names to desktop fonts. FieldEditorTest opens the FieldLooks form
 * with its window active. bringIntoView must come before a click so the field's rectangle lies
 * inside the viewport.
 */
#include "ViewerFixture.h"

#include "support/CasePrinter.h"
#include "viewer/FieldLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace field_editing_test {

using namespace fvtest;

namespace {

// The editor laid over a field while it is edited: where it sits, the font it
// writes in, the page's border it leaves visible, and what one click does.
class FieldEditorTest : public ViewerFixture {
protected:
    void openLooks()
    {
        ASSERT_TRUE(open(TestForms::FieldLooks));
        // Activating and processing events lets the view lay itself out before field rectangles
        // are read.
        container->activateWindow();
        QApplication::processEvents();
    }

    void click(const QString& field, QPoint at = QPoint())
    {
        const QRect r = widget()->fieldRect(field);
        ASSERT_FALSE(r.isEmpty()) << field.toStdString();
        // QPoint() is the null point, so a click asked for exactly at (0,0) also falls back to the
        // field's centre.
        QTest::mouseClick(widget()->viewport(), Qt::LeftButton, {}, at.isNull() ? r.center() : at);
    }

    QString value(const QString& field) { return doc().valueAsString(doc().fieldIndex(field)); }

    /// Scrolls the page so that the whole field shows.
    void bringIntoView(const QString& field)
    {
        QApplication::processEvents();
        const QRect r = widget()->fieldRect(field);
        const QRect vp = widget()->viewport()->rect();
        // Scrolls so the field's top-left lands 10 pixels inside the viewport; the assert below
        // fails if the field is larger than the viewport or the scroll bars stop short.
        widget()->verticalScrollBar()->setValue(widget()->verticalScrollBar()->value() + r.top() - 10);
        widget()->horizontalScrollBar()->setValue(widget()->horizontalScrollBar()->value() + r.left() - 10);
        QApplication::processEvents();
        ASSERT_TRUE(vp.contains(widget()->fieldRect(field))) << field.toStdString();
    }
};

struct LookCase {
    const char* name;
    const char* field;
    /// The size the page draws the field's text at, in points.
    double size;
    const char* family;
    bool bold;
};

void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

// The int is the zoom in percent, combined with each look.
class EditorOverField : public FieldEditorTest, public ::testing::WithParamInterface<std::tuple<LookCase, int>> {};

TEST_P(EditorOverField, CoversTheFieldInItsFontScaledWithTheZoom)
{
    const auto& [c, zoom] = GetParam();
    openLooks();
    ASSERT_TRUE(widget()->zoomTo(viewer::ZoomType::Fixed, zoom));
    const QString field = QString::fromLatin1(c.field);
    bringIntoView(field);
    click(field);
    QWidget* editor = widget()->activeEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), widget()->fieldRect(field));
    const QFont font = editor->font();
    // For Times14 at zoom 175 the editor's font must be 14 × 1.75 = 24.5 points.
    EXPECT_NEAR(font.pointSizeF(), c.size * zoom / 100.0, 0.01);
    // At 96 logical dpi, 24.5 points × 96 / 72 is about 32.67 pixels, and the font's pixel size
    // must lie within one pixel of that.
    const double pixels = c.size * zoom / 100.0 * editor->logicalDpiY() / 72.0;
    EXPECT_LE(std::abs(QFontInfo(font).pixelSize() - pixels), 1.0);
    EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
    EXPECT_EQ(font.bold(), c.bold);
}

// Field names refer to fields of the FieldLooks form; size is the expected point size at zoom 100.
const LookCase kLooks[] = {
    {"Helvetica8", "Klein", 8, "Helvetica", false},
    {"Times14", "Gross", 14, "Times", false},
    // Size 0: the field's height less its two borders, 24 - 2 × 2.
    {"AutoSize", "Auto", 20, "Helvetica", false},
    {"Courier11", "Breit", 11, "Courier", false},
    {"MultiLineCourier11", "Notizen", 11, "Courier", false},
    {"ComboHelveticaBold12", "Auswahl", 12, "Helvetica", true},
    {"ListTimes9", "Liste", 9, "Times", false},
};

std::string lookName(const ::testing::TestParamInfo<std::tuple<LookCase, int>>& info)
{
    // Gives names such as "Times14_Zoom175".
    return std::string(std::get<0>(info.param).name) + "_Zoom" + std::to_string(std::get<1>(info.param));
}

// Seven looks times three zooms gives 21 cases.
INSTANTIATE_TEST_SUITE_P(Fields, EditorOverField, ::testing::Combine(::testing::ValuesIn(kLooks), ::testing::Values(50, 100, 175)),
                         lookName);

struct BorderCase {
    const char* name;
    const char* field;
    int zoom;
    /// How far in from the field's edge the page draws its border, in points.
    double border;
};

void PrintTo(const BorderCase& c, std::ostream* os)
{
    *os << c.name;
}

class BorderWhileEditing : public FieldEditorTest, public ::testing::WithParamInterface<BorderCase> {};

// The band of the field's border looks the same with the editor open as the
// page draws it without.
TEST_P(BorderWhileEditing, StaysAsThePageDrawsIt)
{
    const BorderCase& c = GetParam();
    openLooks();
    ASSERT_TRUE(widget()->zoomTo(viewer::ZoomType::Fixed, c.zoom));
    const QString field = QString::fromLatin1(c.field);
    bringIntoView(field);
    const QRect r = widget()->fieldRect(field);
    // Grabbed before the click, so it shows the page's own drawing with no editor.
    const QImage before = widget()->viewport()->grab().toImage();
    click(field);
    ASSERT_NE(widget()->activeEditor(), nullptr);
    QApplication::processEvents();
    const QImage after = widget()->viewport()->grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    // Maps logical coordinates to image pixels when the screen has more than one device pixel per
    // logical pixel.
    const double ratio = before.devicePixelRatio();
    // The line lies within its width of the edge, begun inside the edge's
    // pixel and smoothed over the next one.
    const double pixelsPerPoint = c.zoom / 100.0 * widget()->logicalDpiY() / 72.0;
    // For Beveled at zoom 150 and 96 dpi, pixelsPerPoint is 2.0, so the border of 2 points is 4
    // pixels; one more gives a band of 5.
    const int band = static_cast<int>(std::ceil(c.border * pixelsPerPoint)) + 1;
    // Only the ring of band pixels along the field's edge is compared; the inside, where the
    // editor draws its text, is skipped.
    const QRect inside = r.adjusted(band, band, -band, -band);
    int differing = 0;
    int compared = 0;
    int darkBefore = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Points that scale outside the image are skipped, so pixel() is never asked out of
            // range.
            const QPoint p(qRound(x * ratio), qRound(y * ratio));
            if (inside.contains(x, y) || !before.rect().contains(p))
                continue;
            ++compared;
            differing += before.pixel(p) != after.pixel(p);
            darkBefore += qGray(before.pixel(p)) < 128;
        }
    }
    // Without a dark border in the first image, two equally blank images would pass the comparison
    // trivially.
    ASSERT_GT(darkBefore, r.width()) << "no border drawn";
    EXPECT_EQ(differing, 0) << "of " << compared << " border pixels";
}

INSTANTIATE_TEST_SUITE_P(Fields, BorderWhileEditing,
                         ::testing::Values(BorderCase{"Line1", "Klein", 100, 1}, BorderCase{"Line1Zoom72", "Klein", 72, 1},
                                           BorderCase{"Line3", "Gross", 100, 3}, BorderCase{"Beveled", "Breit", 150, 2},
                                           BorderCase{"MultiLine", "Notizen", 100, 1}, BorderCase{"Combo", "Auswahl", 200, 1},
                                           BorderCase{"List", "Liste", 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page shown turned (landscape pages of a portrait form): the field is
// where the page shows it, and its editor covers it there.
TEST_F(FieldEditorTest, FieldOnAPageShownTurned_HasItsEditorWhereThePageShowsIt)
{
    ASSERT_TRUE(open(TestForms::RotatedPage));
    container->activateWindow();
    QApplication::processEvents();
    const QString field = QStringLiteral("Vorname");
    const QRect r = widget()->fieldRect(field);
    // Wide and low on the screen, as it is turned on the page.
    EXPECT_GT(r.width(), 10 * r.height());
    bringIntoView(field);
    click(field);
    auto* editor = qobject_cast<QLineEdit*>(widget()->activeEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), widget()->fieldRect(field));
    QTest::keyClicks(editor, QStringLiteral("Jahn"));
    // Return commits the typed text to the field's value.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(value(field), QStringLiteral("Jahn"));
}

TEST_F(FieldEditorTest, OneClickOnAComboBoxShowsItsList)
{
    openLooks();
    click(QStringLiteral("Auswahl"));
    auto* combo = qobject_cast<QComboBox*>(widget()->activeEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->view()->isVisible());
    // Choosing from the list commits at once.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(value(QStringLiteral("Auswahl")), QStringLiteral("grün"));
}

TEST_F(FieldEditorTest, OneClickOnAListEntrySelectsIt)
{
    openLooks();
    // The first widget of the field Liste, used to open its editor directly.
    const int liste = doc().field(doc().fieldIndex(QStringLiteral("Liste")))->widgets.first();
    // Where the second entry shows, learnt from an editor opened without a click.
    doc().setFocusWidget(liste);
    auto* probe = qobject_cast<QListWidget*>(widget()->activeEditor());
    ASSERT_NE(probe, nullptr);
    const QRect entry = probe->visualItemRect(probe->item(1));
    const QPoint at = probe->viewport()->mapTo(widget()->viewport(), entry.center());
    // Focus -1 closes the probe editor; the assert makes sure the click below opens a fresh one.
    doc().setFocusWidget(-1);
    ASSERT_EQ(widget()->activeEditor(), nullptr);

    click(QStringLiteral("Liste"), at);
    auto* list = qobject_cast<QListWidget*>(widget()->activeEditor());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(0)->isSelected());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Liste")), QStringLiteral("zwei"));
}

TEST_F(FieldEditorTest, OneClickInATextFieldPutsTheCaretWhereItPoints)
{
    openLooks();
    // A script-origin value fills the field so the caret has six characters to land among.
    doc().setValue(doc().fieldIndex(QStringLiteral("Klein")), QStringLiteral("abcdef"), viewer::ValueOrigin::Script);
    const QRect r = widget()->fieldRect(QStringLiteral("Klein"));
    // A click 3 pixels inside the right edge must put the caret after all six characters; a second
    // click on the same open editor near the left edge moves it to 0.
    click(QStringLiteral("Klein"), QPoint(r.right() - 3, r.center().y()));
    auto* line = qobject_cast<QLineEdit*>(widget()->activeEditor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->cursorPosition(), 6);
    click(QStringLiteral("Klein"), QPoint(r.left() + 1, r.center().y()));
    EXPECT_EQ(line->cursorPosition(), 0);
}

// --- line breaks ---------------------------------------------------------------------

struct LineBreakCase {
    const char* name;
    const char* field;
    const char* given;
    const char* held;
};

void PrintTo(const LineBreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineBreakValue : public ViewerFixture, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(LineBreakValue, SingleLineFieldHoldsEachBreakAsOneBlank)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    const QString field = QString::fromLatin1(GetParam().field);
    // Name is a single-line field and Bemerkung a multi-line one.
    bridge->field(field)->set(QStringLiteral("value"), QString::fromLatin1(GetParam().given));
    EXPECT_EQ(doc().valueAsString(doc().fieldIndex(field)), QString::fromLatin1(GetParam().held));
}

// In "a\r\n\nb\r", the pair \r\n, the lone \n and the trailing \r each become one blank, giving "a
// b ". The multi-line field keeps its breaks, held as \r.
INSTANTIATE_TEST_SUITE_P(Cases, LineBreakValue,
                         ::testing::Values(LineBreakCase{"CrLf", "Name", "a\r\nb", "a b"},
                                           LineBreakCase{"Lf", "Name", "a\nb", "a b"},
                                           LineBreakCase{"Cr", "Name", "a\rb", "a b"},
                                           LineBreakCase{"EachBreakOneBlank", "Name", "a\r\n\nb\r", "a  b "},
                                           LineBreakCase{"MultiLineKeepsThem", "Bemerkung", "a\r\nb\nc", "a\rb\rc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- reading the looks --------------------------------------------------------------

struct AppearanceCase {
    const char* name;
    const char* da;
    bool found;
    const char* resource;
    double size;
};

void PrintTo(const AppearanceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultAppearance : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(DefaultAppearance, GivesTheFontOfItsLastTextFontOperator)
{
    // Sentinel values show whether parseAppearance writes its outputs; every case where it fails
    // expects them untouched.
    QString resource = QStringLiteral("unchanged");
    double size = -1;
    EXPECT_EQ(viewer::FieldLooks::parseAppearance(GetParam().da, &resource, &size), GetParam().found);
    EXPECT_EQ(resource, QString::fromLatin1(GetParam().resource));
    EXPECT_EQ(size, GetParam().size);
}

// Only the last Tf counts. A missing operand, a negative size, or a font name without its slash
// makes parsing fail.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultAppearance,
                         ::testing::Values(AppearanceCase{"Usual", "/Helv 10 Tf 0 g", true, "Helv", 10},
                                           AppearanceCase{"ColourFirst", "0 0 1 rg\n/TiRo 12.5 Tf", true, "TiRo", 12.5},
                                           AppearanceCase{"AutoSize", "/Helv 0 Tf 0 g", true, "Helv", 0},
                                           AppearanceCase{"LastOneCounts", "/A 9 Tf /B 11 Tf", true, "B", 11},
                                           AppearanceCase{"Empty", "", false, "unchanged", -1},
                                           AppearanceCase{"NoOperands", "Tf 0 g", false, "unchanged", -1},
                                           AppearanceCase{"NegativeSize", "/Helv -3 Tf", false, "unchanged", -1},
                                           AppearanceCase{"NoName", "Helv 10 Tf", false, "unchanged", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FontCase {
    const char* name;
    const char* pdfName;
    const char* family;
    bool bold;
    bool italic;
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesktopFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(DesktopFont, KeepsFamilyAndStyleOfThePdfFont)
{
    // The font is built from the PDF name alone, with no document open.
    const QFont f = viewer::FieldLooks::font(QString::fromLatin1(GetParam().pdfName));
    EXPECT_EQ(f.family(), QString::fromLatin1(GetParam().family));
    EXPECT_EQ(f.bold(), GetParam().bold);
    EXPECT_EQ(f.italic(), GetParam().italic);
}

// A subset prefix such as "ABCDEF+" and the PSMT ending are dropped. Style after a comma or hyphen
// sets bold and italic. An empty name falls back to Helvetica.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopFont,
    ::testing::Values(FontCase{"Base14", "Helvetica", "Helvetica", false, false},
                      FontCase{"Base14Bold", "Helvetica-BoldOblique", "Helvetica", true, true},
                      FontCase{"ResourceName", "Cour", "Courier", false, false},
                      FontCase{"ResourceNameBold", "HeBo", "Helvetica", true, false},
                      FontCase{"WindowsStyleAfterComma", "Arial,BoldItalic", "Arial", true, true},
                      FontCase{"SubsetAndMakerMarks", "ABCDEF+TimesNewRomanPSMT", "Times New Roman", false, false},
                      FontCase{"CourierNewBold", "CourierNewPS-BoldMT", "Courier New", true, false},
                      FontCase{"OtherFamilyAsItIs", "Verdana-Italic", "Verdana", false, true},
                      FontCase{"NoneNamed", "", "Helvetica", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace field_editing_test
