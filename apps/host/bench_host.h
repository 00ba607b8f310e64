#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "host_object.h"
#include "platform_model.h"
#include "plugin.h"
#include "sequence_file.h"
#include "znta_link.h"

// Options of one bench-host run.
struct THostOptions {
  std::string Platform = "calvon";  // znta | calvon | glacio
  std::string Variant = "orvx";     // orvx | nimb
  std::string Root;                 // base folder; empty = the option's default
  double TimeScale = 1.0;
  std::string PluginPath;  // empty = beside the executable
  bool Resources = false;  // `run`: a resources line at the start, middle and end of the sequence
  bool Hardware = false;   // `run`: install with bSimulate 0 (the CAN library's hardware, or its rig)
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
  // Runs a host sequence file (the whole file is checked first); returns the exit status (1 as well
  // when a step failed or was refused, though the sequence went on).
  int RunSequenceFile(const std::string& path);
  // Once any step ran: the line "N steps, M failed" (and how many never ran), the last word of a
  // `run` or a script. The exit status the steps call for: 1 when one failed, else 0.
  int StepSummary();

  // After Ctrl-C or SIGTERM: stops the run, releases the hold, uninstalls and exits with 130 (a loop of
  // its own, such as a front end's, calls this on every turn; the host's own pump does).
  void CheckStopSignal();

  // Called by the option for every message box / modal dialog.
  int32_t AnswerMessage(const char* text, int32_t kind, int32_t buttons);
  int32_t AnswerDialog(const char* dialog, const char* text);

  // For a front end around the host (apps/gui). The plug-in and the option object (null before
  // Start); the option's log file (empty without --root); the menu entries the option added.
  TPlugin& Plugin() { return Plugin_; }
  OrvxOption* Option() const { return Option_; }
  std::string LogFile() const { return LogFilePath(); }
  const THostObject& HostObject() const { return Host_; }
  // Message boxes and dialogs that no scripted `answer` is queued for go to these when set (a front
  // end's real dialogs); otherwise they get the default answer as before.
  std::function<int32_t(const char* text, int32_t kind, int32_t buttons)> AskMessage;
  std::function<int32_t(const char* dialog, const char* text)> AskDialog;
  // Runs on every turn of the host's message pump (a front end keeps its own windows alive there
  // while a script verb waits).
  std::function<void()> Idle;

 private:
  bool Fail(int lineNo, const std::string& message);
  bool ParseHandle(const std::string& token, int32_t& handle, int lineNo);
  void Pump(double ms);
  bool RunStep(const std::string& keyword, const std::string& params, int32_t& value);

  // The platform verbs (platform_verbs.cpp): true when `verb` is one; `ok` false on a bad line.
  bool RunPlatformVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  // The measurement-module verbs (module_verbs.cpp): true when `verb` is one.
  bool RunModuleVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  // "oven", and "temp" while the option's oven is the temperature source (oven_verbs.cpp).
  bool RunOvenVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  double OvenSetPoint_ = 0;  // the last request that went to the oven, K (0: none)
  // window NAME, set "CAPTION" VALUE, press "CAPTION", show, and edit HSEQCMD (window_verbs.cpp).
  bool RunWindowVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  // echo TEXT and onerror continue|stop, for a program on a pipe (pipe_verbs.cpp).
  bool RunPipeVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  bool ContinueOnError_ = false;  // a failed script line is reported and the script goes on
  // `sample [MODEL key=value ...]`, and the platform's field and temperature for the CAN library's rig
  // when they changed (rig_sample_verb.cpp).
  bool RunSampleVerb(const std::string& verb, std::string rest, int lineNo, bool& ok);
  void SyncRigConditions(bool force);
  double RigField_ = 0, RigTemperature_ = -1;  // what the rig was last told
  std::string LogFilePath() const;
  // The host's own temperature requests: on ZNTA through the controller (which may pass them on to
  // the option), elsewhere straight to the platform. 0 when accepted.
  int32_t SetPlatformTemperature(double kelvin, double rate, int32_t approach, std::string& why);
  // Sequence files (sequence_runner.cpp).
  bool CheckOptionStep(const TSequenceStep& step, std::string& error);
  bool RunHostStep(const TSequenceStep& step, std::string& error);
  void WaitWhileHeld();
  // Ends the one-step sequence a continuous measurement kept running (see RunStep).
  void EndKeptSequence();
  // Prints the run progress lines published since the last one printed.
  void PrintRunProgress();
  // Opens the command's editor window (or runs EditSeqCommand when its class has none).
  void EditCommand(int32_t hSeqCmd, int32_t hMeasure);
  // The outcome of the option's steps (step_outcome.cpp). The option's counted errors (its error-count
  // window) and the newest one listed; -1 while there is no such window.
  int32_t CountedErrors(std::string* newest = nullptr);
  // The option's status line when it says the rows go to its default data file (a file that could
  // not be made), printed on the console: otherwise only the log would tell where the data went.
  void ReportDataFileFallback();
  // Counts one step; a failed one is reported on err with `why`.
  void TallyStep(bool failed, const std::string& why);
  size_t StepsPlanned_ = 0;  // the steps of the sequence file being run (0 for a script)
  size_t StepsRun_ = 0;
  size_t StepsFailed_ = 0;
  std::string LastFallbackStatus_;  // the fallback line printed last (printed once, not after every step)
  // The stop itself (host_signals.cpp).
  void StopOnSignal();
  bool StoppingOnSignal_ = false;

  THostOptions Options_;
  std::ostream& Out_;
  std::ostream& Err_;
  TPlatformModel Platform_;
  TPlugin Plugin_;
  OrvxOption* Option_ = nullptr;
  THostObject Host_;
  TZntaLink Znta_;
  uintmax_t LogStart_ = 0;
  uint64_t ProgressSerial_ = 0;  // the last run progress line printed
  bool KeptSequence_ = false;  // a lone `run` started a continuous measurement: its sequence goes on  // the
                               // option's log size when the host started: `ready` reads past it
  std::deque<std::string> Answers_;
  std::vector<int32_t> NewHandles_;         // @1, @2, … in order
  std::map<int32_t, int32_t> HandleClass_;  // hSeqCmd -> hMeasure
};

// True when a step line of `keyword` starts a continuous AC or DC measurement (MeasureType 0, not a
// stop step).
bool StartsContinuousRun(const std::string& keyword, const std::string& params);

// The verbs and options, for --help.
const char* BenchHostUsage();
