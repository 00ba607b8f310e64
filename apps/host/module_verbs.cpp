// The bench host's measurement-module verbs, for bringing a module up by hand: its description, one
// lock-in measurement and one nulling; what the coil thermometer and the main window show; locate
// requests through the locate thread and the motor's state. All through the plug-in's C ABI.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "bench_host.h"

namespace {

// 17 significant digits: every bit of the double the option handed over.
std::string Full(double v) {
  char buf[64];
  // Mapping -0.0 to 0.0 keeps a negative zero from printing as "-0".
  std::snprintf(buf, sizeof buf, "%.17g", v == 0 ? 0.0 : v);
  return buf;
}

// Reads exactly n words, and each must parse in full as a finite double. "1e3" passes, but
// "12abc", "nan", "inf" and "+5" fail, because from_chars takes no leading plus. Values read
// before a failure stay in `out`.
bool Numbers(std::istringstream& in, std::vector<double>& out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    std::string w;
    if (!(in >> w)) return false;
    double v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(v)) return false;
    out.push_back(v);
  }
  return true;
}

// Prints a text the option describes through one of its "...Info" functions.
template <class Info>
bool PrintInfo(std::ostream& out, Info info, OrvxOption* option) {
  int32_t length = 0;
  // Two-call protocol: a null buffer first asks for the length, then a buffer one larger than that
  // length leaves room for the terminating zero.
  if (info(option, nullptr, 0, &length) != ORVX_OK) return false;
  std::vector<char> text(static_cast<size_t>(length) + 1);
  if (info(option, text.data(), static_cast<int32_t>(text.size()), &length) != ORVX_OK) return false;
  out << text.data();
  return true;
}

}  // namespace

bool TBenchHost::RunModuleVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  // A recognised verb with bad arguments still returns true; `ok` carries the line's failure
  // through Fail.
  auto bad = [&](const std::string& message) {
    ok = Fail(lineNo, message);
    return true;
  };
  std::istringstream in(rest);
  std::vector<double> v;
  if (verb == "module") {
    int32_t length = 0;
    // Uses the same two-call protocol as PrintInfo, written out so that a failed length query
    // prints the no-module line.
    if (Plugin_.orvx_ModuleInfo(Option_, nullptr, 0, &length) != ORVX_OK) {
      Out_ << "module: no measurement module\n";
      return true;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    Plugin_.orvx_ModuleInfo(Option_, text.data(), static_cast<int32_t>(text.size()), &length);
    Out_ << text.data();
  } else if (verb == "lockin") {
    // SECONDS must be positive; amplitude and frequency are not range-checked here.
    if (!Numbers(in, v, 3) || v[2] <= 0) return bad("lockin: AMPLITUDE FREQUENCY SECONDS [ac|dc]");
    std::string mode = "ac";
    in >> mode;
    if (mode != "ac" && mode != "dc") return bad("lockin: the mode is ac or dc");
    OrvxLockinResult r{};
    // The option takes the mode as a number: 1 for ac, 2 for dc.
    if (Plugin_.orvx_LockinMeasure(Option_, v[0], v[1], v[2], mode == "dc" ? 2 : 1, &r) != ORVX_OK) {
      Out_ << "lockin: no measurement module\n";
      return true;
    }
    Out_ << "result " << r.Status << "\n"
         << "sequence " << r.SequenceNumber << "\n"
         << "samples " << r.Samples << "\n"
         << "I1 " << Full(r.I1) << " +- " << Full(r.I1Dev) << "\n"
         << "Q1 " << Full(r.Q1) << " +- " << Full(r.Q1Dev) << "\n"
         << "I2 " << Full(r.I2) << " +- " << Full(r.I2Dev) << "\n"
         << "Q2 " << Full(r.Q2) << " +- " << Full(r.Q2Dev) << "\n"
         << "gain " << Full(r.Gain) << "\n"
         << "status " << r.MeasureStatus << "\n";
  } else if (verb == "null") {
    if (!Numbers(in, v, 3)) return bad("null: AMPLITUDE FREQUENCY SECONDS");
    OrvxNullResult r{};
    if (Plugin_.orvx_NullSignal(Option_, v[0], v[1], v[2], &r) != ORVX_OK) {
      Out_ << "null: no measurement module\n";
      return true;
    }
    Out_ << "result " << r.Result << "\n"
         << "nulling_status " << r.NullStatus << "\n"
         << "trim_ratio " << Full(r.TrimRatio) << "\n"
         << "trim_phase " << Full(r.TrimPhase) << "\n";
  } else if (verb == "thermometer") {
    if (!PrintInfo(Out_, Plugin_.orvx_ThermometerInfo, Option_))
      Out_ << "thermometer: the option is not installed\n";
  } else if (verb == "datafile") {
    // The main window's data-file line: the file the option's rows go to now.
    std::ostringstream info;
    // Collected into a string first, so that only the data-file lines of the whole description are
    // printed.
    if (!PrintInfo(info, Plugin_.orvx_MainWindowInfo, Option_)) {
      Out_ << "datafile: no main window\n";
      return true;
    }
    std::istringstream lines(info.str());
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("datafile ", 0) == 0) Out_ << line << "\n";
  } else if (verb == "locate") {
    // The advanced locate window's choices, in its order.
    static const char* const kKinds[] = {"touchdown", "ac", "dc", "specify", "move", "home"};
    std::string kind;
    in >> kind;
    int32_t type = 0;
    // type is the 1-based position in kKinds (touchdown 1 … home 6); an unknown or missing word
    // leaves 0.
    for (int32_t k = 0; k < 6; ++k)
      if (kind == kKinds[k]) type = k + 1;
    if (type == 0) return bad("locate: touchdown|ac|dc|specify MM|move MM|home");
    // Only specify and move read a millimetre value.
    if ((type == 4 || type == 5) && !Numbers(in, v, 1)) return bad("locate " + kind + ": MM");
    // For the other kinds v is empty, and the option is given 0.
    const double location = v.empty() ? 0.0 : v[0];
    OrvxLocateResult r{};
    // Receives the scan file name, which is printed below for the ac and dc scans.
    std::vector<char> file(4096);
    // Bounded by option time: a scan's passes fit well within an hour of it.
    if (Plugin_.orvx_Locate(Option_, type, location, 3600e3, &r, file.data(),
                            static_cast<int32_t>(file.size())) != ORVX_OK) {
      Out_ << "locate: no motor, refused or not finished\n";
      return true;
    }
    Out_ << "result " << r.Result << "\n"
         << "CenterPosition " << Full(r.CenterPosition) << "\n"
         << "TouchdownPosition " << Full(r.TouchdownPosition) << "\n";
    // Only the ac and dc centring scans (types 2 and 3) report a quality and a scan file.
    if (type == 2 || type == 3)
      Out_ << "quality " << Full(r.Quality) << (r.Marginal ? " marginal" : "") << "\n"
           << "scanfile " << file.data() << "\n";
  } else if (verb == "motor") {
    OrvxMotorState m{};
    if (Plugin_.orvx_MotorState(Option_, &m) != ORVX_OK) {
      Out_ << "motor: no motor\n";
      return true;
    }
    Out_ << "status " << m.Status << "\n"
         << "position " << Full(m.Position) << "\n"
         << "moving " << m.Moving << "\n"
         << "motor " << (m.Mode != 0 ? "on" : "off") << " (mode " << m.Mode << ")\n"
         << "current " << Full(m.Current) << "\n";
  } else {
    // Not a module verb: `ok` is untouched and the caller can try its other verb groups.
    return false;
  }
  return true;
}
