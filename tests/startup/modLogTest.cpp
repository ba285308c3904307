#include "startup/modLog.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "server/modInternet.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTcpServer>

#include <csignal>
#include <stdexcept>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace mod_log_test {

namespace {

#define STAMP "2024-03-05 08:15:02"

class LogFixture : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        fvtest::EnvironmentTest::SetUp();
        DataPath = path(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        m_clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2024, 3, 5), QTime(8, 15, 2)));
    }
    void TearDown() override
    {
        m_clock.reset();
        DataPath.clear();
        fvtest::EnvironmentTest::TearDown();
    }

    QByteArray logBytes() const { return readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")); }
    fvtest::ScopedClock& clock() { return *m_clock; }

private:
    std::unique_ptr<fvtest::ScopedClock> m_clock;
};

struct LogCase {
    qint32 code, A, B, C, D;
    QString text;
    qint32 E, F;
    QString text2;
    QByteArray line; // without CR LF
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.line.toStdString();
}

// The numbers 11 to 66 show which argument lands in which field.
LogCase numbered(qint32 code, const QString& text, const QString& text2, const char* line)
{
    return LogCase{code, 11, 22, 33, 44, text, 55, 66, text2, QByteArray(line)};
}

class LogLineTest : public LogFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogLineTest, WritesTheFieldsOfItsCode)
{
    const LogCase& c = GetParam();
    modLog::WriteLog(c.code, c.A, c.B, c.C, c.D, c.text, c.E, c.F, c.text2);
    // An end record carries this run's id behind the fields the table shows.
    QByteArray line = c.line;
    if (c.code == modLog::logProgramEnd)
        line.insert(line.size() - 1, "|" + modLog::RunId().toLatin1());
    EXPECT_EQ(logBytes().toStdString(), (line + "\r\n").toStdString());
}

std::string caseName(const ::testing::TestParamInfo<LogCase>& info)
{
    const qint32 code = info.param.code;
    return (code < 0 ? "CodeMinus" + std::to_string(-qint64(code)) : "Code" + std::to_string(code)) + "_"
        + std::to_string(info.index);
}

const QString kAny = QStringLiteral("Text");
const QString kOther = QStringLiteral("Zweiter");

INSTANTIATE_TEST_SUITE_P(Codes, LogLineTest, ::testing::Values(
    numbered(2, QString(), kOther, "0002|" STAMP "|End|;"),
    numbered(2, QStringLiteral("Beendet"), kOther, "0002|" STAMP "|End|Beendet;"),
    numbered(10, QString(), kOther, "0010|" STAMP "|22|;"),
    numbered(11, kAny, kOther, "0011|" STAMP "|11|22|Text;"),
    numbered(12, QStringLiteral("Zugriff verweigert"), kOther, "0012|" STAMP "|11|22|Zugriff verweigert;"),
    numbered(20, kAny, kOther, "0020|" STAMP "|11|Text;"),
    numbered(21, kAny, kOther, "0021|" STAMP "|11|Text;"),
    numbered(50, QString(), kOther, "0050|" STAMP "|11|;"),
    numbered(51, kAny, kOther, "0051|" STAMP "|11|Text;"),
    numbered(55, kAny, kOther, "0055|" STAMP "|11|55|Text;"),
    numbered(100, QStringLiteral("Kunde=4711"), kOther, "0100|" STAMP "|11|55|Kunde=4711;"),
    numbered(80, kAny, kOther, "0080|" STAMP "|11|22|33|44;"),
    numbered(81, QStringLiteral("Max Muster"), kOther, "0081|" STAMP "|11|22|33|44;"),
    numbered(90, kAny, kOther, "0090|" STAMP "|11|22|44|Text;"),
    numbered(200, QStringLiteral("NOCUSTOMER"), kOther, "0200|" STAMP "|11|22|55|NOCUSTOMER;"),
    numbered(0, QStringLiteral("PreparePictureRessources: No Ressource File"), QString(),
             "0000|" STAMP "|11|22|33|44|PreparePictureRessources: No Ressource File|55|Erno: 66|;"),
    numbered(91, QString(), QString(), "0091|" STAMP "|11|22|33|44||55|Erno: 66|;"),
    numbered(300, QStringLiteral("StartBrowserWithURL: NoBrowserStart URL: http://x"),
             QStringLiteral("Datei nicht gefunden"),
             "0300|" STAMP "|11|22|33|44|StartBrowserWithURL: NoBrowserStart URL: http://x|55|Erno: 66|Datei nicht gefunden;"),
    numbered(12345, kAny, kOther, "12345|" STAMP "|11|22|33|44|Text|55|Erno: 66|Zweiter;"),
    numbered(-5, kAny, kOther, "-0005|" STAMP "|11|22|33|44|Text|55|Erno: 66|Zweiter;"),
    LogCase{7, -1, -1, -1, -1, QStringLiteral("X"), 53, 0, QString(), "0007|" STAMP "|-1|-1|-1|-1|X|53|Erno: 0|;"},
    LogCase{90, -2147483647 - 1, 0, 0, 2147483647, QString(), 0, 0, QString(),
            "0090|" STAMP "|-2147483648|0|2147483647|;"}),
    caseName);

// A text can neither end the record early nor add fields the viewer would read.
INSTANTIATE_TEST_SUITE_P(TextsCannotForgeRecords, LogLineTest, ::testing::Values(
    numbered(11, QStringLiteral("a|b;c\r\nd"), kOther, "0011|" STAMP "|11|22|a/b,c  d;"),
    numbered(2, QStringLiteral("x;\r\n0081|2024-01-01 00:00:00|1|2|3|4"), kOther,
             "0002|" STAMP "|End|x,  0081/2024-01-01 00:00:00/1/2/3/4;"),
    numbered(400, QStringLiteral("UpdateProgram not found: /opt/a|b"), QStringLiteral("zeile1\nzeile2;|"),
             "0400|" STAMP "|11|22|33|44|UpdateProgram not found: /opt/a/b|55|Erno: 66|zeile1 zeile2,/;")),
    caseName);

INSTANTIATE_TEST_SUITE_P(Windows1252, LogLineTest, ::testing::Values(
    numbered(12, QStringLiteral("Größe €"), kOther, "0012|" STAMP "|11|22|Gr\xf6\xdf" "e \x80;"),
    numbered(86, QStringLiteral("Jürgen Ω"), QString(), "0086|" STAMP "|11|22|33|44|J\xfcrgen ?|55|Erno: 66|;")),
    caseName);

TEST_F(LogFixture, WriteLog_AppendsAndKeepsWhatIsThere)
{
    writeFile(QStringLiteral("Daten/Fvl/Fvf.fvl"), "0002|2020-01-01 10:00:00|End|;\r\n");

    modLog::WriteLog(10, 0, 7, 0, 0, QString(), 0, 0, QString());
    clock().clock().advanceSecs(1);
    modLog::WriteLog(2, 0, 0, 0, 0, QString(), 0, 0, QString());

    EXPECT_EQ(logBytes(), QByteArray("0002|2020-01-01 10:00:00|End|;\r\n"
                                     "0010|" STAMP "|7|;\r\n"
                                     "0002|2024-03-05 08:15:03|End||")
                  + modLog::RunId().toLatin1() + ";\r\n");
}

TEST_F(LogFixture, WriteLog_StampsTheTimeOnA24HourClock)
{
    clock().clock().set(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 7)));
    modLog::WriteLog(2, 0, 0, 0, 0, QString(), 0, 0, QString());
    EXPECT_EQ(logBytes(), QByteArray("0002|2024-12-31 23:59:07|End||") + modLog::RunId().toLatin1() + ";\r\n");
}

TEST_F(LogFixture, WriteLog_MissingLogFolder_LosesTheEntrySilently)
{
    QDir(DataPath + QStringLiteral("/Fvl")).removeRecursively();
    fvtest::ScriptedPrompt prompt;

    modLog::WriteLog(2, 0, 0, 0, 0, QString(), 0, 0, QString());

    EXPECT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/Fvl")));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(LogFixture, WriteLog_UnwritableLogFile_LosesTheEntrySilently)
{
    QDir().mkpath(DataPath + QStringLiteral("/Fvl/Fvf.fvl")); // a folder where the file belongs
    fvtest::ScriptedPrompt prompt;

    modLog::WriteLog(2, 0, 0, 0, 0, QString(), 0, 0, QString());

    EXPECT_TRUE(QFileInfo(DataPath + QStringLiteral("/Fvl/Fvf.fvl")).isDir());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

struct VersionCase {
    const char* version;
    const char* written;
};

class VersionTextTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, RevisionHasFourDigits)
{
    EXPECT_EQ(modLog::VersionText(QString::fromLatin1(GetParam().version)), QString::fromLatin1(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Table, VersionTextTest,
    ::testing::Values(VersionCase{"2.1.12", "2.1.0012"}, VersionCase{"2.7.90", "2.7.0090"},
                      VersionCase{"1.0.0", "1.0.0000"}, VersionCase{"10.20.12345", "10.20.12345"},
                      VersionCase{"3", "3.0.0000"}, VersionCase{"", "0.0.0000"}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.version); });

// The start record asks the network and the viewer; the forms server is a
// listener on the loopback, so nothing leaves the machine.
// The viewer the start record names, or one that fails to tell its facts,
// for as long as it lives.
class StartRecordViewer final : public fvtest::ViewerFactsDefaults {
public:
    enum Telling { Tells,
                   Fails };
    explicit StartRecordViewer(modLog::ViewerFacts facts, Telling telling = Tells)
        : m_facts(std::move(facts))
        , m_telling(telling)
    {
    }
    modLog::ViewerFacts StartRecordFacts() override
    {
        if (m_telling == Fails)
            throw std::runtime_error("kein Viewer");
        return m_facts;
    }

private:
    modLog::ViewerFacts m_facts;
    Telling m_telling;
    platform::RegisteredRoles<modMain::ViewerFactsSource> m_registered {this};
};

class StartRecordTest : public LogFixture {
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        SystemData.Clear();
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        SystemData.Add(QStringLiteral("http://127.0.0.1:%1/fv").arg(m_server.serverPort()), 20);
    }
    void TearDown() override
    {
        SystemData.Clear();
        LogFixture::TearDown();
    }

    static QByteArray online() { return modInternet::IsOnline() ? "Ja" : "Nein"; }
    static QByteArray run() { return modLog::RunId().toLatin1(); }
    static QByteArray version()
    {
        return modLog::VersionText(modFileOperationsPart2::RunningVersion()).toLatin1();
    }

    QTcpServer m_server;
};

TEST_F(StartRecordTest, CarriesVersionViewerConnectionAndServerAddress)
{
    const StartRecordViewer viewer({QStringLiteral("Adobe Reader"), QStringLiteral("11.0.23")});

    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_EQ(logBytes(), "0001|" STAMP "|Start|, Ver: " + version() + ", Adobe Reader (11.0.23), Inet: " + online() + ", IP: 127.0.0.1|" + run() + ";\r\n");
}

TEST_F(StartRecordTest, WithoutViewerProvider_ViewerFactsAreEmpty)
{
    modLog::WriteLog(1, -1, -1, -1, -1, QStringLiteral("Neu|start"), 0, 0, QString());

    EXPECT_EQ(logBytes(), "0001|" STAMP "|Start|Neu/start, Ver: " + version() + ",  (), Inet: " + online() + ", IP: 127.0.0.1|" + run() + ";\r\n");
}

TEST_F(StartRecordTest, FailingViewerProvider_LeavesOnlyTheViewerPartOut)
{
    const StartRecordViewer viewer({}, StartRecordViewer::Fails);

    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_EQ(logBytes(),
              "0001|" STAMP "|Start|, Ver: " + version() + ", Inet: " + online() + ", IP: 127.0.0.1|" + run() + ";\r\n");
}

TEST_F(StartRecordTest, ViewerFactsCannotForgeFields)
{
    const StartRecordViewer viewer({QStringLiteral("Reader|X"), QStringLiteral("1;2\r\n")});

    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_EQ(logBytes(), "0001|" STAMP "|Start|, Ver: " + version() + ", Reader/X (1,2  ), Inet: " + online() + ", IP: 127.0.0.1|" + run() + ";\r\n");
}

TEST_F(StartRecordTest, ServerNotAnswering_WritesTheEmptyAddress)
{
    const quint16 port = m_server.serverPort();
    m_server.close();
    SystemData.Add(QStringLiteral("http://127.0.0.1:%1/fv").arg(port), 20);

    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_TRUE(logBytes().endsWith(", IP: 0.0.0.0|" + run() + ";\r\n")) << logBytes().constData();
}

TEST_F(StartRecordTest, Beside_WritesTheRecordAtOnceAndTheAddressWhenTheCheckEnds)
{
    const StartRecordViewer viewer({QStringLiteral("Adobe Reader"), QStringLiteral("11.0.23")});
    const QByteArray start = "0001|" STAMP "|Start|, Ver: " + version() + ", Adobe Reader (11.0.23), Inet: " + online()
        + "|" + run() + ";\r\n";

    modLog::WriteStartRecordBeside(QString());
    EXPECT_EQ(logBytes(), start);
    EXPECT_TRUE(modLog::StartRecordPending());
    clock().clock().advanceSecs(3);
    modLog::FinishStartRecord();

    EXPECT_FALSE(modLog::StartRecordPending());
    EXPECT_EQ(logBytes(), start + "0003|2024-03-05 08:15:05|IP: 127.0.0.1;\r\n");
    EXPECT_EQ(modInternet::ServerIPAddress(), QStringLiteral("127.0.0.1"));
}

// A record the start keeps for later is the run's first line all the same,
// dated when the start got there, whatever the run logs before its time comes.
TEST_F(StartRecordTest, Deferred_ALineLoggedBeforeItsTime_FollowsTheRecord)
{
    modLog::DeferStartRecord(QString());
    EXPECT_TRUE(logBytes().isEmpty());
    clock().clock().advanceSecs(2);
    modLog::WriteLog(20, 12, -1, -1, -1, QStringLiteral("erika"), 0, 0, QString());
    modLog::WritePendingStartRecord();
    modLog::FinishStartRecord();

    const QList<QByteArray> lines = logBytes().split('\n');
    ASSERT_EQ(lines.size(), 4) << logBytes().constData();
    EXPECT_TRUE(lines.at(0).startsWith("0001|" STAMP "|Start|")) << lines.at(0).constData();
    EXPECT_EQ(lines.at(1), "0020|2024-03-05 08:15:04|12|erika;\r");
    EXPECT_EQ(lines.at(2), "0003|2024-03-05 08:15:04|IP: 127.0.0.1;\r");
}

// Written when its time comes, or at the run's end at the latest; once.
class DeferredStartEnd : public StartRecordTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeferredStartEnd, RecordAndAddressAreWrittenOnce)
{
    modLog::DeferStartRecord(QStringLiteral("Name"));
    clock().clock().advanceSecs(5);
    if (GetParam()) {
        modLog::WritePendingStartRecord();
        modLog::WritePendingStartRecord();
    }
    modLog::FinishStartRecord();
    modLog::WritePendingStartRecord();

    EXPECT_FALSE(modLog::StartRecordPending());
    EXPECT_TRUE(logBytes().startsWith("0001|" STAMP "|Start|Name, Ver: ")) << logBytes().constData();
    EXPECT_EQ(logBytes().count("0001|"), 1) << logBytes().constData();
    EXPECT_EQ(logBytes().count("0003|"), 1) << logBytes().constData();
}

INSTANTIATE_TEST_SUITE_P(WrittenBy, DeferredStartEnd, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "ItsTime" : "TheRunsEnd"); });

// A run that ends while the check still waits for its echo: the end record
// follows the start and the address, and no thread is left running.
TEST_F(StartRecordTest, Beside_QuickEnd_LogsStartAddressAndEndInThatOrder)
{
    SystemData.Add(QStringLiteral("http://192.0.2.1:81/fv"), 20);

    modLog::WriteStartRecordBeside(QString());
    modLog::WriteLog(2, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_FALSE(modLog::StartRecordPending());
    const QList<QByteArray> lines = logBytes().split('\n');
    ASSERT_EQ(lines.size(), 4) << logBytes().constData();
    EXPECT_TRUE(lines.at(0).startsWith("0001|" STAMP "|Start|")) << lines.at(0).constData();
    EXPECT_EQ(lines.at(1), "0003|" STAMP "|IP: 0.0.0.0;\r");
    EXPECT_EQ(lines.at(2), "0002|" STAMP "|End||" + run() + ";\r");
    EXPECT_TRUE(lines.at(3).isEmpty());
}

// Two programs may write one log at once: the id after a start's and an end's
// fields tells the viewer which end closes which start.
class RunIdStart : public StartRecordTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RunIdStart, StartAndEndCarryTheSameRunIdBehindTheirFields)
{
    if (GetParam()) {
        modLog::WriteStartRecordBeside(QStringLiteral("Name"));
        modLog::FinishStartRecord();
    } else {
        modLog::WriteLog(1, -1, -1, -1, -1, QStringLiteral("Name"), 0, 0, QString());
    }
    modLog::WriteLog(10, 0, 7, 0, 0, QString(), 0, 0, QString());
    modLog::WriteLog(2, -1, -1, -1, -1, QStringLiteral("Beendet"), 0, 0, QString());

    QList<QByteArray> starts, ends;
    for (QByteArray line : logBytes().split('\n')) {
        if (!line.endsWith(";\r"))
            continue;
        line.chop(2);
        const QList<QByteArray> fields = line.split('|');
        if (line.startsWith("0001|"))
            starts = fields;
        else if (line.startsWith("0002|"))
            ends = fields;
    }
    ASSERT_EQ(starts.size(), 5) << logBytes().constData();
    ASSERT_EQ(ends.size(), 5) << logBytes().constData();
    // The fields before it are those older programs write and read.
    EXPECT_EQ(starts.at(2), "Start");
    EXPECT_TRUE(starts.at(3).startsWith("Name, Ver: ")) << starts.at(3).constData();
    EXPECT_EQ(ends.at(2), "End");
    EXPECT_EQ(ends.at(3), "Beendet");
    const QByteArray id = starts.at(4);
    EXPECT_EQ(ends.at(4), id);
    EXPECT_EQ(id, modLog::RunId().toLatin1());
    // An opaque number that names nobody.
    EXPECT_EQ(id.size(), 16);
    EXPECT_EQ(QByteArray::fromHex(id).toHex(), id);
}

INSTANTIATE_TEST_SUITE_P(WrittenBy, RunIdStart, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Beside" : "Directly"); });

// The result the event loop delivers and a later wait do not write it twice.
TEST_F(StartRecordTest, Beside_ResultTakenByTheLoop_IsWrittenOnce)
{
    modLog::WriteStartRecordBeside(QString());
    QElapsedTimer timer;
    timer.start();
    while (modLog::StartRecordPending() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    modLog::FinishStartRecord();
    modLog::WriteLog(2, -1, -1, -1, -1, QString(), 0, 0, QString());

    EXPECT_EQ(logBytes().count("0003|"), 1) << logBytes().constData();
    EXPECT_TRUE(logBytes().endsWith("0003|" STAMP "|IP: 127.0.0.1;\r\n0002|" STAMP "|End||" + run() + ";\r\n"))
        << logBytes().constData();
}

TEST_F(StartRecordTest, Beside_NameLookupRunsOnTheCheckThread)
{
    SystemData.Add(QStringLiteral("http://localhost:%1/fv").arg(m_server.serverPort()), 20);
    modLog::WriteStartRecordBeside(QStringLiteral("Name"));
    modLog::FinishStartRecord();
    EXPECT_TRUE(logBytes().endsWith("|IP: 127.0.0.1;\r\n")) << logBytes().constData();
}

TEST_F(StartRecordTest, Beside_ServerThatDoesNotAnswer_DoesNotHoldTheCaller)
{
    // A documentation address: nothing answers there, the echo runs into its bound.
    SystemData.Add(QStringLiteral("http://192.0.2.1:81/fv"), 20);
    QElapsedTimer timer;
    timer.start();
    modLog::WriteStartRecordBeside(QString());
    const qint64 returnedAfter = timer.elapsed();
    modLog::FinishStartRecord();

    // Waiting for the echo would take its whole second; the record's own
    // line written on the way may take a moment on a busy machine.
    EXPECT_LT(returnedAfter, 1000);
    EXPECT_TRUE(logBytes().endsWith("|IP: 0.0.0.0;\r\n")) << logBytes().constData();
}

// A signal ends the run before the window showed: the kept start record is
// written and its check, still waiting for an echo, ends before the process
// does; the process's end does not wait for the check's thread and takes the
// network library away from under it otherwise.
TEST_F(StartRecordTest, SignalEndWhileTheKeptRecordsCheckWaits_EndsTheProcessCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SystemData.Add(QStringLiteral("http://192.0.2.1:81/fv"), 20);
    modLog::DeferStartRecord(QString());
    EXPECT_EXIT(
        {
            platform::RunThreads run;
            modMain::EndRunOnSignal(SIGTERM, run);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LogFixture, InTheUsersOwnDataFolderTheLogIsTheUsersAloneOlderLogsIncluded)
{
    const mode_t oldMask = ::umask(022);
    platform::Folders::setDataFolder(DataPath, false);
    const QString log = DataPath + QStringLiteral("/Fvl/Fvf.fvl");
    modLog::WriteLog(10, 0, 4711, 0, 0, QString(), 0, 0, QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    // A log an older version left readable is tightened by the next entry.
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
    modLog::WriteLog(10, 0, 4712, 0, 0, QString(), 0, 0, QString());
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_TRUE(logBytes().contains("4712"));
    ::umask(oldMask);
}

// Another member of a shared data folder's group puts something in the log's
// place. The program never writes through it, never changes its mode or
// group, never waits on it: the line is dropped and the run goes on, and
// once the log is a file again lines are written as before.
class PlantedLog : public LogFixture, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(PlantedLog, LeftAloneTheLineDroppedAndTheRunGoesOn)
{
    const fvtest::Planted kind = GetParam();
    platform::Folders::setDataFolder(DataPath, true);
    ::chmod(QFile::encodeName(DataPath).constData(), 02770);
    ::chmod(QFile::encodeName(DataPath + QStringLiteral("/Fvl")).constData(), 02770);
    const QString log = DataPath + QStringLiteral("/Fvl/Fvf.fvl");
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/.bashrc")));
    const QString dangling = path(QStringLiteral("home/neu"));
    ASSERT_TRUE(fvtest::plant(kind, log, victim.path, dangling));
    struct stat planted {};
    ASSERT_EQ(::lstat(QFile::encodeName(log).constData(), &planted), 0);

    EXPECT_TRUE(fvtest::finishesWithin(
        3000, [] { modLog::WriteLog(10, 0, 4711, 0, 0, QString(), 0, 0, QString()); }, log));

    EXPECT_EQ(victim.changes(), std::string());
    EXPECT_FALSE(QFileInfo::exists(dangling));
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(log).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(after.st_uid, planted.st_uid);
    EXPECT_EQ(after.st_gid, planted.st_gid);
    if (kind == fvtest::Planted::OtherUsersFile) {
        // The folder's shared log of another user: appended to, its mode and owner kept.
        EXPECT_TRUE(logBytes().startsWith("fremd\n"));
        EXPECT_TRUE(logBytes().contains("4711"));
    }

    // Once the log is a file again, the next entry is written.
    ::unlink(QFile::encodeName(log).constData());
    ::rmdir(QFile::encodeName(log).constData());
    modLog::WriteLog(10, 0, 4712, 0, 0, QString(), 0, 0, QString());
    EXPECT_TRUE(logBytes().contains("4712"));
    platform::Folders::setDataFolder(QString(), false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLog,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe, fvtest::Planted::Folder,
                                           fvtest::Planted::OtherUsersFile, fvtest::Planted::HardLinkToVictim),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

} // namespace

// The file may share a translation unit with others: its shorthands end here.
#undef STAMP

} // namespace mod_log_test
