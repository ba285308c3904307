#pragma once

#include "clientui/FormsTableModel.h"
#include "datastore/TransferRecords.h"
#include "server/modHTTP.h"
#include "startup/FormsUpdate.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace QuotaMove {
struct Outcome;
}

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QVBoxLayout;

/// The publisher count and list text of the last publisher-list answer
/// (kind 15). One small accessor, so that the values can later be read from
/// the publishers module instead.
namespace FormsPublisherValues {
qint32 count();
QString listText();
void set(qint32 count, const QString& listText);
} // namespace FormsPublisherValues

/// The forms reconciliation window ("Formularabgleich"): lists the forms the
/// server offers for the chosen publisher, with their status colour, price
/// and the paid copies on this PC, and runs the ticked tasks (quota moves,
/// deletions, downloads). Loaded without being shown by the automatic update
/// and the quota moves.
///
/// A failed request ends the showing (the window hides itself); a failure
/// that comes after the user closed the window is only logged.
class frmForms : public QDialog {
    Q_OBJECT
public:
    explicit frmForms(QWidget* parent = nullptr);
    ~frmForms() override;

    /// The reconciliation as the menu opens it: shown modally, again after
    /// its help page, then unloaded.
    static void ShowFormsDialog(QWidget* parent);

    void CheckSendEnabled();
    /// Ticks the outdated (and, with setting bit 2, the new) forms and loads them;
    /// with renewAll the current forms of this PC too. Each form replaces its
    /// old file only when it arrived whole; a failed one keeps its old file.
    modMain::AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts* progress = nullptr, bool renewAll = false);
    /// The lines naming the forms that did not load (empty for none), put
    /// before the download error's text.
    static QString FailedFormsText(const QStringList& names);
    /// Ticks the quota boxes of form fID (count copies) or of every form, runs
    /// the tasks, returns the transfer's result (0 when nothing was ticked).
    qint32 AutoFormInsKontingent(qint32 fID, qint32 count);
    void LoadData(qint32& LastVerlageIndex);
    void LoadVerlageForms(const QString& Result);
    void MakeFormularliste();
    void ShowForms();
    qint32 FormPrintCount(qint32 fID, bool Alle = false);
    void ShowFormInfos(qint32 fID);
    qint32 LoadFiles();
    qint32 dateienLoeschen();
    bool TransferInsKontingent(qint32 fID, qint32 count);
    qint32 AllocateKontingent(qint32 FormID, qint32 Count);
    qint32 LastResultInsKontingent() const { return m_lastKontingentResult; }
    /// What stopped the last quota move, for the user ("" when nothing did).
    QString LastMoveFailure() const { return m_moveFailure; }
    /// A request of the last run failed and the request layer showed its box.
    bool FailureShown() const { return m_failureShown; }
    /// Paid copies of form `fID` (every form: -1) on this PC, in the counter's
    /// list; true as well while no user is known, whose list only a login tells.
    static bool paidCopiesOnThisPC(qint32 fID);
    /// What the user reads about a move that stopped short.
    static QString moveFailureText(const QuotaMove::Outcome& outcome);
    qint32 CountFormularChecked() const;
    qint32 CountKontingentChecked() const;
    qint32 CountLoeschenChecked() const;
    /// The execute action (cmdSend passes -1, -1).
    void RunTasks(qint32 fID = -1, qint32 count = -1);

    void cmbVerlage_Click();
    void cmdAbort_Click();
    void cmdHelp_Click();
    /// A click on a row's box (column of FormsTableModel).
    void boxClicked(int row, int column, bool ticked);
    void headerClicked(int section);
    /// Shows the change notes of a row ("Änderung/en").
    void showChanges(int row);
    /// The help line for a control or a row's column.
    void hoverRow(int row, int column);

    /// Forms loaded and whether a download failed in the last LoadFiles.
    qint32 loadedLastRun() const { return m_loadedLastRun; }
    bool downloadFailedLastRun() const { return m_downloadFailed; }
    /// The names of the forms whose download failed in the last LoadFiles.
    const QStringList& failedLastRun() const { return m_failedNames; }

    // Controls, for the openers and the tests.
    FormsTableModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QComboBox* cmbVerlage() const { return m_cmbVerlage; }
    QLabel* lblVerlag() const { return m_lblVerlag; }
    QLabel* lblMsg() const { return m_lblMsg; }
    QLabel* lblHeader() const { return m_lblHeader; }
    QLabel* lblFormInfo() const { return m_lblFormInfo; }
    QLabel* lblStatus() const { return m_lblStatus; }
    QGroupBox* frmFormInfo() const { return m_frmFormInfo; }
    QPushButton* cmdSend() const { return m_cmdSend; }
    QPushButton* cmdAbort() const { return m_cmdAbort; }
    QPushButton* cmdHelp() const { return m_cmdHelp; }
    QLabel* aniWait() const { return m_aniWait; }
    const QList<UmsatzRecord>& Umsaetze() const { return m_umsaetze; }
    /// The records of the last forms-list answer, sorted by name.
    const QList<ServerFormRecord>& ServerForms() const { return m_serverForms; }
    void setProgress(modMain::ProgressParts* progress) { m_progress = progress; }
    /// Gives up the automatic update: the request or download in flight
    /// stops, nothing more is loaded (what the progress window's "Abbrechen" calls).
    void cancelUpdate();

    /// The user's unclear transfers, one row each (form, copies, direction,
    /// day, owner, what is known); hidden without any.
    QGroupBox* frmUnclear() const { return m_frmUnclear; }
    QTableWidget* tblUnclear() const { return m_tblUnclear; }
    QPushButton* cmdGebucht() const { return m_cmdGebucht; }
    QPushButton* cmdNichtGebucht() const { return m_cmdNichtGebucht; }
    /// Settles the unclear transfer of the selected row as the user clarified
    /// it with the support: |booked| whether it counts as done. Asks first;
    /// the settlement is booked by the transfer's id and logged.
    void settleUnclear(bool booked);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Sends one request for this window, keeps whether it failed and reads a
    /// delivered answer: the run goes on as the answer was taken. A failed or
    /// empty answer stops the wait sign.
    modHTTP::RequestAnswer send(RequestKind kind, const modHTTP::RequestValues& values = {});
    /// Reads the answer to the window's request; false when it was empty (a
    /// refused answer comes as "") and the run stops.
    bool TakeAnswer(RequestKind Kind, const QString& Result);
    /// The first activation: publishers and forms list; a failed request ends the showing.
    void Form_Activate();
    /// Ends the modal showing (rejected); nothing while the window is hidden.
    void endShowing();
    /// The wait animation beside the buttons while the server is asked.
    void WaitSign(bool on);
    void SFVerlag_Liste(const QString& Result);
    void SFDokumente(const QString& Result);
    void showPublisherRow();
    /// Ends a progress message: the message row is hidden, the user's unclear
    /// transfers are listed in their rows.
    void endMessage();
    /// Fills the rows of the unclear transfers again.
    void showUnclearRows();
    void buildUnclearRows(QVBoxLayout* outer);
    bool rowTicked(int r, int column) const;
    void setBox(int r, int column, bool ticked);
    /// The move's requests, bookings and records (the quota move's port).
    class MovePort;
    friend class MovePort;
    void rebuildLists(qint32 rememberedIndex);

    FormsTableModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QComboBox* m_cmbVerlage = nullptr;
    QLabel* m_lblVerlag = nullptr;
    QLabel* m_lblHeader = nullptr;
    QLabel* m_lblHeader0 = nullptr;
    QLabel* m_lblAnzahlForms = nullptr;
    QLabel* m_lblMsg = nullptr;
    QGroupBox* m_frmFormInfo = nullptr;
    QLabel* m_lblFormInfo = nullptr;
    QLabel* m_lblStatus = nullptr;
    QGroupBox* m_frmLoadInfo = nullptr;
    QLabel* m_lblFormularLoad = nullptr;
    QPushButton* m_cmdSend = nullptr;
    QPushButton* m_cmdAbort = nullptr;
    QPushButton* m_cmdHelp = nullptr;
    QLabel* m_aniWait = nullptr;
    QGroupBox* m_frmUnclear = nullptr;
    QTableWidget* m_tblUnclear = nullptr;
    QPushButton* m_cmdGebucht = nullptr;
    QPushButton* m_cmdNichtGebucht = nullptr;
    /// The transfer of each row of m_tblUnclear.
    QList<qint64> m_unclearIds;
    QString m_helpAddress;

    bool m_activated = false;
    /// The help page hid the window: its opener shows it again.
    bool m_reshow = false;
    qint32 m_rememberedIndex = -1;
    bool m_loadToggle = false;
    bool m_quotaToggle = false;
    qint32 m_autoFormUpdateSetting = 0;
    qint32 m_lastKontingentResult = 0;
    QString m_moveFailure;
    bool m_moveSaveFailureShown = false;
    /// A move's request waits for the server now.
    bool m_moveWaits = false;
    /// The user closed the window while a move's request waited: the run
    /// tells its outcome although the window is gone.
    bool m_closedDuringMove = false;
    qint32 m_loadIndex = 0;
    qint32 m_loadedLastRun = 0;
    bool m_downloadFailed = false;
    QStringList m_failedNames;
    /// The forms of the last run's failed downloads.
    QSet<qint32> m_failedIds;
    bool m_requestFailed = false;
    /// A request of this command (or the login it needed) could not reach
    /// the server: the command asks it nothing more, its box has said why.
    bool m_serverGone = false;
    /// What the message line says once a command whose server went away ended.
    QString m_endLine;
    /// The run's moves went to their own steps (the quota was read): one
    /// that stopped there stops the deletions only.
    bool m_movesSent = false;
    bool m_failureShown = false;
    /// The run goes on: the answers so far were taken and nobody aborted.
    bool m_runGoesOn = false;
    /// The user gave the automatic update up on its progress window.
    bool m_updateCancelled = false;
    qint32 m_infoFormId = 0;
    QList<UmsatzRecord> m_umsaetze;
    QList<ServerFormRecord> m_serverForms;
    /// Form ID -> first server record and first row of the present list.
    QHash<qint32, qsizetype> m_recordOf;
    QHash<qint32, int> m_rowOf;
    /// The customer key of the present list (read once per list).
    QString m_listKey;
    bool m_listKeyRead = false;
    modMain::ProgressParts* m_progress = nullptr;
};
