/*
 * Checks platform::Network one piece at a time: how the online decision is made from a link
 * monitor's state and the interface flags, how names are looked up within a timeout, the TCP and
 * ICMP echo probes, and how ICMP echo packets are built and replies recognised. The pure functions
 * are driven by tables of cases. The lookup and echo tests use only literal addresses, reserved
 * names, localhost and a QTcpServer on the loopback address, so no outside network is needed. The
 * two ICMP echo tests skip on what icmpAllowed reports, so on a given system only one of them
 * runs.
 */
#include "platform/Network.h"

#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace network_test {

namespace {

using platform::Network::LinkState;

// One row for decideOnline: the link monitor's state, whether an external interface is up, and the
// answer expected.
struct OnlineCase {
    LinkState monitor;
    bool interfaceUp;
    bool online;
};

class DecideOnlineTest : public ::testing::TestWithParam<OnlineCase> {};

// The table shows the rule: a Connected or Disconnected monitor decides on its own, so Connected
// with no interface up is still online, and only Unknown falls back to interfaceUp.
TEST_P(DecideOnlineTest, KnownMonitorStateDecidesElseInterfaces)
{
    const OnlineCase& c = GetParam();
    EXPECT_EQ(platform::Network::decideOnline(c.monitor, c.interfaceUp), c.online);
}

// The monitor state is left out of the name, but the four rows carry four different pairs of
// booleans, so each name is still different.
INSTANTIATE_TEST_SUITE_P(Cases, DecideOnlineTest,
    ::testing::Values(OnlineCase{LinkState::Connected, false, true},
                      OnlineCase{LinkState::Disconnected, true, false},
                      OnlineCase{LinkState::Unknown, true, true},
                      OnlineCase{LinkState::Unknown, false, false}),
    [](const auto& info) { return fvtest::nameFrom(info, "interfaceUp", info.param.interfaceUp, "online", info.param.online); });

using Flags = QNetworkInterface::InterfaceFlags;

// The flags of each interface in the list handed to anyExternalInterfaceUp, and whether it should
// answer true.
struct InterfaceCase {
    const char* name;
    QList<Flags> interfaces;
    bool up;
};

class ExternalInterfaceTest : public ::testing::TestWithParam<InterfaceCase> {};

// An interface counts only when it is both up and running and is not the loopback; one such
// interface is enough.
TEST_P(ExternalInterfaceTest, OnlyRunningNonLoopbackInterfacesCount)
{
    EXPECT_EQ(platform::Network::anyExternalInterfaceUp(GetParam().interfaces), GetParam().up);
}

// kUpRunning is the smallest flag set that counts; kLoopback is the same set plus the loopback
// flag, so loopbackOnly fails on that flag alone.
const Flags kUpRunning = Flags(QNetworkInterface::IsUp) | QNetworkInterface::IsRunning;
const Flags kLoopback = kUpRunning | QNetworkInterface::IsLoopBack;

// In ethernetUp the loopback comes first, which shows that an interface that does not count before
// one that does leaves the answer true.
INSTANTIATE_TEST_SUITE_P(Cases, ExternalInterfaceTest,
    ::testing::Values(InterfaceCase{"none", {}, false},
                      InterfaceCase{"loopbackOnly", {kLoopback}, false},
                      InterfaceCase{"upNotRunning", {Flags(QNetworkInterface::IsUp)}, false},
                      InterfaceCase{"down", {Flags()}, false},
                      InterfaceCase{"ethernetUp", {kLoopback, kUpRunning}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lookup, AddressLiteralComesBackWithoutLookup)
{
    // Spaces around an IPv4 literal are trimmed and the brackets around an IPv6 literal are
    // dropped; the timeout of 0 shows that a literal comes back with no time to wait.
    const QList<QHostAddress> v4 = platform::Network::lookup(QStringLiteral(" 127.0.0.1 "), 0);
    ASSERT_EQ(v4.size(), 1);
    EXPECT_EQ(v4.first(), QHostAddress(QStringLiteral("127.0.0.1")));
    const QList<QHostAddress> v6 = platform::Network::lookup(QStringLiteral("[::1]"), 0);
    ASSERT_EQ(v6.size(), 1);
    EXPECT_EQ(v6.first(), QHostAddress(QStringLiteral("::1")));
}

TEST(Lookup, ReservedInvalidNamesFailAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    // Names whose last label is invalid, in any case and with or without a trailing dot, and the
    // empty name, give an empty list; each is given 5000 ms, yet all four together must finish
    // within 1000 ms, so none of them waits on a resolver.
    for (const char* name : {"formserver.invalid", "INVALID", "a.b.Invalid.", ""})
        EXPECT_TRUE(platform::Network::lookup(QString::fromLatin1(name), 5000).isEmpty()) << name;
    EXPECT_LT(timer.elapsed(), 1000);
}

// The start record's check looks the forms server's name up on a thread of
// its own while the window goes on: what the window system queued meanwhile
// (a click on the toolbar, a repaint) is the window's thread's to hand over,
// never the helper's, and a click made then is not thrown away.
TEST(Lookup, OnAHelperThreadLeavesTheWindowsEventsToTheWindow)
{
    // A real button, shown, with events processed once so that it is on screen before the window
    // system is sent a click.
    QPushButton button(QStringLiteral("Drucken"));
    button.resize(120, 40);
    button.show();
    QCoreApplication::processEvents();
    int clicked = 0;
    // Recorded by the slot so the test can tell which thread delivered the click.
    QThread* clickedOn = nullptr;
    // Direct: the thread that handed the click over is the one that counts.
    QObject::connect(
        &button, &QPushButton::clicked, &button,
        [&] {
            ++clicked;
            clickedOn = QThread::currentThread();
        },
        Qt::DirectConnection);
    // The click is only queued here; nothing lets events run on this thread until the loop further
    // down.
    fvtest::WindowSystemInput::click(&button, button.rect().center());

    // A name, not an address: the answer comes later, so the lookup waits.
    const std::unique_ptr<QThread> check(
        QThread::create([] { platform::Network::lookup(QStringLiteral("localhost"), 3000); }));
    // The lookup runs on a helper thread while this thread blocks in wait for up to 10 s, so any
    // click delivered meanwhile would have to come from the helper.
    check->start();
    ASSERT_TRUE(check->wait(10000));
    EXPECT_EQ(clicked, 0) << "handed over while the window's thread did not let events run";

    QElapsedTimer t;
    t.start();
    // Lets this thread run its events in 10 ms slices for up to a second, until the queued click
    // is handed over.
    while (clicked == 0 && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(clicked, 1);
    // The click arrives exactly once, on the button's own thread, which is the thread that runs
    // the test.
    EXPECT_EQ(clickedOn, button.thread());
}

TEST(Echo, TcpConnectToListenerIsAReplyFromItsAddress)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port; serverPort reads back the one chosen.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // With the Tcp method, an accepted connection counts as the reply, so a listener that never
    // answers is enough.
    const auto r = platform::Network::echo(QHostAddress::LocalHost, server.serverPort(), 1000,
                                           platform::Network::EchoMethod::Tcp);
    EXPECT_TRUE(r.reached);
    EXPECT_EQ(r.address, QStringLiteral("127.0.0.1"));
    // The round trip must be measured above zero even on the loopback.
    EXPECT_GT(r.roundTripMs, 0.0);
}

TEST(Echo, TcpConnectToClosedPortIsNoReply)
{
    quint16 port = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
    }
    const auto r = platform::Network::echo(QHostAddress::LocalHost, port, 1000,
                                           platform::Network::EchoMethod::Tcp);
    // A refused connection reports nothing reached, no address and a round trip of exactly 0.
    EXPECT_FALSE(r.reached);
    EXPECT_TRUE(r.address.isEmpty());
    EXPECT_EQ(r.roundTripMs, 0.0);
}

TEST(Echo, TcpWithoutPortSendsNothing)
{
    // Port 0 is no port to connect to, so the TCP echo reports nothing reached.
    const auto r = platform::Network::echo(QHostAddress::LocalHost, 0, 1000, platform::Network::EchoMethod::Tcp);
    EXPECT_FALSE(r.reached);
}

TEST(Echo, IcmpEchoToLoopbackAnswersWhereAllowed)
{
    if (!platform::Network::icmpAllowed())
        GTEST_SKIP() << "net.ipv4.ping_group_range does not cover this process";
    const auto r = platform::Network::echo(QHostAddress::LocalHost, 0, 1000, platform::Network::EchoMethod::Icmp);
    EXPECT_TRUE(r.reached);
    EXPECT_EQ(r.address, QStringLiteral("127.0.0.1"));
}

TEST(Echo, IcmpRefusedByTheSystemIsNoReply)
{
    // The counterpart of the test above: it runs only where icmpAllowed says no, and then the echo
    // must report no reply rather than fail in another way.
    if (platform::Network::icmpAllowed())
        GTEST_SKIP() << "this system allows unprivileged ICMP";
    const auto r = platform::Network::echo(QHostAddress::LocalHost, 0, 1000, platform::Network::EchoMethod::Icmp);
    EXPECT_FALSE(r.reached);
}

TEST(EchoPacket, RequestCarriesTypeSequencePayloadAndAValidChecksum)
{
    const QByteArray payload(32, 'A');
    // Identifier 0x1234, sequence 0x0102 and 32 payload bytes: the 8-byte header plus the payload
    // makes 40 bytes. Byte 0 is type 8, the echo request, byte 1 the code, bytes 2 and 3 the
    // checksum, then identifier and sequence big-endian.
    const QByteArray p = platform::Network::buildEchoRequest(0x1234, 0x0102, payload);
    ASSERT_EQ(p.size(), 40);
    EXPECT_EQ(quint8(p[0]), 8);
    EXPECT_EQ(quint8(p[1]), 0);
    EXPECT_EQ(quint8(p[4]), 0x12);
    EXPECT_EQ(quint8(p[5]), 0x34);
    EXPECT_EQ(quint8(p[6]), 0x01);
    EXPECT_EQ(quint8(p[7]), 0x02);
    EXPECT_EQ(p.mid(8), payload);
    // The one's-complement sum over a packet with a correct checksum is 0xFFFF.
    quint32 sum = 0;
    // Adds the packet as 16-bit big-endian words; the packet is 40 bytes, an even length, so p[i +
    // 1] is always inside it.
    for (int i = 0; i < p.size(); i += 2)
        sum += (quint32(quint8(p[i])) << 8) | quint8(p[i + 1]);
    // Folds carries above 16 bits back into the low word, as the one's-complement sum needs.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

TEST(EchoPacket, ChecksumOfOddLengthPadsWithZero)
{
    // Known value: type 8, id 0, seq 1, payload "A" -> sum 0x0800 + 0x0001 + 0x4100.
    const QByteArray p = platform::Network::buildEchoRequest(0, 1, QByteArray("A"));
    // The checksum is read big-endian from bytes 2 and 3.
    const quint16 checksum = quint16((quint8(p[2]) << 8) | quint8(p[3]));
    // The words are 0x0800 for type and code, 0x0000 for the identifier, 0x0001 for the sequence
    // and 0x4100 for the lone A padded with a zero byte; they sum to 0x4901, so the checksum must
    // be 0xB6FE.
    EXPECT_EQ(checksum, quint16(~quint16(0x0800 + 0x0001 + 0x4100)));
}

struct ReplyCase {
    const char* name;
    QByteArray bytes;
    bool reply;
};

class EchoReplyParseTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(EchoReplyParseTest, AcceptsOnlyEchoRepliesToOurSequence)
{
    // Every case is parsed against sequence 7, so only packets carrying 7 can pass.
    EXPECT_EQ(platform::Network::isEchoReply(GetParam().bytes, 7), GetParam().reply);
}

// Builds a bare ICMP packet: type, code, the sequence big-endian in bytes 6 and 7, identifier and
// checksum left zero, then `payload` bytes of A.
QByteArray icmp(quint8 type, quint8 code, quint16 seq, int payload = 32)
{
    QByteArray b(8, '\0');
    b[0] = char(type);
    b[1] = char(code);
    b[6] = char(seq >> 8);
    b[7] = char(seq & 0xFF);
    return b + QByteArray(payload, 'A');
}

// headerOnly shows that 8 bytes are enough and truncated that 7 are not; a wrong sequence, type 3,
// type 8 and code 1 are all turned away.
INSTANTIATE_TEST_SUITE_P(Cases, EchoReplyParseTest,
    ::testing::Values(ReplyCase{"reply", icmp(0, 0, 7), true},
                      ReplyCase{"headerOnly", icmp(0, 0, 7, 0), true},
                      ReplyCase{"otherSequence", icmp(0, 0, 8), false},
                      ReplyCase{"unreachable", icmp(3, 1, 7), false},
                      ReplyCase{"request", icmp(8, 0, 7), false},
                      ReplyCase{"badCode", icmp(0, 1, 7), false},
                      ReplyCase{"truncated", icmp(0, 0, 7).left(7), false},
                      ReplyCase{"empty", QByteArray(), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace network_test
