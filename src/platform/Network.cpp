/*
 * Tells whether the computer is online, resolves host names within a time bound and checks whether
 * one host answers, by ICMP echo or TCP connect. isOnline asks Qt's network information backend
 * first and falls back to the interfaces' flags through decideOnline. lookup handles address
 * literals and reserved names itself before running an asynchronous lookup in a local event loop
 * ended by a timer. echo uses ICMP over an unprivileged datagram socket for IPv4 when such a
 * socket opens, otherwise TCP. The only state shared across calls is the run's echo sequence
 * counter, kept in a run object so any thread may take the next number.
 */
#include "platform/Network.h"

#include "platform/EventPump.h"
#include "platform/RunObjects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::Network {

namespace {

LinkState monitorState()
{
    // The backend needs an application object; without one the interfaces decide.
    if (!QCoreApplication::instance())
        return LinkState::Unknown;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return LinkState::Unknown;
    const QNetworkInformation* info = QNetworkInformation::instance();
    // A backend without the reachability feature also leaves the decision to the interfaces.
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return LinkState::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return LinkState::Unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return LinkState::Disconnected;
    default:
        // A local or site network counts: the Windows query reports a LAN as connected too.
        return LinkState::Connected;
    }
}

// RFC 6761: resolvers answer names under "invalid" negatively without asking anyone.
bool isReservedInvalidName(QString name)
{
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0
        || name.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

QHostInfo boundedLookup(const QString& name, int boundMs)
{
    // Without an application no event loop can run, so the blocking lookup runs without the bound.
    if (!QCoreApplication::instance())
        return QHostInfo::fromName(name);

    QEventLoop loop;
    QHostInfo result;
    bool done = false;
    const int id = QHostInfo::lookupHost(name, &loop, [&](const QHostInfo& info) {
        result = info;
        done = true;
        loop.quit();
    });
    // done is checked before waiting, so no loop is entered for an answer already given, and
    // afterwards to tell a time-out from an answer.
    if (!done) {
        // A negative bound counts as 0.
        QTimer::singleShot(std::max(boundMs, 0), &loop, &QEventLoop::quit);
        const RunGuard run;
        run.runUntilQuit(loop);
    }
    if (!done) {
        // On time-out the lookup is aborted and the result marked failed, so lookup() returns an
        // empty list.
        QHostInfo::abortHostLookup(id);
        result.setError(QHostInfo::UnknownError);
    }
    return result;
}

QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Time since start in ms, never 0, so "reached" and a zero round trip cannot be confused.
double roundTrip(const QElapsedTimer& timer)
{
    return std::max(double(timer.nsecsElapsed()) / 1.0e6, 0.001);
}

// Owns the descriptor and closes it on every return path; copying is deleted so it is closed only
// once.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int openIcmpSocket()
{
    // Non-blocking, so recvfrom never waits; poll does all the waiting.
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// The run's last echo request number; any thread may ask.
struct EchoSequence {
    // Wraps from 65535 to 0.
    std::atomic<quint16> last {0};
};

EchoResult icmpEcho(const QHostAddress& address, int timeoutMs)
{
    EchoResult result;
    bool isV4 = false;
    const quint32 target = address.toIPv4Address(&isV4);
    // ICMP echo is done for IPv4 only; any other address is left unreached.
    if (!isV4)
        return result;

    const Fd fd(openIcmpSocket());
    if (fd.get() < 0)
        return result;
    const int ttl = 255;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);

    // A new number per echo, so a late reply to an earlier echo is not taken for this one.
    const quint16 sequence = ++runObject<EchoSequence>().last;
    const QByteArray request = buildEchoRequest(0, sequence, QByteArray(32, 'A'));

    QElapsedTimer timer;
    timer.start();
    if (::sendto(fd.get(), request.constData(), size_t(request.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return result;

    char buffer[167];
    for (;;) {
        // The remaining time is recomputed each round so skipped packets do not extend the wait:
        // with 1000 ms and a foreign reply at 400 ms, 600 ms remain.
        const qint64 left = qint64(timeoutMs) - timer.elapsed();
        if (left <= 0)
            return result;
        pollfd p { fd.get(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // 0 is the time-out; any other failure of poll ends the echo too.
        if (ready <= 0)
            return result;
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd.get(), buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            // A wake-up with nothing to read goes back to polling.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return result;
        }
        // Replies carrying another sequence number are skipped.
        if (!isEchoReply(QByteArray(buffer, int(n)), sequence))
            continue;
        result.reached = true;
        result.address = QHostAddress(ntohl(from.sin_addr.s_addr)).toString();
        result.roundTripMs = roundTrip(timer);
        return result;
    }
}

EchoResult tcpEcho(const QHostAddress& address, quint16 port, int timeoutMs)
{
    EchoResult result;
    // Port 0 or a null address gives unreached at once.
    if (port == 0 || address.isNull())
        return result;
    QTcpSocket socket;
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(address, port);
    // waitForConnected blocks this thread; a refused connection counts as not reached.
    if (socket.waitForConnected(std::max(timeoutMs, 0))) {
        result.reached = true;
        result.address = addressText(socket.peerAddress());
        result.roundTripMs = roundTrip(timer);
    }
    // Closes at once, discarding pending data.
    socket.abort();
    return result;
}

} // namespace

bool decideOnline(LinkState monitor, bool externalInterfaceUp)
{
    switch (monitor) {
    case LinkState::Connected:
        return true;
    case LinkState::Disconnected:
        return false;
    case LinkState::Unknown:
        break;
    }
    // Only Unknown reaches this: Unknown with an Ethernet interface up and running gives true.
    return externalInterfaceUp;
}

bool anyExternalInterfaceUp(const QList<QNetworkInterface::InterfaceFlags>& interfaces)
{
    return std::any_of(interfaces.begin(), interfaces.end(), [](QNetworkInterface::InterfaceFlags f) {
        // An interface that is up but not running does not count, nor does the loopback.
        return f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack);
    });
}

bool isOnline()
{
    const LinkState state = monitorState();
    if (state != LinkState::Unknown)
        return decideOnline(state, false);
    // The interfaces are read only when the monitor has no answer.
    QList<QNetworkInterface::InterfaceFlags> flags;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all)
        flags.append(i.flags());
    return decideOnline(state, anyExternalInterfaceUp(flags));
}

QList<QHostAddress> lookup(const QString& host, int boundMs)
{
    QString name = host.trimmed();
    // "[::1]" loses its brackets and then comes back as ::1 without a lookup.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return {};
    QHostAddress literal;
    if (literal.setAddress(name))
        return { literal };
    if (isReservedInvalidName(name))
        return {};

    const QHostInfo info = boundedLookup(name, boundMs);
    if (info.error() != QHostInfo::NoError)
        return {};
    QList<QHostAddress> addresses = info.addresses();
    // stable_partition keeps the resolver's order within each family.
    std::stable_partition(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return addresses;
}

bool icmpAllowed()
{
    // The socket is opened only to test the permission and is closed on return.
    const Fd fd(openIcmpSocket());
    return fd.get() >= 0;
}

EchoResult echo(const QHostAddress& address, quint16 port, int timeoutMs, EchoMethod method)
{
    bool isV4 = false;
    address.toIPv4Address(&isV4);
    switch (method) {
    case EchoMethod::Icmp:
        return icmpEcho(address, timeoutMs);
    case EchoMethod::Tcp:
        return tcpEcho(address, port, timeoutMs);
    case EchoMethod::Automatic:
        break;
    }
    // Automatic: ICMP only for IPv4 when the socket opens; otherwise TCP to port. An explicit Icmp
    // with IPv6 gives unreached.
    if (isV4 && icmpAllowed())
        return icmpEcho(address, timeoutMs);
    return tcpEcho(address, port, timeoutMs);
}

QByteArray buildEchoRequest(quint16 identifier, quint16 sequence, const QByteArray& payload)
{
    // Header fields are big-endian; the checksum bytes stay zero while the sum is taken.
    QByteArray packet(8, '\0');
    packet[0] = char(8);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet.append(payload);

    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < packet.size(); i += 2)
        sum += (quint32(quint8(packet[i])) << 8) | quint8(packet[i + 1]);
    if (packet.size() % 2)
        sum += quint32(quint8(packet[packet.size() - 1])) << 8;
    // Folds carries back in: 0x12345 becomes 0x2346.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const quint16 checksum = quint16(~sum);
    packet[2] = char(checksum >> 8);
    packet[3] = char(checksum & 0xFF);
    return packet;
}

bool isEchoReply(const QByteArray& bytes, quint16 sequence)
{
    if (bytes.size() < 8)
        return false;
    const quint16 seq = quint16((quint8(bytes[6]) << 8) | quint8(bytes[7]));
    // Type 0 and code 0; the identifier bytes are not compared.
    return quint8(bytes[0]) == 0 && quint8(bytes[1]) == 0 && seq == sequence;
}

} // namespace platform::Network
