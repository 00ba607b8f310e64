#include <chrono>
#include <future>
#include <utility>

#include "acrun_fixture.h"
#include "files/trace.h"
#include "measure/ac_script.h"
#include "platform/report_sinks.h"
#include "platform/window_messages.h"

namespace {

// The AC window stand-in: records the notifications the run posts.
class TRecordingWindow : public TWindow {
 public:
  std::vector<uint32_t> Messages;
  void HandleMessage(uint32_t msg, const TMessageData&) override { Messages.push_back(msg); }
  size_t Count(uint32_t msg) const {
    return static_cast<size_t>(std::count(Messages.begin(), Messages.end(), msg));
  }
};

class AcRun : public TAcRunFixture {
 protected:
  TRecordingWindow Window;

  void SetUp() override {
    TAcRunFixture::SetUp();
    SetACMeasureWindow(Window.Ref());
  }
  void TearDown() override {
    SetACMeasureWindow({});
    TAcRunFixture::TearDown();
  }

  // A window's command: method 1 without nulling, fixed gain 1, `reps` points per setting.
  static TACMeasureCmd Command(std::vector<double> amplitudes, std::vector<double> frequencies,
                               int32_t reps = 1) {
    TACMeasureCmd c;
    c.MeasureType = 1;
    c.interactive = 1;
    c.ScanAmplitudes = std::move(amplitudes);
    c.ScanFrequencies = std::move(frequencies);
    c.Repetitions = reps;
    c.ac_measureMethod = 1;
    c.ac_Nulling = 0;
    c.ac_autorangeMode = 0;
    c.ac_fixedGain = 1;
    c.ac_sequencing = 1;
    c.AutoCenter = 0;
    return c;
  }

  // Runs the command to its end on this (the UI) thread, as the measurement thread would.
  void Run(const TACMeasureCmd& cmd) {
    SetACRunCommand(cmd);
    EXPECT_TRUE(RequestACStart());
    TACMeasure run;
    run.StartMeasure(0, false);
    ui::ProcessMessages();
  }

  // (drive, frequency) of every data row.
  std::vector<std::pair<std::string, std::string>> Settings() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : Rows()) out.emplace_back(Column(row, 15), Column(row, 16));
    return out;
  }
};

using Setting = std::pair<std::string, std::string>;

TEST_F(AcRun, ScanWritesOneRowPerPointAndOneRawRowPerStep) {
  Run(Command({1, 2}, {10, 100}, 2));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 8u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Column(rows[i], 47), "0") << i;                    // Measure Status
    EXPECT_FALSE(Column(rows[i], 5).empty()) << i;               // AC Moment
    EXPECT_EQ(Column(rows[i], 25), std::to_string(i + 1)) << i;  // Measure Number
  }
  // Each setting's first point calibrates ("CB": two steps), the second reuses it ("B": one step).
  EXPECT_EQ(RawRows().size(), 4u * 3u);
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), 8u);
  EXPECT_EQ(progress.back().Planned, 8);
  EXPECT_EQ(progress.back().RemainingS, 0);
  EXPECT_EQ(ACRunState.load(), 0);
  EXPECT_EQ(Window.Count(WM_OPT_MEASURE_STOPPED), 1u);
  EXPECT_EQ(Window.Count(WM_OPT_AC_SETUP), 4u);
  EXPECT_TRUE(StatusShown("Measuring AC Magnetization, Drives=1,2, Frequencies=10,100"));
  EXPECT_TRUE(StatusShown("Measuring completed"));
  EXPECT_TRUE(LastACPoint().Valid);
  EXPECT_EQ(LastACPoint().RowText, rows.back());
}

TEST_F(AcRun, SequencingChoosesWhichListMovesFastest) {
  auto cmd = Command({1, 2}, {10, 100});
  Run(cmd);
  EXPECT_EQ(Settings(), (std::vector<Setting>{{"1", "10"}, {"1", "100"}, {"2", "10"}, {"2", "100"}}));
  ASSERT_EQ(CreateDataFile(DataFile = (Dir / "amplitude-first.dat").string(), "t", {}), 0);
  SetCurrentDataFileName(DataFile);
  cmd.ac_sequencing = 0;
  Run(cmd);
  EXPECT_EQ(Settings(), (std::vector<Setting>{{"1", "10"}, {"2", "10"}, {"1", "100"}, {"2", "100"}}));
}

TEST_F(AcRun, ThreePointSchemeKeepsItsScriptPointAfterPoint) {
  auto cmd = Command({5}, {1000}, 4);
  cmd.ac_measureMethod = 3;
  cmd.ac_Nulling = 1;
  Run(cmd);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    EXPECT_EQ(Column(row, 47), "0");
    EXPECT_EQ(Column(row, 22), "3");
  }
  // B, T, b and r acquire; N and W do not.
  EXPECT_EQ(RawRows().size(), 4u * 4u);
}

TEST_F(AcRun, EverySchemeMeasuresTheSameSusceptibility) {
  // The simulated sample has one susceptibility; each scheme with a calibration reference must find it
  // from its own steps. (Nulled one-point measurements use the uncalibrated single-point formula,
  // which the simulated coils do not reproduce: only their step count is checked.)
  struct Case {
    int32_t method, nulling;
    size_t rawRows;  // for two points
    bool calibrated;
  };
  std::vector<double> chi;
  for (const Case c :
       {Case{1, 0, 3, true}, Case{1, 1, 2, false}, Case{3, 0, 8, true}, Case{5, 0, 12, true}}) {
    ASSERT_EQ(
        CreateDataFile(
            DataFile = (Dir / ("m" + std::to_string(c.method) + std::to_string(c.nulling) + ".dat")).string(),
            "t", {}),
        0);
    SetCurrentDataFileName(DataFile);
    auto cmd = Command({5}, {1000}, 2);
    cmd.ac_measureMethod = c.method;
    cmd.ac_Nulling = c.nulling;
    Run(cmd);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << c.method;
    for (const auto& row : rows) {
      EXPECT_EQ(Column(row, 47), "0") << c.method;
      if (c.calibrated) chi.push_back(std::stod(Column(row, 9)));
    }
    EXPECT_EQ(RawRows().size(), c.rawRows) << c.method;
  }
  ASSERT_GT(chi.front(), 0);
  for (const double x : chi) EXPECT_NEAR(x, chi.front(), 0.01 * chi.front());
}

TEST_F(AcRun, ContinuousRunRepeatsUntilStoppedWithoutGrowingItsScript) {
  auto cmd = Command({5}, {1000});
  cmd.MeasureType = 0;
  cmd.ac_measureMethod = 3;
  SetACRunCommand(cmd);
  EXPECT_TRUE(RequestACStart());
  TACMeasure run;
  // The run on a worker, as on the measurement thread; this thread pumps and stops it after 5 points.
  auto done = std::async(std::launch::async, [&run] { run.StartMeasure(0, false); });
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < bound) {
    ui::ProcessMessages();
    if (LastRunProgressSerial() >= 5) ACStopRequest = true;
  }
  ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  ui::ProcessMessages();
  const auto progress = RunProgressSince(0);
  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(progress.front().Planned, 0);
  for (const auto& p : progress) EXPECT_TRUE(p.Valid) << p.Point;
  EXPECT_EQ(Rows().size(), progress.size());
  // Completed points took four steps each; the stopped one may have taken some of its own.
  EXPECT_GE(RawRows().size(), 4u * progress.size());
  EXPECT_LE(RawRows().size(), 4u * (progress.size() + 1));
}

TEST_F(AcRun, CancelDuringAPointWritesNoRow) {
  // The stop comes while the first point is between its calibration and its bottom step.
  SetCanTimeSource([this] {
    if (!ACStopRequest.load() && RawRows().size() == 1) ACStopRequest = true;
    return ElapsedMilliseconds() / 1000.0;
  });
  Run(Command({5}, {1000}, 3));
  SetCanTimeSource({});
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(RawRows().size(), 1u);
  EXPECT_EQ(ACRunState.load(), 0);
  EXPECT_FALSE(ACStopRequest.load());
  EXPECT_GE(Window.Count(WM_OPT_MEASURE_STOPPED), 1u);
}

TEST_F(AcRun, AutorangeRaisesTheGainOfAWeakSignalAndKeepsIt) {
  auto cmd = Command({5}, {1000}, 4);
  cmd.ac_autorangeMode = 1;
  gSettings.AutorangeLow = 1.0;  // every signal counts as weak
  Run(cmd);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  // Range (mV) of gains 1, 10, 100, 100.
  EXPECT_EQ(Column(rows[0], 20), "100");
  EXPECT_EQ(Column(rows[1], 20), "10");
  EXPECT_EQ(Column(rows[2], 20), "1");
  EXPECT_EQ(Column(rows[3], 20), "1");
  EXPECT_EQ(LastGain.load(), 100);
  EXPECT_EQ(ACRunCommand().ac_fixedGain, 100);
}

TEST_F(AcRun, ASequenceHoldIsReleasedOnceAndNeverForALaterStep) {
  Host.MacroState = 1;  // a host sequence runs
  auto cmd = Command({5}, {10, 100});
  cmd.interactive = 0;
  const uint64_t step = SetHoldoff(0.1);
  ACHoldoffPending = true;
  ACHoldoffStep = step;
  ACSequenceWaiting = true;
  Run(cmd);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  EXPECT_FALSE(ACHoldoffPending.load());

  // A run that ends after a later step took the hold leaves that hold alone.
  const uint64_t first = SetHoldoff(0.1);
  const uint64_t later = SetHoldoff(0.1);
  ACHoldoffPending = true;
  ACHoldoffStep = first;
  ACSequenceWaiting = true;
  cmd.ScanFrequencies = {1000};
  Run(cmd);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), later);
}

TEST_F(AcRun, StopRaisedAfterTheStartEndsTheRunBeforeItsFirstPointAndLetsItsStepGo) {
  Host.MacroState = 1;
  auto cmd = Command({5}, {10});
  cmd.interactive = 0;
  ACHoldoffStep = SetHoldoff(0.1);
  ACHoldoffPending = true;
  ACSequenceWaiting = true;
  // A stale stop from before is cleared by the start ...
  ACStopRequest = true;
  Run(cmd);
  EXPECT_EQ(Rows().size(), 1u);
  ACHoldoffStep = SetHoldoff(0.1);
  ACHoldoffPending = true;
  ACSequenceWaiting = true;
  // ... but one raised after it (an abort step while the thread still stops the module) is not.
  SetACRunCommand(cmd);
  EXPECT_TRUE(RequestACStart());
  ACStopRequest = true;
  TACMeasure run;
  run.StartMeasure(0, false);
  ui::ProcessMessages();
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 2u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  EXPECT_EQ(ACRunState.load(), 0);
  EXPECT_EQ(Window.Count(WM_OPT_MEASURE_STOPPED), 2u);
}

TEST_F(AcRun, ARunStartedByASequenceEndsWithIt) {
  Host.MacroState = 0;  // no sequence runs any more
  auto cmd = Command({5}, {1000}, 3);
  cmd.interactive = 0;
  Run(cmd);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ACRunState.load(), 0);
}

}  // namespace

namespace {

TEST_F(AcRun, AThreePointSetWithoutDurationIsWrittenAsInvalidData) {
  // Every step stamped with the same CAN time: the drift between the bottom points cannot be known.
  SetCanTimeSource([] { return 100.0; });
  auto cmd = Command({5}, {1000});
  cmd.ac_measureMethod = 3;
  Run(cmd);
  SetCanTimeSource({});
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Column(rows[0], 47), "5");
  EXPECT_EQ(Column(rows[0], 5), "");
  EXPECT_TRUE(StatusShown("Bad measure, zero duration"));
  EXPECT_TRUE(StatusShown("Measure failed, invalid data returned from module"));
}

}  // namespace

namespace {

TEST_F(AcRun, APausedRunWaitsAndThenGoesOn) {
  // The run's setting trace comes just before its pause check; a task on the UI loop sees it while the
  // run pumps in that check, lets some pumps pass and then releases the pause.
  TraceFlags = kTraceAcSteps;
  bool started = false;
  TReportSinks sinks;
  sinks.TraceLine = [&started](const std::string& line) {
    if (line.find("AC measuring started") != std::string::npos) started = true;
  };
  SetReportSinks(std::move(sinks));
  int pumpsWhilePaused = 0;
  size_t rowsWhilePaused = 99;
  std::function<void()> watch = [&] {
    if (started && ++pumpsWhilePaused >= 10) {
      rowsWhilePaused = Rows().size();
      ACPauseRequest = false;
      return;
    }
    ui::Post(watch);
  };
  ui::Post(watch);
  ACPauseRequest = true;
  Run(Command({5}, {1000}, 2));
  TraceFlags = 0;
  ClearReportSinks();
  EXPECT_EQ(pumpsWhilePaused, 10);
  EXPECT_EQ(rowsWhilePaused, 0u);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(StatusShown("Measuring resumed"));
}

}  // namespace

namespace {

TEST_F(AcRun, AStartDuringARunIsMeasuredAndItsStepReleasedOnce) {
  Host.MacroState = 1;
  auto cmd = Command({5}, {1000}, 2);
  cmd.interactive = 0;
  const uint64_t first = SetHoldoff(0.1);
  ACHoldoffPending = true;
  ACHoldoffStep = first;
  ACSequenceWaiting = true;
  // Once the first row is written, a second step takes the hold and asks for another run.
  bool fired = false;
  uint64_t second = 0;
  SetCanTimeSource([&] {
    if (!fired && Rows().size() == 1) {
      fired = true;
      second = SetHoldoff(0.1);
      ACHoldoffStep = second;
      ACHoldoffPending = true;
      ACSequenceWaiting = true;
      EXPECT_TRUE(RequestACStart());
    }
    return ElapsedMilliseconds() / 1000.0;
  });
  Run(cmd);
  SetCanTimeSource({});
  ASSERT_TRUE(fired);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  // The second step took the hold over without a release; its run released it once.
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_FALSE(ACHoldoffPending.load());
  EXPECT_FALSE(ACSequenceWaiting.load());
}

}  // namespace
