/*
 * Tests how emergency entries from the modules are turned into text and handled.
 * FormatEmcyDescription fills a printf-style description from the 8-byte entry. PollModuleErrors
 * reads each node's error count at object 0x2003 and its entries at 0x2008. It reports them, folds
 * repeats into a note and limits both the passes and the failed count reads. HandleModuleFault
 * takes the option out of operation through gBus.FaultHooks when a fatal description is met. The
 * fixture puts the Orvx module on node 22 and the motor on node 10, gives both short description
 * lists and counts the hook calls.
 */
#include <bit>

#include "bus/emcy_text.h"
#include "bus/module_errors.h"
#include "bus_fixture.h"
#include "common/unset.h"
#include "locate/sample_position.h"

namespace {

TEST(EmcyText, FillsOnlyTheConversionsItCanFeed) {
  // The code 0xFF00 is little-endian in bytes 0..1, the description number 7 is in byte 2 and byte
  // 3 is 1. Bytes 4..7 are set for each case.
  uint8_t entry[8] = {0x00, 0xFF, 7, 0x01, 0, 0, 0, 0};
  const uint32_t realBits = std::bit_cast<uint32_t>(1.5f);
  struct TCase {
    const char* Description;
    bool RealBytes;
    const char* Expected;
  };
  // The number of conversions picks the fill. One takes bytes 4..7, two take two 16-bit halves,
  // three take bytes 0..2 and four take bytes 0..3. Any other count, or a real conversion with
  // integer bytes, leaves the text unchanged.
  const TCase cases[] = {
      {"Temperature %f K", true, "Temperature 1.500000 K"},
      {"Temperature %.1f K", true, "Temperature %.1f K"},  // "real" needs a letter right after the '%'
      {"Count %ld", false, "Count -2"},                    // "%l" loses its "l"; bytes 4..7 signed
      {"Axis %d at %u", false, "Axis 65534 at 65535"},     // two 16-bit numbers
      {"Node %d,%d,%d", false, "Node 0,255,7"},            // bytes 0, 1, 2
      {"%x-%x-%x-%x", false, "0-ff-7-1"},                  // bytes 0..3
      {"100%% at %d", false, "100% at 0"},                 // "%%" counts as two signs: three bytes
      {"no conversion", false, "no conversion"},
      {"Crash %s here", false, "Crash %s here"},  // not a number conversion: unchanged
      {"Write %n", false, "Write %n"},
      {"%d %d %d %d %d", false, "%d %d %d %d %d"},  // more signs than any fill
      {"Mixed %f %d", false, "Mixed %f %d"},        // a real conversion fed an integer
      {"Trailing %", false, "Trailing %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Description);
    uint8_t bytes[8];
    std::copy(std::begin(entry), std::end(entry), bytes);
    if (c.RealBytes) {
      PutU32(bytes + 4, realBits);
    } else {
      // After these writes, bytes 4..7 are FE FF FF FF. That reads as -2 signed 32-bit, or as the
      // 16-bit numbers 65534 and 65535.
      PutU32(bytes + 4, 0xFFFFFFFE);
      PutU16(bytes + 4, 0xFFFE);
      PutU16(bytes + 6, 0xFFFF);
    }
    EXPECT_EQ(FormatEmcyDescription(c.Description, bytes), c.Expected);
  }
}

class ModuleErrorsTest : public TBusFixture {
 protected:
  // These point at the modules that OpenBus created through the factories below, and they are cast
  // back so the tests can set their description lists.
  TTestModule* Orvx = nullptr;
  TTestModule* Motor = nullptr;
  int Aborts = 0, Shutdowns = 0, Stops = 0;
  bool Measuring = false;

  void SetUp() override {
    TBusFixture::SetUp();
    gBus.Factories.Orvx = [] { return std::make_unique<TTestModule>(kTestModuleClass, 22); };
    gBus.Factories.Motor = [] { return std::make_unique<TTestModule>(kTestMotorClass, 10); };
    gBus.FaultHooks.IsMeasurementRunning = [this] { return Measuring; };
    // Any reason other than 3 adds 100, so Stops equal to 1 proves a single stop with reason 3.
    gBus.FaultHooks.StopMeasurements = [this](int32_t reason) { Stops += reason == 3 ? 1 : 100; };
    gBus.FaultHooks.AbortRunningOperations = [this] { ++Aborts; };
    gBus.FaultHooks.ShutdownMotor = [this] { ++Shutdowns; };
    OpenBus();
    Orvx = static_cast<TTestModule*>(gBus.Can->OrvxModule.get());
    Motor = static_cast<TTestModule*>(gBus.Can->Motor.get());
    // Index 0 is empty so the descriptions are numbered from 1. The configured numbers below point
    // into these lists: 2 and 3 for the DSP faults, and 1 and 2 for the motor's encoder and
    // following-error faults.
    Orvx->EmergencyDescription = {"", "{1,0} overload %d %d", "{14,0} DSP card missing",
                                  "{14,1} DSP card prog"};
    Motor->EmergencyDescription = {"", "{8,0} encoder", "{8,1} following error %f mm"};
    gBus.OrvxDspMissingEmcy = 2;
    gBus.OrvxDspProgrammingEmcy = 3;
    gBus.MotorEncoderEmcy = 1;
    gBus.MotorFollowingErrorEmcy = 2;
    gBus.MotorComplianceHighEmcy = 0;
    gBus.MotorComplianceLowEmcy = 0;
    // A known centre position lets a fatal fault show up as it becoming unset.
    CenterPosition = 12.0;
    // No stored errors unless a test says so.
    Lib.SetObject(22, 0x2003, 0, {0});
    Lib.SetObject(10, 0x2003, 0, {0});
  }

  // Lays out an entry with the code little-endian in bytes 0..1, the description in byte 2, a zero
  // byte 3 and the parameter in bytes 4..7. For example, Entry(0xFF00, 1, 0x00050003) gives 00 FF
  // 01 00 03 00 05 00, and "overload %d %d" then reads 3 and 5 from the two 16-bit halves.
  static std::vector<uint8_t> Entry(uint16_t code, uint8_t description, uint32_t parameter = 0) {
    std::vector<uint8_t> e = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), description, 0};
    for (const uint8_t b : U32Bytes(parameter)) e.push_back(b);
    return e;
  }

  // Counts the status texts that contain `part`, so a message shown twice counts as 2.
  int CountStatus(const std::string& part) const {
    int n = 0;
    for (const auto& t : StatusTexts())
      if (t.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(ModuleErrorsTest, RepeatedErrorsAreReportedOnceWithARepeatNote) {
  // The count answers 1 ten times while the entry never changes, so the same text recurs ten
  // times: one report plus nine repeats.
  for (int i = 0; i < 10; ++i) Lib.ScriptSdoRead(22, 0x2003, 0, {VX_OK, {1}, 0});
  Lib.SetObject(22, 0x2008, 0, Entry(0xFF00, 1, 0x00050003));
  PollModuleErrors(1);
  EXPECT_EQ(CountStatus("Emcy 22,1 {1,0} overload 3 5"), 1);
  EXPECT_TRUE(HasStatus(-2, "CAN I/O Warning, Emcy 22,1 {1,0} overload 3 5"));
  EXPECT_EQ(CountStatus("Message repeated"), 0) << "the note waits for another error or the uninstall";
  // The mode 2 poll prints the pending repeat note.
  PollModuleErrors(2);
  EXPECT_TRUE(HasStatus(-2, "CAN I/O Warning, Emcy 22,1 {1,0} overload 3 5. Message repeated 9 times."));
  EXPECT_EQ(gOption.OnlineState.load(), 0) << "not a fatal fault";
}

TEST_F(ModuleErrorsTest, PollIsBoundedAndSkipsBrokenEntries) {
  struct TCase {
    const char* What;
    std::vector<uint8_t> Entry;
    size_t EntryReads;
    int Reports;
  };
  // A module that keeps the same entry is read exactly kMaxErrorPollPasses times and reported
  // once. A short entry, a number past the four-item list or description 0 is read once and not
  // reported.
  const TCase cases[] = {
      {"a module that never pops its entry", Entry(0xFF00, 1), kMaxErrorPollPasses, 1},
      {"an entry shorter than 8 bytes", {0x00, 0xFF, 1}, 1, 0},
      {"a description number outside the list", Entry(0xFF00, 9), 1, 0},
      {"description 0", Entry(0xFF00, 0), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Lib.ClearCalls();
    ClearStatusHistory();
    gBus.LastEmcyCode = -1;
    Lib.SetObject(22, 0x2003, 0, {1});
    Lib.SetObject(22, 0x2008, 0, c.Entry);
    PollModuleErrors(1);
    size_t entryReads = 0;
    for (const auto& call : Lib.CallsOf("VX_ReadSDO"))
      if (call.Args[3] == 0x2008) ++entryReads;
    EXPECT_EQ(entryReads, c.EntryReads);
    EXPECT_EQ(CountStatus("Emcy 22,"), c.Reports);
  }
}

TEST_F(ModuleErrorsTest, FailedCountReadsUseUpTheModulesBudgetButNotTheMotors) {
  // Node 22 gets eight failing count answers and node 10 gets seven. After five failures node 22's
  // count is no longer read and EmcyPollBudget is 0, while the motor's count is still read on
  // every one of the seven polls.
  Lib.ScriptSdoRead(22, 0x2003, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  for (int i = 0; i < 7; ++i) {
    Lib.ScriptSdoRead(22, 0x2003, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
    Lib.ScriptSdoRead(10, 0x2003, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  }
  Lib.ClearCalls();
  for (int i = 0; i < 7; ++i) PollModuleErrors(1);
  size_t orvxReads = 0, motorReads = 0;
  for (const auto& call : Lib.CallsOf("VX_ReadSDO")) {
    if (call.Args[3] != 0x2003) continue;
    (call.Args[1] == 22 ? orvxReads : motorReads) += 1;
  }
  EXPECT_EQ(orvxReads, 5u);
  EXPECT_EQ(motorReads, 7u);
  EXPECT_EQ(gBus.EmcyPollBudget, 0);
}

TEST_F(ModuleErrorsTest, PollWaitsForAnOperationalOption) {
  // Nothing is read while OnlineState is 1 or 2, or while OptionState is -1.
  for (const int32_t online : {1, 2}) {
    gOption.OnlineState = online;
    PollModuleErrors(0);
  }
  gOption.OnlineState = 0;
  gOption.OptionState = -1;
  PollModuleErrors(0);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(ModuleErrorsTest, FatalFaultsTakeTheOptionOutOfOperationOnce) {
  struct TCase {
    const char* What;
    uint8_t Node;
    uint8_t Description;
    bool MeasurementRunning;
    int32_t Mode;
    const char* Shown;  // null: no message
    int32_t OrvxFault, MotorFault;
  };
  // A fatal description sets OnlineState to 2, unsets CenterPosition, sets that module's fault
  // flag to 3 and shuts the motor down once. It stops a running measurement with reason 3, or else
  // aborts running operations. The message goes to the status and a box, except in mode 2.
  const TCase cases[] = {
      {"motor following error, idle", 10, 2, false, 0,
       "Motor following error fault detected! Option must be restarted.", 0, 3},
      {"motor encoder while measuring", 10, 1, true, 0,
       "Motor encoder fault detected! Measuring stopped!. Option must be restarted.", 0, 3},
      {"DSP card missing at uninstall", 22, 2, false, 2, nullptr, 3, 0},
      {"DSP card programming", 22, 3, false, 0,
       "ORVX module DSP card programming fault detected! Option must be restarted.", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    gOption.OnlineState = 0;
    gBus.OrvxFault = 0;
    gBus.MotorFault = 0;
    CenterPosition = 12.0;
    Aborts = Shutdowns = Stops = 0;
    Boxes.clear();
    ClearStatusHistory();
    Measuring = c.MeasurementRunning;
    Lib.ScriptSdoRead(c.Node, 0x2003, 0, {VX_OK, {1}, 0});
    Lib.SetObject(c.Node, 0x2008, 0, Entry(0xFF00, c.Description));
    PollModuleErrors(c.Mode);
    EXPECT_EQ(gOption.OnlineState.load(), 2);
    EXPECT_TRUE(IsUnset(CenterPosition.load()));
    EXPECT_EQ(gBus.OrvxFault.load(), c.OrvxFault);
    EXPECT_EQ(gBus.MotorFault.load(), c.MotorFault);
    EXPECT_EQ(Shutdowns, 1);
    EXPECT_EQ(Stops, c.MeasurementRunning ? 1 : 0);
    EXPECT_EQ(Aborts, c.MeasurementRunning ? 0 : 1);
    if (c.Shown) {
      EXPECT_TRUE(HasStatus(2, c.Shown));
      EXPECT_EQ(Boxes, std::vector<std::string>{c.Shown});
    } else {
      EXPECT_TRUE(Boxes.empty());
    }
    // A second fatal fault finds the first one reported and changes nothing.
    gOption.OnlineState = 0;
    // Description 2 on node 10 is the motor's following error, which is fatal, but a fault is
    // already reported.
    const uint8_t again[8] = {0x00, 0xFF, 2, 0, 0, 0, 0, 0};
    HandleModuleFault(0, 10, "", again);
    EXPECT_EQ(Shutdowns, 1);
    EXPECT_EQ(gOption.OnlineState.load(), 0);
  }
}

TEST_F(ModuleErrorsTest, OtherErrorsAndReportOnlyModeLeaveTheOptionRunning) {
  // Mode 1 only reports, even for the motor's fatal following-error description. The parameter 0
  // is read as the float 0.0 for "%f".
  Lib.ScriptSdoRead(10, 0x2003, 0, {VX_OK, {1}, 0});
  Lib.SetObject(10, 0x2008, 0, Entry(0xFF00, 2));
  PollModuleErrors(1);
  EXPECT_TRUE(HasStatus(-2, "CAN I/O Warning, Emcy 10,2 {8,1} following error 0.000000 mm"));
  Lib.ScriptSdoRead(22, 0x2003, 0, {VX_OK, {1}, 0});
  // Code 0x1000 is not 0xFF00, so this entry is not fatal even under mode 0.
  Lib.SetObject(22, 0x2008, 0, Entry(0x1000, 2));
  PollModuleErrors(0);
  EXPECT_EQ(gOption.OnlineState.load(), 0);
  EXPECT_EQ(gBus.MotorFault.load(), 0);
  EXPECT_EQ(gBus.OrvxFault.load(), 0);
  EXPECT_EQ(Shutdowns, 0);
  EXPECT_EQ(CenterPosition.load(), 12.0);
}

}  // namespace

namespace {

// On the Znta platform a fault first asks the controller SEQSTAT?. It sends SEQCTRL 0 unless the
// simulated controller answers that no sequence runs.
TEST_F(ModuleErrorsTest, AFaultStopsTheZntaSequenceUnlessNoneRuns) {
  TraceFlags = kTraceGpib;
  gOption.PlatformKind = kPlatformZnta;
  struct TCase {
    const char* What;
    int32_t Mask;
    bool Stopped;
  };
  // The simulated controller answers "0;" (no sequence); a controller that cannot be asked is stopped
  // to be safe.
  const TCase cases[] = {{"simulated controller, idle", kSimSystem, false},
                         {"controller unreachable", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    gOption.SimulationMask = c.Mask;
    gBus.MotorFault = 0;
    frmRzmDebugLog().Clear();
    const uint8_t entry[8] = {0x00, 0xFF, 2, 0, 0, 0, 0, 0};
    HandleModuleFault(1, 10, "", entry);
    EXPECT_TRUE(TraceHas(" W: SEQSTAT?"));
    EXPECT_EQ(TraceHas(" W: SEQCTRL 0"), c.Stopped);
  }
}

}  // namespace
