// The print dialog's logic: lists, preselection, tooltips, explanation,
// clamping, the swapped range and the progress lines.
#include "pdfengine/frmPrintModel.h"
#include "support/QtPrinters.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace frm_print_model_test {

namespace {

// A dialog as the engine fills it: pages 1 to `pages`, the counts given.
frmPrintModel filled(qint32 pages, qint32 available, qint32 maxCopies)
{
    // The model is built for the page count first, and PrintRange then sets the range 1 to pages,
    // the paid prints available, the copy limit and the note text; every test starts from this
    // state.
    frmPrintModel m(pages);
    m.PrintRange(1, pages, available, maxCopies, QStringLiteral("Hinweis"));
    return m;
}

// --- one-page document ------------------------------------------------------------

TEST(PrintDialogModel, OnePageDocument_WholeDocumentOnlyAndNoNote)
{
    // With a single page, the option stays 0 (whole document), the range choice and the page
    // fields stay disabled, the note stays hidden, and both fields read "1".
    frmPrintModel m = filled(1, 2, 1);
    EXPECT_EQ(m.option(), 0);
    EXPECT_FALSE(m.rangeChoiceEnabled());
    EXPECT_FALSE(m.pageFieldsEnabled());
    EXPECT_FALSE(m.noteVisible());
    EXPECT_EQ(m.von(), QStringLiteral("1"));
    EXPECT_EQ(m.bis(), QStringLiteral("1"));
}

TEST(PrintDialogModel, SeveralPages_RangeChoiceOpenButFieldsWaitForTheOption)
{
    // With three pages the range choice opens at once. The page fields follow the option:
    // Bereichsart(1) enables them and Bereichsart(0) disables them again.
    frmPrintModel m = filled(3, 2, 1);
    EXPECT_TRUE(m.rangeChoiceEnabled());
    EXPECT_FALSE(m.pageFieldsEnabled());
    m.Bereichsart(1);
    EXPECT_TRUE(m.pageFieldsEnabled());
    m.Bereichsart(0);
    EXPECT_FALSE(m.pageFieldsEnabled());
}

// --- range, note and the print button ---------------------------------------------

TEST(PrintDialogModel, RangeFiveToTwo_PrintsTwoToFiveAndKeepsTheTypedOrderInThePagesLine)
{
    // von 5 and bis 2 on ten pages are swapped for printing, so the job's nStart and nEnd are 1
    // and 4, pages 2 to 5 counted from zero. PagesLine still shows the order as typed.
    frmPrintModel m = filled(10, 1, 1);
    m.Bereichsart(1);
    m.setVon(QStringLiteral("5"));
    m.setBis(QStringLiteral("2"));
    const frmPrintModel::PrintJob job = m.startPrint(QStringLiteral("Antrag"));
    EXPECT_EQ(job.nStart, 1);
    EXPECT_EQ(job.nEnd, 4);
    EXPECT_EQ(job.PagesLine, QStringLiteral("Seiten 5 bis 2"));
    // DocumentLine is the name passed to startPrint with " wird gedruckt ..." appended.
    EXPECT_EQ(job.DocumentLine, QStringLiteral("Antrag wird gedruckt ..."));
    // ButtonPressed reads 1 once startPrint has run.
    EXPECT_EQ(m.ButtonPressed(), 1);
}

TEST(PrintDialogModel, OnePageOfSeveral_PagesLineNamesOnePage)
{
    // When von equals bis, PagesLine uses the singular "Seite" with one number, and nStart and
    // nEnd both give page 2 as the zero-based 1.
    frmPrintModel m = filled(3, 1, 1);
    m.Bereichsart(1);
    m.setVon(QStringLiteral("2"));
    m.setBis(QStringLiteral("2"));
    const frmPrintModel::PrintJob job = m.startPrint(QStringLiteral("x.pdf"));
    EXPECT_EQ(job.PagesLine, QStringLiteral("Seite 2"));
    EXPECT_EQ(job.nStart, 1);
    EXPECT_EQ(job.nEnd, 1);
}

TEST(PrintDialogModel, FieldsNeverLeftValidated_PrintStillStaysInsideTheDocument)
{
    // von "0" and an empty bis never went through validateVon or validateBis, yet startPrint still
    // clamps both to the document's first page, zero-based 0. An empty document name is accepted.
    frmPrintModel m = filled(3, 1, 1);
    m.Bereichsart(1);
    m.setVon(QStringLiteral("0"));
    m.setBis(QString());
    const frmPrintModel::PrintJob job = m.startPrint(QString());
    EXPECT_EQ(job.nStart, 0);
    EXPECT_EQ(job.nEnd, 0);
}

TEST(PrintDialogModel, Note_ShownExactlyWhilePartOfTheDocumentIsChosen)
{
    // The note shows only while option 1 is chosen and the range differs from 1 to 3. von 2 shows
    // it, von 1 with bis still 3 hides it, and bis 2 shows it again.
    frmPrintModel m = filled(3, 1, 1);
    EXPECT_FALSE(m.noteVisible());
    m.Bereichsart(1);
    m.setVon(QStringLiteral("2"));
    EXPECT_TRUE(m.noteVisible());
    m.setVon(QStringLiteral("1"));
    EXPECT_FALSE(m.noteVisible());
    m.setBis(QStringLiteral("2"));
    EXPECT_TRUE(m.noteVisible());
    // Going back to the whole document hides the note and resets bis to the last page, "3".
    m.Bereichsart(0);
    EXPECT_FALSE(m.noteVisible());
    EXPECT_EQ(m.bis(), QStringLiteral("3"));
    // noteText is static and breaks its two lines with "\r\n".
    EXPECT_EQ(frmPrintModel::noteText(),
              QStringLiteral("ACHTUNG:\r\nDer Druck einzelner Seiten führt zur Abrechnung des gesamten Formulars!"));
}

// --- leaving a page field --------------------------------------------------------------

struct ValidateCase {
    // vonField picks the von field (true) or the bis field (false); typed is what was entered;
    // expected is the field's text after leaving it.
    bool vonField;
    const char* typed;
    const char* expected;
};

class PageFieldValidation : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(PageFieldValidation, LeavingTheField_ClampsToTheDocument)
{
    const ValidateCase& c = GetParam();
    frmPrintModel m = filled(3, 1, 1);
    m.Bereichsart(1);
    if (c.vonField) {
        m.setVon(QString::fromUtf8(c.typed));
        // Each validate call clamps its own field into 1 to 3 on this three-page document.
        m.validateVon();
        EXPECT_EQ(m.von(), QString::fromUtf8(c.expected));
    } else {
        m.setBis(QString::fromUtf8(c.typed));
        m.validateBis();
        EXPECT_EQ(m.bis(), QString::fromUtf8(c.expected));
    }
}

// Zero and empty go to 1, 99 goes to 3, and values in range stay. A 20-digit number, larger than
// any 64-bit integer, still ends at the last page, "3", rather than failing the parse.
INSTANTIATE_TEST_SUITE_P(Fields, PageFieldValidation,
                         ::testing::Values(ValidateCase{true, "0", "1"}, ValidateCase{false, "99", "3"},
                                           ValidateCase{true, "", "1"}, ValidateCase{false, "0", "1"},
                                           ValidateCase{true, "2", "2"}, ValidateCase{false, "3", "3"},
                                           ValidateCase{true, "99999999999999999999", "3"}),
    [](const auto& info) { return fvtest::nameFrom(info, "vonField", info.param.vonField, info.param.typed); });

// --- key filter ------------------------------------------------------------------------

struct KeyCase {
    int key;
    const char* text;
    bool passes;
};

class PageFieldKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PageFieldKeys, OnlyDigitsAndBackspaceType)
{
    // acceptsKey is static and judges the Qt key code together with the text the key produced.
    EXPECT_EQ(frmPrintModel::acceptsKey(GetParam().key, QString::fromUtf8(GetParam().text)), GetParam().passes);
}

// Digits and backspace pass. Letters, minus, space, comma and a non-ASCII letter with key code 0
// are refused. Left (empty text) and Tab pass, so moving the cursor and leaving the field still
// work.
INSTANTIATE_TEST_SUITE_P(Keys, PageFieldKeys,
                         ::testing::Values(KeyCase{Qt::Key_5, "5", true}, KeyCase{Qt::Key_0, "0", true},
                                           KeyCase{Qt::Key_Backspace, "\b", true}, KeyCase{Qt::Key_A, "a", false},
                                           KeyCase{Qt::Key_Minus, "-", false}, KeyCase{Qt::Key_Space, " ", false},
                                           KeyCase{Qt::Key_Comma, ",", false}, KeyCase{0, "ä", false},
                                           KeyCase{Qt::Key_Left, "", true}, KeyCase{Qt::Key_Tab, "\t", true}),
    [](const auto& info) { return fvtest::nameFrom(info, "key", info.param.key); });

// --- preview page ------------------------------------------------------------------------

TEST(PrintDialogModel, Preview_FollowsThePageThatPrintsFirst)
{
    // With the whole document chosen the preview shows page 1.
    frmPrintModel m = filled(3, 1, 1);
    EXPECT_EQ(m.previewPage(), 1);
    m.Bereichsart(1);
    m.setVon(QStringLiteral("2"));
    EXPECT_EQ(m.previewPage(), 2);
    // With reverse set, the preview follows bis instead of von, even when the two are typed in
    // swapped order. With von 2 and bis 1 it shows 1 reversed and 2 not reversed.
    m.setReverse(true);
    EXPECT_EQ(m.previewPage(), 3);
    m.setBis(QStringLiteral("1"));
    EXPECT_EQ(m.previewPage(), 1);
    m.setReverse(false);
    EXPECT_EQ(m.previewPage(), 2);
}

TEST(PrintDialogModel, PreviewBeyondTheEnd_ShowsTheLastPageAndSetsTheToField)
{
    // bis is 2 and von is 7, beyond the three pages.
    frmPrintModel m = filled(3, 1, 1);
    m.Bereichsart(1);
    m.setBis(QStringLiteral("2"));
    m.setVon(QStringLiteral("7"));
    // The preview falls back to the last page, and bis is rewritten to "3".
    EXPECT_EQ(m.previewPage(), 3);
    EXPECT_EQ(m.bis(), QStringLiteral("3"));
}

// --- count lists ------------------------------------------------------------------------

struct CopiesCase {
    // max is the copy limit handed to PrintRange, preselected is the entry expected to be
    // selected, and tooltip is the expected hint.
    qint32 max;
    qint32 preselected;
    const char* tooltip;
};

class CopiesList : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(CopiesList, Maximum_PreselectsAndExplainsTheLimit)
{
    const CopiesCase& c = GetParam();
    frmPrintModel m = filled(3, 1, c.max);
    // The copies list holds exactly max entries, numbered from 1.
    ASSERT_EQ(m.copiesEntries().size(), c.max);
    // Across the cases, limits 1 and 3 preselect themselves while 4 and 9 preselect 2. The tooltip
    // uses the singular "Exemplar" only for 1.
    EXPECT_EQ(m.copiesEntries().at(m.copiesIndex()), QString::number(c.preselected));
    EXPECT_EQ(m.copiesToolTip(), QString::fromUtf8(c.tooltip));
}

INSTANTIATE_TEST_SUITE_P(
    Maxima, CopiesList,
    ::testing::Values(CopiesCase{1, 1, "Ausdrucke je bezahltem Formular: maximal 1 Exemplar"},
                      CopiesCase{3, 3, "Ausdrucke je bezahltem Formular: maximal 3 Exemplare"},
                      CopiesCase{4, 2, "Ausdrucke je bezahltem Formular: maximal 4 Exemplare"},
                      CopiesCase{9, 2, "Ausdrucke je bezahltem Formular: maximal 9 Exemplare"}),
    [](const auto& info) { return fvtest::nameFrom(info, "max", info.param.max); });

struct PrintsCase {
    // available is the paid count passed to PrintRange; entries, index and tooltip are the
    // expected list contents, selection and hint.
    qint32 available;
    QStringList entries;
    qint32 index;
    const char* tooltip;
};

class PrintsList : public ::testing::TestWithParam<PrintsCase> {};

TEST_P(PrintsList, Available_FillsFromOneAndSelectsTheFirst)
{
    const PrintsCase& c = GetParam();
    frmPrintModel m = filled(3, c.available, 1);
    EXPECT_EQ(m.printsEntries(), c.entries);
    EXPECT_EQ(m.printsIndex(), c.index);
    EXPECT_EQ(m.printsToolTip(), QString::fromUtf8(c.tooltip));
    // The lists stay enabled for every available count, including 0 and -1.
    EXPECT_TRUE(m.listsEnabled());
}

// A positive count fills "1" up to the count. Zero gives the single entry "0". -1 gives an empty
// list, index -1, and a tooltip with no number, which leaves two spaces.
INSTANTIATE_TEST_SUITE_P(
    Counts, PrintsList,
    ::testing::Values(PrintsCase{1, {"1"}, 0, "Verfügbare Anzahl bezahlter Formulare: 1 Exemplar"},
                      PrintsCase{3, {"1", "2", "3"}, 0, "Verfügbare Anzahl bezahlter Formulare: 3 Exemplare"},
                      PrintsCase{0, {"0"}, 0, "Verfügbare Anzahl bezahlter Formulare: 0 Exemplare"},
                      PrintsCase{-1, {}, -1, "Verfügbare Anzahl bezahlter Formulare:  Exemplare"}),
    [](const auto& info) { return fvtest::nameFrom(info, "available", info.param.available); });

// --- explanation ------------------------------------------------------------------------

struct ExplanationCase {
    qint32 available;
    qint32 maxCopies;
    qint32 printsIndex;
    qint32 copiesIndex;
    const char* text;
};

class Explanation : public ::testing::TestWithParam<ExplanationCase> {};

TEST_P(Explanation, CountsChosen_GiveTheSentence)
{
    const ExplanationCase& c = GetParam();
    frmPrintModel m = filled(3, c.available, c.maxCopies);
    // Indices count from 0 while entries count from 1. Prints index 1 with copies index 2 means 2
    // prints of 3 copies each, so the sentence names 6 printouts from 2 forms.
    m.selectPrints(c.printsIndex);
    m.selectCopies(c.copiesIndex);
    EXPECT_EQ(m.explanation(), QString::fromUtf8(c.text));
    // The captions beside the lists say the same as the sentence.
    EXPECT_EQ(m.printsCaption(), c.available == 0 ? QStringLiteral("Verbrauchte gekaufte Formulare:") : QStringLiteral("Anzahl kostenpflichtiger Drucke:"));
    EXPECT_EQ(m.copiesCaption(), c.available == 0 ? QStringLiteral("Anzahl Ausdrucke (kostenloses Formular):") : QStringLiteral("Anzahl Ausdrucke je kostenpflichtiger Druck:"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Explanation,
    ::testing::Values(
        ExplanationCase {1, 1, 0, 0,
                         "Erläuterung: Sie erhalten insgesamt 1 Ausdruck. Sie verbrauchen dafür 1 gekauftes Formular."},
        ExplanationCase {2, 3, 1, 2,
                         "Erläuterung: Sie erhalten insgesamt 6 Ausdrucke. Sie verbrauchen dafür 2 gekaufte Formulare."},
        ExplanationCase {1, 3, 0, 1,
                         "Erläuterung: Sie erhalten insgesamt 2 Ausdrucke. Sie verbrauchen dafür 1 gekauftes Formular."},
        ExplanationCase {3, 1, 2, 0,
                         "Erläuterung: Sie erhalten insgesamt 3 Ausdrucke. Sie verbrauchen dafür 3 gekaufte Formulare."},
        // A free document: the copies chosen are what comes out, nothing is used.
        ExplanationCase {0, 2, 0, 1,
                         "Erläuterung: Sie erhalten insgesamt 2 Ausdrucke. Das Formular ist kostenlos."},
        ExplanationCase {0, 1, 0, 0,
                         "Erläuterung: Sie erhalten insgesamt 1 Ausdruck. Das Formular ist kostenlos."}),
    [](const auto& info) { return fvtest::nameFrom(info, "available", info.param.available, "maxCopies", info.param.maxCopies); });

// --- the print button and what was used ---------------------------------------------------

struct RunCase {
    qint32 available;
    qint32 maxCopies;
    qint32 printsIndex;
    qint32 copiesIndex;
    qint32 passes;
    const char* copiesLine;
    qint32 made;
    qint32 used;
};

class PrintedAndUsed : public ::testing::TestWithParam<RunCase> {};

TEST_P(PrintedAndUsed, APaidPrintCountsOnceAnyOfItsPrintoutsCameOut)
{
    const RunCase& c = GetParam();
    // Passes is the prints chosen (index + 1), or 1 for a free document. CopiesLine names the
    // copies per pass, not the total: 2 passes of 3 copies still read "1 von 3". One copy uses the
    // singular "Kopie".
    frmPrintModel m = filled(3, c.available, c.maxCopies);
    m.selectPrints(c.printsIndex);
    m.selectCopies(c.copiesIndex);
    const frmPrintModel::PrintJob job = m.startPrint(QString());
    EXPECT_EQ(job.Passes, c.passes);
    EXPECT_EQ(job.CopiesLine, QString::fromUtf8(c.copiesLine));
    // made is how many printouts came out; the second argument is -1 when any did and 0 otherwise.
    m.finished(c.made, c.made > 0 ? -1 : 0);
    // Forms used are made divided by copies per print, rounded up. With 3 copies, 6 gives 2, 3
    // gives 1 and 4 gives 2, since the second print had started. A free document uses 0.
    EXPECT_EQ(m.DocPrintCountInfo(), c.made);
    EXPECT_EQ(m.DocPrintOriginalsInfo(), c.used);
}

INSTANTIATE_TEST_SUITE_P(Runs, PrintedAndUsed,
                         ::testing::Values(RunCase{2, 3, 1, 2, 2, "Kopien: 1 von 3", 6, 2},
                                           RunCase{2, 3, 1, 2, 2, "Kopien: 1 von 3", 3, 1},
                                           RunCase{2, 3, 1, 2, 2, "Kopien: 1 von 3", 4, 2},
                                           RunCase{2, 3, 1, 2, 2, "Kopien: 1 von 3", 0, 0},
                                           RunCase{3, 2, 2, 1, 3, "Kopien: 1 von 2", 1, 1},
                                           RunCase{1, 1, 0, 0, 1, "Kopie: 1 von 1", 1, 1},
                                           RunCase{0, 2, 0, 1, 1, "Kopien: 1 von 2", 2, 0}),
    [](const auto& info) { return fvtest::nameFrom(info, "available", info.param.available, "maxCopies", info.param.maxCopies, "printsIndex", info.param.printsIndex, "copiesIndex", info.param.copiesIndex, "passes", info.param.passes, info.param.copiesLine, "made", info.param.made); });

TEST(PrintDialogModel, Cancel_BeforePrinting_ReportsAbortAndNothingUsed)
{
    // Before any button, ButtonPressed is -1.
    frmPrintModel m = filled(3, 2, 3);
    EXPECT_EQ(m.ButtonPressed(), -1);
    // cancel sets ButtonPressed to 0 and LastPrintResult to -2, and counts no printouts, forms or
    // paid prints.
    m.cancel();
    EXPECT_EQ(m.ButtonPressed(), 0);
    EXPECT_EQ(m.LastPrintResult(), -2);
    EXPECT_EQ(m.DocPrintOriginalsInfo(), 0);
    EXPECT_EQ(m.DocPrintCountInfo(), 0);
    EXPECT_EQ(m.PaidPrints(), 0);
}

} // namespace

} // namespace frm_print_model_test
