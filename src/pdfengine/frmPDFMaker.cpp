/*
 * Turns the form open in the main window's engine into a flattened PDF from a modal dialog, and
 * logs a paid output. The save button checks that the engine can flatten and asks for a target
 * until its name does not end in "fvf". Export saves the document to a temporary copy, flattens
 * the engine's pages, writes the PDF only when no field is left and m_beforeOutput allows it, then
 * reopens the copy under the user's own name, header and save info. When the copy cannot be
 * reopened, or another document took the window meanwhile, KeepCopy keeps the user's entries.
 */
#include "pdfengine/frmPDFMaker.h"

#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "pdfengine/DocumentFolders.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/Logging.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmPrint.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "startup/cCommonDialog.h"
#include "startup/modLog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The window's texts.
const QString kCaption = QStringLiteral("Als PDF speichern");
const QString kLabel1 = QStringLiteral(
    "Erstellen Sie eine PDF-Datei. Sie können diese PDF-Datei beliebig oft drucken. Für das Erstellen der "
    "PDF-Datei wird ein Formular von Ihrem Bestand abgezogen, als hätten Sie ein Original gedruckt.");
// Shown for paid and free documents alike: setPaid swaps only the first label and the save
// button's caption and tip.
const QString kLabel2 = QStringLiteral("Ihre Formularvorlage können Sie anschließend weiter bearbeiten.");
const QString kSaveCaption = QStringLiteral("Kostenplfichtiges Original");
const QString kSaveTip = QStringLiteral("PDF-Datei als Original");
// A free document's output deducts nothing: the paid texts would tell the
// user otherwise.
const QString kFreeLabel1 = QStringLiteral(
    "Erstellen Sie eine PDF-Datei. Sie können diese PDF-Datei beliebig oft drucken. Für dieses Formular wird "
    "nichts von Ihrem Bestand abgezogen.");
const QString kFreeSaveCaption = QStringLiteral("PDF-Datei speichern");
const QString kFreeSaveTip = QStringLiteral("PDF-Datei speichern, ohne Abbuchung");
const QString kAbortCaption = QStringLiteral("Abbrechen");
const QString kDialogTitle = QStringLiteral("Als PDF-Datei speichern unter ...");
const QString kDialogFilter = QStringLiteral("PDF-Datei *.pdf|*.pdf");
const QString kDialogExt = QStringLiteral("*.pdf");
const QString kWrongSuffixTitle = QStringLiteral("Fehlerhafte Dateiendung");
const QString kWrongSuffix = QStringLiteral("Diese Datei kann nicht als FVF-Datei gespeichert werden");
const QString kCancelled = QStringLiteral("Speichern der PDF-Datei abgebrochen.");
const QString kChecking = QStringLiteral("Formular wird überprüft ...");
const QString kMaking = QStringLiteral("PDF-Datei wird erzeugt ...");
const QString kSaving = QStringLiteral("PDF-Datei wird gespeichert ...");
const QString kReopening = QStringLiteral("Formular wird zur weiteren Bearbeitung bereit gestellt ...");
// Shown only when Export returns false and m_beforeOutput did not refuse the target.
const QString kNotMade = QStringLiteral("Die PDF-Datei konnte nicht erzeugt werden. Es wurde nichts abgebucht.");

// Hide read-only, overwrite prompt.
constexpr qint32 kDialogFlags = 6;

} // namespace

frmPDFMaker::frmPDFMaker(QWidget* parent)
    : QDialog(parent)
    , m_label1(new QLabel(kLabel1, this))
    , m_label2(new QLabel(kLabel2, this))
    , m_info(new QLabel(this))
    , m_image(new QLabel(this))
    , m_savePdf(new QPushButton(kSaveCaption, this))
    , m_abort(new QPushButton(kAbortCaption, this))
{
    setObjectName(QStringLiteral("frmPDFMaker"));
    setWindowTitle(kCaption);
    setModal(true);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_info->setObjectName(QStringLiteral("lblinfo"));
    m_image->setObjectName(QStringLiteral("Image1"));
    m_savePdf->setObjectName(QStringLiteral("cmdSavePDF"));
    m_abort->setObjectName(QStringLiteral("cmdAbort"));
    m_label1->setWordWrap(true);
    m_label2->setWordWrap(true);
    m_savePdf->setToolTip(kSaveTip);
    m_savePdf->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_image->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(48, 48));
    m_image->setAlignment(Qt::AlignTop);
    // With auto-default off on both buttons, Enter in the dialog presses neither.
    m_savePdf->setAutoDefault(false);
    m_abort->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_label1);
    texts->addWidget(m_label2);
    auto* top = new QHBoxLayout;
    top->addWidget(m_image);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_savePdf);
    buttons->addWidget(m_abort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_info);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(m_savePdf, &QPushButton::clicked, this, [this] { cmdSavePDF_Click(); });
    connect(m_abort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
}

frmPDFMaker::~frmPDFMaker() = default;

void frmPDFMaker::ShowModal()
{
    platform::execModal(*this);
}

bool frmPDFMaker::IsOwnFormName(const QString& fileName)
{
    // Compares the last three characters case-insensitively, with no dot required: "Brief.FVF" and
    // "Datenfvf" both match, while an empty or two-character name never does.
    return fileName.size() >= 3 && fileName.right(3).toLower() == QStringLiteral("fvf");
}

void frmPDFMaker::setPaid(bool paid)
{
    // m_paid later decides in Export whether a written PDF is logged as an output.
    m_paid = paid;
    m_label1->setText(paid ? kLabel1 : kFreeLabel1);
    m_savePdf->setText(paid ? kSaveCaption : kFreeSaveCaption);
    m_savePdf->setToolTip(paid ? kSaveTip : kFreeSaveTip);
}

void frmPDFMaker::cmdAbort_Click()
{
    // m_aborted stays set until a later Export succeeds.
    m_aborted = true;
    hide();
}

void frmPDFMaker::reject()
{
    // While Export runs, Escape does nothing; the writing flag is reset when Export returns.
    if (!m_writing)
        QDialog::reject();
}

void frmPDFMaker::closeEvent(QCloseEvent* event)
{
    // The window's close button is ignored while writing, for the same reason as reject.
    if (m_writing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmPDFMaker::SetStatus(const QString& text)
{
    // letEventsRun lets the new text paint; events handled there can also open another document in
    // the main window, which is why Export checks stillOwn after each status change.
    const platform::RunGuard run;
    m_info->setText(text);
    run.letEventsRun();
}

void frmPDFMaker::EnableButtons(bool enabled)
{
    m_savePdf->setEnabled(enabled);
    m_abort->setEnabled(enabled);
}

void frmPDFMaker::cmdSavePDF_Click()
{
    m_info->clear();
    EnableButtons(false);

    // A missing engine or an engine error leaves flattenEnabled false, and the dialog then hides
    // without a message.
    QMBPdf* engine = MainWindow::formEngine().PDFqmb();
    bool flattenEnabled = false;
    try {
        flattenEnabled = engine && engine->docFlattenEnabled();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (!flattenEnabled) {
        hide();
        return;
    }

    cCommonDialog dialog;
    QString proposal = DocumentFolders::proposal(engine->docLastFileName(), engine->CurrentFormHeader.FormName,
                                                 QStringLiteral("pdf"));
    QString chosen;
    // Asks again after each name ending in "fvf", proposing that rejected name so the user can
    // edit it; any other name, an empty one included, ends the loop.
    for (;;) {
        cCommonDialog::SaveFileArgs args;
        args.FileName = FVF().ChangeFileSuffix(proposal, QStringLiteral("pdf"));
        args.InitDir = DocumentFolders::saveFolder();
        args.OverwritePrompt = true;
        args.Filter = kDialogFilter;
        args.FilterIndex = 1;
        args.DlgTitle = kDialogTitle;
        args.DefaultExt = kDialogExt;
        args.Flags = kDialogFlags;
        args.Owner = this;
        try {
            dialog.VBGetSaveFileName(args);
        } catch (const platform::RuntimeError&) {
            hide();
            return;
        }
        chosen = args.FileName.trimmed();
        if (!IsOwnFormName(chosen))
            break;
        platform::MsgBox(kWrongSuffix, platform::vbExclamation, kWrongSuffixTitle);
        proposal = chosen;
    }

    // An empty name counts as cancelled: the buttons come back and the dialog stays open with a
    // notice.
    if (chosen.isEmpty()) {
        EnableButtons(true);
        m_info->setText(kCancelled);
        return;
    }
    DocumentFolders::noteChosen(chosen);

    // A refusal by m_beforeOutput shows no kNotMade box; in every outcome the dialog hides
    // afterwards.
    if (Export(*engine, chosen))
        m_aborted = false;
    else if (!m_refused)
        platform::MsgBox(kNotMade, platform::vbExclamation, kCaption);
    hide();
}

QString frmPDFMaker::KeepCopy(const QString& copyFile, const QString& userFile)
{
    const QFileInfo user(userFile);
    // Example: user file "Antrag.fvf" and copy "x.fvf" give "Antrag - Sicherung <yyyy-MM-dd
    // hh-mm-ss>.fvf"; a blank base name becomes "Formular".
    const QString base = user.completeBaseName().trimmed().isEmpty() ? QStringLiteral("Formular") : user.completeBaseName();
    const QString name = base + QStringLiteral(" - Sicherung ")
        + platform::now().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QLatin1Char('.')
        + QFileInfo(copyFile).suffix();
    QStringList folders;
    // Tried in this order; a folder is skipped when blank or not a directory, and a target that
    // already exists is never overwritten, so the next folder is tried.
    folders << platform::Folders::specialFolder(platform::Folders::CSIDL_PERSONAL) << DataPath << QDir::homePath();
    for (const QString& folder : std::as_const(folders)) {
        if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
            continue;
        const QString target = QDir(folder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        // A synced copy; on success the user is told where the entries now are and that path is
        // returned.
        if (platform::AtomicFile::copyFile(copyFile, target, platform::AtomicFile::Sync::Yes)) {
            platform::MsgBox(QStringLiteral("Das Formular konnte nach der Erstellung der PDF-Datei nicht wieder "
                                            "geöffnet werden. Ihre Eingaben sind in dieser Datei gesichert:\r\n\r\n")
                                 + QDir::toNativeSeparators(target)
                                 + QStringLiteral("\r\n\r\nÖffnen Sie diese Datei, um weiterzuarbeiten."),
                             platform::vbExclamation, kCaption);
            return target;
        }
    }
    platform::MsgBox(QStringLiteral("Das Formular konnte nach der Erstellung der PDF-Datei nicht wieder geöffnet "
                                    "werden, und seine Sicherung konnte nicht gespeichert werden. Ihre Eingaben "
                                    "liegen bis zum Programmende in dieser Datei:\r\n\r\n")
                         + QDir::toNativeSeparators(copyFile)
                         + QStringLiteral("\r\n\r\nKopieren Sie sie bitte an einen sicheren Ort, bevor Sie das "
                                          "Programm beenden."),
                     platform::vbCritical, kCaption);
    // Empty means nothing was kept outside the temp folder; callers then release the copy from its
    // ScopedTempFile, and the user was told to save it by hand.
    return QString();
}

// The rollback below restores m_writing on every return, early ones included, so reject and
// closeEvent block only while this runs.
bool frmPDFMaker::Export(QMBPdf& engine, const QString& pdfFile)
{
    // Hidden half-way, the dialog would hand the main window back while the
    // engine still holds the flattened copy.
    const QScopedValueRollback writing(m_writing, true);
    const platform::RunGuard run;
    // The output is of the document open as it starts: once the window shows
    // another one (a click while the status line lets events run), nothing
    // more is written or booked, and the other document is left as it is.
    const std::shared_ptr<viewer::ViewerPDDoc> document = engine.AcroPDDoc;
    // Holding the shared pointer keeps the run's document alive, so a document opened later cannot
    // take its address and pass the pointer comparison.
    const auto stillOwn = [&engine, &document] { return engine.AcroPDDoc == document; };
    SetStatus(kChecking);
    if (!stillOwn())
        return false;
    // The engine opens an own form file only by its extension, a plain PDF
    // only by its own; the copy keeps the kind of the open document.
    const ScopedTempFile registered;
    // Without a reserved temp path there is no copy, and the export stops before anything is
    // saved.
    if (registered.path().isEmpty())
        return false;
    const QString suffix = engine.IsFormFile ? QStringLiteral(".fvf") : QStringLiteral(".pdf");
    FVF().TempFileListAdd(registered.path() + suffix);
    // Example: a reserved path ".../abc" gives the copy ".../abc.fvf" for an own form file and
    // ".../abc.pdf" for a plain PDF; the copy is listed with FVF's temp files.
    ScopedTempFile copy = ScopedTempFile::adopt(registered.path() + suffix);

    // Saving and reopening the copy make it the engine's document; the user
    // goes on with the own file, its header and its unsaved entries.
    const QString userFile = engine.docLastFileName();
    const FormFileHeader userHeader = engine.CurrentFormHeader;
    const FormFileSaveInfo userSaveInfo = engine.CurrentSaveInfo;

    bool changed = false;
    try {
        // Read now, while the user's document is open, because the reopened copy's modified flag
        // is set again from this value only.
        changed = engine.docModified();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }

    try {
        // Its own box tells a failure: "nothing was booked".
        if (!engine.docSaveTo(copy.path(), QString()))
            return false;
    } catch (const platform::RuntimeError&) {
        // An engine error while saving the copy ends the run as a plain failure; no PDF has been
        // attempted.
        return false;
    }

    bool written = false;
    try {
        SetStatus(kMaking);
        if (stillOwn())
            engine.docFlattenPagesAll();
        // A field left over would make the paid PDF a form that can be filled again.
        if (stillOwn() && engine.docNumFields() == 0) {
            // Without an m_beforeOutput object the output is always allowed; a refusal is kept in
            // m_refused for cmdSavePDF_Click.
            m_refused = m_beforeOutput && !m_beforeOutput->mayWrite(pdfFile);
            if (!m_refused) {
                SetStatus(kSaving);
                if (stillOwn()) {
                    engine.IsFormFile = false;
                    written = engine.docSaveTo(pdfFile, QString());
                }
            }
        }
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }

    SetStatus(kReopening);
    if (!stillOwn()) {
        // The run's document left the window, saved as the copy first (so
        // its closing asked nothing): unsaved entries live on in the copy,
        // and the document shown now stays as it is.
        qCInfo(lcPdfEngine) << "another document was shown during the PDF output; it stopped there";
        // An unchanged document needs no keeping; a changed one whose copy could not be kept
        // elsewhere has its temp copy released instead.
        if (changed && KeepCopy(copy.path(), userFile).isEmpty())
            copy.release();
    } else {
        bool reopened = false;
        try {
            // Closes the flattened document unsaved and opens the copy, which was saved before
            // flattening and still has its fields.
            engine.docClose(true, QString());
            reopened = engine.docOpen(copy.path(), -1, -1, QString(), false, false, false, false);
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
        if (reopened) {
            // Restores what reopening the copy replaced, so the window again names the user's
            // file, header and save info; a changed document is marked modified again.
            engine.docLastFileName(userFile);
            engine.CurrentFormHeader = userHeader;
            engine.CurrentSaveInfo = userSaveInfo;
            if (changed)
                engine.docSetModified();
        } else {
            // The copy is now the only holder of what the user entered: it must
            // outlive the run's temp folder, and the user must know where it is.
            if (KeepCopy(copy.path(), userFile).isEmpty())
                copy.release();
        }
    }

    // Only a written PDF of a paid document is logged, under the user's form ID; a free document
    // or a failed write leaves no entry.
    if (written && m_paid) {
        modLog::WriteLog(modLog::logPdfExported, CurrentUser().UserID, userHeader.FormId, -1, 1, pdfFile, 0,
                         LastPrintResult, QString());
    }
    // The result tells only whether the PDF was written; a failed reopen has already been handled
    // through KeepCopy.
    return written;
}
