// An exception that ends a run on the measurement thread lets go only of holds the run's own step
// took: never the hold of another sequence step.
#include <atomic>
#include <stdexcept>

#include "dcrun/dcrun_fixture.h"

namespace {

std::atomic<bool> gTemperatureThrows{false};
int32_t (*gHostGetTemperature)(void*, double*, int32_t*) = nullptr;

// The host's temperature read fails by throwing once armed (a broken host object).
int32_t ThrowingGetTemperature(void* ctx, double* kelvin, int32_t* status) {
  if (gTemperatureThrows.load()) throw std::runtime_error("temperature read lost");
  return gHostGetTemperature(ctx, kelvin, status);
}

class TSafetyRunException : public TDcRunFixture {
 protected:
  void SetUp() override {
    TDcRunFixture::SetUp();
    gTemperatureThrows = false;
    ReleaseHostObject();
    OrvxHostObject table = Host.Table();
    gHostGetTemperature = table.GetTemperature;
    table.GetTemperature = ThrowingGetTemperature;
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }
  void TearDown() override {
    gTemperatureThrows = false;
    TDcRunFixture::TearDown();
  }
};

// A sequence step holds the sequence (a locate, a wizard's scan) while a DC run from the window
// measures and the AC window's Start waits for its turn: neither run took that hold, so the failure
// of the DC run must leave it in place.
TEST_F(TSafetyRunException, FailedWindowRunLeavesAnotherStepsHoldInPlace) {
  Host.MacroState = 1;
  const uint64_t held = SetHoldoff(3.0);
  ASSERT_EQ(Host.Holdoff.load(), 1);
  Request(Command(1, 1000));
  ASSERT_TRUE(PumpUntil([&] { return MeasureState.load() == 1 && !Rows().empty(); }));
  EXPECT_TRUE(RequestACStart());
  gTemperatureThrows = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Exception: temperature read lost Unable to Measure"));
  EXPECT_TRUE(StatusShown("Measurement terminated due to error"));
  // The waiting AC start is dropped, and the step's hold is untouched.
  EXPECT_FALSE(ACStartRequest.load());
  EXPECT_EQ(CurrentHoldoffStep(), held);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 0u);
  EXPECT_EQ(Host.Holdoff.load(), 1);
  gTemperatureThrows = false;
  EXPECT_TRUE(ReleaseHoldoff(3.0, held));
}

// A counted DC step's run that fails this way still lets its own step go, once.
TEST_F(TSafetyRunException, FailedSequenceRunReleasesItsOwnStep) {
  Host.MacroState = 1;
  const uint64_t step = SetHoldoff(2.0);
  DCHoldoffStep = step;
  DCSequenceWaiting = true;
  Request(Command(1, 1000, false));
  ASSERT_TRUE(PumpUntil([&] { return MeasureState.load() == 1 && !Rows().empty(); }));
  gTemperatureThrows = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Measurement terminated due to error"));
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
}

}  // namespace
