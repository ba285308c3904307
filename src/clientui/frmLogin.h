#pragma once

#include "server/ServerState.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// The login dialog: logs a user in at the forms server (customer status,
/// kind 3, then customer data, kind 6) or, in its local form, against the
/// users saved on this computer. Offers the saved users, can save name and
/// password (the password in the keyring, its hash in the users file), can
/// ask for a new password, and allows three failed attempts per opening.
///
/// The opener makes it, sets its options, shows it (ShowModal or
/// ShowIfUsefull), reads Result and lets it go. When the server cannot be
/// reached it closes itself with Result False.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    void Kunden_Status(QString& Result);
    void Kunden_Daten(QString& Result);

    bool Result() const { return m_result; }
    /// The login ended because the server could not be reached (its box said so).
    bool ServerUnreachable() const { return m_serverUnreachable; }
    /// Caption "Login für " and the trimmed text, or "Login".
    void SetUser(const QString& Text);
    void SetConfirmationMessage(bool m);
    /// With a user logged in whose login has not run out
    /// (`LoginState::LoginUsable`): Result True and the login time renewed,
    /// nothing shown. Otherwise the dialog is shown modally.
    void ShowIfUsefull();
    /// The local form: checks the saved users instead of the server.
    void LokaleAnmeldung(bool Wert);
    /// Shows the dialog modally (through the show-modal seam).
    void ShowModal();

    // The controls, for the openers' tests.
    QComboBox* cmbUserName() const { return m_cmbUserName; }
    QLineEdit* txPassword() const { return m_txPassword; }
    QCheckBox* chkSaveUsername() const { return m_chkSaveUsername; }
    QCheckBox* chkNewPassword() const { return m_chkNewPassword; }
    QPushButton* cmdSend() const { return m_cmdSend; }
    QPushButton* cmdAbort() const { return m_cmdAbort; }
    QLabel* lblMsg() const { return m_lblMsg; }
    /// The notice beside the inputs (an opener may put its own reason there).
    QLabel* lblInfo() const { return m_lblInfo; }
    QLabel* lblHeader() const { return m_lblHeader; }
    QLabel* lblAnmeldung() const { return m_lblAnmeldung; }
    QFrame* frmInput() const { return m_frmInput; }

    void cmdSend_Click();
    void cmdAbort_Click();
    /// A saved user chosen from the list (entry `index`).
    void cmbUserName_Click(int index);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadUsers();
    void Enabling();
    void ServerLogin();
    void LocalLogin();
    /// The status number of the customer-status answer; false when the login
    /// must end here (a blocked account).
    bool StatusEvaluation(const QString& answer);
    void ShowInputs();
    void Animation(bool on);
    void SetHeaderColors();

    bool m_activated = false;
    bool m_result = false;
    bool m_serverUnreachable = false;
    bool m_confirm = false;
    bool m_local = false;
    bool m_keyHeld = false;
    QString m_nameTag;

    QLabel* m_lblHeader0 = nullptr;
    QLabel* m_lblHeader = nullptr;
    QLabel* m_lblAnmeldung = nullptr;
    QLabel* m_imgKey = nullptr;
    QFrame* m_frmInput = nullptr;
    QComboBox* m_cmbUserName = nullptr;
    QLineEdit* m_txPassword = nullptr;
    QCheckBox* m_chkSaveUsername = nullptr;
    QCheckBox* m_chkNewPassword = nullptr;
    QFrame* m_frmInfo = nullptr;
    QLabel* m_lblInfo = nullptr;
    QFrame* m_frmHowTo = nullptr;
    QLabel* m_lblMsg = nullptr;
    QLabel* m_aniWait = nullptr;
    QPushButton* m_cmdSend = nullptr;
    QPushButton* m_cmdAbort = nullptr;
};
