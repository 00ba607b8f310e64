#pragma once
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "host_object.h"
#include "plugin.h"

// Options of one bench-host run.
struct THostOptions {
  std::string Platform = "calvon";  // znta | calvon | glacio
  std::string Variant = "orvx";     // orvx | nimb
  std::string Root;                 // base folder; empty = the option's default
  double TimeScale = 1.0;
  std::string PluginPath;  // empty = beside the executable
};

// The bench host: loads the option, plays the host application around it and runs host scripts
// (one verb per line) and host sequence files.
class TBenchHost {
 public:
  TBenchHost(const THostOptions& options, std::ostream& out, std::ostream& err);
  ~TBenchHost();

  // Loads the plug-in and creates the option; false (with a message on err) when it cannot.
  bool Start();
  // Runs a host script; returns the process exit status (0 = every line ran).
  int RunScript(std::istream& in, const std::string& name);
  // Runs one script line; false on an unknown verb or bad argument (reported with the line number).
  bool RunLine(const std::string& line, int lineNo);
  // Runs a host sequence file; returns the exit status.
  int RunSequenceFile(const std::string& path);

  // Called by the option for every message box / modal dialog.
  int32_t AnswerMessage(const char* text, int32_t kind, int32_t buttons);
  int32_t AnswerDialog(const char* dialog, const char* text);

 private:
  bool Fail(int lineNo, const std::string& message);
  bool ParseHandle(const std::string& token, int32_t& handle, int lineNo);
  void Pump(double ms);
  bool RunStep(const std::string& keyword, const std::string& params, int32_t& value);

  THostOptions Options_;
  std::ostream& Out_;
  std::ostream& Err_;
  TPlugin Plugin_;
  OrvxOption* Option_ = nullptr;
  THostObject Host_;
  std::deque<std::string> Answers_;
  std::vector<int32_t> NewHandles_;         // @1, @2, … in order
  std::map<int32_t, int32_t> HandleClass_;  // hSeqCmd -> hMeasure
};

// The verbs and options, for --help.
const char* BenchHostUsage();
