// The location pages (offset, fixed centre, manual offset, scan) and the manual locate procedure.
#include "common/number_format.h"
#include "common/unset.h"
#include "platform/registry.h"
#include "wizard_fixture.h"

namespace {

// Each loop below calls StartLocate once per case, and the oven choice and field values are
// applied after it, so every case begins on a freshly set-up locate page.
class TLocation : public TWizardFixture {
 protected:
  // Setup comes before Show, so the page is already configured for manual locate when it appears.
  void StartLocate() {
    W->WizardSetup_ManualLocate();
    W->Show();
  }
};

TEST_F(TLocation, ManualLocateFindsTheCentreByTouchdownAndCloses) {
  StartLocate();
  EXPECT_EQ(W->Caption, "Specify Sample Location");
  EXPECT_EQ(W->NextButton.Text, "OK");
  EXPECT_FALSE(W->BackButton.Visible);
  // The spaces around the number check that surrounding blanks do not make the offset invalid.
  Set("Sample Offset", " 25.5 ");
  Press("OK");
  EXPECT_EQ(Rig.Calibrations, 1);
  EXPECT_EQ(Rig.Touchdowns, 1);
  EXPECT_DOUBLE_EQ(SampleOffset.load(), 25.5);
  // The centre is not derived from the 25.5 offset; it is the fake rig's TouchdownCenter default
  // of 31.5, returned by the single touchdown that follows one travel calibration.
  EXPECT_DOUBLE_EQ(CenterPosition.load(), 31.5);
  EXPECT_TRUE(StatusShown("Touchdown position obtained."));
  EXPECT_FALSE(W->Visible);
}

TEST_F(TLocation, ManualLocateFailuresAreReported) {
  Rig.TouchdownResult = 1;
  StartLocate();
  Set("Sample Offset", "25");
  Press("OK");
  EXPECT_TRUE(StatusShown("Unable to obtain Touchdown position."));
  // A failed touchdown leaves the centre global unset, even though the fake still wrote 31.5 into
  // its output argument.
  EXPECT_TRUE(IsUnset(CenterPosition.load()));

  // A motor that finds no limits ends the wizard before any touchdown.
  Rig.CalibrateResult = 1;
  // Cleared so the check below counts only touchdowns from this second run; TouchdownResult is
  // still 1 but is never reached because calibration fails first.
  Rig.Touchdowns = 0;
  StartLocate();
  Set("Sample Offset", "25");
  Press("OK");
  EXPECT_EQ(Boxes.back(), "Motor is not functioning properly.  Unable to continue.");
  EXPECT_TRUE(StatusShown("Unable to determine motor limits."));
  EXPECT_EQ(Rig.Touchdowns, 0);
  EXPECT_FALSE(W->Visible);
}

TEST_F(TLocation, BadOffsetsAndCentresAreRefusedAndKeepThePage) {
  struct TCase {
    const char* Caption;
    const char* Value;
    bool Oven;
    const char* Message;
  };
  // One upper limit for the offset, the coil centre; the oven's heater stick cannot go below 22.8 mm.
  const TCase cases[] = {
      {"Sample Offset", "abc", false, "Invalid Sample Offset (0 to 40.1)"},
      {"Sample Offset", "", false, "Invalid Sample Offset (0 to 40.1)"},
      {"Sample Offset", "-0.01", false, "Invalid Sample Offset (0 to 40.1)"},
      {"Sample Offset", "40.2", false, "Invalid Sample Offset (0 to 40.1)"},
      {"Sample Offset", "nan", false, "Invalid Sample Offset (0 to 40.1)"},
      {"Sample Offset", "20", true, "Invalid Sample Offset (22.8 to 40.1)"},
      {"Center Position", "65.1", false, "Invalid Center Position (0 to 65)"},
      {"Center Position", "-0.1", false, "Invalid Center Position (0 to 65)"},
      {"Center Position", "x", false, "Invalid Center Position (0 to 65)"},
  };
  // Boxes is cleared per case, so the equality check requires exactly one message, the expected
  // one; streaming caption and value names the failing case.
  for (const auto& c : cases) {
    Boxes.clear();
    StartLocate();
    // With the oven selected, the lower offset limit rises from 0 to 22.8, which is why "20" is
    // refused only in that case.
    W->WizardSetup_OvenSelect(c.Oven);
    // The centre field appears only on the advanced-centering view, so centre cases switch to it
    // before typing.
    if (std::string(c.Caption) == "Center Position") Press("Advanced Centering");
    Set(c.Caption, c.Value);
    Press("OK");
    EXPECT_EQ(Boxes, std::vector<std::string>{c.Message}) << c.Caption << " " << c.Value;
    EXPECT_TRUE(W->Visible);
    // Configuration stays 1 for refused centres too; an accepted centre switches it to 3, as the
    // fixed-centre test shows.
    EXPECT_EQ(W->SampleHolderConfiguration, 1);
    EXPECT_EQ(Rig.Touchdowns, 0);
  }
  // After all nine refusals neither global has been written.
  EXPECT_TRUE(IsUnset(SampleOffset.load()));
  EXPECT_TRUE(IsUnset(CenterPosition.load()));
}

TEST_F(TLocation, AFixedCentreDisablesTouchdowns) {
  // Preset so that clearing it by the fixed centre can be seen below.
  SampleOffset = 20;
  StartLocate();
  Press("Advanced Centering");
  EXPECT_TRUE(W->CenterPositionText.Visible);
  EXPECT_FALSE(W->SampleOffsetText.Visible);
  // 65 is the upper limit itself, so the centre range includes its end.
  Set("Center Position", "65");
  Press("OK");
  EXPECT_EQ(W->SampleHolderConfiguration, 3);
  EXPECT_DOUBLE_EQ(CenterPosition.load(), 65);
  EXPECT_TRUE(IsUnset(SampleOffset.load()));
  EXPECT_TRUE(IsUnset(CoilCal.SampleOffset));
  EXPECT_EQ(Rig.Touchdowns, 0);
  EXPECT_TRUE(StatusShown("Advanced centering: Center position entered, touchdowns are disabled."));
  // The accepted centre is also stored as the text "65" under the user preferences key.
  EXPECT_EQ(reg::ReadString(reg::THive::User, PreferencesKey(), "CenterPosition"), "65");
}

TEST_F(TLocation, RegistryValuesAreKeptWithinTheirLimits) {
  struct TCase {
    const char* Offset;
    const char* Centre;
    const char* ShownOffset;
    const char* ShownCentre;
  };
  const TCase cases[] = {
      {"12.5", "30", "12.50", "30.00"},
      {"-3", "-5", "0.00", "0.00"},
      {"99", "80", "40.10", "65.00"},
  };
  // Out-of-range registry values are clamped, not refused: offset -3 gives 0.00 and 99 gives
  // 40.10; centre -5 gives 0.00 and 80 gives 65.00.
  for (const auto& c : cases) {
    reg::WriteString(reg::THive::User, PreferencesKey(), "SampleOffset", c.Offset);
    reg::WriteString(reg::THive::User, PreferencesKey(), "CenterPosition", c.Centre);
    StartLocate();
    EXPECT_EQ(W->SampleOffsetText.Text, c.ShownOffset) << c.Offset;
    EXPECT_EQ(W->CenterPositionText.Text, c.ShownCentre) << c.Centre;
    EXPECT_TRUE(W->offsetvaluedefined);
    // The same clamped value reaches the global offset, formatted here to two decimals to compare
    // with the shown text.
    EXPECT_EQ(FormatFixed(SampleOffset.load(), 2), c.ShownOffset);
  }
}

TEST_F(TLocation, TheManualOffsetDialogChecksItsNumber) {
  struct TCase {
    const char* Text;
    bool Oven;
    int32_t Answer;
    std::vector<std::string> Boxes;
    const char* Shown;  // the offset field afterwards
  };
  const TCase cases[] = {
      {"x", false, ui::kResultOK, {"Invalid Sample Offset"}, "7"},
      {"41", false, ui::kResultOK, {"Invalid Sample Offset (0 to 40.1)"}, "7"},
      {"22", true, ui::kResultOK, {"Invalid Sample Offset (22.8 to 40.1)"}, "7"},
      {"12", false, ui::kResultOK, {}, "12.00"},
      {"36",
       false,
       ui::kResultNo,
       {"A large offset can result in damage to the sample holder.\r\nContinue anyway?"},
       "7"},
      {"36",
       false,
       ui::kResultYes,
       {"A large offset can result in damage to the sample holder.\r\nContinue anyway?"},
       "36.00"},
  };
  for (const auto& c : cases) {
    Boxes.clear();
    Answer = c.Answer;
    StartLocate();
    W->WizardSetup_OvenSelect(c.Oven);
    // "7" is a known prior value: a refused entry leaves it as typed, while an accepted one is
    // reformatted to two decimals, such as "12.00".
    Set("Sample Offset", "7");
    // Cleared so the note check reflects only this press.
    W->OffsetNote.Text.clear();
    Set("Manual Offset", c.Text);
    Press("Enter Offset manually");
    EXPECT_EQ(Boxes, c.Boxes) << c.Text;
    EXPECT_EQ(W->SampleOffsetText.Text, c.Shown) << c.Text;
    // The note reads "Manual Offset Entered" only when the offset was taken; otherwise it stays
    // empty.
    EXPECT_EQ(W->OffsetNote.Text, std::string(c.Shown) == "7" ? "" : "Manual Offset Entered");
  }
}

TEST_F(TLocation, AScanOffersItsOffsetAndNotesMarginalFits) {
  StartLocate();
  // Set after the page is shown and before the scan, so only the scan's outcome carries the flag.
  Rig.ScanMarginal = true;
  Press("<== Scan for Sample Offset");
  ASSERT_EQ(Boxes.size(), 1u);
  // A single box carries both the fake's ScanOffset of 12 formatted as 12.00 and the low-fit
  // warning.
  EXPECT_EQ(Boxes[0],
            "The measured offset is 12.00 mm.\r\nThis center has a low Chi-squared and may be "
            "inaccurate.\r\nTo use "
            "this value click OK.");
  EXPECT_EQ(W->SampleOffsetText.Text, "12.00");
  // The page shows it; the coil record takes it only when Next accepts the page.
  EXPECT_TRUE(IsUnset(SampleOffset.load()));
  // The only move recorded is the return to MotorCal.MaxPosition after the scan.
  EXPECT_EQ(Rig.MoveTargets, std::vector<double>{MotorCal.MaxPosition});  // back to the load position
  EXPECT_TRUE(W->NextButton.Enabled);

  // Failed fits and offsets outside the scan range are not offered.
  for (int32_t result : {kScanFailed, kScanNotMeasuring, kScanRailed}) {
    Boxes.clear();
    Rig.ScanResult = result;
    Press("<== Scan for Sample Offset");
    EXPECT_EQ(Boxes, std::vector<std::string>{"Unable to determine sample position from Scan"}) << result;
  }
  Boxes.clear();
  Rig.ScanResult = kScanOk;
  // The fake returns success but with an offset of 46, which is refused like a failed fit; the
  // field keeps 12.00 from the first scan.
  Rig.ScanOffset = 46;
  Press("<== Scan for Sample Offset");
  EXPECT_EQ(Boxes, std::vector<std::string>{"Unable to determine sample position from Scan"});
  EXPECT_EQ(W->SampleOffsetText.Text, "12.00");

  // Cancel during the scan aborts it and closes the wizard.
  Boxes.clear();
  // DuringMotor runs inside the fake scan, so Cancel is pressed mid-scan; that sets LocateAbort,
  // the fake then returns kScanCancelled, and no box is shown.
  Rig.DuringMotor = [this] { Press("Cancel"); };
  Press("<== Scan for Sample Offset");
  EXPECT_TRUE(LocateAbort.load());
  EXPECT_FALSE(W->Visible);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(TLocation, TheScanIsRefusedUntilReady) {
  // A non-zero online state refuses the scan with that state's message, before any calibration.
  gOption.OnlineState = 1;
  gOption.OnlineStateMessages[1] = "The system is not ready.";
  StartLocate();
  Press("<== Scan for Sample Offset");
  EXPECT_EQ(Boxes, std::vector<std::string>{"The system is not ready."});
  EXPECT_EQ(Rig.Calibrations, 0);
}

TEST(TScanGraph, MomentAxisScale) {
  const std::pair<double, double> cases[] = {
      {1.0, 1},    {0.1, 1},       {0.0999, 1000}, {0.0001, 1000}, {0.0000999, 1000000},
      {1e-7, 1e6}, {0.99e-7, 1e9}, {0, 1e9},       {-0.5, 1},
  };
  // Bands from the table: 0.1 and above give 1, down to 0.0001 give 1000, down to 1e-7 give 1e6,
  // and below that, including 0, give 1e9; -0.5 gives 1 like 0.5.
  for (const auto& [moment, scale] : cases)
    EXPECT_EQ(TfrmInstallwizard::ScanGraphScale(moment), scale) << moment;
}

}  // namespace
