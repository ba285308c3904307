// Two programs of one data folder print or save as PDF its last paid copy
// at the same moment, round after round, each output taking a second: the
// round of the kill tests' LastCopyTwice (tests/mainwindow/LastCopyRace.h),
// as often as asked. Every round counts the outputs that came out against the
// copies booked; the program ends with 1 on any output without its copy booked
// or any copy booked without its output, on a round that did not run, or on a
// record left behind.
//
//   bench_lastcopy [--runden N] [--art druck|pdf|druck-pdf|alle]
//
// N rounds (200 unless given); "alle" (the default) takes the three pairs in
// turn. The children are this program once more, with FV_OUTPUT_KILL_CHILD set.

#include "mainwindow/LastCopyRace.h"

#include "platform/RunObjects.h"
#include "platform/WiringFaults.h"
#include "platform/ui/DesktopSettings.h"

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using fvtest::LastCopyOutput;

struct Pair {
    const char* name;
    LastCopyOutput first;
    LastCopyOutput second;
};

const Pair kPairs[] = {
    {"druck", LastCopyOutput::Print, LastCopyOutput::Print},
    {"pdf", LastCopyOutput::Pdf, LastCopyOutput::Pdf},
    {"druck-pdf", LastCopyOutput::Print, LastCopyOutput::Pdf},
};

struct Tally {
    int rounds = 0;
    int made = 0;
    int booked = 0;
    int unbooked = 0;
    int lost = 0;
    int faults = 0;
    int recordsLeft = 0;
    int untold = 0; ///< rounds whose refused program showed no box
};

class LastCopySoak final : public fvtest::LastCopyRaceTest {
public:
    LastCopySoak(int rounds, std::vector<Pair> pairs)
        : m_rounds(rounds)
        , m_pairs(std::move(pairs))
    {
    }

    void TestBody() override
    {
        writeDemo();
        QElapsedTimer took;
        took.start();
        for (int round = 0; round < m_rounds; ++round) {
            const Pair& p = m_pairs.at(size_t(round) % m_pairs.size());
            const fvtest::LastCopyRound r = raceRound(round, p.first, p.second);
            ++m_tally.rounds;
            if (!r.fault.isEmpty() || r.left < 0) {
                ++m_tally.faults;
                std::printf("Runde %d (%s): %s\n", round + 1, p.name, qPrintable(r.fault));
                continue;
            }
            m_tally.made += r.made;
            m_tally.booked += 1 - r.left;
            m_tally.unbooked += r.unbooked();
            m_tally.lost += r.lost();
            m_tally.recordsLeft += r.records;
            if (r.made == 1 && r.boxes < 1)
                ++m_tally.untold;
            if (r.unbooked() || r.lost() || r.records)
                std::printf("Runde %d (%s): %d Ausgaben, %d Exemplare gebucht, %d Einträge übrig\n", round + 1,
                            p.name, r.made, 1 - r.left, r.records);
            // Every round cleans up after itself: the children's folders grow otherwise.
            QDir(path(QStringLiteral("kind-%1-0").arg(round))).removeRecursively();
            QDir(path(QStringLiteral("kind-%1-1").arg(round))).removeRecursively();
            std::fflush(stdout);
        }
        std::printf("%d Runden in %lld s: %d Ausgaben, %d Exemplare gebucht, %d ohne Buchung, %d Exemplare "
                    "verloren, %d Runden ohne Ergebnis, %d Einträge übrig, %d Runden ohne Hinweis\n",
                    m_tally.rounds, took.elapsed() / 1000, m_tally.made, m_tally.booked, m_tally.unbooked,
                    m_tally.lost, m_tally.faults, m_tally.recordsLeft, m_tally.untold);
        EXPECT_EQ(m_tally.unbooked, 0);
        EXPECT_EQ(m_tally.lost, 0);
        EXPECT_EQ(m_tally.faults, 0);
        EXPECT_EQ(m_tally.recordsLeft, 0);
        EXPECT_EQ(m_tally.untold, 0);
    }

private:
    int m_rounds;
    std::vector<Pair> m_pairs;
    Tally m_tally;
};

int usage()
{
    std::fprintf(stderr, "Aufruf: bench_lastcopy [--runden N] [--art druck|pdf|druck-pdf|alle]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    // As the tests' main: headless, the program's locale and desktop, no keyring.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::settleLocale();
    QApplication app(argc, argv);
    platform::settleDesktop();
    fvtest::MemoryCredentials keyring;
    platform::WiringFaults::setHandler([](const char* name) { ADD_FAILURE() << "not wired: " << name; });
    ::testing::InitGoogleTest(&argc, argv);

    const QByteArray mode = qgetenv(fvtest::kOutputChildVariable);
    if (!mode.isEmpty()) {
        if (mode != fvtest::lastCopyMode(LastCopyOutput::Print) && mode != fvtest::lastCopyMode(LastCopyOutput::Pdf))
            return usage();
        ::testing::RegisterTest("OutputKillChild", "RunsTheOutput", nullptr, nullptr, __FILE__, __LINE__,
                                [mode]() -> fvtest::OutputFixture* { return fvtest::LastCopyChild::forMode(mode); });
        return RUN_ALL_TESTS();
    }

    int rounds = 200;
    std::vector<Pair> pairs(std::begin(kPairs), std::end(kPairs));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runden") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--art") == 0 && i + 1 < argc) {
            const QByteArray wanted = argv[++i];
            if (wanted != "alle") {
                pairs.clear();
                for (const Pair& p : kPairs)
                    if (wanted == p.name)
                        pairs.push_back(p);
                if (pairs.empty())
                    return usage();
            }
        } else {
            return usage();
        }
    }
    if (rounds < 1)
        return usage();
    ::testing::RegisterTest("LastCopySoak", "Rounds", nullptr, nullptr, __FILE__, __LINE__,
                            [rounds, pairs]() -> fvtest::OutputFixture* { return new LastCopySoak(rounds, pairs); });
    return RUN_ALL_TESTS();
}
