// Opening, saving and closing documents, and the own form file ".fvf".
#include "pdfengine/QMBPdf.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/FileErrors.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "pdfengine/DocumentFolders.h"
#include "pdfengine/Logging.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "startup/cCommonDialog.h"
#include "viewer/JsBridge.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPageView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <cstdlib>
#include <utility>

#include <sys/stat.h>

namespace {

const QString kFvf = QStringLiteral("fvf");
const QString& kFormsFolder = ProductFolders::Forms;
const QString kNotSaved = QStringLiteral("Die Datei wurde nicht gespeichert");
const QString kNotSavedTitle = QStringLiteral("Hinweis");
const QString kNotSavedBoxTitle = QStringLiteral("Nicht gespeichert");
const QString kEntriesKept = QStringLiteral("Ihre Eingaben sind nicht verloren: Sie stehen weiter im geöffneten "
                                            "Formular und gelten als nicht gespeichert.");
const QString kChangedTitle = QStringLiteral("Formulardaten geändert");
// An open that ends within this shows no progress window.
constexpr int kQuietOpenMs = 400;
const QString kOpeningText = QStringLiteral("Formular wird geöffnet …");
const QString kReaderCannotSave = QStringLiteral(
    "Um Speichern zu können benötigen Sie den PDF-Viewer as Vollversion.");
const QString kNoDocumentThere = QStringLiteral("An dieser Stelle steht kein Dokument, sondern %1.");

// What a failure's box names: the file as the user gave it, the form's name
// beside it where its header told one (a damaged copy of a form must not
// read as the blank form being broken).
QString namingTheFile(const QString& file, const QString& formName)
{
    return formName.trimmed().isEmpty() ? file : file + QStringLiteral(" – Formular „") + formName + QStringLiteral("“");
}

// Blank as the system means it: nothing but spaces.
bool isBlank(const QString& text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QString joinLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n\r\n"));
}

// The path the file system would reach: symbolic links and ".." resolved in
// the part that exists, the rest cleaned. A final symbolic link (also one
// that points nowhere yet) is followed, since writing it writes its target.
QString resolvedPath(QString path)
{
    for (int depth = 0; depth < 16; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    if (QFileInfo(path).isRelative())
        path = QDir::currentPath() + QLatin1Char('/') + path;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype n = parts.size(); n >= 0; --n) {
        const QString prefix = QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/'));
        const QString canonical = QFileInfo(prefix).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        const QString rest = parts.mid(n).join(QLatin1Char('/'));
        return QDir::cleanPath(rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest);
    }
    return QDir::cleanPath(path);
}

// A temp file for one step of a save; none can be made: 75.
ScopedTempFile newSaveStep()
{
    ScopedTempFile file;
    if (file.path().isEmpty())
        throw platform::RuntimeError(platform::Err::PathFileAccess, QStringLiteral("Pfad/Datei-Zugriffsfehler"));
    return file;
}

void writeHeaderBlock(const QString& path, const FormFileHeader& header, const FormFileSaveInfo& saveInfo)
{
    platform::AtomicFile file(path);
    if (!file.open())
        throw platform::RuntimeError(platform::Err::PathFileAccess, QStringLiteral("Pfad/Datei-Zugriffsfehler"));
    BinaryRecord::Writer out(file);
    FormFileRecords::write(out, header);
    FormFileRecords::write(out, saveInfo);
    if (!out.ok())
        throw platform::RuntimeError(out.error(), QStringLiteral("Schreibfehler"));
    if (!file.commit())
        throw platform::RuntimeError(platform::Err::PathFileAccess, QStringLiteral("Pfad/Datei-Zugriffsfehler"));
}

} // namespace

// --- kind of the open document ----------------------------------------------

void QMBPdf::fvfSetOpenFilterType(bool TypeFVF)
{
    if (TypeFVF) {
        OpenDialogFilter = ProgramName + QStringLiteral("-Formular *.") + kFvf + QStringLiteral("|*.") + kFvf
                           + QStringLiteral("|PDF-Formular *.pdf") + QStringLiteral("|*.pdf");
    } else {
        OpenDialogFilter = QStringLiteral("PDF-Formular *.pdf") + QStringLiteral("|*.pdf|") + ProgramName
                           + QStringLiteral("-Formular *.") + kFvf + QStringLiteral("|*.") + kFvf;
    }
}

bool QMBPdf::fvfCanSave()
{
    return appIsAcrobat() && IsFormFile;
}

bool QMBPdf::docIsFVF() const
{
    return IsFormFile;
}

bool QMBPdf::docIsPDF() const
{
    return !IsFormFile;
}

QString QMBPdf::docLastFileName() const
{
    return LastFileName;
}

void QMBPdf::docLastFileName(const QString& value)
{
    LastFileName = value;
}

void QMBPdf::docShowModifiedWarning(bool value)
{
    ShowModifiedWarning = value;
}

bool QMBPdf::docShowModifiedWarning() const
{
    return ShowModifiedWarning;
}

// --- helpers -------------------------------------------------------------------

void QMBPdf::SetBusyPointer(bool busy)
{
    if (busy == BusyPointer.has_value())
        return;
    if (busy)
        BusyPointer.emplace();
    else
        BusyPointer.reset();
}

void QMBPdf::RemoveWorkingCopy()
{
    WorkingCopy.remove();
}

bool QMBPdf::IsInFormsFolder(const QString& target)
{
    const QString folder = resolvedPath(platform::joinPath(DataPath, kFormsFolder)).toLower();
    const QString file = resolvedPath(target).toLower();
    return file == folder || file.startsWith(folder + QLatin1Char('/'));
}

// --- open -----------------------------------------------------------------------

void QMBPdf::GiveReport(const HeldReport& report)
{
    if (report.tempFolderFull)
        platform::MsgBox(TempFolderFailureText(), platform::vbExclamation, ProgramName);
    else
        ReportAcroError(report.code, report.detail);
}

bool QMBPdf::docOpen(const QString& sFileName, qint32 ViewMode, qint32 ZoomType, const QString& sDocPassword,
                     bool bUseFvPath, bool bSpecial, bool Invisible, bool ForceClose)
{
    const platform::RunGuard run;
    run.letEventsRun();
    // The file is chosen before the shown document closes: a cancelled choice
    // leaves that document as it was.
    if (isBlank(OpenDialogFilter))
        fvfSetOpenFilterType(true);
    QString fileName = sFileName;
    OpenCancelled = false;
    if (isBlank(fileName) && !AskFileToOpen(fileName))
        return false;

    // The next document is prepared and read while the shown one stays, so
    // that an open given up while it is read leaves that one as it was. What
    // the preparation would report waits until the shown document has
    // closed, as it did when the preparation came after the close.
    DocumentState shown = TakeDocumentState();
    HeldReports.emplace();
    OpenTarget target;
    bool prepared = false;
    try {
        prepared = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
            ? PreparePdfFile(fileName, target)
            : PrepareFormFile(fileName, sDocPassword, bUseFvPath, bSpecial, target);
    } catch (const platform::RuntimeError&) {
        HeldReports.reset();
        TakeDocumentState();
        PutDocumentState(std::move(shown));
        SetBusyPointer(false);
        throw;
    }
    std::vector<HeldReport> reports = std::move(*HeldReports);
    HeldReports.reset();
    DocumentState next = TakeDocumentState();
    PutDocumentState(std::move(shown));
    const ReadDocument read = prepared ? ReadForShowing(target.fileToShow) : ReadDocument();
    if (read.cancelled) {
        SetBusyPointer(false);
        OpenCancelled = true;
        qCInfo(lcPdfEngine).noquote() << "opening given up:" << fileName;
        return false;
    }
    // A next document that cannot be prepared (missing, its header unreadable,
    // locked) is reported while the shown one stays as it is: closing it would
    // leave the window naming a form it no longer holds.
    if (!prepared) {
        for (const HeldReport& report : reports)
            GiveReport(report);
        next.workingCopy.remove();
        SetBusyPointer(false);
        return false;
    }
    // A next document that cannot be read (a damaged form) is reported while
    // the shown one stays with its changes: closing it first would ask the
    // user to give them up for a switch that cannot happen.
    if (read.read && !read.document) {
        for (const HeldReport& report : reports)
            GiveReport(report);
        next.workingCopy.remove();
        qCInfo(lcPdfEngine).noquote() << "not opened:" << read.error;
        // Only a password the document needs is a reason the user can act on.
        const bool password = read.error == viewer::ViewerDocument::passwordProtectedText();
        ReportAcroError(100, password ? target.named + QStringLiteral("\r\n") + read.error : target.named);
        SetBusyPointer(false);
        return false;
    }

    if (!docClose(ForceClose, QString())) {
        SetBusyPointer(false);
        return false;
    }
    ResetDocumentState();
    PutDocumentState(std::move(next));
    for (const HeldReport& report : reports)
        GiveReport(report);
    // A document that did not open leaves nothing of its header behind for
    // the window to show as open.
    if (!ShowOpenedDocument(target, read, ViewMode, ZoomType, Invisible)) {
        if (!IsLoaded) {
            CurrentFormHeader = FormFileHeader();
            CurrentSaveInfo = FormFileSaveInfo();
        }
        return false;
    }
    return true;
}

QMBPdf::DocumentState QMBPdf::TakeDocumentState()
{
    DocumentState state;
    state.header = std::exchange(CurrentFormHeader, FormFileHeader());
    state.saveInfo = std::exchange(CurrentSaveInfo, FormFileSaveInfo());
    state.lastFileName = std::exchange(LastFileName, QString());
    state.openDialogFilter = OpenDialogFilter;
    state.isFormFile = std::exchange(IsFormFile, false);
    state.freeForm = FreeFormFlag;
    state.workingCopy = std::move(WorkingCopy);
    WorkingCopy = ScopedTempFile(nullptr);
    return state;
}

void QMBPdf::PutDocumentState(DocumentState state)
{
    CurrentFormHeader = std::move(state.header);
    CurrentSaveInfo = std::move(state.saveInfo);
    LastFileName = std::move(state.lastFileName);
    OpenDialogFilter = std::move(state.openDialogFilter);
    IsFormFile = state.isFormFile;
    FreeFormFlag = state.freeForm;
    WorkingCopy = std::move(state.workingCopy);
}

QMBPdf::ReadDocument QMBPdf::ReadForShowing(const QString& path)
{
    ReadDocument out;
    if (!AcroAVDoc || !Container)
        return out;
    out.read = true;
    const platform::RunGuard run;
    QElapsedTimer clock;
    clock.start();
    viewer::ViewerDocument::Opening opening(path);
    if (!opening.waitLoaded(kQuietOpenMs - static_cast<int>(clock.elapsed()))) {
        frmTemplateRunning progress(Container->window());
        progress.lblInfo->setText(kOpeningText);
        // How far the rendering library's load is, nothing tells: a busy bar.
        progress.pgBar->setRange(0, 0);
        progress.showOnTop();
        progress.offerCancel([&opening] { opening.cancel(); });
        while (!opening.cancelled() && !opening.waitLoaded(0))
            run.waitForEvents(15);
        progress.offerCancel({});
        progress.close();
    }
    if (opening.cancelled()) {
        out.cancelled = true;
        return out;
    }
    out.document = opening.finish(&out.error);
    return out;
}

void QMBPdf::ResetDocumentState()
{
    CurrentFormHeader = FormFileHeader();
    CurrentSaveInfo = FormFileSaveInfo();
    LastFileName.clear();
    IsFormFile = false;
    CanModify = false;
    if (Container)
        Container->hide();
    if (isBlank(OpenDialogFilter))
        fvfSetOpenFilterType(true);
}

bool QMBPdf::AskFileToOpen(QString& fileName)
{
    if (!Dialog)
        Dialog = std::make_unique<cCommonDialog>();
    cCommonDialog::OpenFileArgs args;
    args.DlgTitle = QStringLiteral("Formular öffnen");
    args.Filter = OpenDialogFilter;
    args.FilterIndex = 1;
    args.FileMustExist = true;
    args.MultiSelect = false;
    args.ReadOnly = false;
    args.HideReadOnly = false;
    args.Flags = 6;
    args.InitDir = DocumentFolders::openFolder();
    bool chosen = false;
    try {
        chosen = Dialog->VBGetOpenFileName(args);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (!chosen || args.FileName.isEmpty()) {
        SetBusyPointer(false);
        if (Container && !IsLoaded)
            Container->hide();
        return false;
    }
    fileName = args.FileName;
    DocumentFolders::noteChosen(fileName);
    return true;
}

void QMBPdf::ReportNoFileAt(const QString& path)
{
    struct stat st {};
    const QString kind
        = platform::SafeFile::statEntry(path, &st) ? platform::SafeFile::kindInWords(st.st_mode) : QString();
    if (kind.isEmpty())
        ReportAcroError(101, path);
    else
        ReportAcroError(2000, path + QStringLiteral("\r\n") + kNoDocumentThere.arg(kind));
}

bool QMBPdf::PreparePdfFile(const QString& fileName, OpenTarget& target)
{
    FreeFormFlag = true;
    target.fileToShow = fileName;
    fvfSetOpenFilterType(false);
    if (!FVF().FileExists(fileName)) {
        ReportNoFileAt(fileName);
        SetBusyPointer(false);
        return false;
    }
    LastFileName = fileName;
    target.displayName = QFileInfo(fileName).fileName();
    target.named = namingTheFile(fileName, QString());
    return true;
}

bool QMBPdf::PrepareFormFile(const QString& fileName, const QString& sDocPassword, bool bUseFvPath, bool bSpecial,
                             OpenTarget& target)
{
    if (!fileName.endsWith(QStringLiteral(".") + kFvf, Qt::CaseInsensitive)) {
        ReportAcroError(150);
        SetBusyPointer(false);
        return false;
    }
    fvfSetOpenFilterType(true);
    const QString formPath = bUseFvPath ? platform::joinPath(DataPath, kFormsFolder, fileName) : fileName;

    // A missing file is reported as missing; reading its header first would
    // only fail with a less telling error.
    if (!FVF().FileExists(formPath)) {
        ReportNoFileAt(formPath);
        SetBusyPointer(false);
        return false;
    }
    try {
        CurrentFormHeader = modFileOperations::ReadFormHeader(formPath, bSpecial, &CurrentSaveInfo);
    } catch (const platform::RuntimeError&) {
        // An unreadable header cannot lead to a readable document.
        CurrentFormHeader = FormFileHeader();
        CurrentSaveInfo = FormFileSaveInfo();
        ReportAcroError(100, formPath);
        SetBusyPointer(false);
        return false;
    }
    if (!CurrentSaveInfo.Password.isEmpty())
        CurrentSaveInfo.Password = FVF().DecryptString(CurrentSaveInfo.Password, CipherKeys::PasswordKey());
    // No caller asks the user for a password, so a mismatch is only reported.
    if (sDocPassword != CurrentSaveInfo.Password)
        ReportAcroError(150, formPath);

    if (!bSpecial && CurrentFormHeader.Locked != 0) {
        ReportAcroError(2001);
        SetBusyPointer(false);
        return false;
    }

    SetBusyPointer(true);
    LastFileName = formPath;
    if (!MakeWorkingCopy(bSpecial)) {
        LastFileName.clear();
        SetBusyPointer(false);
        return false;
    }
    target.fileToShow = WorkingCopy.path();
    target.displayName = CurrentFormHeader.FormName;
    target.named = namingTheFile(formPath, CurrentFormHeader.FormName);
    IsFormFile = true;
    return true;
}

bool QMBPdf::MakeWorkingCopy(bool bSpecial)
{
    WorkingCopy = ScopedTempFile();
    const QString working = WorkingCopy.path();
    const QString inner = working + QStringLiteral("1");
    try {
        if (bSpecial) {
            const QString payload = modFileOperations::DecryptFormFile(LastFileName);
            if (!payload.isEmpty()) {
                FVF().ExtractFile(payload, working, 2);
                FVF().TempFileListAdd(working);
                FVF().TempFileListRemoveFile(payload);
            }
        } else {
            FVF().ExtractFile(LastFileName, working, 2);
            CipherErrors::check(FVF().Decrypt(working, inner, CipherKeys::FileKey()), working,
                                QStringLiteral("docOpen"));
            FVF().ExtractFile(inner, working, 2);
            // Extracting takes the target off the list; the copy must stay on it.
            FVF().TempFileListAdd(working);
            QFile::remove(inner);
            FreeFormFlag = (CurrentFormHeader.Price == 0);
        }
    } catch (const platform::RuntimeError& error) {
        // What was extracted so far is no document; the viewer is told so later.
        qCWarning(lcPdfEngine).noquote() << "Formulardatei nicht lesbar:" << LastFileName << "Fehler" << error.number();
        QFile::remove(inner);
        QFile::remove(working);
        // A full temp folder is no fault of the form or the viewer: the user
        // learns where to make room, as at the start.
        if (error.number() == platform::Err::DiskFull || !TempFolderWritable()) {
            const HeldReport report {0, QString(), true};
            if (HeldReports)
                HeldReports->push_back(report);
            else
                GiveReport(report);
            return false;
        }
    }
    return true;
}

bool QMBPdf::ShowOpenedDocument(const OpenTarget& target, const ReadDocument& read, qint32 ViewMode, qint32 ZoomType,
                                bool Invisible)
{
    const platform::RunGuard run;
    Q_EMIT AcroOpeningStart();
    appLock(modFileOperationsPart2::configText(ConfigItem::ProgramName, ProgramName));
    PageCountCache = 0;

    IsLoaded = false;
    try {
        if (AcroAVDoc && read.read)
            IsLoaded = AcroAVDoc->ShowInWindowEx(read.document, read.error, Container, 2, 1, 0, 7, 5, 50) != 0;
        else if (AcroAVDoc)
            IsLoaded = AcroAVDoc->OpenInWindowEx(target.fileToShow, Container, 2, 1, 0, 7, 5, 50, 0, 0) != 0;
    } catch (const std::exception&) {
        IsLoaded = false;
    }

    if (!IsLoaded) {
        LastFileName.clear();
        IsFormFile = false;
        RemoveWorkingCopy();
        // The viewer says why when it knows (a document that needs a password).
        const QString reason = AcroAVDoc ? AcroAVDoc->lastOpenReason() : QString();
        ReportAcroError(100, reason.isEmpty() ? target.named : target.named + QStringLiteral("\r\n") + reason);
        SetBusyPointer(false);
        return false;
    }

    // The print queue names the form, not the work file shown.
    AcroAVDoc->setJobTitle(target.displayName);
    // The viewer holds the document's bytes: the decrypted form need not
    // lie in the temp folder, where it could be copied and opened as a plain
    // PDF, while the form is shown.
    if (IsFormFile)
        RemoveWorkingCopy();
    bool result = false;
    run.letEventsRun();
    AcroPDDoc = AcroAVDoc->GetPDDoc();
    AcroFrameRect = AcroAVDoc->GetFrame();
    docClearFlagsAll();
    if (!AcroPDDoc) {
        ReportAcroError(1001, QStringLiteral("(%1)").arg(91));
        SetBusyPointer(false);
    } else {
        AcroPageView = AcroAVDoc->GetAVPageView();
        PageCountCache = docGetNumPages();
        AcroJSO = AcroPDDoc->GetJSObject();
        // The reader offers no bridge, so its documents cannot be changed through it.
        CanModify = AcroJSO != nullptr;
        result = true;
    }

    try {
        docZoomType(2);
        if (ViewMode >= 0)
            docViewMode(ViewMode);
        if (ZoomType >= 0)
            docZoomType(ZoomType);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (IsFormFile) {
        CurrentFormId = std::abs(CurrentFormHeader.FormId);
        try {
            docViewMode(7);
        } catch (const std::exception& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
    docClearFlagsAll();
    SetBusyPointer(false);
    if (Container && !Invisible)
        Container->show();
    Q_EMIT AcroOpeningFinished(target.displayName, CanModify, CanPrint, appAcroTypeStr());
    return result;
}

// --- save -----------------------------------------------------------------------

QString QMBPdf::SaveFailureText(const SaveFailure& failure)
{
    // A working step that failed leaves the target untouched: what has to
    // change is the temp folder, and the user is told which one.
    const QString cause = failure.inTempFolder ? TempFolderFailureText()
        : failure.error != 0                   ? FileErrors::notWrittenCause(failure.error)
                                               : QStringLiteral("Das Dokument konnte nicht geschrieben werden.");
    return kNotSaved + QStringLiteral(":\r\n\r\n") + QDir::toNativeSeparators(failure.target)
        + QStringLiteral("\r\n\r\n") + cause + QStringLiteral("\r\n\r\n") + kEntriesKept;
}

bool QMBPdf::docSave(const QString& sFileName, const QString& sPassword)
{
    bool told = false;
    return SaveAndTell(sFileName, sPassword, told);
}

bool QMBPdf::SaveAndTell(const QString& sFileName, const QString& sPassword, bool& told)
{
    told = false;
    // The save writes the document open as it starts, with that document's
    // records: another one opened meanwhile (the dialog's loop runs events)
    // is neither written nor renamed.
    const SaveTaken taken = TakeForSaving();
    QString target = sFileName;
    if (isBlank(target) && !AskSaveTarget(target))
        return false;
    SaveFailure failure;
    if (SaveTakenTo(taken, target, sPassword, failure))
        return true;
    if (!failure.target.isEmpty()) {
        platform::MsgBox(SaveFailureText(failure), platform::vbExclamation, kNotSavedBoxTitle);
        told = true;
    }
    return false;
}

bool QMBPdf::docSaveTo(const QString& target, const QString& sPassword, SaveFailure* failure)
{
    SaveFailure why;
    const bool saved = !isBlank(target) && SaveTakenTo(TakeForSaving(), target, sPassword, why);
    if (failure)
        *failure = why;
    return saved;
}

QMBPdf::SaveTaken QMBPdf::TakeForSaving() const
{
    return SaveTaken {AcroPDDoc, IsFormFile, SaveRecords {CurrentFormHeader, CurrentSaveInfo}};
}

bool QMBPdf::SaveTakenTo(const SaveTaken& taken, const QString& target, const QString& sPassword,
                         SaveFailure& failure)
{
    if (IsInFormsFolder(target)) {
        ReportAcroError(130);
        return false;
    }

    SaveRecords records = taken.records;
    Q_EMIT AcroSavingStart(target);
    const bool ok = taken.formFile ? SaveFormFile(taken.document.get(), records, target, sPassword, failure)
                                   : SavePdfCopy(taken.document.get(), target, failure);
    Q_EMIT AcroSavingFinished(target, ok);
    if (!ok) {
        failure.target = target;
        qCWarning(lcPdfEngine).noquote() << "not saved:" << target << "error" << failure.error
                                         << (failure.inTempFolder ? "(temp folder)" : "");
        return false;
    }
    if (AcroPDDoc != taken.document) {
        qCInfo(lcPdfEngine) << "another document was opened while one was saved; its name and records stay its own";
        return true;
    }
    // Only now does the user's file hold the entries: a PDF too is the file
    // it was saved as, with nothing left unsaved, so the next "Speichern"
    // goes there and a switch asks nothing.
    docClearFlagsAll();
    LastFileName = target;
    if (taken.formFile) {
        CurrentFormHeader = records.header;
        CurrentSaveInfo = records.info;
    }
    return true;
}

bool QMBPdf::docSaveCopy(const QString& target, SaveFailure* failure)
{
    if (isBlank(target))
        return false;
    const QString lastFile = LastFileName;
    const FormFileHeader header = CurrentFormHeader;
    const FormFileSaveInfo saveInfo = CurrentSaveInfo;
    bool changed = false;
    try {
        changed = docModified();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    bool saved = false;
    try {
        saved = docSaveTo(target, QString(), failure);
    } catch (const platform::RuntimeError&) {
        saved = false;
    }
    LastFileName = lastFile;
    CurrentFormHeader = header;
    CurrentSaveInfo = saveInfo;
    if (changed)
        docSetModified();
    return saved;
}

bool QMBPdf::AskSaveTarget(QString& target)
{
    if (!Dialog)
        Dialog = std::make_unique<cCommonDialog>();
    cCommonDialog::SaveFileArgs args;
    args.FilterIndex = 1;
    args.OverwritePrompt = true;
    if (IsFormFile) {
        args.DlgTitle = ProgramName + QStringLiteral("-Formular speichern");
        args.Filter = ProgramName + QStringLiteral("-Formular *.fvf|*.fvf");
        args.DefaultExt = QStringLiteral("*.fvf");
        args.Flags = 8;
    } else {
        args.DlgTitle = QStringLiteral("PDF-Formular speichern");
        args.Filter = QStringLiteral("PDF-Formular *.pdf|*.pdf");
        args.DefaultExt = QStringLiteral("*.pdf");
        args.Flags = 6;
    }
    args.InitDir = DocumentFolders::saveFolder();
    args.FileName = DocumentFolders::proposal(LastFileName, CurrentFormHeader.FormName,
                                              IsFormFile ? kFvf : QStringLiteral("pdf"));
    bool chosen = false;
    try {
        chosen = Dialog->VBGetSaveFileName(args);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (!chosen || args.FileName.isEmpty())
        return false;
    target = args.FileName;
    DocumentFolders::noteChosen(target);
    return true;
}

bool QMBPdf::SavePdfCopy(viewer::ViewerPDDoc* document, const QString& target, SaveFailure& failure)
{
    try {
        return document && document->Save(35, target, &failure.error) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool QMBPdf::SaveFormFile(viewer::ViewerPDDoc* document, SaveRecords& records, const QString& target,
                          const QString& sPassword, SaveFailure& failure)
{
    // Every step before the last writes the temp folder; only the last one
    // writes the user's file.
    failure.inTempFolder = true;
    try {
        const ScopedTempFile pdf = newSaveStep();
        const ScopedTempFile headerBlock = newSaveStep();
        const ScopedTempFile inner = newSaveStep();
        const ScopedTempFile encrypted = newSaveStep();
        if (!document) {
            failure.inTempFolder = false;
            return false;
        }
        if (document->Save(35, pdf.path(), &failure.error) == 0) {
            // Nothing written at all is the document's failure, not the folder's.
            failure.inTempFolder = failure.error != 0;
            return false;
        }
        // The records change only once the file is written, so a failed
        // save leaves nothing counted that is not on disk.
        FormFileHeader header = records.header;
        FormFileSaveInfo info = records.info;
        info.Password = sPassword;
        info.SavedAt = BinaryRecord::toOleDate(platform::now());
        if (info.CreatedAt == 0)
            info.CreatedAt = info.SavedAt;
        info.SavedFormId = header.FormId;
        info.SavedPublisherId = header.PublisherId;
        info.SavedVersion = header.Version;
        info.SaveCount += 1;
        header.Version = -std::abs(header.Version);
        header.ArticleInfo.clear();
        if (!info.Password.isEmpty())
            info.Password = FVF().EncryptString(info.Password, CipherKeys::PasswordKey());

        writeHeaderBlock(headerBlock.path(), header, info);
        FVF().CombineFiles(headerBlock.path(), pdf.path(), inner.path());
        if (FVF().Encrypt(inner.path(), encrypted.path(), CipherKeys::FileKey()) != 0)
            throw platform::RuntimeError(platform::Err::PathFileAccess, QStringLiteral("Verschlüsselung"));
        // Written beside the target and renamed over it when complete.
        failure.inTempFolder = false;
        FVF().CombineFiles(headerBlock.path(), encrypted.path(), target);

        records = {header, info};
        return true;
    } catch (const platform::RuntimeError& e) {
        failure.error = e.number();
        return false;
    }
}

// --- close ----------------------------------------------------------------------

qint32 QMBPdf::AskSaveChanges(qint32 mode)
{
    if (!IsLoaded)
        return 0;
    if (!AcroPDDoc) {
        if (!IsFormFile)
            return platform::vbNo;
        return platform::MsgBox(
            joinLines({QStringLiteral("Im PDF-Viewer im Lesemodus können möglicherweise vorgenommene Änderungen "
                                      "nicht gespeichert werden"),
                       QStringLiteral("Änderungen gehen beim Öffnen eines neuen Formulars verloren."),
                       QStringLiteral("Die möglicherweise vorgenommenen Änderungen der PDF-Datei können mit dem "
                                      "PDF-Viewer im Lesemodus nicht gespeichert werden. ")
                           + kReaderCannotSave,
                       QStringLiteral("Möchten Sie fortfahren und dieses Formular verwerfen?")}),
            platform::vbOKCancel | platform::vbQuestion, kChangedTitle);
    }
    if (!docModified())
        return 0;

    const bool reset = (mode == 1);
    if (CanModify) {
        QString second;
        if (!IsFormFile) {
            second = reset ? QStringLiteral("Die Änderungen gehen beim Zurücksetzen des Formulars verloren. Möchten "
                                            "Sie die PDF-Datei speichern?")
                           : QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren. "
                                            "Möchten Sie die PDF-Datei speichern?");
        } else {
            second = reset ? QStringLiteral("Die Änderungen gehen beim Zurücksetzen des Formulars verloren. Möchten "
                                            "Sie das Formular speichern?")
                           : QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren. "
                                            "Möchten Sie das Formular speichern?");
        }
        return platform::MsgBox(joinLines({QStringLiteral("Diese Formular wurde geändert."), second}),
                                platform::vbYesNoCancel | platform::vbQuestion, kChangedTitle);
    }

    const QString lost = reset ? QStringLiteral("Die Änderungen gehen beim Zurücksetzen des Formulars verloren.")
                               : QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren.");
    const QString cannot = IsFormFile ? QStringLiteral("Die Ferrovant-Datei kann mit dem PDF-Viewer im Lesemodus "
                                                       "nicht gespeichert werden. ")
                                      : QStringLiteral("Die vorgenommenen Änderungen der PDF-Datei können mit dem "
                                                       "PDF-Viewer im Lesemodus nicht gespeichert werden. ");
    return platform::MsgBox(joinLines({QStringLiteral("Dieses Formular wurde geändert."), lost,
                                       cannot + kReaderCannotSave, QStringLiteral("Möchten Sie fortfahren?")}),
                            platform::vbOKCancel | platform::vbQuestion, kChangedTitle);
}

bool QMBPdf::docClose(bool noSave, const QString& SaveLastFilenameAt)
{
    if (!IsLoaded)
        return true;

    if (!isBlank(SaveLastFilenameAt)) {
        const QString name = AcroPDDoc ? AcroPDDoc->GetFileName() : QString();
        platform::AtomicFile::writeAll(SaveLastFilenameAt, BinaryRecord::toAnsi(name) + "\r\n");
    }

    if (!noSave && ShowModifiedWarning) {
        switch (AskSaveChanges(0)) {
        case 0:
        case platform::vbOK:
        case platform::vbNo:
            break;
        case platform::vbYes: {
            bool told = false;
            if (!SaveAndTell(QString(), QString(), told)) {
                if (!IsFormFile) {
                    // A write that failed has named its file and cause already.
                    if (!told)
                        platform::MsgBox(kNotSaved, platform::vbOKOnly | platform::vbInformation, kNotSavedTitle);
                    if (AcroApp)
                        AcroApp->Lock(modFileOperationsPart2::configText(ConfigItem::ProgramName, ProgramName));
                }
                return false;
            }
            break;
        }
        default:
            return false;
        }
    }

    bool cancel = false;
    Q_EMIT AcroClosingStart(cancel);
    if (cancel) {
        platform::MsgBox(kNotSaved, platform::vbOKOnly | platform::vbInformation, kNotSavedTitle);
        return false;
    }

    if (Container)
        Container->hide();
    try {
        if (AcroAVDoc)
            AcroAVDoc->Close(noSave ? -1 : 0);
        if (AcroApp)
            AcroApp->Lock(modFileOperationsPart2::configText(ConfigItem::ProgramName, ProgramName));
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    IsFormFile = false;
    PageCountCache = 0;
    IsLoaded = false;
    RemoveWorkingCopy();
    Q_EMIT AcroClosingFinished();
    return true;
}
