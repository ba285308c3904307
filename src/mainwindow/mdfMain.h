#pragma once

#include "datastore/CopyBooking.h"
#include "datastore/OutputRecords.h"
#include "datastore/StoreLock.h"
#include "mainwindow/AccountController.h"
#include "mainwindow/OrderRoles.h"
#include "mainwindow/ShownDocument.h"
#include "mainwindow/ToolbarButton.h"
#include "mainwindow/UpdateController.h"
#include "mainwindow/VersionsController.h"
#include "mainwindow/WindowPictures.h"
#include "mainwindow/WindowRoles.h"
#include "pdfengine/TemplateFolder.h"
#include "server/ServerState.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AdsPanelControl;
class FormsCounterControl;
class LoginState;
class MainServerCalls;
class PublishersController;
class QAction;
class QLabel;
class QTimer;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolButton;
class QuotaCheck;
class StoreWait;
class UpdateNoticeControl;
class frmListInfo;

/// The program's one top-level window: the toolbar strip `pIcons`, the forms
/// list `pTree` and the viewer panel `pPDF` side by side in a splitter, and
/// the info panel `pInfo` below. It owns the main form engine `PDFqmb` and is
/// every main-window role the libraries below it call (`WindowRoles.h`).
/// It is also the requester of its own server calls (the request layer never
/// closes it).
class mdfMain final : public QMainWindow,
                      public MainWindow::CurrentForm,
                      public MainWindow::CounterView,
                      public MainWindow::TransferIndicator,
                      public MainWindow::WindowFrame,
                      public MainWindow::MenuCommands,
                      public MainWindow::PublishersMenu,
                      public MainWindow::FormsList,
                      public MainWindow::Account,
                      public MainWindow::AdsPanel,
                      public MainWindow::FormEngine,
                      public MainWindow::CounterControl,
                      private VersionsController::Window,
                      private UpdateController::Window,
                      private AccountController::Window {
    Q_OBJECT

public:
    /// What a menu row runs: a command of the window or of a controller beside it.
    using MenuCommand = void (*)(mdfMain&);
    /// One row of the menu table.
    struct MenuRow {
        const char* member;
        /// Parent member; "" for a top-level menu.
        const char* parent;
        QString caption;
        QString shortcut;
        bool enabled;
        bool visible;
        /// The handler's name; a row whose handler lands later names it and binds none.
        const char* handlerName;
        MenuCommand handler;
        /// A separator comes before the row.
        bool separatorBefore = false;
    };
    static const QList<MenuRow>& MenuTable();

    /// The toolbar's and the ads panel's own pictures come from `drawn` when
    /// the run drew them beside the start, else are drawn as the window needs them.
    explicit mdfMain(QWidget* parent = nullptr, WindowPictures::DrawnAhead* drawn = nullptr);
    ~mdfMain() override;

    /// Loads the window once (its load handler runs and it shows itself) and
    /// registers it as every main-window role. Loading it again does nothing.
    /// `drawn`: the window's pictures as the run drew them beside the start.
    static mdfMain* Load(WindowPictures::DrawnAhead* drawn = nullptr);
    /// The loaded window; null when none.
    static mdfMain* Instance();
    /// What every end of the run keeps, the closing's and a signal's: the
    /// last issuer, the window's place, the configuration, the recent files.
    void KeepAtEnd();

    // --- main-window roles ---------------------------------------------------
    QMBPdf* PDFqmb() override { return m_pdf.get(); }
    void DecideCommandsAgain() override;
    void SetPDFPrintButton() override;
    void ShowZert(bool transferRunning) override;
    bool LoadForm(QString& path, bool invisible = false) override;
    void Enabled(bool enabled) override;
    void MousePointer(qint32 pointer) override;
    QString Caption() const override;
    void Caption(const QString& caption) override;
    QList<FormsListRow> FormsListRows() const override;
    void FillFormsList() override;
    void SetVerlagMenu(const QList<VerlagMenuEntry>& entries) override;
    FormFileHeader CurrentFormHeader() const override;
    void Result(bool value) override { m_result = value; }
    void SetFormsList(const QList<FormsListRow>& rows) override;
    qint32 FormsListIndex() const override;
    void FormsListIndex(qint32 index) override;
    QList<VerlagMenuEntry> VerlagMenuRows() const override { return m_verlagEntries; }
    void mVerlage(bool visible, bool enabled) override;
    void mVerlagData(const QString& caption, const QString& tag, bool visible) override;
    /// Forwards to the publishers controller.
    void msVerlage_Click(qint32 index) override;
    void cmd_Click(qint32 index) override { Cmd_Click(index); }
    void CheckOeffentlichMoeglich() override;
    void pPDF_Resize() override;
    /// Forwards to the versions controller.
    void CheckActualVersion_2() override;
    QString lblCFerrovant() const override;
    void lblCFerrovant(const QString& caption) override;
    void pPDFBackColor(qint32 colour) override;
    /// Reads the recent files of the store into the File menu; a store that
    /// does not read leaves the list empty (the next unload replaces it).
    void LoadOldFiles() override;
    void OpenDialogFilter(const QString& filter) override;
    void MDIForm_Activate(const modFileOperations::FormFileNames& listedAtStart) override;
    void pTree_Resize() override;
    void SetLoginStatus(bool Active, const QString& Name, const QString& Vorname) override;
    void UserPasswordRequest(const QString& UserName) override;
    void ShowNewsInfoHtml() override;
    qint32 CurrentFormID() const override;
    /// Whether the shown document is free (nothing to book): a plain PDF, a
    /// form without a price, the manual.
    bool freeForm() const { return m_shown.free(); }
    /// What the window shows now.
    const ShownDocument& shownDocument() const { return m_shown; }
    void PrivatePublic(bool value) override;
    /// Hands the fetch on to the ads panel `Werbung`, which downloads the
    /// definition and its packs into `destination`, reloads and shows them:
    /// once no window of the user's is open above this one and no run holds
    /// it, never inside the command that asked (a login, a window's button).
    void FetchPublics(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                      QString& postalCode, bool events) override;
    void MenuEntryVisible(const QString& member, bool visible) override;
    QList<ToolbarButtonFacts> ToolbarButtons() const override;

    // --- login ------------------------------------------------------------------
    /// The forced local login; true when a user is logged in afterwards.
    bool DoLogin();
    void msUserPasswordRequest_Click();
    void mShowKontingent_Click();
    void msStatistics_Click();
    void msLoginDataDelete_Click();
    void m_ChangeLoginStatus_Click();
    LoginState* loginState() const { return m_login; }
    MainServerCalls* serverCalls() const override { return m_serverCalls; }
    /// The controllers beside the window (the menu table binds their commands).
    PublishersController& publishersController() const { return *m_publishers; }
    AccountController& accountController() const { return *m_account; }
    VersionsController& versionsController() const { return *m_versions; }
    UpdateController& updateController() const { return *m_updateController; }

    // --- commands ------------------------------------------------------------
    void Cmd_Click(qint32 Index);
    void lstForms_Click();
    void msOpenDoc_Click();
    void msSaveDoc_Click();
    void msSaveDocAs_Click();
    void msSavePDFAs_Click();
    void msCloseDoc_Click();
    void mDatei_Click();
    void mFormular_Click();
    /// The Form menu's commands follow the templates on disk and the form's
    /// version (RefreshCommands).
    void RefreshFormMenu() override { RefreshCommands(); }
    /// Every command state of the window: the toolbar's buttons, the menu
    /// entries, the zoom box and the form-info button, decided from the shown
    /// document, the account and the run under way (a form loading, a file
    /// being chosen or saved, an output, a request, the forms update, the view).
    /// The one place they are decided; whatever changes one of these calls it,
    /// so a command's key or button says what its menu says.
    void RefreshCommands() override;
    void mVergroessern_Click() { Cmd_Click(qint32(ToolbarButton::ZoomIn)); }
    void mVerkleinern_Click() { Cmd_Click(qint32(ToolbarButton::ZoomOut)); }
    /// Both side panes and the page width, as a form opens.
    void mStandardansicht_Click();
    /// The viewer alone; chosen again (or Escape) it gives the standard view back.
    void mVollansicht_Click();
    /// Whether the viewer shows alone (the forms list hidden).
    bool inFullView() const;
    void mBeschreibung_Click();
    void CmdLocalFormInfo_Click();
    void mBeenden_Click();
    /// Opens the recent file at `Index` (1 is the top) as stored; a file that
    /// is gone leaves the list with a message.
    void mFiles_Click(qint32 Index);
    void mZwAb_TxBS_Click();
    void mLoadTemplateData_Click();
    void msSetup_Click();
    void msSupport_Click();
    QPushButton* cmdVAktuell() const { return m_vAktuell; }
    void txZoom_Enter();
    void txZoom_Validate();
    void PDFqmb_AcroError(qint32 Number, const QString& Text);
    void tsForms_Click();
    void Werbung_Resized();
    void pPDF_GotFocus();
    /// Runs at every deactivation; switches no printer (see there).
    void MDIForm_Deactivate();
    void MDIForm_MouseDown();
    void MDIForm_Resize();
    void pIcons_MouseMove();
    void pPDF_MouseMove();

    // --- menu-command roles the account controller answers ----------------------
    void mStoerungsmeldung_Click() override;
    void mInternetInfo_Click() override;

    // --- what tests and the callers read --------------------------------------
    QAction* menuAction(const QString& member) const override;
    /// The recent-files entries of the File menu: 0 the separator before them,
    /// 1 to n the files (1 the most recent); null beyond.
    QAction* mFiles(qint32 Index) const;
    /// The recent files' paths, the most recent first.
    QStringList RecentFilePaths() const { return m_recentFiles; }
    QToolButton* Cmd(qint32 index) const { return m_cmd.value(index); }
    QToolButton* Cmd(ToolbarButton button) const { return m_cmd.value(qint32(button)); }
    QLineEdit* txZoom() const { return m_zoom; }
    QListWidget* lstForms() const { return m_list; }
    /// Shows the publishers' names as the publisher table holds them now:
    /// the publishers menu, the "Über" and e-mail entries, the info panel and
    /// the caption (run whenever the table was saved).
    void RefreshPublisherNames();
    QSplitter* splitter() const { return m_splitter; }
    QWidget* pTree() const { return m_tree; }
    QWidget* pPDF() const { return m_pdfPanel; }
    QWidget* pInfo() const { return m_info; }
    QWidget* pIcons() const { return m_icons; }
    QWidget* pdfControl() const { return m_pdfControl; }
    QLabel* label(const QString& name) const override;
    QLabel* imglogo(int index) const { return index == 0 ? m_logo0 : m_logo1; }
    FormsCounterControl* QMB_FormsCounter1() const { return m_counter; }
    // What the order dialog reads of the window.
    FormsCounterControl* FormsCounter() const override { return m_counter; }
    qint32 CurrentPublisherId() const override;
    QString CurrentFormNumber() const override;
    QString lblVerlag() const override;
    QString lblFNummer() const override;
    QString lblBezeichnung() const override;
    QString lblBezeichnungToolTip() const override;
    QString lblEP() const override;
    AdsPanelControl* Werbung() const { return m_ads; }
    QTabBar* tsForms() const { return m_tabs; }
    /// The forms-list popup; hidden unless something shows it.
    frmListInfo* ListInfo() const { return m_listInfo; }
    UpdateNoticeControl* qmbUpdate() const { return m_update; }
    QString CurrentDocFile() const { return m_currentDocFile; }
    qint32 LoadedListIndex() const { return m_loadedListIndex; }
    /// The engine's "can save" answer (tests give one to stand for the free
    /// reader; none: the engine's).
    void setSaveAbility(std::optional<bool> canSave) { m_saveAbility = canSave; }

    /// Writes "FilesList" when the splitter handle is released (the pane width in twips).
    void SplitterReleased();

    static QString Prefix();

    /// The menu row whose command toolbar button `index` runs ("" for the
    /// window's own zoom and page commands), and whether that command is bound:
    /// a button whose command has not landed stays disabled whatever the
    /// enabling rules say, as its menu row does.
    static QString ToolbarCommand(qint32 index);
    static bool ToolbarCommandBound(qint32 index);
    /// Places the toolbar strip's parts for its present width (see there).
    void pIcons_Resize();
    /// Keeps the counter and the online line at the info panel's right edge.
    void pInfo_Resize();

    // --- printing and copy counters (mdfMain_Printing.cpp, mdfMain_Counters.cpp) ---
    void RefreshCounterValues(qint32 FormID) override;
    /// The busy pointer and a line in the PC row while a booking waits for a
    /// data file another program holds locked. No events run during the
    /// wait: the line is painted at once.
    void ShowStoreWait(bool waiting) override;
    void mDrucken_Click();
    void msPrint_Click() { mDrucken_Click(); }
    void msPrinterSelect_Click();
    void PDFqmb_AcroPrintingAborted();
    void PDFqmb_AcroPrintingFinished(qint32& Originals, qint32& Count);
    /// Keeps the record of the print in flight at the paid prints handed so far.
    void PDFqmb_AcroPaidPrintsHanded(qint32 PaidPrints);
    /// Notes in that record the paid prints being handed over, before the hand-off.
    void PDFqmb_AcroPaidPrintHanding(qint32 PaidPrints, bool& mayGo);
    /// Books the paid prints of the print run in flight before its first
    /// printout; stops the run when they cannot be booked.
    void PDFqmb_AcroPaidPrintsBooking(qint32 PaidPrints);
    /// Confirms before each printout of a paid run that its record still
    /// stands; stops the run when another program settled it.
    void PDFqmb_AcroPaidPrintoutNext();
    /// The paid outputs a run that was killed or ended by a signal left
    /// behind, booked from the evidence (OutputRecords::ResolveLeftOver; a PDF
    /// output counts when its file is a complete flattened PDF). Run once the
    /// stores are loaded at the start. What it gave back or booked is told,
    /// once, as is a list gone or an older copy in its place.
    void ResolveOutputsLeftOver();
    /// Whether a file is a complete PDF without form fields.
    static bool IsCompleteFlatPdf(const QString& file);
    /// Paid prints of the last print run or PDF output.
    qint32 PrintedOriginals() const { return m_printedOriginals; }
    void mBestellen_Click();
    void mInsKontingent_Click();
    /// Asks the server (through the order dialog run silently) for the open
    /// form's quota copies; the fresh count, or the counter's count when the
    /// request did not run.
    qint32 RequestKontingentForForm();
    /// The quota check the program makes by itself once a form is shown from
    /// the list (setting "AutoRequestContingent"): after the login the order
    /// asks for, the request goes out without holding the window, and the
    /// counter shows its answer when it comes (QuotaCheck).
    void checkQuotaOfShownForm();
    void QMB_FormsCounter1_MoveToKontingent(qint32 FormsID, qint32 FormsCount);
    void QMB_FormsCounter1_MoveToPC(qint32 FormsID, qint32& FormsCount);
    void QMB_FormsCounter1_RefreshKontingentInfo(qint32& KontingentCount);
    void QMB_FormsCounter1_Help();
    /// The next mBestellen_Click runs the order dialog without showing it and
    /// clears the flag; OrderSilentCount copies are to come to this PC.
    bool OrderSilentMode = false;
    qint32 OrderSilentCount = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildToolbar();
    void buildInfoPanel();
    void buildViewerPanel();
    void buildTree();
    void wirePanes();
    void MDIForm_Load();
    bool MDIForm_QueryUnload();
    void MDIForm_Unload();
    void SaveWindowPlacement();
    void ShowNoFormLoaded();
    void RefreshFormInfoPanel();
    /// The title for the shown document, one form of it however the document
    /// came (the list, "Öffnen", "Speichern unter"): the program name alone
    /// with nothing shown.
    void RefreshWindowTitle();
    /// The info panel's form rows and the toolbar's form number from the shown
    /// form; empty for the manual, a plain PDF and nothing, so nothing of a
    /// form gone stays claimed.
    void showFormFacts();
    /// Takes the mark off the list's row without loading anything.
    void unmarkListRow();
    /// Marks the row of the shown form, or none when no row holds it,
    /// without loading anything.
    void markShownRow();
    void OpenDocument(QString path);
    /// Makes the document the engine has open the shown one, as `kind`
    /// (`Nothing` when none is open any more). Every way of showing or
    /// closing a document ends here, so whether an output is paid, which
    /// copies it books and the "Probedruck" debt are always the shown
    /// document's.
    void ShowDocument(ShownDocument::Kind kind);
    /// The kind of the document the engine has just opened from disk.
    ShownDocument::Kind openedKind() const;
    void SetDocumentTitle();
    void ShowToolbarButtons(bool show);
    void ShowLogos(bool show);
    void ShowLoadError(qint32 number);
    bool canSave() const;
    bool isStockFile(const QString& path) const;
    /// Whether page button `index` (11 to 14) leads anywhere from the page shown.
    bool pageButtonLeads(qint32 index) const;
    /// The page buttons again by the page shown (the viewer moved or a document came or went).
    void RefreshPageButtons();
    void ShowViewerAlone();
    /// Follows the pages and zoom of the document the engine just opened.
    void WatchViewer();
    /// The zoom box shows the viewer's zoom (not while the user types in it).
    void ShowZoom();
    int labelsWidth() const;
    void AddRecentFile(const QString& Path);
    bool FindRecentFile(const QString& Path);
    void RemoveRecentFile(qint32 Index);
    void RefreshRecentCaptions();
    /// Writes the store; false (nothing changed on disk) when it cannot.
    bool SaveRecentFiles();
    void PrintCurrentForm(bool ForPrint);
    /// The run of PrintCurrentForm once the form may go out.
    void OutputCurrentForm(bool ForPrint);
    /// Hides the marks for a paid output; false when the form has the mark
    /// "Probedruck" and it could not be hidden.
    bool HideProbedruck();
    /// False when the form has the "Probedruck" mark and it stays hidden
    /// (the shown document owes the mark then).
    bool RestoreProbedruck();
    void BlockPrintAndOrder();
    /// Whether the shown document may be printed now: a free one, or a paid
    /// form with a copy on this PC in the counter's list.
    bool shownPrintable() const;
    /// The users file's and the stock's size and time on disk.
    static QString storesOnDisk();
    /// Shows the counts anew when another program of the data folder wrote
    /// the stores since the counter last read them.
    void refreshChangedStores();
    /// storesOnDisk() as the counter last read the stores.
    QString m_storesSeen;
    /// What RefreshCommands decides, before it is shown.
    struct CommandStates;
    CommandStates DecideCommands() const;
    /// The print, PDF-output and buy commands of the states: from the shown
    /// document, the account, the copies on this PC and the run under way.
    void DecideOutputCommands(CommandStates& states) const;
    /// Sets a menu entry; one whose handler has not landed stays disabled.
    void setMenuEnabled(const char* member, bool enabled);
    /// Writes bookings left unsaved; tells the user of those still unsaved.
    void SaveUnsavedBookingsAtClose();

public:
    /// The closing box's text for bookings still unsaved: prints and outputs
    /// as "Verbrauch", deliveries as "Lieferung", moves to the quota apart.
    static QString unsavedAtCloseText(const QList<CopyBooking::UnsavedForm>& forms);
    /// What a start settled of outputs a former run left, in the user's words.
    static QString leftOverSettledText(const QList<OutputRecords::AtStart::Told>& told);

private:
    void connectCounterEvents();
    /// The login an order asks for: none shown when a user is logged in, else
    /// the login dialog. True when a user is logged in afterwards.
    bool loginIfUseful();
    /// Gives the keys to the shown document's view, unless the focus is in it
    /// already (in a field the user is typing in).
    void focusViewer();

    /// The window's pictures as the run drew them beside the start; null: drawn here.
    WindowPictures::DrawnAhead* m_drawn = nullptr;
    std::unique_ptr<QMBPdf> m_pdf;
    LoginState* m_login = nullptr;
    MainServerCalls* m_serverCalls = nullptr;
    QuotaCheck* m_quotaCheck = nullptr;
    QList<QToolButton*> m_cmd;
    QList<bool> m_cmdBound;
    /// What the enabling rules last asked of each button (a page button is
    /// enabled only where its page leads somewhere).
    QList<bool> m_cmdWanted;
    QHash<QString, QAction*> m_actions;
    QList<QAction*> m_verlagActions;
    QList<VerlagMenuEntry> m_verlagEntries;
    QList<FormsListRow> m_rows;
    QWidget* m_icons = nullptr;
    QLineEdit* m_zoom = nullptr;
    QWidget* m_tree = nullptr;
    QWidget* m_pdfPanel = nullptr;
    QWidget* m_info = nullptr;
    QWidget* m_pdfControl = nullptr;
    QSplitter* m_splitter = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_logo0 = nullptr;
    QLabel* m_logo1 = nullptr;
    QLabel* m_disclaimer = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_locked = nullptr;
    QLabel* m_step = nullptr;
    QLabel* m_iconsHint = nullptr;
    QLabel* m_updateInfo = nullptr;
    QPushButton* m_localFormInfo = nullptr;
    QPushButton* m_formInfo = nullptr;
    QPushButton* m_vAktuell = nullptr;
    QWidget* m_counterFrame = nullptr;
    FormsCounterControl* m_counter = nullptr;
    AdsPanelControl* m_ads = nullptr;
    /// The ads fetch asked for and not run yet (the last one asked counts).
    struct AdsFetch {
        QString destination;
        QString definitionFile;
        QString remoteFolder;
        QString postalCode;
    };
    std::optional<AdsFetch> m_adsFetch;
    QTimer* m_adsFetchTimer = nullptr;
    void FetchAdsWhenFree();
    UpdateNoticeControl* m_update = nullptr;
    QMenu* m_listPopup = nullptr;
    QTabBar* m_tabs = nullptr;
    frmListInfo* m_listInfo = nullptr;
    std::optional<bool> m_saveAbility;
    QStringList m_recentFiles;
    QList<QAction*> m_recentActions;
    /// Set for the next LoadForm: the path is a file's own, not a command line.
    bool m_loadPathAsGiven = false;

    bool m_activatedOnce = false;
    bool m_noFormMessageShown = false;
    qint32 m_loadedListIndex = -1;
    bool m_restoringListIndex = false;
    bool m_loadFormRunning = false;
    /// The user chooses and opens a file ("Öffnen"): the open button is off.
    bool m_openRunning = false;
    /// The manual was shown: its button stays off until a form is loaded or
    /// "Öffnen" runs.
    bool m_manualButtonOff = false;
    /// The user closed the document: the user-data button is off until a form
    /// or file is shown again.
    bool m_closedByUser = false;
    /// A server request runs (the certificate button is off).
    bool m_requestRunning = false;
    /// The forms reconciliation window is open (its toolbar button is off).
    bool m_formsUpdateRunning = false;
    /// A print run or PDF output is under way (its commands are off).
    bool m_outputRunning = false;
    /// The file of the document "Schließen" was chosen for while an output
    /// ran: closed once the run is over, if the window still shows it.
    std::optional<QString> m_closeAfterOutput;
    /// The buy command was used: it stays off until the counter's next refresh
    /// or the order dialog's end.
    bool m_buyUsed = false;
    bool m_savingInProgress = false;
    bool m_result = false;
    bool m_closing = false;
    QString m_currentDocFile;
    QString m_lastDocFile;
    QList<bool> m_rememberedVisible;
    bool m_visibilityRemembered = false;
    qint32 m_printedOriginals = 0;
    /// The record of the paid output under way (print run or PDF output).
    std::optional<OutputRecords::Record> m_outputInFlight;
    /// While a paid output runs: its waits for a store lock held by another
    /// program share one bound.
    std::optional<StoreLock::WaitBudget> m_outputLockWait;
    /// Whether there is a template to load, for the commands decided again and again.
    mutable TemplateFolder::Presence m_templates;
    /// How a wait for a data file another program holds shows in this window.
    std::unique_ptr<StoreWait> m_storeWait;
    /// Why a form load could not read the counts again (its lock not taken);
    /// told once the load has ended.
    StoreLock::Refused m_countsNotRead;
    /// Reads the list again for the shown counts, noting a lock not taken.
    void noteCountsNotRead(CopyBooking::List list);
    bool BeginOutput(OutputRecords::Record record);
    void DropOutput();
    /// Books the output's copies before it goes out; false (the user told,
    /// the record dropped) when they cannot be booked and saved.
    bool BookOutputAhead(qint32 copies);
    /// Books back what the output booked ahead and did not bring out.
    void SettleOutput(qint32 copiesOut);
    /// Whether the output's record still stands before a step that cannot be
    /// taken back; when another program settled it the output is left to
    /// that settlement (nothing goes out or back) and the user is told once.
    bool OutputStands();
    /// Writes the output's record as it now is; a record that cannot be
    /// written (or that another program settled) stops the print (false).
    /// Noted before a hand-off, the printout under way is held back then;
    /// noted after it (|handedOver|), that printout went out.
    bool noteOrStop(bool handedOver);
    /// Another program settled the output under way, or its record went with
    /// a lost file and was put back undecided: told once at its end.
    bool m_outputSettledElsewhere = false;
    /// ...the latter: nothing says whether another program settled it.
    bool m_outputUndecided = false;
    /// ...and a printout went to the print system as it did.
    bool m_printoutAfterSettlement = false;
    bool m_movingToKontingent = false;
    bool m_movingToPC = false;
    bool m_requestingKontingent = false;
    /// The order dialog's quota count after its last run; -1 when it did not run.
    qint32 m_orderKontingentCount = -1;

public:
    // What the forms reconciliation uses.
    void LoginTimerEnabled(bool enabled) override;
    void lstFormsEnabled(bool enabled) override;
    void ExitUpdateRunning(bool value) override;
    void CurrentPublisherId(qint32 id) override;
    bool CounterPrivatePublic() const override;
    void CountKontingent(qint32 value) override;

    // --- program update (UpdateController) -----------------------------------------
    void msUpdate(bool Visible, const QString& Caption) override;
    void lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor) override;

    // --- viewer information, program information, forms reconciliation ----------
    /// What the viewer box reads of the engine.
    struct ViewerFacts {
        bool loaded = false;
        QString version;
        QString language;
        /// German name of the language.
        QString languageLong;
        bool canSave = false;
    };
    /// Replaces the engine's answers for the viewer box and the start's
    /// language check for the run (tests); none restores the engine's.
    static void setViewerFacts(std::optional<ViewerFacts> facts);
    static ViewerFacts ReadViewerFacts(QMBPdf* engine);
    void mAcrobatInfo_Click() override;

private:
    // What the controllers ask of the window.
    QWidget* widget() override { return this; }
    bool LoadFileInvisibly(const QString& path) override;
    void ShowViewerPanel() override;
    void ShowLockMark(bool shown) override;
    bool ShowManual(const QString& file) override;
    bool mayClose() override { return MDIForm_QueryUnload(); }
    void closeWithoutQuery() override;
    void FormsUpdateRunning(bool running) override;
    /// Shows a decided state of toolbar button `index`; one whose command has
    /// not landed stays disabled, a page button leads somewhere or is off.
    void setCmdEnabled(qint32 index, bool enabled);
    void noteToolbarStates() override;

    /// Current publisher ID (saved as "LastIssuer" at the unload).
    qint32 m_currentPublisherId = 0;
    /// The shown form's number.
    QString m_currentFormNumber;
    /// What the window shows; replaced only by ShowDocument.
    ShownDocument m_shown;
    /// Set while the forms update at exit runs.
    bool m_exitUpdateRunning = false;
    UpdateController* m_updateController = nullptr;
    PublishersController* m_publishers = nullptr;
    AccountController* m_account = nullptr;
    VersionsController* m_versions = nullptr;
};
