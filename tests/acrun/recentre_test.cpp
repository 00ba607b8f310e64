/*
 * Exercises sample re-centring and recovery of offline modules on the simulated AC fixture.
 * Recentring tests decide from host temperature, field and elapsed time whether a touchdown is
 * due, then run one and check the new centre, the data row and the restored state. OfflineReset
 * tests call ResetOfflineModules and RunOnUiThreadAndWait from this thread and from workers,
 * pumping the UI loop so queued work can run.
 */
#include <atomic>
#include <future>
#include <thread>

#include "acrun_fixture.h"
#include "bus/motor_table.h"
#include "platform/main_window_target.h"

namespace {

// Stands in for the main window: keeps the centres it is told.
class TCentreWindow : public TWindow {
 public:
  // Every centre number received, in arrival order.
  std::vector<double> Centres;
  void HandleMessage(uint32_t msg, const TMessageData& data) override {
    if (msg == WM_OPT_CENTER) Centres.push_back(data.Number);
  }
};

class Recentring : public TAcRunFixture {
 protected:
  void SetUp() override {
    TAcRunFixture::SetUp();
    // A sample offset must be set, or no re-centring is ever due.
    CoilCal.SampleOffset = 60.0;
    // A touchdown five minutes ago at 300 K and 1000 Oe.
    LastTouchdownTime = CanTimeStamp() - 300.0;
    LastTouchdownTemperature = 300.0;
    LastTouchdownField = 1000.0;
  }
};

TEST_F(Recentring, DueWhenAnEnabledDeltaIsExceeded) {
  struct Case {
    const char* name;
    TRunCentreSettings s;
    double temperature, field;
    bool due;
  };
  const Case cases[] = {
      {"switched off", {false, 1, 1, 1}, 320, 2000, false},
      {"within every delta", {true, 10, 10, 100}, 305, 1050, false},
      {"time past 4 min", {true, 4, 0, 0}, 300, 1000, true},
      {"temperature moved 10 K", {true, 0, 10, 0}, 310, 1000, true},
      {"temperature moved 9 K", {true, 0, 10, 0}, 291, 1000, false},
      {"field moved 500 Oe", {true, 0, 0, 500}, 300, 500, true},
      {"field delta 0 ignores the field", {true, 0, 10, 0}, 300, 9000, false},
  };
  for (const auto& c : cases) {
    Host.Temperature = c.temperature;
    Host.Field = c.field;
    // The host's values are taken when it is registered, so each change needs a new registration.
    UseHost();
    // A delta of 0 disables that check; the temperature case shows a move of exactly the delta
    // (300 to 310 K) counts as due while 9 K does not.
    EXPECT_EQ(NeedsRecentre(c.s), c.due) << c.name;
  }
}

TEST_F(Recentring, NeverDueWithoutASampleOffsetOrInTheNimbVariant) {
  const TRunCentreSettings s{true, 1, 0, 0};
  ASSERT_TRUE(NeedsRecentre(s));
  CoilCal.SampleOffset = UnsetValue;
  EXPECT_FALSE(NeedsRecentre(s));
  CoilCal.SampleOffset = 60.0;
  gOption.NimbVariant = 1;
  EXPECT_FALSE(NeedsRecentre(s));
}

TEST_F(Recentring, TouchdownMovesTheCentreRecordsItAndRestoresTheState) {
  TCentreWindow window;
  SetMainWindowTarget(&window, nullptr);
  MeasureState = 1;
  double center = 40.0;
  int32_t stateDuring = -1;
  // The touchdown itself sees the re-centring state (a cancel then waits for it).
  SetCanTimeSource([&stateDuring] {
    // State 3 is only observable from inside the touchdown, via the time source it polls.
    if (MeasureState.load() == 3) stateDuring = 3;
    return ElapsedMilliseconds() / 1000.0;
  });
  ASSERT_EQ(Recentre("run AC TD", center), 0);
  SetCanTimeSource({});
  EXPECT_EQ(stateDuring, 3);
  EXPECT_EQ(MeasureState.load(), 1);
  EXPECT_EQ(CenterPosition.load(), center);
  EXPECT_NE(center, 40.0);
  // Queued to the UI thread, which then posts it to the window.
  ui::ProcessMessages();
  ui::ProcessMessages();
  ClearMainWindowTarget();
  EXPECT_EQ(window.Centres, std::vector<double>{center});
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  // After a re-centring the time delta starts again from the new touchdown.
  EXPECT_FALSE(NeedsRecentre({true, 4, 0, 0}));
}

TEST_F(Recentring, AFailedTouchdownIsNotRetriedAtEveryPoint) {
  const TRunCentreSettings s{true, 4, 0, 0};
  ASSERT_TRUE(NeedsRecentre(s));
  double center = 40.0;
  LocateAbort = true;  // cancelled before it starts
  // The abort predicate is true from the start, so the touchdown fails before moving anything.
  EXPECT_NE(Recentre("run AC TD", center, [] { return LocateAbort.load(); }), 0);
  LocateAbort = false;
  EXPECT_EQ(center, 40.0);
  EXPECT_EQ(CenterPosition.load(), 40.0);
  EXPECT_TRUE(Rows().empty());
  // Even a failed attempt restarts the time delta, so the next point does not try again at once.
  EXPECT_FALSE(NeedsRecentre(s));
}

TEST_F(Recentring, RunSettingsAreKeptPerRun) {
  SetRunCentreSettings(TRunKind::AC, {true, 1, 2, 3});
  SetRunCentreSettings(TRunKind::DC, {false, 4, 5, 6});
  EXPECT_TRUE(RunCentreSettings(TRunKind::AC).AutoCenter);
  EXPECT_EQ(RunCentreSettings(TRunKind::AC).DeltaField, 3);
  EXPECT_FALSE(RunCentreSettings(TRunKind::DC).AutoCenter);
  EXPECT_EQ(RunCentreSettings(TRunKind::DC).DeltaTime, 4);
  gSettings.DeltaTime = 25;
  // After the reset each run kind has auto-centring off and takes its time delta from the global
  // settings.
  ResetRunCentreSettings();
  EXPECT_FALSE(RunCentreSettings(TRunKind::AC).AutoCenter);
  EXPECT_EQ(RunCentreSettings(TRunKind::AC).DeltaTime, 25);
}

class OfflineReset : public TAcRunFixture {};

TEST_F(OfflineReset, WithoutAutoResetNothingIsResetButTheFlagsClear) {
  MotorOffline = true;
  ModuleOffline = true;
  Motor()->SetSimState(motor_param::kConfigMarker, 0);
  // Without AutoReset no reset is attempted and no status shown, yet both offline flags are
  // cleared.
  EXPECT_EQ(ResetOfflineModules(), kResetNothing);
  EXPECT_FALSE(MotorOffline.load());
  EXPECT_FALSE(ModuleOffline.load());
  EXPECT_FALSE(StatusShown("Motor module is offline, attempting to reset..."));
}

TEST_F(OfflineReset, AMotorThatLostItsConfigurationIsResetWithItsKey) {
  gSettings.AutoReset = 1;
  MotorOffline = true;
  // A zero configuration marker is what makes the motor count as needing a reset.
  Motor()->SetSimState(motor_param::kConfigMarker, 0);
  Motor()->SetSimState(6, 0);
  EXPECT_EQ(ResetOfflineModules(), kResetDone);
  double key = 0;
  Motor()->GetSimState(6, key);
  EXPECT_EQ(static_cast<uint32_t>(key), kModuleResetKey);
  EXPECT_TRUE(StatusShown("Motor module is offline, attempting to reset..."));
  EXPECT_FALSE(StatusShown("ORVX module is offline, attempting to reset..."));
  EXPECT_FALSE(MotorOffline.load());
}

TEST_F(OfflineReset, FromAWorkerTheResetRunsOnTheUiThread) {
  gSettings.AutoReset = 1;
  ModuleOffline = true;
  OrvxModule()->SetSimState(16, 0);
  std::atomic<bool> ranOnUi{false};
  auto worker = std::async(std::launch::async, [] { return ResetOfflineModules(); });
  // Pump as the host's loop does until the worker has its answer.
  while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) ui::ProcessMessages();
  EXPECT_EQ(worker.get(), kResetDone);
  EXPECT_TRUE(StatusShown("ORVX module is offline, attempting to reset..."));
  auto job = std::async(std::launch::async, [&ranOnUi] {
    return RunOnUiThreadAndWait([&ranOnUi] { ranOnUi = ui::IsUiThread(); }, 60000);
  });
  while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) ui::ProcessMessages();
  EXPECT_TRUE(job.get());
  EXPECT_TRUE(ranOnUi.load());
}

TEST_F(OfflineReset, ARemovalEndsTheWaitAndTheJobNeverRuns) {
  std::atomic<bool> ran{false};
  gOption.OptionState = -1;
  // Option state -1 makes the wait give up at once, long before its huge timeout, and return
  // false.
  auto job =
      std::async(std::launch::async, [&ran] { return RunOnUiThreadAndWait([&ran] { ran = true; }, 1e9); });
  ASSERT_EQ(job.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(job.get());
  ui::ProcessMessages();
  // The job was never queued to run, so pumping afterwards still does not execute it.
  EXPECT_FALSE(ran.load());
}

}  // namespace
