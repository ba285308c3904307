/*
 * Logs a user in, either at the forms server or against the users saved on this computer, and
 * keeps the process-wide use and purchase block flags that a status answer sets. cmdSend_Click
 * picks one of three paths: a new-password request, LocalLogin, or ServerLogin. ServerLogin sends
 * a customer-status request whose answer reaches Kunden_Status. That evaluates the status number
 * through StatusEvaluation and, unless the account is refused, asks for customer data, which
 * Kunden_Daten turns into the current user record. m_result carries the outcome through these
 * steps, while Enabling and the event filter keep the inputs consistent after every edit, key and
 * focus change.
 */
#include "clientui/frmLogin.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/RequestWindow.h"
#include "clientui/TransferReport.h"
#include "clientui/TransferResolution.h"
#include "datastore/BinaryRecord.h"
#include "datastore/CopyBooking.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/Prompt.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/modLog.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace modDefinitions {

namespace {
// Cleared at the start of each StatusEvaluation and set there for a refused status; read through
// UseBlocked and written into a saved user's StatusValue1.
bool g_useBlocked = false;
bool g_purchaseBlocked = false;
} // namespace

bool UseBlocked()
{
    return g_useBlocked;
}

bool PurchaseBlocked()
{
    return g_purchaseBlocked;
}

// Statuses 1 to 49 inclusive count as locked: 10 and 20 are, while 0, 50 and 70 are not.
bool AccountLocked(qint32 status)
{
    return status >= 1 && status <= 49;
}

bool CurrentAccountLocked()
{
    return AccountLocked(CurrentAccountStatus);
}
} // namespace modDefinitions

namespace {

// Background given to the name box or password field while it has focus; FocusOut puts back the
// application's Base colour.
const QColor kFocusColour(0xC0, 0xFF, 0xC0); // &HC0FFC0

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Changes only the Base role, the background of editable fields, on a copy of the widget's palette
// that is then set back.
void setBack(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// The status flags as the user record keeps them (True is -1).
qint16 flag(bool value)
{
    return value ? qint16(-1) : qint16(0);
}

} // namespace

frmLogin::frmLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    m_lblHeader0 = new QLabel(this);
    m_lblHeader = new QLabel(QStringLiteral("Benutzeranmeldung beim Formularserver"), this);
    QFont bold = m_lblHeader->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_lblHeader->setFont(bold);
    // Without auto-fill the Window colour that SetHeaderColors sets would not be painted behind
    // the header texts.
    m_lblHeader0->setAutoFillBackground(true);
    m_lblHeader->setAutoFillBackground(true);
    // The header band keeps its height while parts below it hide (the
    // inputs while the server is asked): the stretch above the buttons takes
    // the room they leave.
    for (QLabel* header : {m_lblHeader0, m_lblHeader})
        header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    root->addWidget(m_lblHeader0);
    root->addWidget(m_lblHeader);

    auto* sslRow = new QHBoxLayout;
    m_imgKey = new QLabel(this);
    m_imgKey->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(24, 24));
    m_lblAnmeldung = new QLabel(QStringLiteral("Anmeldung per SSL verschlüsselt"), this);
    sslRow->addWidget(m_imgKey);
    sslRow->addWidget(m_lblAnmeldung, 1);
    root->addLayout(sslRow);

    m_frmInput = new QFrame(this);
    m_frmInput->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_frmInput);
    auto* label5 = new QLabel(QStringLiteral("&Benutzername:"), m_frmInput);
    label5->setObjectName(QStringLiteral("Label5"));
    m_cmbUserName = new QComboBox(m_frmInput);
    m_cmbUserName->setObjectName(QStringLiteral("cmbUserName"));
    // Editable so any user name can be typed; NoInsert keeps typed names out of the list, so its
    // entries stay exactly the saved users from LoadUsers.
    m_cmbUserName->setEditable(true);
    m_cmbUserName->setInsertPolicy(QComboBox::NoInsert);
    m_cmbUserName->setToolTip(QStringLiteral("Benutzername eingeben oder wählen"));
    label5->setBuddy(m_cmbUserName);
    auto* label6 = new QLabel(QStringLiteral("&Passwort:"), m_frmInput);
    label6->setObjectName(QStringLiteral("Label6"));
    m_txPassword = new QLineEdit(m_frmInput);
    m_txPassword->setObjectName(QStringLiteral("txPassword"));
    m_txPassword->setEchoMode(QLineEdit::Password);
    m_txPassword->setToolTip(QStringLiteral("Passwort eingeben oder leer für Passwortanforderung"));
    label6->setBuddy(m_txPassword);
    m_chkSaveUsername = new QCheckBox(QStringLiteral("Diese Daten speichern:"), m_frmInput);
    m_chkSaveUsername->setToolTip(QStringLiteral("Für schnelleren Aufruf"));
    // Right-to-left puts the box after its text, in the input column.
    m_chkSaveUsername->setLayoutDirection(Qt::RightToLeft);
    m_chkNewPassword = new QCheckBox(QStringLiteral("Neues Passwort anfordern:"), m_frmInput);
    m_chkNewPassword->setToolTip(QStringLiteral("Falls vergessen oder Änderung"));
    m_chkNewPassword->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(label5, 0, 0);
    grid->addWidget(m_cmbUserName, 0, 1);
    grid->addWidget(label6, 1, 0);
    grid->addWidget(m_txPassword, 1, 1);
    grid->addWidget(m_chkSaveUsername, 2, 1);
    grid->addWidget(m_chkNewPassword, 3, 1);
    root->addWidget(m_frmInput);

    m_frmInfo = new QFrame(this);
    auto* info = new QVBoxLayout(m_frmInfo);
    info->addWidget(wrappedLabel(QStringLiteral("Sollten Sie kein noch keinen Benutzernamen und kein Passwort erhalten haben, "
                                           "melden Sie sich bitte als neuer Benutzer an,"),
                            m_frmInfo));
    m_lblInfo = wrappedLabel(QStringLiteral("Sie sollten sich nicht mehrfach neu anmelden, da Sie von den beteiligten "
                                       "Herausgebern sonst unter mehreren Kundennummern geführt werden. Die Verlage "
                                       "behalten sich vor, mehrfach angemeldete Kunden zu sperren."),
                        m_frmInfo);
    info->addWidget(m_lblInfo);
    root->addWidget(m_frmInfo);

    m_frmHowTo = new QFrame(this);
    auto* howTo = new QVBoxLayout(m_frmHowTo);
    howTo->addWidget(new QLabel(QStringLiteral("Die Anmeldung ist für folgende Aktionen notwendig:"), m_frmHowTo));
    howTo->addWidget(
        new QLabel(QStringLiteral("- Informationsabruf (Benutzerdaten, Umsätze, Kontingent)"), m_frmHowTo));
    howTo->addWidget(new QLabel(QStringLiteral("- Anmeldung bei einem oder mehreren Verlagen"), m_frmHowTo));
    howTo->addWidget(new QLabel(QStringLiteral("- Kauf von Formularen"), m_frmHowTo));
    root->addWidget(m_frmHowTo);

    auto* msgRow = new QHBoxLayout;
    m_aniWait = new QLabel(this);
    // The wait animation and the message row stay hidden until ServerLogin shows them while the
    // server is asked.
    m_aniWait->setVisible(false);
    m_lblMsg = new QLabel(QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."), this);
    m_lblMsg->setVisible(false);
    msgRow->addWidget(m_aniWait);
    msgRow->addWidget(m_lblMsg, 1);
    root->addLayout(msgRow);

    root->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdSend = new QPushButton(QStringLiteral("Anmel&den"), this);
    m_cmdAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cmdSend->setObjectName(QStringLiteral("cmdSend"));
    m_cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    // No auto-default, so Enter does not press a button by itself; Enter in the password field is
    // handled in eventFilter, which sends only when Anmelden is enabled.
    m_cmdSend->setAutoDefault(false);
    m_cmdAbort->setAutoDefault(false);
    buttons->addWidget(m_cmdSend);
    buttons->addWidget(m_cmdAbort);
    root->addLayout(buttons);

    connect(m_cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(m_cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    // m_nameTag follows every edit, so FocusOut and MouseMove in eventFilter can restore the name
    // from it.
    connect(m_cmbUserName, &QComboBox::editTextChanged, this, [this](const QString& text) {
        m_nameTag = text;
        Enabling();
    });
    connect(m_cmbUserName, &QComboBox::activated, this, [this](int index) { cmbUserName_Click(index); });
    // A password makes Enabling disable the new-password box; unchecking it then means clearing
    // the password again does not bring back an old check.
    connect(m_txPassword, &QLineEdit::textChanged, this, [this] {
        Enabling();
        if (!m_chkNewPassword->isEnabled())
            m_chkNewPassword->setChecked(false);
    });
    connect(m_chkNewPassword, &QCheckBox::toggled, this, [this] { Enabling(); });
    // The combo box and its line edit are both watched because typed keys and focus reach the line
    // edit.
    m_cmbUserName->installEventFilter(this);
    m_cmbUserName->lineEdit()->installEventFilter(this);
    m_txPassword->installEventFilter(this);
    // Mouse tracking lets MouseMove reach the filter without a button held.
    m_frmInput->setMouseTracking(true);
    m_frmInput->installEventFilter(this);

    // Load.
    modDefinitions::LoginAttempts = 3;
    // Starts with the wait animation off; LoadUsers fills the list and Enabling sets the first
    // button states.
    Animation(false);
    LoadUsers();
    Enabling();
}

// Ends the three-attempt allowance the constructor set; Kunden_Status treats any value but 0 as
// attempts left.
frmLogin::~frmLogin()
{
    modDefinitions::LoginAttempts = -1;
}

// Lists saved users with a positive ID, a non-zero login flag and a non-blank user name. Each
// entry shows "LastName FirstName" and carries its index into Users() as data for
// cmbUserName_Click.
void frmLogin::LoadUsers()
{
    // With signals blocked, clearing and emptying the list do not run the editTextChanged handler,
    // so m_nameTag is cleared by hand below.
    m_cmbUserName->blockSignals(true);
    m_cmbUserName->clear();
    for (qsizetype i = 0; i < Users().size(); ++i) {
        const UserRecord& u = Users().at(i);
        if (u.UserID > 0 && u.LoginFlag != 0 && !u.UserName.trimmed().isEmpty())
            m_cmbUserName->addItem(u.LastName + QLatin1Char(' ') + u.FirstName, static_cast<qint32>(i));
    }
    // Index -1 and empty text leave no saved user preselected.
    m_cmbUserName->setCurrentIndex(-1);
    m_cmbUserName->setEditText(QString());
    m_cmbUserName->blockSignals(false);
    m_nameTag.clear();
}

// Everything is switched off first and then turned on by case. With name and password, send and
// save are enabled. With a name alone, only new-password is enabled, and send only while it is
// checked. For example, name "abc", no password and new-password unchecked leaves Anmelden
// disabled.
void frmLogin::Enabling()
{
    const bool name = !m_cmbUserName->currentText().trimmed().isEmpty();
    const bool password = !m_txPassword->text().trimmed().isEmpty();
    m_cmdSend->setEnabled(false);
    m_chkNewPassword->setEnabled(false);
    m_chkSaveUsername->setEnabled(false);
    if (name && password) {
        m_cmdSend->setEnabled(true);
        m_chkSaveUsername->setEnabled(true);
    } else if (name) {
        m_chkNewPassword->setEnabled(true);
        if (m_chkNewPassword->isChecked())
            m_cmdSend->setEnabled(true);
    }
}

// Header colours come from the configured list colours as OLE colour values, defaulting to
// 0xFFFFFF for the background and 0 for the text.
void frmLogin::SetHeaderColors()
{
    const QColor back
        = OleColor::toColor(modFileOperationsPart2::configItem(ConfigItem::ListBackColour, 0xFFFFFF).toInt());
    const QColor text = OleColor::toColor(modFileOperationsPart2::configItem(ConfigItem::ListTextColour, 0).toInt());
    for (QLabel* l : {m_lblHeader0, m_lblHeader}) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::WindowText, text);
        l->setPalette(p);
    }
}

void frmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_activated limits the colouring to the first show, not every later re-show.
    if (!m_activated) {
        m_activated = true;
        SetHeaderColors();
    }
}

// Returning true swallows the event; everything else also goes on to QDialog's filter.
bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    const bool nameBox = watched == m_cmbUserName || watched == m_cmbUserName->lineEdit();
    const bool passwordBox = watched == m_txPassword;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (nameBox || passwordBox) {
            // No blanks in names or passwords typed here.
            if (key->key() == Qt::Key_Space)
                return true;
        }
        // Set by a fresh key press in the name box and cleared on release; cmbUserName_Click sends
        // at once when a saved user with a stored password is chosen while it is set.
        if (nameBox && !key->isAutoRepeat())
            m_keyHeld = true;
        // Enter in the password field is always swallowed and sends only while Anmelden is
        // enabled.
        if (passwordBox && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (m_cmdSend->isEnabled())
                cmdSend_Click();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        if (nameBox)
            m_keyHeld = false;
        break;
    case QEvent::FocusIn:
        if (nameBox)
            setBack(m_cmbUserName, kFocusColour);
        else if (passwordBox)
            setBack(m_txPassword, kFocusColour);
        break;
    case QEvent::FocusOut:
        // Only the line edit's FocusOut resets the colour and puts back m_nameTag, so the combo
        // box's own FocusOut does not repeat it.
        if (nameBox && watched == m_cmbUserName->lineEdit()) {
            setBack(m_cmbUserName, QApplication::palette().color(QPalette::Base));
            if (m_cmbUserName->currentText() != m_nameTag)
                m_cmbUserName->setEditText(m_nameTag);
        } else if (passwordBox) {
            setBack(m_txPassword, QApplication::palette().color(QPalette::Base));
        }
        break;
    // A name box emptied while m_nameTag still holds a name gets that name back when the mouse
    // moves over the inputs.
    case QEvent::MouseMove:
        if (watched == m_frmInput && m_cmbUserName->currentText().isEmpty() && !m_nameTag.isEmpty())
            m_cmbUserName->setEditText(m_nameTag);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The entry's data is the row in Users() that LoadUsers stored. An entry without valid data or a
// row outside the list is ignored.
void frmLogin::cmbUserName_Click(int index)
{
    bool ok = false;
    const qint32 row = m_cmbUserName->itemData(index).toInt(&ok);
    if (!ok || row < 0 || row >= Users().size())
        return;
    const UserRecord& u = Users().at(row);
    const QString name = u.UserName.trimmed();
    // The field shows the login name, not the "LastName FirstName" text of the entry.
    m_cmbUserName->setEditText(name);
    m_nameTag = name;
    // The file holds only the hash; the password itself is in the keyring, if anywhere.
    const QString password = modFileOperations::StoredLoginPassword(u.UserID);
    m_txPassword->setText(password);
    // A chosen saved user is marked to be saved again.
    m_chkSaveUsername->setChecked(true);
    Enabling();
    // With no stored password the user must type one, so focus moves there and no automatic send
    // follows.
    if (password.isEmpty()) {
        m_txPassword->setFocus();
        m_keyHeld = false;
        return;
    }
    if (m_keyHeld) {
        m_keyHeld = false;
        if (m_cmdSend->isEnabled())
            cmdSend_Click();
    }
}

void frmLogin::SetUser(const QString& Text)
{
    const QString t = Text.trimmed();
    setWindowTitle(t.isEmpty() ? QStringLiteral("Login") : QStringLiteral("Login für ") + t);
}

// Read by StatusEvaluation, which shows a success box for a status of 100 or more only when this
// is set.
void frmLogin::SetConfirmationMessage(bool m)
{
    m_confirm = m;
}

// Only true changes the texts and hides the key image; false changes no text and just clears
// m_local, which cmdSend_Click reads.
void frmLogin::LokaleAnmeldung(bool Wert)
{
    if (Wert) {
        m_lblAnmeldung->setText(QStringLiteral("Lokale Anmeldung"));
        m_lblHeader->setText(QStringLiteral("Lokale Benutzeranmeldung"));
        m_lblInfo->setText(QStringLiteral("Die lokale Anmeldung ist dann notwendig, wenn mehrere Benutzer mit eigenen "
                                          "Passwort einen Computer nutzen und mindestens einer dieser Nutzer einen "
                                          "Vorrat privater Formulare besitzt."));
        m_imgKey->setVisible(false);
    }
    m_local = Wert;
}

void frmLogin::ShowModal()
{
    // The window is fitted to its contents before it is shown.
    platform::fitWindowToContents(*this);
    // Most callers give no parent.
    if (!parentWidget())
        platform::placeOverActiveWindow(*this);
    platform::execModal(*this);
}

void frmLogin::ShowIfUsefull()
{
    // A login that has run out is no login: renewing its time would send the
    // next request under a login the user is no longer asked for (the
    // automatic logout waits while a step runs).
    if (LoginState::LoginUsable()) {
        m_result = true;
        LoginState::RenewLoginTime();
        return;
    }
    // The progress window would stand over the dialog; it comes back afterwards.
    QPointer<QWidget> progress;
    // A QPointer is used so that, if the progress window is destroyed while the dialog is open, it
    // is not shown again afterwards.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmTemplateRunning") && w->isVisible())
            progress = w;
    }
    if (progress)
        progress->hide();
    m_frmInfo->setVisible(true);
    m_cmdSend->setVisible(true);
    ShowModal();
    if (progress) {
        // Shown again on top so the progress window stands above the main window.
        progress->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        progress->show();
    }
}

// The wait label's animation is started or stopped by modMain::TransmitAnimation.
void frmLogin::Animation(bool on)
{
    modMain::TransmitAnimation(m_aniWait, on);
}

// Brings back the inputs ServerLogin hid, after a status answer without data, so the user can try
// again; the how-to frame stays hidden. Anmelden is enabled directly here, not through Enabling.
void frmLogin::ShowInputs()
{
    m_frmInfo->setVisible(true);
    m_frmInput->setVisible(true);
    m_cmbUserName->setVisible(true);
    m_txPassword->setVisible(true);
    m_cmdSend->setEnabled(true);
    m_lblMsg->setVisible(false);
}

void frmLogin::cmdSend_Click()
{
    // Disabled first so a second click cannot start a second login while this one runs.
    m_cmdSend->setEnabled(false);
    // The new-password path needs the box both enabled (a name and no password) and checked. The
    // dialog closes without touching m_result.
    if (m_chkNewPassword->isEnabled() && m_chkNewPassword->isChecked()) {
        const QString name = m_cmbUserName->currentText().trimmed();
        hide();
        MainWindow::account().UserPasswordRequest(name);
        close();
        return;
    }
    if (m_local)
        LocalLogin();
    else
        ServerLogin();
}

void frmLogin::ServerLogin()
{
    const platform::RunGuard run;
    Animation(true);
    // While the server is asked, only the header, the message row and the buttons stay visible.
    m_frmHowTo->setVisible(false);
    m_frmInfo->setVisible(false);
    m_frmInput->setVisible(false);
    m_lblMsg->setVisible(true);
    m_cmdSend->setEnabled(false);

    // Values travel encoded, so "&", "#", "%" or a blank in a password cannot
    // end it or add parameters.
    modHTTP::RequestAnswer status = modHTTP::Send(
        this, RequestKind::CustomerStatus,
        modHTTP::RequestValues()
            .add(QStringLiteral("Username"), m_cmbUserName->currentText().trimmed())
            .add(QStringLiteral("Password"), m_txPassword->text().trimmed())
            .add(QStringLiteral("Version"), modMain::GetSupportInfo(), modHTTP::ValueForm::BackslashAsEntity));
    // The answer is read only when it was delivered. It is copied because Kunden_Status takes a
    // non-const reference.
    if (status.delivered) {
        modHTTP::ReadAnswer(status, [&] {
            QString answer = status.body;
            Kunden_Status(answer);
        });
    }
    // True here when Kunden_Daten parsed a customer record, since Kunden_Status resets it before
    // asking for the data.
    if (m_result) {
        // A failure while keeping the user or setting the status is logged, and the login still
        // counts.
        try {
            modFileOperations::KeepCurrentUserInTable();
            MainWindow::account().SetLoginStatus(true, CurrentUser().LastName, CurrentUser().FirstName);
        } catch (const std::exception& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    } else {
        // The viewer names a login's entry alike for success and failure: the
        // text says which one this was.
        modLog::WriteLog(modLog::logServerLogin, CurrentUser().UserID, -1, -1, -1, QStringLiteral("fehlgeschlagen"), -1,
                         -1, QString());
    }
    // Transfers a former run left in flight are settled as soon as the
    // server can be asked for this user.
    if (m_result)
        TransferReport::afterLogin(TransferResolution::Run());
    // The connection check decides from the status answer; its result is what ServerUnreachable
    // reports.
    m_serverUnreachable = RequestWindow::closeAfterConnectionFailure(*this, status);
    {
        // The busy pointer covers letting events run and refreshing the ads panel with the failure
        // state of the status request.
        const platform::BusyPointer busy;
        run.letEventsRun();
        modHTTP::RefreshAdsPanel(status.failed());
    }
    Animation(false);
}

// Every step first assumes success: the password and name are stored, the user is marked logged in
// and both blocks are cleared. A refused status then undoes this.
bool frmLogin::StatusEvaluation(const QString& answer)
{
    modDefinitions::LoginPassword::set(m_txPassword->text().trimmed());
    LoginState::SetLoginUserName(m_cmbUserName->currentText().trimmed());
    MainWindow::account().SetLoginStatus(true, CurrentUser().LastName, CurrentUser().FirstName);
    m_result = true;
    modDefinitions::g_useBlocked = false;
    modDefinitions::g_purchaseBlocked = false;
    qint32 status = 0;
    try {
        // The status is the leading number of the answer, for example an answer beginning "50"
        // gives 50. An answer that yields no number gives 0.
        status = platform::roundToInt32(platform::leadingNumber(answer));
    } catch (const std::exception&) {
        status = 0;
    }
    LoginState::SetAccountStatus(status);
    Animation(false);

    QString keyword;
    // 10 maps to UserDeleted, 20 and 70 to UserLockedOut, and 50 to UserJustRecorded. Any other
    // status gets no keyword.
    switch (status) {
    case 10:
        keyword = QStringLiteral("UserDeleted");
        break;
    case 20:
    case 70:
        keyword = QStringLiteral("UserLockedOut");
        break;
    case 50:
        keyword = QStringLiteral("UserJustRecorded");
        break;
    default:
        break;
    }
    if (!keyword.isEmpty()) {
        modDefinitions::g_purchaseBlocked = true;
        // A keyword always blocks purchases; status 70 alone leaves use allowed.
        modDefinitions::g_useBlocked = status != 70;
        MainWindow::account().SetLoginStatus(false, QString(), QString());
        modHTTP::ShowServerError(keyword);
        modHTTP::StopTransfer(this);
        m_result = false;
        // Statuses 10, 20 and 50 end the login: name and password are cleared, and the saved
        // record, if any, takes the status and both block flags.
        if (status != 70) {
            // A deleted, locked or not yet activated account is refused here
            // and now, also by the next local login of a saved user.
            const qint32 row = modFileOperations::FindUserByName(Users(), m_cmbUserName->currentText().trimmed());
            LoginState::SetLoginUserName(QString());
            modDefinitions::LoginPassword::clear();
            if (row >= 0) {
                UserRecord saved = Users().at(row);
                saved.AccountStatus = static_cast<qint16>(status);
                saved.StatusValue1 = flag(modDefinitions::UseBlocked());
                saved.StatusValue2 = flag(modDefinitions::PurchaseBlocked());
                // A status the file did not take is written by the next save of a list.
                if (!modFileOperations::SaveUserData(saved, true))
                    CopyBooking::KeepUsersUnsaved();
            }
            return false;
        }
        // Status 70 continues to the customer data, with purchases blocked and m_result false
        // until Kunden_Daten succeeds.
        return true;
    }
    // Status 100 hides the connecting message.
    if (status == 100)
        m_lblMsg->setVisible(false);
    // Statuses of 100 or more clear both blocks and store name and password again. Other numbers,
    // such as 0 or 30, return true without this.
    if (status >= 100) {
        modHTTP::StopTransfer(this);
        modDefinitions::g_useBlocked = false;
        modDefinitions::g_purchaseBlocked = false;
        if (m_confirm)
            platform::MsgBox(QStringLiteral("Sie haben sich erfolgreich angemeldet."),
                             platform::vbOKOnly | platform::vbInformation, QStringLiteral("Servernachricht"));
        modDefinitions::LoginPassword::set(m_txPassword->text().trimmed());
        LoginState::SetLoginUserName(m_cmbUserName->currentText().trimmed());
    }
    return true;
}

// An answer that is empty or "*nodata*" carries no status. While attempts remain the inputs come
// back; at 0 attempts the dialog is hidden.
void frmLogin::Kunden_Status(QString& Result)
{
    if (Result != QLatin1String("*nodata*") && !Result.isEmpty()) {
        if (!StatusEvaluation(Result)) {
            hide();
            return;
        }
        // A quota-only account was logged out by its message; its customer
        // data are fetched with the name and password just typed.
        if (modDefinitions::LoginUserName.isEmpty()) {
            modDefinitions::LoginPassword::set(m_txPassword->text().trimmed());
            LoginState::SetLoginUserName(m_cmbUserName->currentText().trimmed());
        }
        // Reset so that only a customer-data answer parsed by Kunden_Daten makes this login
        // succeed.
        m_result = false;
        modHTTP::RequestAnswer data = modHTTP::Send(this, RequestKind::CustomerData, modHTTP::LoginValues());
        // When the data request cannot reach the server, the dialog is left to that check, and
        // m_result stays false.
        if (RequestWindow::closeAfterConnectionFailure(*this, data)) {
            m_serverUnreachable = true;
            return;
        }
        if (data.delivered) {
            modHTTP::ReadAnswer(data, [&] {
                QString answer = data.body;
                Kunden_Daten(answer);
            });
        }
        // The record keeps the block flags as 0 or -1. The current user is set even when saving
        // fails, and KeepUsersUnsaved then leaves it for the next list save.
        if (m_result) {
            UserRecord user = CurrentUser();
            user.StatusValue1 = flag(modDefinitions::UseBlocked());
            user.StatusValue2 = flag(modDefinitions::PurchaseBlocked());
            const bool saved = modFileOperations::SaveUserData(user, true);
            LoginState::SetCurrentUser(user);
            if (!saved)
                CopyBooking::KeepUsersUnsaved();
        }
        hide();
        return;
    }
    // The dialog stays open for another try while LoginAttempts is not 0.
    if (modDefinitions::LoginAttempts != 0) {
        ShowInputs();
        modHTTP::StopTransfer(this);
        return;
    }
    hide();
}

// An empty answer leaves m_result false. Otherwise the answer is split at "|" with fields numbered
// from 1, so for "17|..." field 1 gives UserID 17. A field without a leading number gives 0.
void frmLogin::Kunden_Daten(QString& Result)
{
    if (Result.isEmpty())
        return;
    m_result = true;
    const QString answer = Result.trimmed();
    auto field = [&](int n) { return FVF().GetStringRecord(answer, n, QStringLiteral("|")).trimmed(); };
    auto number = [&](int n) {
        try {
            return platform::roundToInt32(platform::leadingNumber(field(n)));
        } catch (const std::exception&) {
            return 0;
        }
    };
    // Fields 2 to 17 fill the address, contact and bank texts, and field 18 gives the account
    // status.
    UserRecord r = UserRecord::empty();
    r.UserID = number(1);
    r.Company = field(2);
    r.Addition1 = field(3);
    r.Addition2 = field(4);
    r.LastName = field(5);
    r.FirstName = field(6);
    r.Street = field(7);
    r.HouseNumber = field(8);
    r.PostalCode = field(9);
    r.City = field(10);
    r.EMail = field(11);
    r.Phone1 = field(12);
    r.Phone2 = field(13);
    // The customer key is left empty rather than taken from the answer.
    r.CustomerKey.clear();
    r.BankText4 = field(14);
    r.BankText1 = field(15);
    r.BankText2 = field(16);
    r.BankText3 = field(17);
    r.AccountStatus = static_cast<qint16>(number(18));
    // Both dates are set to the moment of login, as OLE dates.
    const double now = BinaryRecord::toOleDate(platform::now());
    r.Date1 = now;
    r.Date2 = now;
    // Only a saved login gets a user name, a password and LoginFlag -1. LoadUsers lists only
    // records with a non-zero flag, so unsaved logins stay out of the list.
    if (m_chkSaveUsername->isChecked()) {
        r.UserName = modDefinitions::LoginUserName;
        // Saving the record puts the password into the keyring and its hash into the file.
        r.Password = modDefinitions::LoginPassword::value();
        r.LoginFlag = -1;
    }
    LoginState::SetCurrentUser(r);
    LoginState::SetCurrentUserID(r.UserID);
    LoginState::SetAccountStatus(r.AccountStatus);
    modLog::WriteLog(modLog::logServerLoginCustomer, r.UserID, -1, -1, -1, QString(), -1, -1, QString());
}

// Checks the typed name and password against the saved users, without the server.
void frmLogin::LocalLogin()
{
    const QString name = m_cmbUserName->currentText().trimmed();
    const QString password = m_txPassword->text().trimmed();
    const qint32 row = modFileOperations::FindUserByName(Users(), name);
    // Besides the found row, the stored trimmed user name must equal the typed one, and
    // CheckLoginPassword must accept the typed password.
    if (row >= 0 && !name.isEmpty() && Users().at(row).UserName.trimmed() == name
        && modFileOperations::CheckLoginPassword(Users().at(row), password)) {
        LoginState::SetCurrentUser(Users().at(row));
        LoginState::SetLoginUserName(CurrentUser().UserName.trimmed());
        // The file holds the hash; the session keeps the password typed.
        modDefinitions::LoginPassword::set(password);
        LoginState::SetCurrentUserID(CurrentUser().UserID);
        // Only a user with a positive ID switches the counter view.
        if (CurrentUserID() > 0)
            MainWindow::counterView().PrivatePublic(true);
        // The saved status goes through the same evaluation as a server answer, so a saved refused
        // status also refuses this login.
        if (StatusEvaluation(QString::number(CurrentUser().AccountStatus))) {
            // A quota-only account keeps its login after its message.
            LoginState::SetLoginUserName(CurrentUser().UserName.trimmed());
            modDefinitions::LoginPassword::set(password);
            MainWindow::account().SetLoginStatus(true, CurrentUser().LastName, CurrentUser().FirstName);
            m_result = true;
        }
        hide();
        return;
    }
    // The error shown is chosen in order: no name, no password, no such user, then wrong password.
    // Focus goes to the field to correct.
    MainWindow::account().SetLoginStatus(false, QString(), QString());
    try {
        // A failure while showing the error is logged, so the checks that follow still run.
        if (name.isEmpty()) {
            modHTTP::ShowServerError(QStringLiteral("nousername"));
            m_cmbUserName->setFocus();
        } else if (password.isEmpty()) {
            modHTTP::ShowServerError(QStringLiteral("nopassword"));
            m_txPassword->setFocus();
        } else if (row < 0) {
            modHTTP::ShowServerError(QStringLiteral("nonsuchuser"));
            m_cmbUserName->setFocus();
        } else {
            modHTTP::ShowServerError(QStringLiteral("wrongpassword"));
            m_txPassword->setFocus();
        }
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    Enabling();
    // With no attempts left, the dialog is hidden with Result false.
    if (modDefinitions::LoginAttempts < 1) {
        m_result = false;
        hide();
    }
}

// Stops the animation and any waiting request, marks the user logged out and closes with Result
// false.
void frmLogin::cmdAbort_Click()
{
    Animation(false);
    m_frmHowTo->setVisible(false);
    // A request still waiting returns first, so nothing runs on a closed dialog.
    if (modDefinitions::RequestActive)
        modHTTP::StopTransfer(this);
    MainWindow::account().SetLoginStatus(false, QString(), QString());
    m_result = false;
    close();
}
