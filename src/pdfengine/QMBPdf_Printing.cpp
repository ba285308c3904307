/*
 * Prints the loaded document copy by copy. Each copy is drawn whole into a temporary spool file
 * before the viewer's printing layer hands it to the print system, and the last outcome is turned
 * into German text for the user. docPrintParameters runs the copy loop, and docPrintPages and
 * docPrintAll map their arguments onto it. docPrintDialog wraps a modal frmPrint in a RunScope
 * that sets DialogRunActive and takes a PrintRun snapshot, so prints started inside the dialog use
 * that snapshot and leave the final report and the booking signal to the dialog. PrintAbortFlag,
 * AbortRaised and m_lastPrintOutcome are shared: docPrintingAbort raises the flag,
 * AbortBetweenPages reads it between pages, and printFailureDetail reads the stored outcome.
 */
#include "pdfengine/QMBPdf.h"

#include "pdfengine/frmPrint.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "startup/ProgramPrinter.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"
#include "viewer/ViewerPrinting.h"

#include <exception>

namespace {

// %1 is the 1-based page number, which printFailureDetail builds from the stored 0-based page plus
// one.
const QString kPrintPageNotDrawn = QStringLiteral(
    "Seite %1 konnte nicht vollständig gezeichnet werden, weil der Arbeitsspeicher nicht reichte. Von diesem "
    "Ausdruck wurde nichts an den Drucker übergeben. Bitte schließen Sie andere Programme und drucken Sie noch "
    "einmal.");
const QString kPrintNothingHandedOver = QStringLiteral("Von diesem Ausdruck wurde nichts an den Drucker übergeben.");
const QString kPrintNotTaken = QStringLiteral("Der Drucker hat den Ausdruck nicht angenommen. Von diesem Ausdruck "
                                              "wurde nichts an den Drucker übergeben.");
const QString kPrintSpoolNotRead = QStringLiteral(
    "Der Ausdruck konnte aus dem temporären Ordner nicht vollständig wieder gelesen werden. Von diesem Ausdruck wurde "
    "nichts an den Drucker übergeben.");
// %1 is the 1-based number of the first page that did not reach the printer.
const QString kPrintPartlyHanded = QStringLiteral(
    "Der Ausdruck konnte nicht vollständig an den Drucker übergeben werden, und das Drucksystem kann ihn nicht "
    "zurücknehmen: Die Seiten vor Seite %1 sind beim Drucker angekommen. Dieser Ausdruck gilt daher als gedruckt.");
const QString kPrintHandedUnconfirmed = QStringLiteral(
    "Der Ausdruck wurde vollständig an das Drucksystem übergeben, aber es hat ihn weder bestätigt noch "
    "zurückgenommen. Er kann noch gedruckt werden und gilt daher als gedruckt. Bitte sehen Sie am Drucker nach.");
// Wraps the print system's own words, which are appended after a blank line to the message they
// explain.
const QString kPrintSystemSays = QStringLiteral("Das Drucksystem meldet: %1");

// Lets the window's input run between the pages of a printout; the abort
// flag raised meanwhile stops it.
class AbortBetweenPages final : public viewer::ViewerPrinting::PageProgress {
public:
    // The flag's value is copied at construction, so only a change to true while this printout is
    // drawn stops it. Both references must outlive the object; printTaken keeps them on its stack
    // for the whole print call.
    AbortBetweenPages(const platform::RunGuard& drawing, const bool& abortFlag)
        : m_drawing(drawing)
        , m_abortFlag(abortFlag)
        , m_abortedBefore(abortFlag)
    {
    }

    // Called by the printing layer between pages, and returning false stops the printout. Events
    // run first so that a click can set the flag. Example: flag false at the start and set while
    // page 2 is drawn, so goOn returns false after page 2.
    bool goOn() override
    {
        m_drawing.letEventsRun();
        return m_abortedBefore || !m_abortFlag;
    }

private:
    const platform::RunGuard& m_drawing;
    const bool& m_abortFlag;
    // The flag as it stood when this printout began; when it was already true, goOn keeps
    // returning true.
    const bool m_abortedBefore;
};

} // namespace

// Every printout waits whole in the run's private temp folder before any of
// it goes to the print system: a page that cannot be drawn (memory), or a
// spool the folder does not take, ends it with nothing handed off.
viewer::ViewerPrinting::Outcome QMBPdf::printTaken(const PrintRunTaken& run, qint32 first, qint32 last,
                                                   bool shrinkToFit, bool reverse)
{
    // NothingToPrint yields an empty text in printFailureDetail, so no message names it.
    if (!run.document)
        return {viewer::ViewerPrinting::Failure::NothingToPrint};
    const ScopedTempFile spool;
    viewer::ViewerPrinting::Job job;
    job.first = first;
    job.last = last;
    job.shrinkToFit = shrinkToFit;
    job.reverse = reverse;
    job.title = run.title;
    job.spoolFile = spool.path();
    job.printSystem = m_printSystem;
    // An empty path means the temp folder gave no file; printFailureDetail reports this with the
    // temp folder's own failure text.
    if (job.spoolFile.isEmpty())
        return {viewer::ViewerPrinting::Failure::SpoolNotWritten};
    // "Abbrechen" clicked while this printout is drawn stops it before any of
    // it is handed off; one raised before it began ends the run after it, as
    // between copies.
    const platform::RunGuard drawing;
    // PrintAbortFlag is passed by reference, so an abort raised while pages are drawn is seen at
    // the next page boundary.
    AbortBetweenPages betweenPages(drawing, PrintAbortFlag);
    job.betweenPages = &betweenPages;
    return viewer::ViewerPrinting::print(*run.document, job);
}

// Snapshot of what a run prints: the document is null when no document window exists, and the
// title is then empty.
QMBPdf::PrintRunTaken QMBPdf::takePrintRun()
{
    PrintRunTaken run;
    run.document = AcroAVDoc ? AcroAVDoc->document() : nullptr;
    run.pages = docGetNumPages();
    run.name = ShownDocumentName();
    run.title = AcroAVDoc ? AcroAVDoc->jobTitle() : QString();
    return run;
}

// Maps the stored outcome to a user message; None, NothingToPrint, HeldBack and Cancelled give an
// empty string.
QString QMBPdf::printFailureDetail() const
{
    // Appends the print system's detail only when it has given some.
    const auto withPrintSystemsWords = [this](const QString& text) {
        const QString& words = m_lastPrintOutcome.detail;
        return words.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + kPrintSystemSays.arg(words);
    };
    using viewer::ViewerPrinting::Failure;
    switch (m_lastPrintOutcome.failure) {
    // The stored page is 0-based: page 4 gives "Seite 5".
    case Failure::PageNotDrawn: return kPrintPageNotDrawn.arg(m_lastPrintOutcome.page + 1);
    case Failure::SpoolNotWritten: return TempFolderFailureText() + QStringLiteral("\r\n\r\n") + kPrintNothingHandedOver;
    case Failure::NotTaken: return withPrintSystemsWords(kPrintNotTaken);
    case Failure::SpoolNotRead: return kPrintSpoolNotRead;
    case Failure::PartlyHanded:
        // A negative page means the whole printout reached the print system without confirmation;
        // otherwise page+1 names the first page not delivered.
        return m_lastPrintOutcome.page >= 0 ? kPrintPartlyHanded.arg(m_lastPrintOutcome.page + 1)
                                            : withPrintSystemsWords(kPrintHandedUnconfirmed);
    case Failure::None:
    case Failure::NothingToPrint:
    case Failure::HeldBack:
    case Failure::Cancelled: break;
    }
    return QString();
}

// Blank or whitespace-only names keep the previous value; names are stored trimmed and later read
// by docPrintDialog.
void QMBPdf::RememberPrinters(const QString& sPrintingDevice, const QString& sPrintingDeviceEnd)
{
    if (!sPrintingDevice.trimmed().isEmpty())
        PrinterToUse = sPrintingDevice.trimmed();
    if (!sPrintingDeviceEnd.trimmed().isEmpty())
        PrinterToRestore = sPrintingDeviceEnd.trimmed();
}

qint32 QMBPdf::DocPrintCountInfo()
{
    return PrintCount;
}

// Only nStart, nEnd, bShrinkToFit, bReverse, lCopies and the two printer names are read. Returns
// -1 when the last copy attempted came out and 0 otherwise. The first caught exception is rethrown
// only after the printer is restored and the copies are booked.
qint32 QMBPdf::docPrintParameters(bool, qint32 nStart, qint32 nEnd, qint32, bool, bool bShrinkToFit, bool, bool,
                                  bool bReverse, bool, qint32 lCopies,
                                  const QString& sPrintingDevice, const QString& sPrintingDeviceEnd)
{
    RememberPrinters(sPrintingDevice, sPrintingDeviceEnd);
    // Every copy is of the document the run took as it started, whatever a
    // handler of its events shows meanwhile (another form, none); inside a
    // print dialog run that is the dialog's.
    const PrintRunTaken run = DialogRunActive ? PrintRun : takePrintRun();
    // Clamps the range to the snapshot: on a 3-page document, start -1 becomes 0 and end 10
    // becomes 2.
    if (nStart < 0)
        nStart = 0;
    if (nEnd > run.pages - 1)
        nEnd = run.pages - 1;
    // A printer that does not exist fails here, before anything is printed.
    if (!sPrintingDevice.isEmpty())
        ProgramPrinter::SetDefaultPrinter(sPrintingDevice);

    // Outside a dialog each call is a run of its own and starts with a clean abort state and
    // outcome; inside a dialog, RunScope cleared them once for the whole dialog.
    if (!DialogRunActive) {
        AbortRaised = false;
        m_lastPrintOutcome = {};
    }
    Q_EMIT AcroPrintingStart();
    PrintAbortFlag = false;

    qint32 ok = 0;
    qint32 made = 0;
    std::exception_ptr failure;
    // Stops at the first copy that fails or at a raised abort. Example: lCopies 3 and copy 2
    // fails, so made is 1, ok is 0 and the result is 0.
    for (qint32 copy = 1; copy <= lCopies; ++copy) {
        Q_EMIT AcroPrintingCopy(copy);
        try {
            m_lastPrintOutcome = printTaken(run, nStart, nEnd, bShrinkToFit, bReverse);
            // The outcome's boolean test decides whether this copy counts as printed.
            ok = m_lastPrintOutcome ? -1 : 0;
            if (m_lastPrintOutcome.failure == viewer::ViewerPrinting::Failure::PartlyHanded) {
                // Part of it is on paper and cannot be taken back: it counts as
                // printed (a paid print is booked), and the run stops here with
                // the user told why.
                ok = -1;
                // The raised flag ends the loop after this copy and makes later docPrintingAbort
                // calls return at once.
                PrintAbortFlag = true;
                ReportAcroError(200, printFailureDetail());
            }
        } catch (const std::exception&) {
            // The exception is kept rather than thrown so that the printer restore and the booking
            // below still happen.
            ok = 0;
            failure = std::current_exception();
        }
        if (ok != 0)
            ++made;
        if (PrintAbortFlag || ok == 0)
            break;
    }
    // With no copies asked for, the result is 0 and made stays 0.
    const qint32 result = lCopies < 1 ? 0 : (ok != 0 ? -1 : 0);
    // Inside the print dialog's run the dialog reports once for the whole run.
    if (result == 0 && !PrintAbortFlag && !failure && !DialogRunActive)
        ReportAcroError(200, printFailureDetail());
    // Read back through DocPrintCountInfo.
    PrintCount = made;

    // The printer is restored even after a failure; an error here is rethrown only when no earlier
    // one is pending.
    if (!sPrintingDeviceEnd.isEmpty()) {
        try {
            ProgramPrinter::SetDefaultPrinter(sPrintingDeviceEnd);
        } catch (const std::exception&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // What really came out is booked: one paid print once any printout came out.
    if (!DialogRunActive) {
        // One original once anything came out, plus the number of copies made: two copies give (1,
        // 2), none give (0, 0).
        qint32 originals = made > 0 ? 1 : 0;
        qint32 count = made;
        Q_EMIT AcroPrintingFinished(originals, count);
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

// Negative bounds mean "from the first page" or "to the last page"; nEnd is clamped first, so an
// end past the last page becomes the last page.
qint32 QMBPdf::docPrintPages(bool bReverse, qint32 nStart, qint32 nEnd, qint32 lCopies,
                             const QString& sPrintingDevice, const QString& sPrintingDeviceEnd)
{
    const qint32 lastPage = docGetNumPages() - 1;
    if (nEnd > lastPage)
        nEnd = lastPage;
    // Both bounds open prints everything through docPrintAll, which turns exceptions into 0.
    if (nStart < 0 && nEnd < 0)
        return docPrintAll(bReverse, lCopies, false, sPrintingDevice, sPrintingDeviceEnd);
    if (nStart < 0)
        return docPrintParameters(false, -1, nEnd, 2, false, true, false, false, bReverse, true, lCopies,
                                  sPrintingDevice, sPrintingDeviceEnd);
    if (nEnd < 0)
        return docPrintParameters(false, nStart, -1, 2, true, true, false, false, bReverse, true, lCopies,
                                  sPrintingDevice, sPrintingDeviceEnd);
    return docPrintParameters(false, nStart, nEnd, 2, false, true, false, false, bReverse, false, lCopies,
                              sPrintingDevice, sPrintingDeviceEnd);
}

// Any std::exception from printing becomes a result of 0, so callers of this path never see it
// thrown.
qint32 QMBPdf::docPrintAll(bool bReverse, qint32 lCopies, bool bSilent, const QString& sPrintingDevice,
                           const QString& sPrintingDeviceEnd)
{
    try {
        return docPrintParameters(false, -1, -1, 2, bSilent, true, false, false, bReverse, true, lCopies,
                                  sPrintingDevice, sPrintingDeviceEnd);
    } catch (const std::exception&) {
        return 0;
    }
}

// Form files show their header's form name; otherwise the PDF's file name, with errors logged and
// an empty name returned.
QString QMBPdf::ShownDocumentName()
{
    if (IsFormFile)
        return CurrentFormHeader.FormName;
    try {
        return AcroPDDoc ? AcroPDDoc->GetFileName() : QString();
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
        return QString();
    }
}

// During a dialog run this answers from the snapshot, so it matches what the dialog prints.
qint32 QMBPdf::PrintRunPages()
{
    return DialogRunActive ? PrintRun.pages : docGetNumPages();
}

QString QMBPdf::PrintRunName()
{
    return DialogRunActive ? PrintRun.name : ShownDocumentName();
}

// Only the first call while the flag is down acts. It stores the restore printer, raises the flag,
// restores the default printer and emits AcroPrintingAborted at most once per run. All errors are
// logged, never thrown.
void QMBPdf::docPrintingAbort(const QString& sPrintingDeviceEnd)
{
    try {
        RememberPrinters(QString(), sPrintingDeviceEnd);
        if (PrintAbortFlag)
            return;
        PrintAbortFlag = true;
        if (!sPrintingDeviceEnd.trimmed().isEmpty()) {
            try {
                ProgramPrinter::SetDefaultPrinter(sPrintingDeviceEnd.trimmed());
            } catch (const std::exception& e) {
                platform::logCaught(e, Q_FUNC_INFO);
            }
        }
        if (!AbortRaised) {
            AbortRaised = true;
            Q_EMIT AcroPrintingAborted();
        }
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// Returns the dialog's Errors() value; -2 is handled as an abort and 0 as a failure reported from
// the last stored outcome.
qint32 QMBPdf::docPrintDialog(qint32 MaximumOriginals, qint32 MaxCopies, qint32 lCopiesSelected,
                              const QString& sInfoText, const QString& sFormCaption, qint32 lFormHelpContextID,
                              bool, bool bFormWhatsThisButton, const QString& sPrintButtonCaption,
                              bool bPrintButtonEnabled, qint32 lPrintButtonHelpContextID,
                              qint32 lPrintButtonWhatThisHelp, bool bCancelButtonEnabled,
                              qint32 lCancelButtonHelpContextID, qint32 lCancelButtonWhatThisHelp,
                              bool bHelpButtonEnabled, bool bHelpButtonVisible, qint32 lHelpButtonHelpContextID,
                              qint32 lHelpButtonWhatThisHelp, const QString& sPrintingDevice,
                              const QString& sPrintingDeviceEnd)
{
    RememberPrinters(sPrintingDevice, sPrintingDeviceEnd);
    // Reset before anything can throw, so a failing printer switch below leaves the count at 0.
    PrintCount = 0;
    QString info = sInfoText;
    if (IsFormFile && docGetNumPages() > 1)
        info += QStringLiteral("\r\nAuch beim Drucken eines Teils eines Formulars wird der Bestand der gekauften "
                               "Formulare um ein ganzes Formular reduziert.");

    // The destructor clears DialogRunActive and the snapshot on every exit, including the
    // exception a missing printer throws before the dialog opens.
    struct RunScope {
        QMBPdf& engine;
        explicit RunScope(QMBPdf& e) : engine(e)
        {
            engine.DialogRunActive = true;
            engine.AbortRaised = false;
            engine.PrintRun = engine.takePrintRun();
            engine.m_lastPrintOutcome = {};
        }
        ~RunScope()
        {
            engine.DialogRunActive = false;
            engine.PrintRun = {};
        }
    } scope(*this);

    auto dialog = std::make_unique<frmPrint>();
    try {
        // Page 0 and the window frame are fetched for the dialog; a failure here is logged and the
        // dialog still opens.
        if (AcroPDDoc)
            AcroPDPage = AcroPDDoc->AcquirePage(0);
        if (AcroAVDoc)
            AcroFrameRect = AcroAVDoc->GetFrame();
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // A printer that does not exist ends here, before the run begins.
    if (!PrinterToUse.isEmpty())
        ProgramPrinter::SetDefaultPrinter(PrinterToUse);

    Q_EMIT AcroPrintingStart();
    // Offers pages 1 to the snapshot's page count and at least one copy.
    dialog->PrintRange(1, PrintRun.pages, MaximumOriginals, MaxCopies < 1 ? 1 : MaxCopies, lCopiesSelected, info,
                       sFormCaption, lFormHelpContextID, bFormWhatsThisButton, sPrintButtonCaption,
                       bPrintButtonEnabled, lPrintButtonHelpContextID, lPrintButtonWhatThisHelp,
                       bCancelButtonEnabled, lCancelButtonHelpContextID, lCancelButtonWhatThisHelp,
                       bHelpButtonEnabled, bHelpButtonVisible, lHelpButtonHelpContextID, lHelpButtonWhatThisHelp);
    dialog->ShowModal();

    const qint32 result = dialog->Errors();
    PrintCount = dialog->DocPrintCountInfo();
    qint32 originals = dialog->DocPrintOriginalsInfo();
    qint32 count = PrintCount;
    if (result == -2) {
        if (!AbortRaised) {
            AbortRaised = true;
            Q_EMIT AcroPrintingAborted();
        }
    } else if (result == 0) {
        ReportAcroError(200, printFailureDetail());
    }

    // The dialog is destroyed before the printer is restored and the finished signal goes out.
    dialog.reset();
    try {
        if (!PrinterToRestore.isEmpty())
            ProgramPrinter::SetDefaultPrinter(PrinterToRestore);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Booking uses the dialog's own counts, even after an abort.
    Q_EMIT AcroPrintingFinished(originals, count);
    return result;
}
