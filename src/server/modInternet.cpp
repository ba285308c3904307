/*
 * Checks whether the forms-server host answers an echo and keeps the address that answered as one
 * shared text. ConnectionReport builds the user's report and updates that text. ProbeServerAddress
 * runs the same echo but changes nothing, so its result is stored only through SetServerIPAddress.
 */
#include "server/modInternet.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/BusyPointer.h"
#include "platform/EventPump.h"
#include "platform/Network.h"
#include "platform/RunObjects.h"
#include "server/clsEchoReply.h"

#include <QCoreApplication>

namespace modInternet {

namespace {

/// The forms server's address the last connection test or probe found.
struct ServerAddressFound {
    QString address = QStringLiteral("0.0.0.0");
};

// Every accessor goes through this one reference kept by platform::runObject, so the report, the
// setter and the getter all read and write the same text.
QString& serverIPAddress()
{
    return platform::runObject<ServerAddressFound>().address;
}

} // namespace

bool IsOnline()
{
    return platform::Network::isOnline();
}

QString ConnectionReport()
{
    const platform::RunGuard run;
    QString report;
    {
        const platform::BusyPointer busy;
        serverIPAddress() = QStringLiteral("0.0.0.0");
        const QString server = modFileOperationsPart2::configText(ConfigItem::ServerAddress,
                                                                  modFileOperationsPart2::DefaultServerAddress());
        clsEchoReply echo;
        qint32 timeout = 1000;
        // A result of 0.0 from Ping means no answer came, and only then is the report "Nein".
        const bool answered = echo.Ping(server, timeout) != 0.0;

        report = QStringLiteral("Verbindung zum Formularserver: ")
            + (answered ? QStringLiteral("Ja") : QStringLiteral("Nein")) + QStringLiteral("\r\n");
        if (answered) {
            serverIPAddress() = echo.GetAddress();
            report += QStringLiteral("Ziel: ") + server + QStringLiteral("\r\n") + QStringLiteral("IP:   ")
                + serverIPAddress();
        }
    }
    // The inner block has already ended, so the busy pointer is gone before pending events run.
    run.letEventsRun();
    return report;
}

QString ReportHost()
{
    return modFileOperationsPart2::configText(ConfigItem::ServerAddress,
                                              modFileOperationsPart2::DefaultServerAddress());
}

// Uses the same echo and 1000 ms bound as ConnectionReport but writes no shared value.
QString ProbeServerAddress(const QString& host)
{
    clsEchoReply echo;
    qint32 timeout = 1000;
    if (echo.Ping(host, timeout) == 0.0)
        return QStringLiteral("0.0.0.0");
    return echo.GetAddress();
}

void SetServerIPAddress(const QString& address)
{
    serverIPAddress() = address;
}

QString ServerIPAddress()
{
    return serverIPAddress();
}

} // namespace modInternet
