#include "mainwindow/mdfMain.h"

#include "mainwindow/AccountController.h"
#include "mainwindow/VersionsController.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmTemplate.h"
#include "pdfengine/frmTemplateLoad.h"
#include "pdfengine/frmTxTemplate.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "startup/modMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

const QString kDocumentsCrLf2 = QStringLiteral("\r\n\r\n");

} // namespace

// --- toolbar and zoom ---------------------------------------------------------------

void mdfMain::Cmd_Click(qint32 Index)
{
    // A toolbar command cancels no request: only the window a request is
    // for may give it up.
    if (Index < 0 || Index > qint32(ToolbarButton::PdfOutput))
        return;
    const auto button = ToolbarButton(Index);
    if (button == ToolbarButton::Certificate)
        return;
    if (button == ToolbarButton::Manual) {
        // Only a start with "~IDH" opens the manual from here; the menu always does.
        if (CommandLine.contains(QLatin1String("~IDH")))
            m_versions->mHandbuch_Click();
        return;
    }
    try {
        switch (button) {
        case ToolbarButton::ZoomIn: {
            const qint32 zoom = m_pdf->docZoom();
            if (zoom < 300)
                m_pdf->docZoom(zoom + 10);
            m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
            break;
        }
        case ToolbarButton::ZoomOut: {
            const qint32 zoom = m_pdf->docZoom();
            if (zoom > 5) {
                m_pdf->docZoom(zoom - 10);
                m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
            }
            break;
        }
        case ToolbarButton::PageWidth:
        case ToolbarButton::WholePage:
            m_pdf->docZoomType(button == ToolbarButton::PageWidth ? 2 : 1);
            m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
            break;
        case ToolbarButton::FullView:
            if (m_info->isVisible())
                ShowViewerAlone();
            else
                mStandardansicht_Click();
            m_pdf->docZoomType(2);
            m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
            break;
        case ToolbarButton::FirstPage: m_pdf->docGoFirstPage(); break;
        // "zurück" and "vor" sit between the first and the last page: a page
        // each, as a user reads them, not a window's height.
        case ToolbarButton::PreviousPage:
        case ToolbarButton::NextPage: {
            const qint32 page = m_pdf->docGetPageNum() + (button == ToolbarButton::PreviousPage ? -1 : 1);
            if (page >= 0 && page < m_pdf->PageCountCache)
                m_pdf->docPageGoto(page);
            break;
        }
        case ToolbarButton::LastPage: m_pdf->docGoLastPage(); break;
        case ToolbarButton::RegisterUser: m_account->msRegisterUser_Click(); break;
        case ToolbarButton::UserData: m_account->msShowUserData_Click(); break;
        case ToolbarButton::Homepage: m_account->mToFerrovant_Click(); break;
        case ToolbarButton::Purchases: msStatistics_Click(); break;
        case ToolbarButton::TextBlocks: mZwAb_TxBS_Click(); break;
        case ToolbarButton::Open: msOpenDoc_Click(); break;
        case ToolbarButton::Save: msSaveDoc_Click(); break;
        case ToolbarButton::PdfOutput: msSavePDFAs_Click(); break;
        case ToolbarButton::Buy: mBestellen_Click(); break;
        case ToolbarButton::Print: mDrucken_Click(); break;
        // Also the browser window's sync button.
        case ToolbarButton::UpdateForms: m_account->mLoadFormsListQuiet_Click(); break;
        default:
            break;
        }
    } catch (const platform::RuntimeError& e) {
        // Without a document the viewer refuses zoom and page commands.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    focusViewer();
}

void mdfMain::txZoom_Enter()
{
    const QString text = m_zoom->text();
    double value = 0;
    qsizetype i = 0;
    QString digits;
    while (i < text.size() && text.at(i).isDigit())
        digits += text.at(i++);
    value = digits.toDouble();
    const qint32 zoom = static_cast<qint32>(std::nearbyint(value));
    m_zoom->setText(QString::number(zoom) + QLatin1Char('%'));
    try {
        m_pdf->docZoom(zoom);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void mdfMain::txZoom_Validate()
{
    if (!m_zoom->text().trimmed().isEmpty())
        return;
    try {
        m_pdf->docZoomType(2);
        m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void mdfMain::mBeschreibung_Click()
{
    const FormFileHeader header = CurrentFormHeader();
    if (header.ChangeNotes.trimmed().isEmpty())
        return;
    platform::MsgBox(header.ChangeNotes, platform::vbInformation,
                     QStringLiteral("Informationen zum Formular ") + header.FormName);
}

void mdfMain::CmdLocalFormInfo_Click()
{
    const QString designation = label(QStringLiteral("lblBezeichnung"))->text();
    if (designation
        == modFileOperationsPart2::configItem(ConfigItem::ProgramName, ProgramName).toString()
            + QStringLiteral(" Handbuch")) {
        platform::MsgBox(designation, platform::vbInformation, QStringLiteral("Information zum Artikel"));
    } else {
        const FormFileHeader header = CurrentFormHeader();
        const QString changes = header.ArticleInfo.trimmed().isEmpty() ? QStringLiteral("Nicht bekannt")
                                                                        : header.ArticleInfo;
        platform::MsgBox(header.ChangeNotes + kDocumentsCrLf2 + QStringLiteral("Änderungen:") + kDocumentsCrLf2 + changes,
                         platform::vbInformation, QStringLiteral("Information zum Artikel"));
    }
    m_pdfPanel->setFocus();
}

// --- documents ---------------------------------------------------------------------------

void mdfMain::msOpenDoc_Click()
{
    OpenDocument(QString());
    // "Öffnen" gives the manual's button back, whatever was chosen.
    m_manualButtonOff = false;
    RefreshCommands();
}

void mdfMain::OpenDocument(QString path)
{
    m_openRunning = true;
    RefreshCommands();
    std::optional<platform::BusyPointer> busy(std::in_place);
    const bool wasShown = m_pdf->DocIsLoaded();
    const QString shownFile = m_pdf->docLastFileName();
    path = modMain::GetFileFromCommandLine(path);
    bool opened = false;
    try {
        opened = m_pdf->docOpen(path, 5, 2, QString(), false, false, false, false);
    } catch (const platform::RuntimeError&) {
        opened = false;
    }
    // A cancelled choice or a kept document leaves the shown form as it was:
    // its values, title, list row and counter still name it.
    const bool unchanged = !opened && wasShown && m_pdf->DocIsLoaded() && m_pdf->docLastFileName() == shownFile;
    if (!unchanged) {
        m_currentPublisherId = 0;
        m_currentFormNumber = QStringLiteral("0");
        m_versions->NoteFormVersion(0);
        ShowDocument(opened ? openedKind() : ShownDocument::Kind::Nothing);
        m_versions->AllowVersionWarning();
        ShowLogos(true);
    }
    if (opened) {
        m_vAktuell->setText(QString());
        RefreshFormInfoPanel();
        SetDocumentTitle();
        m_loadedListIndex = -1;
        FormsListIndex(-1);
        AddRecentFile(m_currentDocFile);
        ShowLogos(false);
        m_pdfControl->show();
        m_pdfControl->raise();
        pPDF_Resize();
    }
    focusViewer();
    busy.reset();
    m_openRunning = false;
    // Saving follows the file the document now has.
    RefreshCommands();
    if (!unchanged)
        m_versions->CheckOlderFormVersion();
}

void mdfMain::SetDocumentTitle()
{
    const FormFileHeader header = CurrentFormHeader();
    const QString last = m_pdf->docLastFileName();
    // A stock form has no file of the user's; an own form and a PDF have.
    if (m_pdf->docIsFVF() && header.Version >= 0)
        m_currentDocFile.clear();
    else
        m_currentDocFile = last;
    m_lastDocFile = last;
    // The title has one form however the document came.
    RefreshWindowTitle();
}

bool mdfMain::isStockFile(const QString& path) const
{
    return QMBPdf::IsInFormsFolder(path);
}

void mdfMain::msSaveDoc_Click()
{
    if (m_savingInProgress)
        return;
    const platform::RunGuard run;
    m_savingInProgress = true;
    const QString target = m_currentDocFile.trimmed();
    // A stock form is never overwritten: its copy goes where the user says.
    if (target.isEmpty() || isStockFile(target)) {
        msSaveDocAs_Click();
    } else {
        // The target is this document's file: another document shown by
        // the time the save begins is never written over it.
        const std::shared_ptr<viewer::ViewerPDDoc> document = m_pdf->AcroPDDoc;
        std::optional<platform::BusyPointer> busy(std::in_place);
        RefreshCommands();
        run.letEventsRun();
        bool saved = false;
        try {
            if (m_pdf->AcroPDDoc == document)
                saved = m_pdf->docSave(target, QString());
            else
                qInfo("Speichern nach %s entfällt: ein anderes Dokument wurde inzwischen geöffnet", qPrintable(target));
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
        // The recent list names what was saved: a file the save did not
        // reach (its box said why) is not put on top as if it had been.
        if (saved)
            AddRecentFile(target);
        busy.reset();
    }
    RefreshWindowTitle();
    m_savingInProgress = false;
    RefreshCommands();
}

void mdfMain::msSaveDocAs_Click()
{
    const platform::RunGuard run;
    bool saved = false;
    try {
        saved = m_pdf->docSave(QString(), QString());
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (saved) {
        m_currentDocFile = m_pdf->docLastFileName();
        SetDocumentTitle();
        m_currentDocFile = m_pdf->docLastFileName();
        AddRecentFile(m_currentDocFile);
    }
    RefreshWindowTitle();
    // "Speichern" follows the file the document now has.
    RefreshCommands();
}

void mdfMain::msSavePDFAs_Click()
{
    bool allowed = false;
    try {
        allowed = m_pdf->DocIsLoaded() && m_pdf->docPDFOutputEnabled();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (allowed) {
        PrintCurrentForm(false);
        return;
    }
    const FormFileHeader header = CurrentFormHeader();
    platform::MsgBox(header.FormName + kDocumentsCrLf2 + header.FormText + kDocumentsCrLf2
                         + QStringLiteral("Dieses Formular kann nicht als PDF-Datei ausgegeben werden."),
                     platform::vbExclamation, QStringLiteral("PDF-Ausgabe nicht möglich"));
}

void mdfMain::msCloseDoc_Click()
{
    // An output prints its own document to the end; the close follows the
    // run, so the run's end still finds the form it began with (its mark,
    // its counter).
    if (m_outputRunning) {
        m_closeAfterOutput = m_shown.file;
        return;
    }
    bool closed = false;
    try {
        closed = m_pdf->docClose(false, QString());
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    if (closed) {
        m_pdf->CurrentFormHeader.FormId = 0;
        m_pdf->CurrentFormHeader.FormText.clear();
        m_closedByUser = true;
        m_currentDocFile.clear();
        m_versions->NoFormShown();
        ShowDocument(ShownDocument::Kind::Nothing);
        RefreshWindowTitle();
        showFormFacts();
        unmarkListRow();
        m_loading->hide();
        m_locked->hide();
        m_localFormInfo->hide();
        m_counter->Enabled(false);
        m_counter->CountKontingent(0);
        m_counter->CountPC(0);
        m_counter->CountTotal(0);
        m_counter->FormID(0);
        m_counter->FormName(QString());
        // Said after the counts: a count of 0 set later would put "Keine
        // Formulare im Kontingent" in its place, a quota nobody asked for.
        ShowNoFormLoaded();
    }
    ShowLogos(true);
}

void mdfMain::mDatei_Click()
{
    RefreshCommands();
}

void mdfMain::mFormular_Click()
{
    RefreshCommands();
}

// --- templates and text blocks ------------------------------------------------------------------

void mdfMain::mZwAb_TxBS_Click()
{
    frmTxTemplate window(m_pdf.get(), this);
    window.ResetButtons();
    platform::execModal(window);
}

void mdfMain::mLoadTemplateData_Click()
{
    {
        frmTemplateLoad window(this);
        if (window.TemplatesFound())
            platform::execModal(window);
    }
    // The window may have deleted templates.
    RefreshFormMenu();
}

// --- engine errors ----------------------------------------------------------------------------------

void mdfMain::PDFqmb_AcroError(qint32 Number, const QString& Text)
{
    // The engine's text says what failed; our viewer runs inside the program,
    // so there is nothing to start by hand.
    platform::MsgBox(Text + QStringLiteral(" (0 - ") + QString::number(Number) + QLatin1Char(')'),
                     platform::vbExclamation, QStringLiteral("PDF-Fehler"));
    // A document that did not load leaves the viewer to start afresh; one
    // still shown (the next one was damaged) keeps it, and its changes.
    if (Number == 80100 && !m_pdf->DocIsLoaded()) {
        try {
            m_pdf->appClose();
            m_pdf->Initialize(m_pdfControl);
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
}

// --- what the versions controller asks of the window ------------------------------

bool mdfMain::LoadFileInvisibly(const QString& path)
{
    QString target = path;
    m_loadPathAsGiven = true;
    const bool opened = LoadForm(target, true);
    m_loadPathAsGiven = false;
    return opened;
}

void mdfMain::ShowViewerPanel()
{
    m_pdfControl->show();
}

void mdfMain::ShowLockMark(bool shown)
{
    m_locked->setVisible(shown);
    m_localFormInfo->setVisible(shown);
}

bool mdfMain::ShowManual(const QString& file)
{
    m_manualButtonOff = true;
    RefreshCommands();
    setEnabled(false);
    m_loading->show();
    label(QStringLiteral("lblVerlag"))->setText(ProductFolders::Maker);
    label(QStringLiteral("lblBezeichnung"))->setText(ProgramName + QStringLiteral(" Handbuch"));
    label(QStringLiteral("lblLoginStatus"))->setEnabled(false);
    m_counterFrame->hide();
    m_loadedListIndex = -1;
    m_pdfControl->raise();
    bool opened = false;
    try {
        opened = m_pdf->docOpen(file, 5, 2, QString(), false, false, false, false);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // The manual prints free of charge. A manual that did not open leaves
    // what is still open shown as it was.
    if (opened || !m_pdf->DocIsLoaded())
        ShowDocument(opened ? ShownDocument::Kind::Manual : ShownDocument::Kind::Nothing);
    if (opened) {
        // Nothing of the form shown before stays beside the manual.
        showFormFacts();
        label(QStringLiteral("lblVerlag"))->setText(ProductFolders::Maker);
        label(QStringLiteral("lblBezeichnung"))->setText(ProgramName + QStringLiteral(" Handbuch"));
        unmarkListRow();
        m_counter->FormID(0);
        m_counter->FormName(QString());
    }
    m_currentDocFile.clear();
    if (opened)
        RefreshWindowTitle();
    pPDF_Resize();
    m_pdfControl->show();
    setEnabled(true);
    m_loading->hide();
    // The manual shown: free output, no saving, no buying.
    RefreshCommands();
    m_list->setEnabled(true);
    m_pdfControl->setEnabled(true);
    label(QStringLiteral("lblLoginStatus"))->setEnabled(true);
    focusViewer();
    ShowLogos(false);
    return opened;
}
