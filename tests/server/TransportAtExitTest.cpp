// The transport's own thread at the end of a run: a test program (and the
// program) whose last request left a kept-alive connection must not end with
// that thread still running into the static clean-up.
#include "server/RequestTransport.h"
#include "support/FormsServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace transport_at_exit_test {

namespace {

const char* const kChildAddress = "FV_TRANSPORT_EXIT_ADDRESS";

bool transportThreadRunning()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // The kernel keeps the first 15 bytes of "QNetworkAccessManager thread".
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccess"))
            return true;
    }
    return false;
}

// The child's half of the test below; started alone by it, skipped otherwise.
TEST(TransportAtExit, ChildRun)
{
    const QString address = qEnvironmentVariable(kChildAddress);
    if (address.isEmpty())
        GTEST_SKIP() << "the child of TransportAtExit.ThreadEndsBeforeTheApplication";
    // Added before the transport adds its own: Qt calls the routines added
    // last first, so this one sees what the transport left behind.
    qAddPostRoutine([] {
        QDeadlineTimer settle(2000);
        while (transportThreadRunning() && !settle.hasExpired())
            QThread::msleep(10);
        if (transportThreadRunning()) {
            std::fputs("the transport's thread outlives the application\n", stderr);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    const RequestTransport::Result r = RequestTransport::fetch(QUrl(address), 20000, 1 << 20);
    ASSERT_EQ(r.error, 0);
    ASSERT_TRUE(transportThreadRunning());
}

TEST(TransportAtExit, ThreadEndsBeforeTheApplication)
{
    fvtest::FormsServerProcess server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildAddress), server.httpBase() + QStringLiteral("/FerConf/fvconfig.dat"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TransportAtExit.ChildRun")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace

} // namespace transport_at_exit_test
