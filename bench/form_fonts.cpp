// Preparing a form whose fields' own resources all name one composite font
// with a ToUnicode map of megabytes: the time should grow with the number
// of fields as the file does, not with fields times the map.
#include "support/BenchmarkMain.h"
#include "support/SharedFontForm.h"
#include "viewer/QpdfForms.h"

#include <benchmark/benchmark.h>

namespace {

// range(0): fields; the map holds 280,000 mappings (some 3.9 MB), as a form
// met in the wild.
void BM_PrepareSharedFont(benchmark::State& state)
{
    const QByteArray pdf = fvtest::sharedFontForm(static_cast<int>(state.range(0)), 280000);
    for (auto _ : state) {
        const viewer::QpdfForms::Prepared prepared = viewer::QpdfForms::prepare(pdf);
        benchmark::DoNotOptimize(prepared.bytes.data());
    }
    state.counters["fields"] = static_cast<double>(state.range(0));
    state.counters["MB"] = static_cast<double>(pdf.size()) / 1e6;
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_PrepareSharedFont)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();

int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
