// The start's sweeps of the folders other users may fill (left temporaries,
// silent heartbeats, old settlement notes, killed runs' folders in the temp
// folder), on a data folder whose notes' or heartbeats' folder another user
// of its group filled with 200,000 young empty files, against the same data
// folder without them. Every run of the sweeps is one start's: the files are
// young, so each start looks at its share of them and leaves them there.
//
//   bench_sweeps [--benchmark_filter=...]

#include "datastore/ProcessOwner.h"
#include "datastore/ProgramState.h"
#include "datastore/SettlementNotes.h"
#include "datastore/clsFVF.h"
#include "startup/modGen.h"
#include "support/BenchStart.h"
#include "support/BenchmarkMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFilled = 200000;

const char* const kFolders[] = {"Abgeschlossen", "Programme"};

// A data folder of its own for each case: the filled folder (or none) and
// the user's own settings, where the sweeps keep their places.
class DataFolder {
public:
    DataFolder(int filledFolder, int files)
    {
        const QString root = m_dir.path();
        for (const char* sub : {"config", "tmp", "daten/Fvs/Abgeschlossen", "daten/Fvs/Programme", "daten/Formulare"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
        DataPath = root + QStringLiteral("/daten");
        fvtest::bench::fillWithEmptyFiles(DataPath + QStringLiteral("/Fvs/") + QLatin1String(kFolders[filledFolder]),
                                          files);
    }

private:
    QTemporaryDir m_dir;
};

void startSweeps()
{
    benchmark::DoNotOptimize(RemoveStaleRunFolders());
    benchmark::DoNotOptimize(modGen::RemoveStaleTemporaries());
    benchmark::DoNotOptimize(SettlementNotes::RemoveOld());
}

// Args: the filled folder (0 the notes', 1 the heartbeats'), how many files.
void BM_StartSweeps(benchmark::State& state)
{
    const DataFolder data(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        startSweeps();
    state.SetLabel(std::string(kFolders[state.range(0)]) + " " + std::to_string(state.range(1)) + " Dateien");
}

BENCHMARK(BM_StartSweeps)
    ->Args({0, 0})
    ->Args({0, kFilled})
    ->Args({1, 0})
    ->Args({1, kFilled})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
