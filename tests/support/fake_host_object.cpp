/*
 * Builds a host function table whose entries capture nothing and reach this fake through the
 * table's ctx pointer. Each entry records its call as text, keeps the menu, class and
 * sequence-command bookkeeping, and answers reads from the public fields a test sets. Every copy
 * returned by Table or TableWithRedirects points back at this object, so it works only while this
 * object lives. Recording and CountCalls take CallsLock because the option's threads call the
 * entries while the test thread counts.
 */
#include "support/fake_host_object.h"

#include <algorithm>

namespace {
// Every entry receives the ctx set in the constructor and turns it back into the fake here.
TFakeHostObject& F(void* ctx) {
  return *static_cast<TFakeHostObject*>(ctx);
}
// A null caption or path records as empty text rather than building a string from null.
std::string S(const char* s) {
  return s ? s : "";
}
}  // namespace

TFakeHostObject::TFakeHostObject() {
  Table_.ctx = this;
  Table_.AddMenuItem = [](void* c, int32_t*, const char* caption, int32_t* id) -> int32_t {
    auto& f = F(c);
    *id = f.NextMenuId++;
    f.Menus.push_back({*id, S(caption)});
    f.Record("AddMenuItem " + S(caption));
    return 0;
  };
  Table_.DeleteMenuItem = [](void* c, int32_t*, const char* caption, int32_t* id) -> int32_t {
    auto& f = F(c);
    const int32_t want = *id;
    f.Record("DeleteMenuItem " + S(caption));
    auto it = std::find_if(f.Menus.begin(), f.Menus.end(), [&](const TMenu& m) { return m.Id == want; });
    // An id never handed out, or already deleted, answers 1 and leaves Menus unchanged. The call
    // is recorded before the lookup, so it shows in Calls either way.
    if (it == f.Menus.end()) return 1;
    f.Menus.erase(it);
    return 0;
  };
  Table_.RunMacro = [](void* c, const char* path) -> int32_t {
    F(c).Record("RunMacro " + S(path));
    return 0;
  };
  Table_.RegisterMeasurement = [](void* c, int32_t*, const char* kw, const char* group,
                                  int32_t kind) -> int32_t {
    auto& f = F(c);
    // The handle is the return value, counting up from NextMeasure (11 by default). HMeasureOf
    // later finds it by keyword.
    const int32_t h = f.NextMeasure++;
    f.Classes.push_back({h, S(kw), S(group), kind});
    f.Record("RegisterMeasurement " + S(kw));
    return h;
  };
  Table_.UnRegisterMeasurement = [](void* c, int32_t*, int32_t* hMeasure) -> int32_t {
    auto& f = F(c);
    const int32_t h = *hMeasure;
    f.Record("UnRegisterMeasurement " + std::to_string(h));
    auto it =
        std::find_if(f.Classes.begin(), f.Classes.end(), [&](const TClass& k) { return k.HMeasure == h; });
    if (it == f.Classes.end()) return 1;
    f.Classes.erase(it);
    return 0;
  };
  Table_.SetSeqCmdItem = [](void* c, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) -> int32_t {
    auto& f = F(c);
    // Pairs are not merged, so the same pair set twice appears twice.
    f.SeqCmdItems.emplace_back(*hMeasure, *hSeqCmd);
    f.Record("SetSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  };
  Table_.ClrSeqCmdItem = [](void* c, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) -> int32_t {
    auto& f = F(c);
    const std::pair<int32_t, int32_t> item{*hMeasure, *hSeqCmd};
    // remove drops every copy of the pair, so one clear undoes any number of sets. Clearing a pair
    // that was never set still answers 0.
    f.SeqCmdItems.erase(std::remove(f.SeqCmdItems.begin(), f.SeqCmdItems.end(), item), f.SeqCmdItems.end());
    f.Record("ClrSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  };
  Table_.SetOptionTempSource = [](void* c, int32_t source, int32_t*) -> int32_t {
    F(c).Record("SetOptionTempSource " + std::to_string(source));
    return 0;
  };
  Table_.SetOptionTempLimits = [](void* c, int32_t mode, double* minK, double* maxK, double a,
                                  double b) -> int32_t {
    F(c).Record("SetOptionTempLimits " + std::to_string(mode) + " " + std::to_string(*minK) + " " +
                std::to_string(*maxK) + " " + std::to_string(a) + " " + std::to_string(b));
    return 0;
  };
  Table_.SetHoldoffState = [](void* c, int32_t* hold) -> int32_t {
    // Holdoff is atomic so the test thread can poll it while run threads set it.
    F(c).Holdoff = *hold;
    F(c).Record("SetHoldoffState " + std::to_string(*hold));
    return 0;
  };
  Table_.GetMacroState = [](void* c) -> int32_t { return F(c).MacroState; };
  Table_.GetField = [](void* c, double* field, int32_t* status) -> int32_t {
    *field = F(c).Field;
    *status = F(c).FieldStatus;
    // A non-zero FieldResult makes the read fail, while the field and status are still written.
    return F(c).FieldResult;
  };
  Table_.SetField = [](void* c, double* field, double* rate, int32_t* approach, int32_t* mode) -> int32_t {
    F(c).Record("SetField " + std::to_string(*field) + " " + std::to_string(*rate) + " " +
                std::to_string(*approach) + " " + std::to_string(*mode));
    // SetResult is shared by SetField, SetTemperature and SetChamber, so one value makes all three
    // fail together.
    return F(c).SetResult;
  };
  Table_.SetTemperature = [](void* c, double* k, double* rate, int32_t* approach) -> int32_t {
    F(c).Record("SetTemperature " + std::to_string(*k) + " " + std::to_string(*rate) + " " +
                std::to_string(*approach));
    return F(c).SetResult;
  };
  Table_.GetTemperature = [](void* c, double* k, int32_t* status) -> int32_t {
    *k = F(c).Temperature;
    *status = F(c).TemperatureStatus;
    return F(c).TemperatureResult;
  };
  Table_.GetMagnetLimits = [](void* c, double* a, double* b, double* d) -> int32_t {
    *a = F(c).MagnetLimits[0];
    *b = F(c).MagnetLimits[1];
    *d = F(c).MagnetLimits[2];
    return 0;
  };
  Table_.GetChamber = [](void* c, int32_t* state) -> int32_t {
    *state = F(c).Chamber;
    return 0;
  };
  Table_.SetChamber = [](void* c, int32_t* cmd) -> int32_t {
    F(c).Record("SetChamber " + std::to_string(*cmd));
    return F(c).SetResult;
  };
}

// Answers 0 when no live registration has the keyword, including after UnRegisterMeasurement
// removed it. If a keyword is registered twice, the earliest live one wins.
int32_t TFakeHostObject::HMeasureOf(const std::string& keyword) const {
  for (const auto& c : Classes)
    if (c.Keyword == keyword) return c.HMeasure;
  return 0;
}

// rfind at position 0 is a starts-with test, so "SetField" counts every SetField line whatever its
// numbers.
size_t TFakeHostObject::CountCalls(const std::string& prefix) const {
  std::lock_guard lk(CallsLock);
  return static_cast<size_t>(std::count_if(Calls.begin(), Calls.end(),
                                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

void TFakeHostObject::Record(std::string call) {
  std::lock_guard lk(CallsLock);
  Calls.push_back(std::move(call));
}

void TFakeHostObject::ClearCalls() {
  std::lock_guard lk(CallsLock);
  Calls.clear();
}

// The redirect entries are added only to this copy; Table() keeps them at their value-initialised
// defaults.
OrvxHostObject TFakeHostObject::TableWithRedirects() const {
  OrvxHostObject t = Table_;
  t.RegisterRedirect = [](void* c, int32_t*, int32_t, int32_t* a, int32_t* b) -> int32_t {
    F(c).Record("RegisterRedirect " + std::to_string(*a) + " " + std::to_string(*b));
    return 0;
  };
  t.RegisterRedirectEx = [](void* c, int32_t*, int32_t, int32_t* a, int32_t* b, int32_t* m) -> int32_t {
    F(c).Record("RegisterRedirectEx " + std::to_string(*a) + " " + std::to_string(*b) + " " +
                std::to_string(*m));
    return 0;
  };
  t.UnregisterRedirect = [](void* c, int32_t*, int32_t) -> int32_t {
    F(c).Record("UnregisterRedirect");
    return 0;
  };
  return t;
}
