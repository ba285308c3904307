#pragma once

#include "server/ServerState.h"
#include "server/modHTTP.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

/// The publisher selection "Herausgeber auswählen": the issuer's publishers
/// (kind 15) with the user's status at each (kind 9) and their details
/// (kind 2), and a registration at the ticked ones (kind 10, or kind 13 by
/// customer number right after a new registration). Shown modally by the
/// publishers menu, or run without showing by VerlageAnmeldenAuto.
///
/// The opener makes it and deletes it afterwards. When the server cannot be
/// reached it closes itself.
class frmSelectVerlage : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectVerlage(QWidget* parent = nullptr);
    ~frmSelectVerlage() override;

    bool Result() const { return m_result; }
    /// The status check over all rows (kind 9 per row with a user name).
    void CheckVerlagKundenStatus();
    /// Registers at the preselected publishers without showing the window.
    void VerlageAnmeldenAuto();
    void ShowModal();

    /// The list request of an activation cycle (once until the cycle restarts).
    void Form_Activate();
    void cmdSend_Click();
    void cmdAbort_Click();
    void cmdRefresh_Click();
    void chkVerlag_Click(int index);
    /// The info of row `index` as the mouse over its label shows it.
    void lblVerlag_MouseMove(int index);
    /// Gives the help line the height of its longest text at its width (the
    /// legend's and the rows' hints), so nothing moves while the pointer moves.
    void ReserveHelpRoom();

    /// One record of the list text (1-based position): ID, name, list code.
    struct ListRecord {
        QString id;
        QString name;
        qint32 code = 0;
    };
    /// The rows a list answer gives: its count (never more than the records
    /// the text holds) and the records. False when the text carries no list.
    static bool ParseList(const QString& answer, qint32& count, QString& listText, QList<ListRecord>& records);
    /// The customer status code of a kind-9 answer (its leading number).
    static double StatusCode(const QString& answer);

    // For tests and the opener.
    int rowCount() const { return int(m_rows.size()); }
    QCheckBox* chkVerlag(int i) const { return m_rows.at(i).chk; }
    QLabel* lblVerlag(int i) const { return m_rows.at(i).label; }
    /// The marker colour of row i as a Windows colour value (0x00BBGGRR).
    qint32 markerColour(int i) const { return m_rows.at(i).colour; }
    QLabel* lblHeader() const { return m_lblHeader; }
    QLabel* lblInfo(int i) const { return i == 0 ? m_lblInfo0 : m_lblInfo1; }
    QLabel* lblHelp() const { return m_lblHelp; }
    QPushButton* cmdSend() const { return m_cmdSend; }
    QPushButton* cmdAbort() const { return m_cmdAbort; }
    QScrollArea* pOuter() const { return m_pOuter; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    /// Sends one of the dialog's requests and reads its answer while the dialog is there.
    modHTTP::RequestAnswer send(RequestKind Kind, const modHTTP::RequestValues& Values = {});
    void TakeAnswer(RequestKind Kind, const QString& Result);
    struct Row {
        QCheckBox* chk = nullptr;
        QLabel* label = nullptr;
        QFrame* marker = nullptr;
        QString id;
        /// The publisher's name as the list gave it; the label adds the status.
        QString name;
        qint32 colour = 0x00C000;
    };
    void ResetListe();
    void ShowVerlage();
    void SFVerlag_Liste(const QString& answer);
    void SFVerlags_Kunden_Status(const QString& answer);
    void SFVerlag_Details(const QString& answer);
    void SFVerlagsKunde_Anmeldung(const QString& answer);
    void SetMarker(Row& row, qint32 colour);
    void ClearRows();
    void Animation(bool on);
    /// Login instead of a registration without name or customer number.
    void LoginInstead();

    bool m_result = false;
    /// The row whose publisher-status answer is expected.
    qint16 m_statusRowIndex = 0;
    bool m_goOn = false;
    bool m_activated = false;
    QString m_prefix;
    QList<Row> m_rows;

    QLabel* m_lblHeader0 = nullptr;
    QLabel* m_lblHeader = nullptr;
    QScrollArea* m_pOuter = nullptr;
    QWidget* m_pInner = nullptr;
    QList<QLabel*> m_lblSperr;
    QLabel* m_lblHelp = nullptr;
    QFrame* m_frInfo = nullptr;
    QLabel* m_lblInfo0 = nullptr;
    QLabel* m_lblInfo1 = nullptr;
    QLabel* m_lblMsg = nullptr;
    QLabel* m_aniWait = nullptr;
    QPushButton* m_cmdRefresh = nullptr;
    QPushButton* m_cmdAbort = nullptr;
    QPushButton* m_cmdSend = nullptr;
};
