#pragma once

#include "datastore/ProgramState.h"
#include "datastore/TransferSign.h"
#include "datastore/modFileOperationsPart2.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "support/FormsServerProcess.h"
#include "support/RoleDefaults.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fvtest {

/// A requester window stand-in that records being closed by the layer.
class Receiver : public QObject {
    Q_OBJECT
public Q_SLOTS:
    bool close()
    {
        closed = true;
        return true;
    }

public:
    bool closed = false;
};

/// Records what the main window is asked to do; no form is open in it. The
/// fixture wires the request layer's window hooks straight to it; a test that
/// wires the program's own hooks reaches it through the roles it plays.
class SurfaceRecorder : public fvtest::CurrentFormDefaults,
                        public fvtest::TransferIndicatorDefaults,
                        public fvtest::WindowFrameDefaults,
                        public fvtest::MenuCommandsDefaults,
                        public fvtest::AdsPanelDefaults,
                        public TransferSign::Sign {
public:
    QList<bool> zert;
    int logouts = 0;
    int statusPages = 0;
    void ShowZert(bool running) override { zert << running; }
    void showTransfer(bool running) override { ShowZert(running); }
    /// What the login role of the client windows is asked as the layer ends a login.
    void SetLoginStatus(bool Active, const QString&, const QString&)
    {
        if (!Active)
            ++logouts;
    }
    void mStoerungsmeldung_Click() override { ++statusPages; }
};

/// The roles a server test registers its recorder as.
using SurfaceRecorderRoles = MainWindow::ScopedRoles<MainWindow::CurrentForm, MainWindow::TransferIndicator,
                                                     MainWindow::WindowFrame, MainWindow::MenuCommands,
                                                     MainWindow::AdsPanel, TransferSign::Sign>;

struct LogLine {
    qint32 code;
    QString text;
    qint32 E;
};

/// The start's services and the window's signs as a server test records
/// them: log lines, web pages and browser addresses into the test's lists,
/// what the window shows to the test's main-window stand-in.
class ServerServicesRecorder : public ServerServices::Services, public ServerServices::Window {
public:
    ServerServicesRecorder(QList<LogLine>& log, QStringList& webPages, QStringList& browsers, SurfaceRecorder& surface)
        : m_log(log)
        , m_webPages(webPages)
        , m_browsers(browsers)
        , m_surface(surface)
    {
    }

    void writeLog(qint32 code, qint32, qint32, qint32, qint32, const QString& text, qint32 E, qint32,
                  const QString&) override
    {
        m_log.append({code, text, E});
    }
    QString expandPlaceholders(const QString& text) override { return text; }
    void showWebPage(const QString& address, const QString&, bool, bool, bool) override { m_webPages << address; }
    void startBrowserWithURL(const QString& address) override { m_browsers << address; }
    qint32 currentUserId() override { return -1; }
    qint32 currentFormId() override { return -1; }

    void showServerStatus() override { m_surface.mStoerungsmeldung_Click(); }
    void loginEnded() override { m_surface.SetLoginStatus(false, QString(), QString()); }
    void fetchAds(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                  QString& postalCode, bool events) override
    {
        m_surface.FetchPublics(destination, definitionFile, remoteFolder, postalCode, events);
    }

private:
    QList<LogLine>& m_log;
    QStringList& m_webPages;
    QStringList& m_browsers;
    SurfaceRecorder& m_surface;
};

/// One test forms server per test suite; each test points a fresh
/// configuration at it, trusts its CA and records prompts, log and debug output.
class ServerTest : public EnvironmentTest {
protected:
    static void SetUpTestSuite();
    /// Starts the suite's server on `seed` (form 12 gets its package).
    static void startServer(QJsonObject seed);
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_files.reset();
    }
    /// The folder the server serves below "/files/"; form 12's package is
    /// "package12.fvp" in it.
    static QString filesFolder() { return s_files->path(); }

    void SetUp() override;
    void TearDown() override;

    FormsServerProcess& server() { return *s_server; }
    /// Sends a request of the values written as a query ("a=1&b=x%20y", the
    /// values decoded before they are sent) and returns its answer.
    modHTTP::RequestAnswer send(QObject* requester, qint32 kind, const QString& params = QString())
    {
        return modHTTP::Send(requester, static_cast<RequestKind>(kind), valuesOf(params));
    }
    static modHTTP::RequestValues valuesOf(const QString& query)
    {
        modHTTP::RequestValues values;
        for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const QString value = pair.section(QLatin1Char('='), 1);
            QStringDecoder ansi("windows-1252");
            values.add(pair.section(QLatin1Char('='), 0, 0), ansi.decode(QByteArray::fromPercentEncoding(value.toLatin1())));
        }
        return values;
    }
    /// The paths the server saw, in order.
    QStringList paths();
    /// The recorded request whose path is `path` (the last one).
    QJsonObject requestTo(const QString& path);
    /// Lets deferred deletions run.
    static void flushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QString annaParams() const
    {
        return QStringLiteral("Username=anna&Password=") + modHTTP::EncodeValue(FormsServerProcess::annaPassword());
    }

    std::unique_ptr<ScriptedPrompt> prompt;
    std::unique_ptr<SurfaceRecorder> surface;
    /// The roles the test's main-window stand-in is registered as.
    std::shared_ptr<void> surfaceScope;
    QList<LogLine> log;
    QStringList webPages;
    QStringList browsers;
    /// What the layer asks of the start and the window, recorded (see `ServerServicesRecorder`).
    std::unique_ptr<ServerServicesRecorder> services;
    std::unique_ptr<platform::RegisteredRoles<ServerServices::Services, ServerServices::Window>> servicesScope;
    static QStringList debugOutput;

private:
    static std::unique_ptr<FormsServerProcess> s_server;
    static std::unique_ptr<QTemporaryDir> s_files;
    QtMessageHandler m_oldHandler = nullptr;
};

} // namespace fvtest
