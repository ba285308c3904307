// The demo of "make run" as a newcomer meets it: the demo script's own set-up
// (its data, its CA, its test server and the server's configuration), then the
// program's start on the folders the script gives the program, and a login
// through the main window's menu against the server the set-up started.
#include "MainWindowFixture.h"
#include "RecordingPage.h"

#include "clientui/frmLogin.h"
#include "formscounter/FormsCounterControl.h"
#include "server/ServerState.h"
#include "startup/ProgramPrinter.h"
#include "viewer/ViewerPrinting.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace fvtest::demo_setup_test {
namespace {

/// `scripts/demo.sh --setup-only` as a child process: it holds the test server
/// it started until its input closes.
class DemoSetup {
public:
    explicit DemoSetup(const QString& demoFolder)
    {
        m_process.setProgram(QStringLiteral("bash"));
        m_process.setArguments({QStringLiteral(FV_SOURCE_DIR "/scripts/demo.sh"), QStringLiteral("--setup-only"),
                                QStringLiteral(FV_BUILD_DIR), demoFolder});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        static const QRegularExpression ready(QStringLiteral("^demo ready https=(\\d+) http=(\\d+)$"),
                                              QRegularExpression::MultilineOption);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = ready.match(QString::fromUtf8(m_out));
            if (m.hasMatch()) {
                m_httpsPort = m.captured(1).toInt();
                m_httpPort = m.captured(2).toInt();
                return;
            }
        }
        m_out += m_process.readAllStandardOutput() + m_process.readAllStandardError();
    }

    ~DemoSetup()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool ready() const { return m_httpsPort > 0; }
    QString output() const { return QString::fromUtf8(m_out); }
    QString httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort); }

    /// The paths the server was asked for since it started.
    QStringList requestedPaths() const
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply =
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/control/requests").arg(m_httpPort))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        QStringList paths;
        for (const QJsonValue& v : QJsonDocument::fromJson(reply->readAll()).array())
            paths << v.toObject().value(QStringLiteral("path")).toString();
        delete reply;
        return paths;
    }

private:
    QProcess m_process;
    QByteArray m_out;
    int m_httpsPort = 0;
    int m_httpPort = 0;
};

class DemoSetupTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_firstRequestDone = modDefinitions::FirstRequestDone;
        modMain::setWebPageWindowFactory([this] { return std::make_unique<RecordingPage>(&pages); });
    }

    void TearDown() override
    {
        modMain::setWebPageWindowFactory({});
        MainWindowTest::TearDown();
        modDefinitions::LoginUserName.clear();
        modDefinitions::LoginPassword.clear();
        modDefinitions::FirstRequestDone = m_firstRequestDone;
    }

    /// This process becomes the program as the demo script starts it: its
    /// settings and data folders, the program's folder, keys from its settings.
    void becomeTheDemoProgram(const QString& demo)
    {
        qputenv("XDG_CONFIG_HOME", (demo + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (demo + QStringLiteral("/data")).toLocal8Bit());
        qputenv("TMPDIR", (demo + QStringLiteral("/tmp")).toLocal8Bit());
        platform::Folders::setProgramFolder(QStringLiteral(FV_BUILD_DIR "/src/app"));
        CipherKeys::reset();
        SystemData.Clear();
        ServerAddress.clear();
        modDefinitions::FirstRequestDone = false;
    }

    QList<ShownPage> pages;

private:
    bool m_firstRequestDone = false;
};

TEST_F(DemoSetupTest, DemoUserLogsInThroughTheMenuAndTheAccountPageOpens)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    becomeTheDemoProgram(demo);

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(w->label(QStringLiteral("lblLoginStatus"))->text(), QStringLiteral("Login inaktiv"));

    // "Benutzer" > "Umsatzübersicht (Käufe) abrufen": nobody is logged in, so the
    // login dialog comes first; "demo" / "Demo-Passwort-1", "Anmelden".
    QAction* entry = w->menuAction(QStringLiteral("msStatistics"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->text(), QStringLiteral("&Umsatzübersicht (Käufe) abrufen"));
    modal.then([](QDialog& d) {
        QPointer<frmLogin> f = &static_cast<frmLogin&>(d);
        f->cmbUserName()->setEditText(QStringLiteral("demo"));
        f->txPassword()->setText(QStringLiteral("Demo-Passwort-1"));
        f->cmdSend_Click();
        return f && f->Result() ? QDialog::Accepted : QDialog::Rejected;
    });
    prompt.answer(platform::vbNo); // the form news: later
    entry->trigger();
    settle();

    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmLogin")});
    for (const QString& text : prompt.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("nicht erreichbar"))) << text.toStdString();
    EXPECT_EQ(w->label(QStringLiteral("lblLoginStatus"))->text(), QStringLiteral("Login aktiv"))
        << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(modDefinitions::LoginUserName, QStringLiteral("demo"));
    const QStringList asked = setup.requestedPaths();
    EXPECT_FALSE(asked.isEmpty()) << "the server the set-up started heard nothing";

    ASSERT_EQ(pages.size(), 1);
    const QUrl url(pages.first().url);
    EXPECT_TRUE(pages.first().url.startsWith(setup.httpsBase() + QLatin1Char('/'))) << pages.first().url.toStdString();
    EXPECT_EQ(url.path(), QStringLiteral("/FV_Umsatz.jsp"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("Username")), QStringLiteral("demo"));
}

TEST_F(DemoSetupTest, APaidPrintOfTheDemoFormLowersItsCounterByOne)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    becomeTheDemoProgram(demo);
    ProgramPrinter::setPrinterSource({[] { return QStringList {QStringLiteral("Drucker A")}; },
                                      [] { return QStringLiteral("Drucker A"); }});
    viewer::ViewerPrinting::setMaxResolution(40);
    viewer::ViewerPrinting::setOutputFile(path(QStringLiteral("ausdruck.pdf")));

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    const QList<FormsListRow> rows = w->FormsListRows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).path.endsWith(QStringLiteral("/101.fvf")))
            click(*w, i);
    ASSERT_EQ(w->QMB_FormsCounter1()->CountPC(), 5);
    ASSERT_TRUE(w->Cmd(10)->isEnabled());

    modal.then([](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        return int(QDialog::Accepted);
    });
    w->Cmd(10)->click();

    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), 4);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("ausdruck.pdf"))).size() > 0);
    viewer::ViewerPrinting::setOutputFile(QString());
    viewer::ViewerPrinting::setMaxResolution(300);
    ProgramPrinter::setPrinterSource({});
}

} // namespace
} // namespace fvtest::demo_setup_test
