#pragma once

#include "datastore/FormFileRecords.h"
#include "datastore/VerlagRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/Roles.h"

#include <QList>
#include <QString>

/// One row of the main window's forms list: the text shown, the index of the
/// row's entry in the local forms table, and that entry's path.
struct FormsListRow {
    QString text;
    qint32 index = -1;
    QString path;
};

/// One command button of the main window's toolbar, as the support report names it.
struct ToolbarButtonFacts {
    QString tag;
    QString toolTip;
};

/// What the libraries between the request layer and the window (the start,
/// the form engine's windows, the client windows, the settings and info
/// windows) and the wiring may ask of the main window, as small roles. The
/// data store and the request layer below them never do: they return what
/// they found or call a hook the wiring sets. The window implements the roles
/// and registers each one once when it loads (`mdfMain::Load`); tests
/// register their own stand-ins for the roles they reach.
///
/// A role lives with its lowest caller and names no type of a library above
/// that caller: the roles here are the start's and everyone's above it; the
/// window's form engine is a role of the form engine's library
/// (`pdfengine/FormEngineRole.h`), its login and forms counter control roles
/// of the client windows' (`clientui/ClientWindowRoles.h`). All of them go
/// through the one registry below.
///
/// Every member of a role is pure: the window implements each one, or it does
/// not build. A role nobody registered is a wiring fault, never a quiet case:
/// its accessor reports it by the role's name (`platform/WiringFaults.h`) and
/// then answers with the role's `Nothing`, whose members do nothing (a query
/// says "nothing there").
namespace MainWindow {

/// The form open in the window and the labels that describe it.
class CurrentForm {
public:
    static constexpr const char* kRoleName = "CurrentForm";
    class Nothing;
    virtual ~CurrentForm() = default;

    /// Opens the form file as the window's current document; true when the
    /// engine opened it (false also when the load did not start at all).
    virtual bool LoadForm(QString& path, bool invisible = false) = 0;
    /// The header of the form open in the window's engine; empty when none is open.
    virtual FormFileHeader CurrentFormHeader() const = 0;
    /// The id of the form open in the window; -1 when none.
    virtual qint32 CurrentFormID() const = 0;
    /// The current form's number text.
    virtual QString CurrentFormNumber() const = 0;
    /// The current publisher's ID.
    virtual qint32 CurrentPublisherId() const = 0;
    /// The publisher chosen last in the reconciliation window.
    virtual void CurrentPublisherId(qint32 id) = 0;
    /// Captions of the form labels: publisher, form number, designation (and
    /// its tool tip), unit price.
    virtual QString lblVerlag() const = 0;
    virtual QString lblFNummer() const = 0;
    virtual QString lblBezeichnung() const = 0;
    virtual QString lblBezeichnungToolTip() const = 0;
    virtual QString lblEP() const = 0;
    /// Warns when the open form was made for a newer viewer.
    virtual void CheckActualVersion_2() = 0;
    /// The filter list of the engine's open dialog ("description|pattern|...").
    virtual void OpenDialogFilter(const QString& filter) = 0;
};

/// The forms counter beside the open form.
class CounterView {
public:
    static constexpr const char* kRoleName = "CounterView";
    class Nothing;
    virtual ~CounterView() = default;

    /// Shows the counters of form FormID again.
    virtual void RefreshCounterValues(qint32 FormID) = 0;
    /// The forms counter's choice: the user's own list (true) or the shared stock.
    virtual void PrivatePublic(bool value) = 0;
    /// The forms counter's choice as it stands: own list (true) or shared stock.
    virtual bool CounterPrivatePublic() const = 0;
    /// The forms counter's quota count of the open form.
    virtual void CountKontingent(qint32 value) = 0;
    /// Decides whether copies go to the user's own list (one active user) or
    /// may be shared, and tells the forms counter.
    virtual void CheckOeffentlichMoeglich() = 0;
    /// A booking waits for a data file another program holds locked (true),
    /// or that wait is over (false).
    virtual void ShowStoreWait(bool waiting) = 0;
};

/// The sign that a server transfer runs.
class TransferIndicator {
public:
    static constexpr const char* kRoleName = "TransferIndicator";
    class Nothing;
    virtual ~TransferIndicator() = default;

    /// True before a transfer, False after it.
    virtual void ShowZert(bool transferRunning) = 0;
};

/// The window as a whole: its state while work runs, its title, its panes.
class WindowFrame {
public:
    static constexpr const char* kRoleName = "WindowFrame";
    class Nothing;
    virtual ~WindowFrame() = default;

    virtual void Enabled(bool enabled) = 0;
    /// 0 normal, 11 busy.
    virtual void MousePointer(qint32 pointer) = 0;
    virtual QString Caption() const = 0;
    virtual void Caption(const QString& caption) = 0;
    /// The window's result flag (set by the configuration store).
    virtual void Result(bool value) = 0;
    /// Lays the left pane out again.
    virtual void pTree_Resize() = 0;
    /// Lays out the viewer panel again.
    virtual void pPDF_Resize() = 0;
    /// Back colour of the viewer panel, an OLE colour value.
    virtual void pPDFBackColor(qint32 colour) = 0;
    /// The disclaimer label above the logos.
    virtual QString lblCFerrovant() const = 0;
    virtual void lblCFerrovant(const QString& caption) = 0;
    /// The window's first activation (queued by the start once it returned),
    /// with the forms folder's names as the start read them.
    virtual void MDIForm_Activate(const modFileOperations::FormFileNames& listedAtStart) = 0;
    /// Set while the forms update at closing runs.
    virtual void ExitUpdateRunning(bool value) = 0;
};

/// The toolbar and the menus: their commands and their state.
class MenuCommands {
public:
    static constexpr const char* kRoleName = "MenuCommands";
    class Nothing;
    virtual ~MenuCommands() = default;

    /// Runs toolbar command `Index` (15: update all forms with the server).
    virtual void cmd_Click(qint32 Index) = 0;
    /// Decides every command's state again from the window's own rules (the
    /// shown document, the account's status, the run under way): a window
    /// that changed one of them (the print dialog, the order dialog as it
    /// closes) asks for it. The caller never sets a state itself.
    virtual void DecideCommandsAgain() = 0;
    /// Enables the paid PDF-output button and menu entry when the open form
    /// allows PDF output and the print button is enabled.
    virtual void SetPDFPrintButton() = 0;
    /// The toolbar's command buttons by index: each one's tag and tool tip.
    virtual QList<ToolbarButtonFacts> ToolbarButtons() const = 0;
    /// Shows or hides the menu entry named `member` (a row of the menu table).
    virtual void MenuEntryVisible(const QString& member, bool visible) = 0;
    /// Opens the forms server's status page (the menu entry's handler).
    virtual void mStoerungsmeldung_Click() = 0;
    virtual void mInternetInfo_Click() = 0;
    virtual void mAcrobatInfo_Click() = 0;
    /// Reads the recent-files list into the File menu.
    virtual void LoadOldFiles() = 0;
    /// The update menu entry: shown or hidden, with its caption.
    virtual void msUpdate(bool Visible, const QString& Caption) = 0;
    /// The update notice label: shown or hidden, caption, tag (the notice's
    /// link) and back colour (an OLE colour; -1 keeps the label's own).
    virtual void lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor) = 0;
};

/// The publishers menu.
class PublishersMenu {
public:
    static constexpr const char* kRoleName = "PublishersMenu";
    class Nothing;
    virtual ~PublishersMenu() = default;

    /// Replaces the entries of the publishers menu.
    virtual void SetVerlagMenu(const QList<VerlagMenuEntry>& entries) = 0;
    /// The entries of the publishers menu as set last.
    virtual QList<VerlagMenuEntry> VerlagMenuRows() const = 0;
    /// Shows or hides the publishers menu.
    virtual void mVerlage(bool visible, bool enabled) = 0;
    /// The publisher-information entry of the publishers menu.
    virtual void mVerlagData(const QString& caption, const QString& tag, bool visible) = 0;
    /// Sets the window up for the publisher of menu entry `index`.
    virtual void msVerlage_Click(qint32 index) = 0;
};

/// The forms list of the left pane.
class FormsList {
public:
    static constexpr const char* kRoleName = "FormsList";
    class Nothing;
    virtual ~FormsList() = default;

    /// The forms list in display order.
    virtual QList<FormsListRow> FormsListRows() const = 0;
    /// Rebuilds the forms list of the current issuer.
    virtual void FillFormsList() = 0;
    /// Replaces the rows of the forms list; no row is selected afterwards.
    virtual void SetFormsList(const QList<FormsListRow>& rows) = 0;
    /// The selected row of the forms list; -1 when none.
    virtual qint32 FormsListIndex() const = 0;
    /// Selects a row (-1: none) without loading its form.
    virtual void FormsListIndex(qint32 index) = 0;
    /// Enables or disables the forms list.
    virtual void lstFormsEnabled(bool enabled) = 0;
};

/// The ads panel the window hosts.
class AdsPanel {
public:
    static constexpr const char* kRoleName = "AdsPanel";
    class Nothing;
    virtual ~AdsPanel() = default;

    /// The ads panel's FetchPublics: destination folder, definition file,
    /// remote folder, postal code (may be changed) and whether events fire.
    virtual void FetchPublics(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                              QString& postalCode, bool events)
        = 0;
};

// What a role nobody registered answers. Each is final: a window that
// forgets a member of a role it plays fails to build instead of inheriting
// a body that does nothing. Tests that need only some members derive from
// the defaults of their own tree (tests/support/RoleDefaults.h).

class CurrentForm::Nothing final : public CurrentForm {
public:
    bool LoadForm(QString&, bool) override { return false; }
    FormFileHeader CurrentFormHeader() const override { return {}; }
    qint32 CurrentFormID() const override { return -1; }
    QString CurrentFormNumber() const override { return {}; }
    qint32 CurrentPublisherId() const override { return 0; }
    void CurrentPublisherId(qint32) override {}
    QString lblVerlag() const override { return {}; }
    QString lblFNummer() const override { return {}; }
    QString lblBezeichnung() const override { return {}; }
    QString lblBezeichnungToolTip() const override { return {}; }
    QString lblEP() const override { return {}; }
    void CheckActualVersion_2() override {}
    void OpenDialogFilter(const QString&) override {}
};

class CounterView::Nothing final : public CounterView {
public:
    void RefreshCounterValues(qint32) override {}
    void PrivatePublic(bool) override {}
    bool CounterPrivatePublic() const override { return true; }
    void CountKontingent(qint32) override {}
    void CheckOeffentlichMoeglich() override {}
    void ShowStoreWait(bool) override {}
};

class TransferIndicator::Nothing final : public TransferIndicator {
public:
    void ShowZert(bool) override {}
};

class WindowFrame::Nothing final : public WindowFrame {
public:
    void Enabled(bool) override {}
    void MousePointer(qint32) override {}
    QString Caption() const override { return {}; }
    void Caption(const QString&) override {}
    void Result(bool) override {}
    void pTree_Resize() override {}
    void pPDF_Resize() override {}
    void pPDFBackColor(qint32) override {}
    QString lblCFerrovant() const override { return {}; }
    void lblCFerrovant(const QString&) override {}
    void MDIForm_Activate(const modFileOperations::FormFileNames&) override {}
    void ExitUpdateRunning(bool) override {}
};

class MenuCommands::Nothing final : public MenuCommands {
public:
    void cmd_Click(qint32) override {}
    void DecideCommandsAgain() override {}
    void SetPDFPrintButton() override {}
    QList<ToolbarButtonFacts> ToolbarButtons() const override { return {}; }
    void MenuEntryVisible(const QString&, bool) override {}
    void mStoerungsmeldung_Click() override {}
    void mInternetInfo_Click() override {}
    void mAcrobatInfo_Click() override {}
    void LoadOldFiles() override {}
    void msUpdate(bool, const QString&) override {}
    void lblUpdateInfo(bool, const QString&, const QString&, qint32) override {}
};

class PublishersMenu::Nothing final : public PublishersMenu {
public:
    void SetVerlagMenu(const QList<VerlagMenuEntry>&) override {}
    QList<VerlagMenuEntry> VerlagMenuRows() const override { return {}; }
    void mVerlage(bool, bool) override {}
    void mVerlagData(const QString&, const QString&, bool) override {}
    void msVerlage_Click(qint32) override {}
};

class FormsList::Nothing final : public FormsList {
public:
    QList<FormsListRow> FormsListRows() const override { return {}; }
    void FillFormsList() override {}
    void SetFormsList(const QList<FormsListRow>&) override {}
    qint32 FormsListIndex() const override { return -1; }
    void FormsListIndex(qint32) override {}
    void lstFormsEnabled(bool) override {}
};

class AdsPanel::Nothing final : public AdsPanel {
public:
    void FetchPublics(const QString&, const QString&, const QString&, QString&, bool) override {}
};

using platform::hasRole;
using platform::registerRole;
using platform::role;
using platform::unregisterRole;

inline CurrentForm& currentForm() { return role<CurrentForm>(); }
inline CounterView& counterView() { return role<CounterView>(); }
inline TransferIndicator& transferIndicator() { return role<TransferIndicator>(); }
inline WindowFrame& frame() { return role<WindowFrame>(); }
inline MenuCommands& menuCommands() { return role<MenuCommands>(); }
inline PublishersMenu& publishersMenu() { return role<PublishersMenu>(); }
inline FormsList& formsList() { return role<FormsList>(); }
inline AdsPanel& adsPanel() { return role<AdsPanel>(); }

/// Registers `implementation` as each of the roles `Roles` for the lifetime
/// of the guard, and puts back what was registered before (tests).
template <class... Roles>
using ScopedRoles = platform::RegisteredRoles<Roles...>;

} // namespace MainWindow
