// Feeds arbitrary text to the bench host's sequence-file reader line by line, against a platform with
// its limits, then estimates the whole sequence's length. A line is a step or a refusal with a
// message; a step's numbers are finite and inside the limits that were checked, and the estimate has
// one finite, non-negative length per step.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform_constants.h"
#include "platform_model.h"
#include "sequence_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPlatformModel platform([] { return 0.0; }, platform::kMaxFieldCalvon);
  const auto isOption = [](const std::string& keyword) { return keyword.rfind("ORV2", 0) == 0; };
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TSequenceStep> steps;
  size_t pos = 0;
  int line = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string one = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line;
    if (one.empty()) continue;
    TSequenceStep step;
    std::string error;
    if (!ParseSequenceLine(one, line, platform, isOption, step, error)) {
      if (error.empty()) std::abort();  // a refusal always says why
      continue;
    }
    if (!std::isfinite(step.Value) || !std::isfinite(step.Rate) || !std::isfinite(step.Timeout)) std::abort();
    if (step.Kind == TStepKind::Field && std::fabs(step.Value) > platform::kMaxFieldCalvon) std::abort();
    if (step.Kind == TStepKind::Wait && step.Value < 0) std::abort();
    steps.push_back(step);
  }
  const std::vector<double> estimate = EstimateStepSeconds(steps, platform);
  if (estimate.size() != steps.size()) std::abort();
  for (double s : estimate)
    if (!std::isfinite(s) || s < 0) std::abort();
  return 0;
}
