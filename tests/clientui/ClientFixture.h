#pragma once
// The test forms server, a users table with test cipher keys, a main window
// stand-in that owns a LoginState, and the page view without an engine.

#include "server/ServerFixture.h"
#include "settings/FakePageView.h"

#include "app/ProgramWiring.h"
#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/MainServerCalls.h"
#include "clientui/TransferResolution.h"
#include "datastore/CipherKeys.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "info/LogTexts.h"
#include "mainwindow/WindowRoles.h"
#include "server/RequestKinds.h"
#include "settings/frmBrowser.h"
#include "startup/modLog.h"
#include "support/FileAge.h"
#include "support/LocalUsers.h"
#include "support/RoleDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QWidget>

namespace fvtest {

/// What the main window does with the calls of the login code: its login
/// state is a real LoginState; the rest is recorded.
class LoginSurface : public fvtest::CurrentFormDefaults,
                     public fvtest::CounterViewDefaults,
                     public fvtest::TransferIndicatorDefaults,
                     public fvtest::WindowFrameDefaults,
                     public fvtest::MenuCommandsDefaults,
                     public fvtest::PublishersMenuDefaults,
                     public fvtest::FormsListDefaults,
                     public fvtest::AccountDefaults,
                     public fvtest::AdsPanelDefaults,
                     public fvtest::FormEngineDefaults,
                     public fvtest::CounterControlDefaults {
public:
    explicit LoginSurface(LoginState* login) : m_login(login) {}
    void SetLoginStatus(bool Active, const QString& name1, const QString& name2) override
    {
        statusCalls << Active;
        m_login->SetLoginStatus(Active, name1, name2);
    }
    void PrivatePublic(bool value) override { privatePublic << value; }
    void RefreshCounterValues(qint32 FormID) override { refreshed << FormID; }
    qint32 CurrentFormID() const override { return 7; }
    void UserPasswordRequest(const QString& UserName) override { passwordRequests << UserName; }
    void ShowNewsInfoHtml() override { ++newsShown; }
    void Result(bool value) override { results << value; }

    QList<bool> statusCalls;
    QList<bool> privatePublic;
    QList<qint32> refreshed;
    QStringList passwordRequests;
    QList<bool> results;
    int newsShown = 0;

private:
    LoginState* m_login;
};

/// The roles a login, order or reconciliation test registers its surface as:
/// all of them, since these windows reach the whole main window.
using LoginSurfaceRoles = MainWindow::ScopedAllRoles;

/// The main window as a requester: the layer never closes it.
class MainWindowRequester : public QWidget {
public:
    MainWindowRequester() { setObjectName(QStringLiteral("mdfMain")); }
    MainServerCalls* calls = nullptr;
};

/// The test server's seed with its first publisher alone, whose list code
/// 100 makes the reconciliation window fetch its details: the window lists
/// its forms without a choice, and the automatic update works for a single
/// publisher only.
inline QJsonObject onePublisherSeed()
{
    QJsonObject seed = FormsServerProcess::defaultSeed();
    QJsonArray publishers = seed.value(QStringLiteral("publishers")).toArray();
    while (publishers.size() > 1)
        publishers.removeLast();
    QJsonObject first = publishers.at(0).toObject();
    first.insert(QStringLiteral("listCode"), 100);
    publishers[0] = first;
    seed.insert(QStringLiteral("publishers"), publishers);
    return seed;
}

class ClientTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        CipherKeys::setKeys(QStringLiteral("ClientFileKey-0123456789"),
                            QStringLiteral("ClientPasswordKey-0123456789abcdefghijklmn"));
        ResetFVF();
        TransferRecords::Reset();
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        StoreTables::SetUsersForTest({UserRecord::empty()});
        StoreTables::SetCurrentUser(UserRecord::empty());
        StoreTables::SetCurrentUserID(0);
        LoginState::SetLoginUserName(QString());
        modDefinitions::LoginPassword::clear();
        LoginState::SetAccountStatus(0);
        clock = std::make_unique<ScopedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30)));
        keyring = std::make_unique<MemoryCredentials>();
        window = std::make_unique<MainWindowRequester>();
        login = new LoginState(window.get());
        calls = new MainServerCalls(window.get(), login);
        window->calls = calls;
        // The login code calls the window through its roles, the request
        // layer through the hooks the program wires to them.
        surfaceScope.reset();
        loginSurface = std::make_unique<LoginSurface>(login);
        surfaceScope = std::make_unique<LoginSurfaceRoles>(loginSurface.get());
        ProgramWiring::wireWindowHooks();
        frmBrowser::install(&FakePageView::create);
    }
    void TearDown() override
    {
        frmBrowser::install({});
        surfaceScope.reset();
        loginSurface.reset();
        window.reset();
        keyring.reset();
        clock.reset();
        StoreTables::SetUsersForTest({});
        StoreTables::SetCurrentUser({});
        StoreTables::SetCurrentUserID(0);
        LoginState::SetLoginUserName(QString());
        modDefinitions::LoginPassword::clear();
        CipherKeys::reset();
        TransferRecords::Reset();
        ServerTest::TearDown();
    }

    /// A saved local user (password given clear: saving hashes it and puts it into the keyring).
    static void saveUser(qint32 id, const QString& name, const QString& password, qint16 status = 100)
    {
        fvtest::saveLocalUser(id, name, QStringLiteral("Anna"), password, status);
    }

    /// The requests of a kind the server saw.
    QList<QJsonObject> requestsOfKind(qint32 kind)
    {
        QList<QJsonObject> out;
        // The page's path: kinds 2 and 15 end their page with the first parameter.
        const QString page = QString::fromLatin1(RequestKinds::info(kind)->page).section(QLatin1Char('?'), 0, 0);
        for (const QJsonValue& v : server().requests()) {
            if (v.toObject().value(QStringLiteral("path")).toString() == page)
                out << v.toObject();
        }
        return out;
    }

    /// Time passes until the server can no longer apply a transfer it may
    /// still have held: a record not applied by then is not applied.
    void afterTheServerCannotApply()
    {
        clock->clock().advanceSecs(TransferResolution::serverHoldsSecs() + 1);
        // The folder's clock runs on as well: the transfers' file was
        // written that long ago.
        fvtest::makeOlder(TransferRecords::File(), TransferResolution::serverHoldsSecs() + 1);
    }

    /// Waits until the server answers no request and has seen no new one for
    /// a while: done with whatever a killed client left in its way.
    bool waitServerQuiet()
    {
        QElapsedTimer t;
        t.start();
        qsizetype seen = -1;
        QElapsedTimer still;
        while (t.elapsed() < 15000) {
            const qsizetype now = server().requests().size();
            const bool idle = server().state().value(QStringLiteral("handling")).toInt() == 0;
            if (now != seen || !idle) {
                seen = now;
                still.start();
            } else if (still.elapsed() >= 500) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    /// The activity log's lines.
    static QStringList logLines()
    {
        QFile f(modLog::LogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    /// The log viewer's lines (without their time) of the entries of `code`.
    static QStringList logShown(int code)
    {
        const QString prefix = QStringLiteral("%1|").arg(code, 4, 10, QLatin1Char('0'));
        QStringList out;
        LogTexts::RunState runs;
        for (const QString& l : logLines()) {
            if (l.startsWith(prefix))
                out << LogTexts::EntryText(LogTexts::SplitEntry(l), runs).section(QLatin1Char(' '), 2);
        }
        return out;
    }
    static bool logHas(int code)
    {
        const QString prefix = QStringLiteral("%1|").arg(code, 4, 10, QLatin1Char('0'));
        for (const QString& l : logLines()) {
            if (l.startsWith(prefix))
                return true;
        }
        return false;
    }

    std::unique_ptr<ScopedClock> clock;
    std::unique_ptr<MemoryCredentials> keyring;
    std::unique_ptr<MainWindowRequester> window;
    LoginState* login = nullptr;
    MainServerCalls* calls = nullptr;
    std::unique_ptr<LoginSurface> loginSurface;
};

} // namespace fvtest
