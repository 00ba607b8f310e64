/*
 * Implements what both oven variants share: parameter transfers that stop early when the bus is
 * closed or the oven simulated, the module search with identity, limits and calibration, the
 * heater test, and the tails of start and shutdown. Two UI timers are owned: the oven timer calls
 * OvenTimerTimer, and a 5 s one-shot clears gOption.SetTempPending after each redirect request.
 * The redirect handler is installed on start and removed on shutdown and in the destructor, so no
 * request reaches a freed object.
 */
#include "temperature/oven_hw_base.h"

#include <algorithm>
#include <cmath>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"
#include "temperature/oven_bring_up.h"
#include "temperature/oven_redirect.h"
#include "temperature/oven_table.h"

std::unique_ptr<std::vector<std::string>> OvenSromData;
std::atomic<bool> HiVacReached{false};

namespace {
constexpr int32_t kNotInTable = 3;
// The heater test polls the status word every 100 ms for at most 10 s.
constexpr double kTestPollMs = 100;
constexpr double kTestTimeoutMs = 10000;
}  // namespace

TOvenHWBase::TOvenHWBase() : TModule(kOvenModuleClass) {
  OvenTimer_ = std::make_unique<ui::TTimer>();
  OvenTimer_->OnTimer = [this](ui::TTimer&) { OvenTimerTimer(); };
  SetTempTimer_ = std::make_unique<ui::TTimer>();
  SetTempTimer_->SetInterval(5000);
  // One-shot: the first tick disables the timer, so the pending flag clears 5 s after the latest
  // request.
  SetTempTimer_->OnTimer = [](ui::TTimer& t) {
    t.SetEnabled(false);
    gOption.SetTempPending = false;
  };
}

TOvenHWBase::~TOvenHWBase() {
  // Nothing may reach a freed oven: the request handler goes first, the timers with the object.
  InstallRedirectHandler(false);
  DetachOvenAccess(this);
  gBus.OvenUsingPDOs = false;
  gOvenHost.Active = false;
}

int32_t TOvenHWBase::SendSDO(int32_t param, double value) {
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) return 0;
  return TypedWrite(param, value);
}

int32_t TOvenHWBase::SendSDO(int32_t param, int32_t value) {
  return SendSDO(param, static_cast<double>(value));
}

int32_t TOvenHWBase::ReadSDO(int32_t param, double& value) {
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) return 0;
  double v = 0;
  const int32_t status = TypedRead(param, v);
  if (status == 0) value = v;
  return status;
}

int32_t TOvenHWBase::ReadSDO(int32_t param, int32_t& value) {
  // Seeding d with the current value keeps that value through a simulated read. A real reading is
  // clamped to ±2e9 before rounding, so the int32 conversion cannot overflow; e.g. 3.6 gives 4.
  double d = value;
  const int32_t status = ReadSDO(param, d);
  if (status == 0) value = static_cast<int32_t>(std::lround(std::clamp(d, -2.0e9, 2.0e9)));
  return status;
}

int32_t TOvenHWBase::GetSdoData(int32_t param, int32_t& SdoIx, int32_t& SdoSubIx, int32_t& SdoType,
                                int32_t& SdoLen, double& SdoScale) const {
  const TSdoEntry* e = FindParameter(param);
  if (e == nullptr) return kNotInTable;
  SdoIx = e->Index;
  SdoSubIx = e->SubIndex;
  SdoType = e->Type;
  // Domain entries keep their byte length in ScaleOrLength; every other type takes its length from
  // the type and uses that field as the scale.
  if (e->Type == kSdoDomain) {
    SdoLen = e->ScaleOrLength;
    SdoScale = 1;
  } else {
    SdoLen = SdoTypeLength(e->Type);
    SdoScale = e->ScaleOrLength;
  }
  return 0;
}

void TOvenHWBase::SetNameAndVersions() {
  DeviceName = "Veltrane Oven Module";
  HardwareVersion = SoftwareVersion = IsSimulated() ? "Simulating" : "unknown";
}

int32_t TOvenHWBase::ReadWideText(int32_t param, std::string& text) {
  std::vector<uint8_t> block;
  const int32_t status = ReadBlock(param, block);
  text.clear();
  if (status != 0) return status;
  for (size_t i = 0; i + 1 < block.size(); i += 2) {
    // Characters are little-endian 16-bit; an odd trailing byte is ignored.
    const unsigned c = block[i] | (block[i + 1] << 8);
    if (c == 0) break;
    // The module's texts are plain ASCII; anything else is shown as '?'.
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return 0;
}

int32_t TOvenHWBase::ReadTemperatureLimits() {
  int32_t result = 0;
  // Seeding with the current limit lets a simulated read keep it. Only a failed read falls back to
  // 300 or 1000 K, and when both reads fail the second failure's status is the one returned.
  double v = OvenMinTemp;
  int32_t st = ReadSDO(kOvenMinTemp, v);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Error reading Oven Min Temp, setting default = 300K.");
    OvenMinTemp = 300;
    result = st;
  } else {
    OvenMinTemp = v;
  }
  v = OvenMaxTemp;
  st = ReadSDO(kOvenMaxTemp, v);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Error reading Oven Max Temp, setting default = 1000K.");
    OvenMaxTemp = 1000;
    result = st;
  } else {
    OvenMaxTemp = v;
  }
  return result;
}

int32_t TOvenHWBase::ConnectNode(int32_t node) {
  nodeId = node;
  int32_t st = TCAN::AddNode(node);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (Add Node)");
    return st;
  }
  st = TCAN::SearchNode(node);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (SearchNode)");
    return st;
  }
  int32_t boot = -1;
  st = ReadSDO(kOvenBootState, boot);
  // Boot state must read 0; a successful read of any other value fails with 1.
  if (st != 0 || boot != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (InBootState)");
    return st != 0 ? st : 1;
  }
  return 0;
}

void TOvenHWBase::LoadCalibrationMemory() {
  if (!OvenSromData) OvenSromData = std::make_unique<std::vector<std::string>>();
  OvenSromData->clear();
  if (LoadSromData(nodeId, 1, *OvenSromData) != 0) {
    OvenSromData->clear();
    ShowStatus(1, "Warning!  Error loading oven SROM data.");
  }
}

int32_t TOvenHWBase::CheckForModule() {
  SetNameAndVersions();
  // Old calibration lines are dropped first, so a simulated or failed search leaves the list
  // empty.
  if (OvenSromData) OvenSromData->clear();
  if (IsSimulated()) return 0;
  if (!BusOpen()) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (NotInitialized)");
    return kBusNotOpen;
  }
  int32_t st = ConnectNode(gBus.OvenNode.load());
  if (st != 0) return st;
  const struct {
    int32_t Param;
    std::string* Text;
    const char* Failure;
  } identity[] = {
      {kOvenDeviceName, &DeviceName, "Unable to get Device Name from Oven module"},
      {kOvenHardwareVersion, &HardwareVersion, "Unable to get Hardware Version from Oven module"},
      {kOvenSoftwareVersion, &SoftwareVersion, "Unable to get Software Version from Oven module"},
  };
  for (const auto& id : identity) {
    st = ReadWideText(id.Param, *id.Text);
    if (st != 0) {
      TCAN::ErrorStatus(2, id.Failure);
      return st;
    }
  }
  // A failed limit read does not stop the search: the node is still set pre-operational and the
  // calibration loaded, and the limit status becomes the result.
  const int32_t limits = ReadTemperatureLimits();
  st = TCAN::SetPreOperational(nodeId);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (SetPreOperational)");
    return st;
  }
  LoadCalibrationMemory();
  return limits;
}

int32_t TOvenHWBase::CheckHeaterStick() {
  if (IsSimulated()) return 0;
  int32_t status = 0;
  const int32_t st = ReadSDO(kOvenStatusWord, status);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to determine oven status, oven cannot continue.");
    return st;
  }
  // Words 2 to 7 count as a working stick; only kOvenStickUnplugged gives 1, any other word gives
  // 2.
  if (status >= 2 && status <= 7) return 0;
  return status == kOvenStickUnplugged ? 1 : 2;
}

void TOvenHWBase::SelectOven(bool Select) {
  if (!Select)
    StatusLabel = "Status: ";
  else
    StatusLabel = IsSimulated() ? "Status: [Oven Simulating]" : "Status: [Oven Selected]";
}

int32_t TOvenHWBase::Finalize(bool) {
  // A simulated oven or a closed bus skips everything here. Otherwise one emergency entry is kept
  // and the calibration memory is freed.
  if (IsSimulated() || !BusOpen()) return 0;
  if (Active) ShutDown();
  UninitializeRedirection();
  EmergencyDescription.resize(1);
  OvenSromData.reset();
  return 0;
}

int32_t TOvenHWBase::TestHeater(bool StartTest, double Current) {
  if (!StartTest) {
    const int32_t st = SendSDO(kOvenHeaterTestCurrent, 0.0);
    if (st != 0) TCAN::ErrorStatus(2, "Warning! Unable to set heater current to 0.");
    return st;
  }
  int32_t st = SendSDO(kOvenHeaterMode, 3);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Warning! Unable to start oven test.");
    return st;
  }
  const double start = ElapsedMilliseconds();
  for (;;) {
    int32_t status = 0;
    st = ReadSDO(kOvenStatusWord, status);
    if (st != 0) {
      TCAN::ErrorStatus(2, "Error reading Oven Status during logging.");
      return st;
    }
    // A simulated read leaves the word at 0 and the loop breaks on the first pass; option state -1
    // ends the wait between polls.
    if (status == kOvenHeaterTest || IsSimulated()) break;
    if (ElapsedMilliseconds() - start > kTestTimeoutMs) {
      ShowStatus(2, "Error!  Timed out reading status during heater test");
      return 1;
    }
    WaitMs(kTestPollMs);
    if (gOption.OptionState.load() == -1) return 1;
  }
  st = SendSDO(kOvenHeaterTestCurrent, Current);
  if (st != 0) TCAN::ErrorStatus(2, "Warning! Unable to set oven output current.");
  return st;
}

void TOvenHWBase::SetOvenTimer(uint32_t intervalMs, bool on) {
  // An interval of 0 keeps the previous interval and only switches the timer on or off.
  if (intervalMs != 0) OvenTimer_->SetInterval(intervalMs);
  OvenTimer_->SetEnabled(on);
}

bool TOvenHWBase::OvenTimerOn() const {
  return OvenTimer_->Enabled();
}

void TOvenHWBase::PublishHostState() {
  gOvenHost.Active = Active;
  gOvenHost.MaxTemperature = OvenMaxTemp;
}

void TOvenHWBase::EnablePdoReports() {
  UsingPDOs = true;
  // A report posted before an earlier removal may have been dropped with the queue: the next PDO
  // must be able to post again.
  gBus.OvenReportPosted = false;
  gBus.OvenUsingPDOs = true;
}

int32_t TOvenHWBase::FinishStartUp() {
  // The monitor timer starts before the heartbeat write, so it stays running even when that write
  // fails and the start returns its status.
  SetOvenTimer(10000, true);
  const int32_t st = SendSDO(kOvenReverseHeartbeat, 1);
  if (st != 0) {
    ShowStatus(2, "Unable write value for reverse heartbeat, oven cannot continue.");
    return st;
  }
  StatusLabel = "Status: [Oven Active]";
  if (SetLumivoTempSource(true) > 0) ShowStatus(1, "Warning!  Failed to set Lumivo temperature source.");
  return 0;
}

int32_t TOvenHWBase::FinishShutDown(bool releaseModule, bool error) {
  InstallRedirectHandler(false);
  SetOvenTimer(0, false);
  SelectOven(false);
  // The node is set pre-operational and deleted only on a real, open bus; failures here only warn
  // and do not change the result.
  if (releaseModule && !BusSimulated() && BusOpen()) {
    if (TCAN::SetPreOperational(nodeId) != 0)
      TCAN::ErrorStatus(1, "Warning, unable to configure Oven module (SetPreOperational)");
    if (TCAN::DeleteNode(nodeId) != 0)
      TCAN::ErrorStatus(1, "Warning, unable to configure Oven module (DeleteNode)");
  }
  // These flags are reset even when the module release was skipped.
  PDOsCreated = false;
  StartingUp = false;
  if (error) {
    ShowStatus(2, "Error shutting down oven, check log file.");
    return 1;
  }
  return 0;
}

void TOvenHWBase::InstallRedirectHandler(bool on) {
  if (!on) {
    SetOvenRedirectHandler(nullptr);
    return;
  }
  SetOvenRedirectHandler([this](int32_t wParam, int32_t lParam) {
    // The host's request is pending until the oven has had time to take it up.
    SetTempTimer_->SetEnabled(false);
    SetTempTimer_->SetEnabled(true);
    WMRedirect(wParam, lParam);
  });
}
