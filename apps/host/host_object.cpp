/*
 * Implements the host object the option calls back into: a table of C function pointers whose
 * shared context is this object. The static THostCallbacks functions turn each call into a change
 * to the menu and class lists, guarded by Lock_, or a forward to the TPlatformModel, which keeps
 * field, temperature, chamber, hold and sequence state. Calls other than plain reads are recorded
 * in a bounded call log. The bench host reads the lists, the log and the temperature settings back
 * through accessors that return copies.
 */
#include "host_object.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {
std::string Upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127; FindClass uses this to
  // match keywords regardless of case.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string Num(double v) {
  char buf[64];
  // to_chars without a format writes the shortest text that reads back to the same double: 300.0
  // gives "300" and 0.25 gives "0.25".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
}  // namespace

// Each callback receives the ctx pointer the constructor stored and casts it back with Self; as a
// friend it reaches the private lists. Callbacks that only touch Platform_ take no lock here,
// while those that change Menus_, Classes_ or the temperature fields hold Lock_ and log through
// LogLocked.
struct THostCallbacks {
  static THostObject& Self(void* ctx) { return *static_cast<THostObject*>(ctx); }

  static int32_t AddMenuItem(void* ctx, int32_t*, const char* caption, int32_t* id) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    *id = h.NextMenuId_++;
    h.Menus_.push_back({*id, caption ? caption : ""});
    h.LogLocked("AddMenuItem " + std::string(caption ? caption : ""));
    return 0;
  }
  static int32_t DeleteMenuItem(void* ctx, int32_t*, const char* caption, int32_t* id) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    // The entry is found by id, not caption. The call is logged even when the id is unknown, and
    // then answers 1 instead of 0.
    const int32_t want = *id;
    auto it =
        std::find_if(h.Menus_.begin(), h.Menus_.end(), [&](const TMenuEntry& m) { return m.Id == want; });
    h.LogLocked("DeleteMenuItem " + std::string(caption ? caption : ""));
    if (it == h.Menus_.end()) return 1;
    h.Menus_.erase(it);
    return 0;
  }
  static int32_t RunMacro(void* ctx, const char* path) {
    Self(ctx).Log("RunMacro " + std::string(path ? path : ""));
    return 0;
  }
  static int32_t RegisterMeasurement(void* ctx, int32_t*, const char* keyword, const char* group,
                                     int32_t kind) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    // Handles start at 101 and only grow, so a handle is never reused after unregistering.
    // Registering the same keyword twice gives two entries with distinct handles.
    const int32_t m = h.NextMeasure_++;
    h.Classes_.push_back({m, keyword ? keyword : "", group ? group : "", kind});
    h.LogLocked("RegisterMeasurement " + std::string(keyword ? keyword : ""));
    return m;
  }
  static int32_t UnRegisterMeasurement(void* ctx, int32_t*, int32_t* hMeasure) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    const int32_t m = *hMeasure;
    auto it = std::find_if(h.Classes_.begin(), h.Classes_.end(),
                           [&](const TClassEntry& c) { return c.HMeasure == m; });
    h.LogLocked("UnRegisterMeasurement " + std::to_string(m));
    if (it == h.Classes_.end()) return 1;
    h.Classes_.erase(it);
    return 0;
  }
  static int32_t SetSeqCmdItem(void* ctx, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    // Every entry with this handle takes hSeqCmd as its default command. Handles are unique, so
    // that is one entry, or none for an unknown handle, which is still answered 0.
    for (auto& c : h.Classes_)
      if (c.HMeasure == *hMeasure) c.DefaultSeqCmd = *hSeqCmd;
    h.LogLocked("SetSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  }
  static int32_t ClrSeqCmdItem(void* ctx, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    // The default is cleared to 0 whatever hSeqCmd names; that argument only reaches the log.
    for (auto& c : h.Classes_)
      if (c.HMeasure == *hMeasure) c.DefaultSeqCmd = 0;
    h.LogLocked("ClrSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  }
  static int32_t SetOptionTempSource(void* ctx, int32_t source, int32_t*) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    h.TempSource_ = source;
    h.LogLocked("SetOptionTempSource " + std::to_string(source));
    return 0;
  }
  static int32_t SetHoldoffState(void* ctx, int32_t* hold) {
    auto& h = Self(ctx);
    // Any nonzero value holds; the platform call runs outside Lock_.
    h.Platform_.SetHold(*hold != 0);
    h.Log("SetHoldoffState " + std::to_string(*hold));
    return 0;
  }
  static int32_t GetMacroState(void* ctx) {
    auto& h = Self(ctx);
    // Answers 1 only while the platform's sequence runs and the controller does not run sequences,
    // so with controller sequences it stays 0 even mid-sequence. ControllerSequences_ is atomic,
    // so it is read here without the lock.
    return !h.ControllerSequences_ && h.Platform_.SequenceRunning() ? 1 : 0;
  }
  static int32_t SetOptionTempLimits(void* ctx, int32_t mode, double* minK, double* maxK, double a,
                                     double b) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    // Only the mode is kept, for TempLimitsMode; the limit values reach the call log and nothing
    // else.
    h.TempLimitsMode_ = mode;
    h.LogLocked("SetOptionTempLimits " + std::to_string(mode) + " " + Num(*minK) + " " + Num(*maxK) + " " +
                Num(a) + " " + Num(b));
    return 0;
  }
  static int32_t GetTempLimits(void* ctx, double* l1, double* l2, double* l3, double* l4) {
    Self(ctx).Platform_.GetTempLimits(*l1, *l2, *l3, *l4);
    return 0;
  }
  static int32_t DisplayGraph(void* ctx, int32_t n, const char* text) {
    Self(ctx).Log("DisplayGraph " + std::to_string(n) + " " + std::string(text ? text : ""));
    return 0;
  }
  static int32_t GetField(void* ctx, double* field, int32_t* status) {
    Self(ctx).Platform_.GetField(*field, *status);
    return 0;
  }
  // This host answers 1 when it gives a pressure.
  static int32_t GetPressure(void* ctx, double* pressure, int32_t* status) {
    *pressure = Self(ctx).Platform_.Pressure();
    *status = 0;
    return 1;
  }
  static int32_t SetField(void* ctx, double* field, double* rate, int32_t* approach, int32_t* mode) {
    auto& h = Self(ctx);
    const int32_t r = h.Platform_.SetField(*field, *rate, *approach, *mode);
    h.Log("SetField " + Num(*field) + " " + Num(*rate) + " " + std::to_string(*approach) + " " +
          std::to_string(*mode) + " -> " + std::to_string(r));
    return r;
  }
  static int32_t GetMagnetLimits(void* ctx, double* l1, double* l2, double* l3) {
    Self(ctx).Platform_.GetMagnetLimits(*l1, *l2, *l3);
    return 0;
  }
  static int32_t GetTemperature(void* ctx, double* kelvin, int32_t* status) {
    Self(ctx).Platform_.GetTemperature(*kelvin, *status);
    return 0;
  }
  static int32_t SetTemperature(void* ctx, double* kelvin, double* rate, int32_t* approach) {
    auto& h = Self(ctx);
    const int32_t r = h.Platform_.SetTemperature(*kelvin, *rate, *approach);
    h.Log("SetTemperature " + Num(*kelvin) + " " + Num(*rate) + " " + std::to_string(*approach) + " -> " +
          std::to_string(r));
    return r;
  }
  static int32_t GetChamber(void* ctx, int32_t* state) {
    *state = Self(ctx).Platform_.GetChamber();
    return 0;
  }
  static int32_t SetChamber(void* ctx, int32_t* command) {
    auto& h = Self(ctx);
    const int32_t r = h.Platform_.SetChamber(*command);
    h.Log("SetChamber " + std::to_string(*command) + " -> " + std::to_string(r));
    return r;
  }
  // The chamber thermometer (Calvon) and the base system's (Glacio) read the platform temperature.
  static int32_t GetChamberTemp(void* ctx, double* kelvin, int32_t* status) {
    Self(ctx).Platform_.GetTemperature(*kelvin, *status);
    return 0;
  }
  static int32_t RegisterRedirect(void* ctx, int32_t*, int32_t zero, int32_t* a, int32_t* b) {
    // The redirect calls change no state; only their arguments reach the call log.
    Self(ctx).Log("RegisterRedirect " + std::to_string(zero) + " " + std::to_string(*a) + " " +
                  std::to_string(*b));
    return 0;
  }
  static int32_t RegisterRedirectEx(void* ctx, int32_t*, int32_t zero, int32_t* a, int32_t* b, int32_t* c) {
    Self(ctx).Log("RegisterRedirectEx " + std::to_string(zero) + " " + std::to_string(*a) + " " +
                  std::to_string(*b) + " " + std::to_string(*c));
    return 0;
  }
  static int32_t UnregisterRedirect(void* ctx, int32_t*, int32_t zero) {
    Self(ctx).Log("UnregisterRedirect " + std::to_string(zero));
    return 0;
  }
};

THostObject::THostObject(TPlatformModel& platform) : Platform_(platform) {
  // Every callback recovers this object from ctx, so the table may only be handed out while this
  // object lives at this address.
  Table_.ctx = this;
  Table_.AddMenuItem = &THostCallbacks::AddMenuItem;
  Table_.DeleteMenuItem = &THostCallbacks::DeleteMenuItem;
  Table_.RunMacro = &THostCallbacks::RunMacro;
  Table_.RegisterMeasurement = &THostCallbacks::RegisterMeasurement;
  Table_.UnRegisterMeasurement = &THostCallbacks::UnRegisterMeasurement;
  Table_.SetSeqCmdItem = &THostCallbacks::SetSeqCmdItem;
  Table_.ClrSeqCmdItem = &THostCallbacks::ClrSeqCmdItem;
  Table_.SetOptionTempSource = &THostCallbacks::SetOptionTempSource;
  Table_.SetHoldoffState = &THostCallbacks::SetHoldoffState;
  Table_.GetMacroState = &THostCallbacks::GetMacroState;
  Table_.SetOptionTempLimits = &THostCallbacks::SetOptionTempLimits;
  Table_.GetTempLimits = &THostCallbacks::GetTempLimits;
  Table_.DisplayGraph = &THostCallbacks::DisplayGraph;
  Table_.GetField = &THostCallbacks::GetField;
  Table_.GetPressure = &THostCallbacks::GetPressure;
  Table_.SetField = &THostCallbacks::SetField;
  Table_.GetMagnetLimits = &THostCallbacks::GetMagnetLimits;
  Table_.GetTemperature = &THostCallbacks::GetTemperature;
  Table_.SetTemperature = &THostCallbacks::SetTemperature;
  Table_.GetChamber = &THostCallbacks::GetChamber;
  Table_.SetChamber = &THostCallbacks::SetChamber;
  Table_.GetChamberTemp = &THostCallbacks::GetChamberTemp;
  Table_.BaseSys_GetTemperature = &THostCallbacks::GetChamberTemp;
  Table_.RegisterRedirect = &THostCallbacks::RegisterRedirect;
  Table_.RegisterRedirectEx = &THostCallbacks::RegisterRedirectEx;
  Table_.UnregisterRedirect = &THostCallbacks::UnregisterRedirect;
}

void THostObject::Log(const std::string& line) {
  std::lock_guard lk(Lock_);
  // Takes Lock_ and then appends. Callers that already hold Lock_ use LogLocked instead, since
  // std::mutex is not recursive and locking twice would deadlock.
  LogLocked(line);
}

void THostObject::LogLocked(const std::string& line) {
  Calls_.push_back(line);
  // Once the log holds 1000 entries, each push drops the oldest, so it keeps the newest 1000
  // calls.
  if (Calls_.size() > kMaxCalls) Calls_.pop_front();
}

std::vector<TMenuEntry> THostObject::Menus() const {
  std::lock_guard lk(Lock_);
  // Returns a copy taken under the lock, so a caller can iterate it while the option keeps
  // registering through its callbacks.
  return Menus_;
}

std::vector<TClassEntry> THostObject::Classes() const {
  std::lock_guard lk(Lock_);
  return Classes_;
}

bool THostObject::FindClass(const std::string& keyword, TClassEntry& out) const {
  std::lock_guard lk(Lock_);
  const std::string k = Upper(keyword);
  for (const auto& c : Classes_)
    if (Upper(c.Keyword) == k) {
      out = c;
      return true;
    }
  return false;
}

bool THostObject::Holding() const {
  // Hold and sequence state live in the platform model, so these forward to it without Lock_.
  return Platform_.Holding();
}

void THostObject::SetSequenceRunning(bool running) {
  Platform_.SetSequenceRunning(running);
}

bool THostObject::SequenceRunning() const {
  return Platform_.SequenceRunning();
}

std::vector<std::string> THostObject::CallLog() const {
  std::lock_guard lk(Lock_);
  // Copies the deque into a vector, oldest call first.
  return {Calls_.begin(), Calls_.end()};
}

int32_t THostObject::TempSource() const {
  std::lock_guard lk(Lock_);
  // Lock_ guards these fields because the option's callbacks write them under it.
  return TempSource_;
}

int32_t THostObject::TempLimitsMode() const {
  std::lock_guard lk(Lock_);
  return TempLimitsMode_;
}
