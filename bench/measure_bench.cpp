// The measurement chains per point: ProcessAC and ProcessDC with the trace off, FormatDataRow of an AC
// point, and ProcessAC with the chain trace on (lines buffered in the trace list; no debug log file).
#include <benchmark/benchmark.h>

#include "common/clock.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/log_stamp.h"
#include "files/trace_list.h"
#include "measure/measurement_record.h"
#include "platform/ui_loop.h"

namespace {

// A coil set with its winding and chamber model and tau tables, so the AC chain evaluates every
// resistivity and table it can.
void InstallCalibration() {
  ui::MarkUiThread();
  CoilCal.Reset(false);
  CoilCal.Delay = 1.5e-4;
  CoilCal.AcDelay = 2.5e-6;
  CoilCal.DCMomentCalFactor = {1.05, -0.02};
  CoilCal.ACMomentCalFactor = {0.97, 0.01};
  CoilCal.Shrinkage = 2.0;
  CoilCal.ImageRatio = 1.2;
  CoilCal.Tp1 = 1.2e-5;
  CoilCal.TauCorrection = 6;
  CoilCal.AmplitudeCorrection.Parse("0,0.98,1,1,2,1.01,5,1.02");
  CoilCal.Tx1Table.Parse("10,1e-5,100,1.5e-5,300,2e-5");
  CoilCal.Tc1Table.Parse("10,1e-6,100,1.5e-6,300,2e-6");
  CoilCal.Tc2Table.Parse("10,-1e-6,100,-1.2e-6,300,-1.5e-6");
  ModCal.SystemGain = 1.02;
  ModCal.SystemRoll = 5000;
  ModCal.SystemDelay = 2e-6;
  DebugMode = 0;
}

TRzmMeasurement ACPoint() {
  TRzmMeasurement m;
  m.fMeasureSetup.fMeasureType = kMeasureAC;
  auto& d = m.fMeasureData;
  d.fACSignal = {3.1e-3, -4.2e-4};
  d.fACSignalStdDev = {2e-6, 3e-6};
  d.fACcalBB = {0.81, 0.12};
  d.fACActualFrequency = 1000;
  d.fACActualAmplitude = 3;
  d.fACActualDuration = 2;
  d.fField = 12345.6;
  d.fTemperature = 4.2;
  d.fZntaFields1[0] = 1234.5;
  d.fZntaFields2[0] = 1236.75;
  d.fZntaFields2[1] = 0x010204;
  d.fMinTemperature = 4.19;
  d.fMaxTemperature = 4.21;
  d.fReadings = 2000;
  d.fMaxPickupSignal = 0.012;
  d.fMaxCalibSignal = 0.034;
  d.fNullStatus = 2;
  d.fTrimRatio = 0.123456789;
  d.fTrimPhase = -12.3456789;
  for (int i = 1; i <= 16; ++i) m.fMappedFields[static_cast<size_t>(i)] = "290.142857142857";
  return m;
}

TRzmMeasurement DCPoint() {
  TRzmMeasurement m;
  auto& d = m.fMeasureData;
  d.fValid = true;
  d.fSignal = {2.5e-4, -1.2e-3};
  d.fSignalStd = {3e-6, 4e-6};
  d.fAmplitude = {1.9, 0.6};
  d.fFrequency = 40;
  d.fZntaFields1[2] = 10;
  d.fZntaFields2[2] = 12;
  d.fField = 10000;
  return m;
}

void BM_ProcessAC(benchmark::State& state) {
  InstallCalibration();
  TRzmMeasurement m = ACPoint();
  for (auto _ : state) {
    m.ProcessAC();
    benchmark::DoNotOptimize(m.fMeasureResults.fACMomentRI);
  }
}
BENCHMARK(BM_ProcessAC);

void BM_ProcessDC(benchmark::State& state) {
  InstallCalibration();
  TRzmMeasurement m = DCPoint();
  for (auto _ : state) {
    m.ProcessDC();
    benchmark::DoNotOptimize(m.fMeasureResults.fMomentRI);
  }
}
BENCHMARK(BM_ProcessDC);

void BM_FormatDataRow(benchmark::State& state) {
  InstallCalibration();
  TRzmMeasurement m = ACPoint();
  m.ProcessAC();
  std::string row;
  for (auto _ : state) {
    m.FormatDataRow(row);
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["bytes"] = static_cast<double>(row.size());
}
BENCHMARK(BM_FormatDataRow);

// The chain trace on: every step builds its text and stamps a trace line.
void BM_ProcessACTraced(benchmark::State& state) {
  InstallCalibration();
  SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
  SetCanTimeSource([] { return 12.345; });
  CreateTraceList();
  DebugMode = 1;
  TRzmMeasurement m = ACPoint();
  for (auto _ : state) {
    m.ProcessAC();
    benchmark::DoNotOptimize(m.fMeasureResults.fACMomentRI);
  }
  DebugMode = 0;
  FreeTraceList();
  SetLocalDateTimeSource({});
  SetCanTimeSource({});
}
BENCHMARK(BM_ProcessACTraced);

}  // namespace

BENCHMARK_MAIN();
