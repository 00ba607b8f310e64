// The link and the module base against the real CAN library (loaded by name, as the option loads it)
// with the virtual module rig started inside it on an in-process virtual bus.
#include <cstdlib>
#include <filesystem>

#include "bus/module_errors.h"
#include "bus_fixture.h"
#include "support/ci_skip.h"

namespace {

class BusOnLibraryTest : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    if (!std::filesystem::exists(lib)) ORVX_SKIP_UNLESS_CI("the CAN library is not built: " + lib.string());
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:bus-on-library", 1);
    SetCanLibrary(nullptr);
    // The library's own time-outs are real time: keep the option's waits close to it.
    SetTimeScale(10.0);
    gOption.OnlineState = 1;  // as during the bring-up
    gBus.Factories.Orvx = [] { return std::make_unique<TTestModule>(); };
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
  }

  void TearDown() override {
    if (gBus.Can) gBus.Can->Free();
    unsetenv("ORVX_CAN_LIBRARY");
    unsetenv("ORVX_CAN_RIG");
    unsetenv("ORVX_CAN_CHANNEL");
    TBusFixture::TearDown();
  }
};

TEST_F(BusOnLibraryTest, BringsTheMeasurementModuleUpThroughTheLibrary) {
  ASSERT_EQ(gBus.Can->InitComm(), 0);
  EXPECT_TRUE(gBus.BoardOpen.load());
  ASSERT_TRUE(gBus.Can->OrvxModule);
  TModule& module = *gBus.Can->OrvxModule;
  EXPECT_EQ(TCAN::AddNode(22), 0);
  EXPECT_EQ(TCAN::SearchNode(22), 0);
  int32_t boot = -1;
  EXPECT_EQ(module.ReadSDO(4, boot), 0);
  EXPECT_EQ(boot, 0) << "the module application runs";
  std::string name;
  EXPECT_EQ(module.ReadText(1, name), 0);
  EXPECT_FALSE(name.empty());

  EXPECT_EQ(module.LoadEmcyDescription(22, module.EmergencyDescription), 0);
  EXPECT_GT(module.FindEmcyDescription("{14,0}"), 0);
  EXPECT_GT(module.FindEmcyDescription("{14,1}"), 0);

  std::vector<std::string> lines;
  EXPECT_EQ(module.LoadSromData(22, 1, lines), 0);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) EXPECT_NE(l.find('='), std::string::npos) << l;

  EXPECT_EQ(gBus.Can->SetOperational(), 0);
  int32_t errors = -1;
  EXPECT_EQ(module.ReadSDO(5, errors), 0);
  EXPECT_EQ(errors, 0);
  gOption.OnlineState = 0;
  PollModuleErrors(0);
  EXPECT_EQ(gOption.OnlineState.load(), 0) << "no stored errors, no fault";
  EXPECT_EQ(gBus.EmcyPollBudget, 5) << "the error count was read";

  TTestModule detached;
  gBus.Can->Free();
  EXPECT_FALSE(gBus.BoardOpen.load());
  EXPECT_EQ(detached.ReadSDO(4, boot), 6) << "a released bus";
}

}  // namespace
