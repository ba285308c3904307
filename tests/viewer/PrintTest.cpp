#include "ViewerFixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPrinterInfo>

#include <poppler-qt6.h>
#include "support/CasePrinter.h"

namespace print_test {

using namespace fvtest;
using namespace viewer;

namespace {

using fvtest::PrintTo;

enum Orientation { P, L };

QList<Orientation> printedPages(const QString& file)
{
    QList<Orientation> pages;
    auto doc = Poppler::Document::load(file);
    if (!doc)
        return pages;
    for (int i = 0; i < doc->numPages(); ++i) {
        const QSizeF s = doc->page(i)->pageSizeF();
        pages.append(s.width() > s.height() ? L : P);
    }
    return pages;
}

// Whether the inside of a normalised rectangle holds dark pixels.
bool inked(const QImage& image, const QRectF& normalised)
{
    const QRect r = QRectF(normalised.x() * image.width(), normalised.y() * image.height(),
                           normalised.width() * image.width(), normalised.height() * image.height())
                        .toAlignedRect()
                        .adjusted(3, 3, -3, -3);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

class PrintTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        output = path(QStringLiteral("druck.pdf"));
        ViewerPrinting::setOutputFile(output);
        ViewerPrinting::setMaxResolution(96);
    }

    void TearDown() override
    {
        ViewerPrinting::setPrinterSource({});
        ViewerPrinting::setPrinterName(QString());
        ViewerPrinting::setMaxResolution(300);
        ViewerFixture::TearDown();
    }

    int print(int first, int last, int reverse = 0, int pageOption = -3)
    {
        return avdoc->PrintPagesSilentEx(first, last, 2, 0, 1, reverse, 0, 0, pageOption);
    }

    QRectF widgetRect(const QString& field)
    {
        const FormFieldInfo* f = doc().field(doc().fieldIndex(field));
        return f ? doc().widget(f->widgets.first())->rect : QRectF();
    }

    QImage printedPage(int page)
    {
        auto printed = Poppler::Document::load(output);
        return printed ? printed->page(page)->renderToImage(72, 72) : QImage();
    }

    QString output;
};

struct RangeCase {
    int first;
    int last;
    int reverse;
    int pageOption;
    QList<Orientation> pages;
};

class PrintRangeTest : public PrintTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PrintRangeTest, Range_PrintsThosePagesEachInItsOrientation)
{
    ASSERT_TRUE(open(TestForms::FullForm)); // portrait, landscape, portrait
    const RangeCase& p = GetParam();
    ASSERT_EQ(print(p.first, p.last, p.reverse, p.pageOption), -1);
    EXPECT_EQ(printedPages(output), p.pages);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PrintRangeTest,
                         ::testing::Values(RangeCase{0, 2, 0, -3, {P, L, P}}, RangeCase{-1, -1, 0, -3, {P, L, P}},
                                           RangeCase{-5, 99, 0, -3, {P, L, P}}, RangeCase{1, 2, 0, -3, {L, P}},
                                           RangeCase{0, 1, 1, -3, {L, P}}, RangeCase{0, 2, 0, -5, {P, P}},
                                           RangeCase{0, 2, 0, -4, {L}}, RangeCase{1, 1, 0, -3, {L}}),
    [](const auto& info) { return fvtest::nameFrom(info, "first", info.param.first, "last", info.param.last, "reverse", info.param.reverse, "pageOption", info.param.pageOption); });

TEST_F(PrintTest, EmptyRange_PrintsNothing)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    EXPECT_EQ(print(2, 1), 0);
    EXPECT_EQ(print(1, 1, 0, -5), 0); // page 2 is even
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(PrintTest, PrintedPage_ShowsValuesAndLeavesOutWhatDoesNotPrint)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("Müller"));
    ASSERT_EQ(print(0, 0), -1);
    const QImage page = printedPage(0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Name"))));
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Kundennummer"))));
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Entwurf")))); // not printed
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Intern")))); // hidden

    // The screen shows the field that does not print.
    const QImage screen = doc().renderPage(0, 72, 72);
    EXPECT_TRUE(inked(screen, widgetRect(QStringLiteral("Entwurf"))));
}

TEST_F(PrintTest, FieldShownOnlyInPrint_IsPrintedButNotShown)
{
    ASSERT_TRUE(open(TestForms::WithAppearances));
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_TRUE(inked(printedPage(0), widgetRect(QStringLiteral("Stempel"))));
    EXPECT_FALSE(inked(doc().renderPage(0, 72, 72), widgetRect(QStringLiteral("Stempel"))));
}

TEST_F(PrintTest, DisplayChangedByScript_DecidesWhatPrints)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->field(QStringLiteral("Entwurf"))->set(QStringLiteral("display"), 0);
    bridge->field(QStringLiteral("Kundennummer"))->set(QStringLiteral("display"), 2);
    ASSERT_EQ(print(0, 0), -1);
    const QImage page = printedPage(0);
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Entwurf"))));
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Kundennummer"))));
}

TEST_F(PrintTest, UncommittedEditorText_IsPrinted)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->field(QStringLiteral("Vorname"))->call(QStringLiteral("setFocus"));
    auto* editor = qobject_cast<QLineEdit*>(widget()->activeEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Jana"));
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_EQ(doc().valueAsString(doc().fieldIndex(QStringLiteral("Vorname"))), QStringLiteral("Jana"));
    EXPECT_TRUE(inked(printedPage(0), widgetRect(QStringLiteral("Vorname"))));
}

TEST_F(PrintTest, PrintActions_RunAroundTheJob)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("WillPrint"), QStringLiteral("Ablauf = 'vor';")});
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("DidPrint"), QStringLiteral("Ablauf += ',nach';")});
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_EQ(bridge->get(QStringLiteral("Ablauf")).toString(), QStringLiteral("vor,nach"));
}

struct HandOffCase {
    const char* name;
    bool mayGo;
};

class PrintHandOff : public PrintTest, public ::testing::WithParamInterface<HandOffCase> {
protected:
    void TearDown() override
    {
        ViewerPrinting::setBeforeHandOff({});
        PrintTest::TearDown();
    }
};

// The notice comes once, with every page drawn; a printout it holds back
// never reaches the printer: what stood at the output before stays as it was.
TEST_P(PrintHandOff, TheNoticeDecidesWhetherThePrintoutReachesThePrinter)
{
    const HandOffCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    writeBytes(output, "vorher");
    int notices = 0;
    ViewerPrinting::setBeforeHandOff([&] {
        ++notices;
        // Nothing of the job is at the printer yet.
        EXPECT_EQ(readFile(output), QByteArray("vorher"));
        return c.mayGo;
    });
    EXPECT_EQ(print(0, 2), c.mayGo ? -1 : 0);
    EXPECT_EQ(notices, 1);
    if (c.mayGo)
        EXPECT_EQ(printedPages(output), (QList<Orientation> {P, L, P}));
    else
        EXPECT_EQ(readFile(output), QByteArray("vorher"));
}

INSTANTIATE_TEST_SUITE_P(Answers, PrintHandOff,
                         ::testing::Values(HandOffCase {"MayGo", true}, HandOffCase {"HeldBack", false}),
                         fvtest::CaseName {});

TEST_F(PrintTest, NoPrinterAndNoFile_PrintsNothing)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    ASSERT_TRUE(open(TestForms::OnePage));
    ViewerPrinting::setOutputFile(QString());
    ViewerPrinting::setPrinterName(QStringLiteral("Gibt es nicht"));
    EXPECT_EQ(print(0, 0), 0);
}

TEST_F(PrintTest, UnknownPrinterName_FailsWithoutFallingBackToTheDefaultPrinter)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    // A print counter of the form, as a form's own print script keeps one.
    bridge->call(QStringLiteral("setAction"),
                 {QStringLiteral("WillPrint"),
                  QStringLiteral("Gedruckt = (typeof Gedruckt == 'undefined' ? 0 : Gedruckt) + 1;")});
    ASSERT_EQ(print(0, 0), -1);
    ASSERT_EQ(bridge->get(QStringLiteral("Gedruckt")).toInt(), 1);

    ViewerPrinting::setPrinterSource({[] { return QStringList{QStringLiteral("Drucker A")}; },
                                      [] { return QStringLiteral("Drucker A"); }});
    ViewerPrinting::setOutputFile(QString());
    ViewerPrinting::setPrinterName(QStringLiteral("Gibt es nicht"));
    EXPECT_EQ(print(0, 0), 0);
    EXPECT_EQ(bridge->get(QStringLiteral("Gedruckt")).toInt(), 1) << "no job started for another printer";
}

} // namespace

} // namespace print_test
