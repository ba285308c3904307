// Time of the two inputs whose size someone else decides, up to 200,000:
// the server's configuration text (lines) and the keyed collection (records
// added, then each found by its key in another case).
// Goal: linear, twice the input takes at most 2.2 times as long. The
// *_Doubling benchmarks time n and 2n alternately in the same run, so that a
// load that moves on a shared machine hits both sides; their counter "ratio"
// is the fastest time(2n) over the fastest time(n), the fastest run being the
// one least disturbed by the other work on the machine.
#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RunObjects.h"

#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QString serverText(qint64 lines)
{
    QString text;
    text.reserve(lines * 40);
    for (qint64 i = 0; i < lines; ++i) {
        text += QStringLiteral("<Eintrag%1=https://h.example/%1\\nx>;%2\r\n").arg(i).arg(1000 + i % 5000);
        if (i % 10 == 0)
            text += QStringLiteral("; comment line\r\n");
    }
    return text;
}

void parseOnce(const QString& text)
{
    modFileOperationsPart2::ParseServerSettings(text);
    benchmark::DoNotOptimize(modFileOperationsPart2::ServerSettings().size());
    modFileOperationsPart2::ParseServerSettings(QString());
}

std::vector<QString> keys(qint64 records, bool upper)
{
    std::vector<QString> out;
    out.reserve(size_t(records));
    for (qint64 i = 0; i < records; ++i) {
        const QString key = QStringLiteral("Schlüssel-%1").arg(i);
        out.push_back(upper ? key.toUpper() : key);
    }
    return out;
}

void fillAndFind(const std::vector<QString>& stored, const std::vector<QString>& looked)
{
    clsDataCollection c;
    for (size_t i = 0; i < stored.size(); ++i)
        c.Add(qint32(i), stored[i]);
    qint64 sum = 0;
    for (const QString& key : looked)
        sum += c.Item(key, true).toInt();
    benchmark::DoNotOptimize(sum);
}

void ParseServerSettings(benchmark::State& state)
{
    const QString text = serverText(state.range(0));
    for (auto _ : state)
        parseOnce(text);
    state.SetComplexityN(state.range(0));
}

void DataCollectionAddItem(benchmark::State& state)
{
    const auto stored = keys(state.range(0), false);
    const auto looked = keys(state.range(0), true);
    for (auto _ : state)
        fillAndFind(stored, looked);
    state.SetComplexityN(state.range(0));
}

template <typename Prepare, typename Run>
void doubling(benchmark::State& state, Prepare prepare, Run run)
{
    const qint64 n = state.range(0);
    const auto small = prepare(n);
    const auto large = prepare(2 * n);
    qint64 bestSmall = std::numeric_limits<qint64>::max();
    qint64 bestLarge = std::numeric_limits<qint64>::max();
    bool smallFirst = true;
    for (auto _ : state) {
        // Alternating the order keeps what one run leaves behind (a warm cache,
        // memory still held) from favouring one side.
        auto timed = [&](const auto& input) {
            QElapsedTimer t;
            t.start();
            run(input);
            return t.nsecsElapsed();
        };
        qint64 smallNs = 0, largeNs = 0;
        if (smallFirst) {
            smallNs = timed(small);
            largeNs = timed(large);
        } else {
            largeNs = timed(large);
            smallNs = timed(small);
        }
        smallFirst = !smallFirst;
        bestSmall = std::min(bestSmall, smallNs);
        bestLarge = std::min(bestLarge, largeNs);
        state.SetIterationTime(double(smallNs + largeNs) / 1e9);
    }
    state.counters["ratio"] = double(bestLarge) / double(std::max<qint64>(bestSmall, 1));
}

void ParseServerSettings_Doubling(benchmark::State& state)
{
    doubling(state, [](qint64 n) { return serverText(n); }, [](const QString& text) { parseOnce(text); });
}

void DataCollectionAddItem_Doubling(benchmark::State& state)
{
    doubling(
        state, [](qint64 n) { return std::make_pair(keys(n, false), keys(n, true)); },
        [](const auto& k) { fillAndFind(k.first, k.second); });
}

} // namespace

BENCHMARK(ParseServerSettings)
    ->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(DataCollectionAddItem)
    ->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(ParseServerSettings_Doubling)->Arg(100000)->Iterations(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DataCollectionAddItem_Doubling)->Arg(100000)->Iterations(16)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    // Freed memory stays with the process: without this, whether a run gets
    // its memory back from the allocator or fresh from the kernel depends on
    // the size (the allocator's mmap threshold), and the page faults of the
    // second kind would be timed as the collection's work.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
