// Initialisation and shutdown of the measurement module on the fake library.
#include "lockin_fixture.h"
#include "measure/measure_globals.h"

namespace {

class TOrvxInit : public TLockinFixture {
 protected:
  // Scripts the identity objects and the values that Initialize reads, so a single call makes the
  // start succeed; passing a different name exercises the check on the module type.
  void GoodModule(const std::string& name = "Veltrane ORVX II Module") {
    Set(0x1008, 0, std::vector<uint8_t>(name.begin(), name.end()));
    Set(0x1009, 0, {'R', 'e', 'v', ' ', 'C'});
    Set(0x100A, 0, {'0', '.', '1', '3', '.', '2', '0'});
    Set(0x6A00, 1, U(0, 2));
    Set(0x6020, 1, U(2, 2));
    // 0x6040/2 supplies the signal scale of 30, and 0x6060/2 and 0x6060/3 supply the field maximum
    // of 17 and the frequency minimum of 10 checked below.
    Set(0x6040, 2, R32(30));
    Set(0x6060, 1, R32(0));
    Set(0x6060, 2, R32(17));
    Set(0x6060, 3, R32(10));
    Set(0x6060, 4, R32(10000));
  }
};

TEST_F(TOrvxInit, RealModuleIsCheckedVersionedAndSetUp) {
  GoodModule();
  TORVXModule& m = Open();
  EXPECT_EQ(m.Initialize(), 0);
  EXPECT_EQ(m.DeviceName, "Veltrane ORVX II Module");
  EXPECT_EQ(m.HardwareVersion, "Rev C");
  // The firmware text "0.13.20" is turned into the number 1320, the form that later firmware
  // comparisons use.
  EXPECT_EQ(m.FwVersion, 1320);
  EXPECT_EQ(WritesTo(0x6A00, 3), (std::vector<std::vector<uint8_t>>{U(60, 2)}));  // told the mains
  EXPECT_EQ(AnalogOutputChoice.load(), 1);
  EXPECT_EQ(ModuleSignalScale.load(), 30.0);
  EXPECT_TRUE(m.ModuleLimitsRead);
  EXPECT_EQ(m.ModuleFieldMax, 17.0);
  EXPECT_EQ(m.ModuleFrequencyMin, 10.0);
  // Transmit PDOs 1-3 on the node's identifiers, their transmission types, receive PDO 1.
  const auto pdos = Lib.CallsOf("VX_CreatePDO");
  ASSERT_EQ(pdos.size(), 3u);
  // 0x196 is 0x180 plus node 22 (0x16), the same identifier on each of the three PDO creations.
  for (const auto& c : pdos) EXPECT_EQ(c.Args[7], 0x196);
  // Each transmission-type object is written exactly once: 255 for 0x1800, 0 for 0x1801 and
  // 0x1804.
  EXPECT_EQ(WritesTo(0x1800, 2), (std::vector<std::vector<uint8_t>>{{255}}));
  EXPECT_EQ(WritesTo(0x1801, 2), (std::vector<std::vector<uint8_t>>{{0}}));
  EXPECT_EQ(WritesTo(0x1804, 2), (std::vector<std::vector<uint8_t>>{{0}}));
  EXPECT_EQ(WritesTo(0x1400, 1), (std::vector<std::vector<uint8_t>>{U(0x186, 4)}));
  EXPECT_EQ(WritesTo(0x1400, 2), (std::vector<std::vector<uint8_t>>{{255}}));
  // The coils' B/I and the end of initialisation.
  EXPECT_EQ(WritesTo(0x6050, 1).size(), 1u);
  EXPECT_EQ(WritesTo(0x6050, 3).size(), 1u);
  EXPECT_EQ(WritesTo(0x6030, 1), (std::vector<std::vector<uint8_t>>{{0}}));

  // Clearing the calls isolates Finalize: it writes 0 to 0x6005/1, sets the 0x1800 transmission
  // type to 0, and issues one pre-operational command and one node deletion.
  Lib.ClearCalls();
  m.Finalize(false);
  EXPECT_EQ(WritesTo(0x6005, 1), (std::vector<std::vector<uint8_t>>{U(0, 2)}));
  EXPECT_EQ(WritesTo(0x1800, 2), (std::vector<std::vector<uint8_t>>{{0}}));
  EXPECT_EQ(Lib.CallsOf("VX_SetPreOperational").size(), 1u);
  EXPECT_EQ(Lib.CallsOf("VX_DeleteNode").size(), 1u);
}

TEST_F(TOrvxInit, ModuleOfAnotherKindOnTheNodeIsRefused) {
  GoodModule("Veltrane Motor Module");
  TORVXModule& m = Open();
  // A name of another module type makes Initialize return 1 before any PDO is created, and the
  // status line carries the node address and the name that was read.
  EXPECT_EQ(m.Initialize(), 1);
  EXPECT_TRUE(
      StatusShown("CAN I/O Error, Module on CAN address 22 (Veltrane Motor Module) is not an ORVX module"));
  EXPECT_TRUE(Lib.CallsOf("VX_CreatePDO").empty());
}

TEST_F(TOrvxInit, FailuresOfTheStartAreReportedAndReturned) {
  TORVXModule& m = Open();
  // No device name: the read fails with the library's status.
  EXPECT_EQ(m.Initialize(), VX_ERR_SDO_ABORT);
  EXPECT_TRUE(StatusShown("CAN I/O Error, Unable to initialize ORVX II module (DeviceName)"));
  // A missing version is reported and fails the start, even though later steps succeed.
  GoodModule();
  Lib.ScriptSdoRead(kNode, 0x1009, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  // A single scripted timeout on 0x1009 is enough: Initialize returns that status and
  // HardwareVersion is left as "unknown".
  EXPECT_EQ(m.Initialize(), VX_ERR_SDO_TIMEOUT);
  EXPECT_TRUE(StatusShown("CAN I/O Error, Unable to initialize ORVX II module (HardwareVersion)"));
  EXPECT_EQ(m.HardwareVersion, "unknown");
  // The bus closed: 6.
  gBus.CanHandle = 0;
  EXPECT_EQ(m.Initialize(), 6);
  EXPECT_TRUE(StatusShown("CAN I/O Error, Unable to initialize ORVX II module (NotInitialized"));
}

TEST_F(TOrvxInit, SimulatedModuleTakesTheCalibrationLimits) {
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  // In simulation the drive maximum is taken from gSettings.MaxAcAmplitude (12), both versions
  // read "Simulating", the simulated gain starts at 1.0, and the library is never called.
  gSettings.MaxAcAmplitude = 12;
  EXPECT_EQ(m.Initialize(), 0);
  EXPECT_EQ(m.HardwareVersion, "Simulating");
  EXPECT_EQ(m.SoftwareVersion, "Simulating");
  EXPECT_EQ(DriveFieldMax.load(), 12.0);
  double g = 0;
  m.GetSimState(16, g);
  EXPECT_EQ(g, 1.0);
  EXPECT_TRUE(Lib.Calls().empty());
}

}  // namespace
