// The status line of a coil-thermometer redirect that the host accepted but whose check afterwards
// failed says what failed, not that the host refused.
#include <bit>
#include <string>
#include <vector>

#include "../bus/bus_fixture.h"
#include "bus/platform_nodes.h"
#include "config/coil_config.h"
#include "lockin/orvx_bring_up.h"
#include "lockin/orvx_module.h"
#include "option/host_services.h"
#include "platform/host_object_factory.h"
#include "support/fake_host_object.h"
#include "temperature/coil_thermometry.h"

namespace {

std::vector<uint8_t> Real(float f) {
  const auto v = std::bit_cast<uint32_t>(f);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Glacio with the measurement module on the recording fake: its bridge reads 100 Ohm and its
// calibrated thermometer 290 K; the host takes temperature redirects.
class TSafetyRedirectStatus : public TBusFixture {
 protected:
  TFakeHostObject Host;

  void SetUp() override {
    TBusFixture::SetUp();
    gOption.ProductName = "ORVX II";
    gOption.PlatformKind = kPlatformGlacio;
    gCoilThermometry.Reset();
    CoilCal = TCoilCalibration{};
    RegisterOrvxModuleClass();
    RegisterPlatformNodeClasses();
    OpenBus();
    ASSERT_NE(OrvxModule(), nullptr);
    CoilCal.UserTempIx = 25;
    CoilCal.ThermCal = "TABLE 25,0,1,0,120,350,150,300";
    Lib.SetObject(22, 0x6121, 1, Real(100.0f));
    Lib.SetObject(22, 0x6004, 1, Real(290.0f));
    const auto table = Host.TableWithRedirects();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }
  void TearDown() override {
    StopCoilThermometry();
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    gCoilThermometry.Reset();
    CoilCal = TCoilCalibration{};
    TBusFixture::TearDown();
  }
};

TEST_F(TSafetyRedirectStatus, AcceptedRedirectWhoseThermometerIsSilentIsNotCalledRefused) {
  // The module's last temperature reading is older than the bus clock allows: the check fails.
  Lib.SetTimeStamp(100.0);
  EXPECT_EQ(StartCoilThermometry(), -1);
  EXPECT_EQ(Host.CountCalls("RegisterRedirectEx 406 406 4"), 1u);
  EXPECT_TRUE(HasStatus(1,
                        "Unable to setup temperature redirection: code 0 (accepted by the host, but the coil "
                        "thermometer is not reporting)"));
  for (const auto& text : StatusTexts())
    EXPECT_EQ(text.find("refused by the host"), std::string::npos) << text;
  // The redirect the host took is undone.
  EXPECT_EQ(Host.CountCalls("UnregisterRedirect"), 1u);
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
}

}  // namespace
