// The DC and AC chains end to end against values worked out by hand from their steps (outside this
// code), their traces and the comment notes. Tolerance: 1e-12 relative.
#include "measure/measurement_record.h"
#include "measure/phasor_trace.h"
#include "measure_fixture.h"

namespace {

// Marks a reading that was not taken: the second temperature in the small-amplitude case, and the
// second field in the extremes test.
constexpr double U = UnsetValue;

// Installed calibrations of a real coil set, module and motor.
class ProcessChainTest : public TMeasureFixture {
 protected:
  // Every expected number in these tests was worked out from exactly these calibrations, so
  // changing any one of them invalidates the tables below.
  void SetUp() override {
    TMeasureFixture::SetUp();
    ModCal.SystemGain = 1.02;
    ModCal.SystemRoll = 5000;
    ModCal.SystemDelay = 2e-6;
    MotorCal.Resonance = 5;
    MotorCal.MassArmature = 28;
    MotorCal.MassMagnet = 8800;
    CoilCal.Delay = 1.5e-4;
    CoilCal.DCMomentCalFactor = {1.05, -0.02};
    CoilCal.Shrinkage = 2.0;
    CoilCal.ImageRRR = 110;
    CoilCal.ImageMean = 600;
    CoilCal.ImageRatio = 1.2;
    CoilCal.AmplitudeCorrection.Parse("0,0.9,4,1.1");
    // AC: winding and chamber model with the tau-table phase.
    CoilCal.AcDelay = 2.5e-6;
    CoilCal.ACMomentCalFactor = {0.97, 0.01};
    CoilCal.Tp1 = 1.2e-5;
    CoilCal.CoilRRR = 100;
    CoilCal.ChamberRRR = 150;
    CoilCal.TauCorrection = 1;
    CoilCal.Tx1Table.Parse("4,1e-5,300,2e-5");
    CoilCal.Tc1Table.Parse("10,1e-6,300,2e-6");
    CoilCal.Tc2Table.Parse("10,-1e-6,300,-1.5e-6");
  }

  // One record is shared by the steps of each test; the table-driven tests reset it per case so
  // results cannot carry over.
  TRzmMeasurement M;

  // Fills only the inputs the DC chain reads and marks the record valid; T1 and T2 go to the
  // temperature fields of the first and second readings.
  void SetDC(TComplex S, TComplex Sstd, TComplex A, double f, double T1, double T2, double H) {
    M.fMeasureSetup.fMeasureType = kMeasureDC;
    auto& d = M.fMeasureData;
    d.fValid = true;
    d.fSignal = S;
    d.fSignalStd = Sstd;
    d.fAmplitude = A;
    d.fFrequency = f;
    d.fZntaFields1[kFieldTemperature] = T1;
    d.fZntaFields2[kFieldTemperature] = T2;
    d.fField = H;
  }

  // Leaves fValid and every field it does not name as they stand, so a record already used by the
  // DC chain keeps its temperatures and comment.
  void SetAC(TComplex S, TComplex Sd, TComplex Cb, double f, double amp, double H, double T) {
    M.fMeasureSetup.fMeasureType = kMeasureAC;
    auto& d = M.fMeasureData;
    d.fACSignal = S;
    d.fACSignalStdDev = Sd;
    d.fACcalBB = Cb;
    d.fACActualFrequency = f;
    d.fACActualAmplitude = amp;
    d.fField = H;
    d.fTemperature = T;
  }
};

// The amplitude of case two, 0.01, is below 0.04 mm, so the fixed phasor is used, and only one
// temperature is read because T2 is unset. Case three sits at 300 K, where no shrinkage applies.
TEST_F(ProcessChainTest, DCChain) {
  struct TCase {
    const char* Name;
    TComplex S, Sstd, A;
    double F, T1, T2, H;
    TComplex Raw, Moment;
    double StdErr;
  };
  const TCase cases[] = {
      {"typical point",
       {2.5e-4, -1.2e-3},
       {3e-6, 4e-6},
       {1.9, 0.6},
       40,
       10,
       12,
       10000,
       {-9.01561434086162e-06, -1.3865746632587327e-05},
       {1.593055040345288e-05, -1.1030230947467206e-05},
       6.746419912391971e-08},
      {"amplitude below 0.04 mm: the fixed phasor, one temperature",
       {-7e-5, 3.3e-4},
       {1e-6, 1e-6},
       {0.01, 0},
       40,
       250,
       U,
       -5000,
       {0.0001282996465172595, 0.00021596243302981797},
       {-0.0002134204302230561, 0.00013070439904162184},
       1.0530779372600957e-06},
      {"at 300 K: no shrinkage",
       {1e-4, 2e-4},
       {1e-6, 0},
       {2, 0},
       40,
       300,
       300,
       0,
       {-1.1656302883119238e-06, 2.7693146028097484e-06},
       {-2.78358036897748e-06, -1.1363005259584154e-06},
       1.3437110804310169e-08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    M = TRzmMeasurement{};
    SetDC(c.S, c.Sstd, c.A, c.F, c.T1, c.T2, c.H);
    ASSERT_EQ(M.ProcessDC(), 0);
    const auto& r = M.fMeasureResults;
    EXPECT_TRUE(NearRel(r.fMomentRawRI, c.Raw, kRel));
    EXPECT_TRUE(NearRel(r.fMomentRI, c.Moment, kRel));
    // The in-phase moment is the imaginary part of fMomentRI, and the quadrature is the negated
    // real part.
    EXPECT_TRUE(NearRel(r.fMoment, c.Moment.I, kRel));
    EXPECT_TRUE(NearRel(r.fMomentQ, -c.Moment.R, kRel));
    EXPECT_TRUE(NearRel(r.fMStdDev, c.StdErr, kRel));
    EXPECT_TRUE(M.fMeasureData.fValid);
  }
}

// Locate type 1 skips the division by the frequency: its moment is 40 times the type 3 result
// (1.593e-5 × 40 = 6.372e-4), and type 3 matches the plain DC point.
TEST_F(ProcessChainTest, ALocateScanIsDividedByTheFrequencyOnlyForType3) {
  const TComplex S{2.5e-4, -1.2e-3}, Sstd{3e-6, 4e-6}, A{1.9, 0.6};
  SetDC(S, Sstd, A, 40, 10, 12, 10000);
  M.fMeasureSetup.fMeasureType = kMeasureLocate;
  M.fMeasureSetup.fLocateType = 1;
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_TRUE(NearRel(M.fMeasureResults.fMomentRI, {0.0006372220161381154, -0.0004412092378986883}, kRel));
  M.fMeasureSetup.fLocateType = 3;
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_TRUE(NearRel(M.fMeasureResults.fMomentRI, {1.593055040345288e-05, -1.1030230947467206e-05}, kRel));
}

// An invalid record makes ProcessDC return 1 and leave every result unset. The comment, the
// pending touchdown note and the invalid flag are all left alone.
TEST_F(ProcessChainTest, DCChainRefusesAnInvalidRecord) {
  SetDC({1e-4, 2e-4}, {1e-6, 0}, {2, 0}, 40, 300, 300, 0);
  M.fMeasureData.fValid = false;
  M.fMeasureResults.fComment = "kept";
  TouchdownPosition = 12.5;
  EXPECT_EQ(M.ProcessDC(), 1);
  EXPECT_TRUE(IsUnset(M.fMeasureResults.fMomentRI));
  EXPECT_TRUE(IsUnset(M.fMeasureResults.fMoment));
  EXPECT_EQ(M.fMeasureResults.fComment, "kept");
  EXPECT_EQ(TouchdownPosition.load(), 12.5) << "the touchdown note waits for a processed point";
  EXPECT_FALSE(M.fMeasureData.fValid);
}

TEST_F(ProcessChainTest, DCChainTakesTheFieldExtremesOfBothReadings) {
  SetDC({1e-4, 2e-4}, {1e-6, 0}, {2, 0}, 40, 300, 300, 0);
  auto& d = M.fMeasureData;
  d.fZntaFields1[kFieldField] = 1000;
  d.fZntaFields2[kFieldField] = 990;
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_EQ(d.fMinField, 990);
  EXPECT_EQ(d.fMaxField, 1000);
  // An unset second reading drops out, so both extremes come from the first reading alone.
  d.fZntaFields2[kFieldField] = U;
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_EQ(d.fMinField, 1000);
  EXPECT_EQ(d.fMaxField, 1000);
}

// The magnitude is |moment|, e.g. sqrt(0.000992² + 0.000518²) ≈ 0.001119. The phase is atan2(I, R)
// in degrees: −27.57 for case one, and 179.2 for case two, whose real part is negative and
// imaginary part small and positive.
TEST_F(ProcessChainTest, ACChain) {
  struct TCase {
    TComplex S, Sd, Cb;
    double F, Amp, H, T;
    TComplex Raw, Moment, StdDev;
    double Magnitude, Phase;
  };
  const TCase cases[] = {
      {{3.1e-3, -4.2e-4},
       {2e-6, 3e-6},
       {0.81, 0.12},
       1000,
       3,
       0,
       300,
       {0.010696215079860747, 0.003033439209075758},
       {0.0009919828161933282, -0.0005179686325805315},
       {1.0374189739190745e-06, 7.663635975693332e-07},
       0.0011190716741836476,
       -27.571530605996465},
      {{-1.4e-4, 2.2e-4},
       {1e-6, 5e-7},
       {0.5, -0.05},
       100,
       1,
       20000,
       4.2,
       {-0.00030771530645486053, -0.0003984082227509486},
       {-0.0002560928616542494, 3.5185211454173507e-06},
       {1.279876026735074e-07, 1.0906084447848498e-06},
       0.00025611703141593934,
       179.21284909310705},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.F);
    M = TRzmMeasurement{};
    SetAC(c.S, c.Sd, c.Cb, c.F, c.Amp, c.H, c.T);
    ASSERT_EQ(M.ProcessAC(), 0);
    const auto& r = M.fMeasureResults;
    EXPECT_TRUE(NearRel(r.fMomentRawRI, c.Raw, kRel));
    EXPECT_TRUE(NearRel(r.fACMomentRI, c.Moment, kRel));
    EXPECT_TRUE(NearRel(r.fACMStdDev, c.StdDev, kRel));
    EXPECT_TRUE(NearRel(r.fACMoment, c.Magnitude, kRel));
    EXPECT_TRUE(NearRel(r.fACPhase, c.Phase, kRel));
    EXPECT_TRUE(M.fMeasureData.fValid);
  }
}

// A zero calibration-coil signal must give an exact 0, not a NaN; a NaN would also fail EXPECT_EQ
// against 0.0.
TEST_F(ProcessChainTest, ZeroDivisorsGiveAZeroMomentNotANumber) {
  // No calibration-coil signal, and no pick-up signal for the deviation.
  SetAC({3.1e-3, -4.2e-4}, {2e-6, 3e-6}, {0, 0}, 1000, 3, 0, 300);
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_EQ(M.fMeasureResults.fACMomentRI.R, 0.0);
  EXPECT_EQ(M.fMeasureResults.fACMomentRI.I, 0.0);
  EXPECT_EQ(M.fMeasureResults.fACMoment, 0.0);
  // The deviation is taken relative to the pick-up signal, so a zero signal must give a zero
  // deviation.
  SetAC({0, 0}, {2e-6, 3e-6}, {0.8, 0.1}, 1000, 3, 0, 300);
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_EQ(M.fMeasureResults.fACMStdDev.R, 0.0);
  EXPECT_EQ(M.fMeasureResults.fACMStdDev.I, 0.0);
  // A DC point without a frequency divides by a zero omega.
  SetDC({1e-4, 2e-4}, {1e-6, 0}, {2, 0}, 0, 300, 300, 0);
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_EQ(M.fMeasureResults.fMoment, 0.0);
  EXPECT_EQ(M.fMeasureResults.fMomentQ, 0.0);
}

// The first pass, with DebugMode at its fixture value, must trace nothing. The second pass uses
// mask 1 and the third mask 2, and each pass looks only at its own lines.
TEST_F(ProcessChainTest, EveryStepIsTracedUnderItsLabelOnlyWithTheChainMask) {
  SetDC({2.5e-4, -1.2e-3}, {3e-6, 4e-6}, {1.9, 0.6}, 40, 10, 12, 10000);
  M.fMeasureData.fMinTemperature = 9.5;
  M.fMeasureData.fMaxTemperature = 12.5;
  ASSERT_EQ(M.ProcessDC(), 0);
  SetAC({3.1e-3, -4.2e-4}, {2e-6, 3e-6}, {0.81, 0.12}, 1000, 3, 0, 300);
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_TRUE(TraceTexts().empty()) << "debug mode off";

  DebugMode = 1;
  SetDC({2.5e-4, -1.2e-3}, {3e-6, 4e-6}, {1.9, 0.6}, 40, 10, 12, 10000);
  ASSERT_EQ(M.ProcessDC(), 0);
  SetAC({3.1e-3, -4.2e-4}, {2e-6, 3e-6}, {0.81, 0.12}, 1000, 3, 0, 300);
  ASSERT_EQ(M.ProcessAC(), 0);
  std::vector<std::string> labels;
  for (const auto& t : TraceTexts()) {
    ASSERT_EQ(t.rfind("Phasor, ", 0), 0u) << t;
    // The search starts at 8, past the "Phasor, " prefix, so the prefix's own comma does not end
    // the label.
    const auto end = t.find(", ", 8);
    labels.push_back(t.substr(8, end - 8));
  }
  // Labels must match character for character, trailing blanks and spelling included; these are
  // the texts the chain emits.
  const std::vector<std::string> expected = {
      // DC
      "Raw Signal", "Rotated signal", "Raw Std Dev", "Raw Amplitude", "Amplitude correction", "A x Amplitude",
      "Signal Correction", "S x Amplitude", "Omega", "Coil", "Board", "Hardware", "Moment Calibration",
      "HW / Amplitude", "result / omega", "result x calib", "result x signal", "Moment raw ",
      "Moment raw trans", "Shrinkage", "Image", "Moment ",
      // AC
      "Raw AC Signal", "Raw Std Dev", "Raw Cal Signal", "uncal susceptibliy raw)",
      "uncal susceptibliy corrected", "uncal susceptibliy/phase", "Frequency", "Drive Amplitude", "Coil",
      "Board", "Hardware", "Moment Calibration", "Moment raw ", "Image", "Image corrected",
      "Final moment moment ", "Final moment", "Std Dev", "Std V/V Std cV"};
  EXPECT_EQ(labels, expected);
  // Values with six significant digits.
  const auto texts = TraceTexts();
  EXPECT_EQ(texts[0], "Phasor, Raw Signal, 0.00025, -0.0012");
  // Index 21 is the last DC line, "Moment ". It shows that values are printed with six significant
  // digits in fixed notation, not with an exponent.
  EXPECT_EQ(texts[21], "Phasor, Moment , 0.0000159306, -0.0000110302");

  // The accumulator's mask alone gives the min/max lines only.
  DebugMode = 2;
  // The trace list is emptied so the third pass is checked on its own.
  FreeTraceList();
  CreateTraceList();
  SetDC({2.5e-4, -1.2e-3}, {3e-6, 4e-6}, {1.9, 0.6}, 40, 10, 12, 10000);
  ASSERT_EQ(M.ProcessDC(), 0);
  SetAC({3.1e-3, -4.2e-4}, {2e-6, 3e-6}, {0.81, 0.12}, 1000, 3, 0, 300);
  ASSERT_EQ(M.ProcessAC(), 0);
  // The 9.5 and 12.5 are the temperature extremes set before the first pass; SetDC and SetAC leave
  // them in the record, so both chains report them.
  EXPECT_EQ(TraceTexts(), (std::vector<std::string>{"Phasor, MinMax sample final DC, 9.5, 12.5",
                                                    "Phasor, MinMax sample final AC, 9.5, 12.5"}));
}

// Both notes go into the first processed point's comment, and the flags are consumed: the pending
// flag is cleared and the touchdown position becomes unset.
TEST_F(ProcessChainTest, CommentNotesTheSampleOffsetOnceAndTheTouchdownOnce) {
  CoilCal.SampleOffset = 1.5;
  SampleOffsetPending = true;
  TouchdownPosition = 22.25;
  SetDC({1e-4, 2e-4}, {1e-6, 0}, {2, 0}, 40, 300, 300, 0);
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_EQ(M.fMeasureResults.fComment, "sample offset = 1.5 mm touchdown = 22.25 mm");
  EXPECT_FALSE(SampleOffsetPending.load());
  EXPECT_TRUE(IsUnset(TouchdownPosition.load()));

  // The next point keeps its comment as the run left it: no notes are added again.
  M.fMeasureResults.fComment.clear();
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_EQ(M.fMeasureResults.fComment, "");

  // Touchdown alone on an empty comment: no leading blank.
  TouchdownPosition = 3.125;
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_EQ(M.fMeasureResults.fComment, "touchdown = 3.125 mm");
}

// With the coil's offset at its default the note is held back and stays pending. With NIMB the
// note is held back even though an offset of 1.5 is set.
TEST_F(ProcessChainTest, SampleOffsetNoteWaitsForAnOffsetAndIsNeverMadeOnNimb) {
  SampleOffsetPending = true;
  SetDC({1e-4, 2e-4}, {1e-6, 0}, {2, 0}, 40, 300, 300, 0);
  ASSERT_EQ(M.ProcessDC(), 0);  // the coil has no offset
  EXPECT_EQ(M.fMeasureResults.fComment, "");
  EXPECT_TRUE(SampleOffsetPending.load());

  UseNimb();
  CoilCal.SampleOffset = 1.5;
  ASSERT_EQ(M.ProcessAC(), 0);
  EXPECT_EQ(M.fMeasureResults.fComment, "");
  EXPECT_TRUE(SampleOffsetPending.load());
}

// ClearData drops the validity, unsets the field and readings, and zeroes the status. The comment
// is not checked here.
TEST_F(ProcessChainTest, ClearDataStartsAPointWithoutTheLastStatus) {
  M.fMeasureData.fValid = true;
  M.fMeasureData.fField = 5;
  M.fMeasureResults.fMeasureStatus = 3;
  M.fMeasureResults.fComment = "c";
  M.ClearData();
  EXPECT_FALSE(M.fMeasureData.fValid);
  EXPECT_TRUE(IsUnset(M.fMeasureData.fField));
  EXPECT_EQ(M.fMeasureData.fReadings, UnsetInt);
  EXPECT_EQ(M.fMeasureResults.fMeasureStatus, 0);
}

}  // namespace
