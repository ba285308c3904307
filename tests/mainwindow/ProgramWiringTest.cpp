#include "MainWindowFixture.h"

#include "app/ProgramWiring.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "pdfengine/QMBPdf.h"
#include "startup/modLog.h"
#include "viewer/ViewerApp.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QWidget>

#include <gtest/gtest.h>

namespace program_wiring_test {

using namespace fvtest;

namespace {

class ViewerFactsWiring : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        viewer::ViewerApp::resetForTesting();
        DataPath = path(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        SystemData.Clear();
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        SystemData.Add(QStringLiteral("http://127.0.0.1:%1/fv").arg(m_server.serverPort()), 20);
    }
    void TearDown() override
    {
        modLog::setViewerFactsProvider({});
        SystemData.Clear();
        DataPath.clear();
        viewer::ViewerApp::resetForTesting();
        EnvironmentTest::TearDown();
    }

    QTcpServer m_server;
};

TEST_F(ViewerFactsWiring, TheLogsStartRecordCarriesTheRunningViewersFacts)
{
    viewer::ViewerIdentity id;
    id.reader = true;
    id.version = QStringLiteral("9.5.1");
    id.language = QStringLiteral("DEU");
    viewer::ViewerApp::setIdentity(id);
    // The start record is written once the main window's engine runs.
    QWidget container;
    QMBPdf engine;
    engine.Initialize(&container);
    ProgramWiring::wireViewerFacts();

    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    const QByteArray log = readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl"));
    EXPECT_TRUE(log.contains(", Acrobat 9.5 (9.5.1), ")) << log.toStdString();
}

} // namespace

} // namespace program_wiring_test
