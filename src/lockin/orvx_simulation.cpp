// The simulated measurement module: readings from the coil model and a sample model.
#include "lockin/orvx_simulation.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

#include "bus/can_link.h"
#include "common/unset.h"
#include "config/coil_config.h"
#include "config/motor_config.h"
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "option/platform_access.h"

namespace {

// Fixed phase of the simulated pick-up signal, chosen by measure type.
constexpr double kPhaseDc = 85.0;   // degrees
constexpr double kPhaseAc = -90.1;  // degrees
constexpr int kSamples = 20;
// Indexed by the point type, 0 to 7; index 0 leaves channel 1 as it is and sets channel 2 to zero.
constexpr double kCh1Factor[8] = {1.0, 1.2, -0.8, 1.2, 0.2, 0.2, 1.2, 0.2};
constexpr double kCh2Factor[8] = {0.0, 3.2, 1.2, 3.2, 2.2, 2.2, -0.8, -1.8};

// The lock guards both the test override and the generator; the fixed seed makes every run draw
// the same sequence.
std::mutex gRandomLock;
std::function<double()> gRandomSource;
std::mt19937_64 gGenerator{0x5eed};

}  // namespace

void SetSimulationRandom(std::function<double()> source) {
  std::lock_guard lk(gRandomLock);
  gRandomSource = std::move(source);
}

double SimulationRandom() {
  std::lock_guard lk(gRandomLock);
  // A source set by SetSimulationRandom takes precedence over the generator.
  if (gRandomSource) return gRandomSource();
  return std::uniform_real_distribution<double>(0.0, 1.0)(gGenerator);
}

TSimulatedSignal ComputeSimulatedSignal(const TSimulationInputs& in) {
  const bool ac = in.MeasureType == 1;
  const int32_t pt = (in.PointType >= 1 && in.PointType <= 7) ? in.PointType : 0;
  const double phi = (ac ? kPhaseAc : kPhaseDc) * std::numbers::pi / 180.0;
  // A non-positive temperature counts as 300 K, and fields below 100 Oe in size count as 100 Oe.
  const double t = in.Temperature > 0 ? in.Temperature : 300.0;
  const double h = std::max(std::fabs(in.Field), 100.0);
  // Worked example at 1000 Oe and 300 K: m1 = 0.1 * (3330.2 - 2500) / 2000 = 0.0415 and m2 = 1.09
  // * 17.32 * 0.0313 = 0.591, so s = 0.1 * 0.0415 * 0.591, about 0.00245 V.
  const double m1 = 0.1 * (std::sqrt(4.84 * h * h + 6250000.0) - 2500.0) / (2 * h);
  const double m2 = 1.09 * std::sqrt(t) * std::exp(-0.2 * std::sqrt(t));
  double s = 0.1 * m1 * m2;
  // AC scales by drive / 250 (250 Oe keeps s); the sign follows the field's sign.
  if (ac) s = s * in.Drive / 250.0;
  if (in.Field < 0) s = -s;
  s *= in.PositionFactor;
  // Gains below 1 count as 1; a gain of 10 gives a noise fraction of 0.0001.
  const double noise = 0.001 / std::max(in.Gain, 1);
  double sumI = 0, sumQ = 0, sumI2 = 0, sumQ2 = 0;
  // Every sample uses the same Rho, so the spread comes out zero apart from rounding; fabs keeps a
  // slightly negative rounding result out of sqrt.
  for (int k = 0; k < kSamples; ++k) {
    const double a = ((in.Rho - 0.5) * noise + 1) * s;
    const double i = a * std::cos(phi), q = a * std::sin(phi);
    sumI += i;
    sumQ += q;
    sumI2 += i * i;
    sumQ2 += q * q;
  }
  TSimulatedSignal out;
  out.I1 = sumI / kSamples;
  out.Q1 = sumQ / kSamples;
  out.SdI = std::sqrt(std::fabs(sumI2 / kSamples - out.I1 * out.I1));
  out.SdQ = std::sqrt(std::fabs(sumQ2 / kSamples - out.Q1 * out.Q1));
  if (ac) {
    out.I2 = out.I1 * kCh2Factor[pt];
    out.Q2 = out.Q1 * kCh2Factor[pt];
    out.I1 *= kCh1Factor[pt];
    out.Q1 *= kCh1Factor[pt];
  }
  return out;
}

// The caller passes the measure type, point type and drive in measureStatus, measureTimer and
// InPhaseVoltage; they are read first and then replaced by the results. A closed bus returns 6.
int32_t TORVXModule::SimulateMeasurement(TORVXDataBlock& tResults) {
  if (!BusOpen()) return 6;
  TSimulationInputs in;
  in.MeasureType = tResults.measureStatus;
  in.PointType = tResults.measureTimer;
  in.Drive = tResults.InPhaseVoltage;
  double t = UnsetValue, h = UnsetValue;
  int32_t status = 0;
  GetPlatformTemperature(t, status);
  GetPlatformField(h, status);
  in.Temperature = IsUnset(t) || !(t > 0) ? 300.0 : t;
  in.Field = IsUnset(h) ? 0.0 : h;
  // While a scan runs, the inputs are fixed at 300 K and 10 Oe.
  if (ScanInProgress.load()) {
    in.Temperature = 300;
    in.Field = 10;
  }
  // The status of this gain read is the function's result; the simulated gain comes from the state
  // below.
  const int32_t st = ReadGain(tResults.measureGain);
  double g = 0;
  GetSimState(orvx_param::kGain, g);
  // A gain never written (a start that fell back to simulation) counts as 1, not as zero noise scale.
  in.Gain = std::max(1, static_cast<int32_t>(std::trunc(g)));
  const double scan = SimScanPosition.load();
  // Without a sample offset the position is taken relative to 25 minus the centre position; with
  // one, relative to the motor minimum less the offset from the coil centre.
  if (scan != kNoSimScan) {
    const double offset = CoilCal.SampleOffset;
    const double z = IsUnset(offset) ? scan - (25 - CenterPosition.load())
                                     : scan - (MotorCal.MinPosition - (offset - CoilCal.CoilCenter));
    in.PositionFactor = SimulateSignal(in.MeasureType, z);
  }
  in.Rho = SimulationRandom();
  const TSimulatedSignal sig = ComputeSimulatedSignal(in);
  double samples = 0;
  GetSimState(orvx_param::kMeasureCount, samples);
  tResults.resultSequenceNum = SimResultCounter.load();
  tResults.numSamples = static_cast<int32_t>(std::trunc(samples));
  tResults.measureTimer = 0;
  tResults.measureGain = in.Gain;
  tResults.measureStatus = GetMeasureStatus();
  tResults.InPhaseVoltage = static_cast<float>(sig.I1);
  tResults.QuadVoltage = static_cast<float>(sig.Q1);
  tResults.InPhaseStdDev = static_cast<float>(sig.SdI);
  tResults.QuadStdDev = static_cast<float>(sig.SdQ);
  tResults.InPhaseVoltageCh2 = static_cast<float>(sig.I2);
  tResults.QuadVoltageCh2 = static_cast<float>(sig.Q2);
  tResults.InPhaseStdDevCh2 = 0;
  tResults.QuadStdDevCh2 = 0;
  return st;
}
