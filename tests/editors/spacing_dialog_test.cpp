/*
 * Tests TfrmItemSpacing, which turns a start, an end and a count into a comma-separated list in
 * outStr, using one of five spacing laws. SetType chooses field (0, Oe) or frequency (1, Hz),
 * which sets the units, the defaults and the range. Ok checks the texts, shows the first failing
 * message and then leaves outStr as it was. Execute runs the dialog through the dialog responder.
 */
#include "ui/editors/spacing_dialog.h"

#include "editor_fixture.h"

namespace {

class SpacingDialog : public TEditorFixture {};

struct TLawCase {
  int32_t Type, Law;
  const char *Start, *End, *Count, *Expected;
};

TEST_F(SpacingDialog, EachLawGeneratesItsListInTheShortestDisplay) {
  // The field range's top follows ModCal.maxAmplitude: with 1000, cases above 15 Oe pass.
  ModCal.maxAmplitude = 1000;
  // Traced middles for 1 to 100 and 1 to 4: law 0 is linear (50.5) and law 1 geometric (10). Law 2
  // is even in 1/x: 1 and 0.25 average 0.625, giving 1.6. Law 3 is even in x squared: 9 and 25
  // average 17, giving 4.123. Law 4 is even in the square root: 1 and 3 average 2, giving 4.
  const TLawCase cases[] = {
      {0, 0, "1", "100", "3", "1,50.5,100"},      {0, 1, "1", "100", "3", "1,10,100"},
      {0, 2, "1", "4", "3", "1,1.6,4"},           {0, 3, "1", "7", "2", "1,7"},
      {0, 3, "3", "5", "3", "3,4.123,5"},         {0, 4, "1", "9", "3", "1,4,9"},
      {0, 0, "2.5", "2.5", "1", "2.5"},           {1, 1, "10", "10000", "4", "10,100,1000,10000"},
      {1, 0, "1000", "1234.6", "2", "1000,1235"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    TfrmItemSpacing d;
    d.SetType(c.Type);
    d.Start.Text = c.Start;
    d.End.Text = c.End;
    d.Count.Text = c.Count;
    d.Laws.ItemIndex = c.Law;
    ASSERT_TRUE(d.Ok());
    EXPECT_EQ(d.outStr, c.Expected);
    // spacing records the law the list was built with.
    EXPECT_EQ(d.spacing, c.Law);
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(SpacingDialog, TypesStartFromTheirDefaults) {
  TfrmItemSpacing d;
  d.SetType(1);
  EXPECT_EQ(d.Units.Text, "Hz");
  // Frequency starts from 1000 with law 1; field starts from 1 with law 0.
  EXPECT_EQ(d.sVal, 1000);
  EXPECT_EQ(d.spacing, 1);
  d.SetType(0);
  EXPECT_EQ(d.Units.Text, "Oe");
  EXPECT_EQ(d.Laws.Items.size(), 5u);
  EXPECT_EQ(d.sVal, 1);
  EXPECT_EQ(d.spacing, 0);
}

struct TBadCase {
  int32_t Type, Law;
  const char *Start, *End, *Count, *Message;
};

TEST_F(SpacingDialog, RefusedValuesKeepThePreviousList) {
  // Laws 1 and 2 refuse a zero start or end, and non-numeric text, including "nan", fails the
  // syntax check. Counts must lie in 1 to 100000, and frequency must lie in 10 to 10000 Hz.
  const TBadCase cases[] = {
      {0, 0, "abc", "5", "3", "Start value is not a numeric value (invalid syntax)."},
      {0, 0, "", "5", "3", "Start value is not a numeric value (invalid syntax)."},
      {0, 0, "1", "nan", "3", "End value is not a numeric value (invalid syntax)."},
      {0, 0, "1", "5", "0", "Count Value must be greater than zero."},
      {0, 0, "1", "5", "-3", "Count Value must be greater than zero."},
      {0, 0, "1", "5", "1e12", "Count Value must not exceed 100000."},
      {0, 0, "-1", "5", "3", "Start Value must be between 0 and 15 Oe."},
      {0, 0, "1", "1e300", "3", "End Value must be between 0 and 15 Oe."},
      {0, 1, "0", "5", "3", "Start Value must be greater than zero."},
      {0, 2, "1", "0", "3", "End Value must be greater than zero."},
      {1, 1, "5", "1000", "3", "Start Value must be between 10 and 10000 Hz."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    Boxes.clear();
    TfrmItemSpacing d;
    d.SetType(c.Type);
    // The "previous" marker shows whether a refused Ok touched the list.
    d.outStr = "previous";
    d.Start.Text = c.Start;
    d.End.Text = c.End;
    d.Count.Text = c.Count;
    d.Laws.ItemIndex = c.Law;
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(OnlyMessage(), c.Message);
    EXPECT_EQ(d.outStr, "previous");
  }
}

TEST_F(SpacingDialog, ExecuteRunsThroughTheResponderAndCancelKeepsTheList) {
  TfrmItemSpacing d;
  d.sVal = 1;
  d.eVal = 3;
  d.vCount = 3;
  // The responder answers the modal dialog without showing it. OK makes Execute build the list
  // from sVal, eVal and vCount.
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultOK; });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.outStr, "1,2,3");
  EXPECT_FALSE(d.Visible);
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultCancel; });
  // A count of 2 would give "1,3", so an unchanged list proves Cancel built nothing.
  d.vCount = 2;
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.outStr, "1,2,3");
}

}  // namespace
