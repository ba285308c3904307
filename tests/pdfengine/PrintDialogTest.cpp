// The print dialog end to end: the engine runs it, the test answers it, and
// every printout lands in a PDF file of its own.
#include "PrintFixture.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "pdfengine/frmPrint.h"
#include "pdfengine/frmPrinting.h"
#include "platform/RuntimeError.h"
#include "startup/ProgramPrinter.h"
#include "support/ScreenSize.h"
#include "support/ScriptedSeams.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"
#include "viewer/ViewerPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace print_dialog_test {

using namespace fvtest;

namespace {

// Looks up a named child of the dialog. A missing child is recorded as a test failure with its
// name, and the function still returns nullptr.
template <typename T>
T* child(QDialog& d, const char* name)
{
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Clears the field by select-all plus Backspace, then types key by key. The field's key handling
// therefore applies as it would for a user, which the letter-filtering test relies on.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Each test starts with the full test form open. The log is cleared after opening, so only events
// from the dialog run are compared.
class DialogTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        ASSERT_TRUE(engine->docOpen(writePdf(TestForms::FullForm)));
        log.clear();
    }

    // Wraps docPrintDialog with fixed arguments. Only the available count and the highest copy
    // count change between tests.
    qint32 runDialog(qint32 available, qint32 maxCopies)
    {
        return engine->docPrintDialog(available, maxCopies, 1,
                                      QStringLiteral("\r\nAuswahl von Einstellungen und Start des Drucks"),
                                      QStringLiteral("Drucken"), 0, false, false, QStringLiteral("&Drucken"), true, 0,
                                      0, true, 0, 0, false, false, 0, 0, QString(), QString());
    }

    // Handlers queued with then() run in order, one for each modal dialog shown, and their return
    // value becomes that dialog's result.
    ScriptedShowModal modal;
};

// --- the table of runs -------------------------------------------------------------------

struct DialogRun {
    const char* name;
    qint32 available;
    qint32 maxCopies;
    /// List entries chosen (-1 keeps the preselection).
    int printsIndex;
    int copiesIndex;
    /// A page range typed in (empty: the whole document).
    const char* von;
    const char* bis;
    bool reverse;
    bool cancel;
    /// "A&bbrechen" of the progress window during this printout (0 never).
    int abortAt;
    /// This printout goes into a folder that does not exist (0 never).
    int failAt;
    /// SelectedPrinter for the run (empty: "Drucker B", which exists).
    const char* printer;

    // One entry per printout, as printed() reports the output files.
    QStringList files;
    // Expected both as docPrintDialog's return value and in LastPrintResult.
    qint32 result;
    QStringList events;
    // Expected value of DocPrintCountInfo() after the run.
    qint32 printCount;
};

class PrintDialogRuns : public DialogTest, public ::testing::WithParamInterface<DialogRun> {};

TEST_P(PrintDialogRuns, PrintsWhatWasChosenAndBooksWhatCameOut)
{
    const DialogRun& c = GetParam();
    // Hands the failing printout number to the fixture.
    failAt = c.failAt;
    // An empty printer string keeps the fixture's selection.
    if (*c.printer)
        ProgramPrinter::SelectPrinter(QString::fromUtf8(c.printer));
    // Called with the number of each printout. When it equals abortAt, the progress window's abort
    // button must be found and clicked.
    onCopy = [&](int n) {
        if (n == c.abortAt) {
            EXPECT_TRUE(clickProgressAbort());
        }
    };
    QStringList copyLines;
    // On each copy signal, reads CopiesLine from every open progress window, so the copy count
    // shown can be checked printout by printout.
    QObject::connect(engine.get(), &QMBPdf::AcroPrintingCopy, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<frmPrinting*>(w))
                copyLines << p->CopiesLine();
    });
    // The handler returns Accepted even for a cancel. The run's result comes from the button
    // clicked, as CancelBeforePrinting shows: it expects -2 although the dialog result is
    // Accepted.
    modal.then([&](QDialog& d) {
        if (c.printsIndex >= 0)
            child<QComboBox>(d, "cmbPrints")->setCurrentIndex(c.printsIndex);
        if (c.copiesIndex >= 0)
            child<QComboBox>(d, "cmbCopies")->setCurrentIndex(c.copiesIndex);
        if (*c.von) {
            child<QRadioButton>(d, "optBereich1")->click();
            typeInto(child<QLineEdit>(d, "txVon"), QString::fromLatin1(c.von));
            typeInto(child<QLineEdit>(d, "txBis"), QString::fromLatin1(c.bis));
        }
        if (c.reverse)
            child<QCheckBox>(d, "chkReverse")->click();
        child<QPushButton>(d, c.cancel ? "cmdAbort" : "cmdPrint")->click();
        return int(QDialog::Accepted);
    });

    // 99 is never an expected result, so matching LastPrintResult proves that the run itself wrote
    // it.
    LastPrintResult = 99;
    EXPECT_EQ(runDialog(c.available, c.maxCopies), c.result);
    EXPECT_EQ(LastPrintResult, c.result);
    EXPECT_EQ(printed(), c.files);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(engine->DocPrintCountInfo(), c.printCount);
    EXPECT_EQ(log.count(QStringLiteral("Aborted")) <= 1, true);
    // Printing must not change the system default printer, and every copy must go to
    // SelectedPrinter.
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), DefaultPrinterAtStart);
    // While printing, the program printed to the printer chosen for it.
    for (const QString& p : printerAtCopy)
        EXPECT_EQ(p, SelectedPrinter);
    // The i-th progress copy line must start with "Kopien: i+1 von ". For example, the second line
    // starts with "Kopien: 2 von ".
    for (int i = 0; i < copyLines.size(); ++i)
        EXPECT_TRUE(copyLines.at(i).startsWith(QStringLiteral("Kopien: %1 von ").arg(i + 1)))
            << copyLines.at(i).toStdString();
}

const QStringList kOneRun{"Start", "Start", "Copy 1"};

INSTANTIATE_TEST_SUITE_P(
    Runs, PrintDialogRuns,
    ::testing::Values(
        DialogRun{"WholeDocumentOnce", 1, 1, -1, -1, "", "", false, false, 0, 0, "",
                  {"PLP"}, -1, {"Start", "Start", "Copy 1", "Finished 1 1"}, 1},
        DialogRun{"RangeThreeToTwoReversedTwoPaidThreeCopies", 2, 3, 1, 2, "3", "2", true, false, 0, 0, "",
                  {"PL", "PL", "PL", "PL", "PL", "PL"}, -1,
                  {"Start", "Start", "Copy 1", "Start", "Copy 1", "Start", "Copy 1", "Start", "Copy 1", "Start",
                   "Copy 1", "Start", "Copy 1", "Finished 2 6"},
                  6},
        DialogRun{"AbortAtPrintoutTwoOfSix", 3, 2, 2, 1, "", "", false, false, 2, 0, "",
                  {"PLP", "PLP"}, -2, {"Start", "Start", "Copy 1", "Start", "Copy 1", "Aborted", "Finished 1 2"}, 2},
        DialogRun{"OutputFailsAtPrintoutFour", 2, 3, 1, 2, "", "", false, false, 0, 4, "",
                  {"PLP", "PLP", "PLP"}, 0,
                  {"Start", "Start", "Copy 1", "Start", "Copy 1", "Start", "Copy 1", "Start", "Copy 1", "Error 80200",
                   "Finished 1 3"},
                  3},
        DialogRun{"CancelBeforePrinting", 2, 3, -1, -1, "", "", false, true, 0, 0, "",
                  {}, -2, {"Start", "Aborted", "Finished 0 0"}, 0},
        DialogRun{"UnknownPrinter", 1, 1, -1, -1, "", "", false, false, 0, 0, "Verschwundener Drucker",
                  {}, 0, {"Start", "Error 80200", "Finished 0 0"}, 0},
        DialogRun{"FreeDocumentTwoCopies", 0, 2, -1, -1, "", "", false, false, 0, 0, "",
                  {"PLP", "PLP"}, -1, {"Start", "Start", "Copy 1", "Start", "Copy 1", "Finished 0 2"}, 2}),
    [](const ::testing::TestParamInfo<DialogRun>& info) { return std::string(info.param.name); });

// --- what else the dialog does -----------------------------------------------------------------

TEST_F(DialogTest, Cancel_EnablesThePrintButtonAgain)
{
    modal.then([](QDialog& d) {
        // cmdAbort leads to two surface calls, DecideCommandsAgain and then SetPDFPrintButton, in
        // that order.
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(surface.calls, (QStringList {"DecideCommandsAgain", "SetPDFPrintButton"}));
}

TEST_F(DialogTest, ClosingTheWindow_CountsAsAbortWithoutTouchingTheButtons)
{
    modal.then([](QDialog& d) {
        // Closing the window returns -2 and logs an abort like cmdAbort, but no surface call is
        // made, unlike the cmdAbort test above.
        d.close();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(runDialog(1, 1), -2);
    EXPECT_EQ(log, (QStringList{"Start", "Aborted", "Finished 0 0"}));
    EXPECT_TRUE(surface.calls.isEmpty());
}

TEST_F(DialogTest, ProgressLines_NameTheDocumentThePagesAndTheCopies)
{
    QStringList lines;
    // Reads the progress window only during the first printout, while it shows copy 1.
    onCopy = [&](int n) {
        if (n != 1)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<frmPrinting*>(w))
                lines << p->DocumentLine() << p->PagesLine() << p->CopiesLine() << w->windowTitle();
    };
    modal.then([](QDialog& d) {
        child<QRadioButton>(d, "optBereich1")->click();
        typeInto(child<QLineEdit>(d, "txVon"), QStringLiteral("3"));
        typeInto(child<QLineEdit>(d, "txBis"), QStringLiteral("2"));
        child<QPushButton>(d, "cmdPrint")->click();
        return int(QDialog::Accepted);
    });
    runDialog(1, 2);
    // A range of 3 to 2 with two copies allowed shows "Seiten 3 bis 2" and "Kopien: 1 von 2". The
    // document line uses the form's file name.
    EXPECT_EQ(lines, (QStringList{"form.pdf wird gedruckt ...", "Seiten 3 bis 2", "Kopien: 1 von 2", "Druckfortschritt"}));
}

// The progress window stands over the window the user printed from, not
// where the window manager would put it.
TEST_F(DialogTest, ProgressWindow_StandsOverTheWindowPrintedFrom)
{
    // The window printed from sits at 500,300 with size 900×600, so its centre is near 950,600.
    // The progress window's frame centre must lie within 40 pixels of it, measured as x plus y
    // distance.
    const fvtest::ScopedScreenSize screen(QSize(1600, 1000));
    QWidget main;
    main.setGeometry(500, 300, 900, 600);
    main.show();
    main.activateWindow();
    // The main window must be the active window before printing starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QRect shown;
    onCopy = [&](int n) {
        if (n != 1)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmPrinting*>(w) && w->isVisible())
                shown = w->frameGeometry();
    };
    modal.then([](QDialog& d) {
        child<QPushButton>(d, "cmdPrint")->click();
        return int(QDialog::Accepted);
    });
    runDialog(1, 1);
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE((shown.center() - main.frameGeometry().center()).manhattanLength(), 40)
        << shown.center().x() << "," << shown.center().y();
}

TEST_F(DialogTest, Previews_OfEveryPage_LeaveTheClipboardAlone)
{
    // User text placed on the clipboard first. Rendering previews of every page must leave it
    // unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("Text des Benutzers"));
    QStringList widths;
    bool pictures = true;
    bool wholeHeight = true;
    modal.then([&](QDialog& d) {
        auto* preview = child<QLabel>(d, "pPreview");
        auto* width = child<QLabel>(d, "LabelX");
        child<QRadioButton>(d, "optBereich1")->click();
        for (const QString& page : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
            typeInto(child<QLineEdit>(d, "txVon"), page);
            widths << width->text();
            pictures = pictures && !preview->pixmap().isNull();
            // The zoom fits the page's height into the box.
            const int h = preview->pixmap().height();
            // The preview picture's height must be between 90 % and 100 % of the label's height.
            // For a 376-pixel label that means 338 to 376.
            wholeHeight = wholeHeight && h <= preview->height() && h >= preview->height() * 9 / 10;
        }
        child<QCheckBox>(d, "chkReverse")->click();
        typeInto(child<QLineEdit>(d, "txBis"), QStringLiteral("2"));
        widths << width->text();
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Text des Benutzers"));
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(wholeHeight);
    // 595 × 842 points: portrait, landscape, portrait; with reverse on, the to-page shows.
    EXPECT_EQ(widths, (QStringList{"209,90", "297,04", "209,90", "297,04"}));
}

TEST_F(DialogTest, FirstUse_RemembersTheStartPrintersWhenTheStartHasNot)
{
    // Only "Drucker C" is installed, and it is the default. Both the start default and the
    // selection are cleared, so the dialog has to take the printer from the system.
    installedPrinters.emplace(QStringList {QStringLiteral("Drucker C")}, QStringLiteral("Drucker C"));
    DefaultPrinterAtStart.clear();
    ProgramPrinter::SelectPrinter(QString());
    QString shown;
    modal.then([&](QDialog& d) {
        shown = child<QLabel>(d, "lblPrinter")->text();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(shown, QStringLiteral("Drucker C"));
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Drucker C"));
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Drucker C"));
}

TEST_F(DialogTest, LettersTypedIntoAPageField_HaveNoEffect)
{
    QString typed;
    modal.then([&](QDialog& d) {
        child<QRadioButton>(d, "optBereich1")->click();
        auto* von = child<QLineEdit>(d, "txVon");
        // Letters are dropped while typing, so "a2b" leaves only "2".
        typeInto(von, QStringLiteral("a2b"));
        typed = von->text();
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(typed, QStringLiteral("2"));
}

TEST_F(DialogTest, Help_OpensThePageAndComesBackToTheDialog)
{
    // IssuerNumber is 4, and the stored help entry carries "_" in the place where the expected tag
    // has the issuer number.
    IssuerNumber = 4;
    SystemData.Add(QStringLiteral("https://hilfe.example/_/drucken"), 403);
    QString tag;
    bool helpVisible = false;
    modal.then([&](QDialog& d) {
        auto* help = child<QPushButton>(d, "cmdHelp");
        tag = help->property("Tag").toString();
        helpVisible = help->isVisibleTo(&d);
        help->click();
        return int(QDialog::Rejected);
    });
    // Clicking help leads to a second modal dialog, handled here. That the print dialog runs on
    // afterwards shows it came back.
    modal.then([](QDialog& d) {
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(runDialog(1, 1), -2);
    EXPECT_EQ(modal.shown().size(), 2);
    EXPECT_EQ(tag, QStringLiteral("https://hilfe.example/4/drucken"));
    EXPECT_TRUE(helpVisible);
    IssuerNumber = -1;
}

TEST_F(DialogTest, F1InAField_OpensTheHelpToo)
{
    modal.then([](QDialog& d) {
        // Releasing F1 in the page field shows the same second dialog as the help button.
        QTest::keyRelease(child<QLineEdit>(d, "txVon"), Qt::Key_F1);
        return int(QDialog::Rejected);
    });
    modal.then([](QDialog& d) {
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(runDialog(1, 1), -2);
    EXPECT_EQ(modal.shown().size(), 2);
}

TEST_F(DialogTest, PrinterChoiceCancelled_KeepsThePrinterWithoutAMessage)
{
    ScriptedPrompt prompt;
    QString title;
    bool pageRangeOffered = true;
    modal.then([&](QDialog& d) {
        // The click opens the printer dialog, which the second handler answers inside this click.
        // Only after that does this handler click cmdAbort.
        child<QPushButton>(d, "cmdPrinter")->click();
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    modal.then([&](QDialog& d) {
        title = d.windowTitle();
        pageRangeOffered = static_cast<QPrintDialog&>(d).testOption(QAbstractPrintDialog::PrintPageRange);
        // While the printer dialog is open, the system default is the selected "Drucker B".
        // Afterwards it is back to "Drucker A".
        EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker B"));
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(title, QStringLiteral("Drucker auswählen"));
    EXPECT_FALSE(pageRangeOffered);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Drucker B"));
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
}

TEST_F(DialogTest, PrinterChoiceAccepted_TakesTheChosenPrinter)
{
    QString chosen;
    QString label;
    modal.then([&](QDialog& d) {
        child<QPushButton>(d, "cmdPrinter")->click();
        label = child<QLabel>(d, "lblPrinter")->text();
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    modal.then([&](QDialog& d) {
        // The printer named by the accepted print dialog becomes both SelectedPrinter and the text
        // of lblPrinter.
        chosen = static_cast<QPrintDialog&>(d).printer()->printerName();
        return int(QDialog::Accepted);
    });
    runDialog(1, 1);
    EXPECT_EQ(SelectedPrinter, chosen);
    EXPECT_EQ(label, chosen);
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Drucker A"));
}

TEST_F(DialogTest, PrinterChoiceFailing_ShowsTheErrorAndGoesOn)
{
    ScriptedPrompt prompt;
    qint32 listEntries = 0;
    modal.then([&](QDialog& d) {
        child<QPushButton>(d, "cmdPrinter")->click();
        listEntries = child<QComboBox>(d, "cmbCopies")->count();
        child<QPushButton>(d, "cmdAbort")->click();
        return int(QDialog::Rejected);
    });
    modal.then([](QDialog&) -> int {
        // The printer dialog fails with error 482. The message shows the code and text joined by
        // CR LF, and the selection and copy list stay as they were.
        throw platform::RuntimeError(482, QStringLiteral("Druckerfehler"));
    });
    runDialog(1, 3);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler bei der Druckerumstellung"));
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Fehler 482\r\nDruckerfehler"));
    EXPECT_EQ(prompt.shown().first().icon(), int(platform::vbExclamation));
    // The copy list still has its three entries, one per possible copy count with maxCopies 3.
    EXPECT_EQ(listEntries, 3);
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Drucker B"));
}

// The print's one log line is the booking's, written by whoever books it.
TEST_F(DialogTest, PrintReportsThePaidPrintsAndWritesNoLogLineOfItsOwn)
{
    // The log folder exists, so an empty log file shows that printing wrote no line of its own.
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    modal.then([](QDialog& d) {
        child<QComboBox>(d, "cmbPrints")->setCurrentIndex(1);
        child<QPushButton>(d, "cmdPrint")->click();
        return int(QDialog::Accepted);
    });
    // Two prints are available and prints index 1 is chosen. The dialog returns -1 and reports 2
    // as the print count.
    EXPECT_EQ(runDialog(2, 1), -1);
    EXPECT_EQ(engine->DocPrintCountInfo(), 2);
    EXPECT_EQ(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")), QByteArray());
}

// Same fixture without an open document, so there is no page size to show.
class NoDocumentDialogTest : public PrintTest {};

TEST_F(NoDocumentDialogTest, NoPageSize_CutsThePreviewOff)
{
    ScriptedShowModal modal;
    int width = 0;
    bool note = false;
    bool picture = true;
    modal.then([&](QDialog& d) {
        width = d.width();
        note = child<QLabel>(d, "lblHinweis")->isVisibleTo(&d);
        picture = child<QLabel>(d, "pPreview")->isVisibleTo(&d);
        return int(QDialog::Rejected);
    });
    engine->docPrintDialog(1, 1, 1, QString(), QString(), 0, false, false, QStringLiteral("&Drucken"), true, 0, 0,
                           true, 0, 0, false, false, 0, 0, QString(), QString());
    // Without a page size the dialog is 254 pixels wide, shows the note and hides the preview.
    EXPECT_EQ(width, 254);
    EXPECT_TRUE(note);
    EXPECT_FALSE(picture);
}

TEST_F(DialogTest, Preview_ShowsTheWholePageAsItPrints)
{
    QImage preview;
    qint32 zoom = 0;
    modal.then([&](QDialog& d) {
        preview = child<QLabel>(d, "pPreview")->pixmap().toImage();
        zoom = static_cast<frmPrint&>(d).PreviewZoom();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    ASSERT_FALSE(preview.isNull());
    // Page 1 is 595 × 842 points: the picture has the page's shape, within the box.
    EXPECT_NEAR(double(preview.width()) / preview.height(), 595.0 / 842.0, 0.02)
        << preview.width() << "x" << preview.height();
    EXPECT_LE(preview.width(), 152);
    EXPECT_LE(preview.height(), 376);
    // Not the screen's drawing: "Entwurf" shows on screen but does not print.
    const QImage screen = engine->AcroPDDoc->AcquirePage(0)->image(qRound(zoom * 72.0 / 96.0));
    ASSERT_EQ(screen.size(), preview.size());
    EXPECT_NE(screen.convertToFormat(preview.format()), preview);
}

TEST_F(DialogTest, NoPrinter_SaysSoWhenItOpensAndKeepsPrintingOff)
{
    // No output file and no installed printer: the dialog must say so as soon as it opens, keep
    // cmdPrint disabled and produce no printout.
    viewer::ViewerPrinting::setOutputFile(QString());
    installedPrinters.emplace(QStringList {}, QString());
    QString printer;
    QString note;
    bool printOn = true;
    modal.then([&](QDialog& d) {
        printer = child<QLabel>(d, "lblPrinter")->text();
        note = child<QLabel>(d, "lblInfo")->text();
        printOn = child<QPushButton>(d, "cmdPrint")->isEnabled();
        return int(QDialog::Rejected);
    });
    runDialog(1, 1);
    EXPECT_EQ(printer, QStringLiteral("Kein Drucker"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("Es ist kein Drucker eingerichtet."))) << note.toStdString();
    EXPECT_FALSE(printOn);
    EXPECT_EQ(printouts, 0);
}

TEST_F(DialogTest, LongNote_ShowsWhole)
{
    bool whole = false;
    bool buttonsInside = false;
    modal.then([&](QDialog& d) {
        auto* note = child<QLabel>(d, "lblInfo");
        // The note is complete when its label is at least as tall as its text needs for its width
        // and lies inside Frame2. The abort button must also stay inside the dialog.
        whole = note->heightForWidth(note->width()) <= note->height()
            && child<QWidget>(d, "Frame2")->rect().contains(note->geometry());
        buttonsInside = d.rect().contains(child<QPushButton>(d, "cmdAbort")->geometry());
        return int(QDialog::Rejected);
    });
    engine->docPrintDialog(1, 1, 1,
                           QStringLiteral("\r\nAuswahl von Einstellungen und Start des Drucks\r\nAuch beim Drucken "
                                          "eines Teils eines Formulars wird der Bestand der gekauften Formulare um ein "
                                          "ganzes Formular reduziert."),
                           QStringLiteral("Drucken"), 0, false, false, QStringLiteral("&Drucken"), true, 0, 0, true, 0,
                           0, false, false, 0, 0, QString(), QString());
    EXPECT_TRUE(whole);
    EXPECT_TRUE(buttonsInside);
}

} // namespace

} // namespace print_dialog_test
