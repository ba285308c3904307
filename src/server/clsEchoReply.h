#pragma once

#include <QString>

/// One reachability echo to the forms-server host. Ping takes the configured
/// server address (a URL such as "https://host:8443/path" or a bare host name),
/// resolves its host and sends one echo: an ICMP echo where the system allows
/// it, else a TCP connect to the address's port. GetAddress then names the
/// address that answered.
class clsEchoReply {
public:
    /// Where an echo for a configured address goes.
    struct Target {
        /// Host name or address literal; empty when the address names no usable host.
        QString host;
        /// The port of the address: the explicit one, else 443 for https and a
        /// bare host, 80 for http.
        quint16 port = 0;
        bool isValid() const { return !host.isEmpty() && port != 0; }
    };

    /// The target of a configured address. Schemes other than http and https
    /// give an invalid target.
    static Target targetOf(const QString& address);

    /// How long the name lookup may take before the host counts as unreachable.
    static constexpr int LookupBoundMs = 3000;

    /// Sends one echo to the host of Host and waits at most Timeout ms for the
    /// answer (the name lookup is bounded separately). Returns the round trip
    /// in ms (above 0) when the host answered, 0 otherwise. Never throws.
    double Ping(const QString& Host, qint32& Timeout);

    /// The dotted address that answered the last successful Ping; empty before.
    QString GetAddress() const { return m_address; }

private:
    QString m_address;
};
