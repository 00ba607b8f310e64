/*
 * Gives the rest of the option one set of platform reads and writes, mostly passing straight
 * through to the host services. On ZNTA some values also come from text queries through
 * QueryPlatform, whose bool result is true on failure, hence the negated and early-return tests
 * below. Chamber set commands can record ChamberCommandPending for other threads. GetSystemData
 * packs the temperature, field and chamber statuses into one number that DecodeStatusBytes unpacks
 * again.
 */
#include "option/platform_access.h"

#include <cmath>
#include <string>

#include "common/clock.h"
#include "common/unset.h"
#include "files/trace.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_channel.h"

// Written by SetChamberPending and SetChamberClearPending, and atomic because other threads read
// it.
std::atomic<bool> ChamberCommandPending{false};
std::atomic<int32_t> ThermometerMapChannel{0};

namespace {
bool OnZnta() {
  return gOption.PlatformKind.load() == kPlatformZnta;
}
}  // namespace

// The host's result is returned even when a mapped thermometer replaces the temperature. The
// channel is stored one higher than the controller's number, so 0 can mean none: c = 3 sends
// "$GETONE? 2". A failed query or an unset value keeps the host's kelvin.
int32_t GetPlatformTemperature(double& kelvin, int32_t& status) {
  const int32_t r = HostGetTemperature(kelvin, status);
  const int32_t c = ThermometerMapChannel.load();
  if (OnZnta() && c > 0) {
    std::string reply;
    if (!QueryPlatform("$GETONE? " + std::to_string(c - 1), reply)) {
      const double t = ParseReplyNumbers(reply, 0)[0];
      if (!IsUnset(t)) kelvin = t;
    }
  }
  return r;
}

int32_t GetPlatformField(double& oersted, int32_t& status) {
  return HostGetField(oersted, status);
}

bool FieldStatusUsable(int32_t status) {
  return (status >= 1 && status <= 8) || status == 12;
}

bool PlatformFieldReadable() {
  double oe = 0;
  int32_t status = 0;
  // All three must hold: a successful call, a usable status and a finite value, so a NaN or
  // infinite field counts as unreadable.
  return GetPlatformField(oe, status) == 0 && FieldStatusUsable(status) && std::isfinite(oe);
}

bool PlatformTemperatureReadable() {
  double k = 0;
  int32_t status = 0;
  // A failed call means unreadable whatever status it left behind.
  if (GetPlatformTemperature(k, status) != 0) return false;
  for (int32_t ok : {1, 2, 5, 6, 7, 10, 14})
    if (status == ok) return true;
  return false;
}

double GetPlatformPressure() {
  if (OnZnta()) {
    std::string reply;
    // The first number of the PRESCNF? reply picks the channel to read. With the simulated reply
    // "3,6,100.000;" it is 3, so channel 52 is asked, and the simulation answers a value in [10,
    // 11).
    if (QueryPlatform("PRESCNF?", reply)) return UnsetValue;
    const double p = ParseReplyNumbers(reply, 0)[0];
    const int32_t channel = (p == 1 || p == 2) ? 19 : 52;
    if (QueryPlatform("$GETONE? " + std::to_string(channel), reply)) return UnsetValue;
    return ParseReplyNumbers(reply, 0)[0];
  }
  double pressure = UnsetValue;
  int32_t status = 0;
  // The host's GetPressure answers 1 when it gives a pressure.
  if (HostGetPressure(pressure, status) == 1) return pressure;
  return UnsetValue;
}

bool ChamberInHiVac() {
  int32_t state = 0;
  // A failed read counts as not in that state, whatever it left in state.
  return HostGetChamber(state) == 0 && (state == 6 || state == 7);
}

int32_t GetChamberState(int32_t& state) {
  return HostGetChamber(state);
}

int32_t SetPlatformTemperature(double kelvin, double rate, int32_t approach) {
  return HostSetTemperature(kelvin, rate, approach);
}

int32_t SetPlatformField(double oersted, double rate, int32_t approach, int32_t mode) {
  return HostSetField(oersted, rate, approach, mode);
}

int32_t SetChamber(int32_t command) {
  return HostSetChamber(command);
}

int32_t SetChamberPending(int32_t command) {
  ChamberCommandPending = true;
  return HostSetChamber(command);
}

int32_t SetChamberClearPending(int32_t command) {
  ChamberCommandPending = false;
  return HostSetChamber(command);
}

int32_t GetPlatformStatus(int32_t& tempStatus, int32_t& fieldStatus, int32_t& chamberState,
                          int32_t& reserved) {
  // Outputs are zeroed first, and every read is attempted even after an earlier one fails, so each
  // status is as complete as the host allows.
  reserved = 0;
  double t = 0, f = 0;
  tempStatus = fieldStatus = chamberState = 0;
  int32_t failed = 0;
  if (GetPlatformTemperature(t, tempStatus) != 0) failed = 1;
  if (GetPlatformField(f, fieldStatus) != 0) failed = 1;
  if (GetChamberState(chamberState) != 0) failed = 1;
  return failed;
}

void DecodeStatusBytes(double x, int32_t& a, int32_t& b, int32_t& c) {
  const double r = std::round(x);
  // Values that are not finite or do not fit in int64 decode as 0. The inverse of the status word
  // in GetSystemData: 394242 = 2 + 256*4 + 65536*6 gives a = 2, b = 4, c = 6.
  const int64_t v = (std::isfinite(r) && std::fabs(r) < 9.0e18) ? static_cast<int64_t>(r) : 0;
  a = static_cast<int32_t>(v & 0xFF);
  b = static_cast<int32_t>((v >> 8) & 0xFF);
  c = static_cast<int32_t>((v >> 16) & 0xFF);
}

int32_t GetSystemData(TFields& record) {
  Trace(kTraceGpib, "Get system Data", false);
  int32_t failed = 0;
  double t = UnsetValue, f = UnsetValue;
  int32_t ts = 0, fs = 0, cs = 0;
  // A failed platform read falls back to the sample temperature and then to 300 K, so the row
  // always has a finite temperature. The result still reports the failure.
  if (GetPlatformTemperature(t, ts) != 0 || !std::isfinite(t)) {
    failed = 1;
    int32_t s2 = 0;
    if (GetPlatformSampleTemperature(t, s2) != 0 || !std::isfinite(t)) t = 300;
  }
  if (GetPlatformField(f, fs) != 0) failed = 1;
  if (GetChamberState(cs) != 0) failed = 1;
  record.fill(0);
  record[kFieldTimeStamp] = CanTimeStamp();
  // Only the low byte of each status is kept, one byte each, so DecodeStatusBytes recovers the
  // three values.
  record[kFieldStatusWord] = (ts & 0xFF) + 256.0 * (fs & 0xFF) + 65536.0 * (cs & 0xFF);
  record[kFieldTemperature] = t;
  record[kFieldField] = f;
  return failed;
}

int32_t GetPlatformSampleTemperature(double& kelvin, int32_t& status) {
  kelvin = 300;
  status = 0;
  if (!HostObjectReady()) return -1;
  switch (gOption.PlatformKind.load()) {
    case kPlatformZnta: {
      // On ZNTA the host call supplies the status. If the GETDAT query then fails, kelvin keeps
      // the host's value, not 300, and the result is still -1.
      if (HostGetTemperature(kelvin, status) != 0) return -1;
      std::string reply;
      if (QueryPlatform("GETDAT? 2 1 2", reply)) return -1;
      // The temperature is the third number of the reply: the simulated "7,0,300.0" gives 300.
      const double t = ParseReplyNumbers(reply, 2)[2];
      if (IsUnset(t)) return -1;
      kelvin = t;
      return 0;
    }
    case kPlatformCalvon:
    case kPlatformGlacio:
      return HostGetPlatformTemperature(kelvin, status) == 0 ? 0 : -1;
    default:
      return -1;
  }
}

int32_t GetPlatformTempLimits(double& l1, double& l2, double& l3, double& l4) {
  if (OnZnta()) {
    std::string reply;
    // l3 and l4 are fixed on ZNTA and are written even when the query then fails. l1 and l2 change
    // only on success, which also needs a positive third number.
    l3 = 0.01;
    l4 = 50;
    if (QueryPlatform("$LIMITS? TEMP 1", reply)) return 1;
    const auto v = ParseReplyNumbers(reply, 2);
    if (!(v[2] > 0)) return 1;
    l1 = v[0];
    l2 = v[1];
    return 0;
  }
  return HostGetTempLimits(l1, l2, l3, l4);
}
