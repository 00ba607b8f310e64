/*
 * Carries text commands to the platform and their replies back, under one recursive lock so each
 * reply reaches the thread that asked. SendPlatformCommand picks one of three routes. On Calvon
 * and Glacio, EmulatePlatformCommand turns the command into host set and get calls. On a simulated
 * ZNTA, SimulatePlatformReply returns canned replies. Otherwise the controller library loaded by
 * LoadPlatformLibrary carries the command. Every route returns true on failure, and
 * ParseReplyNumbers turns reply text into numbers, with UnsetValue where an item is missing.
 */
#include "option/platform_channel.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <random>

#include "common/clock.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "files/trace.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/znta_library.h"
#include "seqcmd/platform_limits.h"
#include "temperature/oven_host_state.h"

namespace {

// One command and its reply at a time: the UI thread, the measurement thread, the thermometer thread
// and the bus callback all use the channel, and a reply must reach the thread that asked. Recursive
// because a command carried out through the host may read platform values that go through here.
std::recursive_mutex& ChannelLock() {
  static std::recursive_mutex lock;
  return lock;
}

TZntaLibrary& Library() {
  static TZntaLibrary lib;
  return lib;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Only spaces separate, and a run of them counts as one, so "A  B" gives two items and no empty
// ones.
std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) items.push_back(s.substr(i, j - i));
    i = j;
  }
  return items;
}

// An argument of a command: a decimal number, a trailing ';' allowed.
bool Arg(const std::vector<std::string>& items, size_t i, double& v) {
  if (i >= items.size()) return false;
  std::string t = items[i];
  while (!t.empty() && t.back() == ';') t.pop_back();
  return ParseDouble(t, v);
}

bool IntArg(const std::vector<std::string>& items, size_t i, int32_t& v) {
  double d = 0;
  return Arg(items, i, d) && TruncToInt32(d, v);
}

bool ContainsAfterFirst(const std::string& s, const std::string& what) {
  // The search starts after the first character, so the command word's own first letter never
  // matches.
  const auto p = s.find(what, 1);
  return p != std::string::npos;
}

std::string Shortest(double v) {
  char buf[64];
  // to_chars without a format writes the shortest text that reads back as the same double; 64
  // chars is enough for any double.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double Random01() {
  // The generator is shared by every thread that simulates a reply, and mt19937 is not safe to use
  // from several threads at once, so each draw takes the lock.
  static std::mt19937 gen{std::random_device{}()};
  static std::mutex lock;
  std::lock_guard lk(lock);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

}  // namespace

int32_t LoadPlatformLibrary() {
  // A simulated system never loads the library. SendPlatformCommand then uses the canned replies,
  // so the library is not needed.
  if (gOption.SimulationMask.load() & kSimSystem) return 0;
  return Library().Load() ? 0 : 1;
}

void UnloadPlatformLibrary() {
  Library().Unload();
}

bool PlatformLibraryLoaded() {
  return Library().Loaded();
}

int32_t RegisterPlatformRedirects(void (*callback)(void* ctx, int32_t wParam, int32_t lParam), void* ctx) {
  // 0 means no registration was made, and UnregisterPlatformRedirects ignores it.
  if (!Library().Loaded()) return 0;
  return Library().RegisterForRedirects(callback, ctx, 0x406, 0);
}

int32_t UnregisterPlatformRedirects(int32_t registration) {
  if (registration <= 0 || !Library().Loaded()) return 0;
  return Library().UnregisterFromRedirects(registration);
}

std::vector<double> ParseReplyNumbers(const std::string& reply, int32_t n) {
  // There are always n + 1 slots, so callers can index [n] even on an empty reply. Extra items are
  // ignored.
  std::vector<double> values(static_cast<size_t>(std::max(n, 0) + 1), UnsetValue);
  std::string s = reply.substr(0, reply.find(';'));
  std::vector<std::string> items;
  // Commas and blanks both separate; two separators in a row leave an empty item.
  std::string cur;
  bool lastWasBlank = false;
  for (char c : s) {
    if (c == ',') {
      items.push_back(cur);
      cur.clear();
      lastWasBlank = false;
    } else if (c == ' ') {
      if (!cur.empty()) {
        items.push_back(cur);
        cur.clear();
      }
      lastWasBlank = true;
    } else {
      cur += c;
      lastWasBlank = false;
    }
  }
  // A trailing comma adds a last empty item: "1," gives "1" and "". A blank just before a comma
  // also leaves an empty item, so "1 ,2" parses as 1, UnsetValue, 2.
  if (!cur.empty() || (!s.empty() && !lastWasBlank && s.back() == ',')) items.push_back(cur);
  for (size_t i = 0; i < values.size() && i < items.size(); ++i) {
    double v = 0;
    if (ParseDouble(items[i], v)) values[i] = v;
  }
  return values;
}

bool EmulatePlatformCommand(const std::string& command, std::string& reply) {
  const std::string u = Upper(command);
  const auto items = SplitBlanks(command);
  // Index of the first number: "FORCE FIELD 1000 10 0 1" splits so that items[2] is "1000".
  // Without the prefix it is items[1].
  const size_t r = u.rfind("FORCE", 0) == 0 ? 2 : 1;
  bool failed = false;
  if (u.rfind("$LIMITS?", 0) == 0) {
    if (ContainsAfterFirst(u, "FIELD")) {
      double a = UnsetValue, b = UnsetValue, c = UnsetValue;
      failed = HostGetMagnetLimits(a, b, c) != 0;
      // The reply uses blanks, which ParseReplyNumbers splits like commas.
      if (ContainsAfterFirst(u, "1"))
        reply = Shortest(-a) + " " + Shortest(a) + " " + Shortest(a);
      else if (ContainsAfterFirst(u, "2"))
        reply = Shortest(b) + " " + Shortest(c);
    }
    if (ContainsAfterFirst(u, "TEMP")) {
      double a = 0, b = 0, c = 0, d = 0;
      failed = GetPlatformTempLimits(a, b, c, d) != 0;
      if (ContainsAfterFirst(u, "1"))
        reply = Shortest(a) + " " + Shortest(b) + " " + Shortest(b);
      else if (ContainsAfterFirst(u, "2"))
        reply = Shortest(c) + " " + Shortest(d) + " " + Shortest(b);
    }
    // Limit queries stop here, so a $LIMITS? command never reaches the set branches below.
    return failed;
  }
  const bool query = u.find('?') != std::string::npos;
  // A command naming both FIELD and TEMP runs both sets, and their failures are ORed. The
  // temperature call comes before "|| failed", so it runs even after a field failure.
  if (u.find("FIELD") != std::string::npos && !query) {
    double field = 0, rate = 0;
    int32_t approach = 0, mode = 0;
    // A set command without all its numbers is refused rather than sent with made-up values.
    if (!Arg(items, r, field) || !Arg(items, r + 1, rate) || !IntArg(items, r + 2, approach) ||
        !IntArg(items, r + 3, mode))
      return true;
    failed = SetPlatformField(field, rate, approach, mode) != 0;
  }
  // USERTEMP contains TEMP, so it is excluded by name.
  if (u.find("TEMP") != std::string::npos && !query && u.find("USERTEMP") == std::string::npos) {
    double t = 0, rate = 0;
    int32_t approach = 0;
    if (!Arg(items, r, t) || !Arg(items, r + 1, rate) || !IntArg(items, r + 2, approach)) return true;
    failed = SetPlatformTemperature(t, rate, approach) != 0 || failed;
  }
  if (u.rfind("CHAMBER?", 0) == 0) {
    int32_t state = 0;
    if (GetChamberState(state) != 0) return true;
    reply = std::to_string(state);
  } else if (u.rfind("CHAMBER", 0) == 0) {
    int32_t cmd = 0;
    // The chamber command number is items[1], so a FORCE prefix is not taken into account here.
    if (!IntArg(items, 1, cmd)) return true;
    failed = SetChamber(cmd) != 0 || failed;
  }
  return failed;
}

bool SimulatePlatformReply(const std::string& command, std::string& reply) {
  reply.clear();
  std::string c = command;
  // Drops the six characters of "FORCE ", so the tests below see the bare command.
  if (Upper(c).rfind("FORCE", 0) == 0) c = c.size() > 6 ? c.substr(6) : "";
  auto begins = [&](const char* lit) { return c.rfind(lit, 0) == 0; };
  const bool ovenInUse = gOvenHost.Active.load();
  if (begins("FIELD?")) {
    double f = 0;
    int32_t s = 0;
    GetPlatformField(f, s);
    reply = FormatG(f) + "," + std::to_string(s) + ";";
  } else if (begins("FIELD")) {
    reply = ";";
  } else if (begins("HOLDOFF") || begins("TABLE")) {
  } else if (begins("SEQSTAT?")) {
    reply = "0;";
  } else if (begins("TEMP ")) {
    const auto v = ParseReplyNumbers(c.substr(5), 2);
    // All three numbers are needed. "TEMP 300 10 0" sets 300 K at rate 10 with approach 0, and the
    // empty reply means success.
    if (IsUnset(v[0]) || IsUnset(v[1]) || IsUnset(v[2])) return true;
    int32_t approach = 0;
    TruncToInt32(v[2], approach);
    SetPlatformTemperature(v[0], v[1], approach);
  } else if (begins("USERTEMP") || begins("MAPDAT")) {
  } else if (begins("GETDAT? 2 1 2")) {
    reply = "7,0,300.0";
  } else if (c == "PRESCNF?") {
    reply = "3,6,100.000;";
  } else if (begins("$GETONE? 19")) {
    reply = FormatG((Random01() + 1.0) * 0.001);
  } else if (begins("$GETONE? 52")) {
    reply = FormatG(Random01() + 10.0);
  } else if (begins("$LIMITS? TEMP 1")) {
    const double max = ovenInUse ? gOvenHost.MaxTemperature.load() : TempLimitMax.load();
    reply = FormatG(TempLimitMin.load()) + "," + FormatG(max) + "," + FormatG(1.0);
  } else if (begins("$LIMITS? TEMP 2")) {
    reply = ovenInUse ? "0.01,1000" : FormatG(TempRateMin.load()) + "," + FormatG(TempRateMax.load());
  } else {
    // An unknown command fails rather than getting a made-up reply.
    return true;
  }
  return false;
}

bool SendPlatformCommand(const std::string& command, std::string& reply, bool trace) {
  bool failed = false;
  std::unique_lock lk(ChannelLock());
  // The platform kind is tested before the simulation mask, so Calvon and Glacio always emulate,
  // simulated or not.
  if (gOption.PlatformKind.load() != kPlatformZnta) {
    failed = EmulatePlatformCommand(command, reply);
  } else if (gOption.SimulationMask.load() & kSimSystem) {
    failed = SimulatePlatformReply(command, reply);
  } else {
    int32_t errorFlag = 0;
    std::string text;
    // Without the library nothing was delivered: a failure, never a silent success.
    const int32_t r = Library().Loaded() ? Library().SendCommand(command, text, errorFlag) : -1;
    reply = text.empty() ? ";" : text;
    failed = r != 0 || errorFlag != 0;
  }
  // Released before tracing, so writing the trace does not hold up other threads waiting on the
  // channel.
  lk.unlock();
  if (trace && (TraceFlags.load() & kTraceGpib)) {
    const std::string t = FormatFixed(CanTimeStamp(), 3);
    Trace(kTraceGpib, t + " W: " + command, false);
    Trace(kTraceGpib, t + " R: " + reply);
  }
  return failed;
}

bool QueryPlatform(const std::string& command, std::string& reply) {
  return SendPlatformCommand(command, reply, true);
}

std::string ForcePrefix() {
  // Both EmulatePlatformCommand and SimulatePlatformReply accept this prefix ahead of the command.
  return GetSequenceStatus() != 0 ? "FORCE " : "";
}
