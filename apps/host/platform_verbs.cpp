// The bench host's platform verbs: drive and read the simulated platform, talk to the simulated
// controller, and read the option's log.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench_host.h"
#include "host_input.h"
#include "sequence_file.h"

namespace {

// Up to three decimals, shortest form ("1000", "523.125").
std::string Short(double v) {
  // Rounds to the nearest thousandth before formatting, so 523.1254 prints as "523.125" and 1000.0
  // as "1000"; to_chars without a precision then gives the shortest text that reads back as the
  // rounded value.
  v = std::round(v * 1000.0) / 1000.0;
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Only trailing CR, LF and spaces are removed and leading whitespace is kept, so a line written
// with CRLF compares equal to the same line written with LF.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Unlike Short, this keeps full precision, so a value sent to the controller reads back as exactly
// the requested number.
std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The size check comes first so the offset given to compare can never wrap below zero.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Empty when no root is set, so callers check Root first; the folder and file name use NIMB for
// the nimb variant and ORVXII for any other, e.g. <root>/ORVXII/LogFiles/ORVXIILog.txt.
std::string TBenchHost::LogFilePath() const {
  if (Options_.Root.empty()) return "";
  const std::string key = Options_.Variant == "nimb" ? "NIMB" : "ORVXII";
  return (std::filesystem::absolute(Options_.Root) / key / "LogFiles" / (key + "Log.txt")).string();
}

// With no controller open the request goes straight to the model; otherwise it is sent as "TEMP
// kelvin rate approach", and a send failure code takes precedence over the controller's reply
// flag.
int32_t TBenchHost::SetPlatformTemperature(double kelvin, double rate, int32_t approach, std::string& why) {
  if (!Znta_.IsOpen()) return Platform_.SetTemperature(kelvin, rate, approach, &why);
  std::string reply;
  int32_t flag = 0;
  const std::string command =
      "TEMP " + Shortest(kelvin) + " " + Shortest(rate) + " " + std::to_string(approach);
  const int32_t r = Znta_.Send(command, reply, flag, why);
  return r != 0 ? r : flag;
}

// Returns false only for a verb it does not know, so the caller can try other handlers; true means
// handled, with ok set through Fail when parsing or a precondition fails.
bool TBenchHost::RunPlatformVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  std::string why;
  // The refusal text is printed only for a non-zero result, while the Value= line is printed on
  // every outcome.
  auto result = [&](int32_t r) {
    if (r != 0) Out_ << verb << " refused: " << why << "\n";
    Out_ << "Value=" << r << "\n";
  };
  auto bad = [&](const std::string& message) {
    ok = Fail(lineNo, message);
    return true;
  };
  TSequenceStep step;
  if (verb == "field") {
    if (!ParseFieldArgs(rest, nullptr, step, why)) return bad(why);
    result(Platform_.SetField(step.Value, step.Rate, step.Approach, step.Mode, &why));
  } else if (verb == "temp") {
    if (!ParseTempArgs(rest, nullptr, step, why)) return bad(why);
    result(SetPlatformTemperature(step.Value, step.Rate, step.Approach, why));
  } else if (verb == "chamber") {
    if (!ParseChamberArgs(rest, step, why)) return bad(why);
    result(Platform_.SetChamber(step.Command, &why));
  } else if (verb == "platform") {
    double field = 0, temp = 0;
    int32_t fs = 0, ts = 0;
    // Each getter reads the model clock on its own, so the four figures can come from slightly
    // different model times.
    Platform_.GetField(field, fs);
    Platform_.GetTemperature(temp, ts);
    const int32_t chamber = Platform_.GetChamber();
    Out_ << "field=" << Short(field) << " field_status=" << fs << " (" << FieldStatusName(fs) << ")"
         << " temperature=" << Short(temp) << " temperature_status=" << ts << " (" << TempStatusName(ts)
         << ")"
         << " chamber=" << chamber << " (" << ChamberStateName(chamber) << ")"
         << " pressure=" << Platform_.Pressure() << "\n";
  } else if (verb == "controller") {
    if (!Znta_.IsOpen()) return bad("controller: only on --platform znta");
    if (rest.empty()) return bad("controller: missing COMMAND");
    std::string reply, error;
    int32_t flag = 0;
    // The controller's error text goes into its own string, and the result follows the same rule
    // as SetPlatformTemperature: a non-zero send result, else the reply flag.
    const int32_t r = Znta_.Send(rest, reply, flag, error);
    if (flag != 0)
      Out_ << "error: " << error << "\n";
    else
      Out_ << "reply: " << reply << "\n";
    Out_ << "Value=" << (r != 0 ? r : flag) << "\n";
  } else if (verb == "log") {
    if (Options_.Root.empty()) return bad("log: needs --root (the option's log lives below it)");
    // Opened in binary mode so line endings are left as written; Trimmed strips any CR.
    std::ifstream in(LogFilePath(), std::ios::binary);
    if (!in) return bad("log: no log file at " + LogFilePath());
    std::string line;
    while (std::getline(in, line)) Out_ << Trimmed(line) << "\n";
  } else if (verb == "ready") {
    if (Options_.Root.empty()) return bad("ready: needs --root (the option's log lives below it)");
    // Without an argument the wait is 120 seconds of model time.
    double seconds = 120;
    if (!rest.empty()) {
      if (!ParseWaitSeconds(rest, seconds))
        return bad("ready: S must be a number of seconds from 0 to " +
                   std::to_string(static_cast<int64_t>(kMaxHostWaitSeconds)) + ", not '" + rest + "'");
    }
    const std::string ready = " Ready";
    // The product name in log lines is "ORVX II" with a space, unlike the folder key ORVXII.
    const std::string product = Options_.Variant == "nimb" ? "NIMB" : "ORVX II";
    // The deadline is in model time, so a time scale other than 1 shortens or lengthens the
    // wall-clock wait.
    const double end = Platform_.Now() + seconds;
    std::string verdict = "TIMEOUT";
    // Each pass reopens the file and rescans from LogStart_; the last matching line wins, so "Not
    // Ready" followed later by "Ready" gives READY.
    for (;;) {
      // The last verdict the option logged since this host started.
      std::ifstream in(LogFilePath(), std::ios::binary);
      if (in) {
        in.seekg(0, std::ios::end);
        const auto size = static_cast<uintmax_t>(in.tellg());
        // If the file is now shorter than LogStart_, as after being replaced, the scan starts from
        // the beginning.
        in.seekg(size >= LogStart_ ? static_cast<std::streamoff>(LogStart_) : 0);
        std::string line;
        std::string found;
        while (std::getline(in, line)) {
          line = Trimmed(line);
          if (EndsWith(line, product + " Not Ready"))
            found = "NOT READY";
          else if (EndsWith(line, product + ready))
            found = "READY";
        }
        if (!found.empty()) {
          verdict = found;
          break;
        }
      }
      // The deadline is checked after the scan, so a wait of 0 seconds still scans the log once.
      if (Platform_.Now() >= end) break;
      Pump(100);
    }
    Out_ << verdict << "\n";
  } else {
    return false;
  }
  return true;
}
