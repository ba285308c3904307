#include "mainwindow/mdfMain.h"

#include "mainwindow/VersionsController.h"

#include "clientui/LoginValues.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/TemplateFolder.h"
#include "platform/CaughtError.h"
#include "platform/RuntimeError.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <cstdlib>
#include <utility>

struct mdfMain::CommandStates {
    /// By toolbar button number.
    std::array<bool, 22> buttons {};
    bool zoomBox = false;
    bool formInfoButton = false;
    bool fullViewChecked = false;
    bool actualizeVisible = false;
    /// Menu entries by their designed name.
    QList<std::pair<const char*, bool>> menus;

    void button(ToolbarButton b, bool on) { buttons[std::size_t(b)] = on; }
    void menu(const char* member, bool on) { menus.append({member, on}); }
};

namespace {

// An answer of the engine that may raise: false then.
template <typename Ask>
bool engineSays(Ask ask, const char* where)
{
    try {
        return ask();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, where);
        return false;
    }
}

} // namespace

void mdfMain::setMenuEnabled(const char* member, bool enabled)
{
    if (QAction* a = menuAction(QString::fromLatin1(member)))
        a->setEnabled(enabled && a->property("bound").toBool());
}

void mdfMain::RefreshCommands()
{
    // Calls while the window is still being built find nothing to set.
    if (m_cmd.isEmpty() || !m_zoom || !m_formInfo || !m_counter || !m_versions)
        return;
    const CommandStates states = DecideCommands();
    for (qsizetype i = 0; i < m_cmd.size(); ++i)
        setCmdEnabled(qint32(i), states.buttons.at(std::size_t(i)));
    m_zoom->setEnabled(states.zoomBox);
    m_formInfo->setEnabled(states.formInfoButton);
    for (const auto& [member, on] : states.menus)
        setMenuEnabled(member, on);
    if (QAction* full = menuAction(QStringLiteral("mVollansicht")))
        full->setChecked(states.fullViewChecked);
    if (QAction* actualize = menuAction(QStringLiteral("msFormActualize")))
        actualize->setVisible(states.actualizeVisible);
}

mdfMain::CommandStates mdfMain::DecideCommands() const
{
    using B = ToolbarButton;
    CommandStates s;
    // While a form loads the toolbar (but the certificate) and the view
    // commands are off; the window takes no input then anyway.
    const bool idle = !m_loadFormRunning;
    const bool shown = m_shown.kind != ShownDocument::Kind::Nothing && m_pdf && m_pdf->DocIsLoaded();
    const bool form = shown && m_shown.isForm();
    // The shown form's header: empty for a PDF, the manual and nothing, so
    // nothing of a form shown before answers for them.
    const FormFileHeader& header = m_shown.header;

    for (const B b : {B::RegisterUser, B::Purchases, B::Homepage, B::TextBlocks})
        s.button(b, idle);
    s.button(B::UpdateForms, idle && !m_formsUpdateRunning);
    s.button(B::UserData, idle && !m_closedByUser);
    s.button(B::Manual, idle && !m_manualButtonOff);
    s.button(B::Certificate, !m_requestRunning);

    // Zoom, pages and the view act on a document.
    for (const B b : {B::ZoomIn, B::ZoomOut, B::PageWidth, B::FullView, B::WholePage, B::FirstPage, B::PreviousPage,
                      B::NextPage, B::LastPage})
        s.button(b, idle && shown);
    s.zoomBox = idle && shown;
    for (const char* member : {"mVergroessern", "mVerkleinern", "mStandardansicht", "mVollansicht"})
        s.menu(member, idle && shown);
    s.fullViewChecked = inFullView();

    // Saving is what the engine can save of the shown document; "Speichern"
    // also needs the file the document has (without one the button runs
    // "Speichern unter").
    const bool save = shown && canSave();
    s.menu("msSaveDoc", save && !m_currentDocFile.isEmpty());
    s.menu("msSaveDocAs", save);
    // The manual saves nothing but is closed like any document.
    s.menu("msCloseDoc", save || (shown && m_shown.kind == ShownDocument::Kind::Manual));
    s.button(B::Save, idle && save && !m_savingInProgress);
    // With nothing to save (nothing shown, the manual) opening is offered
    // where the viewer saves at all; beside a document it follows its saving.
    const bool nothingToSave = m_shown.kind == ShownDocument::Kind::Nothing || m_shown.kind == ShownDocument::Kind::Manual;
    const bool fullViewer = engineSays([this] { return m_pdf && m_pdf->appIsAcrobat(); }, Q_FUNC_INFO);
    s.button(B::Open, idle && !m_openRunning && (nothingToSave ? fullViewer : save));

    // The Form menu.
    const bool hint = form && !header.InfoPage.trimmed().isEmpty();
    s.menu("mFormularInfo", hint);
    s.formInfoButton = hint;
    s.menu("mBeschreibung", idle && form && !header.ChangeNotes.trimmed().isEmpty());
    const bool canModify = form && m_shown.formId > 0 && engineSays([this] { return m_pdf->docCanModify(); }, Q_FUNC_INFO);
    s.menu("mSaveDataAsTemplate", canModify);
    s.menu("msFormActualize", !m_versions->FormIsCurrent());
    s.actualizeVisible = canModify;
    s.menu("mLoadTemplateData", m_templates.any());
    // The account's status entry: a status to show.
    s.menu("mUserStatus", modDefinitions::CurrentAccountStatus != 0);

    DecideOutputCommands(s);
    return s;
}

void mdfMain::DecideOutputCommands(CommandStates& s) const
{
    const bool idle = !m_loadFormRunning;
    const bool locked = modDefinitions::CurrentAccountLocked();
    const bool print = idle && !locked && !m_outputRunning && shownPrintable();
    const bool pdf = print && engineSays([this] { return m_pdf->docPDFOutputEnabled(); }, Q_FUNC_INFO);
    // Only a stock form with a price is bought; not the manual, a plain PDF
    // or a form this PC does not hold.
    bool buy = false;
    if (idle && !locked && !m_buyUsed && m_shown.kind != ShownDocument::Kind::Manual
        && m_shown.kind != ShownDocument::Kind::Nothing) {
        for (const LocalFormEntry& entry : std::as_const(LocalForms)) {
            if (std::abs(qint64(entry.Header.FormId)) == std::abs(qint64(m_shown.formId))) {
                buy = entry.Header.Price > 0;
                break;
            }
        }
    }
    s.button(ToolbarButton::Print, print);
    s.menu("mDrucken", print);
    s.menu("msPrint", print);
    s.button(ToolbarButton::PdfOutput, pdf);
    s.menu("msSavePDFAs", pdf);
    s.button(ToolbarButton::Buy, buy);
    s.menu("mBestellen", buy);
}

void mdfMain::FormsUpdateRunning(bool running)
{
    m_formsUpdateRunning = running;
    RefreshCommands();
}
