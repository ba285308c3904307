#pragma once

#include "server/ServerState.h"

#include <QString>
#include <QStringList>

namespace fvtest {

/// The start's services for the request layer as a test of the windows needs
/// them: the browser addresses are recorded into the test's list, the rest is
/// left out (as while no services are registered).
class BrowserRecorder final : public ServerServices::Services {
public:
    explicit BrowserRecorder(QStringList& addresses)
        : m_addresses(addresses)
    {
    }

    void writeLog(qint32, qint32, qint32, qint32, qint32, const QString&, qint32, qint32, const QString&) override {}
    QString expandPlaceholders(const QString& text) override { return text; }
    void showWebPage(const QString&, const QString&, bool, bool, bool) override {}
    void startBrowserWithURL(const QString& address) override { m_addresses << address; }
    qint32 currentUserId() override { return -1; }
    qint32 currentFormId() override { return -1; }

private:
    QStringList& m_addresses;
};

/// A `BrowserRecorder` registered for the guard's lifetime.
class RecordedBrowser {
public:
    explicit RecordedBrowser(QStringList& addresses)
        : m_recorder(addresses)
        , m_role(&m_recorder)
    {
    }

private:
    BrowserRecorder m_recorder;
    platform::RegisteredRoles<ServerServices::Services> m_role;
};

} // namespace fvtest
