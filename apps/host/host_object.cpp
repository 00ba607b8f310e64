#include "host_object.h"

#include <algorithm>
#include <cctype>

namespace {
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
}  // namespace

struct THostCallbacks {
  static THostObject& Self(void* ctx) { return *static_cast<THostObject*>(ctx); }

  static int32_t AddMenuItem(void* ctx, int32_t*, const char* caption, int32_t* id) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    *id = h.NextMenuId_++;
    h.Menus_.push_back({*id, caption ? caption : ""});
    h.Calls_.push_back("AddMenuItem " + std::string(caption ? caption : ""));
    return 0;
  }
  static int32_t DeleteMenuItem(void* ctx, int32_t*, const char* caption, int32_t* id) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    const int32_t want = *id;
    auto it =
        std::find_if(h.Menus_.begin(), h.Menus_.end(), [&](const TMenuEntry& m) { return m.Id == want; });
    h.Calls_.push_back("DeleteMenuItem " + std::string(caption ? caption : ""));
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
    const int32_t m = h.NextMeasure_++;
    h.Classes_.push_back({m, keyword ? keyword : "", group ? group : "", kind});
    h.Calls_.push_back("RegisterMeasurement " + std::string(keyword ? keyword : ""));
    return m;
  }
  static int32_t UnRegisterMeasurement(void* ctx, int32_t*, int32_t* hMeasure) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    const int32_t m = *hMeasure;
    auto it = std::find_if(h.Classes_.begin(), h.Classes_.end(),
                           [&](const TClassEntry& c) { return c.HMeasure == m; });
    h.Calls_.push_back("UnRegisterMeasurement " + std::to_string(m));
    if (it == h.Classes_.end()) return 1;
    h.Classes_.erase(it);
    return 0;
  }
  static int32_t SetSeqCmdItem(void* ctx, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    for (auto& c : h.Classes_)
      if (c.HMeasure == *hMeasure) c.DefaultSeqCmd = *hSeqCmd;
    h.Calls_.push_back("SetSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  }
  static int32_t ClrSeqCmdItem(void* ctx, int32_t*, int32_t* hMeasure, int32_t* hSeqCmd) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    for (auto& c : h.Classes_)
      if (c.HMeasure == *hMeasure) c.DefaultSeqCmd = 0;
    h.Calls_.push_back("ClrSeqCmdItem " + std::to_string(*hMeasure) + " " + std::to_string(*hSeqCmd));
    return 0;
  }
  static int32_t SetOptionTempSource(void* ctx, int32_t source, int32_t*) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    h.TempSource_ = source;
    h.Calls_.push_back("SetOptionTempSource " + std::to_string(source));
    return 0;
  }
  static int32_t SetHoldoffState(void* ctx, int32_t* hold) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    h.Hold_ = *hold != 0;
    h.Calls_.push_back("SetHoldoffState " + std::to_string(*hold));
    return 0;
  }
  static int32_t GetMacroState(void* ctx) {
    auto& h = Self(ctx);
    std::lock_guard lk(h.Lock_);
    return h.SequenceRunning_ ? 1 : 0;
  }
  // The platform: a magnet resting at zero field (status 1, stable) until the simulated platform
  // model replaces these answers.
  static int32_t GetField(void*, double* field, int32_t* status) {
    *field = 0;
    *status = 1;
    return 0;
  }
};

THostObject::THostObject() {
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
  Table_.GetField = &THostCallbacks::GetField;
}

void THostObject::Log(const std::string& line) {
  std::lock_guard lk(Lock_);
  Calls_.push_back(line);
}

std::vector<TMenuEntry> THostObject::Menus() const {
  std::lock_guard lk(Lock_);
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
  std::lock_guard lk(Lock_);
  return Hold_;
}

void THostObject::SetSequenceRunning(bool running) {
  std::lock_guard lk(Lock_);
  SequenceRunning_ = running;
  if (!running) Hold_ = false;
}

bool THostObject::SequenceRunning() const {
  std::lock_guard lk(Lock_);
  return SequenceRunning_;
}

std::vector<std::string> THostObject::CallLog() const {
  std::lock_guard lk(Lock_);
  return Calls_;
}
