// A server configuration text reaches the main window's menu through the
// hooks the start wires.
#include "ServerFixture.h"

#include "datastore/Downloader.h"
#include "startup/ServerWiring.h"

#include <QDir>

namespace fvtest::configuration_menu_test {
namespace {

class MenuWindow final : public SurfaceRecorder {
public:
    void MenuEntryVisible(const QString& member, bool visible) override { entries.insert(member, visible); }
    void Result(bool value) override { results << value; }

    QMap<QString, bool> entries;
    QList<bool> results;
};

class ConfigurationMenuTest : public ServerTest {
protected:
    void TearDown() override
    {
        modFileOperationsPart2::hooks() = {};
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

} // namespace
} // namespace fvtest::configuration_menu_test
