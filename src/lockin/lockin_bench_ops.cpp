/*
 * Runs single module operations by hand on whatever OrvxModule returns: a text description, one
 * measurement, one nulling. MeasureOnce chains its setup calls so the first failing status skips
 * the rest, and once a module exists it always ends with StopLockin.
 */
#include "lockin/lockin_bench_ops.h"

#include "common/number_format.h"
#include "lockin/lockin_globals.h"
#include "lockin/lockin_waits.h"
#include "lockin/orvx_module.h"
#include "measure/measure_globals.h"

namespace {

constexpr int32_t kNoModule = -2;
constexpr int32_t kNoNewResult = -3;
constexpr double kResultPollMs = 25;
// With 1 s averaging the wait is bounded by 2000 + 5000 = 7000 ms, checked every 25 ms.
constexpr double kResultMarginMs = 5000;

}  // namespace

bool DescribeOrvxModule(std::string& text) {
  TORVXModule* m = OrvxModule();
  if (m == nullptr) return false;
  auto line = [&text](const std::string& name, const std::string& value) {
    text += name + " " + value + "\n";
  };
  // Cleared only when a module exists; on false the text is left as it was.
  text.clear();
  line("DeviceName", m->DeviceName);
  line("HardwareVersion", m->HardwareVersion);
  line("SoftwareVersion", m->SoftwareVersion);
  line("FwVersion", std::to_string(m->FwVersion));
  line("ModuleSignalScale", FormatG(ModuleSignalScale.load()));
  line("DriveFieldMin", FormatG(DriveFieldMin.load()));
  line("DriveFieldMax", FormatG(DriveFieldMax.load()));
  line("DriveFrequencyMin", FormatG(DriveFrequencyMin.load()));
  line("DriveFrequencyMax", FormatG(DriveFrequencyMax.load()));
  // The module's own limits appear only once it has reported them.
  if (m->ModuleLimitsRead) {
    line("ModuleFieldMin", FormatG(m->ModuleFieldMin));
    line("ModuleFieldMax", FormatG(m->ModuleFieldMax));
    line("ModuleFrequencyMin", FormatG(m->ModuleFrequencyMin));
    line("ModuleFrequencyMax", FormatG(m->ModuleFrequencyMax));
  }
  return true;
}

int32_t MeasureOnce(double amplitude, double frequency, double seconds, int32_t mode,
                    TORVXDataBlock& result) {
  TORVXModule* m = OrvxModule();
  if (m == nullptr) return kNoModule;
  int32_t st = m->SetDriveField(amplitude);
  if (st == 0) st = m->SetDriveFrequency(frequency);
  if (st == 0) st = m->SetAveragingTime(TAveraging{.Mode = 0, .Duration = seconds, .Frequency = frequency});
  if (st == 0) st = m->SetMeasureMode(mode);
  // The result number before the trigger is the baseline: any change, not only an increase, counts
  // as a new result.
  int32_t before = 0;
  if (st == 0) st = m->GetResultNumber(before);
  // Mode 2 starts "DC"; every other mode starts "AC".
  if (st == 0) st = m->StartMeasurement(mode == 2 ? "DC" : "AC");
  if (st == 0) {
    int32_t now = before;
    const bool fresh = PollUntil([&] { return m->GetResultNumber(now) == 0 && now != before; }, kResultPollMs,
                                 2000.0 * seconds + kResultMarginMs);
    if (!fresh) st = kNoNewResult;
  }
  if (st == 0) {
    TRawMeasureResults raw;
    raw.measureType = mode;
    raw.drive = amplitude;
    raw.frequency = frequency;
    st = m->ReadResults(result, raw);
  }
  // Runs after any failure too; its own status is not returned.
  m->StopLockin();
  return st;
}

int32_t NullOnce(double amplitude, double frequency, double seconds, int32_t& nullStatus, double& trimRatio,
                 double& trimPhase) {
  TORVXModule* m = OrvxModule();
  if (m == nullptr) return kNoModule;
  return m->NullSignal(amplitude, frequency, seconds, 1, 0, nullStatus, trimRatio, trimPhase);
}
