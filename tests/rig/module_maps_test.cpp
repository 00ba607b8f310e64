// The modules' parameters as the option addresses them (number, index, subindex, the option's type),
// checked on the rig's nodes: the object exists at that index and subindex, answers with the transfer
// length of the option's type, and stores what is written. The rows are written down here by hand,
// apart from the rig's own tables, so a slip in the rig shows here. They are not compared with the
// option's module classes: those classes and their tables are not part of this test program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "can/rig/measurement_module_node.h"
#include "can/rig/motor_node.h"
#include "can/rig/oven_node.h"
#include "can/rig/platform_controller_node.h"
#include "can/rig/temperature_module_node.h"
#include "node_client.h"

namespace {

// The option's type codes: 1 boolean, 2 i8, 3 i16, 4 i32, 5 u8, 6 u16, 7 u32, 8 r32, 11 block, 12 text.
struct TParam {
  int Number;
  uint16_t Index;
  uint8_t Sub;
  int Type;
  size_t BlockLength = 0;  // type 11 and 12: the bytes the option sends or expects
};

size_t TransferLength(const TParam& p) {
  switch (p.Type) {
    case 1:
    case 2:
    case 5:
      return 1;
    case 3:
    case 6:
      return 2;
    case 4:
    case 7:
    case 8:
      return 4;
    default:
      return p.BlockLength;
  }
}

const TParam kMeasurementModule[] = {
    {7, 0x6000, 1, 8},
    {8, 0x6000, 2, 8},
    {9, 0x6000, 3, 8},
    {10, 0x6000, 4, 8},
    {11, 0x6000, 5, 6},
    {12, 0x6000, 6, 5},
    {21, 0x6060, 1, 8},
    {22, 0x6060, 2, 8},
    {23, 0x6060, 3, 8},
    {24, 0x6060, 4, 8},
    {13, 0x6001, 1, 8},
    {14, 0x6001, 2, 8},
    {15, 0x6001, 3, 8},
    {16, 0x6001, 4, 8},
    {17, 0x6001, 5, 8},
    {18, 0x6001, 6, 11, 44},
    {19, 0x6001, 7, 5},
    {20, 0x6002, 1, 4},
    {59, 0x6002, 2, 4},
    {25, 0x6002, 3, 8},
    {26, 0x6002, 4, 8},
    {27, 0x6002, 5, 8},
    {28, 0x6002, 6, 8},
    {29, 0x6002, 7, 8},
    {30, 0x6002, 8, 8},
    {31, 0x6002, 9, 8},
    {32, 0x6003, 1, 4},
    {33, 0x6003, 2, 4},
    {34, 0x6003, 3, 8},
    {35, 0x6003, 4, 8},
    {36, 0x6003, 5, 8},
    {37, 0x6003, 6, 8},
    {38, 0x6003, 7, 8},
    {39, 0x6003, 8, 8},
    {40, 0x6003, 9, 8},
    {58, 0x6005, 1, 6},
    {41, 0x6010, 1, 8},
    {42, 0x6010, 2, 8},
    {43, 0x6010, 3, 8},
    {44, 0x6010, 4, 5},
    {46, 0x6011, 1, 8},
    {47, 0x6011, 2, 8},
    {48, 0x6011, 3, 5},
    {45, 0x6015, 6, 8},
    {49, 0x6030, 1, 5},
    {50, 0x6040, 2, 8},
    {54, 0x6050, 1, 8},
    {55, 0x6050, 2, 8},
    {56, 0x6050, 3, 8},
    {57, 0x6050, 4, 8},
    {60, 0x6100, 1, 5},
    {61, 0x6101, 1, 5},
    {62, 0x6101, 2, 5},
    {63, 0x6101, 3, 8},
    {64, 0x6101, 4, 8},
    {65, 0x6101, 5, 8},
    {66, 0x6121, 1, 8},
    {88, 0x6004, 1, 8},
    {89, 0x6004, 2, 3},
    {90, 0x6A00, 1, 3},
    {91, 0x6A00, 3, 3},
    {92, 0x6020, 1, 6},
    {98, 0x7000, 20, 7},
    {99, 0x7000, 21, 7},
    {67, 0x6800, 1, 5},
    {68, 0x6800, 4, 5},
    {69, 0x6800, 5, 11, 16},
    {70, 0x6800, 6, 5},
    {71, 0x6800, 7, 5},
    {72, 0x6800, 8, 5},
    {73, 0x6800, 9, 5},
    {74, 0x6801, 1, 5},
    {75, 0x6801, 2, 8},
    {76, 0x6801, 3, 8},
    {77, 0x6802, 1, 5},
    {78, 0x6802, 4, 5},
    {79, 0x6802, 5, 11, 16},
    {80, 0x6802, 6, 5},
    {81, 0x6802, 7, 5},
    {82, 0x6802, 8, 5},
    {83, 0x6802, 9, 5},
    {84, 0x6802, 10, 5},
    {85, 0x6803, 1, 5},
    {86, 0x6803, 2, 5},
    {87, 0x6803, 3, 8},
    {93, 0x6400, 1, 5},
    {94, 0x6400, 2, 6},
    {95, 0x6400, 3, 6},
    {96, 0x6401, 1, 8},
    {97, 0x6401, 2, 8},
    // CiA 301 communication objects the option writes raw at initialisation.
    {0, 0x1800, 2, 5},
    {0, 0x1801, 2, 5},
    {0, 0x1802, 2, 5},
    {0, 0x1803, 2, 5},
    {0, 0x1804, 2, 5},
    {0, 0x1400, 1, 7},
    {0, 0x1400, 2, 5},
};

const TParam kMotor[] = {
    {101, 0x6000, 1, 5},  {104, 0x6000, 2, 8},  {115, 0x6000, 4, 8},  {111, 0x6001, 1, 8},
    {108, 0x6001, 2, 8},  {107, 0x6001, 2, 8},  {106, 0x6001, 3, 8},  {113, 0x6001, 4, 8},
    {102, 0x6001, 5, 5},  {103, 0x6001, 6, 5},  {109, 0x6002, 1, 8},  {110, 0x6002, 2, 8},
    {125, 0x6002, 4, 6},  {118, 0x6003, 1, 5},  {119, 0x6003, 2, 6},  {120, 0x6003, 3, 11, 20},
    {121, 0x6003, 5, 5},  {122, 0x6003, 6, 6},  {123, 0x6003, 7, 5},  {124, 0x6003, 8, 5},
    {126, 0x6005, 0, 6},  {127, 0x6007, 1, 8},  {128, 0x6007, 2, 8},  {129, 0x6007, 3, 8},
    {130, 0x6007, 4, 8},  {131, 0x6007, 5, 8},  {136, 0x600B, 1, 8},  {114, 0x600B, 2, 8},
    {105, 0x600E, 0, 1},  {134, 0x6012, 1, 5},  {135, 0x6012, 4, 5},  {116, 0x6013, 3, 8},
    {117, 0x6013, 4, 8},  {133, 0x5D01, 4, 8},  {132, 0x5D01, 12, 8}, {141, 0x5D02, 11, 5},
    {142, 0x5D03, 11, 8}, {143, 0x5D04, 11, 8},
};

// 168 names 0x6025/4 as an 8-bit value, but the same subindex is the first of the sixteen PID values
// the option writes as 32-bit reals when it loads a PID table; the option never addresses 168 by its
// number, so the controller keeps the real there.
const TParam kPlatformController[] = {
    {150, 0x6800, 1, 5}, {151, 0x6800, 6, 5},       {152, 0x6800, 7, 5}, {153, 0x6800, 8, 5},
    {154, 0x6800, 4, 5}, {160, 0x6800, 5, 12, 40},  {155, 0x6801, 1, 5}, {156, 0x6801, 2, 8},
    {157, 0x6801, 3, 8}, {158, 0x6038, 1, 5},       {159, 0x6038, 2, 5}, {169, 0x6038, 4, 7},
    {163, 0x6000, 1, 8}, {171, 0x6000, 2, 6},       {161, 0x6000, 3, 8}, {170, 0x6000, 4, 6},
    {162, 0x6010, 9, 8}, {164, 0x6025, 1, 12, 200}, {165, 0x6025, 0, 5}, {166, 0x6025, 2, 5},
    {167, 0x6025, 3, 5}, {168, 0x6025, 4, 8},       {172, 0x610B, 1, 8}, {173, 0x610B, 6, 8},
    {174, 0x610B, 5, 8}, {175, 0x6024, 1, 8},       {176, 0x6024, 2, 8}, {177, 0x6024, 3, 8},
    {178, 0x6024, 4, 8}, {179, 0x6020, 1, 8},       {180, 0x6020, 2, 8}, {181, 0x6020, 3, 5},
    {182, 0x6020, 4, 5}, {183, 0x6021, 1, 8},       {184, 0x6021, 2, 8}, {185, 0x6021, 3, 5},
    {186, 0x6021, 5, 5}, {187, 0x1800, 1, 7},       {188, 0x1800, 2, 5},
};

const TParam kOven[] = {
    {189, 0x6000, 1, 8}, {190, 0x6000, 2, 8}, {191, 0x6000, 3, 5}, {192, 0x6000, 4, 5}, {193, 0x6001, 1, 8},
    {194, 0x6001, 2, 8}, {195, 0x6001, 5, 6}, {196, 0x6002, 1, 5}, {197, 0x6002, 2, 8}, {198, 0x6002, 3, 8},
    {199, 0x6003, 1, 8}, {200, 0x6003, 2, 8}, {201, 0x6003, 3, 8}, {202, 0x6003, 4, 8}, {203, 0x6005, 1, 5},
    {204, 0x6005, 2, 7}, {205, 0x6004, 5, 8}, {206, 0x6010, 1, 5}, {207, 0x1800, 2, 5}, {208, 0x6004, 1, 8},
    {209, 0x6004, 2, 8}, {210, 0x6004, 3, 8}, {211, 0x6004, 4, 8}, {212, 0x6200, 1, 8}, {213, 0x6400, 1, 8},
    {214, 0x6400, 2, 8}, {215, 0x6400, 3, 8}, {216, 0x6400, 4, 8}, {217, 0x6500, 2, 5},
};

const TParam kTemperatureModule[] = {{0, 0x6055, 1, 7}};

struct TModuleCase {
  const char* Name;
  std::function<std::unique_ptr<TRigNode>()> Make;
  std::vector<TParam> Params;
};

std::vector<TModuleCase> Modules() {
  return {
      {"measurement",
       [] { return std::make_unique<TRigMeasurementModule>(22, false); },
       {std::begin(kMeasurementModule), std::end(kMeasurementModule)}},
      {"motor", [] { return std::make_unique<TRigMotor>(10); }, {std::begin(kMotor), std::end(kMotor)}},
      {"platform",
       [] { return std::make_unique<TRigPlatformController>(2); },
       {std::begin(kPlatformController), std::end(kPlatformController)}},
      {"oven", [] { return std::make_unique<TRigOven>(12); }, {std::begin(kOven), std::end(kOven)}},
      {"temperature",
       [] { return std::make_unique<TRigTemperatureModule>(3); },
       {std::begin(kTemperatureModule), std::end(kTemperatureModule)}},
  };
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + 37 * i + 1);
  return bytes;
}

}  // namespace

TEST(RigModuleMaps, EveryParameterHasTheOptionsLengthAndStoresWhatIsWritten) {
  for (const TModuleCase& module : Modules()) {
    auto node = module.Make();
    TNodeClient client(*node);
    for (const TParam& p : module.Params) {
      SCOPED_TRACE(std::string(module.Name) + " parameter " + std::to_string(p.Number));
      const size_t length = TransferLength(p);
      const auto before = client.Upload(p.Index, p.Sub);
      ASSERT_EQ(before.Abort, 0u);
      if (p.Type <= 8) {
        EXPECT_EQ(before.Data.size(), length);
      }
      const std::vector<uint8_t> value = p.Type == 8 ? RigEncodeNumber(TRigType::R32, 2.5 + p.Number)
                                                     : Pattern(length, static_cast<uint8_t>(p.Number));
      ASSERT_EQ(client.Download(p.Index, p.Sub, value), 0u);
      EXPECT_EQ(client.Upload(p.Index, p.Sub).Data, value);
    }
  }
}

TEST(RigModuleMaps, CommonObjectsOfEveryModule) {
  for (const TModuleCase& module : Modules()) {
    SCOPED_TRACE(module.Name);
    auto node = module.Make();
    TNodeClient client(*node);
    for (const uint16_t index : {0x1008, 0x1009, 0x100A}) {
      const auto text = client.Upload(index, 0);
      EXPECT_EQ(text.Abort, 0u);
      EXPECT_GT(text.Data.size(), 4u);  // long enough to need the segmented protocol
    }
    EXPECT_EQ(ReadNumber(client, 0x2000, 0, TRigType::U8), 0.0) << "the application runs";
    EXPECT_EQ(ReadNumber(client, 0x2003, 0, TRigType::U8), 0.0);
    EXPECT_EQ(client.Upload(0x5FFF, 1).Abort, rig_abort::kWriteOnly);
    EXPECT_EQ(client.Download(0x2000, 0, {1}), rig_abort::kReadOnly);
    EXPECT_EQ(client.Upload(0x1000, 0).Abort, 0u) << "the master's search reads the device type";
  }
}

TEST(RigModuleMaps, IdentityAsTheOptionReadsIt) {
  TRigMeasurementModule orvx(22, false), nimb(29, true);
  TRigMotor motor(10);
  TRigOven oven(12);
  TNodeClient o(orvx), n(nimb), m(motor), v(oven);
  EXPECT_EQ(ReadText(o, 0x1008, 0), "Veltrane ORVX II Module");
  EXPECT_EQ(ReadText(n, 0x1008, 0), "Veltrane NIMB Module");
  EXPECT_EQ(ReadText(m, 0x1008, 0), "Veltrane Motor Module");
  // The motor's version has two-digit parts; 01.02.11 keeps following-error supervision on.
  EXPECT_EQ(ReadText(m, 0x100A, 0), "01.02.11");
  // The oven sends 16-bit characters.
  const auto wide = v.Upload(0x1008, 0).Data;
  ASSERT_EQ(wide.size(), 2 * std::string("Veltrane Oven Module").size());
  EXPECT_EQ(wide[0], 'V');
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], 'e');
}

TEST(RigModuleMaps, PlatformControllerPdoComesFromTheFactoryOnIdentifier406) {
  TRigPlatformController calvon(2);
  TNodeClient client(calvon);
  EXPECT_EQ(ReadNumber(client, 0x1800, 1, TRigType::U32), 406.0);
}
