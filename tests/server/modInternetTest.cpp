/*
 * Tests modInternet::ConnectionReport against a loopback listener whose address is stored in
 * SystemData item 20. A reachable server gives a three-line report and sets ServerIPAddress to the
 * answering address. An unreachable one gives a single line and resets that address to 0.0.0.0.
 * The fixture clears SystemData before and after each test, so no address carries over. One test
 * also checks that the busy pointer shown during the check is taken down again.
 */
#include "datastore/modFileOperationsPart2.h"
#include "server/modInternet.h"

#include <QGuiApplication>
#include <QTcpServer>
#include <QWindow>

#include <gtest/gtest.h>

namespace mod_internet_test {

namespace {

class ConnectionReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemData.Clear();
        ASSERT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
    }
    void TearDown() override { SystemData.Clear(); }

    QString listenerAddress() const { return QStringLiteral("http://127.0.0.1:%1/x/y").arg(m_listener.serverPort()); }
    // ConnectionReport reads the server address from SystemData item 20.
    static void configure(const QString& address) { SystemData.Add(address, 20); }

    QTcpServer m_listener;
};

TEST_F(ConnectionReportTest, ReachableServerGivesThreeLinesAndKeepsItsAddress)
{
    configure(listenerAddress());
    const QString report = modInternet::ConnectionReport();
    // The lines are joined by CRLF, and the last one has no line end, while the one-line "Nein"
    // report does end with CRLF.
    EXPECT_EQ(report, QStringLiteral("Verbindung zum Formularserver: Ja\r\nZiel: ") + listenerAddress()
                          + QStringLiteral("\r\nIP:   127.0.0.1"));
    EXPECT_EQ(modInternet::ServerIPAddress(), QStringLiteral("127.0.0.1"));
}

TEST_F(ConnectionReportTest, UnresolvableServerGivesOneLineAndResetsTheAddress)
{
    configure(listenerAddress());
    modInternet::ConnectionReport();
    ASSERT_EQ(modInternet::ServerIPAddress(), QStringLiteral("127.0.0.1"));

    configure(QStringLiteral("https://formserver.invalid"));
    EXPECT_EQ(modInternet::ConnectionReport(), QStringLiteral("Verbindung zum Formularserver: Nein\r\n"));
    EXPECT_EQ(modInternet::ServerIPAddress(), QStringLiteral("0.0.0.0"));
}

TEST_F(ConnectionReportTest, ClosedPortIsNotReachable)
{
    const QString address = listenerAddress();
    // The port is read before the close, so the address names a loopback port with no listener
    // behind it.
    m_listener.close();
    configure(address);
    EXPECT_EQ(modInternet::ConnectionReport(), QStringLiteral("Verbindung zum Formularserver: Nein\r\n"));
    EXPECT_EQ(modInternet::ServerIPAddress(), QStringLiteral("0.0.0.0"));
}

TEST_F(ConnectionReportTest, BusyPointerIsRestoredAfterwards)
{
    // A report that fails and one that succeeds must both leave the window's own cursor in place
    // and no override cursor behind.
    QWindow window;
    window.show();
    window.setCursor(Qt::IBeamCursor);
    configure(QStringLiteral("https://formserver.invalid"));
    modInternet::ConnectionReport();
    configure(listenerAddress());
    modInternet::ConnectionReport();
    EXPECT_EQ(window.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

} // namespace mod_internet_test
