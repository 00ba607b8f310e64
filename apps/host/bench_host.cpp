/*
 * Loads the plug-in, creates its option and drives it from a script of verbs, with a simulated
 * platform, magnet and controller library as its host. Start must succeed before RunScript: it
 * checks the ABI, sets the time scale, points message boxes and dialogs back at this object,
 * registers the host object and, with a root, the program folder and the option's folders.
 * RunScript feeds each line to RunLine, which calls the option's functions and prints their
 * answers to Out_; bad lines go to Err_ through Fail. Message boxes raised during any call come
 * back through the thunks and take answers queued by `answer` lines. Pump turns option time into
 * real waits and keeps the option's messages flowing.
 */
#include "bench_host.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "host_input.h"
#include "host_signals.h"
#include "platform_constants.h"
#include "process_resources.h"

namespace {

// The platform model's clock: option time, i.e. wall time since the host started x the time scale.
std::function<double()> ModelClock(double scale) {
  // The start instant is captured when the clock is made, in the constructor, so option time
  // counts from then; with scale 10, two real seconds later it reads 20.
  const auto start = std::chrono::steady_clock::now();
  return [start, scale] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * scale;
  };
}

// Any other name, "znta" included, gets the znta field limit.
double MaxFieldFor(const std::string& platformName) {
  if (platformName == "calvon") return platform::kMaxFieldCalvon;
  if (platformName == "glacio") return platform::kMaxFieldGlacio;
  return platform::kMaxFieldZnta;
}

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Strips spaces, tabs and the carriage return a CRLF script leaves behind; a line of only blanks
// becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the first blank-separated word.
std::string TakeWord(std::string& rest) {
  // Only a space splits, so a tab stays inside the word: "new ORV2AC  @1" gives "new" and leaves
  // "ORV2AC  @1". An empty rest gives an empty word.
  rest = Trim(rest);
  const auto p = rest.find(' ');
  std::string w = rest.substr(0, p);
  rest = p == std::string::npos ? "" : Trim(rest.substr(p + 1));
  return w;
}

// The whole text must be a number: "12x", "" and out-of-range values all fail, and from_chars also
// refuses a leading '+'.
bool ParseInt(const std::string& s, int32_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Names the option's message kind only for the printed MSG line.
const char* KindName(int32_t kind) {
  switch (kind) {
    case 0:
      return "Warning";
    case 1:
      return "Error";
    case 2:
      return "Information";
    case 3:
      return "Confirm";
    default:
      return "Message";
  }
}

// Case-insensitive; the numbers are what the option gets back, and 0 means the word is no button,
// which lets `answer` take plain numbers instead.
int32_t ButtonValue(const std::string& b) {
  const std::string u = Upper(b);
  if (u == "OK") return 1;
  if (u == "CANCEL") return 2;
  if (u == "YES") return 6;
  if (u == "NO") return 7;
  return 0;
}

// Names an answer for printing; a number that is no known button prints "?".
const char* ButtonName(int32_t v) {
  switch (v) {
    case 1:
      return "OK";
    case 2:
      return "Cancel";
    case 6:
      return "Yes";
    case 7:
      return "No";
    default:
      return "?";
  }
}

// The shortest text that reads back as the same double.
std::string Shortest(double v) {
  // to_chars without a precision writes the shortest form that round-trips, which fits in 64
  // characters.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// ctx is the `this` that Start hands to orvx_SetResponders.
int32_t MessageThunk(void* ctx, const char* text, int32_t kind, int32_t buttons) {
  return static_cast<TBenchHost*>(ctx)->AnswerMessage(text, kind, buttons);
}

int32_t DialogThunk(void* ctx, const char* dialog, const char* text) {
  return static_cast<TBenchHost*>(ctx)->AnswerDialog(dialog, text);
}

}  // namespace

// The text printed for --help and after a bad command line; it also states the exit codes
// RunScript's callers rely on.
const char* BenchHostUsage() {
  return "usage: orvx-host [options] script FILE|-\n"
         "       orvx-host --gui [options] [script FILE | run FILE.seq]\n"
         "                                          (the desktop front end; without a command it installs\n"
         "                                           the option with simulated hardware)\n"
         "       orvx-host plot DATAFILE -o FILE.png|FILE.svg [--x TITLE] [--y TITLE] [--kind KIND]\n"
         "                                          (renders a plot offscreen; KIND auto, mh, mt, chi or\n"
         "                                           scan; columns are picked by their titles)\n"
         "       orvx-host reprocess DATAFILE --coil FILE [--motor FILE] [--module FILE] [-o OUT]\n"
         "                                          (recomputes the AC and DC rows with that calibration "
         "into\n"
         "                                           a new data file; needs no installation)\n"
         "       orvx-host [options] run FILE.seq   (installs with bSimulate 2: simulated hardware on\n"
         "                                           the bench host's platform; with --hardware: bSimulate\n"
         "                                           0, the hardware the CAN library reaches, e.g. its rig)\n"
         "       orvx-host [options] demo [FOLDER]  (on the CAN library's rig; measures into a data file in "
         "FOLDER,\n"
         "                                           default ./orvx-demo-data, which is kept)\n"
         "       orvx-host --version | --help\n"
         "\n"
         "run and demo without --root install into a fresh temporary folder, printed at the start. One\n"
         "host at a time uses an installation folder. Exit status: 0 when every step did what it was\n"
         "asked, 1 when a step failed or was refused (the last line then reads \"N steps, M failed\"),\n"
         "2 for a bad command line, 130 after Ctrl-C or SIGTERM (the first stops the measurement and\n"
         "uninstalls; a second ends at once).\n"
         "\n"
         "Value=N after a verb is the answer of the option's function the verb called: 0 is success and\n"
         "anything else a failure (the option's own code, 1 unless it says otherwise). A sequence step\n"
         "the option refuses also answers 0; the refusal shows as \"step failed: ...\" instead.\n"
         "\n"
         "options:\n"
         "  --platform znta|calvon|glacio  host platform (the process runs under that executable name;\n"
         "                                 default calvon)\n"
         "  --variant orvx|nimb            product variant; nimb sets bit 16 of bSimulate for every install\n"
         "  --root DIR                     base folder of the installation (registered where the option\n"
         "                                 looks for the host's folder; the option's folders are made\n"
         "                                 below it as an installer would); the registry store goes to\n"
         "                                 DIR/registry, the simulated controller's command trace to\n"
         "                                 DIR/platform-commands.txt\n"
         "  --time-scale X                 run the option's clock X times faster than real time\n"
         "                                 (above 0, at most 1000000)\n"
         "  --gui                          open the desktop front end (a temporary --root when none given)\n"
         "  --screenshots DIR FILE         grab the front end's main window, sweep editor and the M(H) plot\n"
         "                                 of data FILE as PNGs into DIR, then end (scripts/screenshots.sh)\n"
         "  --plugin PATH                  the plug-in to load (default: ../lib/liborvx.so beside the "
         "program)\n"
         "  --hardware                     run: install with bSimulate 0, wait up to 600 s for Ready and\n"
         "                                 centre the sample with a DC scan before the sequence (a switch,\n"
         "                                 it takes no value)\n"
         "  --enable-sweeps                write the machine switch EnableMhMtDialogs before install, so\n"
         "                                 the sweep steps ORV2MH and ORV2MT are offered\n"
         "  --resources                    run: print the process's resident size, descriptors and threads\n"
         "                                 at the start, middle and end of the sequence\n"
         "  --version                      the bench host's version\n"
         "  --help                         this text\n"
         "\n"
         "script verbs (one per line, '#' starts a comment; @1, @2, ... stand for the handles printed by\n"
         "the first, second, ... 'new'):\n"
         "  install B                  Install with bSimulate B; prints Value=N\n"
         "  uninstall                  Uninstall; prints Value=N\n"
         "  menu                       one line per menu entry the option added: id caption\n"
         "  classes                    one line per registered class: hMeasure keyword group kind\n"
         "  new KEYWORD [HSEQCMD]      GetClassItem (a copy of HSEQCMD when given); prints the new handle\n"
         "  parse HSEQCMD LINE         ParseCommandString with the whole line, keyword first; Value=N\n"
         "  filestring HSEQCMD         GetFileString\n"
         "  editorstring HSEQCMD       GetEditorString\n"
         "  toolbar KEYWORD            GetToolbarString\n"
         "  edit HSEQCMD               opens the command's editor as the current window and goes on:\n"
         "                             'set' and 'press' lines drive it, 'press \"OK\"' or 'press "
         "\"Cancel\"'\n"
         "                             ends it and prints EditSeqCommand's Value=N (a class without an\n"
         "                             editor window: EditSeqCommand at once; Value=N)\n"
         "  destroy HSEQCMD            DestroySeqCmd; Value=N\n"
         "  points HSEQCMD             the point list of a sweep command: count, then 'i value' lines\n"
         "  run LINE                   RunSequenceMeasurement with the line's class and the text after its\n"
         "                             keyword, then pumps messages until the holdoff is released; Value=N.\n"
         "                             ORV2AC and ORV2AD steps print one line per measured point while they\n"
         "                             hold the sequence (point/planned, field, temperature, moment, "
         "elapsed\n"
         "                             and remaining time). A continuous step returns at once; its points\n"
         "                             are printed during later 'sleep' lines, and its one-step sequence\n"
         "                             goes on (a run started by a sequence ends with it) until 'abort', a\n"
         "                             stop step, 'uninstall' or the end of the script\n"
         "  abort KEYWORD              AbortMeasurement (ORV2AC, ORV2AD: stops the run); Value=N\n"
         "  answer BUTTON...           answers for the coming message boxes: OK Cancel Yes No (or a number\n"
         "                             for a dialog's choice)\n"
         "  registry HIVE KEY NAME VALUE   write a registry value (HIVE machine|user)\n"
         "  sleep S                    pump messages for S seconds of option time (printing the points of a\n"
         "                             running measurement)\n"
         "  resources                  the process's resident size, open descriptors and threads\n"
         "\n"
         "platform verbs (the simulated magnet, temperature controller and chamber):\n"
         "  field OE [RATE] [APPROACH] [MODE]   set the field (Oe, Oe/s; LINEAR|NOOVERSHOOT|OSCILLATE;\n"
         "                             PERSISTENT|DRIVEN); Value=N\n"
         "  temp K [RATE] [APPROACH]   set the temperature (K, K/min; FASTSETTLE|NOOVERSHOOT); Value=N\n"
         "                             (while the option's oven is the source it goes to the oven)\n"
         "  oven                       the oven: active or not, set point, temperature, status, redirect\n"
         "  chamber CMD                SEAL|PURGE|VENT|PUMP|FLOOD|HIVAC|EXTPURGE or a code; Value=N\n"
         "  platform                   field, temperature, their status codes, chamber state, pressure\n"
         "  controller COMMAND         (znta) one command to the simulated controller: its reply\n"
         "  log                        print the option's log file (needs --root)\n"
         "  ready [S]                  pump messages until the option logs Ready / Not Ready; prints\n"
         "                             READY, NOT READY or TIMEOUT after S s of option time (120)\n"
         "\n"
         "measurement-module verbs (simulated or over the bus, after the bring-up):\n"
         "  module                     the module's name, versions, FwVersion, signal scale, drive limits\n"
         "  lockin AMP FREQ S [ac|dc]  drive (Oe), frequency (Hz), averaging (s): one measurement's result\n"
         "                             block with 17 significant digits; the lock-in is stopped after it\n"
         "  null AMP FREQ S            one nulling as the variant nulls: result, status, trim ratio, phase\n"
         "  thermometer                the coil temperature, its source (coil or system), the thermometer\n"
         "                             the platform regulates on, the fall-back state, the thread\n"
         "  window NAME                opens a window by name (main, log, error count, debug log, advanced\n"
         "                             locate, AC measure, DC measure, install wizard, manual locate\n"
         "                             wizard, configure wizard) or by its menu entry's title (AC\n"
         "                             Susceptibility, DC Magnetization, ...) and makes it current.\n"
         "                             'window main' prints the main window's caption, status line,\n"
         "                             chamber and temperature summary, data file, choices and buttons\n"
         "  set \"CAPTION\" VALUE       sets a control of the current window: an edit's text, a check box\n"
         "                             (1/0), a combo's item (its text)\n"
         "  press \"CAPTION\"           presses a button of the current window as a click would\n"
         "  show                       the current window's controls: kind \"caption\" = value (enabled)\n"
         "  datafile                   the data file the option's rows go to now ('datafile -' for none)\n"
         "  locate touchdown|ac|dc|specify MM|move MM|home\n"
         "                             one request through the locate thread: result, CenterPosition,\n"
         "                             TouchdownPosition; for scans the fit quality and the scan file\n"
         "  motor                      the motor's position, motion status, on or off, current\n"
         "  sample [MODEL KEY=VALUE ...] the CAN library's rig's sample (paramagnet, ferromagnet,\n"
         "                             superconductor, relaxation): sets it, then prints the model, H, T,\n"
         "                             the true m and chi', chi''; before the rig runs, kept for its start\n"
         "\n"
         "verbs for a program driving the host through a pipe (script -):\n"
         "  echo TEXT                  prints TEXT: every line before it has ended and printed its output\n"
         "  onerror continue|stop      continue: a failed line is reported (line N: message, on standard\n"
         "                             error) and the script goes on; stop (the default): the script ends\n"
         "\n"
         "Every message box the option shows is printed as 'MSG <kind>: <text> -> <answer>'.\n";
}

// The platform model runs on option time, and both the host table and the znta controller share
// that one platform.
TBenchHost::TBenchHost(const THostOptions& options, std::ostream& out, std::ostream& err)
    : Options_(options),
      Out_(out),
      Err_(err),
      Platform_(ModelClock(options.TimeScale), MaxFieldFor(options.Platform)),
      Host_(Platform_),
      Znta_(Platform_) {
  // Only the znta platform takes controller command sequences.
  Host_.SetControllerSequences(options.Platform == "znta");
}

// The option is destroyed before the controller library is closed, so the host's reference really
// is the last one.
TBenchHost::~TBenchHost() {
  if (Option_) Plugin_.orvx_destroy_option(Option_);
  Option_ = nullptr;
  // The option has let the controller library go; the host's reference is the last one.
  Znta_.Close();
  // The responders and the host object are cleared before the library unloads, so the plug-in
  // keeps no pointer into this object; the registered name is rebuilt exactly as Start built it.
  if (Plugin_.Handle) {
    Plugin_.orvx_SetResponders(nullptr, nullptr, nullptr);
    Plugin_.orvx_RegisterHostObject(("VX.LUMIVO." + Upper(Options_.Platform) + ".1").c_str(), nullptr);
  }
  Plugin_.Unload();
}

bool TBenchHost::Start() {
  std::string error;
  // An empty --plugin falls back to the default path beside the program.
  const std::string path = Options_.PluginPath.empty() ? DefaultPluginPath() : Options_.PluginPath;
  if (!Plugin_.Load(path, &error)) {
    Err_ << "orvx-host: " << error << "\n";
    return false;
  }
  // The version is checked before any other plug-in function is called.
  if (Plugin_.orvx_abi_version() != ORVX_ABI_VERSION) {
    Err_ << "orvx-host: the plug-in speaks another ABI version\n";
    return false;
  }
  // From here on any plug-in call may re-enter AnswerMessage or AnswerDialog on this object.
  Plugin_.orvx_SetTimeScale(Options_.TimeScale);
  Plugin_.orvx_SetResponders(&MessageThunk, &DialogThunk, this);
  // The object name comes from the upper-cased platform, e.g. "calvon" gives "VX.LUMIVO.CALVON.1".
  Plugin_.orvx_RegisterHostObject(("VX.LUMIVO." + Upper(Options_.Platform) + ".1").c_str(), &Host_.Table());
  if (!Options_.Root.empty()) {
    // The installer registers the host's program folder; the option takes its parent as base folder.
    const std::string exe = Upper(Options_.Platform == "znta" ? "zntalumi" : Options_.Platform) + ".EXE";
    const std::string key = "Software\\Lumivo\\App Paths\\" + exe;
    const std::string folder = (std::filesystem::absolute(Options_.Root) / "Lumivo").string();
    Plugin_.orvx_RegistryWrite(0, key.c_str(), "Path", folder.c_str());
    // ... and the installer puts the option's folders below the base folder.
    const auto option =
        std::filesystem::absolute(Options_.Root) / (Options_.Variant == "nimb" ? "NIMB" : "ORVXII");
    // Errors making the folders are kept in ec rather than thrown, and are not reported.
    std::error_code ec;
    for (const char* sub : {"System", "Calibration", "LogFiles", "Wizards"})
      std::filesystem::create_directories(option / sub, ec);
  }
  // Start stops on a refusal; the destructor destroys the option only when Option_ is non-null.
  if (Plugin_.orvx_create_option(&Option_) != ORVX_OK) {
    Err_ << "orvx-host: the plug-in refused to create the option\n";
    return false;
  }
  if (Options_.Platform == "znta") {
    // The controller library is loaded here, before Install, so that the option's load of the same
    // file shares this instance and its attached platform.
    const std::string trace =
        Options_.Root.empty() ? ""
                              : (std::filesystem::absolute(Options_.Root) / "platform-commands.txt").string();
    // A failure to open the library is only a warning: Start still returns true.
    if (!Znta_.Open(DefaultZntaLibraryPath(), trace, &error))
      Err_ << "orvx-host: warning: " << error << "; the option will find no platform controller\n";
  }
  // Remembers how large the log already is; 0 when there is no log path or its size cannot be
  // read.
  std::error_code ec;
  const auto log = LogFilePath();
  LogStart_ = log.empty() ? 0 : std::filesystem::file_size(log, ec);
  if (ec) LogStart_ = 0;
  return true;
}

int32_t TBenchHost::AnswerMessage(const char* text, int32_t kind, int32_t buttons) {
  // Default answer with nothing queued and no AskMessage: buttons code 1 gets Cancel (2), code 4
  // gets No (7), any other gets OK (1).
  int32_t answer = buttons == 1 ? 2 : (buttons == 4 ? 7 : 1);
  if (!Answers_.empty()) {
    // A queued answer is consumed even when it is a number: "answer 3" before a message box uses
    // up the 3 and keeps the default.
    const int32_t v = ButtonValue(Answers_.front());
    Answers_.pop_front();
    if (v != 0) answer = v;
  } else if (AskMessage) {
    answer = AskMessage(text ? text : "", kind, buttons);
  }
  // Each message box is printed with the answer it finally got.
  Out_ << "MSG " << KindName(kind) << ": " << (text ? text : "") << " -> " << ButtonName(answer) << "\n";
  return answer;
}

int32_t TBenchHost::AnswerDialog(const char* dialog, const char* text) {
  // A dialog defaults to 2. A queued number is returned as it stands, OK or Yes becomes 1, and
  // Cancel or No leave 2.
  int32_t answer = 2;
  if (!Answers_.empty()) {
    const std::string a = Answers_.front();
    Answers_.pop_front();
    int32_t n = 0;
    if (ParseInt(a, n))
      answer = n;
    else if (ButtonValue(a) == 1 || ButtonValue(a) == 6)
      answer = 1;
  } else if (AskDialog) {
    answer = AskDialog(dialog ? dialog : "", text ? text : "");
  }
  Out_ << "DIALOG " << (dialog ? dialog : "") << " -> " << answer << "\n";
  return answer;
}

// Always false, so callers can write `return Fail(...)`.
bool TBenchHost::Fail(int lineNo, const std::string& message) {
  Err_ << "line " << lineNo << ": " << message << "\n";
  return false;
}

bool TBenchHost::ParseHandle(const std::string& token, int32_t& handle, int lineNo) {
  // @N counts from 1 into the handles made by `new`: after two `new` lines @2 is the second, while
  // @0 or @3 fail and name the count.
  if (!token.empty() && token[0] == '@') {
    int32_t n = 0;
    if (!ParseInt(token.substr(1), n) || n < 1 || n > static_cast<int32_t>(NewHandles_.size()))
      return Fail(lineNo,
                  "no handle " + token + " (only " + std::to_string(NewHandles_.size()) + " made so far)");
    handle = NewHandles_[static_cast<size_t>(n - 1)];
    return true;
  }
  // A plain integer is taken as a handle without checking that it was ever made.
  if (!ParseInt(token, handle)) return Fail(lineNo, "not a handle: '" + token + "'");
  return true;
}

// ms is option time; dividing by the scale gives the real deadline, so 100 ms at scale 10 is 10 ms
// of real time.
void TBenchHost::Pump(double ms) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double, std::milli>(ms / Options_.TimeScale));
  // The loop body runs at least once, so Pump(0) still processes messages and runs Idle.
  do {
    CheckStopSignal();
    Plugin_.orvx_ProcessMessages();
    SyncRigConditions(false);
    if (Idle) Idle();
    // The time left, converted back to option milliseconds.
    const double left =
        std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now()).count() *
        Options_.TimeScale;
    // Each wait is capped at 20 real ms (20 x scale option ms) when a front end's Idle is set,
    // otherwise at 100 option ms.
    if (left <= 0) break;
    // A front end's windows get a turn at least every 20 ms of real time.
    Plugin_.orvx_WaitForMessages(std::min(left, Idle ? 20.0 * Options_.TimeScale : 100.0));
  } while (std::chrono::steady_clock::now() < end);
  // Handles whatever arrived during the last wait.
  Plugin_.orvx_ProcessMessages();
}

// False only when the keyword has no registered class; otherwise value holds the option's answer.
bool TBenchHost::RunStep(const std::string& keyword, const std::string& params, int32_t& value) {
  TClassEntry c{};
  if (!Host_.FindClass(keyword, c)) return false;
  // A script's `run` line is a one-step sequence; within a sequence file the sequence already runs.
  const bool alone = !Host_.SequenceRunning() || KeptSequence_;
  // A lone run also counts when the running sequence is the one a previous lone continuous run
  // kept going.
  if (alone) Host_.SetSequenceRunning(true);
  // A refused step answers 0 like any other; what it refused with is a counted error of the option.
  const int32_t errorsBefore = CountedErrors();
  // Starting at 1 makes a call that leaves value untouched count as a failure.
  value = 1;
  Plugin_.orvx_RunSequenceMeasurement(Option_, c.HMeasure, params.c_str(), &value);
  WaitWhileHeld();
  std::string newest;
  const int32_t errorsAfter = CountedErrors(&newest);
  // A negative count before the run means the errors cannot be counted, so no refusal is detected.
  const bool erred = errorsBefore >= 0 && errorsAfter > errorsBefore;
  // The step counts as failed on a non-zero value or on new errors, and is reported with the
  // newest error text or with "Value=N".
  TallyStep(value != 0 || erred, erred ? newest : "Value=" + std::to_string(value));
  ReportDataFileFallback();
  if (alone) {
    // A run started by a sequence ends with it, so a continuous measurement started by a lone `run`
    // keeps its sequence going until the script stops it (`abort`, a stop step, `uninstall`).
    KeptSequence_ = value == 0 && StartsContinuousRun(keyword, params);
    if (!KeptSequence_) Host_.SetSequenceRunning(false);
  }
  return true;
}

// Does nothing when no sequence is kept, so it can be called from `uninstall`, `abort` and the end
// of the script alike.
void TBenchHost::EndKeptSequence() {
  if (!KeptSequence_) return;
  KeptSequence_ = false;
  Host_.SetSequenceRunning(false);
}

// params is the text after the keyword. "1 0 5 0" for ORV2AC reads four numbers, and with n[1] and
// n[3] both 0 the result is true; "1 0 0" for ORV2AD is true through n[2].
bool StartsContinuousRun(const std::string& keyword, const std::string& params) {
  if (keyword != "ORV2AC" && keyword != "ORV2AD") return false;
  // Both lines begin with DataFlags and MeasureType; StartStop is the fourth number of an AC line and
  // the third of a DC line.
  std::istringstream in(params);
  std::vector<double> n;
  double v = 0;
  while (n.size() < 4 && in >> v) n.push_back(v);
  const size_t stop = keyword == "ORV2AC" ? 3 : 2;
  return n.size() > stop && n[1] == 0 && n[stop] == 0;
}

// Returns false only for a bad line, through Fail or a verb helper; a function the plug-in rejects
// prints a note to Out_ and the line still succeeds.
bool TBenchHost::RunLine(const std::string& raw, int lineNo) {
  std::string rest = Trim(raw);
  // Only a line that begins with '#' is skipped.
  if (rest.empty() || rest[0] == '#') return true;
  const std::string verb = TakeWord(rest);
  int32_t value = 0;
  // value is captured by reference, so the lambda prints it as it is when called.
  auto printValue = [&] { Out_ << "Value=" << value << "\n"; };
  // Takes the next word of rest as a handle, @N or a number.
  auto needHandle = [&](int32_t& h) -> bool {
    const std::string t = TakeWord(rest);
    if (t.empty()) return Fail(lineNo, verb + ": missing HSEQCMD");
    return ParseHandle(t, h, lineNo);
  };
  // Handles not made by `new` in this host, such as plain numbers, map to class 0.
  auto classOf = [&](int32_t h) {
    auto it = HandleClass_.find(h);
    return it == HandleClass_.end() ? 0 : it->second;
  };

  if (verb == "install") {
    int32_t b = 0;
    if (!ParseInt(TakeWord(rest), b)) return Fail(lineNo, "install: B must be an integer");
    // install 2 under nimb sends 0x10002.
    if (Options_.Variant == "nimb") b |= 0x10000;
    value = 1;
    // A failed call still prints Value and the line succeeds.
    if (Plugin_.orvx_Install(Option_, 1, 0, b, &value) != ORVX_OK) Out_ << "install failed\n";
    printValue();
  } else if (verb == "uninstall") {
    // The kept one-step sequence ends before the option is uninstalled.
    EndKeptSequence();
    value = 0;
    Plugin_.orvx_Uninstall(Option_, &value);
    printValue();
  } else if (verb == "menu") {
    for (const auto& m : Host_.Menus()) Out_ << m.Id << " " << m.Caption << "\n";
  } else if (verb == "classes") {
    for (const auto& c : Host_.Classes())
      Out_ << c.HMeasure << " " << c.Keyword << " " << c.Group << " " << c.Kind << "\n";
  } else if (verb == "new") {
    const std::string kw = TakeWord(rest);
    if (kw.empty()) return Fail(lineNo, "new: missing KEYWORD");
    int32_t src = 0;
    // A source handle is read only when words remain after the keyword.
    if (!rest.empty() && !needHandle(src)) return false;
    TClassEntry c{};
    if (!Host_.FindClass(kw, c)) return Fail(lineNo, "new: no registered class " + kw);
    value = 0;
    if (Plugin_.orvx_GetClassItem(Option_, c.HMeasure, 0, src, &value) != ORVX_OK) {
      Out_ << "new failed\n";
      // The refusal is printed but does not fail the script, and no handle is recorded.
      return true;
    }
    // Recorded for @N and for the class lookups of later verbs.
    NewHandles_.push_back(value);
    HandleClass_[value] = c.HMeasure;
    Out_ << value << "\n";
  } else if (verb == "parse") {
    int32_t h = 0;
    if (!needHandle(h)) return false;
    if (rest.empty()) return Fail(lineNo, "parse: missing LINE");
    // The class comes from the handle's record, else from the first word of LINE; when neither
    // gives one, 0 is passed.
    int32_t m = classOf(h);
    TClassEntry c{};
    std::string line = rest;
    // TakeWord works on a copy, so the line passed on keeps its keyword.
    std::string kwRest = line;
    if (m == 0 && Host_.FindClass(TakeWord(kwRest), c)) m = c.HMeasure;
    value = 1;
    if (Plugin_.orvx_ParseCommandString(Option_, m, h, line.c_str(), &value) != ORVX_OK)
      Out_ << "parse failed\n";
    printValue();
  } else if (verb == "filestring" || verb == "editorstring") {
    int32_t h = 0;
    if (!needHandle(h)) return false;
    const char* s = nullptr;
    if (verb == "filestring")
      Plugin_.orvx_GetFileString(Option_, classOf(h), h, &s);
    else
      Plugin_.orvx_GetEditorString(Option_, classOf(h), h, &s);
    // A null answer prints an empty line.
    Out_ << (s ? s : "") << "\n";
  } else if (verb == "toolbar") {
    const std::string kw = TakeWord(rest);
    TClassEntry c{};
    // An unknown or missing keyword passes class 0.
    const int32_t m = Host_.FindClass(kw, c) ? c.HMeasure : 0;
    const char* s = nullptr;
    Plugin_.orvx_GetToolbarString(Option_, m, 0, &s);
    Out_ << (s ? s : "") << "\n";
  } else if (verb == "destroy") {
    int32_t h = 0;
    if (!needHandle(h)) return false;
    value = 1;
    Plugin_.orvx_DestroySeqCmd(Option_, classOf(h), h, &value);
    printValue();
  } else if (verb == "edit") {
    int32_t h = 0;
    if (!needHandle(h)) return false;
    EditCommand(h, classOf(h));
  } else if (verb == "points") {
    int32_t h = 0;
    if (!needHandle(h)) return false;
    int32_t n = 0;
    // The first call, with no buffer, only asks for the count; a refusal means the command has no
    // point list.
    if (Plugin_.orvx_GetSweepPoints(Option_, classOf(h), h, &n, nullptr, 0) != ORVX_OK) {
      Out_ << "points: not a sweep command\n";
      return true;
    }
    // A negative count becomes an empty list.
    std::vector<double> v(static_cast<size_t>(std::max(n, 0)));
    // The printed count is the one this second call reports, while the lines follow the buffer's
    // size.
    Plugin_.orvx_GetSweepPoints(Option_, classOf(h), h, &n, v.data(), static_cast<int32_t>(v.size()));
    Out_ << n << "\n";
    for (size_t i = 0; i < v.size(); ++i) Out_ << (i + 1) << " " << Shortest(v[i]) << "\n";
  } else if (verb == "run") {
    // params is everything after the step's keyword.
    if (rest.empty()) return Fail(lineNo, "run: missing LINE");
    std::string params = rest;
    const std::string kw = TakeWord(params);
    if (!RunStep(kw, params, value)) return Fail(lineNo, "run: no registered class " + kw);
    printValue();
  } else if (verb == "abort") {
    const std::string kw = TakeWord(rest);
    TClassEntry c{};
    const int32_t m = Host_.FindClass(kw, c) ? c.HMeasure : 0;
    value = 0;
    // Points measured so far are printed before the kept sequence ends.
    Plugin_.orvx_AbortMeasurement(Option_, m, 0, &value);
    PrintRunProgress();
    EndKeptSequence();
    printValue();
  } else if (verb == "answer") {
    if (rest.empty()) return Fail(lineNo, "answer: missing BUTTON");
    // Words are queued one by one, so "answer OK Foo" leaves OK queued and then fails on Foo.
    while (!rest.empty()) {
      const std::string b = TakeWord(rest);
      int32_t n = 0;
      if (ButtonValue(b) == 0 && !ParseInt(b, n)) return Fail(lineNo, "answer: unknown button '" + b + "'");
      Answers_.push_back(b);
    }
  } else if (verb == "registry") {
    const std::string hive = TakeWord(rest);
    const std::string key = TakeWord(rest);
    const std::string name = TakeWord(rest);
    // VALUE is the rest of the line, spaces included, and may be empty.
    const std::string v = rest;
    if ((hive != "machine" && hive != "user") || key.empty() || name.empty())
      return Fail(lineNo, "registry: expected HIVE(machine|user) KEY NAME VALUE");
    // machine is store 0, as Start uses for the program folder; user is store 1.
    if (Plugin_.orvx_RegistryWrite(hive == "machine" ? 0 : 1, key.c_str(), name.c_str(), v.c_str()) !=
        ORVX_OK)
      Out_ << "registry write failed\n";
  } else if (verb == "resources") {
    Out_ << ProcessResourcesLine() << "\n";
  } else if (verb == "sleep") {
    double s = 0;
    const std::string word = TakeWord(rest);
    // Accepts 0 up to kMaxHostWaitSeconds.
    if (!ParseWaitSeconds(word, s))
      return Fail(lineNo, "sleep: S must be a number of seconds from 0 to " +
                              std::to_string(static_cast<int64_t>(kMaxHostWaitSeconds)) + ", not '" + word +
                              "'");
    // A continuous run goes on measuring while the host sleeps: its points are shown as they come.
    const double end = Platform_.Now() + s;
    do {
      Pump(std::min(100.0, std::max(0.0, end - Platform_.Now()) * 1000.0));
      PrintRunProgress();
    } while (Platform_.Now() < end);
  } else {
    // Each helper returns true when it knows the verb and sets ok to false when the line fails;
    // the first helper that claims a verb handles it.
    bool ok = true;
    if (!RunOvenVerb(verb, rest, lineNo, ok) && !RunPlatformVerb(verb, rest, lineNo, ok) &&
        !RunModuleVerb(verb, rest, lineNo, ok) && !RunWindowVerb(verb, rest, lineNo, ok) &&
        !RunPipeVerb(verb, rest, lineNo, ok) && !RunSampleVerb(verb, rest, lineNo, ok))
      return Fail(lineNo, "unknown verb '" + verb + "'");
    if (!ok) return false;
  }
  // Flushing per line lets a program on the other end of a pipe read each answer as it is written.
  Out_.flush();
  return true;
}

int TBenchHost::RunScript(std::istream& in, const std::string&) {
  std::string line;
  int lineNo = 0;
  bool failed = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // A byte order mark is removed only from the very first line.
    if (lineNo == 1 && line.rfind(kUtf8ByteOrderMark, 0) == 0) line.erase(0, kUtf8ByteOrderMark.size());
    if (RunLine(line, lineNo)) continue;
    failed = true;
    // Unless continuing on errors, the first failing line ends the script.
    if (!ContinueOnError_) break;
  }
  // A continuous run kept by a lone `run` ends with the script.
  EndKeptSequence();
  const int summary = StepSummary();
  // Any failed line gives exit code 1; otherwise the step tally decides.
  return failed ? 1 : summary;
}
