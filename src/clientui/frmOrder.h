#pragma once

#include "datastore/FormFileRecords.h"
#include "server/OrderAnswers.h"
#include "server/ServerRecords.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class FormsCounterControl;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct FormCounterRecord;

/// The order dialog: the logged-in user orders paid copies of the form open in
/// the main window, delivered to this PC (first from the server quota, the rest
/// bought) or bought into the quota. Every copy the server confirms is booked
/// at once, so a run that ends early keeps what was delivered.
///
/// Its opener owns it and deletes it once it has returned; a failed connection
/// only closes it. ShowOrderDialog and RunOrderSilent do exactly that.
class frmOrder : public QDialog {
    Q_OBJECT
public:
    explicit frmOrder(QWidget* parent = nullptr);
    ~frmOrder() override;

    /// Opens the dialog modally for the current form and deletes it once the
    /// dialog and any run it started have returned. After a help page the
    /// dialog is shown again (and asks the server again).
    /// Returns the quota count the dialog holds at its end.
    static qint32 ShowOrderDialog(QWidget* parent);
    /// Runs an order of `count` copies to this PC without the dialog (0 only
    /// reads the quota); `kontingentCount` gets the fresh quota count, -1 when
    /// the server's list could not be read. Returns the order result (0, 1 or -1).
    static qint32 RunOrderSilent(QWidget* parent, qint32 count, qint32* kontingentCount = nullptr);
    /// The main window's order command: silent runs RunOrderSilent(count),
    /// otherwise ShowOrderDialog, both over the main window. Returns the quota
    /// count afterwards (what the main window's MainWindow::OrderDialog answers).
    static qint32 OpenFromMainWindow(bool silent, qint32 count);

    // Public members of the dialog.
    qint32 OrderSilent(qint32 Formulare);
    qint32 KontingentCount() const { return m_quotaCount; }
    /// Reads the answer to one of the dialog's requests; a failed one and
    /// kinds not the dialog's change nothing.
    /// False when the dialog does not take the answer (a form the server
    /// does not deliver, a quota too large to count).
    bool TakeAnswer(RequestKind Kind, const modHTTP::RequestAnswer& Answer);
    /// Reads an update answer (request kind 11) into the update list.
    void MakeUpdateFileList(const QString& Text);
    /// The dialog sets no result.
    bool Result() const { return false; }
    /// The test download of update 401 (request kind 12; `Id` is not used)
    /// into a new file of the program's temp folder, removed at the run's
    /// end. The file's path; "" when nothing was downloaded.
    QString DownloadOneFile(qint32& Id);

    /// The checks of an activation: customer status, document status, quota.
    void Form_Activate();
    void cmdSend_Click();
    void cmdAbort_Click();
    void cmdHelp_Click();
    void cmdStaffelpreise_Click();
    void cmdHelpKontingente_Click();

    // The controls, for the tests.
    QLabel* lblHeader() const { return m_lblHeader; }
    QCheckBox* chkWiderruf() const { return m_chkWiderruf; }
    QLineEdit* txAnzahl() const { return m_txAnzahl; }
    QLabel* lblAnzahlText() const { return m_Label1_4; }
    QRadioButton* optKontingent(int index) const { return m_optKontingent[index]; }
    QCheckBox* chkOeffentlich() const { return m_chkOeffentlich; }
    QLabel* lblKontMsg() const { return m_lblKontMsg; }
    QPushButton* cmdAbort() const { return m_cmdAbort; }
    QPushButton* cmdSend() const { return m_cmdSend; }
    QPushButton* cmdHelp() const { return m_cmdHelp; }
    QPushButton* cmdStaffelpreise() const { return m_cmdStaffelpreise; }
    QPushButton* cmdHelpKontingente() const { return m_cmdHelpKontingente; }
    QFrame* frmInfo() const { return m_frmInfo; }
    QLabel* lblKontingent() const { return m_lblKontingent; }
    QLabel* lblKontingentTitel() const { return m_lblKontingentTitel; }
    QLabel* lblKontingentText() const { return m_lblKontingentText; }
    QLabel* lblGekauft() const { return m_lblGekauft; }
    QLabel* lblVorhanden() const { return m_lblVorhanden; }
    QLabel* lblVerlag() const { return m_lblVerlag; }
    QLabel* lblFNummer() const { return m_lblFNummer; }
    QLabel* lblBezeichnung() const { return m_lblBezeichnung; }
    QLabel* lblEP() const { return m_lblEP; }
    QLabel* lblMsg() const { return m_lblMsg; }
    QLabel* lblInfo() const { return m_lblInfo; }
    QFrame* pOrder() const { return m_pOrder; }
    QFrame* pDownload() const { return m_pDownload; }
    const QList<UmsatzRecord>& quotaList() const { return m_quotaList; }
    qint32 boughtSoFar() const { return m_boughtSoFar; }
    /// The update list of the last update answer.
    const QList<OrderAnswers::UpdateRecord>& updateList() const { return m_updateList; }
    /// True while a send run is going on.
    bool running() const { return m_running; }
    /// Set by a help page: the opener shows the dialog again.
    bool reshowAfterHelp() const { return m_reshow; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void txAnzahl_Change();
    void chkWiderruf_Click();
    void ShowQuotaState(qint32 count);
    /// "Im Client vorhanden": the paid copies the run's list holds now.
    void ShowOnPC();
    /// The hint line says why the run cannot be stopped now.
    void TellCannotStop();
    /// The quota count the dialog shows; the label only renders it.
    void ShowQuotaCount(qint32 count);
    void SetHint(QObject* control);
    /// The hint for a control; empty for a control without one. `worstCase`
    /// gives the longest form a hint with counts can take.
    QString HintText(QObject* control, bool worstCase = false) const;
    /// Gives the hint line the height of its longest hint at its width, so no
    /// control moves while the pointer moves over the dialog.
    void ReserveHintRoom();
    qint32 Quantity() const;
    void OpenHelpPage(const QString& address, const QString& title);
    FormsCounterControl* counter() const;
    /// The form the dialog orders: while a run goes, the one it started
    /// with (taken once: another form shown meanwhile changes none of its
    /// requests, bookings, boxes or log lines); else the one the window shows.
    qint32 FormId() const;
    qint32 PublisherId() const;
    QString FormNumber() const;
    QString FormNumberLabel() const;
    FormFileHeader FormHeader() const;
    /// The window still shows the form the run orders: only then does its
    /// counter take the run's counts.
    bool ShowsRunForm() const;

    // Readers of the answers.
    bool ReadQuotaList(const QString& answer);
    bool ReadDocumentStatus(const QString& answer);

    // The send step and its ends.
    void SendRun();
    /// Sends one request and reads its answer; false when it failed or its
    /// answer was refused by the dialog.
    /// `answerOut` gets the typed answer in every case.
    bool Send(RequestKind kind, const modHTTP::RequestValues& values, modHTTP::RequestAnswer* answerOut = nullptr);
    modHTTP::RequestValues Credentials() const;
    /// The order goes out with a login that holds: one that ran out while
    /// the window waited (or was ended meanwhile) is asked for again, as the
    /// order's start asks. False when nobody logged in, or when another user
    /// did, whose quota the window has not read: the window is read anew and
    /// nothing is sent. What the user set in the window stays either way.
    bool LoginHolds();
    /// The run's requests, bookings and records (the order run's port).
    class RunPort;
    friend class RunPort;
    void StartAnimation(bool on);
    void NewFormVersion();
    void WriteOrderLog(qint32 code, qint32 purchase, qint32 copies) const;

    /// The form of the run under way, taken as it starts.
    struct RunForm {
        qint32 id = 0;
        qint32 publisherId = 0;
        QString number;
        QString numberLabel;
        FormFileHeader header;
    };
    std::optional<RunForm> m_runForm;

    bool m_silent = false;
    bool m_silentRunning = false;
    bool m_running = false;
    bool m_activating = false;
    bool m_activatePending = true;
    bool m_reshow = false;
    qint32 m_quotaCount = 0;
    /// The quota count on show (lblKontingent renders it).
    qint32 m_shownQuota = 0;
    /// The control whose hint the info line shows: worked out again when the
    /// quota it speaks of is read.
    QPointer<QObject> m_hintControl;
    /// A quota list of the server was read (m_quotaCount is its count).
    bool m_quotaKnown = false;
    /// The last run stopped on an answer that proves nothing (a purchase or a
    /// load the server may have made): its quota is not known any more.
    bool m_quotaUnclear = false;
    qint32 m_boughtSoFar = 0;
    /// The user the window's quota was read for (the login's name then).
    QString m_quotaUser;
    /// Another user logged in at the send: the window is read again once
    /// the run has returned.
    bool m_activateAfterRun = false;
    qint32 m_orderResult = 0;
    QList<UmsatzRecord> m_quotaList;
    ServerFormRecord m_serverForm;
    bool m_serverFormFound = false;
    QList<OrderAnswers::UpdateRecord> m_updateList;

    QLabel* m_lblHeader0 = nullptr;
    QLabel* m_lblHeader = nullptr;
    QCheckBox* m_chkWiderruf = nullptr;
    QLabel* m_lblWiderruf = nullptr;
    QFrame* m_pOrder = nullptr;
    QLabel* m_Label1_5 = nullptr;
    QLineEdit* m_txAnzahl = nullptr;
    QLabel* m_Label1_4 = nullptr;
    QRadioButton* m_optKontingent[2] = {nullptr, nullptr};
    QCheckBox* m_chkOeffentlich = nullptr;
    QPushButton* m_cmdHelpKontingente = nullptr;
    QLabel* m_lblKontMsg = nullptr;
    QPushButton* m_cmdAbort = nullptr;
    QPushButton* m_cmdSend = nullptr;
    QLabel* m_aniWait = nullptr;
    QFrame* m_frmInfo = nullptr;
    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdStaffelpreise = nullptr;
    QLabel* m_lblKontingentTitel = nullptr;
    QLabel* m_lblKontingent = nullptr;
    QLabel* m_lblKontingentText = nullptr;
    QLabel* m_lblVorhanden = nullptr;
    QLabel* m_lblVerlag = nullptr;
    QLabel* m_lblEP = nullptr;
    QLabel* m_lblBezeichnung = nullptr;
    QLabel* m_lblFNummer = nullptr;
    QLabel* m_lblGekauft = nullptr;
    QFrame* m_pDownload = nullptr;
    QLabel* m_lblMsg = nullptr;
    QLabel* m_lblInfo = nullptr;
};
