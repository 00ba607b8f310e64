// Host sequence file lines: parsing, the checks made before anything runs, and the time estimates.
#include "sequence_file.h"

#include <gtest/gtest.h>

#include "platform_constants.h"

using namespace platform;

namespace {

// Clock feeds the model's time through the lambda, so tests move simulated time by assigning to
// it. The model's 30000.0 is the magnet limit quoted in the field error.
class TSequenceFileTest : public ::testing::Test {
 protected:
  double Clock = 0;
  TPlatformModel Model{[this] { return Clock; }, 30000.0};
  // Only these keywords parse as option steps. Any other unknown word, such as ORV2XX, is
  // rejected.
  std::function<bool(const std::string&)> IsOption = [](const std::string& k) {
    return k == "ORV2CM" || k == "ORV2AC";
  };

  bool Parse(const std::string& line, TSequenceStep& step, std::string& error) {
    return ParseSequenceLine(line, 7, Model, IsOption, step, error);
  }
};

TEST_F(TSequenceFileTest, HostStepsReadTheirArguments) {
  TSequenceStep s;
  std::string error;
  ASSERT_TRUE(Parse("field 5000 100 oscillate persistent", s, error)) << error;
  EXPECT_EQ(s.Kind, TStepKind::Field);
  EXPECT_EQ(s.Value, 5000);
  EXPECT_EQ(s.Rate, 100);
  EXPECT_EQ(s.Approach, kApproachOscillate);
  EXPECT_EQ(s.Mode, kModePersistent);
  EXPECT_EQ(s.Line, 7);

  // Keywords and names are case-insensitive. The same step object is reused, yet omitted arguments
  // come back as their defaults: rate 0 and driven mode.
  ASSERT_TRUE(Parse("FIELD -2000 NOOVERSHOOT", s, error)) << error;
  EXPECT_EQ(s.Rate, 0) << "the default rate";
  EXPECT_EQ(s.Approach, kApproachNoOvershoot);
  EXPECT_EQ(s.Mode, kModeDriven);

  // The numeric codes for approach and mode are accepted in place of their names.
  ASSERT_TRUE(Parse("FIELD 10 1 2 0", s, error)) << error;  // codes instead of names
  EXPECT_EQ(s.Approach, 2);
  EXPECT_EQ(s.Mode, 0);

  ASSERT_TRUE(Parse("TEMP 10.5 2.5 NoOvershoot", s, error)) << error;
  EXPECT_EQ(s.Kind, TStepKind::Temp);
  EXPECT_EQ(s.Value, 10.5);
  EXPECT_EQ(s.Rate, 2.5);
  EXPECT_EQ(s.Approach, kTempApproachNoOvershoot);

  // The TIMEOUT value follows its keyword, and the parts to wait for may come in any order.
  ASSERT_TRUE(Parse("WAITFOR TEMP FIELD TIMEOUT 90", s, error)) << error;
  EXPECT_TRUE(s.ForTemp && s.ForField && !s.ForChamber);
  EXPECT_EQ(s.Timeout, 90);

  ASSERT_TRUE(Parse("CHAMBER hivac", s, error)) << error;
  EXPECT_EQ(s.Command, kChamberHighVacuum);
  ASSERT_TRUE(Parse("CHAMBER 11", s, error)) << error;
  EXPECT_EQ(s.Command, kChamberExtendedPurgeSeal);

  ASSERT_TRUE(Parse("WAIT 604800", s, error)) << error;  // the longest wait there is
  EXPECT_EQ(s.Value, 604800);
  ASSERT_TRUE(Parse("WAIT 2.5", s, error)) << error;
  EXPECT_EQ(s.Value, 2.5);

  ASSERT_TRUE(Parse("ORV2CM \"a remark\"", s, error)) << error;
  EXPECT_EQ(s.Kind, TStepKind::Option);
  EXPECT_EQ(s.Keyword, "ORV2CM");
  EXPECT_EQ(s.Params, "\"a remark\"");
}

// Each case only requires the error to contain its text, so a message may carry more words without
// breaking the test.
TEST_F(TSequenceFileTest, BadLinesSayWhatIsWrong) {
  struct TCase {
    const char* Line;
    const char* Says;
  } cases[] = {
      {"FIELD", "FIELD takes"},
      {"FIELD 40000", "beyond the magnet limit of 30000 Oe"},
      {"FIELD 100 500", "outside 1 to 200 Oe/s"},
      {"FIELD 100 10 SIDEWAYS", "'SIDEWAYS' is not"},
      {"FIELD 100 10 LINEAR DRIVEN 3", "FIELD takes"},
      {"TEMP 1000", "outside 1.8 to 400 K"},
      {"TEMP 300 99", "outside 0.01 to 20 K/min"},
      {"TEMP 3O0", "TEMP takes"},
      {"WAIT -1", "WAIT takes"},
      {"WAIT", "WAIT takes"},
      {"WAITFOR", "WAITFOR needs"},
      {"WAITFOR PRESSURE", "'PRESSURE' is none"},
      {"WAITFOR FIELD TIMEOUT", "'TIMEOUT' is none"},
      // Waits are bounded: a huge or non-finite number is refused before anything runs, naming the
      // token and the limit.
      {"WAIT 1e308", "WAIT takes a number of seconds (0 to 604800), not '1e308'"},
      {"WAIT 604800.5", "not '604800.5'"},
      {"WAIT inf", "not 'inf'"},
      {"WAIT nan", "not 'nan'"},
      {"WAITFOR FIELD TIMEOUT 1e308",
       "TIMEOUT takes a number of seconds (above 0, at most 604800), not '1e308'"},
      {"WAITFOR TEMP TIMEOUT 0", "not '0'"},
      {"CHAMBER OPEN", "CHAMBER takes one of"},
      {"ORV2XX 1 2", "unknown sequence step 'ORV2XX'"},
  };
  for (const auto& c : cases) {
    TSequenceStep s;
    std::string error;
    EXPECT_FALSE(Parse(c.Line, s, error)) << c.Line;
    EXPECT_NE(error.find(c.Says), std::string::npos) << c.Line << ": " << error;
  }
}

// Steps that start a change take no time of their own. Their time is counted at the WAITFOR that
// waits for it, minus whatever earlier waits already used.
TEST_F(TSequenceFileTest, EstimatesCountChangesAtTheirWaits) {
  std::vector<TSequenceStep> steps;
  for (const char* line : {"TEMP 290 10", "FIELD 1000 100", "WAITFOR FIELD", "WAIT 30", "WAITFOR TEMP",
                           "ORV2CM \"x\"", "CHAMBER PURGE", "WAITFOR CHAMBER TIMEOUT 5"}) {
    TSequenceStep s;
    std::string error;
    ASSERT_TRUE(Parse(line, s, error)) << error;
    steps.push_back(s);
  }
  const auto est = EstimateStepSeconds(steps, Model);
  ASSERT_EQ(est.size(), steps.size());
  // The magnet starts persistent: 10 s to warm the switch, 10 s to ramp.
  EXPECT_DOUBLE_EQ(est[2], kSwitchWarmSeconds + 10);
  EXPECT_DOUBLE_EQ(est[3], 30);
  // 60 s of ramp and the chase; 50 s already passed while waiting for the field and the WAIT.
  EXPECT_DOUBLE_EQ(est[4], 60 + kTempChaseSeconds - 50);
  EXPECT_DOUBLE_EQ(est[7], 5) << "a WAITFOR lasts at most its time-out";
  // The TEMP, FIELD, option and CHAMBER steps all estimate to zero.
  EXPECT_EQ(est[0] + est[1] + est[5] + est[6], 0);
}

TEST_F(TSequenceFileTest, WaitForIsSatisfiedOnlyWhenEveryNamedPartIsStable) {
  TSequenceStep field, both;
  std::string error;
  ASSERT_TRUE(Parse("WAITFOR FIELD", field, error));
  ASSERT_TRUE(Parse("WAITFOR FIELD TEMP CHAMBER", both, error));
  // At rest, with nothing requested, field, temperature and chamber all count as stable.
  EXPECT_TRUE(WaitForSatisfied(both, Model));
  ASSERT_EQ(Model.SetTemperature(290, 10, kTempApproachFastSettle), 0);
  ASSERT_EQ(Model.SetField(100, 10, kApproachLinear, kModeDriven), 0);
  // 100 Oe at 10 Oe/s needs 10 s, so the field is holding at 30 s. The 10 K temperature change at
  // 10 K/min needs a minute.
  Clock = 30;  // field driven and holding, temperature still tracking
  EXPECT_TRUE(WaitForSatisfied(field, Model));
  EXPECT_FALSE(WaitForSatisfied(both, Model));
  Clock = 200;
  // A new chamber command makes the chamber part unstable again, even though temperature and field
  // have settled by now.
  ASSERT_EQ(Model.SetChamber(kChamberHighVacuum), 0);
  EXPECT_FALSE(WaitForSatisfied(both, Model)) << "the chamber is pumping to high vacuum";
  Clock = 300;
  EXPECT_TRUE(WaitForSatisfied(both, Model));
}

}  // namespace
