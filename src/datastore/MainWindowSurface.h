#pragma once

#include "datastore/FormFileRecords.h"

#include <QList>
#include <QString>

class QMBPdf;

/// One row of the main window's forms list: the text shown, the index of the
/// row's entry in the local forms table, and that entry's path.
struct FormsListRow {
    QString text;
    qint32 index = -1;
    QString path;
};

/// One entry of the main window's publishers menu.
struct VerlagMenuEntry {
    QString caption;
    QString tag;
    bool visible = true;
    bool enabled = true;
};

/// What the rest of the program may ask of the main window. The window sits
/// above every library that calls it, so it implements this class and
/// registers itself when it loads; until then (and in tests that register
/// nothing) every call does nothing and every query answers "nothing there".
/// Tests register their own implementation, e.g. with the engine instance
/// under test as PDFqmb().
class MainWindowSurface {
public:
    virtual ~MainWindowSurface() = default;

    /// The window's one form engine; null while there is none.
    virtual QMBPdf* PDFqmb() { return nullptr; }
    /// Enables or disables toolbar button `index` (10 is "Original Drucken").
    virtual void CmdEnabled(qint32 index, bool enabled) { (void)index; (void)enabled; }
    /// Enables the paid PDF-output button and menu entry when the open form
    /// allows PDF output and the print button is enabled.
    virtual void SetPDFPrintButton() {}
    /// True before a transfer, False after it.
    virtual void ShowZert(bool transferRunning) { (void)transferRunning; }
    /// Opens the form file as the window's current document; true when the
    /// engine opened it (false also when the load did not start at all).
    virtual bool LoadForm(QString& path, bool invisible = false)
    {
        (void)path;
        (void)invisible;
        return false;
    }
    virtual void Enabled(bool enabled) { (void)enabled; }
    /// 0 normal, 11 busy.
    virtual void MousePointer(qint32 pointer) { (void)pointer; }
    virtual QString Caption() const { return QString(); }
    virtual void Caption(const QString& caption) { (void)caption; }
    /// The forms list in display order.
    virtual QList<FormsListRow> FormsListRows() const { return {}; }
    /// Rebuilds the forms list of the current issuer.
    virtual void FillFormsList() {}
    /// Replaces the entries of the publishers menu.
    virtual void SetVerlagMenu(const QList<VerlagMenuEntry>& entries) { (void)entries; }
    /// The header of the form open in the window's engine; empty when none is open.
    virtual FormFileHeader CurrentFormHeader() const { return {}; }
    /// The window's result flag (set by the configuration store).
    virtual void Result(bool value) { (void)value; }
    /// Sets the login state: Active with the user's two names, or logged out.
    virtual void SetLoginStatus(bool Active, const QString& name1, const QString& name2)
    {
        (void)Active;
        (void)name1;
        (void)name2;
    }
    /// Runs toolbar command `Index` (15: update all forms with the server).
    virtual void cmd_Click(qint32 Index) { (void)Index; }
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
    /// Lays the left pane out again.
    virtual void pTree_Resize() {}
    /// The id of the form open in the window; -1 when none.
    virtual qint32 CurrentFormID() const { return -1; }
    /// Shows the counters of form FormID again.
    virtual void RefreshCounterValues(qint32 FormID) { (void)FormID; }
    /// The forms counter's choice: the user's own list (true) or the shared stock.
    virtual void PrivatePublic(bool value) { (void)value; }
    /// Asks the server for a new password of UserName (ends logged out).
    virtual void UserPasswordRequest(const QString& UserName) { (void)UserName; }
    /// Shows the pending form-news page once.
    virtual void ShowNewsInfoHtml() {}
    /// Opens the forms server's status page (the menu entry's handler).
    virtual void mStoerungsmeldung_Click() {}
    virtual void mInternetInfo_Click() {}
    virtual void mAcrobatInfo_Click() {}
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

    // --- what the start and the issuer set-up use ---------------------------
    /// Replaces the rows of the forms list; no row is selected afterwards.
    virtual void SetFormsList(const QList<FormsListRow>& rows) { (void)rows; }
    /// The selected row of the forms list; -1 when none.
    virtual qint32 FormsListIndex() const { return -1; }
    /// Selects a row (-1: none) without loading its form.
    virtual void FormsListIndex(qint32 index) { (void)index; }
    /// The entries of the publishers menu as set last.
    virtual QList<VerlagMenuEntry> VerlagMenuRows() const { return {}; }
    /// Shows or hides the publishers menu.
    virtual void mVerlage(bool visible, bool enabled) { (void)visible; (void)enabled; }
    /// The publisher-information entry of the publishers menu.
    virtual void mVerlagData(const QString& caption, const QString& tag, bool visible)
    {
        (void)caption;
        (void)tag;
        (void)visible;
    }
    /// Sets the window up for the publisher of menu entry `index`.
    virtual void msVerlage_Click(qint32 index) { (void)index; }
    /// Decides whether copies go to the user's own list (one active user) or
    /// may be shared, and tells the forms counter.
    virtual void CheckOeffentlichMoeglich() {}
    /// Lays out the viewer panel again.
    virtual void pPDF_Resize() {}
    /// Warns when the open form was made for a newer viewer.
    virtual void CheckActualVersion_2() {}
    /// The disclaimer label above the logos.
    virtual QString lblCFerrovant() const { return QString(); }
    virtual void lblCFerrovant(const QString& caption) { (void)caption; }
    /// Back colour of the viewer panel, an OLE colour value.
    virtual void pPDFBackColor(qint32 colour) { (void)colour; }
    /// Reads the recent-files list into the File menu.
    virtual void LoadOldFiles() {}
    /// The filter list of the engine's open dialog ("description|pattern|...").
    virtual void OpenDialogFilter(const QString& filter) { (void)filter; }
    /// The window's first activation (queued by the start once it returned).
    virtual void MDIForm_Activate() {}
};

namespace MainWindow {

/// The registered main window, or a stand-in that does nothing.
MainWindowSurface& surface();
/// Registers the window (null unregisters). The caller keeps ownership and
/// unregisters before the object goes.
void registerSurface(MainWindowSurface* window);

/// Registers a window for the lifetime of the guard (tests).
class ScopedSurface {
public:
    explicit ScopedSurface(MainWindowSurface* window) : m_previous(&surface()) { registerSurface(window); }
    ~ScopedSurface() { registerSurface(m_previous); }
    ScopedSurface(const ScopedSurface&) = delete;
    ScopedSurface& operator=(const ScopedSurface&) = delete;

private:
    MainWindowSurface* m_previous;
};

} // namespace MainWindow
