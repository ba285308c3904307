// Printing and PDF output of the open form with the booking of paid copies,
// the printer choice and the print lock of locked accounts.

#include "MainWindowFixture.h"

#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/OutputRecords.h"
#include "datastore/ProcessOwner.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "datastore/clsFVF.h"
#include "formscounter/FormsCounterControl.h"
#include "info/LogTexts.h"
#include "info/frmShowLog.h"
#include "pdfengine/frmPrinting.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "startup/ProgramPrinter.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/InstalledPrinters.h"
#include "support/PlantedEntries.h"
#include "support/PrintStandIns.h"
#include "support/ProcessMemory.h"
#include "support/RealMessageBoxes.h"
#include "support/RecordingPrintSystem.h"
#include "support/RenderFaults.h"
#include "support/ScopedWriteFailure.h"
#include "support/StoreSeams.h"
#include "viewer/FieldValue.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPrinting.h"
#include "viewer/ViewerWidget.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

constexpr qint32 kUser = 1001;
const QString kNotBought = QStringLiteral("Dieses Formular haben Sie noch nicht gekauft.");
const QString kUsedUp = QStringLiteral(
    "Dieses Formular haben Sie aufgebraucht. Bitte bestellen Sie nach, damit ein Ausdruck wieder möglich ist.");
const QString kNotSavedAhead = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant den Verbrauch nicht vorab im Datenordner speichern kann "
    "(Datenträger voll, schreibgeschützt oder die Datei gerade nicht lesbar). Es wurde nichts ausgegeben und nichts "
    "gebucht.");
const QString kNotGivenBack = QStringLiteral(
    "Die nicht ausgegebenen Exemplare konnten noch nicht zurückgebucht werden. Ferrovant holt das nach, spätestens "
    "beim nächsten Programmstart.");
const QString kNoCopiesForOutput = QStringLiteral(
    "Die Ausgabe kann nicht beginnen: Die bezahlten Exemplare dieses Formulars reichen nicht mehr aus: Auf diesem PC "
    "sind noch %1 verfügbar. Die übrigen wurden inzwischen verbraucht, auch von einem anderen Programm im selben "
    "Datenordner. Es wurde nichts ausgegeben und nichts gebucht.");
const QString kNotBookedAhead = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant den Verbrauch nicht buchen kann. Es wurde nichts ausgegeben und "
    "nichts gebucht.");

const QStringList kAllPrintCommands = {"Cmd10", "Cmd21", "mDrucken", "msPrint", "msSavePDFAs"};

FormCounterRecord copies(qint32 formId, qint32 pc, qint32 total)
{
    FormCounterRecord r;
    r.FormID = formId;
    r.FormName = QStringLiteral("Nr %1").arg(formId);
    r.PCCount = pc;
    r.TotalBought = total;
    return r;
}

/// The demo's forms and user, two printers and every printout in a PDF file of
/// its own; copies are given before the start, to the user's own list or to
/// the shared stock.
class PrintingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        installedPrinters.emplace(QStringList {QStringLiteral("Drucker A"), QStringLiteral("Drucker B")}, QStringLiteral("Drucker A"));
        viewer::ViewerPrinting::setMaxResolution(40);
        outFolder = path(QStringLiteral("ausdrucke"));
        QDir().mkpath(outFolder);
        viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/vorher.pdf"));
        writeDemo();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        CopyBooking::Reset();
        LoginState::SetAccountStatus(0);
        viewer::ViewerPrinting::setOutputFile(QString());
        viewer::ViewerPrinting::setMaxResolution(300);
        installedPrinters.reset();
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
    }

    void giveOwn(const FormCounterRecord& record)
    {
        for (const UserRecord& user : Users()) {
            if (user.UserID == kUser) {
                UserRecord changed = user;
                changed.FormCounters.Items = {record};
                ASSERT_TRUE(modFileOperations::SaveUserData(changed, false));
            }
        }
    }
    void giveShared(const FormCounterRecord& record)
    {
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {record}});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
    }

    /// Starts, chooses the list and shows the stock form `formId`.
    mdfMain* startWith(qint32 formId, bool shared)
    {
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        // Printouts go to the output files whatever the start chose.
        connectOutput(w);
        w->PrivatePublic(!shared);
        showForm(*w, formId);
        return w;
    }

    /// Clicks the stock form `formId` in the forms list, as the user opens it.
    static void showForm(mdfMain& w, qint32 formId)
    {
        const QList<FormsListRow> rows = w.FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/%1.fvf").arg(formId)))
                click(w, i);
    }

    void connectOutput(mdfMain* w)
    {
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [this] {
            ++printouts;
            viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/%1.pdf").arg(printouts, 3, 10, QLatin1Char('0')));
            if (printouts == abortAt)
                clickProgressAbort();
        });
    }

    static void clickProgressAbort()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmPrinting"))
                if (auto* button = w->findChild<QPushButton*>(QStringLiteral("cmdAbort")))
                    button->click();
    }

    /// The booking lines of the log (the user's number first), without code and time.
    QStringList bookings() const
    {
        QStringList lines;
        const QString log = QString::fromLatin1(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")));
        for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("0090|")) && line.section(QLatin1Char('|'), 2, 2) == QString::number(kUser))
                lines << line.section(QLatin1Char('|'), 2);
        return lines;
    }

    /// Paid copies of form `formId` on disk: the user's own list or the stock.
    qint32 copiesOnDisk(bool shared, qint32 formId) const
    {
        const QList<UserRecord> usersBefore = Users();
        const FormCounterList stockBefore = FormsStock();
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        qint32 found = -1;
        const FormCounterList* list = &FormsStock();
        if (!shared) {
            for (const UserRecord& u : Users())
                if (u.UserID == kUser)
                    list = &u.FormCounters;
        }
        for (const FormCounterRecord& r : list->Items)
            if (r.FormID == formId)
                found = r.PCCount;
        StoreTables::SetUsersForTest(usersBefore);
        StoreTables::SetFormsStockForTest(stockBefore);
        return found;
    }

    /// The print dialog's next run: paid prints and copies chosen by their
    /// list index (-1 keeps the preselection), then the button.
    void scriptPrint(int printsIndex, int copiesIndex, const char* button = "cmdPrint")
    {
        modal.then([=](QDialog& d) {
            if (printsIndex >= 0)
                d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(printsIndex);
            if (copiesIndex >= 0)
                d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(copiesIndex);
            if (QByteArray(button) == "close")
                d.close();
            else
                d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            return int(QDialog::Accepted);
        });
    }
    /// The PDF window's next run: saves to `target`, or is left with "Abbrechen".
    void scriptPdf(const QString& target)
    {
        if (!target.isEmpty())
            picker.choose(target);
        modal.then([save = !target.isEmpty()](QDialog& d) {
            d.findChild<QPushButton*>(save ? QStringLiteral("cmdSavePDF") : QStringLiteral("cmdAbort"))->click();
            return int(QDialog::Accepted);
        });
    }

    QStringList printedFiles() const
    {
        return QDir(outFolder).entryList({QStringLiteral("0*.pdf")}, QDir::Files, QDir::Name);
    }

    static int pagesOf(const QString& file)
    {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(file).constData());
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    }

    /// The print and output commands, the menu entries as the File menu shows them.
    static QStringList printCommandsOn(mdfMain& w)
    {
        w.mDatei_Click();
        QStringList on;
        if (w.Cmd(10)->isEnabled())
            on << QStringLiteral("Cmd10");
        if (w.Cmd(21)->isEnabled())
            on << QStringLiteral("Cmd21");
        for (const char* member : {"mDrucken", "msPrint", "msSavePDFAs"})
            if (w.menuAction(QString::fromLatin1(member))->isEnabled())
                on << QString::fromLatin1(member);
        return on;
    }

    /// The dialog's next display runs its real modal loop; `act` runs inside
    /// it. A loop that has not ended after `patienceMs` fails the test.
    void inRealLoop(std::function<void(QDialog&)> act, int patienceMs = 20000)
    {
        modal.then([act, patienceMs](QDialog& d) {
            QTimer::singleShot(0, &d, [&d, act] { act(d); });
            QTimer::singleShot(patienceMs, &d, [&d] {
                ADD_FAILURE() << "the dialog's loop did not end";
                d.done(QDialog::Rejected);
            });
            return d.exec();
        });
    }
    /// The print dialog's next run in its real loop: paid prints and copies
    /// chosen by their list index, then "Druck starten".
    void printInRealLoop(int printsIndex = 0, int copiesIndex = 0, int patienceMs = 20000)
    {
        inRealLoop(
            [printsIndex, copiesIndex](QDialog& d) {
                d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(printsIndex);
                d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(copiesIndex);
                d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            },
            patienceMs);
    }

    ScriptedFilePicker picker;
    QString outFolder;
    int printouts = 0;
    int abortAt = 0;
    std::optional<fvtest::InstalledPrinters> installedPrinters;
};

// --- the table of runs ---------------------------------------------------------------

struct PrintRun {
    const char* name;
    enum Doc { PaidForm, FreeForm, PlainPdf } doc;
    bool shared;
    /// The record of form 101 given before the start (pc -1: none).
    qint32 pc;
    qint32 total;
    enum Action { Print, AbortAfterFirstPrintout, Cancel, CloseBox, Pdf, PdfCancelled } action;
    int printsIndex;
    int copiesIndex;

    QString box;
    bool dialogShown;
    int printedFiles;
    /// Copies of form 101 afterwards, on disk and in the counter (-1: no record).
    qint32 pcAfter;
    QStringList bookings;
    bool printButtonAfter;
};

class PrintRuns : public PrintingTest, public ::testing::WithParamInterface<PrintRun> {};

TEST_P(PrintRuns, BooksWhatTheRunUsedAndNothingElse)
{
    const PrintRun& c = GetParam();
    if (c.pc >= 0)
        c.shared ? giveShared(copies(101, c.pc, c.total)) : giveOwn(copies(101, c.pc, c.total));
    mdfMain* w = nullptr;
    if (c.doc == PrintRun::PlainPdf) {
        w = startWith(0, c.shared);
        ASSERT_NE(w, nullptr);
        const QString pdf = path(QStringLiteral("eigen.pdf"));
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, pdf));
        QString p = pdf;
        ASSERT_TRUE(w->LoadForm(p, false));
    } else {
        w = startWith(c.doc == PrintRun::FreeForm ? 102 : 101, c.shared);
        ASSERT_NE(w, nullptr);
    }
    const QByteArray usersBefore = readFile(modFileOperations::UsersFile());
    const QByteArray stockBefore = readFile(modFileOperations::FormsStockFile());
    const qsizetype boxesBefore = prompt.shown().size();

    switch (c.action) {
    case PrintRun::AbortAfterFirstPrintout:
        abortAt = 1;
        [[fallthrough]];
    case PrintRun::Print: scriptPrint(c.printsIndex, c.copiesIndex); break;
    case PrintRun::Cancel: scriptPrint(-1, -1, "cmdAbort"); break;
    case PrintRun::CloseBox: scriptPrint(-1, -1, "close"); break;
    case PrintRun::Pdf: scriptPdf(path(QStringLiteral("ausgabe.pdf"))); break;
    case PrintRun::PdfCancelled: scriptPdf(QString()); break;
    }
    if (c.action == PrintRun::Pdf || c.action == PrintRun::PdfCancelled)
        w->msSavePDFAs_Click();
    else
        w->mDrucken_Click();

    const QStringList boxes = prompt.texts().mid(boxesBefore);
    EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList {} : QStringList {c.box});
    EXPECT_EQ(modal.shown().isEmpty() ? false : true, c.dialogShown);
    EXPECT_EQ(printedFiles().size(), c.printedFiles);
    EXPECT_EQ(bookings(), c.bookings);
    if (c.pcAfter == c.pc) {
        EXPECT_EQ(readFile(modFileOperations::UsersFile()), usersBefore);
        EXPECT_EQ(readFile(modFileOperations::FormsStockFile()), stockBefore);
    }
    EXPECT_EQ(copiesOnDisk(c.shared, 101), c.pcAfter);
    if (c.doc == PrintRun::PaidForm && c.pcAfter >= 0) {
        EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), c.pcAfter);
    }
    EXPECT_EQ(w->Cmd(10)->isEnabled(), c.printButtonAfter);
    EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))), c.action == PrintRun::Pdf);
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_TRUE(OutputRecords::Load().isEmpty()) << "an output booked or not made leaves no record";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PrintRuns,
    ::testing::Values(
        PrintRun {"PlainPdfPrintsFree", PrintRun::PlainPdf, false, 5, 5, PrintRun::Print, -1, -1, "", true, 1, 5, {}, true},
        PrintRun {"FormOfPriceZeroPrintsFree", PrintRun::FreeForm, false, -1, 0, PrintRun::Print, -1, 0, "", true, 1, -1, {}, true},
        PrintRun {"NoRecordInTheStock", PrintRun::PaidForm, true, -1, 0, PrintRun::Print, -1, -1, kNotBought, false, 0, -1, {}, false},
        PrintRun {"NoneLeftOfFiveBought", PrintRun::PaidForm, false, 0, 5, PrintRun::Print, -1, -1, kUsedUp, false, 0, 0, {}, false},
        PrintRun {"LastCopyPrintedOnceWithThreeCopies", PrintRun::PaidForm, false, 1, 5, PrintRun::Print, 0, 2, "", true, 3, 0, {"1001|101|0|Nr 101;"}, false},
        PrintRun {"AbortAfterTheFirstOfTwoPaidPrints", PrintRun::PaidForm, true, 5, 5, PrintRun::AbortAfterFirstPrintout, 1, 0, "", true, 1, 4, {"1001|101|4|Nr 101;"}, true},
        PrintRun {"SharedCopiesOnePrint", PrintRun::PaidForm, true, 3, 3, PrintRun::Print, 0, 0, "", true, 1, 2, {"1001|101|2|Nr 101;"}, true},
        PrintRun {"OwnCopiesTwoPrints", PrintRun::PaidForm, false, 3, 3, PrintRun::Print, 1, 0, "", true, 2, 1, {"1001|101|1|Nr 101;"}, true},
        PrintRun {"CancelEnablesThePrintButton", PrintRun::PaidForm, false, 5, 5, PrintRun::Cancel, -1, -1, "", true, 0, 5, {}, true},
        PrintRun {"CloseBoxKeepsThePrintButtonOn", PrintRun::PaidForm, false, 5, 5, PrintRun::CloseBox, -1, -1, "", true, 0, 5, {}, true},
        // A PDF output's one line is the output window's, not a print's.
        PrintRun {"PdfOutputBooksOne", PrintRun::PaidForm, false, 5, 5, PrintRun::Pdf, -1, -1, "", true, 0, 4, {}, true},
        PrintRun {"PdfOutputOfSharedCopies", PrintRun::PaidForm, true, 2, 2, PrintRun::Pdf, -1, -1, "", true, 0, 1, {}, true},
        PrintRun {"PdfOutputCancelled", PrintRun::PaidForm, false, 5, 5, PrintRun::PdfCancelled, -1, -1, "", true, 0, 5, {}, true}),
    [](const ::testing::TestParamInfo<PrintRun>& info) { return std::string(info.param.name); });

// Two paid prints booked ahead, the run stopped after the first: the one not
// printed goes back, and the log says so beside the print's own line.
TEST_F(PrintingTest, AnInterruptedPrint_LogsTheCopyGivenBack)
{
    giveShared(copies(101, 5, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    abortAt = 1;
    scriptPrint(1, 0);
    w->mDrucken_Click();
    ASSERT_EQ(printedFiles().size(), 1);
    EXPECT_EQ(copiesOnDisk(true, 101), 4);
    QStringList givenBack;
    const QString log = QString::fromLatin1(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")));
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("0092|")))
            givenBack << line.section(QLatin1Char('|'), 2);
    EXPECT_EQ(givenBack, QStringList {QStringLiteral("1001|101|1|4|Nr 101;")});
    EXPECT_EQ(bookings(), QStringList {QStringLiteral("1001|101|4|Nr 101;")});
}

// --- what the window shows changes while a print runs -------------------------------------------

/// What the user does while a print runs: the window's handler called from
/// the event loop (a queued call, a timer) at one of the run's moments.
struct ShownChange {
    enum Act {
        ClickOtherForm,
        OpenOtherFile,
        CloseForm,
        ChoosePrinterCancelled,
    };
    enum When {
        /// While the progress window shows, at the run's next moment that lets events run.
        AfterTheFirstPrintout,
        /// While the print dialog waits for the user's choice.
        WhileTheDialogWaits,
    };
    const char* name;
    Act act;
    When when = AfterTheFirstPrintout;
};

class ShownChangesDuringAPrint : public PrintingTest, public ::testing::WithParamInterface<ShownChange> {};

TEST_P(ShownChangesDuringAPrint, EveryPrintoutIsOfTheRunsFormOnItsPrinterAndOnlyItIsBooked)
{
    const ShownChange& c = GetParam();
    // The run's form has three pages, the other one: a printout tells whose it is.
    writeForm(header(101), TestForms::FullForm);
    const QString other = formsFolder() + QStringLiteral("/103.fvf");
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    ProgramPrinter::SelectPrinter(QStringLiteral("Drucker B"));
    QStringList printers;
    qint32 shownAfterAct = 0;
    const auto act = [&, w] {
        switch (c.act) {
        case ShownChange::ClickOtherForm: showForm(*w, 103); break;
        case ShownChange::OpenOtherFile:
            picker.choose(other);
            w->msOpenDoc_Click();
            break;
        case ShownChange::CloseForm: w->msCloseDoc_Click(); break;
        case ShownChange::ChoosePrinterCancelled: w->msPrinterSelect_Click(); break;
        }
        shownAfterAct = w->CurrentFormID();
    };
    QStringList documentLines;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&, w] {
        printers << viewer::ViewerPrinting::printerName();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<frmPrinting*>(top); progress && progress->isVisible())
                documentLines << progress->DocumentLine();
        if (printouts == 1 && c.when == ShownChange::AfterTheFirstPrintout)
            QTimer::singleShot(0, w, act);
    });
    const qsizetype boxesBefore = prompt.shown().size();
    // Three paid prints of one copy each.
    if (c.when == ShownChange::WhileTheDialogWaits) {
        modal.then([&](QDialog& d) {
            QEventLoop waits;
            QTimer::singleShot(0, &waits, [&] {
                act();
                waits.quit();
            });
            waits.exec();
            d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(2);
            d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            return int(QDialog::Accepted);
        });
    } else {
        scriptPrint(2, 0);
    }
    w->mDrucken_Click();
    if (c.act == ShownChange::CloseForm) {
        // The close waits for the run and follows it from the event loop.
        EXPECT_EQ(shownAfterAct, 101) << "the run's form was closed while it printed";
        EXPECT_EQ(w->CurrentFormID(), 101) << "closed before the run had returned";
        settle();
        EXPECT_FALSE(w->PDFqmb()->DocIsLoaded()) << "the close asked for during the run was lost";
    }

    EXPECT_EQ(prompt.texts().mid(boxesBefore), QStringList {}) << "no error box: the run's form printed";
    const QStringList files = printedFiles();
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_EQ(pagesOf(outFolder + QLatin1Char('/') + file), 3) << file.toStdString() << " is not of form 101";
    EXPECT_EQ(printers, QStringList(3, QStringLiteral("Drucker B")));
    ASSERT_EQ(documentLines.size(), 3);
    for (const QString& line : documentLines)
        EXPECT_TRUE(line.contains(QStringLiteral("Nr 101"))) << "the progress window names " << line.toStdString();
    EXPECT_EQ(bookings(), QStringList {QStringLiteral("1001|101|2|Nr 101;")});
    EXPECT_EQ(copiesOnDisk(false, 101), 2);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    // The counter describes what the window shows by now, never the run's form beside another.
    const qint32 shown = w->CurrentFormID();
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), shown == 101 ? 2 : 0);
}

TEST_F(ShownChangesDuringAPrint, APaidPdfOutputWritesAndBooksNothingOfAFormShownMeanwhile)
{
    writeForm(header(101), TestForms::FullForm);
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    const QString target = path(QStringLiteral("ausgabe.pdf"));
    scriptPdf(target);
    // The user clicks form 103 at the output's first moment that lets events run.
    QTimer::singleShot(0, w, [this, w] { showForm(*w, 103); });
    w->msSavePDFAs_Click();
    ASSERT_EQ(w->CurrentFormID(), 103) << "the other form was shown during the output";
    if (QFileInfo::exists(target)) {
        EXPECT_EQ(pagesOf(target), 3) << "the paid PDF is of another form";
    }
    // What came out is booked, nothing else: one copy for a PDF of 101, none without one.
    EXPECT_EQ(copiesOnDisk(false, 101), QFileInfo::exists(target) ? 4 : 5);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    // The form shown keeps its own header and file.
    EXPECT_EQ(std::abs(w->PDFqmb()->CurrentFormHeader.FormId), 103);
    EXPECT_TRUE(w->PDFqmb()->docLastFileName().endsWith(QStringLiteral("/103.fvf")))
        << w->PDFqmb()->docLastFileName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Acts, ShownChangesDuringAPrint,
                         ::testing::Values(ShownChange {"ClickOnAnotherFormInTheList", ShownChange::ClickOtherForm},
                                           ShownChange {"AnotherFileOpened", ShownChange::OpenOtherFile},
                                           ShownChange {"FormClosed", ShownChange::CloseForm},
                                           ShownChange {"PrinterChoiceCancelled", ShownChange::ChoosePrinterCancelled},
                                           ShownChange {"ClickOnAnotherFormWhileTheDialogWaits",
                                                        ShownChange::ClickOtherForm, ShownChange::WhileTheDialogWaits},
                                           ShownChange {"FormClosedWhileTheDialogWaits", ShownChange::CloseForm,
                                                        ShownChange::WhileTheDialogWaits}),
                         fvtest::CaseName {});

// The engine's copy event reaches the window's handlers right before each
// printout, with the dialog in its own loop: a handler that shows another
// form there changes none of the run's printouts, and the run books what came out.
struct CopyEventChange {
    const char* name;
    /// The printout (from 1) whose copy event shows form 103.
    int before;
};

class ShownChangesAtACopyEvent : public PrintingTest, public ::testing::WithParamInterface<CopyEventChange> {};

TEST_P(ShownChangesAtACopyEvent, EveryPrintoutIsOfTheRunsFormAndTheBookingsMatchThem)
{
    writeForm(header(101), TestForms::FullForm);
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    const int before = GetParam().before;
    qint32 shownThen = 0;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&, w] {
        if (printouts == before) {
            showForm(*w, 103);
            shownThen = w->CurrentFormID();
        }
    });
    const qsizetype boxesBefore = prompt.shown().size();
    printInRealLoop(2, 0); // three paid prints of one copy each
    w->Cmd(10)->click();
    ASSERT_EQ(shownThen, 103) << "the other form was not shown during the run";
    EXPECT_EQ(prompt.texts().mid(boxesBefore), QStringList {});
    const QStringList files = printedFiles();
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_EQ(pagesOf(outFolder + QLatin1Char('/') + file), 3) << file.toStdString() << " is not of form 101";
    EXPECT_EQ(bookings(), QStringList {QStringLiteral("1001|101|2|Nr 101;")});
    EXPECT_EQ(copiesOnDisk(false, 101), 2);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Printouts, ShownChangesAtACopyEvent,
                         ::testing::Values(CopyEventChange {"BeforeTheFirst", 1}, CopyEventChange {"BeforeTheSecond", 2},
                                           CopyEventChange {"BeforeTheLast", 3}),
                         fvtest::CaseName {});

// --- a printout the program cannot draw whole ------------------------------------------------

// A page the renderer could not draw whole (no memory for its picture, a
// scrap of a picture, an allocation that throws) or a spool the temp folder
// does not take ends the run in the same run: a box that says why, nothing of
// the printout at the printer, and the paid print given back. A printout that
// came out before stays booked.
struct UndrawnCase {
    const char* name;
    enum Fault { NoImage,
                 Scrap,
                 OutOfMemory,
                 TempFolderFull } fault;
    /// The printout (from 1) from which on page 3 cannot be drawn.
    int fromPrintout;
    /// Paid prints chosen (one copy each).
    int paidPrints;
    QString boxHas;
    int printed;
    qint32 pcAfter;
};

class UndrawnPrintout : public PrintingTest, public ::testing::WithParamInterface<UndrawnCase> {};

TEST_P(UndrawnPrintout, EndsTheRunWithABoxNothingHandedOffAndTheCopyGivenBack)
{
    const UndrawnCase& c = GetParam();
    ASSERT_TRUE(writeOwnFormFile(formsFolder() + QStringLiteral("/101.fvf"), header(101), TestForms::pagesForm(5),
                                 kMainTestFileKey));
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    std::optional<viewer::ViewerPrinting::ScopedRenderFault> fault;
    std::optional<platform::ScopedWriteFailure> full;
    // From the copy event on: the booking before the run has the room it needs.
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&] {
        if (printouts != c.fromPrintout)
            return;
        using K = viewer::ViewerPrinting::ScopedRenderFault::Kind;
        switch (c.fault) {
        case UndrawnCase::NoImage: fault.emplace(2, K::NoImage); break;
        case UndrawnCase::Scrap: fault.emplace(2, K::Scrap); break;
        case UndrawnCase::OutOfMemory: fault.emplace(2, K::OutOfMemory); break;
        case UndrawnCase::TempFolderFull:
            full.emplace(0, platform::ScopedWriteFailure::Mode::DiskFull, platform::Folders::tempFolder());
            break;
        }
    });
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingFinished, w, [&](qint32&, qint32&) { full.reset(); });
    viewer::ViewerPrinting::setMaxResolution(72);
    const qsizetype boxesBefore = prompt.shown().size();
    printInRealLoop(c.paidPrints - 1, 0);
    w->Cmd(10)->click();

    const QStringList boxes = prompt.texts().mid(boxesBefore);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.at(0).contains(c.boxHas)) << boxes.at(0).toStdString();
    // Nothing of the failed printout reached the printer: no file was begun for it.
    const QStringList files = printedFiles();
    EXPECT_EQ(files.size(), c.printed) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString& file : files)
        EXPECT_EQ(pagesOf(outFolder + QLatin1Char('/') + file), 5) << file.toStdString();
    EXPECT_EQ(copiesOnDisk(false, 101), c.pcAfter);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), c.pcAfter);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands) << "the next print is possible";
}

const QString kPageThreeNotDrawn = QStringLiteral("Seite 3 konnte nicht vollständig gezeichnet werden");
const QString kTempFolderFull = QStringLiteral("Der Ordner für temporäre Dateien ist voll");

INSTANTIATE_TEST_SUITE_P(
    Faults, UndrawnPrintout,
    ::testing::Values(UndrawnCase {"NoPicture", UndrawnCase::NoImage, 1, 1, kPageThreeNotDrawn, 0, 5},
                      UndrawnCase {"ScrapOfAPicture", UndrawnCase::Scrap, 1, 1, kPageThreeNotDrawn, 0, 5},
                      UndrawnCase {"AllocationThrows", UndrawnCase::OutOfMemory, 1, 1, kPageThreeNotDrawn, 0, 5},
                      UndrawnCase {"TempFolderFull", UndrawnCase::TempFolderFull, 1, 1, kTempFolderFull, 0, 5},
                      UndrawnCase {"SecondOfTwoPaidPrints", UndrawnCase::Scrap, 2, 2, kPageThreeNotDrawn, 1, 4},
                      UndrawnCase {"TempFolderFullAtTheSecond", UndrawnCase::TempFolderFull, 2, 2, kTempFolderFull, 1,
                                   4}),
    fvtest::CaseName {});

// --- a paid printout handed to the print system ----------------------------------------------

// A printout for a printer reaches the print system as one whole job or not
// at all: the paid print is booked exactly when the print system holds (or
// may hold) the whole printout, and given back when nothing of it went there:
// a refusal, or a spool that fails while the job's PDF is drawn from it.
QStringList plainPdfsBelow(const QString& folder);

struct HandedPrintoutCase {
    const char* name;
    platform::PrintSubmission::State answer;
    bool spoolCutAfterTheFirstBand;
    int handed;
    /// A part of the one box; empty: no box.
    QString boxHas;
    qint32 pcAfter;
};

class HandedPrintout : public PrintingTest, public ::testing::WithParamInterface<HandedPrintoutCase> {};

TEST_P(HandedPrintout, IsBookedExactlyWhenThePrintSystemHasItWhole)
{
    const HandedPrintoutCase& c = GetParam();
    // Five pages: the spool holds far more than its first band.
    ASSERT_TRUE(writeOwnFormFile(formsFolder() + QStringLiteral("/101.fvf"), header(101), TestForms::pagesForm(5),
                                 kMainTestFileKey));
    giveOwn(copies(101, 5, 5));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->PrivatePublic(true);
    showForm(*w, 101);
    viewer::ViewerPrinting::setOutputFile(QString());
    const fvtest::StandInPrinters ownPrinters({QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
    fvtest::RecordingPrintSystem printSystem;
    printSystem.answer.state = c.answer;
    printSystem.answer.error = QStringLiteral("Drucker angehalten");
    w->PDFqmb()->setPrintSystem(&printSystem);
    // Right before the hand-off the spool is the run's newest file.
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintHanding, w, [&](qint32, bool&) {
        if (!c.spoolCutAfterTheFirstBand)
            return;
        QFileInfoList files = QDir(FVF().RunTempFolder()).entryInfoList(QDir::Files, QDir::Time);
        ASSERT_FALSE(files.isEmpty());
        QFile spool(files.first().filePath());
        ASSERT_TRUE(spool.open(QIODevice::ReadWrite));
        spool.seek(16);
        quint32 band = 0;
        spool.read(reinterpret_cast<char*>(&band), sizeof band);
        ASSERT_GT(spool.size(), 16 + 4 + qint64(band) + 10);
        spool.resize(16 + 4 + qint64(band) + 10);
    });
    const qsizetype boxesBefore = prompt.shown().size();
    printInRealLoop(0, 0);
    w->Cmd(10)->click();

    const QStringList boxes = prompt.texts().mid(boxesBefore);
    if (c.boxHas.isEmpty()) {
        EXPECT_EQ(boxes, QStringList {});
    } else {
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes.at(0).contains(c.boxHas)) << boxes.at(0).toStdString();
    }
    ASSERT_EQ(printSystem.handed.size(), c.handed);
    if (c.handed == 1) {
        EXPECT_EQ(printSystem.handed.first().request.printer, QStringLiteral("Drucker A"));
        const QString handed = path(QStringLiteral("übergeben.pdf"));
        writeBytes(handed, printSystem.handed.first().bytes);
        EXPECT_EQ(pagesOf(handed), 5) << "the whole printout in one job";
    }
    EXPECT_EQ(copiesOnDisk(false, 101), c.pcAfter);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), c.pcAfter);
    EXPECT_EQ(bookings(), c.pcAfter == 5 ? QStringList {} : QStringList {QStringLiteral("1001|101|4|Nr 101;")});
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_EQ(plainPdfsBelow(FVF().RunTempFolder()), QStringList {}) << "the job's PDF stays nowhere";
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands) << "the next print is possible";
}

using HandedState = platform::PrintSubmission::State;
INSTANTIATE_TEST_SUITE_P(
    Answers, HandedPrintout,
    ::testing::Values(
        HandedPrintoutCase {"Taken", HandedState::Taken, false, 1, QString(), 4},
        HandedPrintoutCase {"Refused", HandedState::NotTaken, false, 1,
                            QStringLiteral("Der Drucker hat den Ausdruck nicht angenommen. Von diesem Ausdruck wurde "
                                           "nichts an den Drucker übergeben.\r\n\r\nDas Drucksystem meldet: "
                                           "Drucker angehalten"),
                            5},
        HandedPrintoutCase {"SpoolCutAfterTheFirstBand", HandedState::Taken, true, 0,
                            QStringLiteral("konnte aus dem temporären Ordner nicht vollständig wieder gelesen werden"),
                            5},
        HandedPrintoutCase {"SentWholeButNeitherConfirmedNorWithdrawn", HandedState::Unsure, false, 1,
                            QStringLiteral("gilt daher als gedruckt"), 4}),
    fvtest::CaseName {});

// --- a paid print under a limit of the program's address space --------------------------------

// The print runs in a child process of this test program (its own case
// below), whose address space is limited from the run's first printout on to
// its size then plus `headroomMiB`.
struct AddressSpaceCase {
    const char* name;
    int pages;
    /// The print's resolution: at 1200 dpi an A4 page's picture is 556 MB.
    int dpi;
    int headroomMiB;
    /// The printout comes out whole and is booked; else nothing comes out,
    /// the user is told which page could not be drawn, and nothing is booked.
    bool printsWhole;
};

class PrintUnderAnAddressSpaceLimit : public PrintingTest, public ::testing::WithParamInterface<AddressSpaceCase> {};

TEST_P(PrintUnderAnAddressSpaceLimit, EndsCleanlyOrPrintsWhole)
{
    const AddressSpaceCase& c = GetParam();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_LIMITED_PRINT"),
               QStringLiteral("%1,%2,%3,%4").arg(c.pages).arg(c.dpi).arg(c.headroomMiB).arg(c.printsWhole ? 1 : 0));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PrintUnderAnAddressSpaceLimit.DISABLED_ChildPrints"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the program aborted:\n"
                                                        << out.right(3000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.right(3000).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Limits, PrintUnderAnAddressSpaceLimit,
                         ::testing::Values(AddressSpaceCase {"NoRoomForAPage", 10, 1200, 64, false},
                                           AddressSpaceCase {"RoomForAFewPagesOfTen", 10, 300, 200, true}),
                         fvtest::CaseName {});

// The child's side; runs only when the case above starts it (disabled otherwise).
TEST_F(PrintUnderAnAddressSpaceLimit, DISABLED_ChildPrints)
{
    const QStringList given = qEnvironmentVariable("FV_LIMITED_PRINT").split(QLatin1Char(','));
    if (given.size() != 4)
        GTEST_SKIP() << "started by its parent case only";
    const int pages = given.at(0).toInt();
    const int dpi = given.at(1).toInt();
    const qint64 headroom = given.at(2).toLongLong() * 1024 * 1024;
    const bool printsWhole = given.at(3) == QLatin1String("1");
    ASSERT_TRUE(writeOwnFormFile(formsFolder() + QStringLiteral("/101.fvf"), header(101), TestForms::pagesForm(pages),
                                 kMainTestFileKey));
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    viewer::ViewerPrinting::setMaxResolution(dpi);
    // Every large block from its own mapping, returned when freed: what the
    // print needs is then new address space, whatever ran before it.
    ASSERT_EQ(::mallopt(M_MMAP_THRESHOLD, 256 * 1024), 1);
    rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &unlimited), 0);
    bool limited = false;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&] {
        if (limited)
            return;
        rlimit tight = unlimited;
        tight.rlim_cur = rlim_t(processStatusKiB("VmSize:") * 1024 + headroom);
        limited = ::setrlimit(RLIMIT_AS, &tight) == 0;
    });
    const auto lift = [&] { ::setrlimit(RLIMIT_AS, &unlimited); };
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingFinished, w, [&](qint32&, qint32&) { lift(); });
    const qsizetype boxesBefore = prompt.shown().size();
    // Ten pages at 300 dpi take seconds each on a busy machine.
    printInRealLoop(0, 0, 200000);
    w->Cmd(10)->click();
    lift();
    ASSERT_TRUE(limited);

    const QStringList boxes = prompt.texts().mid(boxesBefore);
    const QStringList files = printedFiles();
    if (printsWhole) {
        EXPECT_EQ(boxes, QStringList {});
        ASSERT_EQ(files.size(), 1);
        // Every page whole: its pictures as wide as an A4 page at the print's
        // resolution, none a scrap.
        QPDF pdf;
        pdf.processFile(QFile::encodeName(outFolder + QLatin1Char('/') + files.first()).constData());
        const std::vector<QPDFPageObjectHelper> printed = QPDFPageDocumentHelper(pdf).getAllPages();
        ASSERT_EQ(int(printed.size()), pages);
        for (QPDFPageObjectHelper page : printed) {
            qint64 rows = 0;
            for (auto& [name, image] : page.getImages()) {
                EXPECT_GE(image.getDict().getKey("/Width").getIntValue(), 595 * dpi / 72 - 2) << name;
                rows += image.getDict().getKey("/Height").getIntValue();
            }
            EXPECT_GE(rows, 842 * dpi / 72);
        }
        EXPECT_EQ(copiesOnDisk(false, 101), 4);
    } else {
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("konnte nicht vollständig gezeichnet werden")))
            << boxes.at(0).toStdString();
        EXPECT_TRUE(files.isEmpty());
        EXPECT_EQ(copiesOnDisk(false, 101), 5);
    }
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

// --- a booking the disk refuses --------------------------------------------------------------

struct SaveFailure {
    const char* name;
    bool shared;
};

class PrintSaveFailure : public PrintingTest, public ::testing::WithParamInterface<SaveFailure> {
protected:
    /// Two paid prints, aborted after the first printout; the disk is full
    /// from that printout's note on while `full`: the print not made cannot go back.
    void printOneOfTwo(mdfMain* w, bool full)
    {
        std::optional<platform::ScopedWriteFailure> disk;
        const QMetaObject::Connection c = QObject::connect(
            w->PDFqmb(), &QMBPdf::AcroPaidPrintsHanded, w, [&disk, full](qint32) {
                if (full && !disk)
                    disk.emplace(0);
            });
        abortAt = printouts + 1;
        scriptPrint(1, 0);
        w->mDrucken_Click();
        QObject::disconnect(c);
    }
};

/// The list's file as another program's broken write leaves it: it no longer
/// reads, so no booking can be saved into it.
void damageTheList(bool shared)
{
    writeBytes(shared ? modFileOperations::FormsStockFile() : modFileOperations::UsersFile(), "kaputt");
}

struct UnreadableListCase {
    const char* name;
    bool shared;
    bool pdf;
};

class ListUnreadableAtTheBooking : public PrintingTest, public ::testing::WithParamInterface<UnreadableListCase> {};

// Copies used only in memory could be output by another program of the data
// folder as well: the booking ahead is taken back and nothing goes out.
TEST_P(ListUnreadableAtTheBooking, OutputsNothingAndBooksNothing)
{
    const UnreadableListCase& c = GetParam();
    c.shared ? giveShared(copies(101, 5, 5)) : giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, c.shared);
    ASSERT_NE(w, nullptr);
    if (c.pdf) {
        picker.choose(path(QStringLiteral("ausgabe.pdf")));
        modal.then([shared = c.shared](QDialog& d) {
            damageTheList(shared);
            d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
            return int(QDialog::Accepted);
        });
        w->msSavePDFAs_Click();
    } else {
        modal.then([shared = c.shared](QDialog& d) {
            damageTheList(shared);
            d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(0);
            d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            return int(QDialog::Accepted);
        });
        w->mDrucken_Click();
    }
    // The damaged file is reported as every store's; the output stops.
    EXPECT_TRUE(prompt.texts().contains(kNotSavedAhead)) << prompt.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    EXPECT_TRUE(bookings().isEmpty());
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 5);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ListUnreadableAtTheBooking,
                         ::testing::ValuesIn(std::vector<UnreadableListCase> {{"PrintOwnList", false, false},
                                                                              {"PrintSharedStock", true, false},
                                                                              {"PdfOwnList", false, true},
                                                                              {"PdfSharedStock", true, true}}),
                         fvtest::CaseName {});

TEST_P(PrintSaveFailure, APrintNotMadeThatCannotGoBack_IsToldAndTheNextWriteGivesItBack)
{
    const bool shared = GetParam().shared;
    shared ? giveShared(copies(101, 5, 5)) : giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, shared);
    ASSERT_NE(w, nullptr);

    printOneOfTwo(w, true);
    EXPECT_EQ(prompt.texts(), QStringList {kNotGivenBack});
    EXPECT_EQ(printedFiles().size(), 1);
    EXPECT_EQ(copiesOnDisk(shared, 101), 3) << "both booked ahead, the second not back yet";
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 4);
    EXPECT_EQ(bookings(), QStringList {"1001|101|4|Nr 101;"});
    // A refresh does not read the old file over the booking back.
    w->RefreshCounterValues(101);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 4);

    w->close();
    EXPECT_EQ(prompt.texts(), QStringList {kNotGivenBack});
    EXPECT_EQ(copiesOnDisk(shared, 101), 4) << "given back once";
}

// The run ends after the booking back failed (a signal writes unsaved
// bookings once more, a kill does not): the next start gives the print not
// made back exactly once.
class PrintSaveFailureThenEnd : public PrintSaveFailure {
protected:
    void endAndStartAgain(mdfMain* w, bool bookingWrittenAtTheEnd)
    {
        printOneOfTwo(w, true);
        if (bookingWrittenAtTheEnd) {
            ASSERT_TRUE(CopyBooking::SaveUnsaved());
        }
        // The run is gone: its record now names a process that ended.
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        ASSERT_TRUE(gone.waitForFinished(5000));
        QList<OutputRecords::Record> left = OutputRecords::Load();
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.at(0).Used, 1);
        EXPECT_EQ(left.at(0).BookedAhead, 2);
        left[0].ProcessID = qint32(gone.processId());
        writeBytes(OutputRecords::File(), OutputRecords::encode({1, 1, left, {}}));
        CopyBooking::Reset();
        modFileOperations::LoadFormsData();
        modFileOperations::LoadUserData();
        w->ResolveOutputsLeftOver();
    }
};

TEST_P(PrintSaveFailureThenEnd, DiskStillFull_TheNextStartGivesThePrintNotMadeBack)
{
    const bool shared = GetParam().shared;
    shared ? giveShared(copies(101, 5, 5)) : giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, shared);
    ASSERT_NE(w, nullptr);
    endAndStartAgain(w, false);
    EXPECT_EQ(copiesOnDisk(shared, 101), 4);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

TEST_P(PrintSaveFailureThenEnd, BookingBackWrittenAtTheEnd_TheNextStartDoesNotGiveItBackAgain)
{
    const bool shared = GetParam().shared;
    shared ? giveShared(copies(101, 5, 5)) : giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, shared);
    ASSERT_NE(w, nullptr);
    endAndStartAgain(w, true);
    EXPECT_EQ(copiesOnDisk(shared, 101), 4);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lists, PrintSaveFailureThenEnd,
                         ::testing::Values(SaveFailure {"OwnList", false}, SaveFailure {"SharedStock", true}),
                         fvtest::CaseName {});

INSTANTIATE_TEST_SUITE_P(Lists, PrintSaveFailure,
                         ::testing::Values(SaveFailure {"OwnList", false}, SaveFailure {"SharedStock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the record of the output in flight -------------------------------------------------------

struct RecordCase {
    const char* name;
    bool pdf;
};

class OutputInFlight : public PrintingTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(OutputInFlight, ThatCannotBeRecorded_StopsTheOutputBeforeAnythingComesOut)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    // A folder in the record file's place: no record can be written, for root too.
    ASSERT_TRUE(QDir().mkpath(OutputRecords::File()));

    if (GetParam().pdf) {
        scriptPdf(path(QStringLiteral("ausgabe.pdf")));
        w->msSavePDFAs_Click();
    } else {
        w->mDrucken_Click();
        EXPECT_TRUE(modal.shown().isEmpty()) << "the print dialog never opened";
    }

    // Said as what stands there, not as a full disk.
    EXPECT_EQ(prompt.texts(),
              QStringList {QStringLiteral(
                               "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner "
                               "festhalten kann: An der Stelle der Datei „%1“ steht nicht die Datei des Programms, "
                               "sondern ein Ordner. Das kann ein anderer Benutzer oder ein anderes Programm dorthin "
                               "gelegt haben, das den gemeinsamen Datenordner mitbenutzt. Bitte lassen Sie diesen "
                               "Eintrag von der Person entfernen, die den Datenordner betreut. Es wurde nichts "
                               "ausgegeben und nichts gebucht.")
                               .arg(QDir::toNativeSeparators(OutputRecords::File()))});
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
    EXPECT_TRUE(bookings().isEmpty());
}

// Another member of the data folder's group puts a link to this user's home
// where the folder of the programs' heartbeats belongs: an output's record
// cannot be written without one, and the box names that place and what stands
// there, not a full disk; nothing is written through the link.
TEST_P(OutputInFlight, WhoseHeartbeatFolderIsALink_NamesThePlaceNotAFullDisk)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    const VictimFolder home = VictimFolder::make(path(QStringLiteral("home")));
    const QString programs = DataPath + QStringLiteral("/Fvs/Programme");
    ASSERT_TRUE(QDir(programs).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(home.path).constData(), QFile::encodeName(programs).constData()), 0);
    const qsizetype before = prompt.shown().size();

    if (GetParam().pdf) {
        scriptPdf(path(QStringLiteral("ausgabe.pdf")));
        w->msSavePDFAs_Click();
    } else {
        w->mDrucken_Click();
    }

    QStringList boxes = prompt.texts().mid(before);
    // The folder's own box, where the run meets the link first, may come before.
    boxes.removeIf([](const QString& box) { return box.startsWith(QStringLiteral("Im Datenordner")); });
    ASSERT_EQ(boxes.size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("An der Stelle des Ordners „%1“ steht kein Ordner, sondern eine "
                                                      "Verknüpfung")
                                           .arg(QDir::toNativeSeparators(programs))))
        << boxes.first().toStdString();
    EXPECT_FALSE(boxes.first().contains(QStringLiteral("Datenträger voll"))) << boxes.first().toStdString();
    EXPECT_EQ(home.changes(), std::string());
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputInFlight,
                         ::testing::ValuesIn(std::vector<RecordCase> {{"Print", false}, {"Pdf", true}}),
                         fvtest::CaseName {});

// Several users on this PC, one logged in, a paid print of her own copies
// under way when her login runs out: the automatic logout waits for the run's
// end. It once came in the middle of the print: the label turned "Login
// inaktiv", the current user became nobody and the counter switched to the
// shared copies while the run still booked and counted its own.
TEST_F(PrintingTest, TheAutomaticLogoutWaitsForThePaidPrintUnderWay)
{
    giveOwn(copies(101, 5, 5));
    writeLocalUser(1002, QStringLiteral("zweite"));
    ASSERT_GE(modFileOperations::CountUsers(), 2);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    connectOutput(w);
    SystemData.Add(QStringLiteral("15"), 26);
    ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30)));
    for (const UserRecord& u : Users()) {
        if (u.UserID == kUser)
            LoginState::SetCurrentUser(u);
    }
    LoginState::SetCurrentUserID(kUser);
    MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    w->PrivatePublic(true);
    showForm(*w, 101);
    ASSERT_EQ(w->CurrentFormID(), 101);
    ASSERT_EQ(w->QMB_FormsCounter1()->CountPC(), 5);

    struct Seen {
        QString status;
        qint32 user = -1;
        bool ownList = false;
    } during;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&] {
        if (printouts != 1)
            return;
        // Twenty minutes later: the login of 15 has run out, and its timer ticks.
        clock.clock().set(QDateTime(QDate(2026, 3, 2), QTime(10, 20, 30)));
        w->loginState()->timerLogin_Timer();
        during = {w->label(QStringLiteral("lblLoginStatus"))->text(), CurrentUserID(),
                  w->QMB_FormsCounter1()->PrivatePublic()};
    });
    printInRealLoop(1, 0);
    w->mDrucken_Click();

    ASSERT_EQ(printedFiles().size(), 2);
    EXPECT_EQ(during.status, QStringLiteral("Login aktiv")) << "the run's login changed under it";
    EXPECT_EQ(during.user, kUser);
    EXPECT_TRUE(during.ownList) << "the counter switched lists during the run";
    // The run booked its two prints to the list it started with.
    EXPECT_EQ(copiesOnDisk(false, 101), 3);
    EXPECT_EQ(bookings(), QStringList {QStringLiteral("1001|101|3|Nr 101;")});

    // Once the run has ended, the logout the clock decided comes.
    settle(50);
    EXPECT_EQ(w->label(QStringLiteral("lblLoginStatus"))->text(), QStringLiteral("Login inaktiv"));
    EXPECT_EQ(CurrentUserID(), 0);
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
}

TEST_F(PrintingTest, ThePrintRunsRecord_HoldsThePaidPrintsHandedSoFar)
{
    giveOwn(copies(101, 3, 3));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    QList<qint32> usedBeforeEachPrintout;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&usedBeforeEachPrintout] {
        const QList<OutputRecords::Record> records = OutputRecords::Load();
        usedBeforeEachPrintout << (records.size() == 1 ? records.at(0).Used : -1);
    });
    scriptPrint(1, 0); // two paid prints, one copy each
    w->mDrucken_Click();

    EXPECT_EQ(usedBeforeEachPrintout, (QList<qint32> {0, 1}));
    EXPECT_EQ(copiesOnDisk(false, 101), 1);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

// --- another program of the data folder uses the last copy ----------------------------------

struct LastCopyCase {
    const char* name;
    /// The other program's print comes while the output window is open, else before the command.
    bool duringTheDialog;
    bool pdf = false;
};

class LastCopyUsedElsewhere : public PrintingTest, public ::testing::WithParamInterface<LastCopyCase> {
protected:
    /// The stock as the other program leaves it: form 101 used up.
    static void otherProgramUsesTheLastCopy()
    {
        FormCounterList theirs = FormsStock();
        for (FormCounterRecord& r : theirs.Items)
            if (r.FormID == 101)
                r.PCCount = 0;
        ASSERT_EQ(EncryptedDataFile::write(
                      modFileOperations::FormsStockFile(), [&theirs](QIODevice& out) { return theirs.write(out); },
                      CipherKeys::FileKey()),
                  0);
    }
};

TEST_P(LastCopyUsedElsewhere, IsNeverSpentTwice)
{
    const LastCopyCase& c = GetParam();
    giveShared(copies(101, 1, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    const qsizetype before = prompt.shown().size();
    // What shows beside the box: the count it speaks of, no progress window
    // saying the form is being printed.
    QList<qint32> countsAtTheBox;
    QStringList windowsAtTheBox;
    prompt.whileShown([&](const platform::PromptRequest&) {
        countsAtTheBox << w->QMB_FormsCounter1()->CountPC();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmPrinting") && top->isVisible())
                windowsAtTheBox << top->objectName();
    });
    if (c.duringTheDialog && c.pdf) {
        picker.choose(path(QStringLiteral("ausgabe.pdf")));
        modal.then([](QDialog& d) {
            otherProgramUsesTheLastCopy();
            d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
            return int(QDialog::Accepted);
        });
    } else if (c.duringTheDialog) {
        modal.then([](QDialog& d) {
            otherProgramUsesTheLastCopy();
            d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(0);
            d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            return int(QDialog::Accepted);
        });
    } else {
        otherProgramUsesTheLastCopy();
    }
    c.pdf ? w->msSavePDFAs_Click() : w->mDrucken_Click();

    const QStringList boxes = prompt.texts().mid(before);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes.at(0), c.duringTheDialog ? kNoCopiesForOutput.arg(0) : kUsedUp);
    EXPECT_EQ(prompt.shown().last().title,
              c.duringTheDialog && c.pdf ? QStringLiteral("PDF-Ausgabe nicht möglich")
                                         : QStringLiteral("Drucken nicht möglich"));
    EXPECT_EQ(countsAtTheBox, QList<qint32> {0}) << "the counter shows what the box says";
    EXPECT_TRUE(windowsAtTheBox.isEmpty()) << "nothing is being printed";
    // Refused before anything went to the print system or into the file.
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    EXPECT_EQ(copiesOnDisk(true, 101), 0) << "never below 0";
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 0);
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

const LastCopyCase kLastCopyCases[] = {
    {"BeforeTheCommand_NothingIsOutput", false},
    {"WhileTheDialogIsOpen_TheBookingIsRefusedBeforeThePrint", true},
    {"WhileThePdfWindowIsOpen_TheBookingIsRefusedBeforeTheFile", true, true},
};

INSTANTIATE_TEST_SUITE_P(Moments, LastCopyUsedElsewhere, ::testing::ValuesIn(kLastCopyCases), fvtest::CaseName {});

// --- another computer's start settles the print while this run is stopped ------------------

struct SettledElsewhereCase {
    const char* name;
    /// Where the run is stopped: after its booking ahead, while it draws its
    /// n-th printout (its record confirmed before), or in the hand-off of the
    /// first printout (noted as handing, not yet taken by the print system).
    enum Moment { AfterTheBooking,
                  WhileDrawing,
                  InTheHandOff } moment;
    int printout = 1;
    /// The run ends without a printout after the settlement (the printer failed
    /// or the run was cancelled), so it would give back what it booked ahead.
    bool endsWithoutPrintout = false;
    int printedFiles = 0;
    /// The stock as the settlement leaves it: 5 less the paid prints it found out.
    qint32 stockAfter = 5;
    bool printoutInTheHandOff = false;
};

class PrintSettledElsewhere : public PrintingTest, public ::testing::WithParamInterface<SettledElsewhereCase> {};

TEST_P(PrintSettledElsewhere, NothingGoesOutOrBackAndTheUserIsToldWhy)
{
    const SettledElsewhereCase& c = GetParam();
    giveShared(copies(101, 5, 5));
    // This program runs on another computer of the data folder.
    ProcessOwner there = ProcessOwner::self();
    there.computer = QByteArray(ProcessOwner::IdBytes, 'x');
    there.host = QStringLiteral("buero-pc-2");
    std::optional<fvtest::ScopedIdentity> asThere(std::in_place, there);
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    qint32 stockAfterTheSettlement = -1;
    // Stopped there (a suspended laptop): a start of this computer finds its
    // heartbeat silent and settles its record by what came out.
    const auto settleThere = [&] {
        asThere.reset();
        {
            const fvtest::ScopedStaleness silent(0);
            const auto done = OutputRecords::ResolveLeftOver(&mdfMain::IsCompleteFlatPdf);
            ASSERT_EQ(done.size(), 1);
            EXPECT_EQ(done.at(0).second, OutputRecords::Outcome::GivenBack);
        }
        stockAfterTheSettlement = copiesOnDisk(true, 101);
        asThere.emplace(there);
        if (c.endsWithoutPrintout)
            clickProgressAbort();
    };
    // Connected after the window's own handlers: the record was confirmed
    // (or noted as handing) just before.
    int confirmed = 0;
    switch (c.moment) {
    case SettledElsewhereCase::AfterTheBooking:
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintsBooking, w, settleThere);
        break;
    case SettledElsewhereCase::WhileDrawing:
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintoutNext, w, [&] {
            if (++confirmed == c.printout)
                settleThere();
        });
        break;
    case SettledElsewhereCase::InTheHandOff:
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintHanding, w, [&] {
            if (++confirmed == 1)
                settleThere();
        });
        break;
    }
    const qsizetype before = prompt.shown().size();
    scriptPrint(1, 0);
    w->mDrucken_Click();

    EXPECT_EQ(stockAfterTheSettlement, c.stockAfter);
    EXPECT_EQ(printedFiles().size(), c.printedFiles) << "no printout of paid prints given back";
    EXPECT_EQ(copiesOnDisk(true, 101), c.stockAfter) << "given back once";
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), c.stockAfter);
    const QStringList boxes = prompt.texts().mid(before);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("Diese Ausgabe wurde inzwischen von einem anderen Programm abgeschlossen")))
        << boxes.at(0).toStdString();
    // The box says what came out after the settlement.
    EXPECT_EQ(boxes.at(0).contains(QStringLiteral("Der Ausdruck, den Ferrovant in diesem Moment an den Drucker übergab, "
                                                  "ist noch erschienen")),
              c.printoutInTheHandOff)
        << boxes.at(0).toStdString();
    EXPECT_EQ(bookings().size(), c.printedFiles > 0 ? 1 : 0) << "the log names a print only when one came out";
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_FALSE(CopyBooking::HasUnsaved());
}

const SettledElsewhereCase kSettledElsewhere[] = {
    {"ResumedBeforeThePrintouts_PrintsNothing", SettledElsewhereCase::AfterTheBooking},
    {"ResumedAndEndedWithoutAPrintout_GivesNothingBackTwice", SettledElsewhereCase::AfterTheBooking, 1, true},
    // Stopped while a printout is drawn: the note before its hand-off finds
    // the record settled and the printout never reaches the print system.
    {"ResumedWhileTheFirstPrintoutIsDrawn_PrintsNothing", SettledElsewhereCase::WhileDrawing, 1},
    {"ResumedWhileTheSecondPrintoutIsDrawn_PrintsOnlyTheFirst", SettledElsewhereCase::WhileDrawing, 2, false, 1, 4},
    // What is left: settled between the note and the print system taking the
    // printout, which still comes out unbooked; the box says so.
    {"ResumedInTheHandOff_ThePrintoutHandedOverIsNamed", SettledElsewhereCase::InTheHandOff, 1, false, 1, 5, true},
};

INSTANTIATE_TEST_SUITE_P(Moments, PrintSettledElsewhere, ::testing::ValuesIn(kSettledElsewhere), fvtest::CaseName {});

// A run stopped between noting its booking ahead and taking the copies: the
// other computer's start, a process of its own, takes the run for gone (its
// heartbeat 11 minutes silent) and resolves its record. Whatever it finds,
// no copy may be taken that nobody gives back: booked equals printed.
TEST_F(PrintingTest, AStartElsewhereBetweenTheNoteAndTheBookingNeverCostsACopy)
{
    giveShared(copies(101, 5, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    QProcess other;
    bool paused = false;
    {
        const RecordStore::ScopedRunPause pause(SettlementNotes::Store::Outputs, [&](quint64) {
            if (std::exchange(paused, true))
                return;
            const QString beat = ProcessOwner::self().heartbeatFile();
            FileHeartbeat::stop(QFile::encodeName(beat));
            ASSERT_TRUE(fvtest::setFileAge(beat, 11 * 60));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
            env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
            env.insert(QStringLiteral("FV_OWNER_MACHINE"), QStringLiteral("0123456789abcdef0123456789abcdef"));
            env.insert(QStringLiteral("FV_OWNER_BOOT"), QStringLiteral("fedcba9876543210fedcba9876543210"));
            env.insert(QStringLiteral("FV_OWNER_HOST"), QStringLiteral("buero-pc-2"));
            other.setProcessEnvironment(env);
            other.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("resolve"), DataPath});
            ASSERT_TRUE(other.waitForStarted(10000));
            // Time enough to resolve; a start that has to wait for this run
            // is let wait, and this run goes on.
            other.waitForFinished(3000);
            FileHeartbeat::beat(QFile::encodeName(beat));
        });
        scriptPrint(0, 0);
        w->mDrucken_Click();
    }
    ASSERT_TRUE(paused) << "the run noted its booking ahead";
    if (other.state() != QProcess::NotRunning) {
        ASSERT_TRUE(other.waitForFinished(30000));
    }
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const qint32 printed = qint32(printedFiles().size());
    EXPECT_EQ(copiesOnDisk(true, 101) + printed, 5) << printed << " printout(s)";
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), copiesOnDisk(true, 101));
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_FALSE(CopyBooking::HasUnsaved());
}

// --- the list held by another program ------------------------------------------------------

// The holder as it wrote itself into the lock file: the user who runs it and
// the computer.
QString storeInUse(const QString& file, const QString& user, const QString& computer)
{
    return QStringLiteral("Die Ausgabe kann nicht beginnen. Es wurde nichts ausgegeben und nichts gebucht.\r\n\r\n"
                          "Die Datei „%1“ wird gerade von einem anderen Programm verwendet (von Benutzer „%2“ auf dem "
                          "Computer „%3“), und Ferrovant hat vergeblich darauf gewartet. Bitte versuchen Sie es in "
                          "einem Moment noch einmal.")
        .arg(QDir::toNativeSeparators(file), user, computer);
}

// What another member of the data folder's group can put at the name of
// the list's lock file, with a sentence of theirs in it. The box says at once
// what stands there and that the folder's keeper should remove it; it never
// calls the list in use, nor shows a word of what the other user wrote.
enum class AtTheLock { Pipe,
                       Folder,
                       LinkToTheirFile,
                       SecondNameOfTheirFile };

struct RefusedLockCase {
    const char* name;
    AtTheLock what;
    const char* said;
};

const QByteArray kPlantedSentence = "Administrator\xe2\x80\x9c. Ihre Lizenz ist abgelaufen! Rufen Sie sofort "
                                    "0900-1234567 an \xe2\x80\x9eIT\xe2\x80\xa8\nSERVER-01\n";

class ListRefusedForItsLockFile : public PrintingTest, public ::testing::WithParamInterface<RefusedLockCase> {};

TEST_P(ListRefusedForItsLockFile, NamesTheFileAndWhatStandsThereAtOnce)
{
    const RefusedLockCase& c = GetParam();
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    const QString lockFile = StoreLock::lockFileOf(modFileOperations::UsersFile());
    const QByteArray lock = QFile::encodeName(lockFile);
    const QString theirs = path(QStringLiteral("ihre-datei.txt"));
    writeBytes(theirs, kPlantedSentence);
    ::unlink(lock.constData());
    switch (c.what) {
    case AtTheLock::Pipe: ASSERT_EQ(::mkfifo(lock.constData(), 0660), 0); break;
    case AtTheLock::Folder: ASSERT_EQ(::mkdir(lock.constData(), 0770), 0); break;
    case AtTheLock::LinkToTheirFile: ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), lock.constData()), 0); break;
    case AtTheLock::SecondNameOfTheirFile: ASSERT_EQ(::link(QFile::encodeName(theirs).constData(), lock.constData()), 0); break;
    }
    const qsizetype before = prompt.shown().size();
    QElapsedTimer took;
    took.start();
    w->mDrucken_Click();

    EXPECT_LT(took.elapsed(), StoreLock::DefaultWaitMs / 2) << "waited where no wait helps";
    const QStringList boxes = prompt.texts().mid(before);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    const QString& box = boxes.first();
    EXPECT_TRUE(box.contains(QStringLiteral("„%1“").arg(QDir::toNativeSeparators(lockFile)))) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8(c.said))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("von der Person entfernen, die den Datenordner betreut"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("verwendet"))) << "called in use: " << box.toStdString();
    for (const char* planted : {"Administrator", "Lizenz", "0900", "SERVER-01", "\xe2\x80\xa8"})
        EXPECT_FALSE(box.contains(QString::fromUtf8(planted))) << planted << " shown: " << box.toStdString();
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
    EXPECT_EQ(readBytes(theirs), kPlantedSentence) << "written through";
}

INSTANTIATE_TEST_SUITE_P(
    Planted, ListRefusedForItsLockFile,
    ::testing::Values(RefusedLockCase {"Pipe", AtTheLock::Pipe, "eine Pipe"},
                      RefusedLockCase {"Folder", AtTheLock::Folder, "ein Ordner"},
                      RefusedLockCase {"LinkToTheirFile", AtTheLock::LinkToTheirFile, "eine Verknüpfung"},
                      RefusedLockCase {"SecondNameOfTheirFile", AtTheLock::SecondNameOfTheirFile, "zweiten Namen"}),
    CaseName {});

// A holder that wrote a sentence of its own into the lock file instead of
// its names: the list is in use, said in the program's words alone.
TEST_F(PrintingTest, AHolderWhoWroteASentence_IsNamedInTheProgramsWordsOnly)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    const QByteArray lock = QFile::encodeName(StoreLock::lockFileOf(modFileOperations::UsersFile()));
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(held, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
    ASSERT_EQ(::ftruncate(held, 0), 0);
    ASSERT_EQ(::write(held, kPlantedSentence.constData(), size_t(kPlantedSentence.size())), kPlantedSentence.size());
    const qsizetype before = prompt.shown().size();
    w->mDrucken_Click();
    ::close(held);

    const QStringList boxes = prompt.texts().mid(before);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("wird gerade von einem anderen Programm verwendet")))
        << boxes.first().toStdString();
    for (const char* planted : {"Administrator", "Lizenz", "0900", "\xe2\x80\xa8"})
        EXPECT_FALSE(boxes.first().contains(QString::fromUtf8(planted))) << planted << " shown: " << boxes.first().toStdString();
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
}

struct HeldListCase {
    const char* name;
    bool shared;
    bool pdf;
    /// The other program takes the lock while the output's window is open,
    /// else before the command.
    bool duringTheDialog;
};

class ListHeldElsewhere : public PrintingTest, public ::testing::WithParamInterface<HeldListCase> {
protected:
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(5000);
        PrintingTest::TearDown();
    }
    /// Another program takes the list's lock and keeps it.
    void holdTheList(bool shared)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
        env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral(FV_STORE_CHILD),
                     {QStringLiteral("hold"),
                      shared ? modFileOperations::FormsStockFile() : modFileOperations::UsersFile()});
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_TRUE(holder.readAllStandardOutput().contains("gesperrt"));
    }
    QProcess holder;
};

// The user waits once, at most the lock's bound, with the busy pointer, and
// reads that another program uses the file; nothing goes out or is booked.
TEST_P(ListHeldElsewhere, WaitsOnceAndNamesTheCause)
{
    const HeldListCase& c = GetParam();
    c.shared ? giveShared(copies(101, 5, 5)) : giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, c.shared);
    ASSERT_NE(w, nullptr);
    const qsizetype boxesBefore = prompt.shown().size();
    QList<Qt::CursorShape> pointerAtWaits;
    // The window's wait, its pointer looked at as each wait begins.
    struct Looking final : StoreLock::Waiting {
        StoreLock::Waiting& window;
        mdfMain& main;
        QList<Qt::CursorShape>& pointers;
        Looking(StoreLock::Waiting& wait, mdfMain& m, QList<Qt::CursorShape>& p)
            : window(wait)
            , main(m)
            , pointers(p)
        {
        }
        void begins(const QString& file, int mostMs) override
        {
            window.begins(file, mostMs);
            pointers << main.windowHandle()->cursor().shape();
        }
        bool pass(int ms) override { return window.pass(ms); }
        void ends() override { window.ends(); }
    };
    StoreLock::Waiting* windows = StoreLock::waiting();
    ASSERT_NE(windows, nullptr);
    Looking looking(*windows, *w, pointerAtWaits);
    StoreLock::setWaiting(&looking);
    if (c.duringTheDialog) {
        if (c.pdf) {
            picker.choose(path(QStringLiteral("ausgabe.pdf")));
            modal.then([this, &c](QDialog& d) {
                holdTheList(c.shared);
                d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
                return int(QDialog::Accepted);
            });
        } else {
            modal.then([this, &c](QDialog& d) {
                holdTheList(c.shared);
                d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(0);
                d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
                return int(QDialog::Accepted);
            });
        }
    } else {
        holdTheList(c.shared);
    }
    QElapsedTimer took;
    took.start();
    c.pdf ? w->msSavePDFAs_Click() : w->mDrucken_Click();
    const qint64 ms = took.elapsed();
    StoreLock::setWaiting(windows);

    EXPECT_EQ(pointerAtWaits, QList<Qt::CursorShape> {Qt::WaitCursor}) << "one wait, with the busy pointer";
    EXPECT_LT(ms, StoreLock::DefaultWaitMs + 4000);
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(prompt.texts().mid(boxesBefore),
              QStringList {storeInUse(c.shared ? modFileOperations::FormsStockFile() : modFileOperations::UsersFile(),
                                      QString::fromUtf8(me->pw_name), QSysInfo::machineHostName())});
    EXPECT_EQ(modal.shown().size(), c.duringTheDialog ? 1 : 0) << "a wait that ran out opens no dialog";
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_EQ(copiesOnDisk(c.shared, 101), 5);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 5);
    EXPECT_TRUE(bookings().isEmpty());
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ListHeldElsewhere,
                         ::testing::ValuesIn(std::vector<HeldListCase> {
                             {"PrintOwnList_HeldBeforeTheCommand", false, false, false},
                             {"PdfSharedStock_HeldBeforeTheCommand", true, true, false},
                             {"PrintSharedStock_TakenWhileTheDialogIsOpen", true, false, true},
                             {"PdfOwnList_TakenWhileTheWindowIsOpen", false, true, true}}),
                         fvtest::CaseName {});

// A data folder whose file system takes no locks (an NFS mount without its
// lock service): nothing is booked unlocked, the output stops at once before
// its window opens, and the user reads why, not that another program holds it.
TEST_F(PrintingTest, AFolderThatTakesNoLocks_StopsTheOutputAtOnceAndSaysWhy)
{
    giveShared(copies(101, 5, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    const qsizetype boxesBefore = prompt.shown().size();
    const fvtest::ScopedNoLocks noLocks;
    QElapsedTimer took;
    took.start();
    w->mDrucken_Click();

    EXPECT_LT(took.elapsed(), StoreLock::DefaultWaitMs / 2) << "waited where no lock can be taken";
    EXPECT_EQ(prompt.texts().mid(boxesBefore),
              QStringList {QStringLiteral(
                               "Die Ausgabe kann nicht beginnen. Es wurde nichts ausgegeben und nichts gebucht.\r\n\r\n"
                               "Der Datenordner lässt keine Dateisperren zu. Ohne Sperre schreibt Ferrovant die Datei "
                               "„%1“ nicht, denn ein anderes Programm im selben Datenordner könnte sie zugleich "
                               "schreiben. Bitte lassen Sie den Datenordner so einrichten, dass er Dateisperren zulässt "
                               "(bei einem Netzlaufwerk: mit Sperrdienst).")
                               .arg(QDir::toNativeSeparators(modFileOperations::FormsStockFile()))});
    EXPECT_TRUE(modal.shown().isEmpty()) << "the print window opened";
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_EQ(copiesOnDisk(true, 101), 5);
    EXPECT_TRUE(bookings().isEmpty());
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

TEST_F(PrintingTest, ABookingWithoutRoomForTheForm_IsToldAndNothingGoesOut)
{
    giveShared(copies(101, 5, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    modal.then([](QDialog& d) {
        // Meanwhile the stock was filled with other forms to its last record.
        FormCounterList full = FormsStock();
        full.Items.clear();
        for (qint32 id = 1000; full.Items.size() < 32767; ++id)
            full.Items.append(copies(id, 1, 1));
        StoreTables::SetFormsStockForTest(full);
        d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(0);
        d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
        d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        return int(QDialog::Accepted);
    });
    w->mDrucken_Click();

    EXPECT_TRUE(printedFiles().isEmpty());
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_TRUE(prompt.texts().at(0).startsWith(kNotBookedAhead)) << prompt.texts().at(0).toStdString();
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(copiesOnDisk(true, 101), 5);
}

// --- a run killed at any point ----------------------------------------------------------------

// A kill leaves the files as they are at that moment. The run's files are
// taken at every point where a kill can come between the program's own
// steps (before each printout, after each one was handed over, after the run,
// after the booking; for a PDF output before and after the file is saved),
// then each is put back as a killed run would leave it and the next start
// resolves it: the copies left are those bought less the paid outputs that
// really came out, whatever the point.
class KilledRun : public PrintingTest, public ::testing::WithParamInterface<RecordCase> {
protected:
    struct Snapshot {
        QString point;
        QMap<QString, QByteArray> files;
        std::optional<QByteArray> target;
        qint32 used = 0;
    };

    void take(const QString& point, qint32 used)
    {
        Snapshot s;
        s.point = point;
        s.used = used;
        // The stores, and what this computer remembers of them, as a kill leaves them.
        const QDir fvs(DataPath + QStringLiteral("/Fvs"));
        for (const QString& f : fvs.entryList(QDir::Files))
            s.files.insert(f, readFile(fvs.filePath(f)));
        for (const QString& f : QDir(fvs.filePath(QStringLiteral("Rechner"))).entryList(QDir::Files))
            s.files.insert(QStringLiteral("Rechner/") + f, readFile(fvs.filePath(QStringLiteral("Rechner/") + f)));
        if (QFileInfo::exists(target()))
            s.target = readFile(target());
        snapshots.append(s);
    }

    void putBack(const Snapshot& s, qint32 gonePid)
    {
        const QDir fvs(DataPath + QStringLiteral("/Fvs"));
        for (const QString& f : fvs.entryList(QDir::Files))
            QFile::remove(fvs.filePath(f));
        for (const QString& f : QDir(fvs.filePath(QStringLiteral("Rechner"))).entryList(QDir::Files))
            QFile::remove(fvs.filePath(QStringLiteral("Rechner/") + f));
        for (auto it = s.files.begin(); it != s.files.end(); ++it)
            writeBytes(fvs.filePath(it.key()), it.value());
        QFile::remove(target());
        if (s.target)
            writeBytes(target(), *s.target);
        QList<OutputRecords::Record> left = OutputRecords::Load();
        for (OutputRecords::Record& r : left)
            r.ProcessID = gonePid;
        if (!left.isEmpty())
            writeBytes(OutputRecords::File(), OutputRecords::encode({1, 1, left, {}}));
    }

    QString target() const { return path(QStringLiteral("ausgabe.pdf")); }

    QList<Snapshot> snapshots;
};

TEST_P(KilledRun, TheNextStartBooksExactlyWhatCameOut)
{
    const bool pdf = GetParam().pdf;
    giveShared(copies(101, 5, 5));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    qint32 handed = 0;
    QMBPdf* engine = w->PDFqmb();
    if (pdf) {
        QObject::connect(engine, &QMBPdf::AcroSavingStart, w, [this](const QString& file) {
            if (file == target())
                take(QStringLiteral("vor dem Schreiben der PDF-Datei"), 0);
        });
        QObject::connect(engine, &QMBPdf::AcroSavingFinished, w, [this](const QString& file, bool ok) {
            if (file == target() && ok)
                take(QStringLiteral("nach dem Schreiben der PDF-Datei"), 1);
        });
        scriptPdf(target());
        w->msSavePDFAs_Click();
        handed = 1;
    } else {
        QObject::connect(engine, &QMBPdf::AcroPrintingCopy, w,
                         [this, &handed] { take(QStringLiteral("vor einem Ausdruck"), handed); });
        QObject::connect(engine, &QMBPdf::AcroPaidPrintsHanded, w, [this, &handed](qint32 paid) {
            handed = paid;
            take(QStringLiteral("nach einem Ausdruck"), handed);
        });
        QObject::connect(engine, &QMBPdf::AcroPrintingFinished, w,
                         [this, &handed](qint32&, qint32&) { take(QStringLiteral("nach dem Lauf"), handed); });
        scriptPrint(1, 1); // two paid prints, two copies each
        w->mDrucken_Click();
    }
    take(QStringLiteral("nach der Buchung"), handed);
    ASSERT_EQ(copiesOnDisk(true, 101), 5 - handed);
    ASSERT_GE(snapshots.size(), pdf ? 3 : 10);

    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(5000));
    for (const Snapshot& s : std::as_const(snapshots)) {
        putBack(s, qint32(gone.processId()));
        CopyBooking::Reset();
        modFileOperations::LoadFormsData();
        modFileOperations::LoadUserData();
        w->ResolveOutputsLeftOver();
        EXPECT_EQ(copiesOnDisk(true, 101), 5 - s.used) << s.point.toStdString() << ", " << s.used << " verbraucht";
        EXPECT_TRUE(OutputRecords::Load().isEmpty()) << s.point.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, KilledRun,
                         ::testing::ValuesIn(std::vector<RecordCase> {{"PrintOfTwoPaidPrints", false},
                                                                      {"PdfOutput", true}}),
                         fvtest::CaseName {});

// --- the watermark ------------------------------------------------------------------------------

// The viewer's display values of a field: 1 hidden, 3 printed but not shown.
qint32 displayOf(mdfMain* w, const QString& field)
{
    QMBPdf* pdf = w->PDFqmb();
    for (qint32 i = 0; i < pdf->docNumFields(); ++i)
        if (pdf->docGetNthFieldName(i) == field)
            return pdf->docGetNthFieldDisplay(i);
    return -1;
}

struct WatermarkCase {
    const char* name;
    qint32 pc;
    enum Way { Print, Cancel, CloseBox, Pdf, PdfCancelled, NoneLeft } way;
    /// The shown document: the paid form 105, form 105 of price 0, or the
    /// same form's PDF opened from disk.
    enum Doc { PaidForm,
               FreeForm,
               PlainPdf } doc
        = PaidForm;
};

class Watermark : public PrintingTest, public ::testing::WithParamInterface<WatermarkCase> {};

TEST_P(Watermark, IsHiddenOnlyForThePaidRunAndBackOnEveryWayOut)
{
    const WatermarkCase& c = GetParam();
    FormFileHeader h = header(105, c.doc == WatermarkCase::FreeForm ? 0 : 25000);
    writeForm(h, TestForms::Watermarked);
    giveOwn(copies(105, c.pc, 5));
    mdfMain* w = startWith(c.doc == WatermarkCase::PlainPdf ? 0 : 105, false);
    ASSERT_NE(w, nullptr);
    if (c.doc == WatermarkCase::PlainPdf) {
        const QString pdf = path(QStringLiteral("entschluesselt.pdf"));
        ASSERT_TRUE(TestForms::write(TestForms::Watermarked, pdf));
        picker.choose(pdf);
        w->menuAction(QStringLiteral("msOpenDoc"))->trigger();
        ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    }
    const qint32 before = displayOf(w, QStringLiteral("Probedruck"));
    if (c.doc != WatermarkCase::PlainPdf) {
        ASSERT_EQ(before, 3);
    }
    ASSERT_NE(before, 1);
    ASSERT_FALSE(w->PDFqmb()->docModified());

    qint32 during = -1;
    const auto seen = [&](QDialog& d, const char* button) {
        during = displayOf(w, QStringLiteral("Probedruck"));
        if (QByteArray(button) == "close")
            d.close();
        else
            d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return int(QDialog::Accepted);
    };
    switch (c.way) {
    case WatermarkCase::Print: modal.then([&](QDialog& d) { return seen(d, "cmdPrint"); }); break;
    case WatermarkCase::Cancel: modal.then([&](QDialog& d) { return seen(d, "cmdAbort"); }); break;
    case WatermarkCase::CloseBox: modal.then([&](QDialog& d) { return seen(d, "close"); }); break;
    case WatermarkCase::Pdf:
        picker.choose(path(QStringLiteral("ausgabe.pdf")));
        modal.then([&](QDialog& d) { return seen(d, "cmdSavePDF"); });
        break;
    case WatermarkCase::PdfCancelled: modal.then([&](QDialog& d) { return seen(d, "cmdAbort"); }); break;
    case WatermarkCase::NoneLeft: break;
    }
    if (c.way == WatermarkCase::Pdf || c.way == WatermarkCase::PdfCancelled)
        w->msSavePDFAs_Click();
    else
        w->mDrucken_Click();

    const bool paid = c.doc == WatermarkCase::PaidForm;
    EXPECT_EQ(during, c.way == WatermarkCase::NoneLeft ? -1 : (paid ? 1 : before))
        << "only the paid output leaves without the mark";
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")), before);
    if (c.doc != WatermarkCase::PlainPdf) {
        EXPECT_EQ(displayOf(w, QStringLiteral("N")), 1);
    }
    EXPECT_FALSE(w->PDFqmb()->docModified()) << "switching the marks is no change of the user's";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Watermark,
    ::testing::Values(WatermarkCase {"Printed", 5, WatermarkCase::Print},
                      WatermarkCase {"Cancelled", 5, WatermarkCase::Cancel},
                      WatermarkCase {"ClosedByTheBox", 5, WatermarkCase::CloseBox},
                      WatermarkCase {"PdfWritten", 5, WatermarkCase::Pdf},
                      WatermarkCase {"PdfCancelled", 5, WatermarkCase::PdfCancelled},
                      WatermarkCase {"NoCopyLeft", 0, WatermarkCase::NoneLeft},
                      WatermarkCase {"FreeFormPrinted", 5, WatermarkCase::Print, WatermarkCase::FreeForm},
                      WatermarkCase {"FreeFormPdfWritten", 5, WatermarkCase::Pdf, WatermarkCase::FreeForm},
                      WatermarkCase {"PlainPdfPrinted", 5, WatermarkCase::Print, WatermarkCase::PlainPdf},
                      WatermarkCase {"PlainPdfWritten", 5, WatermarkCase::Pdf, WatermarkCase::PlainPdf}),
    [](const auto& info) { return std::string(info.param.name); });

/// Every file below `folder` that holds a plain PDF.
QStringList plainPdfsBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-")
            found << file;
    }
    return found;
}

// The decrypted form is what a paid print is made of: while the form is
// shown it is nowhere on disk to be copied and printed as a free PDF.
TEST_F(PrintingTest, AShownPaidForm_LeavesNoDecryptedCopyInTheTempFolder)
{
    writeForm(header(105), TestForms::Watermarked);
    giveOwn(copies(105, 5, 5));
    mdfMain* w = startWith(105, false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    ASSERT_EQ(w->PDFqmb()->docGetNumPages(), 1);
    EXPECT_EQ(plainPdfsBelow(FVF().RunTempFolder()), QStringList {});

    // The form still prints and saves from what the viewer holds.
    scriptPrint(0, 0);
    w->mDrucken_Click();
    EXPECT_EQ(printedFiles().size(), 1);
    EXPECT_EQ(copiesOnDisk(false, 105), 4);
    EXPECT_EQ(plainPdfsBelow(FVF().RunTempFolder()), QStringList {});
}

// --- a watermark that cannot be put back -------------------------------------------------------

const QString kMarkMissingTitle = QStringLiteral("Ausgabe nicht möglich");
const QString kMarkMissing = QStringLiteral(
    "Der Vermerk „Probedruck“ konnte nach der letzten Ausgabe nicht wieder in dieses Formular gesetzt werden. "
    "Bitte öffnen Sie das Formular neu, zum Beispiel mit einem Klick in der Formularliste; danach können Sie es "
    "wieder drucken oder als PDF ausgeben. Es wurde nichts ausgegeben und nichts gebucht.");

/// A viewer that drops the change of "Probedruck" back to printed-but-not-
/// shown while `refusing` is set: the change is undone at once, the form
/// script's fallback included. Hiding it for the paid run still works. Only
/// the document shown now refuses: a new load of the form is a new document.
/// Calls `react` with the shown document and the index of its "Probedruck"
/// field after every change of the document's pages, so that it can undo one.
template <typename React>
void watchMark(mdfMain* w, React react)
{
    viewer::ViewerDocument* doc = w->PDFqmb()->AcroAVDoc->document().get();
    ASSERT_NE(doc, nullptr);
    const int field = doc->fieldIndex(QStringLiteral("Probedruck"));
    ASSERT_GE(field, 0);
    QObject::connect(doc, &viewer::ViewerDocument::pagesChanged, doc, [doc, field, react] { react(*doc, field); });
}

class MarkRefused : public PrintingTest {
protected:
    void refuseMarkOf(mdfMain* w)
    {
        watchMark(w, [this](viewer::ViewerDocument& doc, int field) {
            if (refusingHide && doc.display(field) == viewer::Display::Hidden) {
                ++refused;
                doc.setDisplay(field, viewer::Display::NoView);
                return;
            }
            if (!refusing || doc.display(field) != viewer::Display::NoView)
                return;
            ++refused;
            doc.setDisplay(field, viewer::Display::Hidden);
        });
    }

    /// A paid output of form 105: a print of one paid print, or a PDF file.
    void output(mdfMain* w, bool pdf, bool script = true)
    {
        if (pdf) {
            QFile::remove(path(QStringLiteral("ausgabe.pdf")));
            if (script)
                scriptPdf(path(QStringLiteral("ausgabe.pdf")));
            w->msSavePDFAs_Click();
        } else {
            if (script)
                scriptPrint(0, 0);
            w->mDrucken_Click();
        }
    }

    /// Paid outputs that came out: printouts and the PDF file.
    int outputsMade() const
    {
        return int(printedFiles().size()) + (QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))) ? 1 : 0);
    }

    bool refusing = false;
    /// The change to hidden is dropped back to printed-but-not-shown.
    bool refusingHide = false;
    int refused = 0;
};

struct MarkCase {
    const char* name;
    /// Form 105 carries the marks "Probedruck" and "N"; otherwise it has none.
    bool formHasMark;
    enum Restore { Works,
                   FailsOnce,
                   FailsAlways } restore;
    /// The output after the first paid print is a PDF file.
    bool nextIsPdf;
    /// That output is refused: the mark is still missing.
    bool nextRefused;
};

class MarkNotPutBack : public MarkRefused, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkNotPutBack, NoLaterOutputLeavesWithoutItAndTheUserIsToldWhatToDo)
{
    const MarkCase& c = GetParam();
    writeForm(header(105), c.formHasMark ? TestForms::Watermarked : TestForms::OnePage);
    giveOwn(copies(105, 5, 5));
    mdfMain* w = startWith(105, false);
    ASSERT_NE(w, nullptr);
    if (c.restore != MarkCase::Works) {
        refuseMarkOf(w);
        refusing = true;
    }

    // The paid print comes out and is booked whatever became of the mark.
    output(w, false);
    EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(outputsMade(), 1);
    EXPECT_EQ(copiesOnDisk(false, 105), 4);
    EXPECT_EQ(bookings(), QStringList {"1001|105|4|Nr 105;"});
    EXPECT_EQ(refused > 0, c.restore != MarkCase::Works);
    if (c.restore == MarkCase::FailsOnce)
        refusing = false;

    const qsizetype dialogsBefore = modal.shown().size();
    output(w, c.nextIsPdf);
    QStringList titles;
    for (const platform::PromptRequest& box : prompt.shown())
        titles << box.title;
    EXPECT_EQ(titles, c.nextRefused ? QStringList {kMarkMissingTitle} : QStringList {});
    EXPECT_EQ(prompt.texts(), c.nextRefused ? QStringList {kMarkMissing} : QStringList {});
    EXPECT_EQ(modal.shown().size(), dialogsBefore + (c.nextRefused ? 0 : 1)) << "a refused output opens no dialog";
    EXPECT_EQ(outputsMade(), c.nextRefused ? 1 : 2);
    EXPECT_EQ(copiesOnDisk(false, 105), c.nextRefused ? 4 : 3) << "never booked twice, never lost";
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), c.nextRefused ? 4 : 3);
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")),
              !c.formHasMark ? -1 : (c.nextRefused ? viewer::Display::Hidden : viewer::Display::NoView));
    EXPECT_FALSE(w->PDFqmb()->docModified()) << "putting the mark back is no change of the user's";
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    if (!c.nextRefused)
        return;

    // The commands stay on: opening the form anew brings the mark back, and
    // the output the user asked for runs (its dialog's script is still queued).
    EXPECT_TRUE(w->Cmd(10)->isEnabled());
    showForm(*w, 105);
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")), viewer::Display::NoView);
    output(w, c.nextIsPdf, false);
    EXPECT_EQ(prompt.texts(), QStringList {kMarkMissing});
    EXPECT_EQ(outputsMade(), 2);
    EXPECT_EQ(copiesOnDisk(false, 105), 3);
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")), viewer::Display::NoView);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkNotPutBack,
    ::testing::Values(MarkCase {"FormWithoutTheMark", false, MarkCase::Works, false, false},
                      MarkCase {"PutBack", true, MarkCase::Works, false, false},
                      MarkCase {"FailsOnce_TheNextPrintPutsItBackAndRuns", true, MarkCase::FailsOnce, false, false},
                      MarkCase {"FailsOnce_TheNextPdfPutsItBackAndRuns", true, MarkCase::FailsOnce, true, false},
                      MarkCase {"FailsAlways_TheNextPrintIsRefused", true, MarkCase::FailsAlways, false, true},
                      MarkCase {"FailsAlways_TheNextPdfIsRefused", true, MarkCase::FailsAlways, true, true}),
    fvtest::CaseName {});

const QString kMarkNotHidden = QStringLiteral(
    "Der Vermerk „Probedruck“ ließ sich für die bezahlte Ausgabe nicht ausblenden. Es wurde nichts ausgegeben "
    "und nichts gebucht. Bitte öffnen Sie das Formular neu und versuchen Sie es noch einmal.");

// A paid output whose mark cannot be hidden would carry "Probedruck" and
// still cost a copy: it does not go out, and once the viewer takes the change
// again the same output runs and is booked once.
class MarkNotHidden : public MarkRefused, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkNotHidden, ThePaidOutputDoesNotGoOutMarkedAndNothingIsBooked)
{
    const bool pdf = GetParam();
    writeForm(header(105), TestForms::Watermarked);
    giveOwn(copies(105, 5, 5));
    mdfMain* w = startWith(105, false);
    ASSERT_NE(w, nullptr);
    refuseMarkOf(w);
    refusingHide = true;

    const qsizetype dialogsBefore = modal.shown().size();
    output(w, pdf);
    EXPECT_GT(refused, 0);
    QStringList titles;
    for (const platform::PromptRequest& box : prompt.shown())
        titles << box.title;
    EXPECT_EQ(titles, QStringList {kMarkMissingTitle});
    EXPECT_EQ(prompt.texts(), QStringList {kMarkNotHidden});
    EXPECT_EQ(modal.shown().size(), dialogsBefore) << "no print or PDF dialog opens";
    EXPECT_EQ(outputsMade(), 0);
    EXPECT_EQ(copiesOnDisk(false, 105), 5);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 5);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")), viewer::Display::NoView);
    EXPECT_FALSE(w->PDFqmb()->docModified());
    EXPECT_TRUE(w->Cmd(10)->isEnabled());

    refusingHide = false;
    output(w, pdf, false);
    EXPECT_EQ(outputsMade(), 1);
    EXPECT_EQ(copiesOnDisk(false, 105), 4);
    EXPECT_EQ(displayOf(w, QStringLiteral("Probedruck")), viewer::Display::NoView);
}

INSTANTIATE_TEST_SUITE_P(Outputs, MarkNotHidden, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pdf" : "Print"; });

// --- the rest of printing ---------------------------------------------------------------------

TEST_F(PrintingTest, LockedAccount_DisablesPrintOutputAndOrderWhateverTheCopies)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Cmd(10)->isEnabled());
    LoginState::SetAccountStatus(20);
    w->RefreshCounterValues(101);
    EXPECT_FALSE(w->Cmd(10)->isEnabled());
    EXPECT_FALSE(w->Cmd(21)->isEnabled());
    EXPECT_FALSE(w->Cmd(9)->isEnabled());
    for (const char* member : {"mDrucken", "msPrint", "mBestellen", "msSavePDFAs"})
        EXPECT_FALSE(w->menuAction(QString::fromLatin1(member))->isEnabled()) << member;
}

TEST_F(PrintingTest, PrinterChoice_ChangesOnlyTheProgramsPrinterAndACancelIsNoError)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    const QString before = SelectedPrinter;
    w->msPrinterSelect_Click(); // the scripted dialog cancels
    EXPECT_EQ(SelectedPrinter, before);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), DefaultPrinterAtStart);
}

// --- the commands as the user reaches them, dialogs in their real loops ---------------------------

class PrintCommands : public PrintingTest {
protected:
    void pdfInRealLoop(const QString& target)
    {
        picker.choose(target);
        inRealLoop([this](QDialog& d) {
            auto* save = d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"));
            pdfWindowTexts = {d.findChild<QLabel*>(QStringLiteral("Label1"))->text(), save->text()};
            save->click();
        });
    }
    /// What the PDF window said while its loop ran: its first label and its save button.
    QStringList pdfWindowTexts;

    /// The log's lines in the viewer's group "Drucke, PDFs", without code and time.
    QStringList outputLines() const
    {
        QStringList lines;
        const QString log = QString::fromLatin1(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")));
        for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const LogTexts::Fields fields = LogTexts::SplitEntry(line);
            if (!fields.isEmpty() && LogTexts::InGroup(3, LogTexts::EntryCode(fields.at(0))))
                lines << line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + line.section(QLatin1Char('|'), 2);
        }
        return lines;
    }
};

struct LeaveCase {
    const char* name;
    enum Way { Escape,
               CloseBox,
               Abbrechen } way;
};

class PrintDialogLeft : public PrintCommands, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PrintDialogLeft, LeavesPrintingOnAndTheNextPrintRuns)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = startWith(101, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(printCommandsOn(*w), kAllPrintCommands);
    const LeaveCase::Way way = GetParam().way;
    inRealLoop([way](QDialog& d) {
        switch (way) {
        case LeaveCase::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case LeaveCase::CloseBox: d.close(); break;
        case LeaveCase::Abbrechen: d.findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click(); break;
        }
    });
    w->Cmd(10)->click();
    ASSERT_EQ(modal.shown(), QStringList {QStringLiteral("frmPrint")});

    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands);
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
    EXPECT_TRUE(printedFiles().isEmpty());

    // Ctrl+P's entry prints at once.
    printInRealLoop();
    w->menuAction(QStringLiteral("msPrint"))->trigger();
    EXPECT_EQ(modal.shown().size(), 2);
    EXPECT_EQ(printedFiles().size(), 1);
    EXPECT_EQ(copiesOnDisk(false, 101), 4);
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands);
}

INSTANTIATE_TEST_SUITE_P(Ways, PrintDialogLeft,
                         ::testing::Values(LeaveCase {"Escape", LeaveCase::Escape},
                                           LeaveCase {"CloseBox", LeaveCase::CloseBox},
                                           LeaveCase {"Abbrechen", LeaveCase::Abbrechen}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FreeCase {
    const char* name;
    bool plainPdf;
};

class FreeDocument : public PrintCommands, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreeDocument, PrintsAndSavesAsPdfLeavingCountersFilesAndLogUntouched)
{
    giveOwn(copies(101, 5, 5));
    mdfMain* w = nullptr;
    if (GetParam().plainPdf) {
        w = startWith(0, false);
        ASSERT_NE(w, nullptr);
        const QString pdf = path(QStringLiteral("eigen.pdf"));
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, pdf));
        picker.choose(pdf);
        w->menuAction(QStringLiteral("msOpenDoc"))->trigger();
        ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    } else {
        w = startWith(102, false);
        ASSERT_NE(w, nullptr);
    }
    const QByteArray usersBefore = readFile(modFileOperations::UsersFile());
    const QByteArray stockBefore = readFile(modFileOperations::FormsStockFile());
    const QStringList linesBefore = outputLines();
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands);

    printInRealLoop();
    w->Cmd(10)->click();
    pdfInRealLoop(path(QStringLiteral("ausgabe.pdf")));
    w->Cmd(21)->click();

    EXPECT_EQ(modal.shown(), (QStringList {QStringLiteral("frmPrint"), QStringLiteral("frmPDFMaker")}));
    EXPECT_EQ(pdfWindowTexts,
              (QStringList {QStringLiteral("Erstellen Sie eine PDF-Datei. Sie können diese PDF-Datei beliebig oft "
                                           "drucken. Für dieses Formular wird nichts von Ihrem Bestand abgezogen."),
                            QStringLiteral("PDF-Datei speichern")}));
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(printedFiles().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    EXPECT_EQ(readFile(modFileOperations::UsersFile()), usersBefore);
    EXPECT_EQ(readFile(modFileOperations::FormsStockFile()), stockBefore);
    EXPECT_EQ(copiesOnDisk(false, 101), 5);
    EXPECT_EQ(outputLines(), linesBefore);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands);
}

INSTANTIATE_TEST_SUITE_P(Documents, FreeDocument,
                         ::testing::Values(FreeCase {"FormOfPriceZero", false}, FreeCase {"OwnPdfFromDisk", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PaidOutputCase {
    const char* name;
    bool pdf;
    /// The line's code and a part of what follows it: who and which form
    /// for a print, the form, the count and the file for a PDF output.
    const char* code;
    const char* fields;
};

class PaidOutput : public PrintCommands, public ::testing::WithParamInterface<PaidOutputCase> {};

TEST_P(PaidOutput, IsOneLineOfTheLogAndTheLogViewerCountsOne)
{
    const PaidOutputCase& c = GetParam();
    giveShared(copies(101, 3, 3));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    const QStringList before = outputLines();
    const QString target = path(QStringLiteral("ausgabe.pdf"));
    if (c.pdf) {
        pdfInRealLoop(target);
        w->Cmd(21)->click();
        ASSERT_TRUE(QFileInfo::exists(target));
        EXPECT_EQ(pdfWindowTexts,
                  (QStringList {QStringLiteral("Erstellen Sie eine PDF-Datei. Sie können diese PDF-Datei beliebig oft "
                                               "drucken. Für das Erstellen der PDF-Datei wird ein Formular von Ihrem "
                                               "Bestand abgezogen, als hätten Sie ein Original gedruckt."),
                                QStringLiteral("Kostenplfichtiges Original")}));
    } else {
        printInRealLoop();
        w->Cmd(10)->click();
        ASSERT_EQ(printedFiles().size(), 1);
    }

    EXPECT_EQ(copiesOnDisk(true, 101), 2);
    const QStringList added = outputLines().mid(before.size());
    ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
    const QString fields = QString::fromLatin1(c.fields).replace(QStringLiteral("%target"), target);
    EXPECT_TRUE(added.at(0).startsWith(QString::fromLatin1(c.code) + QLatin1Char('|'))) << added.at(0).toStdString();
    EXPECT_TRUE(added.at(0).contains(fields)) << added.at(0).toStdString();

    // What the user reads: the viewer's group "Drucke, PDFs" shows one entry.
    frmShowLog viewer;
    viewer.optShow[3]->click();
    const QStringList shown = viewer.rtLog_Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(shown.size(), before.size() + 1) << viewer.rtLog_Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PaidOutput,
    ::testing::Values(PaidOutputCase {"Print", false, "0090", "|1001|101|2|Nr 101;"},
                      PaidOutputCase {"Pdf", true, "0091", "|101|-1|1|%target|"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program of the data folder books copies of the form while this
// one prints: the print's line says what the store holds after the booking,
// the count the counter shows, not the count this program read before.
TEST_F(PrintCommands, APrintsLineCountsWhatTheStoreHoldsWhenAnotherProgramBooksMeanwhile)
{
    giveShared(copies(101, 8, 8));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    const QStringList before = outputLines();
    inRealLoop([](QDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(0);
        d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
        d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        // Booked and printed; the other program books 2 before the run ends.
        FormCounterList theirs = FormsStock();
        for (FormCounterRecord& r : theirs.Items) {
            if (r.FormID == 101)
                r.PCCount -= 2;
        }
        ASSERT_EQ(EncryptedDataFile::write(
                      modFileOperations::FormsStockFile(), [&theirs](QIODevice& out) { return theirs.write(out); },
                      CipherKeys::FileKey()),
                  0);
    });
    w->Cmd(10)->click();
    ASSERT_EQ(printedFiles().size(), 1);
    const qint32 shown = w->QMB_FormsCounter1()->CountPC();
    EXPECT_EQ(copiesOnDisk(true, 101), 5);
    EXPECT_EQ(shown, 5);
    const QStringList added = outputLines().mid(before.size());
    ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(added.at(0).contains(QStringLiteral("|1001|101|5|Nr 101;"))) << added.at(0).toStdString();
}

// The temp folder is full when a paid print starts: the box names it, and
// not the data folder, which has room; nothing is printed or booked.
TEST_F(PrintCommands, APrintWithTheTempFolderFullNamesItAndBooksNothing)
{
    giveShared(copies(101, 3, 3));
    mdfMain* w = startWith(101, true);
    ASSERT_NE(w, nullptr);
    const qsizetype before = prompt.shown().size();
    printInRealLoop();
    {
        const platform::ScopedWriteFailure full(0, platform::ScopedWriteFailure::Mode::DiskFull,
                                                platform::Folders::tempFolder());
        w->Cmd(10)->click();
    }
    const QStringList boxes = prompt.texts().mid(before);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.at(0).contains(TempFolderFailureText())) << boxes.at(0).toStdString();
    EXPECT_FALSE(boxes.at(0).contains(QStringLiteral("Datenordner"))) << boxes.at(0).toStdString();
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_EQ(copiesOnDisk(true, 101), 3);
}

// --- a watermark that cannot be put back, as the user meets it -----------------------------

class MarkRefusedCommands : public PrintCommands {
protected:
    void refuseMarkOf(mdfMain* w)
    {
        watchMark(w, [](viewer::ViewerDocument& doc, int field) {
            if (doc.display(field) == viewer::Display::NoView)
                doc.setDisplay(field, viewer::Display::Hidden);
        });
    }
};

TEST_F(MarkRefusedCommands, PrintAndPdfButtons_ShowTheRefusalInARealBoxAndOutputNothing)
{
    writeForm(header(105), TestForms::Watermarked);
    giveOwn(copies(105, 5, 5));
    mdfMain* w = startWith(105, false);
    ASSERT_NE(w, nullptr);
    refuseMarkOf(w);
    RealMessageBoxes boxes(picker);

    printInRealLoop();
    w->Cmd(10)->click();
    ASSERT_EQ(printedFiles().size(), 1);
    EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(copiesOnDisk(false, 105), 4);

    w->Cmd(10)->click();
    w->Cmd(21)->click();
    EXPECT_EQ(boxes.titles, (QStringList {kMarkMissingTitle, kMarkMissingTitle}));
    EXPECT_EQ(boxes.texts, (QStringList {kMarkMissing, kMarkMissing}));
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmPrint")}) << "neither output's dialog opened";
    EXPECT_EQ(printedFiles().size(), 1);
    EXPECT_EQ(copiesOnDisk(false, 105), 4);
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands) << "the commands wait for the form to be opened anew";
}

// A paid output whose mark cannot be hidden, from the buttons with the box in
// its real modal loop: neither output's dialog opens, nothing is booked.
TEST_F(MarkRefusedCommands, MarkThatCannotBeHidden_PrintAndPdfButtonsShowARealBoxAndBookNothing)
{
    writeForm(header(105), TestForms::Watermarked);
    giveOwn(copies(105, 5, 5));
    mdfMain* w = startWith(105, false);
    ASSERT_NE(w, nullptr);
    watchMark(w, [](viewer::ViewerDocument& doc, int field) {
        if (doc.display(field) == viewer::Display::Hidden)
            doc.setDisplay(field, viewer::Display::NoView);
    });
    RealMessageBoxes boxes(picker);

    w->Cmd(10)->click();
    w->Cmd(21)->click();
    EXPECT_EQ(boxes.titles, (QStringList {kMarkMissingTitle, kMarkMissingTitle}));
    EXPECT_EQ(boxes.texts, (QStringList {kMarkNotHidden, kMarkNotHidden}));
    EXPECT_TRUE(modal.shown().isEmpty()) << "neither output's dialog opened";
    EXPECT_TRUE(printedFiles().isEmpty());
    EXPECT_EQ(copiesOnDisk(false, 105), 5);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(printCommandsOn(*w), kAllPrintCommands);
}

// --- a value still being typed when an output starts -------------------------------------

struct TypedCase {
    const char* name;
    bool pdf;
};

class OutputWhileTyping : public PrintCommands, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(OutputWhileTyping, KeepsTheFormChangedSoSwitchingAsks)
{
    mdfMain* w = startWith(102, false);
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    settle(10);
    viewer::ViewerWidget* v = w->PDFqmb()->AcroAVDoc->widget();
    ASSERT_NE(v, nullptr);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->fieldRect(QStringLiteral("Vorname")).center());
    ASSERT_NE(v->activeEditor(), nullptr);
    QTest::keyClicks(v->activeEditor(), QStringLiteral("Erika"));

    // The toolbar's buttons take no focus: the field's editor is still open
    // when the output starts.
    if (GetParam().pdf) {
        pdfInRealLoop(path(QStringLiteral("ausgabe.pdf")));
        w->Cmd(21)->click();
        ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
    } else {
        printInRealLoop();
        w->Cmd(10)->click();
        ASSERT_EQ(printedFiles().size(), 1);
    }
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));

    // The save question comes, and "Abbrechen" keeps the form with its entry.
    const qsizetype boxesBefore = prompt.shown().size();
    prompt.answer(platform::vbCancel);
    click(*w, 0);
    ASSERT_EQ(prompt.shown().size(), boxesBefore + 1) << "switching forms dropped the entry without asking";
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Formulardaten geändert"));
    EXPECT_EQ(w->CurrentFormID(), 102);
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputWhileTyping,
                         ::testing::Values(TypedCase {"PdfButton", true}, TypedCase {"PrintButton", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- paid or free over a sequence of shown documents -------------------------------------

// Whether an output books a copy belongs to the document shown when it starts,
// however that document came (the forms list, "Öffnen", the manual) and
// whatever was shown before it. Form 101 has copies, 102 is free, 103 is paid
// and was never bought, 105 carries the "Probedruck" mark.
struct ShownStep {
    enum Action { List,
                  Open,
                  OpenPdf,
                  Manual,
                  Close,
                  /// Form 105 from the list in a viewer that will not take its mark back.
                  ListRefusingTheMark } action;
    qint32 form;
    enum Outcome { Paid,
                   Free,
                   NotBought,
                   NoOutput,
                   /// The print is paid and leaves the mark owed: the PDF output after it is refused.
                   PaidThenMarkOwed } outcome;
};

struct ShownCase {
    const char* name;
    std::vector<ShownStep> steps;
};

using S = ShownStep;

const ShownCase kShownCases[] = {
    {"ListThenOpen_PaidFormWithCopies", {{S::List, 102, S::Free}, {S::Open, 101, S::Paid}}},
    {"ListThenOpen_PaidFormNeverBought", {{S::List, 102, S::Free}, {S::Open, 103, S::NotBought}}},
    {"ManualThenOpen_PaidFormNeverBought", {{S::Manual, 0, S::Free}, {S::Open, 103, S::NotBought}}},
    {"ManualThenOpen_PaidFormWithCopies", {{S::Manual, 0, S::Free}, {S::Open, 101, S::Paid}}},
    {"FreeThenPaidThenFree",
     {{S::List, 102, S::Free}, {S::Open, 101, S::Paid}, {S::OpenPdf, 0, S::Free}, {S::List, 101, S::Paid}, {S::List, 102, S::Free}}},
    {"PaidThenOwnFreeFormThenPaid", {{S::List, 101, S::Paid}, {S::Open, 102, S::Free}, {S::List, 101, S::Paid}}},
    {"CloseThenOpen", {{S::List, 102, S::Free}, {S::Close, 0, S::NoOutput}, {S::Open, 103, S::NotBought}}},
    {"CloseAfterPaidThenOpenFree", {{S::List, 101, S::Paid}, {S::Close, 0, S::NoOutput}, {S::Open, 102, S::Free}}},
    {"ReopenAfterTheMarkIsOwed",
     {{S::ListRefusingTheMark, 105, S::PaidThenMarkOwed}, {S::Open, 105, S::Paid}, {S::List, 102, S::Free}}},
    {"ManualAfterTheMarkIsOwed", {{S::ListRefusingTheMark, 105, S::PaidThenMarkOwed}, {S::Manual, 0, S::Free}}},
    {"ManualAfterClose", {{S::List, 101, S::Paid}, {S::Close, 0, S::NoOutput}, {S::Manual, 0, S::Free}}},
};

// The document's commands besides the outputs, in the order they are compared.
const QStringList kDocumentCommands = {"Cmd1", "Cmd3", "Cmd4", "Cmd5", "Cmd6",
                                       "Cmd7", "Cmd8", "Cmd19", "Cmd20", "txZoom",
                                       "msSaveDoc", "msSaveDocAs", "msCloseDoc", "mVergroessern", "mVerkleinern",
                                       "mStandardansicht", "mVollansicht", "mBeschreibung", "mFormularInfo",
                                       "mSaveDataAsTemplate"};

/// Which of them are on, as the buttons, the zoom box and the entries' keys find them.
QStringList documentCommandsOn(mdfMain& w)
{
    QStringList on;
    for (const QString& name : kDocumentCommands) {
        bool enabled = false;
        if (name.startsWith(QLatin1String("Cmd")))
            enabled = w.Cmd(name.mid(3).toInt())->isEnabled();
        else if (name == QLatin1String("txZoom"))
            enabled = w.txZoom()->isEnabled();
        else
            enabled = w.menuAction(name)->isEnabled();
        if (enabled)
            on << name;
    }
    return on;
}

/// What the window's rules say of them for the document a step shows.
/// `closed`: the user closed a document and no form or file was shown since
/// (the user-data button stays off); `fullViewer`: the viewer saves at all.
QStringList expectedDocumentCommands(ShownStep::Action action, bool closed, bool fullViewer)
{
    const bool nothing = action == ShownStep::Close;
    const bool manual = action == ShownStep::Manual;
    const bool form = !nothing && !manual && action != ShownStep::OpenPdf;
    // The manual saves nothing, nothing shown neither; a form or a file of the user's does.
    const bool saves = fullViewer && !nothing && !manual;
    QStringList on;
    if (!closed)
        on << QStringLiteral("Cmd1");
    if (!nothing)
        on << QStringList {"Cmd3", "Cmd4", "Cmd5", "Cmd6"};
    if (!manual)
        on << QStringLiteral("Cmd7");
    if (!nothing)
        on << QStringLiteral("Cmd8");
    // Opening beside a document follows its saving; with nothing to save, the viewer's.
    if (nothing || manual ? fullViewer : saves)
        on << QStringLiteral("Cmd19");
    if (saves)
        on << QStringLiteral("Cmd20");
    if (!nothing)
        on << QStringLiteral("txZoom");
    // "Speichern" needs a file of the user's: an own form of version 0 or more
    // has none (the button runs "Speichern unter").
    if (saves && action != ShownStep::Open)
        on << QStringLiteral("msSaveDoc");
    if (saves)
        on << QStringLiteral("msSaveDocAs");
    // The manual saves nothing but is closed like any document.
    if (saves || manual)
        on << QStringLiteral("msCloseDoc");
    if (!nothing)
        on << QStringList {"mVergroessern", "mVerkleinern", "mStandardansicht", "mVollansicht"};
    // The test forms have a description, no hint and may be changed.
    if (form)
        on << QStringList {"mBeschreibung", "mSaveDataAsTemplate"};
    return on;
}

class ShownDocuments : public PrintCommands, public ::testing::WithParamInterface<ShownCase> {
protected:
    void SetUp() override
    {
        PrintCommands::SetUp();
        writeForm(header(105), TestForms::Watermarked);
        QDir().mkpath(path(QStringLiteral("eigen")));
        for (qint32 form : {101, 102, 103, 105})
            writeForm(header(form, form == 102 ? 0 : 25000), form == 105 ? TestForms::Watermarked : TestForms::OnePage,
                      path(QStringLiteral("eigen/%1.fvf").arg(form)));
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, path(QStringLiteral("eigen/brief.pdf"))));
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QStringLiteral("/1.pdf")));
        for (const UserRecord& user : Users()) {
            if (user.UserID == kUser) {
                UserRecord changed = user;
                changed.FormCounters.Items = {copies(101, 9, 9), copies(105, 9, 9)};
                ASSERT_TRUE(modFileOperations::SaveUserData(changed, false));
            }
        }
    }

    void act(mdfMain& w, const ShownStep& step)
    {
        switch (step.action) {
        case ShownStep::List: showForm(w, step.form); break;
        case ShownStep::Open:
            picker.choose(path(QStringLiteral("eigen/%1.fvf").arg(step.form)));
            w.menuAction(QStringLiteral("msOpenDoc"))->trigger();
            break;
        case ShownStep::OpenPdf:
            picker.choose(path(QStringLiteral("eigen/brief.pdf")));
            w.menuAction(QStringLiteral("msOpenDoc"))->trigger();
            break;
        case ShownStep::Manual: w.menuAction(QStringLiteral("mHandbuch"))->trigger(); break;
        case ShownStep::Close: w.msCloseDoc_Click(); break;
        case ShownStep::ListRefusingTheMark:
            showForm(w, step.form);
            watchMark(&w, [](viewer::ViewerDocument& doc, int field) {
                if (doc.display(field) == viewer::Display::NoView)
                    doc.setDisplay(field, viewer::Display::Hidden);
            });
            break;
        }
    }

    /// What the print and PDF commands say for the document now shown: on for
    /// a free document (the manual too) and a paid form with copies, off for a
    /// form never bought.
    static QStringList expectedCommands(ShownStep::Outcome outcome)
    {
        return outcome == ShownStep::NotBought ? QStringList {} : kAllPrintCommands;
    }
};

TEST_P(ShownDocuments, AnOutputIsPaidExactlyWhenTheShownDocumentHasAPrice)
{
    mdfMain* w = startWith(0, false);
    ASSERT_NE(w, nullptr);
    qint32 copies101 = 9;
    qint32 copies105 = 9;
    int printed = 0;
    int step = 0;
    bool closed = false;
    const bool fullViewer = w->PDFqmb()->appIsAcrobat();
    for (const ShownStep& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        const qsizetype boxesBefore = prompt.texts().size();
        act(*w, s);
        ASSERT_EQ(prompt.texts().size(), boxesBefore) << prompt.texts().join(QLatin1Char('|')).toStdString();
        if (s.action == ShownStep::Close)
            closed = true;
        else if (s.action != ShownStep::Manual)
            closed = false;
        // The keys and buttons find what the menus show when they drop down.
        const std::string expected = expectedDocumentCommands(s.action, closed, fullViewer).join(' ').toStdString();
        EXPECT_EQ(documentCommandsOn(*w).join(' ').toStdString(), expected) << "before the menus dropped down";
        w->mDatei_Click();
        w->mFormular_Click();
        EXPECT_EQ(documentCommandsOn(*w).join(' ').toStdString(), expected) << "with the menus dropped down";
        if (s.outcome != ShownStep::NoOutput) {
            EXPECT_EQ(printCommandsOn(*w), expectedCommands(s.outcome));
        }
        // Only a stock form with a price is bought, whichever way it was opened.
        const bool buyable = s.outcome != ShownStep::Free && s.outcome != ShownStep::NoOutput;
        EXPECT_EQ(w->Cmd(ToolbarButton::Buy)->isEnabled(), buyable);
        EXPECT_EQ(w->menuAction(QStringLiteral("mBestellen"))->isEnabled(), buyable);

        // The outputs asked for directly (a shortcut reaches them whatever the
        // buttons show), each in its dialog's real loop when one opens.
        const qsizetype dialogsBefore = modal.shown().size();
        const QString pdf = path(QStringLiteral("ausgabe-%1.pdf").arg(step));
        const bool prints = s.outcome != ShownStep::NotBought && s.outcome != ShownStep::NoOutput;
        const bool pdfWritten = s.outcome == ShownStep::Paid || s.outcome == ShownStep::Free;
        if (prints)
            printInRealLoop();
        w->mDrucken_Click();
        if (s.outcome != ShownStep::NoOutput) {
            if (pdfWritten)
                pdfInRealLoop(pdf);
            w->msSavePDFAs_Click();
        }

        qint32& copies = s.form == 105 ? copies105 : copies101;
        if (s.outcome == ShownStep::Paid)
            copies -= 2;
        if (s.outcome == ShownStep::PaidThenMarkOwed)
            copies -= 1;
        if (prints)
            ++printed;
        QStringList boxes;
        if (s.outcome == ShownStep::NotBought)
            boxes = QStringList {kNotBought, kNotBought};
        if (s.outcome == ShownStep::PaidThenMarkOwed)
            boxes = QStringList {kMarkMissing};
        EXPECT_EQ(modal.shown().size(), dialogsBefore + (prints ? 1 : 0) + (pdfWritten ? 1 : 0));
        EXPECT_EQ(int(printedFiles().size()), printed);
        EXPECT_EQ(QFileInfo::exists(pdf), pdfWritten);
        EXPECT_EQ(copiesOnDisk(false, 101), copies101);
        EXPECT_EQ(copiesOnDisk(false, 105), copies105);
        EXPECT_EQ(prompt.texts().mid(boxesBefore), boxes);
        EXPECT_TRUE(OutputRecords::Load().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, ShownDocuments, ::testing::ValuesIn(kShownCases), fvtest::CaseName {});

} // namespace

} // namespace printing_test
