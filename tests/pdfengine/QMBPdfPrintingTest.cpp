// The engine's print members called directly: ranges, copies, aborts, the
// program's printer and the events the main window books from.
#include "PrintFixture.h"

#include "pdfengine/frmPrint.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/RenderFaults.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace qmb_pdf_printing_test {

using namespace fvtest;

namespace {

class EnginePrintTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // A fatal failure here keeps the test body from running, so no print test runs against a
        // document that never opened.
        ASSERT_TRUE(engine->docOpen(writePdf(TestForms::FullForm)));
        // Clears the events the open raised, so the expected sequences hold only the print run's
        // events.
        log.clear();
    }

    // Wraps docPrintParameters with every other flag held fixed, so a test varies only the page
    // range, copy count, order and the two printer names. The first printer name is used for the
    // run and the second is made the program's printer after it. Going by the tests below, it
    // returns -1 when the run ends as asked and 0 when nothing was asked, a copy failed or a
    // printout was cancelled while drawn.
    qint32 printRange(qint32 nStart, qint32 nEnd, qint32 copies = 1, bool reverse = false,
                      const QString& device = QString(), const QString& deviceEnd = QString())
    {
        return engine->docPrintParameters(false, nStart, nEnd, 2, true, true, false, false, reverse, true, copies,
                                          device, deviceEnd);
    }
};

// --- ranges ---------------------------------------------------------------------------

struct RangeCase {
    // Page numbers are zero-based, so RangeCase{1, 1} prints just the middle page, "L".
    qint32 nStart;
    qint32 nEnd;
    bool reverse;
    // One character per printed page, in printed order.
    const char* pages;
};

class PrintParametersRange : public EnginePrintTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PrintParametersRange, PrintsTheClampedRangeOnce)
{
    const RangeCase& c = GetParam();
    // Each case ends with exactly one Copy and one Finished event. In every case here, the second
    // number of "Finished" counts the copies that came out, and the first is 0 exactly when none
    // did.
    EXPECT_EQ(printRange(c.nStart, c.nEnd, 1, c.reverse), -1);
    EXPECT_EQ(printed(), QStringList{QString::fromLatin1(c.pages)});
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Finished 1 1"}));
    // DocPrintCountInfo counts the copies booked, one per copy that went out.
    EXPECT_EQ(engine->DocPrintCountInfo(), 1);
}

// Out-of-range ends are clamped: -5..2 and 0..99 both give all three pages. An end of -1 means the
// last page, so 2..-1 gives "P". With reverse set, 1..2 gives "PL".
INSTANTIATE_TEST_SUITE_P(Ranges, PrintParametersRange,
                         ::testing::Values(RangeCase{-5, 2, false, "PLP"}, RangeCase{0, 99, false, "PLP"},
                                           RangeCase{1, 1, false, "L"}, RangeCase{0, 1, true, "LP"},
                                           RangeCase{2, -1, false, "P"}, RangeCase{1, 2, true, "PL"}),
    [](const auto& info) { return fvtest::nameFrom(info, "nStart", info.param.nStart, "nEnd", info.param.nEnd); });

// --- the print queue's name for the job -----------------------------------------------------

struct JobTitleCase {
    const char* name;
    bool form; ///< an own form file (shown from a work copy), else a plain PDF
    const char* title;
};

// Lets gtest show the case's name in failure messages instead of raw bytes.
void PrintTo(const JobTitleCase& c, std::ostream* os) { *os << c.name; }

class PrintJobTitle : public PrintTest, public ::testing::WithParamInterface<JobTitleCase> {};

// The queue shows what the user printed, never the work copy's temp name.
TEST_P(PrintJobTitle, NamesTheDocumentShown)
{
    const JobTitleCase& c = GetParam();
    // Cases with form set write an own form file, which is shown from a work copy; the others
    // write a plain one-page PDF.
    const QString file = c.form ? writeFormFile(QStringLiteral("Antrag.fvf"), downloadedHeader(815, 0))
                                : writePdf(TestForms::OnePage);
    ASSERT_TRUE(engine->docOpen(file));
    // Sends the printout to a PDF file, so its Title entry can be read back with Poppler.
    viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/titel.pdf"));
    // Prints straight through the AV document rather than the engine's print members; -1 means the
    // printout was produced.
    ASSERT_EQ(engine->AcroAVDoc->PrintPagesEx(0, 0, 2, 1, 1, 0, 0, 0, -3), -1);
    const auto printedDoc = Poppler::Document::load(outFolder + QStringLiteral("/titel.pdf"));
    ASSERT_NE(printedDoc, nullptr);
    // A form file must carry its case title, not the work copy's name; a plain PDF carries its own
    // file name.
    const QString expected = c.form ? QString::fromUtf8(c.title) : QFileInfo(file).fileName();
    EXPECT_EQ(printedDoc->info(QStringLiteral("Title")), expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, PrintJobTitle,
                         ::testing::Values(JobTitleCase {"OwnForm", true, "Antrag auf Änderung"},
                                           JobTitleCase {"PlainPdf", false, ""}),
                         fvtest::CaseName {});

// --- copies, failures, aborts ---------------------------------------------------------------

TEST_F(EnginePrintTest, NoCopies_PrintsNothingReportsAndBooksNothing)
{
    // Zero copies is reported as a print error (80200), prints and books nothing, and returns 0.
    EXPECT_EQ(printRange(0, 2, 0), 0);
    EXPECT_EQ(log, (QStringList{"Start", "Error 80200", "Finished 0 0"}));
    EXPECT_TRUE(printed().isEmpty());
    EXPECT_EQ(engine->DocPrintCountInfo(), 0);
}

TEST_F(EnginePrintTest, ThreeCopies_OneCallEachAndOneFinishedEvent)
{
    EXPECT_EQ(printRange(0, 2, 3), -1);
    // Each copy raises its own Copy event, but only one Finished event closes the call, and it
    // carries the full count of 3.
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Copy 2", "Copy 3", "Finished 1 3"}));
    EXPECT_EQ(printed(), (QStringList{"PLP", "PLP", "PLP"}));
    EXPECT_EQ(engine->DocPrintCountInfo(), 3);
}

TEST_F(EnginePrintTest, AbortAfterTheFirstOfThree_StopsAndBooksWhatCameOut)
{
    // onCopy runs inside each Copy event. Aborting during copy 1 lets that copy out but stops
    // copies 2 and 3. The call still returns -1, and PrintAbortFlag stays set afterwards.
    onCopy = [this](int n) {
        if (n == 1)
            engine->docPrintingAbort();
    };
    EXPECT_EQ(printRange(0, 2, 3), -1);
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Aborted", "Finished 1 1"}));
    EXPECT_EQ(printed().size(), 1);
    EXPECT_EQ(engine->DocPrintCountInfo(), 1);
    EXPECT_TRUE(engine->PrintAbortFlag);
}

// "Abbrechen" reached while a printout's pages are drawn (the progress window
// keeps taking it) stops that printout before any of it goes out.
TEST_F(EnginePrintTest, AbortWhileTheSecondOfThreeIsDrawn_HandsOffOnlyTheFirst)
{
    // singleShot(0) queues the abort, so it fires only once events are processed again, which
    // happens while copy 2's pages are drawn. Copy 2 then never goes out, the call returns 0 and
    // no error is raised.
    onCopy = [this](int n) {
        if (n == 2)
            QTimer::singleShot(0, engine.get(), [this] { engine->docPrintingAbort(); });
    };
    EXPECT_EQ(printRange(0, 2, 3), 0);
    EXPECT_EQ(printed().size(), 1);
    EXPECT_EQ(engine->DocPrintCountInfo(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Copy 3")));
    EXPECT_FALSE(log.contains(QStringLiteral("Error 80200"))) << "a cancel is no failure to report";
}

TEST_F(EnginePrintTest, SecondAbortInTheSameRun_RaisesNoSecondEvent)
{
    // Two aborts in one event, and a third after the run, still yield a single Aborted event.
    onCopy = [this](int) {
        engine->docPrintingAbort();
        engine->docPrintingAbort();
    };
    printRange(0, 2, 3);
    EXPECT_EQ(log.count(QStringLiteral("Aborted")), 1);
    engine->docPrintingAbort();
    EXPECT_EQ(log.count(QStringLiteral("Aborted")), 1);
}

TEST_F(EnginePrintTest, FailedSecondCopy_ReportsOnceAndBooksTheFirst)
{
    // failAt = 2 makes the second copy's hand-off fail. The error comes after Copy 2, the first
    // copy stays booked and the call returns 0.
    failAt = 2;
    EXPECT_EQ(printRange(0, 2, 3), 0);
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Copy 2", "Error 80200", "Finished 1 1"}));
    EXPECT_EQ(printed().size(), 1);
    EXPECT_EQ(engine->DocPrintCountInfo(), 1);
}

// A copy whose printout cannot go out whole reaches the print system with
// nothing of it; the print error says what stopped it.
using fvtest::PrintTo;

struct FailedPrintoutCase {
    const char* name;
    // Each cause breaks the first copy in a different way.
    enum Cause { PageTwoScrap,
                 PageOneThrows,
                 TempFolderFull,
                 PrinterRefuses } cause;
    // Must appear somewhere in LastErrorText, not match it whole.
    QString reported;
};

class FailedPrintout : public EnginePrintTest, public ::testing::WithParamInterface<FailedPrintoutCase> {};

TEST_P(FailedPrintout, EndsTheCallAndTheErrorSaysWhy)
{
    const FailedPrintoutCase& c = GetParam();
    using K = viewer::ViewerPrinting::ScopedRenderFault::Kind;
    // The optionals build only the fault a case selects. That fault lasts to the end of the test
    // body, so it covers printRange.
    std::optional<viewer::ViewerPrinting::ScopedRenderFault> fault;
    std::optional<platform::ScopedWriteFailure> full;
    switch (c.cause) {
    // Page indices are zero-based: index 1 is reported as "Seite 2", and index 0 below as "Seite
    // 1".
    case FailedPrintoutCase::PageTwoScrap: fault.emplace(1, K::Scrap); break;
    case FailedPrintoutCase::PageOneThrows: fault.emplace(0, K::OutOfMemory); break;
    case FailedPrintoutCase::TempFolderFull:
        full.emplace(0, platform::ScopedWriteFailure::Mode::DiskFull, platform::Folders::tempFolder());
        break;
    // The printer refuses the very first copy.
    case FailedPrintoutCase::PrinterRefuses: failAt = 1; break;
    }
    // Two copies are asked for, but the first failure ends the call. There is no Copy 2 event,
    // nothing is booked and the call returns 0.
    EXPECT_EQ(printRange(0, 2, 2), 0);
    EXPECT_EQ(log, (QStringList {"Start", "Copy 1", "Error 80200", "Finished 0 0"}));
    EXPECT_TRUE(engine->LastErrorText.contains(c.reported)) << engine->LastErrorText.toStdString();
    EXPECT_TRUE(printed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedPrintout,
    ::testing::Values(FailedPrintoutCase {"PageNotDrawnWhole", FailedPrintoutCase::PageTwoScrap,
                                          "Seite 2 konnte nicht vollständig gezeichnet werden"},
                      FailedPrintoutCase {"AllocationThrows", FailedPrintoutCase::PageOneThrows,
                                          "Seite 1 konnte nicht vollständig gezeichnet werden"},
                      FailedPrintoutCase {"TempFolderFull", FailedPrintoutCase::TempFolderFull,
                                          "Der Ordner für temporäre Dateien ist voll"},
                      FailedPrintoutCase {"PrinterRefuses", FailedPrintoutCase::PrinterRefuses,
                                          "Der Drucker hat den Ausdruck nicht angenommen. Von diesem Ausdruck wurde nichts "
                                          "an den Drucker übergeben."}),
    fvtest::CaseName {});

// The copies of one call are of the document open as it started, whatever a
// handler of the copy event opens meanwhile.
TEST_F(EnginePrintTest, AnotherDocumentOpenedAtACopyEvent_ChangesNoCopy)
{
    const QString other = writePdf(TestForms::OnePage);
    bool opened = false;
    // Opens a one-page PDF from inside copy 2's event; all three copies must still be the
    // three-page document open when the call began.
    onCopy = [&](int n) {
        if (n == 2)
            opened = engine->docOpen(other);
    };
    EXPECT_EQ(printRange(0, 2, 3), -1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(printed(), (QStringList {"PLP", "PLP", "PLP"}));
}

TEST_F(EnginePrintTest, PrintPages_RaisesFinishedOnce)
{
    // Pages 0..1 in two copies give "PL" twice, and one Finished event carries the count of 2.
    EXPECT_EQ(engine->docPrintPages(false, 0, 1, 2), -1);
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Copy 2", "Finished 1 2"}));
    EXPECT_EQ(printed(), (QStringList{"PL", "PL"}));
    EXPECT_EQ(engine->DocPrintCountInfo(), 2);
}

struct PagesCase {
    qint32 nStart;
    qint32 nEnd;
    const char* pages;
};

class PrintPagesRange : public EnginePrintTest, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(PrintPagesRange, OpenEndsMeanFirstAndLastPage)
{
    const PagesCase& c = GetParam();
    // No copy count is given here, so one copy is expected, as the single "Finished 1 1" shows.
    EXPECT_EQ(engine->docPrintPages(false, c.nStart, c.nEnd), -1);
    EXPECT_EQ(printed(), QStringList{QString::fromLatin1(c.pages)});
    EXPECT_EQ(log.count(QStringLiteral("Finished 1 1")), 1);
}

// -1 stands for the first page as a start and the last page as an end; an end past the last page
// is clamped, so 1..99 gives "LP".
INSTANTIATE_TEST_SUITE_P(Ends, PrintPagesRange,
                         ::testing::Values(PagesCase{-1, -1, "PLP"}, PagesCase{-1, 1, "PL"}, PagesCase{1, -1, "LP"},
                                           PagesCase{1, 99, "LP"}),
    [](const auto& info) { return fvtest::nameFrom(info, "nStart", info.param.nStart, "nEnd", info.param.nEnd); });

TEST_F(EnginePrintTest, PrintAll_PrintsEveryPageTheCopiesAsked)
{
    // Every page, twice; the Finished event is the last one raised.
    EXPECT_EQ(engine->docPrintAll(true, 2), -1);
    EXPECT_EQ(printed(), (QStringList{"PLP", "PLP"}));
    EXPECT_EQ(log.last(), QStringLiteral("Finished 1 2"));
}

// --- the program's printer ---------------------------------------------------------------

TEST_F(EnginePrintTest, PrinterNames_SwitchForTheRunAndBackAfterIt)
{
    // Every copy goes to "Drucker B", and after the run "Drucker A" becomes the program's printer.
    EXPECT_EQ(printRange(0, 0, 2, false, QStringLiteral("Drucker B"), QStringLiteral("Drucker A")), -1);
    EXPECT_EQ(printerAtCopy, (QStringList{"Drucker B", "Drucker B"}));
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
}

TEST_F(EnginePrintTest, UnknownPrinter_FailsForTheCallerBeforeAnything)
{
    // runtimeErrorOf returns the number of the runtime error the call raises. An unknown run
    // printer fails before the Start event, so there are no events and no output, and the default
    // printer is left alone.
    const int error = runtimeErrorOf([this] { printRange(0, 2, 1, false, QStringLiteral("Gibt es nicht")); });
    EXPECT_EQ(error, ProgramPrinter::kInvalidPrinterName);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(printed().isEmpty());
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
}

TEST_F(EnginePrintTest, UnknownRestorePrinter_FailsAfterTheFinishedEvent)
{
    // An unknown restore printer lets the whole run finish, events included, and raises only
    // afterwards.
    const int error = runtimeErrorOf([this] { printRange(0, 0, 1, false, QString(), QStringLiteral("Weg")); });
    EXPECT_EQ(error, ProgramPrinter::kInvalidPrinterName);
    EXPECT_EQ(log, (QStringList{"Start", "Copy 1", "Finished 1 1"}));
}

TEST_F(EnginePrintTest, PrintAll_UnknownPrinter_ReturnsZeroWithoutEvents)
{
    // Unlike printRange, docPrintAll answers an unknown printer with 0 instead of raising.
    EXPECT_EQ(engine->docPrintAll(false, 1, false, QStringLiteral("Gibt es nicht")), 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(EnginePrintTest, Abort_WithARestorePrinter_SwitchesToIt)
{
    ProgramPrinter::SetDefaultPrinter(QStringLiteral("Drucker B"));
    // A restore name with blanks around it still selects "Drucker A". An abort with no run in
    // progress still raises Aborted.
    engine->docPrintingAbort(QStringLiteral(" Drucker A "));
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
    EXPECT_EQ(log, QStringList{"Aborted"});
}

TEST_F(EnginePrintTest, PrintDialog_BlankPrinterNames_TakeTheRememberedOnes)
{
    // This run leaves "Drucker B" as the last printer printed to and "Drucker A" as the program's
    // printer.
    printRange(0, 0, 1, false, QStringLiteral("Drucker B"), QStringLiteral("Drucker A"));
    ASSERT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
    ScriptedShowModal modal;
    QString printerInDialog;
    // Records the printer while the dialog is up, then cancels with cmdAbort; the call reports
    // that cancel as -2.
    modal.then([&](QDialog& d) {
        printerInDialog = ProgramPrinter::DefaultPrinter();
        d.findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(engine->docPrintDialog(1, 1, 1, QString(), QString(), 0, false, false, QStringLiteral("&Drucken"), true,
                                     0, 0, true, 0, 0, false, false, 0, 0, QString(), QString()),
              -2);
    // Blank printer names make the dialog start on the printer of the previous run, and cancelling
    // restores the program's printer afterwards.
    EXPECT_EQ(printerInDialog, QStringLiteral("Drucker B"));
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
}

TEST_F(EnginePrintTest, PrintDialog_UnknownPrinter_FailsBeforeTheDialogWithoutEvents)
{
    // Present so that any dialog shown is recorded; an empty shown() proves the error came first.
    ScriptedShowModal modal;
    const int error = runtimeErrorOf([this] {
        engine->docPrintDialog(1, 1, 1, QString(), QString(), 0, false, false, QStringLiteral("&Drucken"), true, 0, 0,
                               true, 0, 0, false, false, 0, 0, QStringLiteral("Gibt es nicht"), QString());
    });
    EXPECT_EQ(error, ProgramPrinter::kInvalidPrinterName);
    EXPECT_TRUE(modal.shown().isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

// --- the info text for own form files -------------------------------------------------------

struct InfoCase {
    TestForms::Kind kind;
    bool formFile;
    bool lineAdded;
};

class PrintDialogInfo : public PrintTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(PrintDialogInfo, OwnFormFileOfSeveralPages_AddsTheStockLine)
{
    const InfoCase& c = GetParam();
    // A form file is written with the case's page kind; otherwise a plain PDF of that kind is
    // written.
    const QString file = c.formFile ? writeFormFile(QStringLiteral("Formular.fvf"), downloadedHeader(), c.kind)
                                    : writePdf(c.kind);
    ASSERT_TRUE(engine->docOpen(file));
    ScriptedShowModal modal;
    QString info;
    modal.then([&](QDialog& d) {
        // Takes the text from the print dialog's model, then declines the dialog.
        info = dynamic_cast<frmPrint&>(d).model().infoText();
        return int(QDialog::Rejected);
    });
    const QString given = QStringLiteral("\r\nAuswahl von Einstellungen und Start des Drucks");
    engine->docPrintDialog(1, 1, 1, given, QStringLiteral("Drucken"), 0, false, false, QStringLiteral("&Drucken"),
                           true, 0, 0, true, 0, 0, false, false, 0, 0, QString(), QString());
    const QString line = QStringLiteral("\r\nAuch beim Drucken eines Teils eines Formulars wird der Bestand der "
                                        "gekauften Formulare um ein ganzes Formular reduziert.");
    // The stock line is appended only for the Plain form file. A one-page form file and a plain
    // PDF keep the given text unchanged.
    EXPECT_EQ(info, c.lineAdded ? given + line : given);
}

INSTANTIATE_TEST_SUITE_P(Documents, PrintDialogInfo,
                         ::testing::Values(InfoCase{TestForms::OnePage, true, false},
                                           InfoCase{TestForms::Plain, true, true},
                                           InfoCase{TestForms::FullForm, false, false}),
    [](const auto& info) { return fvtest::nameFrom(info, "formFile", info.param.formFile, "lineAdded", info.param.lineAdded); });

} // namespace

} // namespace qmb_pdf_printing_test
