/*
 * Reads the stored errors of the measurement module, the motor and the oven, reports the fatal
 * ones, and reacts to a few of them. Each pass of PollModuleErrors asks TakeError for one entry,
 * module by module. TakeError reads the error count through the module's typed ReadSDO and the
 * oldest entry with a raw transfer. A fatal entry is formatted from that module's description list
 * and handed to Report. Report folds repeats of one node and description into a counter kept in
 * gBus until another message, or FlushRepeatNote, prints the note. HandleModuleFault then records
 * the fault in gBus and stops the host sequence, the measurements and the motor.
 */
#include "bus/module_errors.h"

#include <array>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/emcy_text.h"
#include "bus/module.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "common/wait.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "option/option_globals.h"
#include "option/platform_channel.h"
#include "platform/can/can_library.h"

namespace {

constexpr int32_t kErrorCountParam = 5;
constexpr int32_t kOldestErrorObject = 0x2008;

struct TErrorEntry {
  int32_t Node = 0;
  TModule* Source = nullptr;
  int32_t Description = 0;
  // The entry's first 8 bytes: the error code at bytes 0 and 1 (read by GetU16), the description
  // number at byte 2.
  std::array<uint8_t, 8> Bytes{};
};

// Takes the oldest stored error of one module when it has any and the entry names one of its
// descriptions. A failed count read lowers the budget when there is one.
bool TakeError(TModule* module, int32_t node, int32_t* budget, TErrorEntry& out) {
  if (module == nullptr) return false;
  int32_t count = 0;
  if (module->ReadSDO(kErrorCountParam, count) != 0) {
    // Only the measurement module is given a budget. Each failed count read lowers
    // gBus.EmcyPollBudget, and once it reaches 0 PollModuleErrors stops asking that module.
    if (budget != nullptr) --*budget;
    return false;
  }
  if (count <= 0) return false;
  std::array<uint8_t, VX_SDO_MAX_DATA> data{};
  int32_t len = 0;
  if (TCAN::ReadSDO(node, kOldestErrorObject, 0, len, data.data(), VX_SDO_MAX_DATA) != 0) return false;
  if (len < 8) return false;  // a short entry has no parameters to read
  const int32_t description = data[2];
  // The number indexes EmergencyDescription, so 0 (the placeholder) and numbers past the list are
  // rejected.
  if (description == 0 || description >= static_cast<int32_t>(module->EmergencyDescription.size()))
    return false;
  out.Node = node;
  out.Source = module;
  out.Description = description;
  std::copy_n(data.begin(), 8, out.Bytes.begin());
  return true;
}

void FlushRepeatNote() {
  if (gBus.EmcyRepeatCount <= 0) return;
  TCAN::ErrorStatus(
      -2, gBus.LastEmcyText + ". Message repeated " + std::to_string(gBus.EmcyRepeatCount) + " times.");
  gBus.EmcyRepeatCount = 0;
}

// The key is node * 256 + description, so node 3 with description 7 gives 775. The same key as the
// last report only counts a repeat. A new key first prints the pending repeat note.
void Report(int32_t key, const std::string& message) {
  if (key == gBus.LastEmcyCode) {
    ++gBus.EmcyRepeatCount;
    return;
  }
  FlushRepeatNote();
  TCAN::ErrorStatus(-2, message);
  gBus.LastEmcyCode = key;
  gBus.LastEmcyText = message;
  gBus.EmcyRepeatCount = 0;
}

void ShowFault(const std::string& message) {
  PostStatus(2, message);
  OptionMessageBox(message, kMsgError, 0);
}

}  // namespace

void PollModuleErrors(int32_t mode) {
  // -1 means the option is being removed; OnlineState 1 or more means it is not operational.
  if (gOption.OptionState.load() == -1 || gOption.OnlineState.load() >= 1) return;
  TCAN* can = gBus.Can.get();
  if (can == nullptr) return;
  for (int32_t pass = 0; pass < kMaxErrorPollPasses; ++pass) {
    TErrorEntry e;
    bool found = false;
    if (gBus.EmcyPollBudget > 0)
      found = TakeError(can->OrvxModule.get(), gBus.OrvxNode.load(), &gBus.EmcyPollBudget, e);
    if (!found) found = TakeError(can->Motor.get(), gBus.MotorNode.load(), nullptr, e);
    if (!found && can->Oven && can->Oven->IsAlive())
      found = TakeError(can->Oven.get(), gBus.OvenNode.load(), nullptr, e);
    if (!found) break;
    // An entry whose code is not the fatal one is dropped unreported, but it still uses up one of
    // the kMaxErrorPollPasses passes.
    if (GetU16(e.Bytes.data()) != kFatalEmcyCode) continue;
    const std::string text = FormatEmcyDescription(
        e.Source->EmergencyDescription[static_cast<size_t>(e.Description)], e.Bytes.data());
    const std::string message = Format("Emcy %d,%d ", e.Node, e.Description) + text;
    Report(e.Node * 256 + e.Description, message);
    // Mode 1 reports without reacting.
    if (mode != 1) HandleModuleFault(mode, e.Node, message, e.Bytes.data());
    // The reaction may have taken the option out of operation: the next pass would be refused anyway.
    if (gOption.OnlineState.load() >= 1) break;
  }
  if (mode == 2) FlushRepeatNote();
}

void HandleModuleFault(int32_t mode, int32_t node, const std::string& /*text*/, const uint8_t entry[8]) {
  // A 3 in either fault flag means the reaction already ran, and it runs only once.
  if (gBus.OrvxFault.load() == 3 || gBus.MotorFault.load() == 3) return;
  const int32_t description = entry[2];
  if (description == 0) return;
  std::string name;
  if (node == gBus.MotorNode.load()) {
    if (description == gBus.MotorFollowingErrorEmcy.load()) {
      name = "Motor following error ";
    } else if (description == gBus.MotorEncoderEmcy.load()) {
      name = "Motor encoder ";
    } else if (description == gBus.MotorComplianceHighEmcy.load()) {
      name = "Motor compliance high ";
    } else if (description == gBus.MotorComplianceLowEmcy.load()) {
      name = "Motor compliance low ";
    }
    // The flag set here is what blocks every later reaction at the top of this function.
    if (!name.empty()) gBus.MotorFault = 3;
  } else if (node == gBus.OrvxNode.load()) {
    if (description == gBus.OrvxDspMissingEmcy.load()) {
      name = "ORVX module DSP card missing ";
    } else if (description == gBus.OrvxDspProgrammingEmcy.load()) {
      name = "ORVX module DSP card programming ";
    }
    if (!name.empty()) gBus.OrvxFault = 3;
  }
  if (name.empty()) return;

  // Raw transfers are refused from now on; typed transfers still reach the modules, so the motor
  // shutdown below can switch the motor off.
  gOption.OnlineState = 2;
  // The host sequence is stopped unless its status reply starts with "0".
  if (gOption.PlatformKind.load() == kPlatformZnta) {
    std::string reply;
    // A query that fails leaves no "0" either: stopping the sequence is the safe side.
    QueryPlatform("SEQSTAT?", reply);
    if (!reply.starts_with("0")) QueryPlatform("SEQCTRL 0", reply);
  }
  // Unsetting the centre forces the sample to be centred again.
  CenterPosition = UnsetValue;
  const auto& hooks = gBus.FaultHooks;
  // Each hook may be empty and is checked before it is called.
  if (hooks.IsMeasurementRunning && hooks.IsMeasurementRunning()) {
    if (hooks.StopMeasurements) hooks.StopMeasurements(3);
    WaitMs(500);
    ShowFault(name + "fault detected! Measuring stopped!. Option must be restarted.");
  } else {
    if (hooks.AbortRunningOperations) hooks.AbortRunningOperations();
    WaitMs(500);
    // Only mode 0 shows the fault when no measurement was running. Mode 2 (uninstall) stays silent
    // here.
    if (mode == 0) ShowFault(name + "fault detected! Option must be restarted.");
  }
  if (hooks.ShutdownMotor) hooks.ShutdownMotor();
}
