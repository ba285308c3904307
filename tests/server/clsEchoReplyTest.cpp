/*
 * Checks clsEchoReply on two sides. targetOf derives a host and port from a server address given
 * in several spellings. Ping tries to reach an address and, on success, records the address that
 * answered. The Ping tests aim at a QTcpServer listening on loopback, so a nonzero result shows a
 * connection was made. An address under the reserved .invalid domain stands for a server that
 * can't be found.
 */
#include "server/clsEchoReply.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace cls_echo_reply_test {

namespace {

// An address and the host and port targetOf should give. Port 0 marks an address that yields no
// valid target.
struct TargetCase {
    const char* address;
    const char* host;
    quint16 port;
};

// Prints only the address, so a failing case is named by its input.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class EchoTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(EchoTargetTest, HostAndPortComeFromTheAddress)
{
    const TargetCase& c = GetParam();
    const clsEchoReply::Target t = clsEchoReply::targetOf(QString::fromUtf8(c.address));
    EXPECT_EQ(t.host, QString::fromUtf8(c.host)) << c.address;
    EXPECT_EQ(t.port, c.port) << c.address;
    // Validity follows the port alone: isValid must be true exactly when a nonzero port is
    // expected.
    EXPECT_EQ(t.isValid(), c.port != 0) << c.address;
}

// Traced: the scheme gives the default port (https 443, http 80), scheme and host are matched and
// returned without regard to case, and an explicit port wins. A bare host with surrounding spaces
// counts as https. IPv6 brackets are dropped. Any other scheme, an empty address, or a scheme with
// no host gives an empty host and port 0.
INSTANTIATE_TEST_SUITE_P(Cases, EchoTargetTest,
    ::testing::Values(TargetCase{"https://forms.example.net", "forms.example.net", 443},
                      TargetCase{"http://forms.example.net", "forms.example.net", 80},
                      TargetCase{"HTTPS://Forms.Example.net/", "forms.example.net", 443},
                      TargetCase{"https://forms.example.net:8443/fv/servlet?x=1", "forms.example.net", 8443},
                      TargetCase{"http://127.0.0.1:8080/x/y", "127.0.0.1", 8080},
                      TargetCase{"  forms.example.net/path ", "forms.example.net", 443},
                      TargetCase{"forms.example.net:81", "forms.example.net", 81},
                      TargetCase{"http://[::1]:9000/", "::1", 9000},
                      TargetCase{"ftp://forms.example.net", "", 0},
                      TargetCase{"", "", 0},
                      TargetCase{"https://", "", 0}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.address); });

TEST(EchoReplyPing, ListenerOnLoopbackAnswersWithItsAddress)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back with serverPort.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    clsEchoReply echo;
    qint32 timeout = 1000;
    const double rtt = echo.Ping(QStringLiteral("http://127.0.0.1:%1/x/y").arg(server.serverPort()), timeout);
    EXPECT_NE(rtt, 0.0);
    EXPECT_EQ(echo.GetAddress(), QStringLiteral("127.0.0.1"));
}

TEST(EchoReplyPing, FailedPingKeepsTheLastAnswer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    clsEchoReply echo;
    qint32 timeout = 1000;
    ASSERT_NE(echo.Ping(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), timeout), 0.0);
    // The .invalid name never resolves, so this Ping returns 0, yet GetAddress still gives the
    // loopback address from the first.
    EXPECT_EQ(echo.Ping(QStringLiteral("https://nowhere.invalid"), timeout), 0.0);
    EXPECT_EQ(echo.GetAddress(), QStringLiteral("127.0.0.1"));
}

TEST(EchoReplyPing, UnresolvableHostIsNoReplyAndQuick)
{
    clsEchoReply echo;
    qint32 timeout = 1000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(echo.Ping(QStringLiteral("https://forms.invalid/fv"), timeout), 0.0);
    // The failure must come in under the 1000 ms timeout, so the name lookup ends it rather than
    // the wait.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(echo.GetAddress().isEmpty());
}

} // namespace

} // namespace cls_echo_reply_test
