/*
 * Tests the functions that read a sweep window's texts into a TSweepPreview: a point list, a
 * title, a line count and a time. Along the way they write the picked positions into the command.
 * PreviewText renders a preview as the lines show prints, and LinesText and DurationText format
 * counts and days. A reading failure leaves the points empty, and its error becomes the whole
 * preview text.
 */
#include "ui/editors/sweep_preview.h"

#include <gtest/gtest.h>

#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"

namespace {

// The window's texts for the command's defaults: -5000 .. 0 .. 5000 Oe, positions 1 to 6, 25 fields.
TSweepTexts FieldTexts() {
  TSweepTexts t;
  t.Acquisition = 1;
  t.Control = 0;
  t.Low = "-5000";
  t.Mid = "0";
  t.High = "5000";
  t.SweepRate = "10";
  t.AveragingTime = "1";
  t.Count = "25";
  t.Increment = "50";
  t.Repetitions = "1";
  t.WaitTime = "0";
  t.PickStart = 1;
  t.PickEnd = 6;
  return t;
}

TEST(SweepPreview, EachReadingStepRefusesWithItsText) {
  struct TCase {
    const char* Name;
    void (*Edit)(TSweepTexts&);
    const char* Text;
  };
  // Each case breaks one text of the valid defaults, so the error names the step that refused.
  const TCase cases[] = {
      {"minimum not below maximum", [](TSweepTexts& t) { t.Low = "5000"; },
       "Invalid Value in Field Sequence"},
      {"maximum not a number", [](TSweepTexts& t) { t.High = "5e"; }, "Invalid Value in Field Sequence"},
      // Position 1 turns at the starting field, which must then lie inside the range.
      {"start on the minimum", [](TSweepTexts& t) { t.Mid = "-5000"; }, "Invalid Value in Field Sequence"},
      {"rate 0", [](TSweepTexts& t) { t.SweepRate = "0"; }, "Invalid Sweep Rate Field"},
      {"averaging text", [](TSweepTexts& t) { t.AveragingTime = "x"; }, "Invalid Averaging Time"},
      {"asymmetric square law",
       [](TSweepTexts& t) {
         t.Acquisition = 2;
         t.Low = "-1000";
       },
       "Asymetric Field Maximums"},
      {"count 1001", [](TSweepTexts& t) { t.Count = "1001"; }, "Invalid Number of Fields"},
      {"count not whole", [](TSweepTexts& t) { t.Count = "2.5"; }, "Invalid Number of Fields"},
      {"increment of a million points",
       [](TSweepTexts& t) {
         // Without the count checked, the increment is read in place of the count.
         t.CountChecked = false;
         t.Increment = "0.01";
       },
       "Invalid Field Increment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSweepTexts t = FieldTexts();
    c.Edit(t);
    THysteresisFieldCmd cmd;
    const TSweepPreview p = FieldSweepPreview(t, cmd);
    EXPECT_EQ(p.Error, c.Text);
    EXPECT_TRUE(p.Points.empty());
    EXPECT_EQ(PreviewText(p, 1, 10), "preview " + std::string(c.Text) + "\n");
  }
}

TEST(SweepPreview, EvenPositionsNeedNoStartingFieldInsideTheRange) {
  TSweepTexts t = FieldTexts();
  t.Mid = "-5000";
  t.PickStart = 2;
  t.PickEnd = 6;  // maximum to minimum to maximum: never at the starting field
  THysteresisFieldCmd cmd;
  const TSweepPreview p = FieldSweepPreview(t, cmd);
  EXPECT_EQ(p.Error, "");
  // 25 points down from 5000 to -5000 and 25 back up share the -5000 turn: 25 + 24 = 49.
  ASSERT_EQ(p.Count, 49);
  EXPECT_EQ(p.Points.front(), 5000);
  EXPECT_EQ(p.Points[24], -5000);
  EXPECT_EQ(p.Points.back(), 5000);
}

TEST(SweepPreview, PicksAreOrderedAndAStartOutsideThePositionsCollapsesTheSweep) {
  struct TCase {
    int32_t Start, End, S, E;
  };
  // Picks are put in order first. A start below 1 then collapses the sweep to position 1, and a
  // start above 8 to position 8, while an end above 8 is cut to 8. Traced: (9, 3) orders to (3,
  // 9), which becomes (3, 8).
  for (const auto& c : {TCase{6, 2, 2, 6}, TCase{0, 5, 1, 1}, TCase{9, 3, 3, 8}, TCase{9, 12, 8, 8}}) {
    SCOPED_TRACE(std::to_string(c.Start) + " " + std::to_string(c.End));
    TSweepTexts t = FieldTexts();
    t.PickStart = c.Start;
    t.PickEnd = c.End;
    THysteresisFieldCmd cmd;
    const TSweepPreview p = FieldSweepPreview(t, cmd);
    ASSERT_EQ(p.Error, "");
    EXPECT_EQ(cmd.HysStart, c.S);
    EXPECT_EQ(cmd.HysEnd, c.E);
    if (c.S == c.E) {
      // A collapsed sweep has a single point.
      EXPECT_EQ(p.Count, 1);
    }
  }
}

TEST(SweepPreview, TitleLinesAndTimeOfASweepAndOfAStep) {
  TSweepTexts t = FieldTexts();
  THysteresisFieldCmd cmd;
  TSweepPreview p = FieldSweepPreview(t, cmd);
  EXPECT_EQ(p.Title, "Approximate Fields");
  // Five quadrants at 10 Oe/s over 10000 Oe: 2 x 1000 s + 500 s, and 2 s to settle.
  EXPECT_EQ(p.Time, "Time = 0:41:42");
  // With one repetition, the lines equal the point count.
  EXPECT_EQ(p.Lines, "Lines = " + std::to_string(p.Count));

  t.Control = 1;  // persistent at each field: 2 s each, plus averaging 1 s x 3 + 15 s + the wait
  t.Repetitions = "3";
  t.WaitTime = "5";
  p = FieldSweepPreview(t, cmd);
  EXPECT_EQ(p.Title, "Fields");
  // Points measured at a held field repeat, so the lines are the count times 3.
  EXPECT_EQ(p.Lines, "Lines = " + std::to_string(p.Count * 3));
  // The same 2500 s of travel as above, plus 2 s settling, 3 s of averaging, 15 s and the 5 s wait
  // for each point.
  const double seconds = 2500 + p.Count * (2 + 3 + 15 + 5);
  EXPECT_NEAR(p.ElapsedDays, seconds / 86400, 1e-9);
}

TEST(SweepPreview, LinesCountOneRepetitionForTimedPointsAndOverflowBeyondNineDigits) {
  // Lines for timed points count one repetition, and a repetition count below 1 counts as one.
  // 400000 × 1000000 has more than nine digits, so it shows Overflow.
  EXPECT_EQ(LinesText(10, 3, false), "Lines = 30");
  EXPECT_EQ(LinesText(10, 3, true), "Lines = 10");
  EXPECT_EQ(LinesText(10, 0.2, false), "Lines = 10");
  EXPECT_EQ(LinesText(400000, 1000000, false), "Lines = Overflow");
  // 1.5 days is 1 day and 12 hours; an infinite time shows Overflow.
  EXPECT_EQ(DurationText(1.5), "1d 12:00:00");
  EXPECT_EQ(DurationText(1.0 / 0.0), "Overflow");
}

TEST(SweepPreview, ACountCutToTheSweepTimeIsHighlightedAndCountsOneLinePerPoint) {
  TSweepTexts t = FieldTexts();
  t.SweepRate = "1000";
  t.AveragingTime = "5";
  t.Count = "1000";
  t.Repetitions = "4";
  THysteresisFieldCmd cmd;
  const TSweepPreview p = FieldSweepPreview(t, cmd);
  ASSERT_EQ(p.Error, "");
  // The cut count is highlighted, and its lines count one per point, ignoring the 4 repetitions.
  EXPECT_TRUE(p.LinesHighlighted);
  EXPECT_EQ(p.Lines, "Lines = " + std::to_string(p.Count));
}

TEST(SweepPreview, TemperatureReadingAndTitles) {
  TSweepTexts t;
  t.Acquisition = 1;
  t.Low = "300";
  t.High = "10";
  t.SweepRate = "2";
  t.AveragingTime = "1";
  t.Count = "30";
  t.Repetitions = "1";
  t.WaitTime = "0";
  THysteresisTemprCmd cmd;
  TSweepPreview p = TemprSweepPreview(t, cmd);
  ASSERT_EQ(p.Error, "");
  EXPECT_EQ(p.Title, "Approximate Temperatures");
  ASSERT_EQ(p.Count, 30);
  // Low is the start even when it lies above High, so this sweep cools from 300 to 10.
  EXPECT_EQ(p.Points.front(), 300);
  EXPECT_EQ(p.Points.back(), 10);
  // 290 K at 2 K/min: 8700 s, and 2 s.
  EXPECT_EQ(p.Time, "Time = 2:25:02");
  t.SweepRate = "0";
  // Temperature reading uses its own texts for the rate and increment errors.
  EXPECT_EQ(TemprSweepPreview(t, cmd).Error, "Invalid Sweep Rate Temperature");
  t.SweepRate = "2";
  t.CountChecked = false;
  t.Increment = "0.1";
  EXPECT_EQ(TemprSweepPreview(t, cmd).Error, "Invalid Temperature Increment");
}

TEST(SweepPreview, ShowTextListsTheVisiblePointsWithOneDecimal) {
  TSweepPreview p;
  p.Title = "Fields";
  p.Lines = "Lines = 4";
  p.Time = "Time = 0:00:10";
  p.Count = 4;
  p.Points = {1, 2.26, -3, 4};
  // Listing from point 2 for two lines prints 2.26 as 2.3, skips point 1 without a note, and
  // counts the one point left after point 3.
  EXPECT_EQ(PreviewText(p, 2, 2), "preview Fields\nLines = 4\nTime = 0:00:10\n2: 2.3\n3: -3.0\n(1 more)\n");
}

}  // namespace
