#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace platform {
class PrintSystem;
} // namespace platform

namespace viewer {

class ViewerDocument;

/// Printing of a document's pages: each page rendered at the printer's
/// resolution (at most `maxResolution()`) with the field values that print (fields
/// hidden or not printed are left out), one page per sheet.
namespace ViewerPrinting {

/// What a job tells its caller after each page is drawn: the caller lets its
/// window repaint and answers whether to go on. False ends the job as
/// Cancelled; with a spool nothing of it is handed over.
class PageProgress {
public:
    virtual ~PageProgress() = default;
    virtual bool goOn() = 0;
};

/// Pages of a print job, numbered from 0.
struct Job {
    /// First page; below 0 means the first page.
    int first = 0;
    /// Last page; below 0 or past the end means the last page.
    int last = -1;
    /// Pages that do not fit the paper are scaled down to fit it.
    bool shrinkToFit = true;
    bool reverse = false;
    /// -3 all pages of the range, -4 the even pages only, -5 the odd ones
    /// (counted from 1).
    int pageOption = -3;
    /// The name the print queue shows; empty: the document's file name.
    QString title;
    /// An existing file in the run's private temp folder, owned by the
    /// caller, where the pages wait before the hand-off. The print system
    /// takes whatever a begun job holds once it ends, and Qt's print engines
    /// here cannot withdraw it (`QPrinter::abort` answers false), so with a
    /// spool every page is drawn first, checked to be drawn whole and kept
    /// compressed; after the notice the pages are drawn from the spool into a
    /// PDF that is closed whole before anything leaves it: a job into a file
    /// is that file (written beside it, renamed over it once whole), a job
    /// for a printer a file of the run's beside the spool (`spoolFile` +
    /// ".pdf", removed after the hand-off), handed to `printSystem` as one
    /// job with the printer's options. A spool that does not read back whole,
    /// or a PDF the folder does not take, hands nothing over. Memory holds
    /// one page while drawing and a band of rows while handing off, whatever
    /// the number of pages. Empty: pages go to the printer (or the file) as
    /// they are drawn (a page not drawn whole ends the job, after the pages
    /// before it: `PartlyHanded`); never so for a job a notice waits for.
    QString spoolFile;
    /// Where a spooled job for a printer goes, owned by the caller; null: the
    /// system's print system.
    platform::PrintSystem* printSystem = nullptr;
    /// Told after each page is drawn (owned by the caller; null: the pages
    /// are drawn on end).
    PageProgress* betweenPages = nullptr;
};

/// Why a print job did not go out whole.
enum class Failure {
    None,
    /// An empty range, or no printer to print to (no default printer, a
    /// printer name that no installed printer has).
    NothingToPrint,
    /// A page the renderer did not draw whole (no memory for its picture, a
    /// picture smaller than the page, an allocation that failed).
    PageNotDrawn,
    /// The temp folder did not take the drawn pages (the spool, or the PDF
    /// a printer's job is handed over in).
    SpoolNotWritten,
    /// The notice before the hand-off held the job back.
    HeldBack,
    /// The spool did not read back whole: nothing of the job went to the
    /// print system or the file (`page`: the page, from 0, it stopped at).
    SpoolNotRead,
    /// The print system (or the output file) did not take the job: nothing
    /// of it went there (`detail`: the print system's words, if any).
    NotTaken,
    /// Part or all of the job may have reached the print system, which could
    /// not take it back. A job without a spool stopped part way (`page`: the
    /// page, from 0, at which it stopped); or a spooled job sent whole whose
    /// acceptance the print system never confirmed nor could withdraw (`page`
    /// -1, `detail`: its words). Never a job a notice waits for stopped part
    /// way: that one is drawn whole before it is handed over.
    PartlyHanded,
    /// The job's betweenPages said to stop (the user cancelled).
    Cancelled,
};

/// What became of a print job. True exactly when it went out whole.
struct Outcome {
    Failure failure = Failure::None;
    /// With PageNotDrawn: the page (from 0) that could not be drawn.
    int page = -1;
    /// The print system's own words of why it did not take the job.
    QString detail = QString();
    explicit operator bool() const { return failure == Failure::None; }
};

/// The printer that print jobs go to. Empty: the system's default printer.
/// A name that no installed printer has makes print() fail: a paid print
/// never goes silently to another printer.
void setPrinterName(const QString& name);
QString printerName();

/// Where print() finds the installed printers and the system's default one
/// (by name). Tests give one to have printers on a machine without any.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual QStringList available() const = 0;
    virtual QString systemDefault() const = 0;
};
/// The caller keeps `source` alive while it is set; null: the system's.
void setPrinterSource(const PrinterSource* source);

/// When not empty, print jobs write a PDF file at that path instead of
/// printing (tests and machines without a printer).
void setOutputFile(const QString& path);
QString outputFile();

/// The highest resolution pages are rendered at for printing (default 300
/// dpi; the printer's own resolution when lower). Lower is faster and coarser.
void setMaxResolution(int dpi);
int maxResolution();

/// Prints a job to the configured printer (see Outcome).
Outcome print(ViewerDocument& document, const Job& job);

/// Prints a job to a printer already set up by the caller.
Outcome printTo(ViewerDocument& document, const Job& job, QPrinter& printer);

/// Asked once per job with every page drawn whole and waiting in the job's
/// spool, right before the job goes to the print system. A paid print notes
/// there that its printout is on the way and answers whether it may still go:
/// false hands nothing over (HeldBack: nothing reaches the printer or the
/// output file). A job without a spool file hands nothing over while a
/// notice is set (SpoolNotWritten).
class HandOffNotice {
public:
    virtual ~HandOffNotice() = default;
    virtual bool mayHandOver() = 0;
};
/// The caller keeps `notice` alive while it is set; null (the default):
/// nothing is asked.
void setBeforeHandOff(HandOffNotice* notice);

/// The viewer's own print command: the print dialog (through the show-modal
/// seam), then all chosen pages.
bool printWithDialog(ViewerDocument& document, QWidget* parent);

/// How drawing a page for a print fails when a test asks it to.
enum class RenderFaultKind {
    /// No picture at all, as when the picture's memory cannot be had.
    NoImage,
    /// A picture of 1 × 1 pixels: the renderer gave the page up.
    Scrap,
    /// The allocation throws std::bad_alloc.
    OutOfMemory,
};

/// The run's printing settings (`platform::runObject<RunSettings>()`): what
/// the setters above keep, and the page whose drawing fails (tests).
struct RunSettings {
    QString printerName;
    QString outputFile;
    const PrinterSource* printers = nullptr;
    HandOffNotice* beforeHandOff = nullptr;
    int maxDpi = 300;
    /// Drawing this page (from 0) for a print fails as `faultKind` says,
    /// each time it is drawn; -1: no page.
    int faultPage = -1;
    RenderFaultKind faultKind = RenderFaultKind::NoImage;
};

} // namespace ViewerPrinting

} // namespace viewer
