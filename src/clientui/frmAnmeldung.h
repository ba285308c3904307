#pragma once

#include "server/ServerState.h"
#include "server/modHTTP.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// The registration window: registers a new customer at the forms server
/// (kind 1), shows the customer data the server holds for the logged-in user
/// (kind 6) and sends a change of it (kind 101). Input mode (ShowOnly false)
/// for a registration, display mode (ShowOnly true) for the data; the change
/// button switches the display into change mode.
///
/// The opener makes it, sets the mode, shows it (ShowModal), reads Result and
/// lets it go. When the server cannot be reached it closes itself with
/// Result false.
class frmAnmeldung : public QDialog {
    Q_OBJECT
public:
    /// The 18 fields in their fixed order (0 company ... 17 BIC).
    static constexpr int FieldCount = 18;
    enum Field {
        Firma, Zusatz1, Zusatz2, Name, Vorname, Strasse, Hnr, PLZ, Ort, Mail, Telefon1, Telefon2,
        Kontonummer, Bankleitzahl, Bankname, Kontoinhaber, IBAN, SWIFT
    };

    explicit frmAnmeldung(QWidget* parent = nullptr);
    ~frmAnmeldung() override;

    /// Reads the server's answer to the dialog's request of that kind (a
    /// refused one comes as "" and changes nothing).
    void TakeAnswer(RequestKind Kind, const QString& Result);
    /// True after an accepted registration or once the server's data is shown.
    bool Result() const { return m_result; }
    /// Display mode (true: everything locked, data requested) or input mode.
    void ShowOnly(bool b);
    void ShowModal();

    /// The server's customer data: once per showing, and again on leaving
    /// change mode, when a user is logged in.
    void Form_Activate();
    void cmdSend_Click();
    void cmdAdresseChange_Click();
    void cmdAbort_Click();
    /// The check of field `index` on leaving it; false keeps the focus there.
    bool txAnmeldung_Validate(int index);
    /// What leaving field `index` stores (its slot of CurrentUser, the account holder).
    void txAnmeldung_LostFocus(int index);
    /// While true (the mouse is over the abort button) no field is checked.
    void setMouseOverAbort(bool over) { m_mouseOverAbort = over; }

    /// The character a typed `c` becomes in field `index` holding `text` with
    /// the caret at `caret`; a null QChar when the key is refused.
    static QChar TypedChar(int index, const QString& text, int caret, QChar c);
    /// The address check of the registration (lower-cased, trimmed address):
    /// at least 7 characters, one "@", a local part without quoting,
    /// separators, blanks or doubled ".", "-", "_", and a host of valid labels
    /// whose last is alphabetic (any top-level domain).
    static bool CheckEmailAddress(const QString& Address);
    /// The parameter name of field `index` as the server expects it.
    static QString FieldTag(int index);

    // The controls, for tests.
    QLineEdit* txAnmeldung(int index) const { return m_fields.at(index); }
    QLabel* lblAnmeldung(int index) const { return m_labels.at(index); }
    QPushButton* cmdSend() const { return m_cmdSend; }
    QPushButton* cmdAbort() const { return m_cmdAbort; }
    QPushButton* cmdAdresseChange() const { return m_cmdAdresseChange; }
    QLabel* lblInfo7() const { return m_info7; }
    QLabel* lblInfo8() const { return m_info8; }
    QLabel* lblMsg() const { return m_lblMsg; }
    QLabel* lblHeader() const { return m_lblHeader; }
    QFrame* frmInfo() const { return m_frmInfo; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ShowInputError(int index, int kind, int minLength);
    void FillUserData(const QString& data);
    void LockFields(bool locked);
    /// `passed`: the answer came back with the registration's own token.
    void AfterRegistration(const QString& answer, bool passed);
    modHTTP::RequestValues FieldValues(bool bankComplete) const;
    void SetHeaderColors();
    void Animation(bool on);

    bool m_result = false;
    bool m_mouseOverAbort = false;
    bool m_showOnly = false;
    bool m_requestedThisShow = false;
    bool m_retired = false;
    QString m_answer;
    /// Whether the dialog's last request failed (none: false); the ads wait for a good one.
    bool m_lastRequestFailed = false;
    QString m_sendTag = QStringLiteral("0");
    QString m_changeTag;
    QString m_keptInfo7;
    QString m_keptInfo8;

    QLabel* m_lblHeader0 = nullptr;
    QLabel* m_lblHeader = nullptr;
    QFrame* m_frmInput = nullptr;
    QFrame* m_frmInfo = nullptr;
    QList<QLineEdit*> m_fields;
    QList<QLabel*> m_labels;
    QList<QLabel*> m_markers; // the "*" beside each field with a minimum, by field; null when none
    QLabel* m_marker13 = nullptr;
    QLabel* m_info7 = nullptr;
    QLabel* m_info8 = nullptr;
    QLabel* m_lblMsg = nullptr;
    QLabel* m_aniWait = nullptr;
    QCheckBox* m_chkLastschrift = nullptr;
    QPushButton* m_cmdAdresseChange = nullptr;
    QPushButton* m_cmdSend = nullptr;
    QPushButton* m_cmdAbort = nullptr;
};
