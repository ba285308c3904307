// The browser window with the real QtWebEngine view, offscreen, against the
// test forms server.
#include "webview/WebEngineView.h"

#include "clientui/MainServerCalls.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "server/RequestKinds.h"
#include "settings/frmBrowser.h"
#include "support/CasePrinter.h"
#include "support/FormsServerProcess.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace web_engine_view_test {

namespace {

// Each test gets a fresh fixture object, and with it an empty refused list, but all tests share
// one forms server process started for the whole suite. SetUp points DataPath at the test's own
// folder, empties SystemData and makes frmBrowser build the real engine view. TearDown undoes the
// view factory and the extra CA, so the next test starts trusting no CA of the server's.
class WebEngineViewTest : public fvtest::EnvironmentTest {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<fvtest::FormsServerProcess>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // The server is started once in SetUpTestSuite, so a server that failed to start fails
        // every test here with its error.
        ASSERT_TRUE(s_server->running()) << s_server->error().toStdString();
        DataPath = path(QStringLiteral("data"));
        SystemData.Clear();
        // Windows created after this call use WebEngineView; the empty install in TearDown takes
        // the factory away again.
        frmBrowser::install(&WebEngineView::create);
    }
    void TearDown() override
    {
        frmBrowser::install({});
        // An empty path removes the extra CA, so no later window trusts the test CA by accident.
        fvtest::FormsServerProcess::trustCa(QString());
        EnvironmentTest::TearDown();
    }

    /// Opens the address in a browser window and waits for the first
    /// document or navigation error; the body of the document, or nullopt.
    std::optional<QString> load(frmBrowser& w, const QString& address)
    {
        QString a = address;
        w.SetUrl(a);
        w.show();
        // Without a view there is nothing to wait for, and the result is nullopt, the same as a
        // failed load.
        WebPageView* view = w.view();
        if (!view)
            return std::nullopt;
        // Every certificate the engine refuses (and logs) before the program may decide.
        auto* engine = static_cast<QWebEngineView*>(view->widget());
        // The connection uses the view as its context object, so it ends with the view. refused
        // collects the host of every certificate error across all loads of one test.
        QObject::connect(engine->page(), &QWebEnginePage::certificateError, view,
                         [this](const QWebEngineCertificateError& e) { refused << e.url().host(); });
        // Loading happens in the event loop, which runs only inside qWait, so spies created after
        // SetUrl and show still catch the first signal.
        QSignalSpy done(view, &WebPageView::DocumentComplete);
        QSignalSpy failed(view, &WebPageView::NavigateError);
        // The wait ends at the first success or navigation error, or after 300 × 100 ms, that is
        // 30 seconds.
        for (int i = 0; i < 300 && done.isEmpty() && failed.isEmpty(); ++i)
            QTest::qWait(100);
        // A navigation error or a timeout both give nullopt.
        if (done.isEmpty())
            return std::nullopt;
        // The first argument of the first DocumentComplete signal is the document's body as text.
        return done.at(0).at(0).toString();
    }

    QStringList refused;
    static std::unique_ptr<fvtest::FormsServerProcess> s_server;
};

std::unique_ptr<fvtest::FormsServerProcess> WebEngineViewTest::s_server;

TEST_F(WebEngineViewTest, StatusPageLoadsWithCaptionAndBody)
{
    frmBrowser w;
    const std::optional<QString> body = load(w, s_server->httpBase() + QStringLiteral("/ServerStatus/index_window.htm"));
    ASSERT_TRUE(body.has_value());
    EXPECT_TRUE(body->contains(QStringLiteral("Der Formularserver ist erreichbar.")));
    // The window title follows the page title only some time after DocumentComplete, so the check
    // retries for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("Ferrovant Serverstatus"), 5000);
    EXPECT_FALSE(w.lblMsg()->isVisible());

    auto* view = static_cast<WebEngineView*>(w.view());
    // The engine profile keeps nothing on disk: it is off the record, has no HTTP cache and keeps
    // no persistent cookies.
    EXPECT_TRUE(view->profile()->isOffTheRecord());
    EXPECT_EQ(view->profile()->httpCacheType(), QWebEngineProfile::NoCache);
    EXPECT_EQ(view->profile()->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    w.close();
}

TEST_F(WebEngineViewTest, AccountPageOverTlsOnlyWithTheProgramsOwnCa)
{
    // The address carries the page token, the user name and the password; the server decodes them
    // from the query before it lists the purchases.
    const QString address = MainServerCalls::AccountPageAddress(
        s_server->httpsBase(), QStringLiteral("/FV_Uebrig.jsp"), QString::fromLatin1(RequestKinds::UebrigPageToken),
        QStringLiteral("anna"), fvtest::FormsServerProcess::annaPassword());
    {
        // The test CA is trusted by nobody: the page does not come.
        frmBrowser w;
        // Only the system's CAs are trusted here, the test CA is not one of them, so the page does
        // not load.
        EXPECT_FALSE(load(w, address).has_value());
        w.close();
    }
    fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
    frmBrowser w;
    const std::optional<QString> body = load(w, address);
    ASSERT_TRUE(body.has_value());
    // The server read the encoded name and password: the page lists anna's purchase.
    EXPECT_TRUE(body->contains(QStringLiteral("A-1"))) << body->toStdString();
    w.close();
}

// caFile returns the path of the CA file to trust, and loads says whether the server's status page
// must come over TLS with it.
struct TrustCase {
    const char* name;
    QString (*caFile)();
    bool loads;
};

class ExtraCaTrust : public WebEngineViewTest, public ::testing::WithParamInterface<TrustCase> {};

// The configured CA is known before the first request: its server's page comes
// without a refusal first. Another CA is no licence for the server's certificate.
TEST_P(ExtraCaTrust, OnlyTheConfiguredCaAndNothingRefusedFirst)
{
    // The CA is configured before the window and its engine view exist, so the very first request
    // already trusts it.
    fvtest::FormsServerProcess::trustCa(GetParam().caFile());
    frmBrowser w;
    const std::optional<QString> body = load(w, s_server->httpsBase() + QStringLiteral("/ServerStatus/index_window.htm"));
    EXPECT_EQ(body.has_value(), GetParam().loads);
    if (GetParam().loads) {
        EXPECT_TRUE(refused.isEmpty()) << refused.join(QLatin1Char(' ')).toStdString();
    } else {
        // The refusal names the loopback host that the server's certificate was presented for.
        EXPECT_TRUE(refused.contains(QStringLiteral("127.0.0.1")));
    }
    w.close();
}

INSTANTIATE_TEST_SUITE_P(
    Ca, ExtraCaTrust,
    ::testing::Values(TrustCase {"ServersCa", &fvtest::FormsServerProcess::caFile, true},
                      TrustCase {"OtherCa", &fvtest::FormsServerProcess::otherCaFile, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebEngineViewTest, CaTakenOutOfTheSettingsIsNoLongerTrustedByTheNextWindow)
{
    const QString address = s_server->httpsBase() + QStringLiteral("/ServerStatus/index_window.htm");
    // The first window trusts the CA; the trust is then cleared, and the second window, created
    // afterwards, must refuse the same certificate.
    fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
    {
        frmBrowser w;
        EXPECT_TRUE(load(w, address).has_value());
        w.close();
    }
    fvtest::FormsServerProcess::trustCa(QString());
    frmBrowser w;
    EXPECT_FALSE(load(w, address).has_value());
    EXPECT_TRUE(refused.contains(QStringLiteral("127.0.0.1")));
    w.close();
}

using fvtest::PrintTo;

// A navigation that fails, its address (with %1 standing for a port found at run time), and the
// failure cause the view must report.
struct CauseCase {
    const char* name;
    const char* address;
    platform::NetworkFailure cause;
};

const CauseCase kCauseCases[] = {
    {"name that does not resolve", "http://kein-server.invalid/new/index.htm", platform::NetworkFailure::HostNotFound},
    // A port the engine does not refuse on its own (1 counts as unsafe), free again.
    {"closed port", "http://127.0.0.1:%1/new/index.htm", platform::NetworkFailure::Refused},
};

class EngineFailureCause : public WebEngineViewTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(EngineFailureCause, NavigationErrorNamesTheCause)
{
    QString a = QString::fromUtf8(GetParam().address);
    if (a.contains(QLatin1String("%1"))) {
        // The listener gets a free port from the system and is destroyed at the end of the if
        // block, so the port is closed again before the window connects and the connection is
        // refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        a = a.arg(closed.serverPort());
    }
    frmBrowser w;
    w.SetUrl(a);
    w.show();
    WebPageView* view = w.view();
    ASSERT_TRUE(view);
    QList<platform::NetworkFailure> causes;
    // Collects every reported cause; only the first one is compared.
    QObject::connect(view, &WebPageView::NavigateError, view,
                     [&causes](platform::NetworkFailure cause) { causes << cause; });
    // Waits up to 300 × 100 ms for the first navigation error.
    for (int i = 0; i < 300 && causes.isEmpty(); ++i)
        QTest::qWait(100);
    ASSERT_FALSE(causes.isEmpty());
    EXPECT_EQ(causes.first(), GetParam().cause);
    w.close();
}

INSTANTIATE_TEST_SUITE_P(Causes, EngineFailureCause, ::testing::ValuesIn(kCauseCases), fvtest::CaseName{});

} // namespace

} // namespace web_engine_view_test
