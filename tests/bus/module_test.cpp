/*
 * Tests the SDO layer of a module against the recording bus fake: simulated values, a closed bus,
 * type conversion of writes and reads with their scales, failure logging, block transfers and the
 * table lookup. Each test runs on a bus opened in SetUp. It calls SendSDO, ReadSDO or the block
 * functions on a TTestModule, then inspects what Lib recorded, the trace log or the status
 * history. Parameters 40 to 51 and the common rows 1 to 6 come from the module's table, at node 22
 * and mostly at index 0x3000.
 */
#include <bit>

#include "bus_fixture.h"

namespace {

class ModuleTest : public TBusFixture {
 protected:
  // Constructed with the fixture before SetUp opens the bus, and used by every step of a test.
  TTestModule Module;

  void SetUp() override {
    TBusFixture::SetUp();
    OpenBus();
  }

  // Byte image of a float as a 32-bit real on the bus, built by passing its bit pattern to
  // U32Bytes.
  static std::vector<uint8_t> RealBytes(float f) { return U32Bytes(std::bit_cast<uint32_t>(f)); }
};

TEST_F(ModuleTest, SimulatedModuleKeepsValuesWithoutBusTraffic) {
  // With the module's simulation bit set, values live only in the simulated state, so nothing
  // reaches Lib.
  gOption.SimulationMask = kSimOrvx;
  EXPECT_EQ(Module.SendSDO(47, 7.5), 0);
  double d = 0;
  int32_t i = 0;
  EXPECT_EQ(Module.ReadSDO(47, d), 0);
  EXPECT_EQ(Module.ReadSDO(47, i), 0);
  EXPECT_EQ(d, 7.5);
  // The integer read of the stored 7.5 yields 8, not a truncated 7.
  EXPECT_EQ(i, 8);
  EXPECT_EQ(Module.SendSDO(99, 3), 0) << "a simulated module takes any number";
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(ModuleTest, ClosedBusRefusesEverythingAndKeepsTheSimulatedValue) {
  Module.SetSimState(47, 1.25);
  // Freeing the CAN object closes the bus, and ClearCalls drops the traffic from opening it, so
  // the last check sees only the calls below.
  gBus.Can->Free();
  Lib.ClearCalls();
  double d = -1;
  int32_t i = -1;
  std::vector<uint8_t> block;
  // Every operation, typed or block, returns 6 and leaves its output untouched, as the -1 checks
  // below show.
  EXPECT_EQ(Module.SendSDO(47, 9.0), 6);
  EXPECT_EQ(Module.SendSDO(47, 9), 6);
  EXPECT_EQ(Module.ReadSDO(47, d), 6);
  EXPECT_EQ(Module.ReadSDO(47, i), 6);
  EXPECT_EQ(Module.ReadBlock(49, block), 6);
  EXPECT_EQ(Module.TypedWrite(47, 9.0), 6);
  double sim = 0;
  // The refused write must not overwrite the simulated value either.
  Module.GetSimState(47, sim);
  EXPECT_EQ(sim, 1.25);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(ModuleTest, WritesConvertByTypeAndTraceTheLabel) {
  TraceFlags = kTraceOrvx;
  struct TCase {
    int32_t Param;
    double Value;
    std::vector<uint8_t> Bytes;
    const char* Trace;
  };
  // Each row holds the parameter, the value sent, the expected payload and the trace line. A
  // nonzero boolean goes out as 255, -1 and -300 wrap to the width of the type, and 70000.4 loses
  // its fraction. Parameter 47 multiplies by 0.001, so 0.2 becomes 0.0002, and 48 multiplies by
  // 10, so 1.5 becomes 15.
  const TCase cases[] = {
      {40, 3, {255}, "SdoWr:  22 3000 1 1 B8: 255"},
      {40, 0, {0}, "SdoWr:  22 3000 1 1 B8: 0"},
      {41, -1, {0xFF}, "SdoWr:  22 3000 2 1 U8: -1"},
      {42, -300, {0xD4, 0xFE}, "SdoWr:  22 3000 3 2 U16: -300"},
      {43, 70000.4, {0x70, 0x11, 0x01, 0x00}, "SdoWr:  22 3000 4 4 U32: 70000"},
      {44, 200, {200}, "SdoWr:  22 3000 5 1 U8: 200"},
      {45, 513, {1, 2}, "SdoWr:  22 3000 6 2 U16: 513"},
      {46, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, "SdoWr:  22 3000 7 4 U32: 4294967295"},
      {47, 0.2, RealBytes(0.0002f), "SdoWr:  22 3000 8 4 R32: 0.0002"},
      {48, 1.5, RealBytes(15.0f), "SdoWr:  22 3000 9 4 R32: 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Param);
    Lib.ClearCalls();
    // Clearing both logs per case keeps CallsOf and TraceHas from matching an earlier row.
    frmRzmDebugLog().Clear();
    ASSERT_EQ(Module.SendSDO(c.Param, c.Value), 0);
    const auto calls = Lib.CallsOf("VX_WriteSDO");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Data, c.Bytes);
    EXPECT_EQ(calls[0].Args[2], 1) << "the channel byte";
    EXPECT_TRUE(TraceHas(c.Trace));
    double sim = 0;
    Module.GetSimState(c.Param, sim);
    // The simulated state records the value as given, before any scaling.
    EXPECT_EQ(sim, c.Value);
  }
}

TEST_F(ModuleTest, ReadsConvertByType) {
  struct TCase {
    int32_t Param;
    std::vector<uint8_t> Bytes;
    double Value;
  };
  // Parameters 41 to 43 sign-extend the answer and 44 to 46 do not, so the same all-ones bytes
  // read as -1 or 4294967295. A boolean answer of 2 reads as 1.
  const TCase cases[] = {
      {40, {0x02}, 1},
      {41, {0xFF}, -1},
      {42, {0xD4, 0xFE}, -300},
      {43, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {44, {0xFF}, 255},
      {45, {0xFF, 0xFF}, 65535},
      {46, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {48, RealBytes(15.0f), 1.5},
      {44, {7, 9, 9}, 7},  // a longer answer: the type's bytes count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Param);
    const TSdoEntry* e = Module.FindParameter(c.Param);
    ASSERT_NE(e, nullptr);
    // Scripts the answer for the entry's own index and subindex, so the table lookup and the
    // request must agree.
    Lib.ScriptSdoRead(22, static_cast<uint16_t>(e->Index), static_cast<uint8_t>(e->SubIndex),
                      {VX_OK, c.Bytes, 0});
    double v = 12345;
    EXPECT_EQ(Module.ReadSDO(c.Param, v), 0);
    EXPECT_DOUBLE_EQ(v, c.Value);
  }
  // Parameter 47 is checked on its own with EXPECT_NEAR, because 0.0002 as a float divided by
  // 0.001 is not exactly 0.2.
  Lib.ScriptSdoRead(22, 0x3000, 8, {VX_OK, RealBytes(0.0002f), 0});
  double v = 0;
  EXPECT_EQ(Module.ReadSDO(47, v), 0);
  EXPECT_NEAR(v, 0.2, 1e-7) << "a scale of -3 divides by 0.001";
}

TEST_F(ModuleTest, FailedAndMalformedReadsGiveZeroAndAreLogged) {
  struct TCase {
    TSdoAnswer Answer;
    int32_t Status;
    const char* Log;
  };
  // Aborts and timeouts keep their status and abort code. An empty answer, a 3-byte answer to a
  // 4-byte type and a 300-byte answer all become VX_ERR_PROTOCOL with abort 8000022, and the
  // logged length stops at 255.
  const TCase cases[] = {
      {{VX_ERR_SDO_ABORT, {}, 0x06020000},
       VX_ERR_SDO_ABORT,
       "CAN I/O Warning, SDO Read 7 6020000 SdoRd:  22 3000 7 0 "},
      {{VX_ERR_SDO_TIMEOUT, {}, 0x05040000},
       VX_ERR_SDO_TIMEOUT,
       "CAN I/O Warning, SDO Read 8 5040000 SdoRd:  22 3000 7 0 "},
      {{VX_OK, {}, 0}, VX_ERR_PROTOCOL, "CAN I/O Warning, SDO Read 12 8000022 SdoRd:  22 3000 7 0 "},
      {{VX_OK, {1, 2, 3}, 0}, VX_ERR_PROTOCOL, "CAN I/O Warning, SDO Read 12 8000022 SdoRd:  22 3000 7 3 "},
      {{VX_OK, std::vector<uint8_t>(300, 1), 0},
       VX_ERR_PROTOCOL,
       "CAN I/O Warning, SDO Read 12 8000022 SdoRd:  22 3000 7 255 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    ClearStatusHistory();
    // A simulated value is set so that the zero checked below proves a failed read does not fall
    // back to it.
    Module.SetSimState(46, 77);
    Lib.ScriptSdoRead(22, 0x3000, 7, c.Answer);
    double v = 5;
    EXPECT_EQ(Module.ReadSDO(46, v), c.Status);
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(HasStatus(-2, c.Log));
  }
  // A failed write logs its status but, unlike a read, no abort code before the trace.
  Lib.ScriptSdoWrite(22, 0x3000, 6, VX_ERR_SDO_ABORT, 0x06090030);
  ClearStatusHistory();
  EXPECT_EQ(Module.SendSDO(45, 70), VX_ERR_SDO_ABORT);
  EXPECT_TRUE(HasStatus(-2, "CAN I/O Warning, SDO Write 7 SdoWr:  22 3000 6 2 U16: 70"));
}

TEST_F(ModuleTest, UnknownParametersAndUnconvertedTypes) {
  TraceFlags = kTraceOrvx;
  double v = 4;
  // Parameter 77 is in no table, so it gets status 3 with neither traffic nor trace.
  EXPECT_EQ(Module.SendSDO(77, 1.0), 3);
  EXPECT_EQ(Module.ReadSDO(77, v), 3);
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(Lib.Calls().empty());
  EXPECT_TRUE(frmRzmDebugLog().Lines().empty()) << "no trace for a number outside the table";

  // Parameter 50 has a row of type 9, which the base cannot convert, so it is refused before any
  // write but logged with its row.
  EXPECT_EQ(Module.SendSDO(50, 1.0), 3);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Invalid CAN data type 9 SdoWr:  22 3001 2 8 "));
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
}

TEST_F(ModuleTest, TypedTransfersStillReachTheModuleWhenNotOperational) {
  // An online state of 2 does not hold back a typed write.
  gOption.OnlineState = 2;
  EXPECT_EQ(Module.SendSDO(44, 0), 0);
  EXPECT_EQ(Lib.CallsOf("VX_WriteSDO").size(), 1u);
}

TEST_F(ModuleTest, BlocksAreReadAsReceivedAndWrittenAtTheirLength) {
  // ReadText stops at the first zero byte, while ReadBlock keeps all six bytes.
  Lib.SetObject(22, 0x1008, 0, {'O', 'R', 'V', 'X', 0, 'z'});
  std::string name;
  EXPECT_EQ(Module.ReadText(1, name), 0);
  EXPECT_EQ(name, "ORVX");
  std::vector<uint8_t> block;
  EXPECT_EQ(Module.ReadBlock(1, block), 0);
  EXPECT_EQ(block.size(), 6u);

  std::array<uint8_t, 8> record{};
  Lib.SetObject(22, 0x1008, 0, {1, 2, 3});
  EXPECT_EQ(Module.ReadRecord(1, record), VX_ERR_PROTOCOL) << "shorter than the record";
  // The short answer leaves the record as it was, all zero.
  EXPECT_EQ(record, (std::array<uint8_t, 8>{}));
  Lib.SetObject(22, 0x1008, 0, std::vector<uint8_t>(20, 9));
  EXPECT_EQ(Module.ReadRecord(1, record), 0) << "a longer block fills the record and no more";
  EXPECT_EQ(record, (std::array<uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9}));

  const uint8_t two[2] = {7, 8};
  // Parameter 49 has rows of 4 bytes, so the two bytes sent are padded with zeros.
  EXPECT_EQ(Module.SendBlock(49, two), 0);
  EXPECT_EQ(Lib.CallsOf("VX_WriteSDO").back().Data, (std::vector<uint8_t>{7, 8, 0, 0})) << "row length 4";
  const uint8_t text[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Module.SendBlock(51, text), 3) << "the base does not convert type 12";
  EXPECT_EQ(Module.SendBlock(47, text), 3) << "not a block parameter";
  double v = 0;
  EXPECT_EQ(Module.ReadSDO(1, v), 3) << "a block is not a number";
}

TEST_F(ModuleTest, CommonRowsComeFirstInEveryTable) {
  const int32_t expected[][4] = {{1, 0x1008, 0, 11}, {2, 0x1009, 0, 11}, {3, 0x100A, 0, 11},
                                 {4, 0x2000, 0, 5},  {5, 0x2003, 0, 5},  {6, 0x5FFF, 1, 7}};
  for (const auto& row : expected) {
    const TSdoEntry* e = Module.FindParameter(row[0]);
    ASSERT_NE(e, nullptr) << row[0];
    EXPECT_EQ(e->Index, row[1]);
    EXPECT_EQ(e->SubIndex, row[2]);
    EXPECT_EQ(e->Type, row[3]);
  }
  // A table without an end mark is still searched only 256 rows deep.
  std::vector<TSdoEntry> endless(300, TSdoEntry{7, 1, 1, kSdoUInt8, 0});
  // The only row numbered 8 sits past the 256-row limit, so it is not found, while the first row
  // is.
  endless[280].Number = 8;
  EXPECT_EQ(FindSdoEntry(endless, 8), nullptr);
  EXPECT_NE(FindSdoEntry(endless, 7), nullptr);
}

}  // namespace
