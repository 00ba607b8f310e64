// Faults on the module rig while a counted DC or AC run is under way: the reaction the
// option defines for each, one release of the sequence hold, and whole rows up to the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "bus/can_link.h"
#include "files/current_datafile.h"
#include "measure/offline_reset.h"
#include "measure/run_progress.h"
#include "option/rig_control_client.h"
#include "option/rig_option_fixture.h"
#include "platform/host_object_factory.h"
#include "sweep/ramping_platform.h"

namespace {

constexpr int32_t kModuleNode = 22;

class TFaultsOnRig : public TOptionOnRig {
 protected:
  // No scan runs here, so the bring-up (the motor's travel, homing) can go faster than in the other rig
  // tests; every case is a process of its own, with its own rig.
  static constexpr double kBringUpScale = 20;

  void TearDown() override {
    RigControl("22 clear;10 clear");  // the rig outlives the test
    TOptionOnRig::TearDown();
  }

  bool BringUp() {
    // The sweep steps are registered only where the machine switch enables them.
    SetMachineSwitch("ORVXII", "EnableMhMtDialogs", 1);
    if (!InstallOnRig("virtual:faults-rig", kBringUpScale) || !IsReady() || !CentreSample()) return false;
    // The rig's module averages in real time: the runs go at the hardware's pace, so that a point is
    // not late by the clock's scale.
    SetTimeScale(1);
    return true;
  }

  // The magnet of the sweep cases: the host table may call it until the option is removed, after the
  // test body, so it lives as long as the fixture.
  TRampingPlatform Magnet;
  OrvxHostObject MagnetTable{};
};

// A restart as the module's own reset command does it: confirmation, then boot-up with power-on values.
void RestartModule() {
  const uint32_t key = kModuleResetKey;
  const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                            static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  TCAN::WriteSDO(kModuleNode, 0x5FFF, 1, 4, bytes, 4);
}

struct TFaultCase {
  const char* Name;
  const char* Keyword;                // the run's step: "ORV2AD" (DC), "ORV2AC" (AC), "ORV2MH" (field sweep)
  const char* Fault;                  // rig command, or "restart"
  std::vector<std::string> Reaction;  // status lines that must be shown
  bool Completes;                     // a DC run goes on to its end and reports it complete
  const char* Params = nullptr;       // the step's parameters; null: the keyword's usual run below
};
// Test listings name the case, not its bytes.
void PrintTo(const TFaultCase& c, std::ostream* os) {
  *os << c.Name;
}

// Four counted DC points of 1 s (the library's SDO time-out is 1 s, so "delay 1500" is beyond it).
const char* const kDc = "0 1 0 2 40 1 4 1 1 \"A/C,0,0,0,0\"";
// Forty AC points of 1000 cycles at 1 kHz (a fault that stops the run comes well before its end).
const char* const kAc = "0 1 40 0 1 1 0 1 1000 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\"";
// Two of them, for faults the run goes on through (the second point meets the fault).
const char* const kAcTwo = "0 1 2 0 1 1 0 1 1000 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\"";
// A field sweep 0 -> 500 -> 0 Oe at 50 Oe/s with 11 points of 1 s, the magnet swept (it holds its
// field when the run stops).
const char* const kSweep = "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0";
const std::string kDspFault =
    "ORVX module DSP card missing fault detected! Measuring stopped!. Option must be restarted.";
const std::string kMotorFault =
    "Motor following error fault detected! Measuring stopped!. Option must be restarted.";
const std::string kNoResults = "Unable to read results from module, measure cancelled";
const std::string kAcCommsFailed = "Measure failed, communications error with the CAN module";

class TRunFault : public TFaultsOnRig, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(TRunFault, ReactsReleasesTheHoldOnceAndKeepsWholeRows) {
  const TFaultCase& c = GetParam();
  ASSERT_TRUE(BringUp()) << Statuses();
  Host.MacroState = 1;
  Host.Chamber = 1;
  ResetRunProgress();
  const std::string file = CurrentDataFileName();
  const size_t rowsBefore = DataFileRows(file).size();
  const size_t releasesBefore = Host.CountCalls("SetHoldoffState 0");

  const std::string keyword = c.Keyword;
  const bool dc = keyword != "ORV2AC";
  const bool sweep = keyword == "ORV2MH";
  // A sweep needs a magnet that moves at the rate it is given.
  if (sweep) {
    Magnet.Place(0, 300, 15, 0.25);
    ReleaseHostObject();
    MagnetTable = Magnet.Table(Host.Table());
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &MagnetTable);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }
  int32_t v = 1;
  const char* params = c.Params ? c.Params : sweep ? kSweep : dc ? kDc : kAc;
  ASSERT_NE(Host.HMeasureOf(keyword), 0) << keyword << " is not registered";
  Option.RunSequenceMeasurement(Host.HMeasureOf(keyword), params, v);
  // The fault comes once the first point is in the file.
  ASSERT_TRUE(PumpUntil([&] { return !RunProgressSince(0).empty() || Host.Holdoff == 0; })) << Statuses();
  ASSERT_NE(Host.Holdoff, 0) << "the run ended before the fault\n" << Statuses();
  if (std::string(c.Fault) == "restart")
    RestartModule();
  else
    ASSERT_EQ(RigControl(c.Fault), 0);

  ASSERT_TRUE(PumpUntil([&] { return Host.Holdoff == 0; })) << "the run still holds the sequence\n"
                                                            << Statuses();
  if (sweep && !c.Completes) {
    // Cut short: the last word to the magnet is a hold (mode 1) where it is.
    const auto commands = Magnet.FieldCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().substr(commands.back().find(' ')), " 1") << commands.back();
  }
  // Let whatever the run still posts arrive: a second release would show here.
  PumpUntil([] { return false; }, 3);
  RigControl("22 clear;10 clear");
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0") - releasesBefore, 1u) << Statuses();
  for (const auto& line : c.Reaction) EXPECT_TRUE(StatusShown(line)) << line << "\n" << Statuses();
  // The AC run ends with "Measuring completed" however it ends; the DC run reports only a whole run.
  if (dc) {
    EXPECT_EQ(StatusShown("Measurement Complete."), c.Completes) << Statuses();
  }

  // Every row in the file is whole: as many cells as the column titles, and the first row written.
  const auto rows = DataFileRows(file);
  ASSERT_GT(rows.size(), rowsBefore) << Statuses();
  const auto cells = [](const std::string& r) { return std::count(r.begin(), r.end(), ','); };
  for (size_t i = rowsBefore; i < rows.size(); ++i)
    EXPECT_EQ(cells(rows[i]), cells(rows[rowsBefore])) << "row " << i << ": " << rows[i];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TRunFault,
    ::testing::Values(
        TFaultCase{"DcNoFault", "ORV2AD", "22 clear", {}, true},
        // Every later point fails and is written with its status; the run ends after its count.
        TFaultCase{"DcModuleSilent", "ORV2AD", "22 silent", {kNoResults}, false},
        TFaultCase{"DcModuleAbortsEverything", "ORV2AD", "22 abort -1 -1 0x08000000", {kNoResults}, false},
        TFaultCase{"DcModuleAnswersLate", "ORV2AD", "22 delay 1500", {kNoResults}, false},
        TFaultCase{"DcDspFault", "ORV2AD", "22 emergency {14,0}", {kDspFault}, false},
        TFaultCase{"DcMotorFault", "ORV2AD", "10 emergency {8,1}", {kMotorFault}, false},
        // The restarted module no longer measures: one point times out, the run starts it again.
        TFaultCase{"DcModuleRestarts",
                   "ORV2AD",
                   "restart",
                   {"Timeout on waiting for measure completion, measure cancelled"},
                   true},
        TFaultCase{"SweepNoFault", "ORV2MH", "22 clear", {}, true},
        TFaultCase{"SweepDspFault", "ORV2MH", "22 emergency {14,0}", {kDspFault}, false},
        TFaultCase{"SweepMotorFault", "ORV2MH", "10 emergency {8,1}", {kMotorFault}, false},
        TFaultCase{"AcDspFault", "ORV2AC", "22 emergency {14,0}", {kDspFault}, false},
        TFaultCase{"AcMotorFault", "ORV2AC", "10 emergency {8,1}", {kMotorFault}, false},
        // Every later point is written invalid with its status and the module restarted for the next.
        TFaultCase{"AcModuleSilent", "ORV2AC", "22 silent", {kAcCommsFailed}, false, kAcTwo},
        TFaultCase{"AcModuleAbortsEverything",
                   "ORV2AC",
                   "22 abort -1 -1 0x08000000",
                   {kAcCommsFailed},
                   false,
                   kAcTwo},
        TFaultCase{"AcModuleAnswersLate", "ORV2AC", "22 delay 1500", {kAcCommsFailed}, false, kAcTwo},
        // Each AC point starts the module's measurement afresh: a restart between points goes unnoticed.
        TFaultCase{"AcModuleRestarts", "ORV2AC", "restart", {}, false, kAcTwo}),
    [](const ::testing::TestParamInfo<TFaultCase>& i) { return std::string(i.param.Name); });

}  // namespace
