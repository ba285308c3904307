#pragma once

#include "platform/RunObjects.h"

#include <benchmark/benchmark.h>

namespace fvtest {

/// What a benchmark program's main() does: the run's owner first, as the
/// program's own main() makes one, then the benchmarks asked for.
inline int runBenchmarks(int argc, char** argv)
{
    platform::RunObjects objects;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace fvtest
