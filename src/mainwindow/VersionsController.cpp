// The versions of the shown form: the older-version marker, the viewer-version
// warning, moving data into the current version, templates, the information
// page and the manual.
#include "mainwindow/VersionsController.h"

#include "mainwindow/mdfMain.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"

#include "datastore/FileErrors.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/TemplateFolder.h"
#include "pdfengine/frmTemplate.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/ui/ShowModal.h"
#include "server/UrlEncoding.h"
#include "startup/modMain.h"
#include "viewer/FieldValue.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

const QString kCrLf2 = QStringLiteral("\r\n\r\n");
const QString kOlderVersionText = QStringLiteral(
    "Das soeben geöffnete Formular entspricht nicht der aktuelleren Version, die als Vorlage auf Ihrem PC vorhanden ist.");

qint32 absolute(qint32 value)
{
    return value == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(value);
}

// The first local form with exactly the form number of `header` (sign
// included); -1 when none.
qsizetype localFormOf(const FormFileHeader& header)
{
    for (qsizetype i = 0; i < LocalForms.size(); ++i)
        if (LocalForms.at(i).Header.FormId == header.FormId && !LocalForms.at(i).FilePath.isEmpty())
            return i;
    return -1;
}

// The name after the last folder separator of either kind.
QString bareFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

double viewerVersion(QMBPdf& pdf)
{
    try {
        // "11.0.23" counts as 11, as a number read from its front.
        return viewer::FieldValue::leadingNumber(pdf.appGetExeVersionInformation());
    } catch (const platform::RuntimeError&) {
        return 0;
    }
}

// Viewer 6 keeps a document in a locked view mode from 5 on.
bool viewerKeepsLocked(QMBPdf& pdf)
{
    qint32 mode = 0;
    try {
        mode = pdf.docViewMode();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    return viewerVersion(pdf) == 6 && mode >= 5;
}

} // namespace

// --- form versions ------------------------------------------------------------------------------

VersionsController::VersionsController(QObject* parent, Window& window, QPushButton* marker)
    : QObject(parent)
    , m_window(window)
    , m_marker(marker)
{
}

void VersionsController::NoFormShown()
{
    ShowOlderVersionMarker(false);
    m_formIsCurrent = true;
}

void VersionsController::SetActualFOrmVersion(qint32 Version)
{
    m_actualFormVersion = Version;
    m_window.PDFqmb()->CurrentFormHeader.Version = Version;
}

void VersionsController::ShowOlderVersionMarker(bool older)
{
    if (older) {
        m_marker->setText(QStringLiteral("Ältere\nFormularversion!"));
        m_marker->setStyleSheet(QStringLiteral("background-color: #FF8080;"));
        m_marker->setToolTip(QStringLiteral("Ältere Version des aktuellen Formulars. Aktualisierung möglich."));
        m_marker->show();
    } else {
        m_marker->hide();
        m_marker->setText(QString());
        m_marker->setToolTip(QString());
        m_marker->setStyleSheet(QString());
    }
}

void VersionsController::CheckOlderFormVersion(bool ask)
{
    if (!m_window.PDFqmb() || !m_window.PDFqmb()->docIsFVF() || m_window.PDFqmb()->docLastFileName().trimmed().isEmpty())
        return;
    const FormFileHeader header = m_window.CurrentFormHeader();
    // A newer local copy counts whatever sign its number and version carry.
    m_formIsCurrent = true;
    for (const LocalFormEntry& entry : LocalForms) {
        if (absolute(entry.Header.FormId) == absolute(header.FormId)
            && absolute(entry.Header.Version) > absolute(header.Version)) {
            m_formIsCurrent = false;
            break;
        }
    }
    ShowOlderVersionMarker(!m_formIsCurrent);
    if (!ask)
        return;
    if (!m_formIsCurrent) {
        bool acrobat = false;
        try {
            acrobat = m_window.PDFqmb()->appIsAcrobat();
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
        if (acrobat) {
            const int answer = platform::MsgBox(
                kOlderVersionText + kCrLf2
                    + QStringLiteral("Sie sollten die Formulardaten in die neuere Vorlage übertragen, wenn Sie eine "
                                     "aktuelle Version des Formulars erzeugen möchten.")
                    + kCrLf2 + QStringLiteral("Möchten Sie jetzt die Formulardaten in die neuere Formularvorlage übertragen?"),
                platform::vbYesNo + platform::vbExclamation + platform::vbDefaultButton2,
                QStringLiteral("Ältere Formularversion"));
            if (answer == platform::vbYes)
                msFormActualize_Click();
        } else {
            platform::MsgBox(kOlderVersionText + kCrLf2
                                 + QStringLiteral("Sie können die Formulardaten leider nicht in die neuere Vorlage "
                                                  "übertragen. Hierzu ist eine PDF-Viewer-Vollversion notwendig."),
                             platform::vbOKOnly + platform::vbExclamation, QStringLiteral("Ältere Formularversion"));
        }
    }
    CheckActualVersion_2();
}

void VersionsController::CheckActualVersion_2()
{
    if (!m_window.PDFqmb() || !m_window.PDFqmb()->DocIsLoaded() || m_versionWarned)
        return;
    const qint64 major = static_cast<qint64>(viewerVersion(*m_window.PDFqmb()));
    qint32 result = 0;
    try {
        result = m_window.PDFqmb()->templateVersionCompare(QString::number(major));
    } catch (const platform::RuntimeError&) {
        return;
    }
    if (result != -1)
        return;
    m_versionWarned = true;
    platform::MsgBox(QStringLiteral("Sie arbeiten mit PDF-Viewer Version ") + QString::number(major) + kCrLf2
                         + QStringLiteral("Dieses Formular wurde jedoch für eine höhere Version des PDF-Viewers "
                                          "erstellt. Es wird empfohlen, den PDF-Viewer auf die jeweils aktuellste "
                                          "Version zu aktualisieren.")
                         + kCrLf2
                         + QStringLiteral("Ältere PDF-Viewer-Versionen können möglicherweise nicht alle Funktionen "
                                          "verwenden, die in Formularen aus neueren PDF-Viewer-Versionen verfügbar "
                                          "sind."),
                     platform::vbExclamation, QStringLiteral("Warnung"));
}

void VersionsController::cmdVAktuell_Click()
{
    msFormActualize_Click();
}

bool VersionsController::LoadCurrentVersion(const QString& path, qint32 formId)
{
    // A stock file's own path: never read as a command line.
    const bool opened = m_window.LoadFileInvisibly(path);
    if (opened && m_window.PDFqmb()->docIsFVF() && m_window.PDFqmb()->CurrentFormHeader.FormId == formId)
        return true;
    // Whatever the engine holds now is not left hidden.
    if (m_window.PDFqmb()->DocIsLoaded()) {
        m_window.PDFqmb()->DocVisible(true);
        m_window.ShowViewerPanel();
    }
    return false;
}

void VersionsController::msFormActualize_Click()
{
    const platform::RunGuard run;
    const FormFileHeader header = m_window.CurrentFormHeader();
    const qsizetype local = localFormOf(header);
    if (local < 0) {
        platform::MsgBox(QStringLiteral("Kein passendes aktuelles Formular vorhanden."), platform::vbInformation,
                         QStringLiteral("Keine Aktualisierung möglich"));
        return;
    }
    const LocalFormEntry entry = LocalForms.at(local);
    const QString name = bareFileName(m_window.PDFqmb()->docLastFileName());
    ScopedTempFile data;
    m_window.PDFqmb()->DocWriteFieldsToFile(data.path(), true, QStringLiteral("Formularinformationen werden gelesen ..."));
    if (!LoadCurrentVersion(entry.FilePath, entry.Header.FormId)) {
        data.remove();
        platform::MsgBox(QStringLiteral("Das aktuelle Formular konnte nicht geöffnet werden. Die Daten wurden nicht "
                                        "übertragen."),
                         platform::vbExclamation, QStringLiteral("Keine Aktualisierung möglich"));
        return;
    }
    // Only the save picker's proposal: "Speichern" asks for a target, as
    // CurrentDocFile is the stock file.
    m_window.PDFqmb()->docLastFileName(name);
    QWidget* shown = m_window.widget();
    shown->setWindowTitle(mdfMain::Prefix() + ProgramName + QStringLiteral(" - [") + name.section(QLatin1Char('.'), 0, 0)
                          + QStringLiteral("] - ") + m_window.PDFqmb()->CurrentFormHeader.FormName);
    const bool read = m_window.PDFqmb()->DocReadFieldsFromFile(
        data.path(), true, QStringLiteral("Formularinformationen werden in aktuelle Version übertragen ..."));
    data.remove();
    if (read) {
        shown->setWindowTitle(shown->windowTitle() + QStringLiteral(" (aktualisiert)"));
    } else {
        platform::MsgBox(QStringLiteral("Die Formulardaten konnten nicht in die aktuelle Version übertragen werden."),
                         platform::vbExclamation, QStringLiteral("Keine Aktualisierung möglich"));
    }
    if (viewerKeepsLocked(*m_window.PDFqmb())) {
        m_window.ShowLockMark(true);
        run.letEventsRun();
    }
    m_window.PDFqmb()->DocVisible(true);
    m_window.ShowViewerPanel();
    ShowOlderVersionMarker(false);
}

// --- information page and manual ----------------------------------------------------------------

void VersionsController::mFormularInfo_Click()
{
    QString address = m_window.CurrentFormHeader().InfoPage.trimmed();
    // The address comes from a downloaded form: the user's data go only to
    // an encrypted page, and only http and https pages open at all.
    if (QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        address += modHTTP::BuildUserDataQuery();
    const QString title = QStringLiteral("Informationen zum Formular ") + m_window.label(QStringLiteral("lblFNummer"))->text()
                          + QStringLiteral(" - ") + m_window.label(QStringLiteral("lblVerlag"))->text();
    modMain::ShowWebPage(address, title, 1, true, false);
}

void VersionsController::mHandbuch_Click()
{
    OpenManual();
}

void VersionsController::OpenManual()
{
    const platform::RunGuard run;
    run.letEventsRun();
    m_marker->setText(QString());
    m_marker->setStyleSheet(QString());
    for (const char* name : {"lblEP", "lblFNummer", "lblAusdrucke"})
        m_window.label(QString::fromLatin1(name))->setText(QString());
    const QString folder = DataPath.trimmed();
    if (folder.isEmpty())
        return;
    QString manual = DataPath + QLatin1Char('/') + QString::number(IssuerNumber) + QStringLiteral(".pdf");
    // A program name is a file name here: one with a folder in it names no manual.
    const bool plainName = !ProgramName.contains(QLatin1Char('/')) && !ProgramName.contains(QLatin1Char('\\'));
    if (!QFileInfo(manual).isFile() && plainName)
        manual = DataPath + QLatin1Char('/') + ProgramName + QStringLiteral(".pdf");
    // The manual the build makes lies beside the program, a folder the program
    // may not write to; a manual in the data folder still comes first.
    if (!QFileInfo(manual).isFile() && plainName && !InstallPath.isEmpty()) {
        const QString shipped = platform::joinPath(InstallPath, ProgramName + QStringLiteral(".pdf"));
        if (QFileInfo(shipped).isFile())
            manual = shipped;
    }
    if (!QFileInfo(manual).isFile()) {
        platform::MsgBox(QStringLiteral("Das Handbuch befindet sich nicht im erwarteten Verzeichnis.") + kCrLf2
                             + QLatin1Char('(') + manual + QLatin1Char(')'),
                         platform::vbExclamation, QStringLiteral("Handbuch nicht gefunden"));
        return;
    }
    if (m_window.ShowManual(manual))
        m_window.ShowLockMark(viewerKeepsLocked(*m_window.PDFqmb()));
}

// --- templates ------------------------------------------------------------------------------------

void VersionsController::mSaveDataAsTemplate_Click()
{
    // A saved template makes "Neues Formular aus Vorlage öffnen" usable at once.
    struct RefreshAfter {
        Window* window;
        ~RefreshAfter() { window->RefreshFormMenu(); }
    } refreshAfter{&m_window};
    FormFileHeader header = m_window.CurrentFormHeader();
    const qsizetype local = localFormOf(header);
    if (local < 0) {
        platform::MsgBox(QStringLiteral("Neue Vorlagen können aus vorhandenen Formularen nur dann erzeugt werden, "
                                        "wenn die aktuelle Formularversion auf dem Client vorhanden ist. Laden Sie "
                                        "das Formular vom Server, sofern es dort noch verfügbar ist."),
                         platform::vbInformation, QStringLiteral("Vorlage kann nicht erstellt werden"));
        return;
    }
    const LocalFormEntry entry = LocalForms.at(local);
    ScopedTempFile data(nullptr);
    if (absolute(entry.Header.Version) != absolute(header.Version)) {
        const int answer = platform::MsgBox(
            QStringLiteral("Das Formular, von dem Sie eine Vorlage erzeugen möchten, entspricht nicht der aktuellen "
                           "Version.")
                + kCrLf2
                + QStringLiteral("Wenn Sie fortsetzen, werden die Daten in die neue Version übertragen und daraus "
                                 "eine Vorlage erzeugt.")
                + kCrLf2 + QStringLiteral("Möchten Sie fortsetzen?"),
            platform::vbYesNo + platform::vbQuestion, QStringLiteral("Version aktualisieren"));
        if (answer != platform::vbYes)
            return;
        data = ScopedTempFile();
        m_window.PDFqmb()->DocWriteFieldsToFile(data.path(), true, QStringLiteral("Formularinformationen werden gelesen ..."));
        if (!LoadCurrentVersion(entry.FilePath, entry.Header.FormId)) {
            data.remove();
            platform::MsgBox(QStringLiteral("Das aktuelle Formular konnte nicht geöffnet werden. Die Daten wurden "
                                            "nicht übertragen."),
                             platform::vbExclamation, QStringLiteral("Vorlage kann nicht erstellt werden"));
            return;
        }
        const bool read = m_window.PDFqmb()->DocReadFieldsFromFile(
            data.path(), true,
            QStringLiteral("Formularinformationen werden in die die aktuelle Formularversion übertragen ..."));
        m_window.PDFqmb()->DocVisible(true);
        m_window.ShowViewerPanel();
        // A template without the user's data is not what was asked for.
        if (!read) {
            platform::MsgBox(QStringLiteral("Die Formulardaten konnten nicht in die aktuelle Version übertragen "
                                            "werden."),
                             platform::vbExclamation, QStringLiteral("Vorlage kann nicht erstellt werden"));
            return;
        }
        header = m_window.CurrentFormHeader();
    }
    frmTemplate window(header.FormId, absolute(header.Version), m_window.widget());
    window.SetHeaderText(header.FormText);
    window.SetID_Form(header.FormId);
    window.SetVersionNumber(absolute(header.Version));
    platform::execModal(window);
    if (window.GetResult() != 1)
        return;
    const QString templateFile = TemplateFolder::fileOf(window.cmbBezeichnung->currentText());
    // The engine builds the template without a form-data file only after the
    // overwrite question; it writes aside here, so the question comes first.
    if (data.path().isEmpty() && QFileInfo::exists(templateFile)
        && platform::MsgBox(QStringLiteral("Es ist bereits eine Fomularvorlage unter diesem Namen vorhanden. "
                                           "Möchten Sie diese überschreiben?"),
                            platform::vbYesNo | platform::vbQuestion, QStringLiteral("Daten überschreiben"))
               != platform::vbYes)
        return;
    // All three parts come together beside the template; it is replaced only
    // by a complete one, so a failure leaves the old template as it was.
    // Named as the atomic writer names its files, so a start sweeps it once its writer is gone.
    const QString aside = platform::SafeFile::temporaryNameBeside(templateFile);
    // The templates folder may be shared: what another user put at the name meanwhile stays.
    struct Remover {
        QString path;
        ~Remover() { platform::SafeFile::removeFile(path); }
    } asideGone {aside};
    qint32 publisher = absolute(header.PublisherId);
    if (IssuerNumber < 1)
        publisher = -publisher;
    int error = 0;
    // A step of the temp folder that failed (the form's copy) leaves the
    // templates folder blameless.
    bool inTempFolder = false;
    bool complete = false;
    try {
        complete = m_window.PDFqmb()->DocTemplateSave(aside, window.GetHeaderFileName(), header.FormId, header.Version, publisher,
                                                      QString(), true, data.path());
    } catch (const platform::RuntimeError& e) {
        error = e.number();
    }
    data.remove();
    if (complete) {
        ScopedTempFile formBase;
        const ScopedTempFile form = ScopedTempFile::adopt(formBase.path() + QStringLiteral(".fvf"));
        try {
            // A copy: the user's form stays unsaved and is asked about at its close.
            QMBPdf::SaveFailure copyFailed;
            complete = m_window.PDFqmb()->docSaveCopy(form.path(), &copyFailed);
            if (!complete) {
                inTempFolder = true;
                error = copyFailed.error;
            }
            complete = complete && FVF().FilesCombineSerial(form.path(), aside, QString()) == 0
                && platform::AtomicFile::copyFile(aside, templateFile, platform::AtomicFile::Sync::Yes, &error);
        } catch (const platform::RuntimeError& e) {
            complete = false;
            error = e.number();
        }
    }
    if (!complete) {
        // The steps in the temp folder rarely hand back their number: the
        // folders themselves tell which one refuses a byte now.
        QString cause;
        if (inTempFolder || (error == 0 && !TempFolderWritable()))
            cause = TempFolderFailureText();
        else if (error == 0)
            error = FileErrors::folderWriteError(QFileInfo(templateFile).absolutePath());
        if (cause.isEmpty())
            cause = error != 0 ? FileErrors::notWrittenCause(error)
                               : QStringLiteral("Die Vorlage konnte nicht vollständig geschrieben werden.");
        platform::MsgBox(QStringLiteral("Die Formularvorlage wurde nicht gespeichert:\r\n\r\n")
                             + QDir::toNativeSeparators(templateFile) + QStringLiteral("\r\n\r\n") + cause,
                         platform::vbExclamation, QStringLiteral("Fehler beim Speichern"));
    }
}
