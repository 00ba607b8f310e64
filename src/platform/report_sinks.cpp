/*
 * Keeps the registered sinks behind one shared pointer. Set builds a new immutable set and swaps
 * it in. Each Report call copies the pointer under the lock and then calls the sink without
 * holding it.
 */
#include "platform/report_sinks.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gSinkLock;  // guards gSinks (the pointer only); never held while a sink runs
std::shared_ptr<const TReportSinks> gSinks;

// The copy keeps this set alive through the call, even if another thread replaces or clears the
// sinks meanwhile.
std::shared_ptr<const TReportSinks> Sinks() {
  std::lock_guard lk(gSinkLock);
  return gSinks;
}

}  // namespace

void SetReportSinks(TReportSinks sinks) {
  auto s = std::make_shared<const TReportSinks>(std::move(sinks));
  std::lock_guard lk(gSinkLock);
  gSinks = std::move(s);
}

void ClearReportSinks() {
  std::lock_guard lk(gSinkLock);
  gSinks.reset();
}

void ReportLogLine(const std::string& line) {
  if (auto s = Sinks(); s && s->LogLine) s->LogLine(line);
}

void ReportTraceLine(const std::string& line) {
  if (auto s = Sinks(); s && s->TraceLine) s->TraceLine(line);
}

void ReportErrorLine(const std::string& text) {
  if (auto s = Sinks(); s && s->ErrorLine) s->ErrorLine(text);
}

void ReportLogsStarted(const std::string& productName) {
  if (auto s = Sinks(); s && s->LogsStarted) s->LogsStarted(productName);
}
