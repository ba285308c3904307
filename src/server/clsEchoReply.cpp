/*
 * Turns a configured forms-server address into a host and a port, then checks whether that host
 * can be reached through platform::Network. The name lookup is bounded by LookupBoundMs, and the
 * echo goes to the first address it returns. m_address changes only when an echo is answered, so
 * GetAddress keeps the last successful result.
 */
#include "server/clsEchoReply.h"

#include "platform/Network.h"

#include <QUrl>

#include <algorithm>

clsEchoReply::Target clsEchoReply::targetOf(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    // A bare host is the forms server's default form, an https address.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text);
    if (!url.isValid())
        return {};
    int defaultPort = 0;
    if (url.scheme() == QLatin1String("https"))
        defaultPort = 443;
    else if (url.scheme() == QLatin1String("http"))
        defaultPort = 80;
    else
        return {};
    // The explicit port when the URL has one, else the scheme's default.
    const int port = url.port(defaultPort);
    if (url.host().isEmpty() || port <= 0 || port > 65535)
        return {};
    Target target;
    target.host = url.host();
    target.port = quint16(port);
    return target;
}

double clsEchoReply::Ping(const QString& Host, qint32& Timeout)
{
    const Target target = targetOf(Host);
    if (!target.isValid())
        return 0.0;
    const QList<QHostAddress> addresses = platform::Network::lookup(target.host, LookupBoundMs);
    if (addresses.isEmpty())
        return 0.0;
    const platform::Network::EchoResult reply
        = platform::Network::echo(addresses.first(), target.port, std::max(Timeout, 0));
    if (!reply.reached)
        return 0.0;
    m_address = reply.address;
    return reply.roundTripMs;
}
