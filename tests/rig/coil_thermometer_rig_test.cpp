// The virtual measurement module's coil thermometer on the wire: the bridge resistance follows the
// rig's temperature, and with the example coil set's table loaded the module reads that temperature
// back.
#include <gtest/gtest.h>

#include <cmath>

#include "can/rig/measurement_module_node.h"
#include "can/rig/rig_coil_thermometer.h"
#include "node_client.h"

namespace {

using R = TRigType;

class TRigCoilThermometer : public ::testing::Test {
 protected:
  TRigMeasurementModule Module{22, false, true};
  TNodeClient Client{Module};
  double Read(uint16_t index, uint8_t sub, R type = R::R32) { return ReadNumber(Client, index, sub, type); }
  void Write(uint16_t index, uint8_t sub, R type, double v) {
    ASSERT_EQ(Client.Download(index, sub, RigEncodeNumber(type, v)), 0u) << index << "/" << int(sub);
  }
  // The table as the option loads it: number of points, then point number, X and Y per pair.
  void LoadTable(const std::vector<std::pair<double, double>>& pairs) {
    Write(0x6800, 6, R::U8, static_cast<double>(pairs.size()));
    int n = 1;
    for (const auto& [x, y] : pairs) {
      Write(0x6801, 1, R::U8, n++);
      Write(0x6801, 2, R::R32, x);
      Write(0x6801, 3, R::R32, y);
    }
  }
};

TEST_F(TRigCoilThermometer, CalibratedReadingIsTheTemperatureTheRigIsSetTo) {
  // The example coil set's calibration (ORVXCOIL-C1024.CFG).
  LoadTable({{120, 350}, {150, 300}, {200, 200}, {400, 77}, {900, 30}, {2500, 10}, {8000, 4}, {30000, 2}});
  Write(0x6800, 4, R::U8, 1);
  EXPECT_EQ(Read(0x6800, 9, R::U8), 1.0);
  for (double t : {300.0, 287.5, 77.0, 4.2, 2.5}) {
    SCOPED_TRACE(t);
    Module.SetConditions(0, t);
    const double r = Read(0x6121, 1);
    EXPECT_NEAR(r, RigSensorResistance(t), 1e-3 * r);
    EXPECT_NEAR(Read(0x6004, 1), t, 1e-4 * t);
  }
  // The resistance rises as it gets colder.
  EXPECT_GT(RigSensorResistance(4.2), RigSensorResistance(77));
  EXPECT_NEAR(RigSensorResistance(200), 200.0, 1e-9);
}

TEST_F(TRigCoilThermometer, WrongOrDisabledTableGivesAnotherReading) {
  Module.SetConditions(0, 77);
  // A table that does not match the sensor reads a different temperature.
  LoadTable({{100, 300}, {1000, 10}});
  Write(0x6800, 4, R::U8, 1);
  EXPECT_GT(std::abs(Read(0x6004, 1) - 77), 1.0);
  // Switched off, the module reports the rig's temperature uncalibrated; a new table replaces the old.
  Write(0x6800, 4, R::U8, 0);
  EXPECT_EQ(Read(0x6800, 9, R::U8), 0.0);
  EXPECT_NEAR(Read(0x6004, 1), 77, 1e-4);
  LoadTable({{120, 350}, {400, 77}});
  Write(0x6800, 4, R::U8, 1);
  EXPECT_NEAR(Read(0x6004, 1), 77, 1e-3);
}

}  // namespace
