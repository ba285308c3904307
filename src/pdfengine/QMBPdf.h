#pragma once

#include "datastore/FormFileRecords.h"
#include "datastore/clsFVF.h"
#include "platform/BusyPointer.h"
#include "viewer/ViewerPoint.h"
#include "viewer/ViewerPrinting.h"
#include "viewer/ViewerRect.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class cCommonDialog;

namespace platform {
class PrintSystem;
} // namespace platform

namespace viewer {
class JsBridge;
class ViewerApp;
class ViewerAVDoc;
class ViewerDocument;
class ViewerPDDoc;
class ViewerPage;
class ViewerPageView;
} // namespace viewer

/// The PDF form engine: the one class through which the program drives the
/// viewer. It opens a plain PDF form or an own form file ".fvf" inside a
/// container widget of its owner, reads and writes form fields through the
/// document's JavaScript bridge, saves, prints and closes the document, and
/// reports progress and errors through its signals.
///
/// Every instance keeps its own viewer objects and document state: a
/// short-lived instance (manual window, PDF export, log writer) never touches
/// what the main window's instance has open. The print windows reach the main
/// instance's state through the main window.
///
/// Call `Initialize` once before any other member. Field, print and viewer
/// members work after a successful `docOpen`; without a document they return
/// their defaults (0, empty text, false, empty value) unless their comment says
/// otherwise. Errors meant for the user are reported only through `AcroError`
/// (number 80000 + code, German text); the engine shows no box for them. Its
/// document commands keep their own boxes: the save question of a close, and
/// a save that did not write the user's file (`SaveFailureText`).
///
/// Signals are raised synchronously on the UI thread; connect them directly
/// (the `bool&`/`qint32&` arguments are in/out).
class QMBPdf : public QObject {
    Q_OBJECT

public:
    explicit QMBPdf(QObject* parent = nullptr);
    ~QMBPdf() override;
    QMBPdf(const QMBPdf&) = delete;
    QMBPdf& operator=(const QMBPdf&) = delete;

    // --- engine state ------------------------------------------------------
    // Owned by this instance; empty, 0 or false until Initialize and docOpen
    // fill it. The main window and the print windows read it, and the print
    // windows write PrintAbortFlag and AcroPDPage.

    /// Viewer application; made by Initialize, kept until the instance ends.
    std::unique_ptr<viewer::ViewerApp> AcroApp;
    /// Document window; made by Initialize, every docOpen opens into it.
    std::unique_ptr<viewer::ViewerAVDoc> AcroAVDoc;
    /// Objects of the open document; taken after a successful open, released by appClose.
    std::shared_ptr<viewer::ViewerPDDoc> AcroPDDoc;
    std::shared_ptr<viewer::ViewerPageView> AcroPageView;
    /// The page the page-size routines and the print preview read (the first
    /// page after docPrintDialog; the print dialog may replace it).
    std::shared_ptr<viewer::ViewerPage> AcroPDPage;
    /// The document window's frame in the container.
    viewer::ViewerRect AcroFrameRect;
    /// The page size last read from AcroPDPage, in points.
    viewer::ViewerPoint AcroSizePoint;
    /// The JavaScript bridge; null in reader mode and without a document.
    std::shared_ptr<viewer::JsBridge> AcroJSO;
    /// Page count of the open document; 0 before an open and after close.
    qint32 PageCountCache = 0;
    /// True while the open document came from an own form file.
    bool IsFormFile = false;
    /// Set to abort a running print; tested after each copy.
    bool PrintAbortFlag = false;
    /// Number (80000 + code) and text of the last reported error.
    qint32 LastErrorNumber = 0;
    QString LastErrorText;
    /// Filter list of the open-file dialog ("description|pattern|...").
    QString OpenDialogFilter;
    /// Header and save data of the open own form file; emptied when a new
    /// document is about to open.
    FormFileHeader CurrentFormHeader;
    FormFileSaveInfo CurrentSaveInfo;
    /// True after a plain PDF or a form file without a price opened; kept after close.
    bool FreeFormFlag = false;
    /// Form number (absolute value) of the last own form file opened; kept after close.
    qint32 CurrentFormId = 0;

    // --- initialisation ------------------------------------------------------

    /// Keeps `pCont` as the container of the document window and creates the
    /// viewer objects. A viewer that cannot be created is reported as 81000
    /// (twice: with the repair hint, then alone); later members then fail
    /// silently. Call again after appClose before further use.
    void Initialize(QWidget* pCont);

    /// Makes the viewer objects; tests give one to have creation fail (null:
    /// no object).
    class ViewerFactory {
    public:
        virtual ~ViewerFactory() = default;
        virtual std::unique_ptr<viewer::ViewerAVDoc> createAVDoc() = 0;
        virtual std::unique_ptr<viewer::ViewerApp> createApp() = 0;
    };
    /// Installs a factory for every instance of the run; the caller keeps it
    /// alive while it is installed (null restores the real one).
    static void setViewerFactory(ViewerFactory* factory);

    // --- page size and navigation -------------------------------------------

    /// Width of AcroPDPage in millimetres; 0 before the first print dialog.
    double docGetPageWidthMm();
    /// Height of AcroPDPage in millimetres; 0 before the first print dialog.
    double docGetPageHeightMm();
    /// The value of docGetPageWidthMm (millimetres, as callers expect).
    double docGetPageWidthPoints();
    /// The value of docGetPageHeightMm (millimetres, like the width).
    double docGetPageHeightPoints();
    /// Page width and height of AcroPDPage in millimetres; 0 on failure.
    double PageWidthMm();
    double PageHeightMm();
    /// Zooms with a zoom type 0..5 at 100 %; other values do nothing. Throws
    /// platform::RuntimeError 91 without a page view.
    void docZoomType(qint32 ZoomType);
    qint32 docZoomType();
    void docZoom(qint32 lPercent);
    qint32 docZoom();
    qint32 docGetPageNum();
    void docGoBack();
    void docGoForward();
    void docGoFirstPage();
    void docGoLastPage();
    void docGoPageUp();
    void docGoPageDown();
    bool docPageGoto(qint32 PageNumber);

    // --- open, save, close ---------------------------------------------------

    /// Number of form fields.
    qint32 docNumFields();
    /// Why a save did not write the user's file.
    struct SaveFailure {
        /// The file the save was to write.
        QString target;
        /// The run-time error number of the write that failed (61 full,
        /// 75 read-only, 76 folder gone, ...); 0 when none was reported.
        int error = 0;
        /// A working step in the temp folder failed, not the target.
        bool inTempFolder = false;
    };
    /// The box's text for a save that did not happen: the file and the cause.
    static QString SaveFailureText(const SaveFailure& failure);

    /// Saves the open document as a PDF or, for an own form file, as an own
    /// form file with `sPassword`. An empty `sFileName` asks for the target.
    /// The target is replaced only by a completely written file; a target in
    /// the forms folder is refused (80130). A write that fails is told in a
    /// box that names the file and the cause (`SaveFailureText`). Only a
    /// saved document counts as unsaved no more. True when saved.
    bool docSave(const QString& sFileName, const QString& sPassword = QString());
    /// docSave to a given target without a box for a failed write: the caller
    /// tells the user, from `*failure` when given (a refused target in the
    /// forms folder is still reported, 80130).
    bool docSaveTo(const QString& target, const QString& sPassword, SaveFailure* failure = nullptr);
    /// Writes a copy of the open document to `target` (as docSaveTo does) and
    /// leaves the document as it was: its file name, its records and its
    /// unsaved changes, so closing it still asks. True when written; on a
    /// failure `*failure` (when given) says why, and nothing is shown.
    bool docSaveCopy(const QString& target, SaveFailure* failure = nullptr);
    /// Closes the open document, asking about unsaved changes unless
    /// `noSave` (and only when docShowModifiedWarning is set). With
    /// `SaveLastFilenameAt` the document's file name is written into that
    /// file first. False when the user or an AcroClosingStart handler kept
    /// the document open; true also when none was open.
    bool docClose(bool noSave, const QString& SaveLastFilenameAt = QString());
    /// Opens a plain PDF (".pdf") or an own form file (".fvf"), closing the
    /// open document once the new one is read (`ForceClose` closes without
    /// asking); a file that is missing, whose header or document does not
    /// read, or that is locked is reported and leaves the open document as it
    /// was. An empty `sFileName` asks for the file. `bUseFvPath` takes the
    /// name inside the forms folder; `bSpecial` reads the special layout. View
    /// mode and zoom type below 0 keep the defaults; `Invisible` leaves the
    /// container hidden. True when the document is open with its objects.
    bool docOpen(const QString& sFileName, qint32 ViewMode = 0, qint32 ZoomType = 0,
                 const QString& sDocPassword = QString(), bool bUseFvPath = false, bool bSpecial = false,
                 bool Invisible = false, bool ForceClose = false);
    /// The last docOpen was given up by the user while the new document was
    /// read (the progress window's "Abbrechen" or its closing): the document
    /// shown before is still shown as it was, and nothing was reported.
    bool docOpenCancelled() const { return OpenCancelled; }
    /// Whether docClose asks about unsaved changes; false until set.
    void docShowModifiedWarning(bool value);
    bool docShowModifiedWarning() const;

    // --- view mode, flags, information ---------------------------------------

    qint32 docViewMode();
    void docViewMode(qint32 ViewMode);
    /// Clears the change flags (mask 3); `Flag` is not used.
    void docClearFlags(qint32 Flag = 0);
    /// Clears the change flags (mask 9) of a loaded document; `Flag` is not used.
    void docClearFlagsAll(qint32 Flag = 0);
    qint32 docGetFlags();
    QString docGetInfo(const QString& Key);
    /// Change date of the open own form file.
    QDateTime templateChangedDate();
    /// Whether the open form works with viewer version VersionNr. Throws
    /// platform::RuntimeError 13 when the answer depends on a VersionNr that is no number.
    bool templateWorksWithVersion(const QString& VersionNr);
    qint32 templateVersionCompare(const QString& VersionNr);
    /// Whether the document has unsaved changes.
    bool docModified();
    /// Marks the open document as having unsaved changes (a reopened copy of
    /// a changed document must still ask before it is closed).
    void docSetModified();

    // --- printing --------------------------------------------------------------
    // Pages count from 0. A printer name switches the program's own printer
    // (startup/ProgramPrinter.h), never the system's default printer. Every
    // print run raises AcroPrintingStart, AcroPrintingCopy before each
    // printout, at most one AcroPrintingAborted, and exactly one
    // AcroPrintingFinished(paid prints used, printouts made) with what really
    // came out: the main window books paid copies from it. In a print dialog
    // run each printout also raises AcroPrintingStart and AcroPrintingCopy(1).
    // A printer switch that fails before the run raises nothing.

    /// Page count of the open document; 0 when it cannot be found.
    qint32 docGetNumPages();
    /// Pages nStart..nEnd (below 0: from the first, to the last page) through
    /// docPrintAll or docPrintParameters; their result. Raises their events once.
    qint32 docPrintPages(bool bReverse, qint32 nStart = -1, qint32 nEnd = -1, qint32 lCopies = 1,
                         const QString& sPrintingDevice = QString(), const QString& sPrintingDeviceEnd = QString());
    /// The whole document; 0 also when docPrintParameters fails.
    qint32 docPrintAll(bool bReverse, qint32 lCopies = 1, bool bSilent = false,
                       const QString& sPrintingDevice = QString(), const QString& sPrintingDeviceEnd = QString());
    /// Prints pages nStart..nEnd lCopies times, one print call per copy,
    /// stopping at the first failed call or an abort; -1 when the last print
    /// call succeeded, 0 when it failed or nothing was printed (reported as
    /// 80200 unless aborted). bUI, bPrintAsImage and bAnnotations are not used.
    /// Every copy is of the document open as the call starts (inside a print
    /// dialog run: the run's), and each goes to the print system only once
    /// every page of it is drawn whole (ViewerPrinting::Job::spoolFile).
    /// Printer names that are not blank are switched to and remembered for
    /// docPrintDialog. A printer that does not exist throws
    /// platform::RuntimeError: at the start before any event, at the end after
    /// the finished event.
    qint32 docPrintParameters(bool bUI, qint32 nStart, qint32 nEnd, qint32 lPsLevel, bool bSilent, bool bShrinkToFit,
                              bool bEmitHalftones, bool bPrintAsImage, bool bReverse, bool bAnnotations, qint32 lCopies,
                              const QString& sPrintingDevice, const QString& sPrintingDeviceEnd);
    /// Stops the running print after the printout under way and raises
    /// AcroPrintingAborted; a second call in the same run does nothing.
    void docPrintingAbort(const QString& sPrintingDeviceEnd = QString());
    /// Where printouts for a printer are handed over: `system` is the
    /// caller's and outlives the runs; null (the default): the system's own.
    void setPrintSystem(platform::PrintSystem* system) { m_printSystem = system; }
    /// Printouts made by the last print run.
    qint32 DocPrintCountInfo();
    /// Runs the print dialog on the main window's engine and its progress
    /// window; -2 aborted, 0 failed (reported as 80200), otherwise printed.
    /// MaximumOriginals 0 prints a free document: no paid print is used.
    /// Blank printer names take those remembered from an earlier print member.
    /// A printer that does not exist throws platform::RuntimeError before the
    /// dialog opens, with no event raised.
    /// The page count and the name (a form's name, else the file's) of what
    /// a print prints: inside a print dialog run the document the run took as
    /// it started, otherwise the open one.
    qint32 PrintRunPages();
    QString PrintRunName();
    qint32 docPrintDialog(qint32 MaximumOriginals, qint32 MaxCopies, qint32 lCopiesSelected, const QString& sInfoText,
                          const QString& sFormCaption, qint32 lFormHelpContextID, bool bFormWhatsThisHelp,
                          bool bFormWhatsThisButton, const QString& sPrintButtonCaption, bool bPrintButtonEnabled,
                          qint32 lPrintButtonHelpContextID, qint32 lPrintButtonWhatThisHelp, bool bCancelButtonEnabled,
                          qint32 lCancelButtonHelpContextID, qint32 lCancelButtonWhatThisHelp, bool bHelpButtonEnabled,
                          bool bHelpButtonVisible, qint32 lHelpButtonHelpContextID, qint32 lHelpButtonWhatThisHelp,
                          const QString& sPrintingDevice, const QString& sPrintingDeviceEnd);

    // --- fields ------------------------------------------------------------------
    // Numbers count from 0 in the document's field order; a number out of
    // range reports 80001 and gives the default.

    qint32 docGetNthFieldDisplay(qint32 n);
    void docSetNthFieldDisplay_Hidden(qint32 n);
    void docSetNthFieldDisplay_Visible(qint32 n);
    void docSetNthFieldDisplay_NoView(qint32 n);
    void docSetNthFieldDisplay_NoPrint(qint32 n);
    void docSetFieldDisplay(const QString& sFieldName, qint32 DisplayValue);
    /// What a display change by name came to. A form without the field is
    /// told apart from one whose field kept another state, so a caller can
    /// leave a mark the form does not have and act on one it could not set.
    enum class DisplayChange {
        Set,         ///< the field shows the state asked for
        NoSuchField, ///< the form has no field of that name: nothing to set
        NotSet,      ///< the field is there but kept another state (or could not be read back)
    };
    /// Set the display state through the form's "FunctionCall" field when the
    /// viewer does not take it directly, then read it back. Without a bridge
    /// a platform::RuntimeError reaches the caller.
    DisplayChange docSetFieldDisplay_Visible(const QString& sFieldName);
    DisplayChange docSetFieldDisplay_Hidden(const QString& sFieldName);
    DisplayChange docSetFieldDisplay_NoView(const QString& sFieldName);
    DisplayChange docSetFieldDisplay_NoPrint(const QString& sFieldName);
    void docSetFieldEditable(const QString& sFieldName, bool Value);
    void docSetFieldReadOnly(const QString& sFieldName, bool Value);
    /// Calls the form's QMBSetAction function.
    void docSetAction(const QString& ActionType, const QString& ActionCode, const QString& FieldType = QString(),
                      const QString& FieldName = QString());
    bool docGetNthFieldEditable(qint32 n);
    bool docGetFieldEditable(const QString& FieldName);
    bool docGetNthFieldHidden(qint32 n);
    bool docGetFieldHidden(const QString& FieldName);
    bool docGetNthFieldReadOnly(qint32 n);
    bool docGetFieldReadOnly(const QString& FieldName);
    QVariant docGetFieldValue(const QString& FieldName);
    QString docGetFieldValueStr(const QString& FieldName);
    /// Writes the value as text (numbers in the user's locale).
    void docSetFieldValue(const QString& FieldName, const QVariant& FieldValue);
    QVariant docGetNthFieldValue(qint32 n);
    QString docGetNthFieldValueStr(qint32 n);
    /// The form's last focused field; "*" when the form cannot tell.
    QString docGetLastFieldName();
    QString docGetFieldTypeStr(const QString& FieldName);
    QString docGetNthFieldTypeStr(qint32 n);
    void docSetNthFieldValue(qint32 n, const QVariant& Value);
    /// The automation type code of the field's value (0 empty, 3 integer, 5
    /// double, 8 text, 11 truth value).
    qint32 docGetFieldType(const QString& FieldName);
    QString docGetNthFieldName(qint32 n);
    void docSetFocus(const QString& FieldName);
    void docFlattenPagesAll();
    bool docFlattenEnabled();
    bool docPDFOutputEnabled();

    // --- viewer application --------------------------------------------------------

    /// Removes a viewer menu item and tool button; always an empty value.
    QVariant appMenuItemRemove(const QString& sItem);
    /// Closes the document without saving and shuts the viewer, unless an
    /// AcroTermintionStart handler cancels (false).
    bool appClose();
    /// Whether the bridge was obtained, so that fields can be written.
    bool docCanModify();
    /// "Acrobat " and the running viewer's version; empty when none runs.
    QString appAcroTypeStr();
    qint32 appLock(const QString& AppName);
    void appUnlock(const QString& AppName);
    QString appGetLanguage();
    bool appSetPreference(qint32 Preference, qint32 Value);
    QString appGetLanguageLong(qint32 Language);
    QString appGetExeVersionInformation();
    bool appIsReader();
    bool appIsAcrobat();
    bool appIsAcrobatOrReaderLoaded();
    void appStopAcrobat();

    // --- kind of the open document ---------------------------------------------------

    /// Builds OpenDialogFilter: own form files first when `TypeFVF`, else PDF first.
    void fvfSetOpenFilterType(bool TypeFVF);
    /// Sizes the document window to the container.
    void docMaximize();
    /// The full viewer runs and the open document is an own form file.
    bool fvfCanSave();
    bool docIsFVF() const;
    bool docIsPDF() const;
    /// Path of the open document (the own form file's path, not its working copy).
    QString docLastFileName() const;
    void docLastFileName(const QString& value);

    // --- form-data and template files ---------------------------------------------------

    qint32 DocWriteFieldsToFile(const QString& FileName, bool ShowBar = false, const QString& ShowBarText = QString());
    bool DocReadFieldsFromFile(const QString& FileName, bool ShowBar = false, const QString& ShowBarText = QString());
    bool DocTemplateSave(const QString& TemplateFilename, const QString& HeaderFilename, qint32 ID_Form,
                         qint32 VersionNumber, qint32 ID_Verlag, const QString& OverwriteQuestion = QString(),
                         bool ShowBar = false, const QString& UseFormDataFile = QString());
    void DocTemplateReadHeader(const QString& TemplateFilename, const QString& TemplateHeaderFilename);
    bool DocTemplateInsertData(const QString& TemplateFilename, bool ShowBar = false);

    // --- document properties --------------------------------------------------------------

    void appCalculate(bool value);
    bool appCalculate();
    /// Visibility of the container.
    bool DocVisible();
    void DocVisible(bool value);
    bool DocDelay();
    void DocDelay(bool value);
    /// A named document information entry ("title" or "1" ... "trapped" or
    /// "9"); all of them, one per line, for an empty name.
    QString DocInfo(const QString& InfoType);
    bool DocIsLoaded() const;

    /// Whether a path lies in the forms folder or below it (checked on
    /// resolved paths, so ".." and links do not hide it).
    static bool IsInFormsFolder(const QString& target);

Q_SIGNALS:
    void AcroError(qint32 lErrorNumber, const QString& sDescription);
    /// Never raised.
    void AcroInitialized();
    /// Before appClose shuts the viewer; a handler may set Cancel.
    void AcroTermintionStart(bool& Cancel);
    void AcroTerminated();
    /// docOpen: after the file checks, before the viewer opens the file.
    void AcroOpeningStart();
    /// docOpen succeeded: the file name without folder (the form name for an
    /// own form file), docCanModify, whether printing is offered (never),
    /// appAcroTypeStr.
    void AcroOpeningFinished(const QString& FileName, bool CanDataModify, bool CanPrint, const QString& AcrobatType);
    /// Before docClose closes the document; a handler may set Cancel.
    void AcroClosingStart(bool& Cancel);
    void AcroClosingFinished();
    void AcroPrintingStart();
    void AcroPrintingFinished(qint32& AmountOriginals, qint32& CountTotal);
    void AcroSavingStart(const QString& FileName);
    void AcroSavingFinished(const QString& sFileName, bool bResult);
    void AcroPrintingCopy(qint32 Copy);
    /// In a print dialog run, after each printout handed to the print
    /// system: the paid prints used so far (a paid print is used once its
    /// first printout went out), so the caller can keep its record of the
    /// output in flight up to date while the run goes on.
    void AcroPaidPrintsHanded(qint32 PaidPrints);
    /// In a print dialog run, right before a printout is handed to the print
    /// system: the paid prints used once it is through. Raised only for a
    /// printout that would use a paid print more. A handler that cannot let
    /// it go (its record not noted, or settled by another program) sets
    /// |mayGo| false: the printout is then not handed over and the run stops.
    void AcroPaidPrintHanding(qint32 PaidPrints, bool& mayGo);
    /// In a print dialog run, once its paid prints are chosen and before its
    /// first printout goes to the print system: the paid prints the run will
    /// use. A handler that cannot book them stops the run with
    /// docPrintingAbort(), and then nothing is printed.
    void AcroPaidPrintsBooking(qint32 PaidPrints);
    /// In a print dialog run with paid prints, before each printout is made:
    /// a handler that finds the run's paid prints no longer its own (another
    /// program settled them) stops the run with docPrintingAbort(), and the
    /// printout is not made.
    void AcroPaidPrintoutNext();
    void AcroPrintingAborted();
    /// Never raised.
    void AcroPrintingError(const QVariant& Value);
    /// Never raised.
    void AcroLoginStatusChanged(const QVariant& Value);
    /// Never raised.
    void AcroCanPrintChanged(const QVariant& Value);
    void AcroWriteDataStart(const QString& FileName);
    void AcroWriteDataFinished(const QString& FileName, qint32 FieldCount);
    void AcroWriteDataCount(qint32 Index, qint32 Count);
    void AcroReadDataStart(const QString& FileName, qint32 RecordCount);
    void AcroReadDataFinished(const QString& FileName, qint32 Applied, qint32 RecordCount);
    void AcroReadDataCount(qint32 Index, qint32 Count);

private:
    friend class QMBPdfTestAccess;

    /// Sets LastErrorNumber and LastErrorText from the error table and raises AcroError.
    void ReportAcroError(qint32 code, const QString& detail = QString());
    /// The table text of an error code; empty for a code outside the table.
    static QString AcroErrorText(qint32 code);

    /// The unsaved-changes question: 0 without a document or changes, else
    /// the box's answer (1 OK, 2 Cancel, 6 Yes, 7 No).
    qint32 AskSaveChanges(qint32 mode);
    /// 0 <= n < docNumFields, else reports 80001.
    bool CheckFieldNumber(qint32 n);
    DisplayChange SetFieldDisplayWithFallback(const QString& sFieldName, qint32 DisplayValue);
    void RememberPrinters(const QString& sPrintingDevice, const QString& sPrintingDeviceEnd);
    static QDateTime PdfDateToDate(const QString& text);
    void SetBusyPointer(bool busy);
    /// Deletes the decrypted working copy of an own form file, if any.
    void RemoveWorkingCopy();
    QString ShownDocumentName();

    // The steps of docOpen and docSave; each reports its own failures.
    struct OpenTarget {
        QString fileToShow;  ///< what the viewer opens (the working copy of a form file)
        QString displayName; ///< the name the events use
        QString named;       ///< what a failure's box names: the file as given, the form's name beside it
    };
    /// Reports that no file stands at `path`: nothing there is "not found"
    /// (80101), anything else (a pipe, a folder, a link) is named (82000).
    void ReportNoFileAt(const QString& path);
    void ResetDocumentState();
    bool AskFileToOpen(QString& fileName);
    bool PreparePdfFile(const QString& fileName, OpenTarget& target);
    bool PrepareFormFile(const QString& fileName, const QString& sDocPassword, bool bUseFvPath, bool bSpecial,
                         OpenTarget& target);
    /// Decrypts the open form file (LastFileName) into WorkingCopy; on a
    /// failure the copy stays empty and the viewer reports it. False (the
    /// user told) when the temp folder takes no file.
    bool MakeWorkingCopy(bool bSpecial);
    /// The next document, read while the shown one stays.
    struct ReadDocument {
        bool read = false; ///< false: the viewer opens the target itself
        bool cancelled = false;
        std::shared_ptr<viewer::ViewerDocument> document;
        QString error; ///< why the document could not be read
    };
    /// Reads `path` for the viewer; once that takes longer than a moment
    /// the progress window shows, whose "Abbrechen" gives the reading up.
    ReadDocument ReadForShowing(const QString& path);
    /// The records, names and working copy that the preparation of a
    /// document fills: docOpen prepares the next document beside the shown one.
    struct DocumentState {
        FormFileHeader header;
        FormFileSaveInfo saveInfo;
        QString lastFileName;
        QString openDialogFilter;
        bool isFormFile = false;
        bool freeForm = false;
        ScopedTempFile workingCopy {nullptr};
    };
    DocumentState TakeDocumentState();
    void PutDocumentState(DocumentState state);
    bool ShowOpenedDocument(const OpenTarget& target, const ReadDocument& read, qint32 ViewMode, qint32 ZoomType,
                            bool Invisible);
    bool AskSaveTarget(QString& target);
    /// A form file's records as a save starts with them and leaves them.
    struct SaveRecords {
        FormFileHeader header;
        FormFileSaveInfo info;
    };
    /// What a save writes, taken as it starts.
    struct SaveTaken {
        std::shared_ptr<viewer::ViewerPDDoc> document;
        bool formFile = false;
        SaveRecords records;
    };
    SaveTaken TakeForSaving() const;
    /// Writes what was taken to `target`; the document counts as saved (its
    /// flags cleared, its file and records the target's) only once the
    /// target is complete. `failure` says why not.
    bool SaveTakenTo(const SaveTaken& taken, const QString& target, const QString& sPassword, SaveFailure& failure);
    /// docSave; `told` says whether a failed write was told in its box.
    bool SaveAndTell(const QString& sFileName, const QString& sPassword, bool& told);
    bool SavePdfCopy(viewer::ViewerPDDoc* document, const QString& target, SaveFailure& failure);
    /// Writes `document` as a form file with `records` to target beside it
    /// and renames; `records` change only when the file is complete.
    bool SaveFormFile(viewer::ViewerPDDoc* document, SaveRecords& records, const QString& target,
                      const QString& sPassword, SaveFailure& failure);

    // --- instance state ---
    QPointer<QWidget> Container;
    std::unique_ptr<cCommonDialog> Dialog;
    bool IsLoaded = false;
    QString LastFileName;
    bool CanModify = false;
    bool ShowModifiedWarning = false;
    bool CanPrint = false;
    qint32 PrintCount = 0;
    QString PrinterToUse;
    QString PrinterToRestore;
    /// True while docPrintDialog runs: the progress window's single-copy
    /// calls then leave the finished event and the error report to it.
    bool DialogRunActive = false;
    /// AcroPrintingAborted was raised in the current run.
    bool AbortRaised = false;
    /// What a print dialog run prints, taken as it starts: a form shown,
    /// opened or closed meanwhile changes none of its printouts, pages or names.
    struct PrintRunTaken {
        std::shared_ptr<viewer::ViewerDocument> document;
        qint32 pages = 0;
        QString name;
        /// The name the print queue shows.
        QString title;
    };
    PrintRunTaken PrintRun;
    /// The open document, taken for a print.
    PrintRunTaken takePrintRun();
    /// One printout of `run`'s document, held whole in a spool of the run's
    /// temp folder before the hand-off; "Abbrechen" while its pages are drawn
    /// stops it with nothing handed off.
    viewer::ViewerPrinting::Outcome printTaken(const PrintRunTaken& run, qint32 first, qint32 last, bool shrinkToFit,
                                               bool reverse);
    /// Why the last printout did not come out whole; the print error's
    /// report says it.
    viewer::ViewerPrinting::Outcome m_lastPrintOutcome;
    /// The report's detail for m_lastPrintOutcome; empty when there is nothing to add.
    QString printFailureDetail() const;
    platform::PrintSystem* m_printSystem = nullptr;
    /// The decrypted PDF of an own form file being opened (private run
    /// folder); removed once the viewer holds the document's bytes.
    ScopedTempFile WorkingCopy{nullptr};
    /// A report of the preparation held back: an engine error (`code`,
    /// `detail`), or the box that the temp folder is full.
    struct HeldReport {
        qint32 code = 0;
        QString detail;
        bool tempFolderFull = false;
    };
    /// Set while docOpen prepares the next document before the shown one
    /// closes: the reports of the preparation wait here until it has closed.
    std::optional<std::vector<HeldReport>> HeldReports;
    /// Gives a held report now.
    void GiveReport(const HeldReport& report);
    bool OpenCancelled = false;
    /// Shown between SetBusyPointer(true) and SetBusyPointer(false).
    std::optional<platform::BusyPointer> BusyPointer;
};
