// A DC point whose result number cannot be read is a failed point: the module's previous result is
// never read again and written as a new measurement.
#include <cstring>

#include "dcrun/dcrun_fixture.h"
#include "lockin/orvx_data_block.h"
#include "lockin/orvx_module_table.h"

namespace {

// The measurement module on the recording fake (the motor and the platform simulated).
class TSafetyDcResultRead : public TDcRunFixture {
 protected:
  static constexpr uint8_t kNode = 22;
  int32_t SimulationMask() const override { return kSimAll & ~(kSimCan | kSimOrvx); }

  void SetObject(int32_t param, std::vector<uint8_t> bytes) {
    const TSdoEntry* e = OrvxModule()->FindParameter(param);
    ASSERT_NE(e, nullptr);
    Lib.SetObject(kNode, static_cast<uint16_t>(e->Index), static_cast<uint8_t>(e->SubIndex),
                  std::move(bytes));
  }
};

TEST_F(TSafetyDcResultRead, UnreadableResultNumberWritesNoMeasuredRow) {
  ASSERT_NO_FATAL_FAILURE(SetObject(orvx_param::kMeasureStatus, {2}));  // measuring
  float dcMode = 2.0f;
  std::vector<uint8_t> mode(4);
  std::memcpy(mode.data(), &dcMode, 4);
  ASSERT_NO_FATAL_FAILURE(SetObject(orvx_param::kActualMeasureMode, mode));
  // A result block is there to be read (a previous average); the result number is not readable
  // (the fake aborts reads of an object never written).
  ASSERT_NO_FATAL_FAILURE(SetObject(orvx_param::kResultBlock, std::vector<uint8_t>(kResultBlockBytes, 0)));
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Unable to read results from module, measure cancelled"));
  // The point's row says it failed and carries no moment; the results were never read.
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Number(rows[0], kColStatus), 2.0);
  EXPECT_EQ(Column(rows[0], kColMoment), "");
  EXPECT_TRUE(RawRows().empty());
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_FALSE(progress[0].Valid);
  EXPECT_EQ(progress[0].Status, 2);
  // An unreadable module counts as gone offline: it is reset before the next point or run.
  EXPECT_TRUE(ModuleOffline.load());
}

}  // namespace
