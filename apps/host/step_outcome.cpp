// Whether the option's steps did what they were asked: a step that answers 0 may still have been
// refused (a value out of range, the sample not centred, ...) or have ended in an error. The option
// counts every such error in its error-count window, so a step failed when that count grew while it
// ran. The host's exit status and its one-line summary say so.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

// The fields of one line of a window's listing (tab-separated, with \t, \n and \\ escaped).
std::vector<std::string> ListingFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      fields.emplace_back();
    } else if (line[i] == '\\' && i + 1 < line.size()) {
      const char c = line[++i];
      fields.back() += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

}  // namespace

int32_t TBenchHost::CountedErrors(std::string* newest) {
  if (Option_ == nullptr) return -1;
  int32_t length = 0;
  if (Plugin_.orvx_WindowList(Option_, "error count", nullptr, 0, &length) != ORVX_OK || length <= 0)
    return -1;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (Plugin_.orvx_WindowList(Option_, "error count", text.data(), length + 1, &length) != ORVX_OK) return -1;
  text.resize(static_cast<size_t>(std::min<int32_t>(length, static_cast<int32_t>(text.size()))));
  int32_t count = -1;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    const auto f = ListingFields(text.substr(from, to - from));
    from = to + 1;
    if (f.size() < 3) continue;
    if (f[0] == "label" && f[1] == "Count") {
      try {
        count = std::stoi(f[2]);
      } catch (...) {
        count = -1;
      }
    } else if (f[0] == "text" && f[1] == "Errors" && newest != nullptr) {
      const std::string& lines = f[2];
      const size_t end = lines.find_last_not_of("\r\n");
      if (end == std::string::npos) continue;
      const size_t begin = lines.find_last_of('\n', end);
      *newest = lines.substr(begin == std::string::npos ? 0 : begin + 1,
                             end - (begin == std::string::npos ? 0 : begin + 1) + 1);
    }
  }
  return count;
}

void TBenchHost::ReportDataFileFallback() {
  if (Option_ == nullptr) return;
  int32_t length = 0;
  if (Plugin_.orvx_MainWindowInfo(Option_, nullptr, 0, &length) != ORVX_OK || length <= 0) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (Plugin_.orvx_MainWindowInfo(Option_, text.data(), length + 1, &length) != ORVX_OK) return;
  // One "name value" line of the main window's summary.
  const auto field = [&](const std::string& name) -> std::string {
    const std::string key = "\n" + name + " ";
    const std::string lines = "\n" + text;
    const size_t at = lines.find(key);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size();
    return lines.substr(begin, lines.find('\n', begin) - begin);
  };
  const std::string status = field("status");
  if (status.find("default datafile") == std::string::npos || status == LastFallbackStatus_) return;
  LastFallbackStatus_ = status;
  Out_ << "status: " << status << "\n";
  Out_ << "data file: " << field("datafile") << "\n";
}

void TBenchHost::TallyStep(bool failed, const std::string& why) {
  ++StepsRun_;
  if (!failed) return;
  ++StepsFailed_;
  if (why.empty()) return;
  Out_.flush();
  Err_ << "step failed: " << why << "\n";
  Err_.flush();
}

int TBenchHost::StepSummary() {
  const size_t total = std::max(StepsPlanned_, StepsRun_);
  const size_t notRun = total - StepsRun_;
  if (total == 0) return 0;
  Out_ << total << (total == 1 ? " step, " : " steps, ") << StepsFailed_ << " failed";
  if (notRun > 0) Out_ << ", " << notRun << " not run";
  Out_ << "\n";
  Out_.flush();
  return StepsFailed_ > 0 ? 1 : 0;
}
