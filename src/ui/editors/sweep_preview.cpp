/*
 * Reads a sweep window's texts into that window's own field or temperature command, then builds a
 * preview from the command. The read functions go step by step and stop at the first failing step,
 * leaving its text in the error. The preview functions then take the point list from the command
 * itself through FillPoints, count the data lines with LinesText and estimate the run time with
 * FieldSweepDays or TemprSweepDays. DurationText and PreviewText turn the result into the text
 * lines the window shows.
 */
#include "ui/editors/sweep_preview.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/sweep_support.h"
#include "ui/editors/editor_support.h"

namespace {

// Caps both a typed count and the number of points an increment would give, so the preview never
// lists more than 1000 points.
constexpr int32_t kMaxPreviewCount = 1000;
constexpr double kSettleSeconds = 2;
// Added once per stepped point in PerPointSeconds, on top of the averaging and the wait.
constexpr double kPointOverheadSeconds = 15;
constexpr double kAcDriveSeconds = 2;

// For these MeasureType values, ReadFieldSweepTexts asks for a field range that is symmetric about
// zero.
bool IsNonLinearLaw(int32_t law) {
  return law >= kLawSquare && law <= kLawLogarithm;
}

// The count or increment of the texts: a whole count in 1..1000, or a non-zero increment that gives at
// most 1000 points over `span`.
bool ReadCountOrIncrement(const TSweepTexts& t, double span, double& count, double& increment,
                          std::string& error, const char* badCount, const char* badIncrement) {
  // Count mode: "2.5" fails the whole-number test, and "0" and "1001" fail the range test. Only
  // `count` is written, so the increment the caller seeded stays as it was.
  if (t.CountChecked) {
    double c = 0;
    if (!ReadFieldNumber(t.Count, c) || c != std::trunc(c) || c < 1 || c > kMaxPreviewCount) {
      error = badCount;
      return false;
    }
    count = c;
    return true;
  }
  double inc = 0;
  // Uses magnitudes, so a negative span or increment is accepted. Span 100 with increment 0.1
  // gives 100/0.1 + 1 = 1001 points, which is rejected; increment 0.2 gives 501, which is
  // accepted.
  if (!ReadFieldNumber(t.Increment, inc) || inc == 0 ||
      std::fabs(span) / std::fabs(inc) + 1 > kMaxPreviewCount) {
    error = badIncrement;
    return false;
  }
  increment = inc;
  return true;
}

// The sweep rate (not zero) and the averaging time (none or less: 0.1 s), read alike by both sweeps.
bool ReadRateAndAveraging(const TSweepTexts& t, const char* rateError, double& rate, double& duration,
                          std::string& error) {
  double r = 0;
  if (!ReadFieldNumber(t.SweepRate, r) || r == 0) {
    error = rateError;
    return false;
  }
  rate = r;
  double avg = 0;
  if (!ReadFieldNumber(t.AveragingTime, avg)) {
    error = "Invalid Averaging Time";
    return false;
  }
  // An averaging time of zero or less becomes 0.1 s, so every point still has some averaging in
  // the estimate.
  duration = avg <= 0 ? 0.1 : avg;
  return true;
}

// A NaN, infinite or below-1 repetitions value counts as one pass, for both the line count and the
// time estimate.
double RepetitionsOf(double reps) {
  return std::isfinite(reps) && reps >= 1 ? reps : 1;
}

// Averaging time of one AC point by the AC averaging mode (0 time, 1 cycles, 2 the longer).
double AcPointSeconds(const TAcDcCmd& c, double frequency) {
  // Negative settings count as zero. Cycles count only with a positive frequency: 10 cycles at
  // 1000 Hz give 0.01 s. Mode 2 takes the longer of the two.
  const double byTime = c.ac_duration > 0 ? c.ac_duration : 0;
  const double byCycles = frequency > 0 && c.ac_cycles > 0 ? c.ac_cycles / frequency : 0;
  switch (c.ac_durationMode) {
    case 1:
      return byCycles;
    case 2:
      return std::max(byTime, byCycles);
    default:
      return byTime;
  }
}

// Repetitions 3, averaging 1 s and wait 5 s give 3 + 15 + 5 = 23 s. With AC on, each
// amplitude-frequency pair adds its AC averaging plus 2 s; the amplitudes only set how many times
// the frequency loop runs.
double PerPointSeconds(const TAcDcCmd& c, double repetitions, double wait) {
  double s = RepetitionsOf(repetitions) * std::max(c.Duration, 0.0) + kPointOverheadSeconds +
             (std::isfinite(wait) && wait > 0 ? wait : 0);
  if (c.runACMeasureCommand == 1) {
    for (std::size_t a = 0; a < c.ScanAmplitudes.size(); ++a)
      for (const double f : c.ScanFrequencies) s += AcPointSeconds(c, f) + kAcDriveSeconds;
  }
  return s;
}

// One template for both command types. The points come from the command's own GetNumFields and
// GetFieldFromIx. Timed points (continuous acquisition or a cut count) are not multiplied by the
// repetitions in the line count.
template <typename Cmd>
void FillPoints(TSweepPreview& p, Cmd& cmd, double repetitions, bool sweep, const char* approxTitle,
                const char* title) {
  p.Title = sweep ? approxTitle : title;
  p.Count = cmd.GetNumFields();
  p.Points.reserve(static_cast<std::size_t>(p.Count));
  for (int32_t i = 1; i <= p.Count; ++i) p.Points.push_back(cmd.GetFieldFromIx(i, p.Count));
  const bool timed = cmd.MeasureType == 0 || cmd.HysTimedContraint;
  p.Lines = LinesText(p.Count, repetitions, timed);
  p.LinesHighlighted = cmd.HysTimedContraint;
}

}  // namespace

// Control 1 maps to 0 and control 2 maps to 1; any other value, including 0, maps to sweep (2).
int32_t FieldStepModeOfControl(int32_t control) {
  return control == 1 ? 0 : control == 2 ? 1 : 2;
}

// Only control 1 maps to settle (1); every other value maps to sweep (2).
int32_t TemprStepModeOfControl(int32_t control) {
  return control == 1 ? 1 : 2;
}

bool ReadFieldSweepTexts(const TSweepTexts& t, THysteresisFieldCmd& cmd, std::string& error) {
  // 1
  cmd.MeasureType = std::clamp(t.Acquisition, 0, 5);
  cmd.StepMode = FieldStepModeOfControl(t.Control);
  // 5 (the picks first: step 2 asks whether the sweep turns at the starting field)
  int32_t s = std::min(t.PickStart, t.PickEnd);
  int32_t e = std::max(t.PickStart, t.PickEnd);
  if (s <= 0) s = e = 1;
  if (s > 7) s = e = 8;
  e = std::min(e, 8);
  // 2
  double lo = 0, mid = 0, hi = 0;
  // An odd pick at either end means the sweep turns at the starting field, so the starting field
  // must lie strictly inside min..max. Picks 2 and 6 skip that test.
  const bool turnsAtStart = s % 2 != 0 || e % 2 != 0;
  if (!ReadFieldNumber(t.Low, lo) || !ReadFieldNumber(t.Mid, mid) || !ReadFieldNumber(t.High, hi) ||
      !(lo < hi) || (turnsAtStart && !(lo < mid && mid < hi))) {
    error = "Invalid Value in Field Sequence";
    return false;
  }
  // 3, 4
  if (!ReadRateAndAveraging(t, "Invalid Sweep Rate Field", cmd.SweepRate, cmd.Duration, error)) return false;
  // 5
  cmd.HysHMin = lo;
  cmd.HysHo = mid;
  cmd.HysHMax = hi;
  cmd.HysStart = s;
  cmd.HysEnd = e;
  // 6
  if (s == e) return true;
  cmd.KeepIndex = t.KeepIndex;
  cmd.CountChecked = t.CountChecked ? 1 : 0;
  // Continuous acquisition has no count or increment to check.
  if (cmd.MeasureType == 0) return true;
  // A non-linear spacing needs min = -max, for example -10000..10000.
  if (IsNonLinearLaw(cmd.MeasureType) && lo + hi != 0) {
    error = "Asymetric Field Maximums";
    return false;
  }
  // Seeded from the command, so whichever of count and increment is not read keeps its stored
  // value.
  double count = cmd.FieldCount, inc = cmd.FieldIncrement;
  if (!ReadCountOrIncrement(t, hi - lo, count, inc, error, "Invalid Number of Fields",
                            "Invalid Field Increment"))
    return false;
  cmd.FieldCount = count;
  cmd.FieldIncrement = inc;
  return true;
}

// There is no order check here: start may be above end, and the span end - start may then be
// negative, which ReadCountOrIncrement takes by magnitude.
bool ReadTemprSweepTexts(const TSweepTexts& t, THysteresisTemprCmd& cmd, std::string& error) {
  cmd.MeasureType = std::clamp(t.Acquisition, 0, 5);
  cmd.StepMode = TemprStepModeOfControl(t.Control);
  double start = 0, end = 0;
  if (!ReadFieldNumber(t.Low, start) || !ReadFieldNumber(t.High, end)) {
    error = "Invalid Value in Temperature Sequence";
    return false;
  }
  if (!ReadRateAndAveraging(t, "Invalid Sweep Rate Temperature", cmd.SweepRate, cmd.Duration, error))
    return false;
  cmd.StartTempr = start;
  cmd.EndTempr = end;
  cmd.KeepIndex = t.KeepIndex;
  cmd.CountChecked = t.CountChecked ? 1 : 0;
  if (cmd.MeasureType == 0) return true;
  double count = cmd.TemprCount, inc = cmd.TemprIncrement;
  if (!ReadCountOrIncrement(t, end - start, count, inc, error, "Invalid Number of Temperatures",
                            "Invalid Temperature Increment"))
    return false;
  cmd.TemprCount = count;
  cmd.TemprIncrement = inc;
  return true;
}

TSweepPreview FieldSweepPreview(const TSweepTexts& t, THysteresisFieldCmd& cmd) {
  TSweepPreview p;
  if (!ReadFieldSweepTexts(t, cmd, p.Error)) return p;
  // The repetitions entry only counts lines here; OK checks and writes it.
  double reps = 1;
  // An unreadable repetitions entry counts as 1. A readable 0 or negative value is stored as
  // typed, and RepetitionsOf treats it as 1.
  if (!ReadFieldNumber(t.Repetitions, reps)) reps = 1;
  double wait = 0;
  // The wait time is stored only when it parses; otherwise the command keeps its previous wait.
  if (ReadFieldNumber(t.WaitTime, wait)) cmd.WaitTime = wait;
  cmd.Repetitions = reps;
  FillPoints(p, cmd, reps, cmd.StepMode == 2, "Approximate Fields", "Fields");
  // The estimate uses the same point count the list shows.
  p.ElapsedDays = FieldSweepDays(cmd, p.Count);
  p.Time = "Time = " + DurationText(p.ElapsedDays);
  return p;
}

TSweepPreview TemprSweepPreview(const TSweepTexts& t, THysteresisTemprCmd& cmd) {
  TSweepPreview p;
  if (!ReadTemprSweepTexts(t, cmd, p.Error)) return p;
  double reps = 1;
  if (!ReadFieldNumber(t.Repetitions, reps)) reps = 1;
  double wait = 0;
  if (ReadFieldNumber(t.WaitTime, wait)) cmd.WaitTime = wait;
  cmd.Repetitions = reps;
  FillPoints(p, cmd, reps, cmd.StepMode == 2, "Approximate Temperatures", "Temperatures");
  p.ElapsedDays = TemprSweepDays(cmd, p.Count);
  p.Time = "Time = " + DurationText(p.ElapsedDays);
  return p;
}

// The sweep time comes from the command's own sweep positions. With min -10000, max 10000 and rate
// 100, full = 200. Five quadrants give 2 x 200 + 1 x 100 = 500 s. Persistent mode (0) settles 2 s
// per point, and the other modes settle 2 s once.
double FieldSweepDays(const THysteresisFieldCmd& cmd, int32_t n) {
  int32_t s = 0, e = 0;
  cmd.SweepPositions(s, e);
  const int32_t quadrants = e - s;
  const double full = std::fabs(cmd.HysHMax - cmd.HysHMin) / std::fabs(cmd.SweepRate);
  // Integer division counts whole min-to-max passes; an odd quadrant left over adds half a pass.
  const double sweep = (quadrants / 2) * full + (quadrants % 2) * full / 2;
  const double settle = cmd.StepMode == 0 ? kSettleSeconds * n : kSettleSeconds;
  double seconds = settle + sweep;
  // A continuous sweep (StepMode 2) adds no per-point time.
  if (cmd.StepMode != 2) seconds += n * PerPointSeconds(cmd, cmd.Repetitions, cmd.WaitTime);
  return seconds / 86400;
}

double TemprSweepDays(const THysteresisTemprCmd& cmd, int32_t n) {
  // The rate is in K/min.
  const double sweep = std::fabs(cmd.EndTempr - cmd.StartTempr) / (std::fabs(cmd.SweepRate) / 60);
  double seconds = kSettleSeconds + sweep;
  if (cmd.StepMode != 2) seconds += n * PerPointSeconds(cmd, cmd.Repetitions, cmd.WaitTime);
  return seconds / 86400;
}

// Rounds to whole seconds. 1.5 days is 129600 s, which gives "1d 12:00:00". One hour gives
// "1:00:00", with no day part.
std::string DurationText(double days) {
  // Negative, non-finite and very long durations all show "Overflow" instead of a time.
  if (!std::isfinite(days) || days < 0 || days > 100000) return "Overflow";
  const auto total = static_cast<int64_t>(std::llround(days * 86400));
  const int64_t d = total / 86400;
  const int64_t h = total % 86400 / 3600;
  const int64_t m = total % 3600 / 60;
  const int64_t sec = total % 60;
  std::string s = Format("%d:%.2d:%.2d", h, m, sec);
  return d > 0 ? Format("%dd ", d) + s : s;
}

std::string LinesText(int32_t n, double repetitions, bool timed) {
  // 26 points with 3 repetitions give 78 lines. The same points timed give 26 lines.
  const double lines = static_cast<double>(n) * (timed ? 1.0 : RepetitionsOf(repetitions));
  if (lines > 999999999) return "Lines = Overflow";
  return "Lines = " + FormatFixed(lines, 0);
}

// On error, only the error line is shown. With Count 100, top 1 and rows 40, points 1..40 are
// listed and then "(60 more)". With top 95 they are 95..100, with no remainder line. With Count 0,
// no points are listed.
std::string PreviewText(const TSweepPreview& p, int32_t top, int32_t rows) {
  if (!p.Error.empty()) return "preview " + p.Error + "\n";
  std::string s = "preview " + p.Title + "\n" + p.Lines + "\n" + p.Time + "\n";
  const int32_t first = std::clamp(top, 1, std::max(p.Count, 1));
  // Worked in 64 bits so that a large top plus rows cannot overflow before the clamp to Count.
  const int32_t last = std::min<int64_t>(p.Count, static_cast<int64_t>(first) + std::max(rows, 0) - 1);
  for (int32_t i = first; i <= last; ++i)
    s += Format("%d: ", i) + FormatFixed(p.Points[static_cast<std::size_t>(i - 1)], 1) + "\n";
  if (last < p.Count) s += Format("(%d more)\n", p.Count - last);
  return s;
}
