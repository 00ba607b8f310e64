// The centring scan's fit over a full scan buffer: 1024 points, coarse and fine grid over the coil's
// ideal response (about 3000 candidate centres in the fine pass).
#include <benchmark/benchmark.h>

#include <vector>

#include "config/coil_config.h"
#include "locate/scan_fit.h"
#include "lockin/coil_model.h"

namespace {

void BM_FitScanCenter1024(benchmark::State& state) {
  CoilCal = TCoilCalibration{};
  LoadIdealWaveforms(CoilCal);
  const int32_t kind = static_cast<int32_t>(state.range(0));
  std::vector<double> x(1024), y0(1024);
  for (size_t k = 0; k < x.size(); ++k) {
    x[k] = 45.0 * static_cast<double>(k) / 1023.0;
    y0[k] = 2e-4 * SimulateSignal(kind == 2 ? 1 : 2, x[k] - 21.37) + 1e-6;
  }
  for (auto _ : state) {
    std::vector<double> y = y0;
    const TScanFit fit = FitScanCenter(x, kind, y, 5.0, {});
    benchmark::DoNotOptimize(fit.Center);
  }
}
BENCHMARK(BM_FitScanCenter1024)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
