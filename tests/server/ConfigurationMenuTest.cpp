// A server configuration text reaches the main window's menu through the
// hooks the start wires.
#include "ServerFixture.h"

#include "datastore/ConfigItem.h"
#include "datastore/Downloader.h"
#include "datastore/modFileOperationsPart2.h"
#include "server/modHTTP.h"
#include "startup/ServerWiring.h"
#include "support/CasePrinter.h"

#include <QDir>

namespace fvtest::configuration_menu_test {
namespace {

// Stands in for the main window: for each menu member it keeps the last visibility it was given,
// because QMap::insert overwrites, and it keeps every Result value in order.
class MenuWindow final : public SurfaceRecorder {
public:
    void MenuEntryVisible(const QString& member, bool visible) override { entries.insert(member, visible); }
    void Result(bool value) override { results << value; }

    QMap<QString, bool> entries;
    QList<bool> results;
};

class ConfigurationMenuTest : public ServerTest {
protected:
    // Clears the two configuration roles and the downloader before the base teardown, so no later
    // test reaches hooks set while this test was running.
    void TearDown() override
    {
        platform::registerRole<modFileOperationsPart2::ConfigurationSource>(nullptr);
        platform::registerRole<modFileOperationsPart2::ConfigurationShown>(nullptr);
        Downloads::setDownloader(nullptr);
        ServerTest::TearDown();
    }
    // A configuration text that confirms its own address and sets the four entries' items.
    QString configuration(const QString& value)
    {
        QString text = QStringLiteral("; Test\r\n<Item12=%1>;12\r\n").arg(server().configItems().value(12));
        for (int item : {17, 400, 499, 47})
            text += QStringLiteral("<Item%1=%2>;%1\r\n").arg(item).arg(value.isEmpty() ? value : value + QString::number(item));
        return text;
    }
};

TEST_F(ConfigurationMenuTest, Kind999AnswerShowsAndHidesTheFourEntries)
{
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    ServerWiring::WireServerLayer();
    MenuWindow window;
    SurfaceRecorderRoles scope(&window);
    Receiver r;

    server().scriptNext(QStringLiteral("999"), QStringLiteral("raw"), configuration(QStringLiteral("https://x.example/p")));
    send(&r, 999);
    const QStringList members {QStringLiteral("mFerrovantAktuell"), QStringLiteral("mLatestFormNews"),
                               QStringLiteral("mFerrovantNews"), QStringLiteral("mServerStatus")};
    for (const QString& member : members)
        EXPECT_EQ(window.entries.value(member, false), true) << member.toStdString();
    EXPECT_TRUE(ServerSettingsApplied);

    server().scriptNext(QStringLiteral("999"), QStringLiteral("raw"), configuration(QString()));
    send(&r, 999);
    for (const QString& member : members)
        EXPECT_EQ(window.entries.value(member, true), false) << member.toStdString();
    EXPECT_EQ(window.entries.size(), 4);
    EXPECT_FALSE(window.results.isEmpty());
}

// Both ways the configuration is fetched: the request of kind 999 and the
// store's own request for a moved configuration.
struct FetchCase {
    const char* name;
    bool https;
};

// Runs the same test once with an https configuration address and once with a plain http one.
class ConfigurationFetch : public ConfigurationMenuTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(ConfigurationFetch, GoesOverHttpsOnly)
{
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    ServerWiring::WireServerLayer();
    modHTTP::InstallServices();
    const QString base = GetParam().https ? server().httpsBase() : server().httpBase();
    // The configuration address is stored under ConfigItem::ConfigurationAddress, and both kinds
    // of fetch read it from there.
    SystemData.Add(base + QStringLiteral("/FerConf/fvconfig.dat"), qint32(ConfigItem::ConfigurationAddress));
    Receiver r;

    send(&r, 999);
    const QString moved = platform::role<modFileOperationsPart2::ConfigurationSource>().requestServerConfiguration();

    const qsizetype fetched = paths().count(QStringLiteral("/FerConf/fvconfig.dat"));
    // Over https, the kind-999 request and requestServerConfiguration each fetch the file once,
    // which makes 2. Over http, neither reaches the server, the moved text lacks ";20", and the
    // debug output says "not https".
    EXPECT_EQ(fetched, GetParam().https ? 2 : 0);
    EXPECT_EQ(moved.contains(QStringLiteral(";20")), GetParam().https);
    if (!GetParam().https) {
        EXPECT_TRUE(debugOutput.join(QLatin1Char('\n')).contains(QStringLiteral("not https")));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ConfigurationFetch,
                         ::testing::Values(FetchCase {"Https", true}, FetchCase {"Http", false}), CaseName {});

} // namespace
} // namespace fvtest::configuration_menu_test
