#include "clientui/LoginState.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/LoginValues.h"
#include "clientui/frmLogin.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/Prompt.h"
#include "server/LoginValuesWrite.h"
#include "server/ServerState.h"
#include "startup/MainWindowRoles.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

qint32 g_accountStatus = 0;

} // namespace

namespace modDefinitions {
const qint32& CurrentAccountStatus = g_accountStatus;
} // namespace modDefinitions

namespace {

void colour(QLabel* label, qint32 oleColour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, OleColor::toColor(oleColour));
    label->setPalette(p);
}

QDateTime toMinute(const QDateTime& t)
{
    QDateTime m = t;
    m.setTime(QTime(t.time().hour(), t.time().minute()));
    return m;
}

} // namespace

LoginState::LoginState(QWidget* window) : QObject(window)
{
    m_lblLoginStatus = new QLabel(QStringLiteral("Login inaktiv"), window);
    m_lblLoginStatus->setObjectName(QStringLiteral("lblLoginStatus"));
    m_lblLoginStatus->setMouseTracking(true);
    colour(m_lblLoginStatus, 0x808080);
    m_lblUserName = new QLabel(window);
    m_lblUserName->setObjectName(QStringLiteral("lblUserName"));
    m_lblUserName->setMouseTracking(true);
    m_lblLoginStatus->installEventFilter(this);
    m_lblUserName->installEventFilter(this);

    m_msLoginDataDelete = new QAction(QStringLiteral("&Login deaktivieren"), this);
    m_msLoginDataDelete->setObjectName(QStringLiteral("msLoginDataDelete"));
    m_msLoginDataDelete->setEnabled(false);
    connect(m_msLoginDataDelete, &QAction::triggered, this, [this] { msLoginDataDelete_Click(); });

    m_timerLogin = new QTimer(this);
    m_timerLogin->setObjectName(QStringLiteral("timerLogin"));
    m_timerLogin->setInterval(30000);
    connect(m_timerLogin, &QTimer::timeout, this, [this] { timerLogin_Timer(); });

    m_popup = new QMenu(window);
    m_popup->setObjectName(QStringLiteral("m_SetLoginStatus"));
    m_abort = m_popup->addAction(QStringLiteral("&Abbrechen"));
    m_change = m_popup->addAction(QString());
    connect(m_change, &QAction::triggered, this, [this] { m_ChangeLoginStatus_Click(); });
}

LoginState::~LoginState() = default;

void LoginState::SetLoginStatus(bool Active, const QString& Name, const QString& Vorname)
{
    MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
    const bool severalUsers = modFileOperations::CountUsers() >= 2;
    m_lblLoginStatus->setToolTip(severalUsers ? QStringLiteral("Login") : QString());
    m_timerLogin->stop();
    if (Active) {
        RenewLoginTime();
        m_msLoginDataDelete->setEnabled(true);
        m_lblLoginStatus->setText(QStringLiteral("Login aktiv"));
        colour(m_lblLoginStatus, 255);
        m_lblUserName->setText((Vorname + QLatin1Char(' ') + Name).trimmed());
        m_timerLogin->start();
        return;
    }
    // The password lives only as long as the login.
    SetLoginUserName(QString());
    modDefinitions::LoginPassword::clear();
    m_lblUserName->clear();
    // With a single local user the id stays, so that forms remain that user's.
    if (severalUsers)
        SetCurrentUserID(0);
    m_msLoginDataDelete->setEnabled(false);
    m_lblLoginStatus->setText(QStringLiteral("Login inaktiv"));
    colour(m_lblLoginStatus, 0x808080);
    if (severalUsers) {
        MainWindow::counterView().PrivatePublic(false);
        // The counter showed the list of the user now gone: it shows the
        // shared stock that is booked from now on.
        MainWindow::counterView().RefreshCounterValues(MainWindow::currentForm().CurrentFormID());
    }
}

void LoginState::SetLoginUserName(const QString& name)
{
    modDefinitions::LoginNameWrite::set(name);
    // A name comes with a login made now: its validity counts from here, not
    // from a time an earlier login left (or none).
    if (!name.trimmed().isEmpty())
        RenewLoginTime();
}

void LoginState::SetAccountStatus(qint32 status)
{
    g_accountStatus = status;
}

void LoginState::RenewLoginTime()
{
    modDefinitions::LoginTimeWrite::set(platform::now());
}

void LoginState::SetCustomerNumber(qint32 number)
{
    modDefinitions::CustomerNumberWrite::set(number);
}

void LoginState::SetCurrentUser(const UserRecord& user)
{
    StoreTables::SetCurrentUser(user);
}

void LoginState::SetCurrentUserID(qint32 userId)
{
    StoreTables::SetCurrentUserID(userId);
}

qint64 LoginState::MinutesBetween(const QDateTime& from, const QDateTime& to)
{
    return toMinute(from).secsTo(toMinute(to)) / 60;
}

qint32 LoginState::LoginValidity()
{
    const QVariant v = modFileOperationsPart2::configItem(ConfigItem::LoginValidity, QStringLiteral("150"));
    try {
        return platform::roundToInt32(platform::leadingNumber(v.toString()));
    } catch (const std::exception&) {
        return 150;
    }
}

bool LoginState::LoginExpired(const QDateTime& loginTime, const QDateTime& now)
{
    const qint64 minutes = MinutesBetween(loginTime, now);
    // A clock set back would otherwise keep the login alive until it caught up.
    if (minutes < 0 || !loginTime.isValid())
        return true;
    return minutes > LoginValidity();
}

void LoginState::timerLogin_Timer()
{
    if (!LoginExpired(modDefinitions::LoginTime, platform::now()))
        return;
    // A step under way (a paid print, an order, a move) keeps the user and
    // the list it started with: the logout the clock decided waits for its
    // end. A request it sends meanwhile checks the login itself.
    if (platform::RunGuard::active()) {
        platform::RunGuard::whenIdle(this, [this] { timerLogin_Timer(); });
        return;
    }
    m_timerLogin->stop();
    SetLoginStatus(false, QString(), QString());
}

bool LoginState::LoginUsable()
{
    return !modDefinitions::LoginUserName.trimmed().isEmpty()
        && !LoginExpired(modDefinitions::LoginTime, platform::now());
}

bool LoginState::DoLogin()
{
    QPointer<frmLogin> dialog = new frmLogin;
    dialog->LokaleAnmeldung(true);
    dialog->SetConfirmationMessage(false);
    dialog->ShowModal();
    const bool ok = dialog->Result();
    delete dialog.data();
    if (!ok) {
        platform::MsgBox(QStringLiteral("Da mehr als ein Benutzer auf diesem Computer angemeldet ist, können Formulare "
                                        "nur nach einem Login zugeordnet werden. Bitte melden Sie sich an."),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("Hinweis"));
        return false;
    }
    return true;
}

void LoginState::lblLoginStatus_Click()
{
    if (modFileOperations::CountUsers() >= 2)
        DoLogin();
}

void LoginState::lblLoginStatus_MouseMove()
{
    m_lblLoginStatus->setToolTip(modDefinitions::LoginPassword::isEmpty() ? QStringLiteral("Rechtsklick: Login")
                                                                          : QStringLiteral("Rechtsklick: Logout"));
}

void LoginState::lblLoginStatus_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::RightButton)
        return;
    m_change->setText(modDefinitions::LoginPassword::isEmpty() ? QStringLiteral("Neues &Login")
                                                               : QStringLiteral("&Logout"));
    m_popup->popup(globalPos);
}

void LoginState::lblUserName_Click()
{
    if (!m_lblUserName->text().trimmed().isEmpty())
        SetLoginStatus(false, QString(), QString());
}

void LoginState::lblUserName_MouseMove()
{
    m_lblUserName->setToolTip(modDefinitions::LoginPassword::isEmpty() ? QString() : QStringLiteral("Klick: Logout"));
}

void LoginState::m_ChangeLoginStatus_Click()
{
    if (modDefinitions::LoginPassword::isEmpty()) {
        QPointer<frmLogin> dialog = new frmLogin;
        dialog->ShowModal();
        delete dialog.data();
    } else {
        SetLoginStatus(false, QString(), QString());
    }
    MainWindow::account().ShowNewsInfoHtml();
}

void LoginState::msLoginDataDelete_Click()
{
    SetLoginStatus(false, QString(), QString());
}

bool LoginState::eventFilter(QObject* watched, QEvent* event)
{
    const bool status = watched == m_lblLoginStatus;
    if (!status && watched != m_lblUserName)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        status ? lblLoginStatus_MouseMove() : lblUserName_MouseMove();
        break;
    case QEvent::ContextMenu:
        // The window system turns the right button into this event (on the press
        // here), and a label that ignores it hands it to the tool bar and the main
        // window, whose own tool-bar menu would come up and take the release.
        // So the right button's popup comes from this event, and it stops here.
        if (status) {
            lblLoginStatus_MouseUp(Qt::RightButton, static_cast<QContextMenuEvent*>(event)->globalPos());
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (status)
            lblLoginStatus_Click();
        else
            lblUserName_Click();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
