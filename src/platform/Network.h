#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

#include <optional>

namespace platform {

/// The operating system's view of the network: whether the computer has a
/// connection at all, name lookup with a bound, and a reachability echo to one
/// host. Stands in for the Windows connection-state query and the ICMP library.
namespace Network {

/// What the system's connection monitor knows about the link.
enum class LinkState { Unknown, Disconnected, Connected };

/// True when the computer has a network connection. Asks the system's
/// connection monitor first; when it has no answer (no monitor, unknown state)
/// the network interfaces decide.
bool isOnline();

/// The decision of isOnline, apart from the system: a known monitor state
/// decides, otherwise any external interface that is up does.
bool decideOnline(LinkState monitor, bool externalInterfaceUp);

/// True when one of the interfaces with these flags is up and running and is
/// not the loopback.
bool anyExternalInterfaceUp(const QList<QNetworkInterface::InterfaceFlags>& interfaces);

/// Addresses of a host name, IPv4 first; empty when the name does not resolve
/// within boundMs. An address literal comes back as itself without a lookup;
/// names under the reserved top-level domain "invalid" never resolve and are
/// not sent to the resolver.
QList<QHostAddress> lookup(const QString& host, int boundMs);

/// How the echo reaches the host.
enum class EchoMethod {
    /// ICMP where the system lets an unprivileged user send it, else TCP.
    Automatic,
    /// An ICMP echo over an unprivileged datagram socket.
    Icmp,
    /// A TCP connect to the given port; an accepted connection counts as a reply.
    Tcp,
};

/// The outcome of one echo.
struct EchoResult {
    /// True when the host answered within the time-out.
    bool reached = false;
    /// The address that answered, as text ("127.0.0.1"); empty without an answer.
    QString address;
    /// Round trip in milliseconds; above 0 whenever reached is true.
    double roundTripMs = 0.0;
};

/// True when this process may open an unprivileged ICMP socket
/// (net.ipv4.ping_group_range covers one of its groups).
bool icmpAllowed();

/// Sends one echo to address and waits at most timeoutMs for the answer. port
/// is used by the TCP method only. Never throws; failures give reached false.
EchoResult echo(const QHostAddress& address, quint16 port, int timeoutMs,
                EchoMethod method = EchoMethod::Automatic);

/// The ICMP echo request sent over a datagram socket: type 8, code 0, the
/// identifier (the kernel replaces it with the socket's), the sequence number
/// and the payload; the checksum is filled in.
QByteArray buildEchoRequest(quint16 identifier, quint16 sequence, const QByteArray& payload);

/// True when bytes (an ICMP message as a datagram socket delivers it, without
/// IP header) is an echo reply with code 0 for this sequence number.
bool isEchoReply(const QByteArray& bytes, quint16 sequence);

} // namespace Network

} // namespace platform
