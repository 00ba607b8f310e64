// Host sequence files: checked whole before anything runs, then run step by step with one progress
// line per step. While the file runs the host reports a running sequence, and it waits while the
// option (or the controller's HOLDOFF) holds it.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>

#include "bench_host.h"
#include "host_input.h"
#include "platform_constants.h"
#include "process_resources.h"

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Seconds(double s) {
  return SecondsText(s);
}

}  // namespace

void TBenchHost::WaitWhileHeld() {
  // A stop from the platform ends the wait too: a stopped sequence is not held.
  while (Host_.Holding() && !Platform_.StopRequested()) {
    Pump(25);
    PrintRunProgress();
  }
  PrintRunProgress();
}

void TBenchHost::PrintRunProgress() {
  char text[512];
  int32_t length = 0;
  // Only what is there now: a run that publishes faster than the lines are written never keeps the
  // host here.
  uint64_t newest = 0;
  Plugin_.orvx_RunProgress(Option_, UINT64_MAX, &newest, nullptr, 0, &length);
  // The numbering started again (a new installation): the next point is number 1.
  if (newest < ProgressSerial_) ProgressSerial_ = 0;
  while (ProgressSerial_ < newest) {
    uint64_t serial = 0;
    if (Plugin_.orvx_RunProgress(Option_, ProgressSerial_, &serial, text, sizeof text, &length) != ORVX_OK)
      return;
    ProgressSerial_ = serial;
    Out_ << text << "\n";
  }
  Out_.flush();
}

// The option must be able to read its own line, as when a host loads a sequence: a command object
// of the class parses it and is dropped again.
bool TBenchHost::CheckOptionStep(const TSequenceStep& step, std::string& error) {
  TClassEntry c{};
  if (!Host_.FindClass(step.Keyword, c)) {
    error = "no registered class " + step.Keyword;
    return false;
  }
  int32_t handle = 0;
  if (Plugin_.orvx_GetClassItem(Option_, c.HMeasure, 0, 0, &handle) != ORVX_OK) {
    error = "the option made no command object of " + step.Keyword;
    return false;
  }
  const std::string text = c.Keyword + (step.Params.empty() ? "" : " " + step.Params);
  int32_t value = 1;
  Plugin_.orvx_ParseCommandString(Option_, c.HMeasure, handle, text.c_str(), &value);
  int32_t ignored = 0;
  Plugin_.orvx_DestroySeqCmd(Option_, c.HMeasure, handle, &ignored);
  if (value != 0) {
    error = "the option cannot read this " + step.Keyword + " line";
    return false;
  }
  return true;
}

bool TBenchHost::RunHostStep(const TSequenceStep& step, std::string& error) {
  switch (step.Kind) {
    case TStepKind::Remark:
    case TStepKind::Option:
      return true;
    case TStepKind::Field:
      return Platform_.SetField(step.Value, step.Rate, step.Approach, step.Mode, &error) == 0;
    case TStepKind::Temp:
      return SetPlatformTemperature(step.Value, step.Rate, step.Approach, error) == 0;
    case TStepKind::Chamber:
      return Platform_.SetChamber(step.Command, &error) == 0;
    case TStepKind::Wait: {
      const double end = Platform_.Now() + step.Value;
      while (Platform_.Now() < end && !Platform_.StopRequested())
        Pump(std::min(250.0, (end - Platform_.Now()) * 1000.0));
      return true;
    }
    case TStepKind::WaitFor: {
      const double end = Platform_.Now() + step.Timeout;
      while (!WaitForSatisfied(step, Platform_)) {
        if (Platform_.StopRequested()) return true;
        if (Platform_.Now() >= end) {
          error = "not stable after " + Seconds(step.Timeout) + " s";
          return false;
        }
        Pump(100);
      }
      return true;
    }
  }
  return true;
}

int TBenchHost::RunSequenceFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Err_ << "orvx-host: cannot open " << path << "\n";
    return 1;
  }
  // The whole file is checked before anything runs.
  std::vector<TSequenceStep> steps;
  auto isOption = [&](const std::string& keyword) {
    TClassEntry c{};
    return Host_.FindClass(keyword, c);
  };
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // An editor's byte-order mark reads as nothing.
    if (lineNo == 1 && line.rfind(kUtf8ByteOrderMark, 0) == 0) line.erase(0, kUtf8ByteOrderMark.size());
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    TSequenceStep step;
    std::string error;
    if (!ParseSequenceLine(t, lineNo, Platform_, isOption, step, error) ||
        (step.Kind == TStepKind::Option && !CheckOptionStep(step, error))) {
      Err_ << path << ":" << lineNo << ": " << error << "\n";
      Err_ << "orvx-host: nothing ran\n";
      return 1;
    }
    steps.push_back(step);
  }

  StepsPlanned_ = steps.size();
  const std::vector<double> estimate = EstimateStepSeconds(steps, Platform_);
  const double start = Platform_.Now();
  Host_.SetSequenceRunning(true);
  int rc = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    const TSequenceStep& step = steps[k];
    if (Platform_.StopRequested()) {
      Out_ << "sequence stopped by the platform before step " << (k + 1) << "\n";
      rc = 1;
      break;
    }
    if (Options_.Resources && (k == 0 || k == steps.size() / 2))
      Out_ << (k == 0 ? "start " : "middle ") << ProcessResourcesLine() << "\n";
    const double left =
        std::accumulate(estimate.begin() + static_cast<std::ptrdiff_t>(k), estimate.end(), 0.0);
    Out_ << "step " << (k + 1) << "/" << steps.size() << " (line " << step.Line << "): " << step.Text
         << " [elapsed " << Seconds(Platform_.Now() - start) << " s, remaining ~" << Seconds(left) << " s]\n";
    Out_.flush();
    if (step.Kind == TStepKind::Option) {
      int32_t value = 1;
      RunStep(step.Keyword, step.Params, value);
      Out_ << "Value=" << value << "\n";
    } else {
      std::string error;
      if (!RunHostStep(step, error)) {
        Err_ << path << ":" << step.Line << ": " << step.Text << ": " << error << "\n";
        TallyStep(true, "");
        rc = 1;
        break;
      }
      TallyStep(false, "");
    }
    // A held sequence does not go on to its next step.
    WaitWhileHeld();
  }
  if (Options_.Resources) Out_ << "end " << ProcessResourcesLine() << "\n";
  if (rc == 0 && Platform_.StopRequested()) {
    Out_ << "sequence stopped by the platform\n";
    rc = 1;
  }
  Host_.SetSequenceRunning(false);
  if (rc == 0)
    Out_ << "sequence done: " << steps.size() << " steps in " << Seconds(Platform_.Now() - start) << " s\n";
  // A step the option refused or that failed makes the run fail, though the sequence went on.
  return rc != 0 || StepsFailed_ > 0 ? 1 : 0;
}
