// The range check and the choice mappings shared by the measure windows.
#include <gtest/gtest.h>

#include <string>

#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "ui/measure_window_checks.h"

namespace {

// Fixture for CheckField: it marks the test thread as the UI thread and installs a responder that
// answers every message with OK. Each message's text is appended to Messages with a trailing
// newline, and its kind is added to Kinds, so Kinds stays 0 only if every message has kind 0.
class TCheckField : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    ui::SetMessageResponder([this](const std::string& text, int32_t kind, int32_t) {
      Messages += text + "\n";
      Kinds += kind;
      return ui::kResultOK;
    });
  }
  void TearDown() override { ui::SetMessageResponder(nullptr); }
  std::string Messages;
  int32_t Kinds = 0;
};

TEST_F(TCheckField, BadTextAndOutOfRangeFailWithTheBoundAndTheMessage) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
  };
  // The value written depends on the failure. Unparsable text, "0", "-3" and the overflowing
  // "1e999" leave the lower bound 1. The finite "1e9" is above the upper bound and leaves 604800.
  // " 12.5 " shows that surrounding spaces are accepted, and "5,5" shows that a comma is not a
  // decimal point.
  const TCase cases[] = {
      {"5", true, 5},    {" 12.5 ", true, 12.5}, {"1", true, 1},         {"604800", true, 604800},
      {"", false, 1},    {"abc", false, 1},      {"nan", false, 1},      {"inf", false, 1},
      {"0", false, 1},   {"-3", false, 1},       {"1e9", false, 604800}, {"1e999", false, 1},
      {"5,5", false, 1},
  };
  for (const auto& c : cases) {
    Messages.clear();
    TControl edit;
    edit.Text = c.Text;
    // -42 is neither a bound nor any expected result, so every case proves that CheckField writes
    // value whether it passes or fails.
    double value = -42;
    // The upper bound 604800 is passed before the lower bound 1, yet the format's two %g receive
    // the lower bound first, as the expected message shows.
    EXPECT_EQ(CheckField("Incorrect Repetition Count [%g to %g]", edit, true, 604800, 1, value), c.Ok)
        << c.Text;
    EXPECT_EQ(value, c.Value) << c.Text;
    // The edit's text is left as typed, even when the value is clamped.
    EXPECT_EQ(edit.Text, c.Text);
    EXPECT_EQ(Messages, c.Ok ? "" : "Incorrect Repetition Count [1 to 604800]\n") << c.Text;
  }
  EXPECT_EQ(Kinds, 0);  // every message is a Warning
}

// 2000 exceeds the 1440 bound, so value becomes 1440 and the "%.2f" format prints both bounds with
// two decimals. Passing false as the third argument still fails the check and still clamps, but no
// message is raised.
TEST_F(TCheckField, MessageTakesTheFormatsPrecisionAndCanBeLeftOut) {
  TControl edit;
  edit.Text = "2000";
  double value = 0;
  EXPECT_FALSE(CheckField("Invalid Delta Time [%.2f to %.2f min]", edit, true, 1440, 0, value));
  EXPECT_EQ(value, 1440);
  EXPECT_EQ(Messages, "Invalid Delta Time [0.00 to 1440.00 min]\n");
  Messages.clear();
  EXPECT_FALSE(CheckField("Invalid Delta Time [%.2f to %.2f min]", edit, false, 1440, 0, value));
  EXPECT_EQ(Messages, "");
}

// Range index 0, 1, 2 maps both ways to gain 1, 10, 100. An unknown index such as 7 gives gain 1,
// and an unknown gain such as 3 gives index 0. Measure type index 0, 1, 2 maps to method 1, 3, 5.
// Index -1 gives method 3, and method 2 gives index 1.
TEST(TMeasureChoices, RangeAndMeasureTypeMappings) {
  const double gains[] = {1, 10, 100};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(RangeIndexToGain(i), gains[i]);
    EXPECT_EQ(GainToRangeIndex(gains[i]), i);
  }
  EXPECT_EQ(RangeIndexToGain(7), 1);
  EXPECT_EQ(GainToRangeIndex(3), 0);
  const int32_t methods[] = {1, 3, 5};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(MeasureTypeIndexToMethod(i), methods[i]);
    EXPECT_EQ(MethodToMeasureTypeIndex(methods[i]), i);
  }
  EXPECT_EQ(MeasureTypeIndexToMethod(-1), 3);
  EXPECT_EQ(MethodToMeasureTypeIndex(2), 1);
}

}  // namespace
