#include "can/rig/rig_forward_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "can/rig/rig_coil_response.h"

namespace {

constexpr double kTwoPiForward = 2.0 * std::numbers::pi;
constexpr std::complex<double> kI{0.0, 1.0};

std::complex<double> Delay(double tau, double f) {
  return std::polar(1.0, -kTwoPiForward * tau * f);
}

// The carriage's encoder reads the magnet; the sample rides on the armature, which below the
// mechanical resonance moves by the mass ratio less (held just below the resonance, where the
// spring-mass model diverges; at most 2 %).
double ArmatureShare(double f, const TRigInstrument& k) {
  if (!(f > 0)) return 1.0;
  double c = k.Resonance / f;
  if (c > 0.929 && c < 1.09) c = 0.929;
  const double e = -k.MassArmature / (k.MassArmature + k.MassMagnet) / (1.0 - c * c);
  return std::isfinite(e) ? 1.0 + std::clamp(e, -0.02, 0.02) : 1.0;
}

}  // namespace

const TRigInstrument& RigInstrument() {
  static const TRigInstrument instrument;
  return instrument;
}

std::complex<double> RigBoardResponse(double f, const TRigInstrument& k) {
  const double roll = k.SystemRoll > 0 ? k.SystemRoll : 1e8;
  const std::complex<double> correction =
      k.SystemGain / (1.0 + kI * (f / roll)) * std::polar(1.0, -kTwoPiForward * k.SystemDelay * f);
  return std::conj(1.0 / correction);
}

std::complex<double> RigDcSignal(double moment, const TRigSampleGeometry& g, const TRigInstrument& k) {
  const double f = g.Frequency;
  if (!(g.Amplitude > 0) || !(f > 0)) return {0, 0};
  // Where the sample sits in the coils' gradient: the first harmonic there over that at the centre.
  double position = 1.0;
  if (std::isfinite(g.Z)) {
    const double centre = RigCoilFactor(2, 0.0, g.Amplitude);
    position = centre != 0 ? RigCoilFactor(2, g.Z, g.Amplitude) / centre : 0.0;
  }
  // The induced voltage grows with the velocity (amplitude x frequency) and follows the motor's phase:
  // a lossless moment reads at 180 degrees minus the motor's phase, a lossy one turns from there.
  const std::complex<double> amplitude =
      std::polar(g.Amplitude * ArmatureShare(f, k), g.PhaseDeg * std::numbers::pi / 180);
  const std::complex<double> m = kI * (moment * position);
  const std::complex<double> coupled = m * amplitude * f / (Delay(k.DcDelay, f) * k.DcMomentCal);
  return -kI * std::conj(coupled) * RigBoardResponse(f, k);
}

TRigAcChannels RigAcChannels(std::complex<double> chi, double drive, double frequency, int polarity, double z,
                             double noise, const TRigInstrument& k) {
  const std::complex<double> board = RigBoardResponse(frequency, k);
  const std::complex<double> cal = k.CalCoilVoltsPerOeHz * drive * frequency * board;
  // The sample's signal against the calibration coil's: the coil set's susceptibility calibration
  // for a sample in the bottom coil, where the AC points put it; of the other sign in the top one,
  // nothing at the centre.
  const double bottom = RigCoilFactor(1, -0.5 * k.CoilCentreToCentre, 0);
  const double response = std::isfinite(z) && bottom != 0 ? RigCoilFactor(1, z, 0) / bottom : 1.0;
  const std::complex<double> sample =
      chi * cal * (response * noise) / (k.AcMomentCal * std::conj(Delay(k.AcDelay, frequency)));
  const double p = polarity < 0 ? -1.0 : 1.0;
  TRigAcChannels c;
  // The pick-up sees a little of the calibration coil; the calibration channel is wired against the
  // pick-up, so it carries the sample's signal with the other sign.
  c.Pickup = sample + p * k.CalCoilSensitivity * cal;
  c.Calibration = p * cal - (1.0 - k.CalCoilSensitivity) * sample;
  c.Reference = cal;
  return c;
}
