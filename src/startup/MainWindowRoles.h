#pragma once

#include "datastore/FormFileRecords.h"
#include "datastore/VerlagRecord.h"
#include "platform/WiringFaults.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <tuple>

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
/// A role nobody registered is a wiring fault, never a quiet case: its
/// accessor reports it by the role's name (`platform/WiringFaults.h`) and then
/// answers with the role's own do-nothing members (a query says "nothing
/// there").
namespace MainWindow {

/// The form open in the window and the labels that describe it.
class CurrentForm {
public:
    static constexpr const char* kRoleName = "CurrentForm";
    virtual ~CurrentForm() = default;

    /// Opens the form file as the window's current document; true when the
    /// engine opened it (false also when the load did not start at all).
    virtual bool LoadForm(QString& path, bool invisible = false)
    {
        (void)path;
        (void)invisible;
        return false;
    }
    /// The header of the form open in the window's engine; empty when none is open.
    virtual FormFileHeader CurrentFormHeader() const { return {}; }
    /// The id of the form open in the window; -1 when none.
    virtual qint32 CurrentFormID() const { return -1; }
    /// The current form's number text.
    virtual QString CurrentFormNumber() const { return QString(); }
    /// The current publisher's ID.
    virtual qint32 CurrentPublisherId() const { return 0; }
    /// The publisher chosen last in the reconciliation window.
    virtual void CurrentPublisherId(qint32 id) { (void)id; }
    /// Captions of the form labels: publisher, form number, designation (and
    /// its tool tip), unit price.
    virtual QString lblVerlag() const { return QString(); }
    virtual QString lblFNummer() const { return QString(); }
    virtual QString lblBezeichnung() const { return QString(); }
    virtual QString lblBezeichnungToolTip() const { return QString(); }
    virtual QString lblEP() const { return QString(); }
    /// Warns when the open form was made for a newer viewer.
    virtual void CheckActualVersion_2() {}
    /// The filter list of the engine's open dialog ("description|pattern|...").
    virtual void OpenDialogFilter(const QString& filter) { (void)filter; }
};

/// The forms counter beside the open form.
class CounterView {
public:
    static constexpr const char* kRoleName = "CounterView";
    virtual ~CounterView() = default;

    /// Shows the counters of form FormID again.
    virtual void RefreshCounterValues(qint32 FormID) { (void)FormID; }
    /// The forms counter's choice: the user's own list (true) or the shared stock.
    virtual void PrivatePublic(bool value) { (void)value; }
    /// The forms counter's choice as it stands: own list (true) or shared stock.
    virtual bool CounterPrivatePublic() const { return true; }
    /// The forms counter's quota count of the open form.
    virtual void CountKontingent(qint32 value) { (void)value; }
    /// Decides whether copies go to the user's own list (one active user) or
    /// may be shared, and tells the forms counter.
    virtual void CheckOeffentlichMoeglich() {}
    /// A booking waits for a data file another program holds locked (true),
    /// or that wait is over (false).
    virtual void ShowStoreWait(bool waiting) { (void)waiting; }
};

/// The sign that a server transfer runs.
class TransferIndicator {
public:
    static constexpr const char* kRoleName = "TransferIndicator";
    virtual ~TransferIndicator() = default;

    /// True before a transfer, False after it.
    virtual void ShowZert(bool transferRunning) { (void)transferRunning; }
};

/// The window as a whole: its state while work runs, its title, its panes.
class WindowFrame {
public:
    static constexpr const char* kRoleName = "WindowFrame";
    virtual ~WindowFrame() = default;

    virtual void Enabled(bool enabled) { (void)enabled; }
    /// 0 normal, 11 busy.
    virtual void MousePointer(qint32 pointer) { (void)pointer; }
    virtual QString Caption() const { return QString(); }
    virtual void Caption(const QString& caption) { (void)caption; }
    /// The window's result flag (set by the configuration store).
    virtual void Result(bool value) { (void)value; }
    /// Lays the left pane out again.
    virtual void pTree_Resize() {}
    /// Lays out the viewer panel again.
    virtual void pPDF_Resize() {}
    /// Back colour of the viewer panel, an OLE colour value.
    virtual void pPDFBackColor(qint32 colour) { (void)colour; }
    /// The disclaimer label above the logos.
    virtual QString lblCFerrovant() const { return QString(); }
    virtual void lblCFerrovant(const QString& caption) { (void)caption; }
    /// The window's first activation (queued by the start once it returned).
    virtual void MDIForm_Activate() {}
    /// Set while the forms update at closing runs.
    virtual void ExitUpdateRunning(bool value) { (void)value; }
};

/// The toolbar and the menus: their commands and their state.
class MenuCommands {
public:
    static constexpr const char* kRoleName = "MenuCommands";
    virtual ~MenuCommands() = default;

    /// Runs toolbar command `Index` (15: update all forms with the server).
    virtual void cmd_Click(qint32 Index) { (void)Index; }
    /// Decides every command's state again from the window's own rules (the
    /// shown document, the account's status, the run under way): a window
    /// that changed one of them (the print dialog, the order dialog as it
    /// closes) asks for it. The caller never sets a state itself.
    virtual void DecideCommandsAgain() {}
    /// Enables the paid PDF-output button and menu entry when the open form
    /// allows PDF output and the print button is enabled.
    virtual void SetPDFPrintButton() {}
    /// The toolbar's command buttons by index: each one's tag and tool tip.
    virtual QList<ToolbarButtonFacts> ToolbarButtons() const { return {}; }
    /// Shows or hides the menu entry named `member` (a row of the menu table).
    virtual void MenuEntryVisible(const QString& member, bool visible)
    {
        (void)member;
        (void)visible;
    }
    /// Opens the forms server's status page (the menu entry's handler).
    virtual void mStoerungsmeldung_Click() {}
    virtual void mInternetInfo_Click() {}
    virtual void mAcrobatInfo_Click() {}
    /// Reads the recent-files list into the File menu.
    virtual void LoadOldFiles() {}
    /// The update menu entry: shown or hidden, with its caption.
    virtual void msUpdate(bool Visible, const QString& Caption)
    {
        (void)Visible;
        (void)Caption;
    }
    /// The update notice label: shown or hidden, caption, tag (the notice's
    /// link) and back colour (an OLE colour; -1 keeps the label's own).
    virtual void lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor)
    {
        (void)Visible;
        (void)Caption;
        (void)Tag;
        (void)BackColor;
    }
};

/// The publishers menu.
class PublishersMenu {
public:
    static constexpr const char* kRoleName = "PublishersMenu";
    virtual ~PublishersMenu() = default;

    /// Replaces the entries of the publishers menu.
    virtual void SetVerlagMenu(const QList<VerlagMenuEntry>& entries) { (void)entries; }
    /// The entries of the publishers menu as set last.
    virtual QList<VerlagMenuEntry> VerlagMenuRows() const { return {}; }
    /// Shows or hides the publishers menu.
    virtual void mVerlage(bool visible, bool enabled)
    {
        (void)visible;
        (void)enabled;
    }
    /// The publisher-information entry of the publishers menu.
    virtual void mVerlagData(const QString& caption, const QString& tag, bool visible)
    {
        (void)caption;
        (void)tag;
        (void)visible;
    }
    /// Sets the window up for the publisher of menu entry `index`.
    virtual void msVerlage_Click(qint32 index) { (void)index; }
};

/// The forms list of the left pane.
class FormsList {
public:
    static constexpr const char* kRoleName = "FormsList";
    virtual ~FormsList() = default;

    /// The forms list in display order.
    virtual QList<FormsListRow> FormsListRows() const { return {}; }
    /// Rebuilds the forms list of the current issuer.
    virtual void FillFormsList() {}
    /// Replaces the rows of the forms list; no row is selected afterwards.
    virtual void SetFormsList(const QList<FormsListRow>& rows) { (void)rows; }
    /// The selected row of the forms list; -1 when none.
    virtual qint32 FormsListIndex() const { return -1; }
    /// Selects a row (-1: none) without loading its form.
    virtual void FormsListIndex(qint32 index) { (void)index; }
    /// Enables or disables the forms list.
    virtual void lstFormsEnabled(bool enabled) { (void)enabled; }
};

/// The ads panel the window hosts.
class AdsPanel {
public:
    static constexpr const char* kRoleName = "AdsPanel";
    virtual ~AdsPanel() = default;

    /// The ads panel's FetchPublics: destination folder, definition file,
    /// remote folder, postal code (may be changed) and whether events fire.
    virtual void FetchPublics(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                              QString& postalCode, bool events)
    {
        (void)destination;
        (void)definitionFile;
        (void)remoteFolder;
        (void)postalCode;
        (void)events;
    }
};

namespace detail {
template <class Role>
Role*& slot()
{
    static Role* registered = nullptr;
    return registered;
}
} // namespace detail

/// The registered role, or (reported as missing) a stand-in that does nothing.
template <class Role>
Role& role()
{
    if (Role* registered = detail::slot<Role>())
        return *registered;
    platform::WiringFaults::report(Role::kRoleName);
    static Role nothing;
    return nothing;
}

/// True when someone registered the role.
template <class Role>
bool hasRole()
{
    return detail::slot<Role>() != nullptr;
}

/// Registers the role (null unregisters). The caller keeps ownership and
/// unregisters before the object goes.
template <class Role>
void registerRole(Role* implementation)
{
    detail::slot<Role>() = implementation;
}

/// Unregisters the role only while `implementation` is the one registered.
template <class Role>
void unregisterRole(const Role* implementation)
{
    if (detail::slot<Role>() == implementation)
        detail::slot<Role>() = nullptr;
}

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
class ScopedRoles {
public:
    template <class Implementation>
    explicit ScopedRoles(Implementation* implementation)
        : m_previous {detail::slot<Roles>()...}
    {
        (registerRole<Roles>(implementation), ...);
    }
    ~ScopedRoles() { restore<0, Roles...>(); }
    ScopedRoles(const ScopedRoles&) = delete;
    ScopedRoles& operator=(const ScopedRoles&) = delete;

private:
    template <std::size_t I, class First, class... Rest>
    void restore()
    {
        detail::slot<First>() = std::get<I>(m_previous);
        if constexpr (sizeof...(Rest) > 0)
            restore<I + 1, Rest...>();
    }

    std::tuple<Roles*...> m_previous;
};

} // namespace MainWindow
