/*
 * Keeps the one host object for the current platform behind a recursive lock, and forwards each
 * host service to its entry. When the object or the entry is absent, the call returns that
 * service's own "missing" value. CreateHostObjectFor has to succeed before any call reaches the
 * host. Redirect calls also stop working for good once an entry turns out missing.
 */
#include "option/host_services.h"

#include <mutex>
#include <optional>

#include "option/option_globals.h"
#include "platform/host_object_factory.h"

namespace {

// Shared by every forwarding call below; the lock is recursive, so a host callback that calls back
// into these functions on the same thread does not deadlock.
struct THostState {
  std::recursive_mutex Lock;
  std::optional<OrvxHostObject> Object;
  bool RedirectsWork = true;  // cleared by the first failing redirect call
};

// A function-local static, built on first use.
THostState& Host() {
  static THostState s;
  return s;
}

// Runs `call` on the object when it exists and has the entry; `missing` otherwise.
template <typename Entry, typename Call>
int32_t Invoke(Entry OrvxHostObject::*entry, int32_t missing, Call call) {
  // The object and the entry are checked under the lock, and the lock is held through the call
  // itself.
  auto& h = Host();
  std::lock_guard lk(h.Lock);
  if (!h.Object) return missing;
  auto fn = (*h.Object).*entry;
  if (!fn) return missing;
  return call(fn, h.Object->ctx);
}

}  // namespace

// Maps each supported platform to its host object identifier; an unknown kind gives "", which
// CreateHostObjectFor treats as failure.
const char* HostObjectIdentifier(int32_t platformKind) {
  switch (platformKind) {
    case kPlatformZnta:
      return "VX.LUMIVO.ZNTA.1";
    case kPlatformCalvon:
      return "VX.LUMIVO.CALVON.1";
    case kPlatformGlacio:
      return "VX.LUMIVO.GLACIO.1";
    default:
      return "";
  }
}

bool CreateHostObjectFor(int32_t platformKind) {
  auto& h = Host();
  std::lock_guard lk(h.Lock);
  // The old object is dropped and redirects are re-enabled before anything else, so a failed
  // creation leaves no object behind.
  h.Object.reset();
  h.RedirectsWork = true;
  const std::string id = HostObjectIdentifier(platformKind);
  if (id.empty()) return false;
  h.Object = CreateHostObject(id);
  return h.Object.has_value();
}

void ReleaseHostObject() {
  auto& h = Host();
  std::lock_guard lk(h.Lock);
  h.Object.reset();
}

bool HostObjectReady() {
  auto& h = Host();
  std::lock_guard lk(h.Lock);
  return h.Object.has_value();
}

int32_t HostAddMenuItem(const std::string& caption, int32_t& id) {
  return Invoke(&OrvxHostObject::AddMenuItem, 1, [&](auto fn, void* ctx) {
    // The option handle is copied into a local because the host entry takes a pointer to it.
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, caption.c_str(), &id);
  });
}

int32_t HostDeleteMenuItem(const std::string& caption, int32_t& id) {
  return Invoke(&OrvxHostObject::DeleteMenuItem, 1, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, caption.c_str(), &id);
  });
}

int32_t HostRunMacro(const std::string& path) {
  return Invoke(&OrvxHostObject::RunMacro, 1, [&](auto fn, void* ctx) { return fn(ctx, path.c_str()); });
}

int32_t HostRegisterMeasurement(const std::string& keyword, const std::string& group, int32_t kind) {
  // Unlike most calls here, a missing entry returns 0 rather than 1.
  return Invoke(&OrvxHostObject::RegisterMeasurement, 0, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, keyword.c_str(), group.c_str(), kind);
  });
}

int32_t HostUnRegisterMeasurement(int32_t hMeasure) {
  return Invoke(&OrvxHostObject::UnRegisterMeasurement, 1, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, &hMeasure);
  });
}

int32_t HostSetSeqCmdItem(int32_t hMeasure, int32_t hSeqCmd) {
  return Invoke(&OrvxHostObject::SetSeqCmdItem, 1, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, &hMeasure, &hSeqCmd);
  });
}

int32_t HostClrSeqCmdItem(int32_t hMeasure, int32_t hSeqCmd) {
  return Invoke(&OrvxHostObject::ClrSeqCmdItem, 1, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, &hMeasure, &hSeqCmd);
  });
}

int32_t HostSetOptionTempSource(int32_t source, int32_t handle) {
  return Invoke(&OrvxHostObject::SetOptionTempSource, 1,
                [&](auto fn, void* ctx) { return fn(ctx, source, &handle); });
}

int32_t HostSetOptionTempLimits(int32_t mode, double& minK, double& maxK) {
  // This overload always passes 0.01 and 1000.0 as the last two limits.
  return Invoke(&OrvxHostObject::SetOptionTempLimits, 1,
                [&](auto fn, void* ctx) { return fn(ctx, mode, &minK, &maxK, 0.01, 1000.0); });
}

int32_t HostSetOptionTempLimits(int32_t mode, double& minK, double& maxK, double third, double fourth) {
  return Invoke(&OrvxHostObject::SetOptionTempLimits, 1,
                [&](auto fn, void* ctx) { return fn(ctx, mode, &minK, &maxK, third, fourth); });
}

int32_t HostGetTempLimits(double& l1, double& l2, double& l3, double& l4) {
  // Defaults are set before the call, so each limit has a value even when the object or the entry
  // is missing.
  l1 = 50;
  l2 = 400;
  l3 = 0.01;
  l4 = 50;
  const int32_t r = Invoke(&OrvxHostObject::GetTempLimits, 1,
                           [&](auto fn, void* ctx) { return fn(ctx, &l1, &l2, &l3, &l4); });
  // Values the host returns outside the accepted range are replaced by the defaults; for example,
  // an upper limit of 30 is not above 50 and becomes 400. NaN fails these checks too and is
  // replaced.
  if (!(l2 > 50)) l2 = 400;
  if (!(l1 > 0)) l1 = 50;
  if (!(l4 > 0.01)) l4 = 50;
  if (!(l3 > 0)) l3 = 0.01;
  return r;
}

void HostDisplayGraph(const std::string& text) {
  Invoke(&OrvxHostObject::DisplayGraph, 0, [&](auto fn, void* ctx) { return fn(ctx, 0, text.c_str()); });
}

void HostSetHoldoffState(int32_t hold) {
  Invoke(&OrvxHostObject::SetHoldoffState, 0, [&](auto fn, void* ctx) { return fn(ctx, &hold); });
}

int32_t HostGetMacroState() {
  return Invoke(&OrvxHostObject::GetMacroState, 0, [&](auto fn, void* ctx) { return fn(ctx); });
}

int32_t HostGetField(double& field, int32_t& status) {
  return Invoke(&OrvxHostObject::GetField, 1, [&](auto fn, void* ctx) { return fn(ctx, &field, &status); });
}

int32_t HostGetPressure(double& pressure, int32_t& status) {
  // A missing entry returns -1 here, not the 1 used by most calls.
  return Invoke(&OrvxHostObject::GetPressure, -1,
                [&](auto fn, void* ctx) { return fn(ctx, &pressure, &status); });
}

int32_t HostSetField(double field, double rate, int32_t approach, int32_t mode) {
  return Invoke(&OrvxHostObject::SetField, 1,
                [&](auto fn, void* ctx) { return fn(ctx, &field, &rate, &approach, &mode); });
}

int32_t HostGetMagnetLimits(double& l1, double& l2, double& l3) {
  return Invoke(&OrvxHostObject::GetMagnetLimits, 1,
                [&](auto fn, void* ctx) { return fn(ctx, &l1, &l2, &l3); });
}

int32_t HostGetTemperature(double& kelvin, int32_t& status) {
  return Invoke(&OrvxHostObject::GetTemperature, 1,
                [&](auto fn, void* ctx) { return fn(ctx, &kelvin, &status); });
}

int32_t HostSetTemperature(double kelvin, double rate, int32_t approach) {
  return Invoke(&OrvxHostObject::SetTemperature, 1,
                [&](auto fn, void* ctx) { return fn(ctx, &kelvin, &rate, &approach); });
}

int32_t HostGetChamber(int32_t& state) {
  return Invoke(&OrvxHostObject::GetChamber, 1, [&](auto fn, void* ctx) { return fn(ctx, &state); });
}

int32_t HostSetChamber(int32_t command) {
  return Invoke(&OrvxHostObject::SetChamber, 1, [&](auto fn, void* ctx) { return fn(ctx, &command); });
}

int32_t HostGetPlatformTemperature(double& kelvin, int32_t& status) {
  // On Glacio the platform temperature comes from the base system's entry; every other platform
  // reads the chamber temperature. Either entry returns -1 when missing.
  if (gOption.PlatformKind.load() == kPlatformGlacio)
    return Invoke(&OrvxHostObject::BaseSys_GetTemperature, -1,
                  [&](auto fn, void* ctx) { return fn(ctx, &kelvin, &status); });
  return Invoke(&OrvxHostObject::GetChamberTemp, -1,
                [&](auto fn, void* ctx) { return fn(ctx, &kelvin, &status); });
}

namespace {
// Redirect calls: the first call the object cannot serve switches them off for good.
template <typename Entry, typename Call>
int32_t InvokeRedirect(Entry OrvxHostObject::*entry, int32_t failing, Call call) {
  auto& h = Host();
  std::lock_guard lk(h.Lock);
  // Returns -1 without calling the host when there is no object, or when an earlier call found a
  // redirect entry missing.
  if (!h.Object || !h.RedirectsWork) return -1;
  auto fn = (*h.Object).*entry;
  if (!fn) {
    // A missing entry disables all three redirect calls until the next CreateHostObjectFor; the
    // caller gets that call's failing value (-1 or -2).
    h.RedirectsWork = false;
    return failing;
  }
  return call(fn, h.Object->ctx);
}
}  // namespace

int32_t HostRegisterRedirect(int32_t a, int32_t b) {
  return InvokeRedirect(&OrvxHostObject::RegisterRedirect, -1, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, 0, &a, &b);
  });
}

int32_t HostRegisterRedirectEx(int32_t a, int32_t b, int32_t c) {
  return InvokeRedirect(&OrvxHostObject::RegisterRedirectEx, -2, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, 0, &a, &b, &c);
  });
}

int32_t HostUnregisterRedirect() {
  return InvokeRedirect(&OrvxHostObject::UnregisterRedirect, -2, [&](auto fn, void* ctx) {
    int32_t h = gOption.OptionHandle;
    return fn(ctx, &h, 0);
  });
}
