// What reaching a file in the data folder costs now that the folder itself is
// walked from "/" by descriptor (a link on the way followed only where nobody
// but root and the user can have put it), against the system's own walk of
// the same path by name.
//
// The data folder lies six folders deep below the temp folder (the depth of
// "/home/<user>/.local/share/Quembrik/Ferrovant"), its store two below it;
// BM_OpenThroughOwnLink reaches it through a link the user put in a folder of
// the user's own. Each benchmark opens and closes the store; the counter
// "ratio" of BM_OpenRatio is the median, over rounds of 2,000 opens each, of
// the safe opener's time over the plain open's, timed in turn in every round
// so that a load that moves on a shared machine hits both sides.
#include "platform/Folders.h"
#include "platform/SafeFile.h"
#include "support/BenchmarkMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct DataFolder {
    QTemporaryDir root;
    QString data;
    QString store;
    QString throughLink;

    DataFolder()
    {
        data = root.filePath(QStringLiteral("home/anna/.local/share/Quembrik/Ferrovant"));
        store = data + QStringLiteral("/Fvs/Fvf.sym");
        QDir().mkpath(data + QStringLiteral("/Fvs"));
        QFile f(store);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        throughLink = root.filePath(QStringLiteral("daten"));
        QFile::link(data, throughLink);
        platform::Folders::setDataFolder(data, true);
    }
    ~DataFolder() { platform::Folders::setDataFolder(QString(), false); }
};

void safeOpen(const QString& path)
{
    const platform::SafeFile::Handle opened = platform::SafeFile::openExisting(path, QIODevice::ReadOnly);
    benchmark::DoNotOptimize(opened.fd());
}

void plainOpen(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(fd);
    if (fd >= 0)
        ::close(fd);
}

void BM_SafeOpenInTheDataFolder(benchmark::State& state)
{
    const DataFolder folder;
    for (auto _ : state)
        safeOpen(folder.store);
}

void BM_PlainOpenByName(benchmark::State& state)
{
    const DataFolder folder;
    const QByteArray name = QFile::encodeName(folder.store);
    for (auto _ : state)
        plainOpen(name);
}

void BM_OpenThroughOwnLink(benchmark::State& state)
{
    DataFolder folder;
    platform::Folders::setDataFolder(folder.throughLink, true);
    const QString store = folder.throughLink + QStringLiteral("/Fvs/Fvf.sym");
    for (auto _ : state)
        safeOpen(store);
}

void BM_OpenRatio(benchmark::State& state)
{
    const DataFolder folder;
    const QByteArray name = QFile::encodeName(folder.store);
    constexpr int kOpens = 2000;
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kOpens; ++i)
            safeOpen(folder.store);
        const qint64 safe = t.nsecsElapsed();
        t.restart();
        for (int i = 0; i < kOpens; ++i)
            plainOpen(name);
        const qint64 plain = t.nsecsElapsed();
        ratios.push_back(double(safe) / double(std::max<qint64>(plain, 1)));
        state.SetIterationTime(double(safe + plain) / 1e9);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(BM_SafeOpenInTheDataFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOpenByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenThroughOwnLink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
