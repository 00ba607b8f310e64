/*
 * Drains the CAN library's four queues on the library's own thread and turns each item into shared
 * state in gBus. PDOs are routed by node and PDO number into the measurement sample and its
 * statistics, the scan capture buffers, or the oven temperature store; emergencies set fault
 * words; events are only traced and syncs only taken. Each callback reads the handle and library
 * afresh and returns at once when the library is null. The oven store reaches the host through
 * ReportOvenPdo, posted to the UI thread, which forwards temperature and a mapped status as
 * platform commands, throttled by PDO receipt time.
 */
#include "bus/can_callbacks.h"

#include <cmath>
#include <optional>
#include <string>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/sdo_types.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/settings.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "option/platform_channel.h"
#include "platform/can/can_library.h"
#include "platform/ui_loop.h"
#include "temperature/oven_host_state.h"

namespace {

// The library and handle the callbacks take from; null when the bus was closed under them.
ICanLibrary* CallbackLibrary(uint16_t& handle) {
  // Handle and library are two separate atomic loads; callers test only the library for null to
  // decide that the bus is closed.
  handle = gBus.CanHandle.load();
  return gBus.Library.load();
}

// Comma-separated decimal bytes, at most 8: {1, 200} gives "1,200".
std::string DecimalBytes(const uint8_t* data, int32_t len) {
  std::string s;
  for (int32_t i = 0; i < len && i < 8; ++i) {
    if (i > 0) s += ",";
    s += std::to_string(data[i]);
  }
  return s;
}

// The measurement module's streamed reading (PDO 1). Returns the trace text of the statistics, to be
// emitted after the lock is released (the trace lock is never taken under PdoStatsLock).
std::optional<std::string> StoreOrvxSample(const uint8_t* data, double timeStamp) {
  // Bytes 0..3 are the real value, 4..5 the status.
  float value = GetReal32(data);
  uint16_t status = GetU16(data + 4);
  // A NaN with status 1 is demoted to status 0, and any status other than 1 zeroes the value;
  // status 3 with value 7.5 stores 0.0 with status 3.
  if (std::isnan(value) && status == 1) status = 0;
  if (status != 1) value = 0.0f;
  std::lock_guard lk(gBus.PdoStatsLock);
  gBus.PdoSample = value;
  gBus.PdoSampleStatus = status;
  // A zero, negative or NaN value still updates value and status, but leaves the sample time and
  // the statistics as they were.
  if (!(value > 0.0f)) return std::nullopt;
  gBus.PdoSampleTime = timeStamp;
  if (!gBus.PdoStatsOn) return std::nullopt;
  auto& st = gBus.PdoStats;
  st.Sum += value;
  st.Count += 1.0;
  if (value < st.Min) st.Min = value;
  if (value > st.Max) st.Max = value;
  // The phasor form of the measurement chain's trace: name, then the two numbers.
  if ((DebugMode.load() & 2) == 0) return std::nullopt;
  // The text is returned rather than traced, so the caller can trace it after lk is released.
  return Format("Phasor, %s, %.6g, %.6g", "MinMax add sample", static_cast<double>(value), st.Count);
}

// A PDO shorter than the bytes its store is made of is dropped rather than stored half-filled.
constexpr uint8_t kSampleBytes = 6;   // real value, 16-bit status
constexpr uint8_t kCaptureBytes = 8;  // two reals (scan channels), or the motor position in bytes 4..7
constexpr uint8_t kOvenBytes = 6;     // real temperature, 16-bit status

// Tests run in order and the first match returns. ovenArrived is set only when an oven sample is
// actually stored.
void TakePdo(uint8_t node, uint8_t pdo, uint8_t length, const uint8_t* data, double timeStamp,
             bool& ovenArrived) {
  const int32_t orvx = gBus.OrvxNode.load();
  if (node == orvx && pdo == 1) {
    if ((TraceFlags.load() & kTraceOrvx) != 0)
      Trace(kTraceOrvx, Format("RxPDO Node %d pdo %d len %d data %s", node, pdo, length,
                               DecimalBytes(data, std::min<int32_t>(length, 8))));
    // A short PDO is still traced above, but nothing is stored.
    if (length < kSampleBytes) return;
    if (auto text = StoreOrvxSample(data, timeStamp)) TraceText(*text, true);
    return;
  }
  if (node == orvx && (pdo == 2 || pdo == 3)) {
    // Capture PDOs are dropped while ScanCaptureOn is false or when shorter than 8 bytes; PDO 2
    // goes to ScanCh1 and PDO 3 to ScanCh2.
    if (length < kCaptureBytes || !gBus.ScanCaptureOn.load(std::memory_order_acquire)) return;
    auto& buffer = pdo == 2 ? gBus.ScanCh1 : gBus.ScanCh2;
    buffer.Append({timeStamp, GetReal32(data), GetReal32(data + 4)});
    return;
  }
  if (node == gBus.MotorNode.load() && pdo == 1) {
    if (length < kCaptureBytes || !gBus.ScanCaptureOn.load(std::memory_order_acquire)) return;
    gBus.ScanMotor.Append({timeStamp, GetReal32(data + 4)});
    return;
  }
  // The oven path needs OvenUsingPDOs; a temperature that is not above 0 (NaN included) is dropped
  // before the lock is taken. CanTimeStamp is the receipt time that ReportOvenPdo throttles on.
  if (node == gBus.OvenNode.load() && pdo == 1 && length >= kOvenBytes && gBus.OvenUsingPDOs.load()) {
    const float temperature = GetReal32(data);
    if (!(temperature > 0.0f)) return;
    std::lock_guard lk(gBus.OvenPdoLock);
    gBus.OvenPdo = {timeStamp, temperature, GetU16(data + 4), CanTimeStamp()};
    gBus.OvenPdoArrived = true;
    ovenArrived = true;
  }
}

}  // namespace

// Takes up to kMaxItemsPerCallback PDOs and stops at the first read that is not VX_OK. While
// OnlineState is not 0, items are still read out, so the queue drains, but they are discarded.
void CanPdoCallback(uint32_t, uint32_t) {
  uint16_t handle = 0;
  ICanLibrary* lib = CallbackLibrary(handle);
  if (lib == nullptr) return;
  bool ovenArrived = false;
  for (int i = 0; i < kMaxItemsPerCallback; ++i) {
    uint8_t node = 0, pdo = 0, length = 0;
    uint8_t data[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double timeStamp = 0.0;
    if (lib->VX_ReadPDOEx(handle, &node, &pdo, &length, data, &timeStamp) != VX_OK) break;
    if (gOption.OnlineState.load() != 0) continue;
    TakePdo(node, pdo, length, data, timeStamp, ovenArrived);
  }
  // The report to the host may block for seconds on a slow platform link: it runs on the UI thread,
  // one posted report at a time.
  if (ovenArrived && !gBus.OvenReportPosted.exchange(true)) ui::Post(ReportOvenPdo);
}

// Only emergencies with kFatalEmcyCode and a non-zero second byte are acted on; the rest are taken
// and dropped.
void CanEmergencyCallback(uint32_t, uint32_t) {
  uint16_t handle = 0;
  ICanLibrary* lib = CallbackLibrary(handle);
  if (lib == nullptr) return;
  for (int i = 0; i < kMaxItemsPerCallback; ++i) {
    uint8_t node = 0, byte2 = 0;
    uint16_t errorCode = 0;
    uint8_t further[5] = {0, 0, 0, 0, 0};
    if (lib->VX_GetEmergencyObj(handle, &node, &errorCode, &byte2, further) != VX_OK) break;
    if (errorCode != kFatalEmcyCode || byte2 == 0) continue;
    const int32_t description = byte2;
    // A learned description number is never 0, so an unknown module list matches nothing.
    if (node == gBus.OrvxNode.load()) {
      if (description == gBus.OrvxDspMissingEmcy.load() ||
          description == gBus.OrvxDspProgrammingEmcy.load()) {
        int32_t expected = 0;
        // Moves the fault word from 0 to 2 only, so a word that is already non-zero keeps its
        // value.
        gBus.OrvxFault.compare_exchange_strong(expected, 2);
      }
    } else if (node == gBus.MotorNode.load()) {
      if (description == gBus.MotorFollowingErrorEmcy.load() || description == gBus.MotorEncoderEmcy.load() ||
          description == gBus.MotorComplianceHighEmcy.load() ||
          description == gBus.MotorComplianceLowEmcy.load()) {
        int32_t expected = 0;
        gBus.MotorFault.compare_exchange_strong(expected, 2);
      }
    } else if (node == TBusGlobals::TcmNode) {
      // The temperature module's fault is written as 15 whatever the word held before.
      if (description == gBus.TcmFaultEmcy.load()) gBus.TcmFault = 15;
    }
  }
}

void CanEventCallback(uint32_t, uint32_t) {
  uint16_t handle = 0;
  ICanLibrary* lib = CallbackLibrary(handle);
  if (lib == nullptr) return;
  for (int i = 0; i < kMaxItemsPerCallback; ++i) {
    uint8_t a = 0, b = 0, c = 0, d = 0;
    if (lib->VX_GetEvent(handle, &a, &b, &c, &d) != VX_OK) break;
    // Each event is traced under whichever of the two categories is enabled.
    const uint32_t flags = TraceFlags.load();
    if ((flags & (kTraceOrvx | kTraceMotor)) != 0)
      Trace(flags & (kTraceOrvx | kTraceMotor), Format("Net E:%d D:%d %d %d", a, b, c, d));
  }
}

void CanSyncCallback(uint32_t, uint32_t) {
  uint16_t handle = 0;
  ICanLibrary* lib = CallbackLibrary(handle);
  if (lib == nullptr) return;
  // Sync items are taken only to empty the queue; nothing is stored.
  for (int i = 0; i < kMaxItemsPerCallback; ++i)
    if (lib->VX_CheckSync(handle) != VX_OK) break;
}

int32_t OvenStatusToHostStatus(int32_t status) {
  static constexpr int32_t kMap[9] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  // Out-of-range words fall back to kMap[0]: status 3 gives 6, status 9 or -1 gives 0.
  return status >= 0 && status <= 8 ? kMap[status] : kMap[0];
}

void ReportOvenPdo() {
  // The flag is cleared before the store is read, so a PDO arriving during this report posts
  // another one.
  gBus.OvenReportPosted = false;
  TOvenPdo pdo;
  {
    std::lock_guard lk(gBus.OvenPdoLock);
    if (!gBus.OvenPdoArrived) return;
    gBus.OvenPdoArrived = false;
    pdo = gBus.OvenPdo;
  }
  // While OptionState is -1 the sample is consumed but nothing is stored or sent.
  if (gOption.OptionState.load() == -1) return;
  // What the host reads back through GetTemperature.
  gOvenHost.LastTemperature = static_cast<double>(pdo.Temperature);
  gOvenHost.StatusWord = pdo.Status;
  const double sent = gBus.OvenTempSentTime.load();
  // A sent time of 0 means nothing has been sent yet. With the last send at 100.0, a PDO received
  // at 100.4 (difference 0.4) sends nothing, and one at 100.6 is sent.
  if (sent != 0.0 && pdo.ReceiptTime - sent <= 0.5) return;
  const int32_t hostStatus = OvenStatusToHostStatus(pdo.Status);
  if (pdo.Status > 8)
    Trace(kTraceOven, Format("Oven status %d has no host status, sent as %d", pdo.Status, hostStatus));
  std::string reply;
  SendPlatformCommand("MAPDAT " + std::to_string(gBus.OvenMapChannel.load()) + " -1 " +
                          FormatG(static_cast<double>(pdo.Temperature)) + " 30;",
                      reply, true);
  SendPlatformCommand("$RESTAT 1 " + std::to_string(hostStatus) + ";", reply, true);
  // The throttle is keyed to the PDO's receipt time, not to the time this report ran.
  gBus.OvenTempSentTime = pdo.ReceiptTime;
  // After a redirect, the scan is released once, on the first sent status that is neither 6 nor 2,
  // and the flag is then cleared.
  if (gBus.OvenRedirectReceived.load() && hostStatus != 6 && hostStatus != 2) {
    SendPlatformCommand("$REL_SCAN 1", reply, true);
    gBus.OvenRedirectReceived = false;
  }
}
