/*
 * Parses controller command strings and answers them from the attached platform's function table.
 * Execute takes the mutex, and ExecuteLocked upper-cases and splits the text, drops a leading
 * FORCE and dispatches on the first word. It fills either the reply or an error, and raises a flag
 * when a recorded temperature request must be announced. The trace line is written under the same
 * lock, while redirect callbacks are called only after the lock is released. Attach resets the
 * state left by earlier commands but keeps the registered callbacks and the registration counter.
 */
#include "znta_controller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform_constants.h"

namespace {

// The lambda takes unsigned char so that bytes above 127 never reach toupper as negative values.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// The command's words: split at blanks and commas, without the trailing ';'.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  // Runs of separators yield no empty words, so "FIELD 1,,2" gives FIELD, 1, 2. Text after the
  // first ';' is dropped, so "TEMP?; FIELD?" yields only TEMP?.
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t' || c == ';' || c == '\r' || c == '\n') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (c == ';') break;
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

bool Number(const std::string& s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars does not accept a leading '+', so one is skipped. The whole word must be consumed
  // and the value must be finite, so "1e5x", "inf" and "nan" fail.
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

bool Integer(const std::string& s, int32_t& v) {
  double d = 0;
  // Any whole value written as a double passes: "3.0" gives 3 and "1e2" gives 100. "2.5" fails,
  // and so does any magnitude above 2147483647, including -2147483648.
  if (!Number(s, d) || d != std::floor(d) || std::fabs(d) > 2147483647.0) return false;
  v = static_cast<int32_t>(d);
  return true;
}

// Shortest text that reads back as the same number ('.' whatever the locale).
std::string Num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Reply({4.2, 0}) gives "4.2,0;", and an empty list gives ";".
std::string Reply(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) {
    if (!s.empty()) s += ',';
    s += Num(v);
  }
  return s + ";";
}

}  // namespace

void TZntaController::Attach(const ZntaSimPlatform* platform, const char* tracePath) {
  std::lock_guard lk(Lock_);
  // A null platform zeroes the table and clears the trace path, so every later command fails with
  // "no platform attached" before any table entry is called.
  Attached_ = platform != nullptr;
  Platform_ = platform ? *platform : ZntaSimPlatform{};
  TracePath_ = platform && tracePath ? tracePath : "";
  // Mapped channel data, the user channel and the redirect flag belong to the previous attachment.
  // Redirects_ and NextRegistration_ are kept, so callbacks registered by the option stay live
  // across a re-attach.
  MapData_.clear();
  UserTempChannel_ = 0;
  TempRedirected_ = false;
}

bool TZntaController::Execute(const std::string& command, std::string& reply, std::string& error) {
  std::vector<TRedirect> notify;
  bool ok = false;
  {
    std::lock_guard lk(Lock_);
    reply.clear();
    error.clear();
    bool redirect = false;
    ok = ExecuteLocked(command, reply, error, redirect);
    // A failed command never returns a partial reply, so the caller sees only the error.
    if (!ok) reply.clear();
    TraceLocked(command, ok, reply, error);
    // The callbacks are copied under the lock, so a registration or unregistration on another
    // thread cannot disturb the loop below.
    if (ok && redirect)
      for (const auto& [id, r] : Redirects_) notify.push_back(r);
  }
  // Outside the lock: a callback only queues the request, but it may come back with "TEMP?".
  for (const auto& r : notify) r.Callback(r.Ctx, 1, 0);
  return ok;
}

void TZntaController::TraceLocked(const std::string& command, bool ok, const std::string& reply,
                                  const std::string& error) {
  // The file is opened in append mode for each command and closed on return, so each line is
  // written out before the next command. Nothing here empties the file. The command is traced as
  // received, not upper-cased, for example "temp 300 -> ;" or "FOO -> ERROR unknown command".
  if (TracePath_.empty()) return;
  std::ofstream out(TracePath_, std::ios::app);
  out << command << " -> " << (ok ? reply : "ERROR " + error) << "\n";
}

bool TZntaController::ExecuteLocked(const std::string& command, std::string& reply, std::string& error,
                                    bool& redirect) {
  auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };
  if (!Attached_) return fail("no platform attached");
  std::vector<std::string> w = Words(Upper(command));
  // FORCE is removed before the empty check, so a bare "FORCE" fails as an empty command.
  if (!w.empty() && w[0] == "FORCE") w.erase(w.begin());
  if (w.empty()) return fail("empty command");
  const std::string& key = w[0];
  // For "TEMP 300 10", n is 2.
  const size_t n = w.size() - 1;  // number of arguments
  void* ctx = Platform_.ctx;
  // Both arrays start at zero, so omitted optional arguments reach the platform as 0. For example,
  // "FIELD 5000" sends rate 0, approach 0 and mode 0.
  double d[4] = {};
  int32_t i[4] = {};
  const std::string ok = ";";

  if (key == "FIELD?") {
    Platform_.GetField(ctx, &d[0], &i[0]);
    // With field 1234.5 and status 4 the reply is "1234.5,4;". The result code of GetField is
    // ignored.
    reply = Reply({d[0], static_cast<double>(i[0])});
  } else if (key == "FIELD") {
    // FIELD oe [rate [approach [mode]]]: a missing rate takes the default, approach linear, persistent.
    if (n < 1 || n > 4 || !Number(w[1], d[0]) || (n >= 2 && !Number(w[2], d[1])) ||
        (n >= 3 && !Integer(w[3], i[0])) || (n >= 4 && !Integer(w[4], i[1])))
      return fail("FIELD takes: field [rate [approach [mode]]]");
    if (Platform_.SetField(ctx, d[0], n >= 2 ? d[1] : 0.0, i[0], i[1]) != 0) return fail("field refused");
    reply = ok;
  } else if (key == "TEMP?") {
    // The request in force: set point, rate and approach.
    Platform_.GetTemperatureRequest(ctx, &d[0], &d[1], &i[0]);
    reply = Reply({d[0], d[1], static_cast<double>(i[0])});
  } else if (key == "TEMP") {
    if (n < 1 || n > 3 || !Number(w[1], d[0]) || (n >= 2 && !Number(w[2], d[1])) ||
        (n >= 3 && !Integer(w[3], i[0])))
      return fail("TEMP takes: temperature [rate [approach]]");
    const double rate = n >= 2 ? d[1] : 0.0;
    // While redirected, the request is only recorded. The flag raised here makes Execute notify
    // the callbacks, which it does only when the command succeeds.
    if (TempRedirected_) {
      if (Platform_.RecordTemperatureRequest(ctx, d[0], rate, i[0]) != 0) return fail("temperature refused");
      redirect = true;
    } else if (Platform_.SetTemperature(ctx, d[0], rate, i[0]) != 0) {
      return fail("temperature refused");
    }
    reply = ok;
  } else if (key == "CHAMBER?") {
    Platform_.GetChamber(ctx, &i[0]);
    reply = std::to_string(i[0]) + ";";
  } else if (key == "CHAMBER") {
    if (n != 1 || !Integer(w[1], i[0])) return fail("CHAMBER takes one command code");
    if (Platform_.SetChamber(ctx, i[0]) != 0) return fail("chamber command refused");
    reply = ok;
  } else if (key == "SEQSTAT?") {
    reply = Platform_.SequenceRunning(ctx) ? "1;" : "0;";
  } else if (key == "SEQCTRL") {
    if (n != 1 || !Integer(w[1], i[0]) || i[0] != 0) return fail("SEQCTRL takes 0 (stop)");
    Platform_.StopSequence(ctx);
    reply = ok;
  } else if (key == "HOLDOFF") {
    // HOLDOFF 1 minutes holds the running sequence; HOLDOFF -1 (or 0) releases it.
    if (n < 1 || n > 2 || !Integer(w[1], i[0]) || (n == 2 && !Number(w[2], d[0])))
      return fail("HOLDOFF takes: 1 minutes | -1");
    // "HOLDOFF 1" without minutes passes 0, which the platform table defines as a hold until
    // released.
    if (i[0] == 1)
      Platform_.SetHoldoff(ctx, 1, d[0]);
    else if (i[0] == -1 || i[0] == 0)
      Platform_.SetHoldoff(ctx, 0, 0);
    else
      return fail("HOLDOFF takes: 1 minutes | -1");
    reply = ok;
  } else if (key == "$LIMITS?") {
    // The oven asks "$LIMITS? TEMP 1 <its min> <its max>;": words after the set are ignored.
    if (n < 2 || !Integer(w[2], i[0]) || (i[0] != 1 && i[0] != 2))
      return fail("$LIMITS? takes FIELD|TEMP 1|2");
    if (w[1] == "FIELD") {
      Platform_.GetMagnetLimits(ctx, &d[0], &d[1], &d[2]);
      // Set 1 reports the field range and its largest step: a largest field of 90000 gives
      // "-90000,90000,90000;". Set 2 reports the lowest and highest rate.
      reply = i[0] == 1 ? Reply({-d[0], d[0], d[0]}) : Reply({d[1], d[2]});
    } else if (w[1] == "TEMP") {
      // GetTempLimits writes d[0] to d[2] directly; d has room for four values.
      Platform_.GetTempLimits(ctx, i[0], d);
      reply = Reply({d[0], d[1], d[2]});
    } else {
      return fail("$LIMITS? takes FIELD|TEMP 1|2");
    }
  } else if (key == "$LIMITS") {
    // The resolution may be left out (the oven's limits): it stays as it is.
    if ((n != 5 && n != 4) || w[1] != "TEMP" || !Integer(w[2], i[0]) || !Number(w[3], d[0]) ||
        !Number(w[4], d[1]) || (n == 5 && !Number(w[5], d[2])))
      return fail("$LIMITS takes TEMP 1|2 low high [resolution]");
    // When the resolution is omitted, the current one is read back so that SetTempLimits receives
    // all three values.
    if (n == 4) {
      double current[3] = {0, 0, 0};
      Platform_.GetTempLimits(ctx, i[0], current);
      d[2] = current[2];
    }
    if (Platform_.SetTempLimits(ctx, i[0], d) != 0) return fail("limits refused");
    reply = ok;
  } else if (key == "PRESCNF?") {
    reply = platform::kPressureConfigReply;
  } else if (key == "$GETONE?") {
    if (n != 1 || !Integer(w[1], i[0])) return fail("$GETONE? takes a channel");
    // Both pressure channels report the platform's pressure. Any other channel answers only with a
    // value stored by MAPDAT.
    if (i[0] == platform::kPressureChannelHiVac || i[0] == platform::kPressureChannelChamber) {
      Platform_.GetPressure(ctx, &d[0]);
      reply = Reply({d[0]});
    } else if (auto it = MapData_.find(i[0]); it != MapData_.end()) {
      reply = Reply({it->second});
    } else {
      return fail("channel " + std::to_string(i[0]) + " holds no data");
    }
  } else if (key == "GETDAT?") {
    // The data mask, the time stamp and the sample temperature.
    Platform_.GetTemperature(ctx, &d[0], &i[0]);
    // The time stamp is rounded to milliseconds, so 12.34567 s is reported as 12.346.
    reply = Reply({platform::kGetDataMask, std::round(Platform_.Now(ctx) * 1000.0) / 1000.0, d[0]});
  } else if (key == "MAPDAT") {
    // The middle word must be present but is not checked; only the channel and the value are kept.
    if (n < 3 || !Integer(w[1], i[0]) || !Number(w[3], d[0])) return fail("MAPDAT takes channel -1 value");
    MapData_[i[0]] = d[0];
    reply = ok;
  } else if (key == "USERTEMP") {
    if (n < 1 || !Integer(w[1], i[0])) return fail("USERTEMP takes a channel");
    // Only the first argument is used. A value of zero or below makes CNTR_TEMP? report the
    // platform's own temperature.
    UserTempChannel_ = i[0];
    reply = ok;
  } else if (key == "CNTR_TEMP?") {
    // The controlling thermometer: the user channel's value while one is set (state 2), else the
    // platform's own (state 0).
    Platform_.GetTemperature(ctx, &d[0], &i[0]);
    // The map is keyed one below the user channel. After "USERTEMP 3" and "MAPDAT 2 -1 7.5" the
    // reply is "7.5,2;". If that key is absent, the platform temperature is reported, but still
    // with state 2.
    if (UserTempChannel_ > 0)
      if (auto it = MapData_.find(UserTempChannel_ - 1); it != MapData_.end()) d[0] = it->second;
    reply = Reply({d[0], UserTempChannel_ > 0 ? 2.0 : 0.0});
  } else if (key == "HIVAC_CNF?") {
    reply = platform::kHiVacConfigReply;
  } else if (key == "$CRYO_PRSCNF?") {
    reply = platform::kCryoPressureConfigReply;
  } else if (key == "$CRYO_TIMO?") {
    reply = platform::kCryoTimeoutReply;
  } else if (key == "$DIP?") {
    reply = platform::kDipSwitchReply;
  } else if (key == "$REDIR") {
    // $redir temp <name> <mode> ...: a non-zero mode sends temperature requests to <name>.
    if (n < 3 || w[1] != "TEMP" || !Integer(w[3], i[0])) return fail("$redir takes: temp name mode ...");
    // The name in w[2] is not kept. The redirect lasts until a $REDIR with mode 0 or the next
    // Attach.
    TempRedirected_ = i[0] != 0;
    reply = ok;
  } else if (key == "TBLMODE" || key == "TABLE" || key == "$ALT_TEMP" || key == "MAP_ID" ||
             key == "$RESTAT" || key == "$REL_SCAN" || key == "$SONG" || key == "$CRYO_PRSCNF" ||
             key == "$CRYO_TIMO") {
    // Configuration the simulated platform does not model: accepted as a controller would.
    if (n < 1) return fail(key + " takes arguments");
    // Nothing is stored; the command succeeds as long as it has at least one argument.
    reply = ok;
  } else {
    return fail("unknown command");
  }
  return true;
}

int32_t TZntaController::RegisterRedirect(ZntaRedirectCallback callback, void* ctx) {
  // A null callback returns 0. Ids start at 1 and only increase, so 0 never names a registration.
  if (!callback) return 0;
  std::lock_guard lk(Lock_);
  const int32_t id = NextRegistration_++;
  Redirects_[id] = {callback, ctx};
  return id;
}

int32_t TZntaController::UnregisterRedirect(int32_t registration) {
  std::lock_guard lk(Lock_);
  // Returns 0 when the entry was removed, and 1 for an unknown or already removed id.
  return Redirects_.erase(registration) == 1 ? 0 : 1;
}
