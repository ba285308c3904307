// The demo of "make run" as a newcomer meets it: the demo script's own set-up
// (its data, its CA, its test server and the server's configuration), then the
// program's start on the folders the script gives the program, and a login
// through the main window's menu against the server the set-up started.
#include "MainWindowFixture.h"
#include "RecordingPage.h"

#include "clientui/LoginState.h"
#include "clientui/frmLogin.h"
#include "formscounter/FormsCounterControl.h"
#include "server/RequestKinds.h"
#include "server/ServerState.h"
#include "startup/ProgramPrinter.h"
#include "viewer/ViewerPrinting.h"

#include <QAction>
#include <QComboBox>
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
#include <QPushButton>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

namespace fvtest::demo_setup_test {
namespace {

/// `scripts/demo.sh --setup-only` as a child process: it holds the test server
/// it started until its input closes.
class DemoSetup {
public:
    explicit DemoSetup(const QString& demoFolder)
        : m_demoFolder(demoFolder)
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

    /// A GET of the set-up's server (https trusting the demo's own CA).
    QByteArray get(const QString& url, int* status = nullptr) const
    {
        QNetworkAccessManager manager;
        QNetworkRequest request {QUrl(url)};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(m_demoFolder + QStringLiteral("/ca/ca.pem")));
        request.setSslConfiguration(ssl);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

    /// A request kind's page with its token, as the program asks for it.
    QByteArray kind(qint32 number, const QString& params, int* status = nullptr) const
    {
        const std::optional<RequestKinds::Info> row = RequestKinds::info(number);
        QString page = QString::fromLatin1(row->page);
        page = page.left(page.indexOf(QLatin1Char('?')));
        return get(httpsBase() + page + QLatin1Char('?') + params + QStringLiteral("&xxx=")
                       + QString::fromLatin1(row->requestToken),
                   status);
    }

    /// The server's purchases: (form, user) -> {bought, quota}.
    QMap<QPair<qint32, QString>, QPair<qint32, qint32>> purchases() const
    {
        QMap<QPair<qint32, QString>, QPair<qint32, qint32>> out;
        const QJsonObject state = QJsonDocument::fromJson(get(QStringLiteral("http://127.0.0.1:%1/control/state").arg(m_httpPort))).object();
        for (const QJsonValue& v : state.value(QStringLiteral("purchases")).toArray()) {
            const QJsonObject p = v.toObject();
            out.insert({p.value(QStringLiteral("form")).toInt(), p.value(QStringLiteral("user")).toString()},
                       {p.value(QStringLiteral("bought")).toInt(), p.value(QStringLiteral("quota")).toInt()});
        }
        return out;
    }

private:
    QString m_demoFolder;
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
        LoginState::SetLoginUserName(QString());
        modDefinitions::LoginPassword::clear();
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

// A second "make run" meets the server as the first left it: what the user
// bought and moved stays on both sides instead of the server starting over.
TEST_F(DemoSetupTest, ASecondRunFindsTheServerAsTheFirstLeftIt)
{
    const QString demo = path(QStringLiteral("demo"));
    QPair<qint32, qint32> before;
    {
        DemoSetup first(demo);
        ASSERT_TRUE(first.ready()) << first.output().toStdString();
        before = first.purchases().value({101, QStringLiteral("demo")});
        ASSERT_GE(before.second, 2);
        // Two copies of the quota delivered to this PC, as the counter's move does.
        const QByteArray answer = first.kind(
            5, QStringLiteral("Username=demo&Password=Demo-Passwort-1&ID_Umsatz=2&LoadAnzahl=2"));
        ASSERT_TRUE(answer.contains(';')) << answer.toStdString();
        ASSERT_EQ(first.purchases().value({101, QStringLiteral("demo")}).second, before.second - 2);
    }
    DemoSetup second(demo);
    ASSERT_TRUE(second.ready()) << second.output().toStdString();
    EXPECT_EQ(second.purchases().value({101, QStringLiteral("demo")}),
              (QPair<qint32, qint32> {before.first, before.second - 2}));
}

// The local stores the demo writer makes tell what the server's seed tells:
// bought so far, and what is not in the quota is on this PC.
TEST_F(DemoSetupTest, TheDemoStoresAgreeWithTheServersPurchases)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    const auto purchases = setup.purchases();
    ASSERT_FALSE(purchases.isEmpty());
    becomeTheDemoProgram(demo);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    const UserRecord* demoUser = nullptr;
    for (const UserRecord& u : Users())
        if (u.UserName == QLatin1String("demo"))
            demoUser = &u;
    ASSERT_NE(demoUser, nullptr);
    for (auto it = purchases.begin(); it != purchases.end(); ++it) {
        if (it.key().second != QLatin1String("demo"))
            continue;
        const qint32 form = it.key().first;
        const auto [bought, quota] = it.value();
        const bool onThisPc = QFileInfo::exists(DataPath + QStringLiteral("/Formulare/%1.fvf").arg(form));
        const FormCounterRecord* own = nullptr;
        for (const FormCounterRecord& r : demoUser->FormCounters.Items)
            if (r.FormID == form)
                own = &r;
        const FormCounterRecord* stock = nullptr;
        for (const FormCounterRecord& r : FormsStock().Items)
            if (r.FormID == form)
                stock = &r;
        if (!onThisPc) {
            EXPECT_EQ(quota, bought) << "form " << form << ": copies on a PC that has no such form";
            EXPECT_EQ(own, nullptr) << form;
            continue;
        }
        for (const FormCounterRecord* r : {own, stock}) {
            ASSERT_NE(r, nullptr) << form;
            EXPECT_EQ(r->TotalBought, bought) << "form " << form;
            EXPECT_EQ(r->PCCount, bought - quota) << "form " << form;
        }
    }
    // What the counter shows beside the order dialog's "Bisher gekauft".
    const QList<FormsListRow> rows = w->FormsListRows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).path.endsWith(QStringLiteral("/101.fvf")))
            click(*w, i);
    EXPECT_EQ(w->QMB_FormsCounter1()->CountPC(), purchases.value({101, QStringLiteral("demo")}).first - purchases.value({101, QStringLiteral("demo")}).second);
}

// Every form the demo server lists can be loaded from it: the reconciliation
// of all forms ends without forms that could not be loaded.
TEST_F(DemoSetupTest, EveryFormTheSeedListsHasAPackageTheServerHandsOut)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    const QByteArray list = setup.kind(14, QStringLiteral("ID_Verlag=1"));
    const QList<QByteArray> records = list.mid(list.indexOf(';') + 1).split(';');
    int forms = 0;
    for (const QByteArray& record : records) {
        if (record.isEmpty())
            continue;
        const QByteArray id = record.split('|').value(0);
        int status = 0;
        const QByteArray package = setup.kind(12, QStringLiteral("ID_Formular=") + QString::fromLatin1(id), &status);
        EXPECT_EQ(status, 200) << "form " << id.toStdString() << ": " << package.left(40).toStdString();
        EXPECT_GT(package.size(), 1000) << "form " << id.toStdString();
        ++forms;
    }
    EXPECT_GE(forms, 5) << list.toStdString();
}

} // namespace
} // namespace fvtest::demo_setup_test
