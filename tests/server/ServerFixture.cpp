/*
 * One forms server process per test suite, started from a seed whose first form gets a package
 * file in a temporary folder the server also serves. Each test's `SetUp` resets that server and
 * the program's global request state. It loads the server's configuration items into `SystemData`,
 * points the server address at the https base and trusts the server's CA. It then registers fresh
 * recorders for prompts, the main window and the layer's services, and captures Qt debug output.
 * `TearDown` undoes this in reverse.
 */
#include "ServerFixture.h"

#include "datastore/ServerAddressWrite.h"
#include "datastore/TransferSign.h"

namespace fvtest {

std::unique_ptr<FormsServerProcess> ServerTest::s_server;
QStringList ServerTest::debugOutput;
std::unique_ptr<QTemporaryDir> ServerTest::s_files;

void ServerTest::SetUpTestSuite()
{
    startServer(FormsServerProcess::defaultSeed());
}

void ServerTest::startServer(QJsonObject seed)
{
    // The folder must exist before the seed is edited, since the package path and the server's
    // files folder both point into it.
    s_files = std::make_unique<QTemporaryDir>();
    QJsonArray forms = seed.value(QStringLiteral("forms")).toArray();
    // Qt's JSON types hold values, so the edited form is written back into the array, and the
    // array into the seed; the seed must hold at least one form.
    QJsonObject first = forms.at(0).toObject();
    first.insert(QStringLiteral("package"), s_files->path() + QStringLiteral("/package12.fvp"));
    forms[0] = first;
    seed.insert(QStringLiteral("forms"), forms);
    s_server = std::make_unique<FormsServerProcess>(seed, s_files->path());
}

void ServerTest::SetUp()
{
    EnvironmentTest::SetUp();
    // A server that failed to start fails every test with the server's error text.
    ASSERT_TRUE(s_server && s_server->running()) << (s_server ? s_server->error().toStdString() : std::string());
    s_server->reset();
    DataPath = path(QStringLiteral("data"));
    IssuerNumber = 1;
    SystemData.Clear();
    const QMap<int, QString> items = s_server->configItems();
    for (auto it = items.begin(); it != items.end(); ++it)
        SystemData.Add(it.value(), it.key());
    SystemData.Add(QVariant::fromValue(qint16(5)), 31);
    modFileOperationsPart2::ServerAddressWrite::set(s_server->httpsBase());
    FormsServerProcess::trustCa(FormsServerProcess::caFile());

    modDefinitions::FirstRequestDone = true; // tests of the first request clear it
    modDefinitions::RequestActive = false;
    modDefinitions::LoginAttempts = -1;
    modDefinitions::PendingFormNewsAddress.clear();

    prompt = std::make_unique<ScriptedPrompt>();
    surface = std::make_unique<SurfaceRecorder>();
    surfaceScope = std::make_unique<SurfaceRecorderRoles>(surface.get());
    // What the layer shows in the main window.
    services = std::make_unique<ServerServicesRecorder>(log, webPages, browsers, *surface);
    servicesScope = std::make_unique<platform::RegisteredRoles<ServerServices::Services, ServerServices::Window>>(
        services.get());
    debugOutput.clear();
    // Every Qt message goes into `debugOutput` for the test to inspect; the previous handler is
    // kept so `TearDown` can restore it.
    m_oldHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { debugOutput << m; });
}

void ServerTest::TearDown()
{
    // Role registrations go before the recorders they point to, so no registered role outlives its
    // object.
    qInstallMessageHandler(m_oldHandler);
    servicesScope.reset();
    services.reset();
    surfaceScope.reset();
    surface.reset();
    prompt.reset();
    FormsServerProcess::trustCa(QString());
    EnvironmentTest::TearDown();
}

QStringList ServerTest::paths()
{
    QStringList out;
    for (const QJsonValue& v : s_server->requests())
        out << v.toObject().value(QStringLiteral("path")).toString();
    return out;
}

// A later match overwrites an earlier one, so the last request to the path wins; with none, the
// object is empty.
QJsonObject ServerTest::requestTo(const QString& path)
{
    QJsonObject found;
    for (const QJsonValue& v : s_server->requests()) {
        if (v.toObject().value(QStringLiteral("path")).toString() == path)
            found = v.toObject();
    }
    return found;
}

} // namespace fvtest
