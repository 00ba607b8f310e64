// The coil model's ideal profiles: built once at every coil file load, so their cost is part of the
// module's (re)initialisation.
#include <benchmark/benchmark.h>

#include "config/coil_config.h"
#include "lockin/coil_model.h"

namespace {

void BM_LoadIdealWaveforms(benchmark::State& state) {
  TCoilCalibration coil;
  for (auto _ : state) {
    LoadIdealWaveforms(coil);
    benchmark::DoNotOptimize(coil.ScanTableDC.P[82].Y);
  }
}
BENCHMARK(BM_LoadIdealWaveforms)->Unit(benchmark::kMillisecond);

void BM_CoilResponse(benchmark::State& state) {
  double z = -40;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CoilResponse(z));
    z = z >= 40 ? -40 : z + 0.5;
  }
}
BENCHMARK(BM_CoilResponse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
