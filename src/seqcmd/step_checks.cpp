/*
 * Checks a command's fields against their allowed ranges and answers the first fault message, or
 * an empty string when every check passes. Each step_limits function builds a TFieldLimit (a
 * message format, a minimum and a maximum), many of them from calibration or global limits read at
 * the time of the call. LimitFault turns a value outside its limit into the formatted message. The
 * per-class functions chain their checks through TFirstFault, so the order of the checks decides
 * which message is reported. Both sweep classes share the excitation, count-or-increment and
 * AC-list checks.
 */
#include "seqcmd/step_checks.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "locate/locate_thread.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/sweep_support.h"

namespace {

// The most points a sweep's count may ask for.
constexpr double kStepChecksMaxSweepCount = 1000;

// Values in FormatG form with commas between them, for the messages about lists that are too long.
std::string JoinValues(const std::vector<double>& values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + FormatG(values[i]);
  return s;
}

// Runs the checks in order and keeps the first message.
class TFirstFault {
 public:
  // Later checks still run and build their limits, but they cannot replace a message that is
  // already stored.
  TFirstFault& Limit(const TFieldLimit& limit, double value) {
    if (Text.empty()) Text = LimitFault(limit, value);
    return *this;
  }
  TFirstFault& Add(const std::string& fault) {
    if (Text.empty()) Text = fault;
    return *this;
  }
  std::string Text;
};

// The excitation, centring intervals and what both sweeps share after their own fields (the count or
// increment, the wait, the repetitions) and their AC part.
std::string SweepExcitationFault(const TDCMeasureCmd& c, bool field) {
  using namespace step_limits;
  TFirstFault f;
  f.Limit(SweepAmplitude(field), c.Amplitude).Limit(SweepFrequency(field), c.Frequency);
  // This returns before the duration check because that limit divides by the frequency. For
  // example, a 40 Hz frequency allows up to 1000000 / 40 = 25000 s.
  if (!f.Text.empty()) return f.Text;
  return f.Limit(SweepDuration(field, c.Frequency), c.Duration)
      .Limit(SweepDeltaTime(), c.fDeltaTime)
      .Limit(SweepDeltaTemperature(), c.fDeltaTemperature)
      .Limit(SweepDeltaField(), c.fDeltaField)
      .Text;
}

std::string SweepCountFault(bool field, int32_t measureType, double countChecked, double count,
                            double increment, double span, double minIncrement, double maxIncrement) {
  // A continuous sweep has no count or increment.
  if (measureType == kLawContinuous) return "";
  // A CountChecked of 1 checks the point count; any other value checks the increment against the
  // span.
  if (countChecked == 1) return LimitFault(step_limits::SweepCount(field), count);
  return LimitFault(step_limits::SweepIncrement(field, span, minIncrement, maxIncrement), increment);
}

std::string SweepAcFault(const TDCMeasureCmd& c, bool field) {
  const auto list = [&](const std::vector<double>& values, bool amplitude) -> std::string {
    // An empty list is a fault only when runACMeasureCommand is 1; otherwise an empty list passes.
    if (values.empty() && c.runACMeasureCommand == 1)
      return amplitude ? "Amplitudes must be numeric values." : "Frequencies must be numeric values.";
    for (const double v : values)
      if (auto fault = SweepAcListValueFault(v, amplitude, field); !fault.empty()) return fault;
    return "";
  };
  TFirstFault f;
  f.Add(list(c.ScanAmplitudes, true)).Add(list(c.ScanFrequencies, false));
  // durationMode 0 checks only the time, 1 checks only the cycles, and any other value (for
  // example 2) checks both.
  if (c.ac_durationMode != 1) f.Limit(step_limits::SweepAcTime(field), c.ac_duration);
  if (c.ac_durationMode != 0) f.Limit(step_limits::SweepAcCycles(field), c.ac_cycles);
  return f.Text;
}

}  // namespace

bool WithinLimit(const TFieldLimit& limit, double value) {
  // NaN and infinity never pass, whatever the bounds. Both bounds are inclusive.
  return std::isfinite(value) && value >= limit.Min && value <= limit.Max;
}

std::string LimitMessage(const TFieldLimit& limit) {
  // The format takes two numbers, filled by the minimum and then the maximum.
  return Format(limit.Format, limit.Min, limit.Max);
}

std::string LimitFault(const TFieldLimit& limit, double value) {
  return WithinLimit(limit, value) ? std::string() : LimitMessage(limit);
}

namespace step_limits {

TFieldLimit Repetitions() {
  return {"Incorrect Repetition Count [%g to %g]", 1, 604800};
}
TFieldLimit ACDuration() {
  return {"Incorrect Duration [%g to %g sec]", 0.1, 86400};
}
TFieldLimit ACCycles(int32_t durationMode) {
  // Averaging by cycles (alone or with the time) needs at least one.
  return {"Incorrect cycle Count [%g to %g]", durationMode == 1 || durationMode == 2 ? 1.0 : 0.0, 864000000};
}
TFieldLimit ACTargetPhase() {
  return {"Invalid DR Target Frequency [%.2f to %.2f Deg.]", -360, 360};
}
TFieldLimit ACDeltaTime() {
  return {"Incorrect Time [%g to %g min]", 0, 86400};
}
TFieldLimit ACDeltaTemperature() {
  return {"Incorrect Temperature [%g to %g K]", 0, 400};
}
TFieldLimit ACDeltaField() {
  return {"Incorrect Field [%g to %g Oe]", 0, 160000};
}
TFieldLimit DCAmplitude() {
  // The bounds are read from MotorCal on each call, so a calibration change applies to the next
  // check.
  return {"Incorrect Amplitude [%g to %g mm]", MotorCal.MinAmplitude, MotorCal.MaxAmplitude};
}
TFieldLimit DCFrequency() {
  return {"Incorrect Frequency [%g to %g Hz]", MotorCal.MinFrequency, MotorCal.MaxFrequency};
}
TFieldLimit DCDuration() {
  return {"Incorrect Duration [%g to %g sec]", 0, 750};
}
TFieldLimit DCDeltaTime() {
  return {"Incorrect Time [%g to %g min]", 0, 86400};
}
TFieldLimit DCDeltaTemperature() {
  return {"Incorrect Temperature [%g to %g K]", 0, 10000};
}
TFieldLimit DCDeltaField() {
  return {"Incorrect Field [%g to %g Oe]", 0, 10000000};
}
TFieldLimit SweepAmplitude(bool field) {
  return {field ? "Incorrect Motor Amplitude [%g to %g mm]" : "Incorrect Amplitude [%g to %g mm]",
          MotorCal.MinAmplitude, MotorCal.MaxAmplitude};
}
TFieldLimit SweepFrequency(bool field) {
  return {field ? "Incorrect Motor Frequency [%g to %g Hz]" : "Incorrect Frequency [%g to %g Hz]",
          MotorCal.MinFrequency, MotorCal.MaxFrequency};
}
TFieldLimit SweepDuration(bool field, double frequency) {
  return {field ? "Incorrect Measure Duration [%g to %g sec] for Frequency"
                : "Incorrect Duration [%g to %g sec] for Frequency",
          0, 1000000 / frequency};
}
TFieldLimit SweepDeltaTime() {
  return {"Incorrect Delta Time [%g to %g min]", 0, 86400};
}
TFieldLimit SweepDeltaTemperature() {
  return {"Incorrect Delta Temperature [%g to %g K]", 0, 1000};
}
TFieldLimit SweepDeltaField() {
  return {"Incorrect Delta Field [%g to %g Oe]", 0, FieldLimitMax.load()};
}
TFieldLimit SweepCount(bool field) {
  return {std::string("Incorrect Number of ") + (field ? "Fields" : "Temperatures") + " [%g to %g]", 1,
          kStepChecksMaxSweepCount};
}
TFieldLimit SweepIncrement(bool field, double span, double minIncrement, double maxIncrement) {
  // An increment finer than the span allows would make more points than the sweep can hold. Rounded
  // up to a thousandth so the message shows a bound that itself passes.
  const double lo =
      std::max(minIncrement, std::ceil(std::fabs(span) / (kStepChecksMaxSweepCount - 1) * 1000) / 1000);
  return {field ? "Incorrect Field Increment [%g to %g Oe]" : "Incorrect Temperature Increment [%g to %g K]",
          lo, std::max(lo, maxIncrement)};
}
TFieldLimit SweepWaitTime() {
  return {"Incorrect Wait Time [%g to %g sec]", 0, 86400};
}
TFieldLimit SweepRepetitions() {
  return {"Incorrect Repetitions [%g to %g]", 0, 1000000};
}
TFieldLimit SweepAcTime(bool field) {
  return {"Incorrect Averaging Time [%g to %g secs]", 0.1, field ? 604800.0 : 86400.0};
}
TFieldLimit SweepAcCycles(bool field) {
  return {"Incorrect Averaging Cycles [%g to %g ]", field ? 10.0 : 1.0, 864000000};
}
TFieldLimit FieldHigh() {
  const double limit = FieldLimitMax.load();
  return {"Incorrect Maximum Field [%g to %g Oe]", -limit, limit};
}
TFieldLimit FieldLow(double high) {
  // The minimum field may not exceed the maximum field, which is checked before it.
  return {"Incorrect Minimum Field [%g to %g Oe]", -FieldLimitMax.load(), high};
}
TFieldLimit FieldStart(double low, double high) {
  // The starting field keeps 1 Oe from both ends, or half the span when that is below 2 Oe.
  const double margin = high - low < 2 ? (high - low) / 2 : 1;
  return {"Incorrect Starting Field [%g to %g Oe]", low + margin, high - margin};
}
TFieldLimit FieldRate() {
  return {"Incorrect Sweep Rate [%g to %g Oe/sec]", FieldRateMin.load(), FieldRateMax.load()};
}
TFieldLimit TemprStart() {
  return {"Incorrect Start Temperature [%3.1g to %g K]", TempLimitMin.load(), TempLimitMax.load()};
}
TFieldLimit TemprEnd() {
  return {"Incorrect End Temperature [%3.1g to %g K]", TempLimitMin.load(), TempLimitMax.load()};
}
TFieldLimit TemprRate() {
  return {"Incorrect Sweep Rate [%3.1g to %g K/min]", TempRateMin.load(), TempRateMax.load()};
}
TFieldLimit LocateAmplitude() {
  return {"Invalid Amplitude [%g to %g Oe]", ModCal.minAmplitude, ModCal.maxAmplitude};
}
TFieldLimit LocateFrequency() {
  return {"Invalid Frequency [%g to %g Hz]", ModCal.minFrequency, ModCal.maxFrequency};
}
TFieldLimit LocateLocation() {
  return {"Invalid Location [%g to %g mm]", MotorCal.MinPosition, MotorCal.MaxPosition};
}

}  // namespace step_limits

std::string DriveListValueFault(double value, bool amplitude) {
  const std::string what = amplitude ? "amplitude" : "frequency";
  const double lo = amplitude ? ModCal.minAmplitude : ModCal.minFrequency;
  const double hi = amplitude ? ModCal.maxAmplitude : ModCal.maxFrequency;
  // A non-finite value is reported with its own text before any range check.
  if (!std::isfinite(value))
    return "The drive " + what + " list contains an invalid number: " + FormatG(value);
  if (value < lo || value > hi)
    return Format("The drive " + what + " list has a value: %g, out of range [%g to %g Oe].", value, lo, hi);
  return "";
}

std::string DriveListFault(const std::vector<double>& values, bool amplitude) {
  // Unlike the sweep AC lists, an empty drive list is a fault whatever the other fields hold.
  if (values.empty())
    return std::string("The drive ") + (amplitude ? "amplitude" : "frequency") + " list is missing.";
  for (const double v : values)
    if (auto fault = DriveListValueFault(v, amplitude); !fault.empty()) return fault;
  return "";
}

std::string SweepAcListValueFault(double value, bool amplitude, bool field) {
  if (!std::isfinite(value))
    return amplitude ? "Amplitudes must be numeric values." : "Frequencies must be numeric values.";
  // For a field sweep, the frequency bounds are fixed at 0.1 to 10000 Hz instead of coming from
  // ModCal.
  const double lo = amplitude ? ModCal.minAmplitude : (field ? 0.1 : ModCal.minFrequency);
  const double hi = amplitude ? ModCal.maxAmplitude : (field ? 10000 : ModCal.maxFrequency);
  const char* fmt =
      amplitude ? (field ? "Incorrect Drive Amplitude [%g to %g mm]" : "Incorrect Amplitude [%g to %g Oe]")
                : "Incorrect Frequency [%g to %g Hz]";
  return value < lo || value > hi ? Format(fmt, lo, hi) : std::string();
}

std::string ACStepFault(const TACMeasureCmd& c) {
  using namespace step_limits;
  // A command with StartStop 1 passes without any check.
  if (c.StartStop == 1) return "";
  TFirstFault f;
  f.Add(DriveListFault(c.ScanAmplitudes, true)).Add(DriveListFault(c.ScanFrequencies, false));
  // MeasureType 0 allows at most one value in each list, and the message for it names continuous
  // measurements.
  if (c.MeasureType == 0) {
    if (c.ScanAmplitudes.size() > 1)
      f.Add("The amplitude list contains more than one amplitude.\r\n" + JoinValues(c.ScanAmplitudes) +
            "\r\nThis is not allowed for continuous measurements.");
    if (c.ScanFrequencies.size() > 1)
      f.Add("The frequency list contains more than one frequency.\r\n" + JoinValues(c.ScanFrequencies) +
            "\r\nThis is not allowed for continuous measurements.");
  }
  f.Limit(Repetitions(), c.Repetitions)
      .Limit(ACDuration(), c.ac_duration)
      .Limit(ACCycles(c.ac_durationMode), c.ac_cycles);
  // The target phase is checked only when ac_Nulling is 2.
  if (c.ac_Nulling == 2) f.Limit(ACTargetPhase(), c.ac_DrTargetPhase);
  return f.Limit(ACDeltaTime(), c.fDeltaTime)
      .Limit(ACDeltaTemperature(), c.fDeltaTemperature)
      .Limit(ACDeltaField(), c.fDeltaField)
      .Text;
}

std::string DCStepFault(const TDCMeasureCmd& c) {
  using namespace step_limits;
  if (c.StartStop == 1) return "";
  return TFirstFault()
      .Limit(DCAmplitude(), c.Amplitude)
      .Limit(DCFrequency(), c.Frequency)
      .Limit(Repetitions(), c.Repetitions)
      .Limit(DCDuration(), c.Duration)
      .Limit(DCDeltaTime(), c.fDeltaTime)
      .Limit(DCDeltaTemperature(), c.fDeltaTemperature)
      .Limit(DCDeltaField(), c.fDeltaField)
      .Text;
}

std::string FieldSweepStepFault(const THysteresisFieldCmd& c) {
  using namespace step_limits;
  TFirstFault f;
  f.Add(SweepExcitationFault(c, true))
      .Limit(FieldHigh(), c.HysHMax)
      .Limit(FieldLow(c.HysHMax), c.HysHMin)
      .Limit(FieldStart(c.HysHMin, c.HysHMax), c.HysHo);
  // For the law types from kLawSquare to kLawLogarithm, the field range must be symmetric, with
  // HysHMin + HysHMax equal to 0, as in -5000 and 5000.
  if (c.MeasureType >= kLawSquare && c.MeasureType <= kLawLogarithm && c.HysHMin + c.HysHMax != 0)
    f.Add("Asymetric Field Maximums for Non-linear Sampling");
  const double limit = FieldLimitMax.load();
  return f.Limit(FieldRate(), c.SweepRate)
      .Add(SweepCountFault(true, c.MeasureType, c.CountChecked, c.FieldCount, c.FieldIncrement,
                           c.HysHMax - c.HysHMin, FieldStepSize.load(), limit))
      .Limit(SweepWaitTime(), c.WaitTime)
      .Limit(SweepRepetitions(), c.Repetitions)
      .Add(SweepAcFault(c, true))
      .Text;
}

std::string TemprSweepStepFault(const THysteresisTemprCmd& c) {
  using namespace step_limits;
  return TFirstFault()
      .Add(SweepExcitationFault(c, false))
      .Limit(TemprStart(), c.StartTempr)
      .Limit(TemprEnd(), c.EndTempr)
      .Limit(TemprRate(), c.SweepRate)
      .Add(SweepCountFault(false, c.MeasureType, c.CountChecked, c.TemprCount, c.TemprIncrement,
                           c.EndTempr - c.StartTempr, kMinTemprIncrement, TempLimitMax.load()))
      .Limit(SweepWaitTime(), c.WaitTime)
      .Limit(SweepRepetitions(), c.Repetitions)
      .Add(SweepAcFault(c, false))
      .Text;
}

std::string LocateStepFault(const TLocateCmd& c) {
  using namespace step_limits;
  TFirstFault f;
  // Only the AC scan checks amplitude and frequency, and only the specify and move types check the
  // location; any other type passes.
  if (c.MeasureType == kLocateAcScan)
    f.Limit(LocateAmplitude(), c.Amplitude).Limit(LocateFrequency(), c.Frequency);
  if (c.MeasureType == kLocateSpecify || c.MeasureType == kLocateMove) f.Limit(LocateLocation(), c.Location);
  return f.Text;
}
