#include "server/modInternet.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/Network.h"
#include "server/clsEchoReply.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace modInternet {

namespace {

QString g_serverIPAddress = QStringLiteral("0.0.0.0");

// Shows the busy pointer for its lifetime, only where the program has a screen.
class BusyPointer {
public:
    BusyPointer() : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyPointer()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_active;
};

QString configuredServerAddress()
{
    try {
        return SystemData.Item(20, true, modFileOperationsPart2::DefaultServerAddress()).toString();
    } catch (const std::exception&) {
        return modFileOperationsPart2::DefaultServerAddress();
    }
}

} // namespace

bool IsOnline()
{
    return platform::Network::isOnline();
}

QString ConnectionReport()
{
    QString report;
    {
        const BusyPointer busy;
        g_serverIPAddress = QStringLiteral("0.0.0.0");
        const QString server = configuredServerAddress();
        clsEchoReply echo;
        qint32 timeout = 1000;
        const bool answered = echo.Ping(server, timeout) != 0.0;

        report = QStringLiteral("Verbindung zum Formularserver: ")
            + (answered ? QStringLiteral("Ja") : QStringLiteral("Nein")) + QStringLiteral("\r\n");
        if (answered) {
            g_serverIPAddress = echo.GetAddress();
            report += QStringLiteral("Ziel: ") + server + QStringLiteral("\r\n") + QStringLiteral("IP:   ")
                + g_serverIPAddress;
        }
    }
    QCoreApplication::processEvents();
    return report;
}

QString ServerIPAddress()
{
    return g_serverIPAddress;
}

} // namespace modInternet
