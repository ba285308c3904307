// The demo of "make run" as a newcomer meets it: the demo script's own set-up
// (its data, its CA, its test server and the server's configuration), then the
// program's start on the folders the script gives the program, and a login
// through the main window's menu against the server the set-up started.
#include "MainWindowFixture.h"
#include "RecordingPage.h"

#include "adspanel/AdPack.h"
#include "adspanel/QMBPublic.h"
#include "clientui/LoginState.h"
#include "clientui/frmLogin.h"
#include "datastore/Downloader.h"
#include "datastore/ServerAddressWrite.h"
#include "formscounter/FormsCounterControl.h"
#include "server/RequestKinds.h"
#include "server/ServerState.h"
#include "startup/ProgramPrinter.h"
#include "support/AdPackBuilder.h"
#include "support/CasePrinter.h"
#include "support/GifBuilder.h"
#include "support/InstalledPrinters.h"
#include "support/WindowSystemInput.h"
#include "viewer/ViewerPrinting.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace fvtest::demo_setup_test {
namespace {

/// `scripts/demo.sh --setup-only` as a child process: it holds the test server
/// it started until its input closes.
class DemoSetup {
public:
    /// The script run in `workingFolder` (the test's own when empty) with
    /// the two folders as given: `buildFolder` empty is the build folder.
    explicit DemoSetup(const QString& demoFolder, const QString& workingFolder = QString(),
                       const QString& buildFolder = QString())
        : m_demoFolder(QDir(workingFolder).absoluteFilePath(demoFolder))
    {
        m_process.setProgram(QStringLiteral("bash"));
        m_process.setWorkingDirectory(workingFolder);
        m_process.setArguments({QStringLiteral(FV_SOURCE_DIR "/scripts/demo.sh"), QStringLiteral("--setup-only"),
                                buildFolder.isEmpty() ? QStringLiteral(FV_BUILD_DIR) : buildFolder, demoFolder});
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

    /// Scripts the server's next answers (the control page's query: kind, mode, ...).
    void script(const QString& query) const
    {
        get(QStringLiteral("http://127.0.0.1:%1/control/next?").arg(m_httpPort) + query);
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
        pageWindows = std::make_unique<RecordingPages>(&pages);
    }

    void TearDown() override
    {
        pageWindows.reset();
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
        modFileOperationsPart2::ServerAddressWrite::set(QString());
        modDefinitions::FirstRequestDone = false;
    }

    /// The login dialog that comes next is answered "demo" /
    /// "Demo-Passwort-1", "Anmelden"; the form news after it: later.
    void answerTheLoginAsDemo()
    {
        modal.then([](QDialog& d) {
            QPointer<frmLogin> f = &static_cast<frmLogin&>(d);
            f->cmbUserName()->setEditText(QStringLiteral("demo"));
            f->txPassword()->setText(QStringLiteral("Demo-Passwort-1"));
            f->cmdSend_Click();
            return f && f->Result() ? QDialog::Accepted : QDialog::Rejected;
        });
        prompt.answer(platform::vbNo);
    }

    QList<ShownPage> pages;

    std::unique_ptr<RecordingPages> pageWindows;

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
    answerTheLoginAsDemo();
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

// "make run" hands the script absolute folders; a user who starts it by hand
// gives them as a shell takes them: relative to where the user stands, with
// blanks. The demo writer failed with "Fehler 76" on a relative demo folder.
TEST_F(DemoSetupTest, TheScriptTakesRelativeFoldersWithBlanksAsAUserGivesThem)
{
    const QString work = path(QStringLiteral("Mein Ordner"));
    ASSERT_TRUE(QDir().mkpath(work));
    DemoSetup setup(QStringLiteral("Demo Ordner"), work, QDir(work).relativeFilePath(QStringLiteral(FV_BUILD_DIR)));
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    const QString demo = work + QStringLiteral("/Demo Ordner");
    becomeTheDemoProgram(demo);

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The demo's data lie where the program reads them: its one user, no question.
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(listTexts(*w).contains(QStringLiteral("Keine Formulare")));
}

TEST_F(DemoSetupTest, APaidPrintOfTheDemoFormLowersItsCounterByOne)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    becomeTheDemoProgram(demo);
    const fvtest::InstalledPrinters printers({QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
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
}

// --- the ads the demo server hands out ---------------------------------------------

/// The ids of the ads in a pack file.
QSet<qint32> adIdsInPack(const QString& file, const QString& key)
{
    QSet<qint32> ids;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return ids;
    const std::optional<QByteArray> plain = AdPack::decrypt(in.readAll(), key);
    const std::optional<AdPack::Pack> pack = plain ? AdPack::readPack(*plain) : std::nullopt;
    for (const QByteArray& container : pack ? pack->ads : QList<QByteArray>()) {
        const std::optional<QByteArray> part = AdPack::decrypt(container, key);
        const std::optional<AdPack::Ad> ad = part ? AdPack::readAdContainer(*part) : std::nullopt;
        if (ad)
            ids.insert(AdRecords::toLong(AdRecords::value(AdRecords::fromRecords(ad->record), QStringLiteral("ID_AD")))
                           .value_or(0));
    }
    return ids;
}

QSet<qint32> adIdsOf(const QMBPublic& panel)
{
    QSet<qint32> ids;
    for (const AdRecord& ad : panel.data().adList)
        if (const std::optional<qint32> id = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_AD"))))
            ids.insert(*id);
    return ids;
}

/// The id of the ad the panel shows: the element on display carries its index.
std::optional<qint32> shownAdId(const QMBPublic& panel)
{
    const qint32 index = panel.currentAdIndex();
    for (QWidget* element : {static_cast<QWidget*>(panel.pictureBox()), static_cast<QWidget*>(panel.gifBox())}) {
        if (element->isVisibleTo(&panel) && QMBPublic::tagOf(element) == QString::number(index)
            && index < panel.data().adList.size())
            return AdRecords::toLong(AdRecords::value(panel.data().adList.at(index), QStringLiteral("ID_AD")));
    }
    return std::nullopt;
}

struct AdsAfterLoginCase {
    const char* name;
    /// What the server is told to do with the ad downloads (a control query), or nothing.
    const char* script;
    bool packAsked;
    bool packShown;
};

class AdsFetchTest : public DemoSetupTest {
protected:
    void TearDown() override
    {
        // What the program's wiring of the request layer set, beside the window's.
        Downloads::setDownloader(nullptr);
        platform::registerRole<modFileOperationsPart2::ConfigurationSource>(nullptr);
        platform::registerRole<modFileOperationsPart2::ConfigurationShown>(nullptr);
        platform::registerRole<ServerServices::Services>(nullptr);
        DemoSetupTest::TearDown();
    }

    /// This test as the demo's program, its server's answer scripted by
    /// `script`, the window started; `served` the ads the server hands out.
    void startWithSlowAds(DemoSetup& setup, const QString& demo, const QString& script, mdfMain*& w,
                          QMBPublic*& panel, QSet<qint32>& served)
    {
        ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
        becomeTheDemoProgram(demo);
        ProgramWiring::wireServerLayer();
        served = adIdsInPack(demo + QStringLiteral("/files/werbung/Demo-Werbung.apk"), CipherKeys::FileKey());
        ASSERT_FALSE(served.isEmpty()) << "the demo server hands out no ads";
        setup.script(script);
        w = start({QStringLiteral("/IDH~1~")});
        ASSERT_NE(w, nullptr);
        panel = qobject_cast<QMBPublic*>(w->Werbung());
        ASSERT_NE(panel, nullptr);
    }

    /// Right-click "Login inaktiv", "Neues Login": "demo" / "Demo-Passwort-1".
    void logInAsDemo(mdfMain& w)
    {
        answerTheLoginAsDemo();
        w.menuAction(QStringLiteral("m_ChangeLoginStatus"))->trigger();
        settle();
    }

    /// Runs the event loop until `done` holds or `ms` passed.
    static void runUntil(const std::function<bool()>& done, int ms)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
    }
};

class AdsAfterLogin : public AdsFetchTest, public ::testing::WithParamInterface<AdsAfterLoginCase> {};

// The program's own wiring and window after the demo user's login: the
// refresh of the login reaches the window's ads panel, which fetches the
// definition the configuration names and the pack it lists for the postal
// code, and shows an ad of it. A download that fails leaves the panel with
// the ads it had.
TEST_P(AdsAfterLogin, ThePanelFetchesTheDemoServersAdsAndShowsThem)
{
    const AdsAfterLoginCase& c = GetParam();
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    ASSERT_TRUE(setup.ready()) << setup.output().toStdString();
    becomeTheDemoProgram(demo);
    ProgramWiring::wireServerLayer();
    // One ad the panel holds from an earlier run.
    modGen::InitDataFolders();
    const QString key = CipherKeys::FileKey();
    const qint32 kStored = 42;
    TestAd stored = TestAd::picture(kStored);
    stored.set(QStringLiteral("LogoFileType"), QStringLiteral("gif"));
    stored.banner = gifFile(20, 20, {0x336699}, {0});
    writeBytes(DataPath + QStringLiteral("/adp/Rap.syb"), packFile({stored}, key));
    const QSet<qint32> served = adIdsInPack(demo + QStringLiteral("/files/werbung/Demo-Werbung.apk"), key);
    ASSERT_FALSE(served.isEmpty()) << "the demo server hands out no ads";
    if (*c.script)
        setup.script(QString::fromLatin1(c.script));

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    auto* panel = qobject_cast<QMBPublic*>(w->Werbung());
    ASSERT_NE(panel, nullptr);
    // The rotation starts at the first ad the reload read: new packs come before the store.
    panel->setRandomValue(0.0);
    ASSERT_EQ(adIdsOf(*panel), QSet<qint32> {kStored});
    ASSERT_EQ(shownAdId(*panel), kStored);

    logInAsDemo(*w);
    ASSERT_EQ(w->label(QStringLiteral("lblLoginStatus"))->text(), QStringLiteral("Login aktiv"))
        << prompt.texts().join(QLatin1Char('|')).toStdString();
    // The ads follow once the user is back at the window.
    const auto definitionAsked = [&setup] {
        for (const QString& requested : setup.requestedPaths())
            if (QDir::cleanPath(requested) == QStringLiteral("/files/werbung/werbung.txt"))
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!definitionAsked() && waited.elapsed() < 15000)
        settle();
    settle();

    // The pack's address is the definition's folder, "/" and its name: the
    // folder ends in "/" already, and the server reads "//" as "/".
    QStringList asked;
    for (const QString& requested : setup.requestedPaths())
        asked << QDir::cleanPath(requested);
    QString loginPage = QString::fromLatin1(RequestKinds::info(3)->page);
    loginPage = loginPage.left(loginPage.indexOf(QLatin1Char('?')));
    const qsizetype login = asked.indexOf(loginPage);
    const qsizetype definition = asked.indexOf(QStringLiteral("/files/werbung/werbung.txt"));
    const qsizetype pack = asked.indexOf(QStringLiteral("/files/werbung/Demo-Werbung.apk"));
    ASSERT_GE(login, 0) << asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(definition, login) << asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(pack > definition, c.packAsked) << asked.join(QLatin1Char(' ')).toStdString();

    const QSet<qint32> expected = c.packShown ? served + QSet<qint32> {kStored} : QSet<qint32> {kStored};
    EXPECT_EQ(adIdsOf(*panel), expected);
    const std::optional<qint32> shown = shownAdId(*panel);
    ASSERT_TRUE(shown.has_value()) << "the panel shows no ad";
    EXPECT_EQ(served.contains(*shown), c.packShown) << *shown;
    // What arrived went into the store; no pack file stays in the work folder.
    EXPECT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/adp/Demo-Werbung.apk")));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, AdsAfterLogin,
    ::testing::Values(AdsAfterLoginCase {"Served", "", true, true},
                      AdsAfterLoginCase {"DefinitionRefused", "kind=files&mode=status&status=404&value=404", false, false},
                      AdsAfterLoginCase {"PackCutOff", "kind=files&nth=2&mode=drop", true, false}),
    fvtest::CaseName {});

// The ads come slowly: the user meanwhile clicks a form in the list, and it
// opens at once, while the download runs; the ads show once it ends.
TEST_F(AdsFetchTest, AFormClickedDuringASlowDownloadOpensBeforeTheAdsArrive)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    mdfMain* w = nullptr;
    QMBPublic* panel = nullptr;
    QSet<qint32> served;
    ASSERT_NO_FATAL_FAILURE(startWithSlowAds(setup, demo, QStringLiteral("kind=files&mode=delay&delay=4000"), w, panel, served));
    const auto adsArrived = [panel, &served] { return !(adIdsOf(*panel) & served).isEmpty(); };
    logInAsDemo(*w);
    ASSERT_EQ(w->label(QStringLiteral("lblLoginStatus"))->text(), QStringLiteral("Login aktiv"));
    runUntil(
        [&setup] {
            for (const QString& requested : setup.requestedPaths())
                if (QDir::cleanPath(requested) == QStringLiteral("/files/werbung/werbung.txt"))
                    return true;
            return false;
        },
        15000);

    QListWidget* list = w->lstForms();
    WindowSystemInput::click(list->viewport(), list->visualItemRect(list->item(rowOf(*w, 101))).center());
    std::optional<bool> adsWhenOpened;
    runUntil(
        [&] {
            if (!adsWhenOpened && w->QMB_FormsCounter1()->FormID() == 101)
                adsWhenOpened = adsArrived();
            return adsWhenOpened && adsArrived();
        },
        30000);
    ASSERT_TRUE(adsWhenOpened.has_value()) << "the clicked form did not open";
    EXPECT_FALSE(*adsWhenOpened) << "the form opened only after the download";
    ASSERT_TRUE(adsArrived()) << "the ads did not come";
    const std::optional<qint32> shown = shownAdId(*panel);
    ASSERT_TRUE(shown.has_value()) << "the panel shows no ad";
    EXPECT_TRUE(served.contains(*shown)) << *shown;
}

// The program ends while the pack comes slowly: the download is given up and
// leaves neither its part file nor the pack.
TEST_F(AdsFetchTest, TheProgramsEndDuringTheDownloadLeavesNoPartFile)
{
    const QString demo = path(QStringLiteral("demo"));
    DemoSetup setup(demo);
    mdfMain* w = nullptr;
    QMBPublic* panel = nullptr;
    QSet<qint32> served;
    ASSERT_NO_FATAL_FAILURE(startWithSlowAds(setup, demo, QStringLiteral("kind=files&nth=2&mode=delay&delay=6000"), w, panel, served));
    const QString pack = DataPath + QStringLiteral("/adp/Demo-Werbung.apk");
    const QString part = pack + QStringLiteral(".part");
    logInAsDemo(*w);
    runUntil([&part] { return QFileInfo::exists(part); }, 15000);
    ASSERT_TRUE(QFileInfo::exists(part)) << "the pack's download did not start";

    WindowSystemInput::closeBox(w);
    runUntil([w] { return !w->isVisible(); }, 10000);
    ASSERT_FALSE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(part)) << "the download goes on behind the closed window";
    // Longer than the server holds the pack back: a download still running would end now.
    settle(7000);
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_FALSE(QFileInfo::exists(pack));
    EXPECT_TRUE((adIdsOf(*panel) & served).isEmpty()) << "the pack arrived after the end";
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

// "make run" again keeps the settings the user changed in the demo: the demo
// sets them once, as it makes the demo. Every start of the demo once wrote
// 31.12.2999 over "Nächste Prüfung" and the update's other settings.
TEST_F(DemoSetupTest, ASecondRunKeepsTheSettingsTheUserChanged)
{
    const QString demo = path(QStringLiteral("demo"));
    {
        DemoSetup first(demo);
        ASSERT_TRUE(first.ready()) << first.output().toStdString();
    }
    becomeTheDemoProgram(demo);
    ASSERT_EQ(Registry::GetSettingValue(ProgramSettings::AutoFormDate, QString()), QStringLiteral("31.12.2999"))
        << "the first run makes the demo's settings";
    // What the settings window saves for "Nächste Prüfung" and the update's way.
    Registry::SaveSettingValue(ProgramSettings::AutoFormDate, QStringLiteral("15.06.2027"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormSilent, QStringLiteral("1"), QString());
    {
        DemoSetup second(demo);
        ASSERT_TRUE(second.ready()) << second.output().toStdString();
    }
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::AutoFormDate, QString()), QStringLiteral("15.06.2027"));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::AutoFormSilent, QString()), QStringLiteral("1"));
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

// A temp folder that takes no file (full, or no folder at all): the demo's
// writer says so in one line and ends, instead of aborting half-way.
TEST_F(DemoSetupTest, ATempFolderThatTakesNoFileIsSaidInOneLine)
{
    const QString demo = path(QStringLiteral("demo"));
    QDir().mkpath(demo + QStringLiteral("/program"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FV_BUILD_DIR "/src/app/cipher-keys.ini"),
                            demo + QStringLiteral("/program/cipher-keys.ini")));
    // A file where the temp folder should be: nothing can be made in it.
    QFile blocker(demo + QStringLiteral("/tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), demo + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), demo + QStringLiteral("/data"));
    env.insert(QStringLiteral("TMPDIR"), demo + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    writer.setProcessEnvironment(env);
    writer.start(QStringLiteral(FV_BUILD_DIR "/tests/demo_writer"), {demo + QStringLiteral("/program")});
    ASSERT_TRUE(writer.waitForFinished(60000));
    const QString out = QString::fromUtf8(writer.readAllStandardOutput());
    const QString err = QString::fromUtf8(writer.readAllStandardError());
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(writer.exitCode(), 1);
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << out.toStdString();
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Der Ordner für temporäre Dateien ist voll oder nicht beschreibbar")))
        << lines.at(0).toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("terminate"))) << err.toStdString();
}

} // namespace
} // namespace fvtest::demo_setup_test
