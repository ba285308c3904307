#include "mainwindow/mdfMain.h"

#include "mainwindow/VersionsController.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"

#include "clientui/TransferReport.h"
#include "datastore/CopyBooking.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/QMBPdf.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "startup/Registry.h"
#include "startup/modMain.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <utility>

namespace {

// A form switch reads the user's list again (twice) only to show the counts
// another program booked since: a list held elsewhere is waited for briefly,
// once for the whole switch, and the counts read last stay shown.
constexpr int kSwitchWaitMs = 2000;
const QString kCountsNotRead = QStringLiteral(
    "Die Zähler dieses Formulars konnten nicht neu gelesen werden; angezeigt wird der zuletzt gelesene Stand.");

// Restores what LoadForm switched off, however it leaves: the window, the
// cursor and the commands, decided again once the load has ended.
class LoadGuard {
public:
    LoadGuard(mdfMain& window, bool& running) : m_window(window), m_running(running) { m_running = true; }
    ~LoadGuard() { end(); }
    void end()
    {
        if (!m_running)
            return;
        if (m_disabled) {
            m_window.setEnabled(true);
            m_window.lstForms()->setEnabled(true);
        }
        m_busy.reset();
        m_running = false;
        m_window.RefreshCommands();
    }
    void busy()
    {
        m_disabled = true;
        m_busy.emplace();
    }

private:
    mdfMain& m_window;
    bool& m_running;
    bool m_disabled = false;
    std::optional<platform::BusyPointer> m_busy;
};

qint32 absoluteFormValue(qint32 value)
{
    return value == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(value);
}

} // namespace

void mdfMain::ShowLogos(bool show)
{
    m_logo0->setVisible(show);
    m_logo1->setVisible(show);
}

void mdfMain::ShowToolbarButtons(bool show)
{
    m_rememberedVisible.resize(m_cmd.size());
    m_iconsHint->move(0, m_iconsHint->y());
    m_iconsHint->resize(m_icons->width(), m_iconsHint->height());
    for (qsizetype i = 0; i < m_cmd.size(); ++i) {
        if (show) {
            if (m_visibilityRemembered)
                m_cmd[i]->setVisible(m_rememberedVisible[i]);
        } else {
            if (!m_visibilityRemembered)
                m_rememberedVisible[i] = m_cmd[i]->isVisibleTo(m_icons);
            m_cmd[i]->hide();
        }
    }
    if (!show)
        m_visibilityRemembered = true;
    m_zoom->setVisible(show);
    label(QStringLiteral("lblLoginStatus"))->setVisible(show);
    label(QStringLiteral("lblUserName"))->setVisible(show);
    m_iconsHint->setVisible(!show);
}

void mdfMain::lstForms_Click()
{
    const StoreLock::WaitBudget switchWait(kSwitchWaitMs);
    // The shown form stays while the next one is read: the open closes it
    // once the next one is ready, asking about unsaved changes then. A user
    // who keeps it (the open given up, "Abbrechen" in the save question, or
    // a save that did not happen) keeps it shown, with its row marked and its
    // counter as it was (LoadForm).
    m_list->setEnabled(false);
    m_counter->Enabled(false);
    m_counter->BisherGekauft(0);
    m_counter->CountTotal(0);
    m_counter->SetCounters(0, 0);
    m_counter->MeldungShow(QString(), 1);
    m_counter->MeldungShow(QStringLiteral("Formularwechsel ..."), 2);
    m_counter->FormName(QString());
    m_counter->FormID(0);
    ShowToolbarButtons(m_list->isVisible() || !isVisible());
    const qint32 selected = FormsListIndex();
    if (selected >= 0 && !m_restoringListIndex) {
        if (m_pdf && m_pdf->docIsPDF())
            ShowToolbarButtons(true);
        // The row carries its path: its table index may point elsewhere once
        // the table was rebuilt without the list being refilled.
        const QString path = m_rows.value(selected).path;
        bool askQuota = false;
        if (!path.isEmpty()) {
            QString target = path;
            LoadForm(target, false);
            askQuota = Registry::GetSettingValue(QStringLiteral("AutoRequestContingent"), QString()).trimmed().toLongLong() == 1;
        }
        m_counter->Enabled(true);
        // Enabling drew the rows again, with the switch's counts of 0 when
        // nothing is shown now: no form is loaded, not a form without copies.
        TransferReport::showUnclearOfOpenForm();
        if (!(m_pdf && m_pdf->DocIsLoaded()))
            ShowNoFormLoaded();
        // Once the rows are drawn: the quota row says that the quota is asked.
        if (askQuota)
            checkQuotaOfShownForm();
    }
    m_list->setEnabled(true);
    // Switching the list off moved the keys on: unless the form shown took
    // them, they are back where the user clicked.
    if (!focusWidget() || !m_pdfControl->isAncestorOf(focusWidget()))
        m_list->setFocus();
    CheckActualVersion_2();
    SetPDFPrintButton();
}

void mdfMain::ShowLoadError(qint32 number)
{
    if (number == 91) {
        platform::MsgBox(QStringLiteral("Adobe unterstützt in dieser Installation des Readers das Laden von Formularen "
                                        "nicht mehr.\r\n\r\nBitte lesen Sie die Informationen hierzu aus den "
                                        "Ferrovant-Webseiten.\r\n\r\nMöchten Sie diese Informationen jetzt aufrufen?"),
                         platform::vbYesNo + platform::vbExclamation, QStringLiteral("Fehler ") + QString::number(number));
        // Information page 201 opens with the request layer's info pages.
        return;
    }
    platform::MsgBox(QStringLiteral("Es können keine Formulare geladen werden. Bitte melden Sie diesen Fehler mit der "
                                    "Fehlernummer ")
                         + QString::number(number) + QStringLiteral(" per Email an ")
                         + modFileOperationsPart2::Fixed().supportMail + QStringLiteral(". Vielen Dank."),
                     platform::vbOKOnly + platform::vbExclamation, QStringLiteral("Fehler ") + QString::number(number));
}

bool mdfMain::LoadForm(QString& path, bool invisible)
{
    if (!std::exchange(m_loadPathAsGiven, false))
        path = modMain::GetFileFromCommandLine(path);
    if (m_restoringListIndex || m_loadFormRunning)
        return false;
    const platform::RunGuard run;
    const StoreLock::WaitBudget loadWait(kSwitchWaitMs);
    m_countsNotRead = StoreLock::Refused();
    // Forms are booked to a user: with local users and nobody logged in, one logs in first.
    if (modFileOperations::CountUsers() > 0 && CurrentUserID() == 0 && modDefinitions::LoginUserName.isEmpty()
        && !DoLogin())
        return false;
    bool opened = false;
    m_versions->AllowVersionWarning();
    LoadGuard guard(*this, m_loadFormRunning);
    // The commands are off while the load runs (LoadGuard decides them again).
    RefreshCommands();
    label(QStringLiteral("lblLoginStatus"))->setEnabled(false);
    if (!(path.isEmpty() && !invisible && FormsListIndex() < 0)) {
        guard.busy();
        const bool lockedShown = !m_locked->isHidden();
        const bool localInfoShown = !m_localFormInfo->isHidden();
        ShowLogos(true);
        m_locked->hide();
        m_localFormInfo->hide();
        m_loading->show();
        m_loading->raise();
        setEnabled(false);
        run.letEventsRun();

        const bool wasLoaded = m_pdf->DocIsLoaded();
        const QString shownBefore = m_pdf->docLastFileName();
        qint32 error = 0;
        try {
            opened = m_pdf->docOpen(path, 7, 2, QString(), false, false, invisible, false);
        } catch (const platform::RuntimeError& e) {
            error = e.number();
        }
        if (!opened) {
            if (m_currentDocFile.toLower() != m_pdf->docLastFileName().toLower())
                m_currentDocFile = m_pdf->docLastFileName();
            // The list marks what is shown: the previous row only while its
            // document still is.
            const bool stillShown = m_pdf->DocIsLoaded() && wasLoaded && shownBefore == m_pdf->docLastFileName();
            m_restoringListIndex = true;
            FormsListIndex(stillShown ? m_loadedListIndex : -1);
            m_restoringListIndex = false;
            if (!stillShown) {
                m_loadedListIndex = -1;
                ShowDocument(ShownDocument::Kind::Nothing);
            } else {
                ShowLogos(false);
                m_locked->setVisible(lockedShown);
                m_localFormInfo->setVisible(localInfoShown);
            }
            if (error != 0)
                ShowLoadError(error);
        } else {
            m_currentDocFile = path;
            ShowDocument(openedKind());
            double version = 0;
            try {
                version = m_pdf->appGetExeVersionInformation().toDouble();
            } catch (const platform::RuntimeError& e) {
                platform::logCaught(e, Q_FUNC_INFO);
            }
            const bool lockShown = version == 6 && !invisible;
            m_locked->setVisible(lockShown);
            m_localFormInfo->setVisible(lockShown);
            ShowLogos(false);
            // A new load brings the form's marks as the form file has them.
            try {
                if (m_pdf->docCanModify()) {
                    m_pdf->docSetFieldDisplay_NoView(QStringLiteral("Probedruck"));
                    m_pdf->docSetFieldDisplay_Hidden(QStringLiteral("N"));
                    m_pdf->docClearFlagsAll(0);
                }
            } catch (const platform::RuntimeError& e) {
                platform::logCaught(e, Q_FUNC_INFO);
            }
            m_loadedListIndex = FormsListIndex();
            try {
                m_pdf->appMenuItemRemove(QStringLiteral("print"));
            } catch (const platform::RuntimeError& e) {
                platform::logCaught(e, Q_FUNC_INFO);
            }
            m_list->setEnabled(true);
            m_pdfControl->setVisible(!invisible);
            m_pdfControl->raise();
            pPDF_Resize();
            m_zoom->setText(QString::number(m_pdf->docZoom()) + QLatin1Char('%'));
        }
    }
    RefreshFormInfoPanel();
    // A load gives the manual's button back.
    m_manualButtonOff = false;
    // Ends the load first: the question may load the current version.
    guard.end();
    // The title's refresh gave the view the keys while the window was still
    // switched off, which Qt ignores.
    if (opened && !invisible)
        focusViewer();
    m_versions->CheckOlderFormVersion(!invisible);
    setEnabled(true);
    m_step->setText(QStringLiteral("i"));
    // Told once the wait has ended, with the form shown: who holds the list.
    if (const StoreLock::Refused refused = std::exchange(m_countsNotRead, StoreLock::Refused()))
        platform::MsgBox(kCountsNotRead + QStringLiteral("\r\n\r\n") + refused.text(), platform::vbExclamation,
                         QStringLiteral("Formularzähler"));
    return opened;
}

void mdfMain::showFormFacts()
{
    const bool form = m_shown.isForm();
    const FormFileHeader header = form ? m_shown.header : FormFileHeader {};
    QLabel* price = label(QStringLiteral("lblEP"));
    if (!form)
        price->setText(QString());
    else if (header.Price != 0)
        price->setText(QLocale(QLocale::German).toString(static_cast<double>(header.Price) / 10000.0, 'f', 2)
                       + QStringLiteral(" €"));
    else
        price->setText(QStringLiteral("---"));
    label(QStringLiteral("lblFNummer"))->setText(header.FormName);
    label(QStringLiteral("lblIntID"))->setText(form ? QString::number(absoluteFormValue(header.FormId)) : QString());
    label(QStringLiteral("lblIntID"))->adjustSize();
    pIcons_Resize();
    label(QStringLiteral("lblVerlag"))->setText(form ? modFileOperations::GetVerlagName(header.PublisherId) : QString());
    label(QStringLiteral("lblBezeichnung"))->setText(header.FormText);
    label(QStringLiteral("lblBezeichnung"))->setToolTip(header.ChangeNotes);
    label(QStringLiteral("lblAusdrucke"))->setText(form ? QString::number(header.MaxCount) : QString());
}

void mdfMain::unmarkListRow()
{
    m_loadedListIndex = -1;
    m_restoringListIndex = true;
    FormsListIndex(-1);
    m_restoringListIndex = false;
}

void mdfMain::RefreshFormInfoPanel()
{
    const FormFileHeader header = m_shown.isForm() ? m_shown.header : FormFileHeader {};
    m_info->show();
    m_loading->show();
    showFormFacts();
    m_counter->FormID(absoluteFormValue(header.FormId));
    m_counter->FormName(header.FormName);
    label(QStringLiteral("lblLoginStatus"))->setEnabled(true);
    m_loading->hide();
    m_list->setEnabled(true);
    m_currentPublisherId = header.PublisherId;
    m_currentFormNumber = header.FormName;
    m_versions->NoteFormVersion(header.Version);
    // The shown document names the form: the counter shows this form.
    RefreshCounterValues(m_shown.formId);
    RefreshWindowTitle();
    RefreshCommands();
}

void mdfMain::RefreshWindowTitle()
{
    const FormFileHeader header = m_shown.header;
    QString filePart;
    if (!m_currentDocFile.isEmpty())
        filePart = QStringLiteral(" [") + QFileInfo(m_currentDocFile).completeBaseName() + QLatin1Char(']');
    switch (m_shown.kind) {
    case ShownDocument::Kind::Nothing:
        setWindowTitle(Prefix() + modFileOperationsPart2::configItem(ConfigItem::ProgramName, QString()).toString());
        break;
    case ShownDocument::Kind::Manual:
        setWindowTitle(Prefix() + ProgramName + QStringLiteral(" Handbuch"));
        break;
    case ShownDocument::Kind::PlainPdf:
        setWindowTitle(Prefix() + ProgramName + QStringLiteral(" - ")
                       + QFileInfo(m_pdf ? m_pdf->docLastFileName() : QString()).fileName());
        break;
    default:
        setWindowTitle(Prefix() + ProgramName + filePart + QStringLiteral(" - Formular ") + header.FormName
                       + QStringLiteral(" - ") + modFileOperations::GetVerlagName(header.PublisherId));
        break;
    }
    m_pdfControl->setEnabled(true);
    focusViewer();
}

bool mdfMain::canSave() const
{
    if (m_saveAbility)
        return *m_saveAbility;
    try {
        if (!m_pdf || !m_pdf->appIsAcrobat())
            return false;
        // A PDF is saved when it is a file of the user's (opened from disk or
        // saved under a name); the manual shows without one and stays as it is.
        return m_pdf->fvfCanSave()
            || (m_pdf->DocIsLoaded() && m_pdf->docIsPDF() && !m_currentDocFile.trimmed().isEmpty());
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

ShownDocument::Kind mdfMain::openedKind() const
{
    if (!m_pdf->docIsFVF())
        return ShownDocument::Kind::PlainPdf;
    return isStockFile(m_pdf->docLastFileName()) ? ShownDocument::Kind::StockForm : ShownDocument::Kind::OwnForm;
}

void mdfMain::ShowDocument(ShownDocument::Kind kind)
{
    ShownDocument shown;
    if (kind != ShownDocument::Kind::Nothing && m_pdf && m_pdf->DocIsLoaded()) {
        shown.kind = kind;
        shown.file = m_pdf->docLastFileName();
        if (shown.isForm())
            shown.header = m_pdf->CurrentFormHeader;
        // A plain PDF counts as form 0, as the counter shows it; the manual as none.
        shown.formId = kind == ShownDocument::Kind::Manual ? -1 : absoluteFormValue(shown.header.FormId);
    }
    // The quota the counter knew belongs to the form shown before: another
    // form's quota is not known until the server is asked.
    if (shown.formId > 0 && shown.formId != m_shown.formId)
        m_counter->KontingentUnknown();
    // Another program of the data folder may have loaded or used copies of
    // the form since this one read the user's list (the stock is read anew
    // with the counter). A list that cannot be read again is logged where it
    // is read; the counts in memory stay shown then.
    if (shown.formId > 0)
        noteCountsNotRead(CopyBooking::List::Own);
    m_shown = shown;
    markShownRow();
    // A form or file shown gives the user-data button back; the manual leaves it.
    if (shown.kind != ShownDocument::Kind::Nothing && shown.kind != ShownDocument::Kind::Manual)
        m_closedByUser = false;
    RefreshCommands();
}
