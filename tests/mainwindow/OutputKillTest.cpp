// Paid prints and PDF outputs of a program that is killed or ended by a
// signal while it outputs. The program runs as a child (this test program
// once more, with FV_OUTPUT_KILL_CHILD set); this process then reads its
// stores and records back from disk and runs the next start's resolution.
// Whatever the moment, copies held afterwards plus outputs that came out
// equal the copies before: no output without its copy, no copy without its
// output (but for the one documented case of a kill in the hand-off itself).
//
// FV_KILL_POINTS sets the random kill points per row (a few by default,
// 50 in the "kills" run), FV_KILL_SEED their seed (reported on every run).

#include "LastCopyRace.h"

#include "datastore/CopyBooking.h"
#include "datastore/OutputRecords.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "platform/ProgramSettings.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "support/CasePrinter.h"
#include "support/RunEndOnSignal.h"

#include <QDirIterator>
#include <QRandomGenerator>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace output_kill_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

constexpr qint32 kUser = 1001;
constexpr qint32 kForm = kOutputForm;
constexpr qint32 kCopiesBefore = 5;
const char* const kChildVariable = kOutputChildVariable;

/// What the child does: a print run of two paid prints, a paid PDF output,
/// or that print run ending by SIGKILL at a fixed point around the hand-off
/// of its first printout. (The children of the last-copy race are
/// LastCopyChild's.)
enum class Output {
    Print,
    Pdf,
    KillAfterHandOff,
    KillBeforeHandOff,
};

const char* modeName(Output o)
{
    switch (o) {
    case Output::Print: return "print";
    case Output::Pdf: return "pdf";
    case Output::KillAfterHandOff: return "after-hand-off";
    case Output::KillBeforeHandOff: return "before-hand-off";
    }
    return "";
}

// --- the child ------------------------------------------------------------------------------

class OutputChild final : public OutputFixture {
public:
    explicit OutputChild(QByteArray mode) : m_mode(std::move(mode)) {}

    void TestBody() override
    {
        platform::Termination::install();
        // What the run began beside it ends at the signal's end, as in the program.
        platform::RunThreads run;
        const fvtest::RunEndOnSignal ending(run);
        const QString printouts = path(QStringLiteral("ausdrucke"));
        QDir().mkpath(printouts);
        viewer::ViewerPrinting::setOutputFile(path(QStringLiteral("vorab.pdf")));
        writeDemo();
        FormCounterRecord r;
        r.FormID = kForm;
        r.FormName = QStringLiteral("Nr 101");
        r.PCCount = kCopiesBefore;
        r.TotalBought = kCopiesBefore;
        for (const UserRecord& user : Users()) {
            if (user.UserID == kUser) {
                UserRecord changed = user;
                changed.FormCounters.Items = {r};
                ASSERT_TRUE(modFileOperations::SaveUserData(changed, false));
            }
        }
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        ASSERT_NE(w, nullptr);
        int made = 0;
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&made, printouts] {
            ++made;
            viewer::ViewerPrinting::setOutputFile(printouts + QStringLiteral("/%1.pdf").arg(made, 3, 10, QLatin1Char('0')));
        });
        w->PrivatePublic(true);
        showTheForm(*w);

        const auto die = [] { ::raise(SIGKILL); };
        if (m_mode == modeName(Output::KillAfterHandOff)) {
            // Ahead of the window's own note of the printout handed over.
            QObject::disconnect(w->PDFqmb(), &QMBPdf::AcroPaidPrintsHanded, w, &mdfMain::PDFqmb_AcroPaidPrintsHanded);
            QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintsHanded, w, die);
            QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintsHanded, w, &mdfMain::PDFqmb_AcroPaidPrintsHanded);
        } else if (m_mode == modeName(Output::KillBeforeHandOff)) {
            // After every note made before the hand-off, before the printout goes.
            QObject::connect(w->PDFqmb(), &QMBPdf::AcroPaidPrintHanding, w, die);
        }

        const bool pdf = m_mode == modeName(Output::Pdf);
        // Two paid prints, one printout each.
        answerTheOutputWindow(pdf, path(QStringLiteral("ausgabe.pdf")), 1);
        std::printf("bereit %s\n%s\n", qPrintable(root()), qPrintable(DataPath));
        std::fflush(stdout);
        pdf ? w->msSavePDFAs_Click() : w->mDrucken_Click();
        std::puts("fertig");
        std::fflush(stdout);
        // Waits for its end as the running program does: a signal ends it
        // through the program's own handler.
        QCoreApplication::exec();
    }

private:
    QByteArray m_mode;
};

// Only the kill tests start this program as their child.
const bool kChildRegistered = [] {
    const QByteArray mode = qgetenv(kChildVariable);
    if (mode.isEmpty())
        return false;
    ::testing::RegisterTest("OutputKillChild", "RunsTheOutput", nullptr, nullptr, __FILE__, __LINE__,
                            [mode]() -> OutputFixture* {
                                if (OutputFixture* race = LastCopyChild::forMode(mode))
                                    return race;
                                return new OutputChild(mode);
                            });
    return true;
}();

// --- the checking side -------------------------------------------------------------------

/// The child's run as read back from disk after its end.
struct Aftermath {
    qint32 heldBeforeResolution = -1;
    qint32 recordsLeft = 0;
    qint32 held = -1;              ///< after the next start's resolution
    qint32 outputsMade = 0;        ///< complete printouts or the complete PDF output
    qint32 partialPrintouts = 0;   ///< printout files the print system did not finish
    qint32 recordsAfter = 0;
    QStringList damaged;
};

class OutputKillTest : public OutputFixture {
protected:
    struct Child {
        QString root;
        QString dataPath;
        qint64 readyToEndMs = -1; ///< from "bereit" to "fertig", when it got there
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    };

    /// Starts the child; kills it with `signal` `delayUs` after it reported
    /// ready (never when delayUs < 0: it is let finish and then ended by SIGKILL).
    Child runChild(Output output, int point, int signal, qint64 delayUs)
    {
        Child result;
        const QString tmp = path(QStringLiteral("kind-%1").arg(point));
        QDir().mkpath(tmp);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(modeName(output)));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OutputKillChild.*")});
        if (!child.waitForStarted(10000))
            return result;
        QByteArray seen;
        const auto waitFor = [&](const QByteArray& word, int ms) {
            QElapsedTimer t;
            t.start();
            while (!seen.contains(word) && t.elapsed() < ms && child.state() == QProcess::Running) {
                child.waitForReadyRead(20);
                seen += child.readAllStandardOutput();
            }
            seen += child.readAllStandardOutput();
            return seen.contains(word);
        };
        if (waitFor("bereit ", 60000) && waitFor("\n", 1000)) {
            const qsizetype at = seen.indexOf("bereit ");
            const QList<QByteArray> lines = seen.mid(at + 7).split('\n');
            QElapsedTimer ready;
            ready.start();
            if (delayUs >= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                ::kill(pid_t(child.processId()), signal);
            } else if (waitFor("fertig", 60000)) {
                result.readyToEndMs = ready.elapsed();
                ::kill(pid_t(child.processId()), SIGKILL);
            }
            if (lines.size() >= 2) {
                result.root = QString::fromLocal8Bit(lines.at(0));
                result.dataPath = QString::fromLocal8Bit(lines.at(1));
            }
        }
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        seen += child.readAllStandardOutput();
        if (seen.contains("fertig") && result.readyToEndMs < 0)
            result.readyToEndMs = 0;
        result.exitCode = child.exitCode();
        result.exitStatus = child.exitStatus();
        return result;
    }

    static qint32 ownCopies()
    {
        for (const UserRecord& u : Users())
            if (u.UserID == kUser)
                for (const FormCounterRecord& r : u.FormCounters.Items)
                    if (r.FormID == kForm)
                        return r.PCCount;
        return -1;
    }

    /// Reads the child's stores and records, resolves them as the next start
    /// does and reads the stores again.
    static Aftermath readBack(const Child& child, Output output)
    {
        Aftermath a;
        DataPath = child.dataPath;
        // This start has no window: a wait for a lock the killed child left
        // (the machine busy) has nothing to show, whatever an earlier test of
        // this program installed.
        StoreLock::setWaiting(nullptr);
        modFileOperations::LoadFormsData();
        modFileOperations::LoadUserData();
        a.heldBeforeResolution = ownCopies();
        a.recordsLeft = qint32(OutputRecords::Load().size());
        OutputRecords::ResolveLeftOver(&mdfMain::IsCompleteFlatPdf);
        modFileOperations::LoadFormsData();
        modFileOperations::LoadUserData();
        a.held = ownCopies();
        a.recordsAfter = qint32(OutputRecords::Load().size());
        if (output == Output::Pdf) {
            a.outputsMade = mdfMain::IsCompleteFlatPdf(child.root + QStringLiteral("/ausgabe.pdf")) ? 1 : 0;
        } else {
            const QDir printouts(child.root + QStringLiteral("/ausdrucke"));
            for (const QString& name : printouts.entryList({QStringLiteral("0*.pdf")}, QDir::Files, QDir::Name)) {
                if (mdfMain::IsCompleteFlatPdf(printouts.filePath(name)))
                    ++a.outputsMade;
                else
                    ++a.partialPrintouts;
            }
        }
        QDirIterator it(child.dataPath, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains(QStringLiteral(".beschaedigt")))
                a.damaged << file;
        }
        return a;
    }
};

// --- kills at a fixed point around the hand-off of a printout --------------------------------

struct HandOffCase {
    const char* name;
    Output output;
    qint32 printoutsMade;
    qint32 held;
};

const HandOffCase kHandOffCases[] = {
    // The print system has the printout; the window had no time to note it.
    {"KilledRightAfterThePrintSystemTookTheFirstPrintout", Output::KillAfterHandOff, 1, kCopiesBefore - 1},
    // Noted as being handed, never taken whole: nothing came out, nothing is booked.
    {"KilledBetweenTheNoteAndTheHandOff", Output::KillBeforeHandOff, 0, kCopiesBefore},
};

class KillAroundTheHandOff : public OutputKillTest, public ::testing::WithParamInterface<HandOffCase> {};

TEST_P(KillAroundTheHandOff, TheNextStartBooksThePrintoutOnTheWay)
{
    const HandOffCase& c = GetParam();
    const Child child = runChild(c.output, 0, SIGKILL, -1);
    ASSERT_FALSE(child.dataPath.isEmpty()) << "the child never got ready";
    EXPECT_EQ(child.exitStatus, QProcess::CrashExit);
    EXPECT_LT(child.readyToEndMs, 0) << "the run went to its end: the kill point was never reached";
    const Aftermath a = readBack(child, c.output);
    EXPECT_EQ(a.heldBeforeResolution, kCopiesBefore - 2) << "both paid prints were booked before the first went out";
    EXPECT_EQ(a.recordsLeft, 1);
    EXPECT_EQ(a.outputsMade, c.printoutsMade);
    EXPECT_EQ(a.held, c.held);
    EXPECT_EQ(a.recordsAfter, 0);
    EXPECT_TRUE(a.damaged.isEmpty()) << a.damaged.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, KillAroundTheHandOff, ::testing::ValuesIn(kHandOffCases), fvtest::CaseName {});

// --- two programs output the last copy at once ----------------------------------------------

struct LastCopyRace {
    const char* name;
    LastCopyOutput first;
    LastCopyOutput second;
};

const LastCopyRace kLastCopyRaces[] = {
    {"TwoPrints", LastCopyOutput::Print, LastCopyOutput::Print},
    {"TwoPdfOutputs", LastCopyOutput::Pdf, LastCopyOutput::Pdf},
    {"PrintAndPdfOutput", LastCopyOutput::Print, LastCopyOutput::Pdf},
};

class LastCopyTwice : public LastCopyRaceTest, public ::testing::WithParamInterface<LastCopyRace> {};

// Both programs read one copy left and start their output within one
// output's time: the copy is booked before anything goes out, so the second
// program's booking is refused and it outputs nothing. (bench_lastcopy runs
// the same round as often as asked.)
TEST_P(LastCopyTwice, OnlyOneOutputGoesOutAndItIsBooked)
{
    const LastCopyRace& c = GetParam();
    writeDemo();
    constexpr int kRounds = 2;
    int madeInAll = 0;
    for (int round = 0; round < kRounds; ++round) {
        const LastCopyRound r = raceRound(round, c.first, c.second);
        ASSERT_TRUE(r.fault.isEmpty()) << r.fault.toStdString();
        EXPECT_EQ(r.made, 1) << "round " << round;
        EXPECT_EQ(r.boxes, 1) << "the second program is told, round " << round;
        EXPECT_EQ(r.left, 0) << "round " << round;
        EXPECT_EQ(r.records, 0) << "round " << round;
        madeInAll += r.made;
    }
    EXPECT_EQ(madeInAll, kRounds) << "no output without its copy booked";
}

INSTANTIATE_TEST_SUITE_P(Outputs, LastCopyTwice, ::testing::ValuesIn(kLastCopyRaces), fvtest::CaseName {});

// --- kills at random moments ---------------------------------------------------------------

struct RandomKillCase {
    const char* name;
    Output output;
    int signal;
};

const RandomKillCase kRandomKillCases[] = {
    {"TwoPaidPrintsSigkill", Output::Print, SIGKILL},
    {"TwoPaidPrintsSigterm", Output::Print, SIGTERM},
    {"PdfOutputSigkill", Output::Pdf, SIGKILL},
    {"PdfOutputSigterm", Output::Pdf, SIGTERM},
};

class KillAtRandomMoments : public OutputKillTest, public ::testing::WithParamInterface<RandomKillCase> {};

TEST_P(KillAtRandomMoments, NoCopyIsLostOrInvented)
{
    const RandomKillCase& c = GetParam();
    const int points = qEnvironmentVariableIsSet("FV_KILL_POINTS") ? qEnvironmentVariableIntValue("FV_KILL_POINTS") : 4;
    const quint32 seed = qEnvironmentVariableIsSet("FV_KILL_SEED") ? qgetenv("FV_KILL_SEED").toUInt()
                                                                   : QRandomGenerator::system()->generate();
    RecordProperty("seed", std::to_string(seed));
    std::printf("FV_KILL_SEED=%u FV_KILL_POINTS=%d\n", seed, points);

    // An output let run to its end: how long the kill points spread over,
    // and the rule for an output that was not disturbed.
    const Child whole = runChild(c.output, 0, c.signal, -1);
    ASSERT_GE(whole.readyToEndMs, 0) << "the undisturbed run never ended";
    const Aftermath done = readBack(whole, c.output);
    ASSERT_EQ(done.outputsMade, c.output == Output::Pdf ? 1 : 2);
    ASSERT_EQ(done.held, kCopiesBefore - done.outputsMade);
    // A little past the end too: a kill after the booking changes nothing.
    const qint64 spreadUs = std::max<qint64>(1000, whole.readyToEndMs * 1100);

    QRandomGenerator rng(seed);
    int lostInHandOff = 0;
    int booked = 0;
    for (int point = 1; point <= points; ++point) {
        const qint64 delayUs = qint64(rng.bounded(quint32(spreadUs)));
        const Child child = runChild(c.output, point, c.signal, delayUs);
        SCOPED_TRACE(testing::Message() << "point " << point << ", " << delayUs << " µs, FV_KILL_SEED=" << seed);
        ASSERT_FALSE(child.dataPath.isEmpty()) << "the child never got ready";
        if (c.signal == SIGTERM) {
            // Ended through the program's own handler, not by the signal.
            EXPECT_EQ(child.exitStatus, QProcess::NormalExit);
            EXPECT_EQ(child.exitCode, 0);
        }
        const Aftermath a = readBack(child, c.output);
        EXPECT_TRUE(a.damaged.isEmpty()) << a.damaged.join(QLatin1Char(' ')).toStdString();
        EXPECT_LE(a.heldBeforeResolution, kCopiesBefore);
        EXPECT_EQ(a.recordsAfter, 0) << "every record left is resolved at the next start";
        const qint32 used = kCopiesBefore - a.held;
        booked += used;
        EXPECT_GE(used, a.outputsMade) << "an output came out without its copy booked";
        // A kill inside the hand-off of a printout leaves the printout
        // unfinished but noted as on its way: that one print is the user's loss.
        if (used > a.outputsMade && a.partialPrintouts > 0 && used == a.outputsMade + 1) {
            ++lostInHandOff;
            continue;
        }
        EXPECT_EQ(used, a.outputsMade) << "a copy was booked without its output";
    }
    std::printf("%d Abbruchpunkte, %d Exemplare gebucht, %d davon in der Übergabe an das Drucksystem verloren\n",
                points, booked, lostInHandOff);
}

INSTANTIATE_TEST_SUITE_P(Outputs, KillAtRandomMoments, ::testing::ValuesIn(kRandomKillCases), fvtest::CaseName {});

} // namespace

} // namespace output_kill_test
