#include <gtest/gtest.h>

#include "locate/sample_position.h"
#include "option/holdoff.h"
#include "option_fixture.h"

namespace {

class TCommands : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    UsePlatform("calvon");
    SetMachineSwitch("ORVXII", "EnableMhMtDialogs", 1);
    Install(1);
    AC = Host.HMeasureOf("ORV2AC");
    CM = Host.HMeasureOf("ORV2CM");
    ASSERT_NE(AC, 0);
  }
  int32_t NewObject(int32_t hMeasure, int32_t source = 0) {
    int32_t h = 0;
    EXPECT_EQ(Option.GetClassItem(hMeasure, 0, source, h), 0);
    return h;
  }
  int32_t AC = 0, CM = 0;
};

TEST_F(TCommands, HandlesAreUniqueAndNeverReused) {
  const int32_t a = NewObject(AC);
  const int32_t b = NewObject(AC);
  EXPECT_NE(a, b);
  int32_t v = 0;
  Option.DestroySeqCmd(AC, a, v);
  EXPECT_EQ(v, 1);
  EXPECT_NE(NewObject(AC), a);
  std::string s;
  Option.GetFileString(AC, a, s);
  EXPECT_EQ(s, "**ERROR**");
}

TEST_F(TCommands, ObjectOfAnotherClassIsNotFound) {
  const int32_t comment = NewObject(CM);
  std::string s;
  Option.GetEditorString(AC, comment, s);
  EXPECT_EQ(s, "**ERROR**");
  int32_t v = 0;
  Option.ParseCommandString(AC, comment, "ORV2AC 1 0", v);
  EXPECT_EQ(v, 1);
  // A copy source of another class gives defaults, not a confused copy.
  const int32_t fresh = NewObject(AC);
  const int32_t fromComment = NewObject(AC, comment);
  std::string a, b;
  Option.GetFileString(AC, fresh, a);
  Option.GetFileString(AC, fromComment, b);
  EXPECT_EQ(a, b);
}

TEST_F(TCommands, ParseNeedsKeywordAndBlank) {
  const int32_t h = NewObject(CM);
  const std::pair<const char*, int32_t> cases[] = {
      {"ORV2CM", 1}, {" ORV2CM \"x\"", 1}, {"XYZ2CM \"x\"", 1}, {"", 1}, {"ORV2CM \"hello\"", 0}};
  for (const auto& [line, expected] : cases) {
    int32_t v = -5;
    EXPECT_EQ(Option.ParseCommandString(CM, h, line, v), 0) << line;
    EXPECT_EQ(v, expected) << line;
  }
  int32_t v = -5;
  Option.ParseCommandString(CM, 999999, "ORV2CM \"x\"", v);
  EXPECT_EQ(v, 1);
}

TEST_F(TCommands, UnknownClassAnswers) {
  std::string s;
  Option.GetToolbarString(0, 0, s);
  EXPECT_EQ(s, "**ERROR**");
  Option.GetToolbarString(AC, 0, s);
  EXPECT_EQ(s, "AC Susceptibility");
  int32_t v = -1;
  EXPECT_NE(Option.GetClassItem(12345, 0, 0, v), 0);
  EXPECT_EQ(v, -1);
  Option.AbortMeasurement(12345, 0, v);
  EXPECT_EQ(v, 0);
}

TEST_F(TCommands, RunWithUnregisteredClassReleasesHoldoff) {
  Host.MacroState = 1;
  int32_t v = 0;
  Option.RunSequenceMeasurement(0, "x", v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Host.Holdoff, 0);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 1"), 1u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
}

TEST_F(TCommands, RunRefusedWhileNotReadyReportsAndReleases) {
  Host.MacroState = 1;
  gOption.OnlineState = 2;
  gOption.OnlineStateMessages[2] =
      "ORVX II is not operational. Please correct the problem and re-start the Option";
  int32_t v = 0;
  Option.RunSequenceMeasurement(CM, "\"text\"", v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(gOption.ValidationFailed);
  EXPECT_TRUE(StatusShown(gOption.OnlineStateMessages[2]));
  EXPECT_EQ(Host.Holdoff, 0);
}

TEST_F(TCommands, SeqValidateFieldStatus) {
  gOption.OnlineState = 0;
  CenterPosition = 10.0;
  const std::pair<int32_t, bool> cases[] = {{1, true},  {8, true},   {12, true},
                                            {9, false}, {13, false}, {0, false}};
  for (const auto& [status, good] : cases) {
    ClearStatusHistory();
    Host.FieldStatus = status;
    Answers = {ui::kResultOK};  // use the default data file; the field box then gets Cancel
    int32_t v = -1;
    Option.SubmitDatafile("x.dat", 0, v);  // interactive: a box for a bad field, answered Cancel
    EXPECT_EQ(v, good ? 0 : 1) << status;
  }
  ResetSamplePosition();
}

TEST_F(TCommands, UncentredSampleRefusesSequenceSteps) {
  gOption.OnlineState = 0;
  ResetSamplePosition();
  int32_t v = 0;
  Option.RunSequenceMeasurement(CM, "\"text\"", v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(StatusShown(
      "Unable to start sequence or macro. The sample must be centered before ORVX commands can be run."));
}

TEST_F(TCommands, TemperatureSourceAnswersOvenState) {
  double t = 0;
  int32_t status = -1, v = -1;
  Option.GetTemperature(t, status, v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(status, 0);
  Option.SetTemperature(320, 5, 1, v);
  Option.GetTemperature(t, status, v);
  EXPECT_EQ(status, 6);  // a request is being carried out
}

}  // namespace
