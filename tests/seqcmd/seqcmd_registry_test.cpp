// Handles, ownership, class checks, abort and cancel, the kept platform limits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>

#include "common/unset.h"
#include "files/status.h"
#include "platform/sync.h"
#include "platform/ui_loop.h"
#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd_fixture.h"

namespace {

using TRegistryTest = TSeqCmdTest;

// Makes three rounds of one object per class, each given a host handle; the first two rounds are
// deleted again. Every handle must be larger than the one before and unique.
TEST_F(TRegistryTest, HostHandlesAreUniqueAndNeverReused) {
  CreateDialogSeqCmds();
  std::set<int32_t> seen;
  int32_t last = 0;
  for (int round = 0; round < 3; ++round) {
    // kClassAC through kClassHysTempr are seven classes, so 21 objects are made in all.
    for (int32_t cls = kClassAC; cls <= kClassHysTempr; ++cls) {
      TSequenceCmd* cmd = CreateSeqCmd(cls, nullptr);
      ASSERT_NE(cmd, nullptr);
      EXPECT_LT(cmd->lumivoHandle, 0);  // a placeholder until the host gets its handle
      const int32_t h = AssignHostHandle(cmd);
      EXPECT_GT(h, last);
      EXPECT_EQ(cmd->lumivoHandle, h);
      EXPECT_TRUE(seen.insert(h).second);
      EXPECT_EQ(LookUpSeqCmd(h), cmd);
      last = h;
      // The last round's seven objects are kept, which gives the final count of 8 dialog objects
      // plus 7.
      if (round < 2) {
        EXPECT_EQ(DeleteSeqCmd(h), 1);
      }
    }
  }
  // Deleted handles stay dead, even after more objects were made.
  for (int32_t h : seen) {
    // The 14 deleted objects from the first two rounds have handles up to 14 when handles start at
    // 1 and count up by one, as this check assumes.
    if (h <= 14) {
      EXPECT_EQ(LookUpSeqCmd(h), nullptr) << h;
    }
  }
  // DeleteSeqCmd returns 1 both for a handle already deleted and for one that never existed.
  EXPECT_EQ(DeleteSeqCmd(1), 1);
  EXPECT_EQ(DeleteSeqCmd(987654), 1);
  EXPECT_EQ(SeqCmdList.size(), 8u + 7u);
}

// CreateDialogSeqCmds makes eight dialog objects; the two locate dialogs share the locate class.
TEST_F(TRegistryTest, DialogObjectsKeepTheirPlaceholders) {
  CreateDialogSeqCmds();
  ASSERT_EQ(SeqCmdList.size(), 8u);
  const std::pair<int32_t, int32_t> dialogs[] = {{kDialogAC, kClassAC},
                                                 {kDialogDC, kClassDC},
                                                 {kDialogHysField, kClassHysField},
                                                 {kDialogHysTempr, kClassHysTempr},
                                                 {kDialogSequenceLocate, kClassLocate},
                                                 {kDialogTouchdown, kClassLocate},
                                                 {kDialogDatafile, kClassDatafile},
                                                 {kDialogComment, kClassComment}};
  for (const auto& [which, cls] : dialogs) {
    TSequenceCmd* d = DialogSeqCmd(which);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ClassOfSeqCmd(d), cls);
    EXPECT_LT(d->lumivoHandle, 0);
    // No handle, placeholder or not, finds or deletes it, and it never gets a host handle.
    EXPECT_EQ(LookUpSeqCmd(d->lumivoHandle), nullptr);
    // The delete must have no effect; the list stays at 8 and the dialog object survives.
    DeleteSeqCmd(d->lumivoHandle);
    // A dialog object keeps its placeholder: AssignHostHandle refuses it and returns 0.
    EXPECT_EQ(AssignHostHandle(d), 0);
    EXPECT_EQ(DialogSeqCmd(which), d);
  }
  EXPECT_EQ(SeqCmdList.size(), 8u);
  CreateDialogSeqCmds();  // a second call keeps the objects it made
  EXPECT_EQ(SeqCmdList.size(), 8u);
  // Dialog indexes below 0 or at kDialogCount and above give null.
  EXPECT_EQ(DialogSeqCmd(-1), nullptr);
  EXPECT_EQ(DialogSeqCmd(kDialogCount), nullptr);
  // FreeAllSeqCmds also clears the dialog table, so the lookup afterwards is null.
  FreeAllSeqCmds();
  EXPECT_TRUE(SeqCmdList.empty());
  EXPECT_EQ(DialogSeqCmd(kDialogAC), nullptr);
}

TEST_F(TRegistryTest, ClassIsCheckedAgainstTheObject) {
  TSequenceCmd* ac = CreateSeqCmd(kClassAC, nullptr);
  TSequenceCmd* mh = CreateSeqCmd(kClassHysField, nullptr);
  const int32_t hAc = AssignHostHandle(ac);
  const int32_t hMh = AssignHostHandle(mh);
  // LookUpSeqCmdOfClass returns the object only when the handle's object is exactly of the asked
  // class.
  EXPECT_EQ(LookUpSeqCmdOfClass(hAc, kClassAC), ac);
  EXPECT_EQ(LookUpSeqCmdOfClass(hAc, kClassDC), nullptr);
  // A sweep object is a DC object underneath, but not of the DC class.
  EXPECT_EQ(LookUpSeqCmdOfClass(hMh, kClassDC), nullptr);
  EXPECT_EQ(LookUpSeqCmdOfClass(hMh, kClassHysField), mh);
  EXPECT_EQ(LookUpSeqCmdOfClass(hMh, 0), nullptr);

  const std::string before = SeqCmdFileString(kClassAC, ac);
  // Parsing an AC object as DC fails and leaves the object as it was, shown by its unchanged AC
  // file string.
  EXPECT_EQ(SeqCmdParse(kClassDC, ac, "1 0 0 2 40 1 1 1 1"), kParseFailed);
  EXPECT_EQ(SeqCmdFileString(kClassAC, ac), before);
  // A class mismatch or a null object gives the error text instead of a file or editor string.
  EXPECT_EQ(SeqCmdFileString(kClassDC, ac), kSeqCmdErrorText);
  EXPECT_EQ(SeqCmdEditorString(kClassComment, mh), kSeqCmdErrorText);
  EXPECT_EQ(SeqCmdFileString(kClassAC, nullptr), kSeqCmdErrorText);
  EXPECT_EQ(SeqCmdParse(kClassAC, nullptr, "x"), kParseFailed);
  // Out-of-range class numbers create nothing, have no keyword or toolbar text, fail every parse,
  // and abort returns 0.
  for (int32_t bad : {0, -1, 8, 1000}) {
    EXPECT_EQ(CreateSeqCmd(bad, nullptr), nullptr);
    EXPECT_STREQ(ClassKeyword(bad), "");
    EXPECT_EQ(ClassToolbarString(bad), nullptr);
    EXPECT_EQ(SeqCmdFileString(bad, ac), kSeqCmdErrorText);
    EXPECT_EQ(SeqCmdParse(bad, ac, ""), kParseFailed);
    EXPECT_EQ(SeqCmdAbort(bad, 0), 0);
  }
  EXPECT_EQ(ClassOfSeqCmd(nullptr), 0);
  EXPECT_STREQ(ClassKeyword(kClassHysTempr), "ORV2MT");
  EXPECT_STREQ(ClassToolbarString(kClassHysTempr), "Moment vs. Temp.");
  EXPECT_STREQ(ClassToolbarString(kClassLocate), "Center Sample");
}

TEST_F(TRegistryTest, CreateCopiesOnlyFromAnObjectOfTheSameClass) {
  auto* src = static_cast<TACMeasureCmd*>(CreateSeqCmd(kClassAC, nullptr));
  src->ScanAmplitudes = {1, 2};
  src->ac_DrTargetPhase = 4;
  auto* copy = static_cast<TACMeasureCmd*>(CreateSeqCmd(kClassAC, src));
  EXPECT_EQ(copy->ScanAmplitudes, src->ScanAmplitudes);
  EXPECT_EQ(copy->ac_DrTargetPhase, 4);
  // The copy gets the class placeholder, not a host handle.
  EXPECT_EQ(copy->lumivoHandle, kPlaceholderAC);
  // A source of another class is ignored: the DC object's file string equals that of a fresh DC
  // object.
  TSequenceCmd* dc = CreateSeqCmd(kClassDC, src);  // wrong class: defaults
  EXPECT_EQ(SeqCmdFileString(kClassDC, dc), SeqCmdFileString(kClassDC, CreateSeqCmd(kClassDC, nullptr)));
}

TEST_F(TRegistryTest, RunOfAnUnknownClassIsRefusedWithoutAStatus) {
  // SeqCmdRun returns 1 for an unknown class and shows no status.
  EXPECT_EQ(SeqCmdRun(0, ""), 1);
  EXPECT_EQ(SeqCmdRun(kClassCount + 1, "1"), 1);
  EXPECT_TRUE(StatusHistory().empty());
}

TEST_F(TRegistryTest, CancelWithNothingRunningReturnsAtOnce) {
  // The argument picks the runs to stop: 3 raises both stop requests, 1 only the AC one. With
  // nothing running the call returns true at once, without a status.
  EXPECT_TRUE(CancelMeasurement(3));
  EXPECT_TRUE(ACStopRequest);
  EXPECT_TRUE(DCStopRequest);
  EXPECT_TRUE(StatusHistory().empty());
  ResetRunRequests();
  EXPECT_TRUE(CancelMeasurement(1));
  EXPECT_TRUE(ACStopRequest);
  EXPECT_FALSE(DCStopRequest);
}

TEST_F(TRegistryTest, CancelTimesOutWhenTheRunDoesNotStop) {
  // Option time runs 10000 times faster, so the wait for the stop ends quickly.
  SetTimeScale(10000);  // 30 s of option time pass in a few milliseconds
  // MeasureState stays 1, so the DC run never appears stopped and the cancel must time out, return
  // false and show the timeout at level 1.
  MeasureState = 1;
  EXPECT_FALSE(CancelMeasurement(2));
  EXPECT_TRUE(DCStopRequest);
  ASSERT_FALSE(StatusHistory().empty());
  EXPECT_EQ(StatusHistory().back().LevelNumber, 1);
  EXPECT_EQ(StatusHistory().back().Text, "Timeout waiting for previous measure to stop");
}

TEST_F(TRegistryTest, CancelDuringARecentringEndsWhenTheOptionIsRemoved) {
  // While a re-centring runs the wait has no time-out; a removal of the option must still end it.
  // The cancel runs on its own UI thread; a message pumped inside its wait shows that it is waiting,
  // and only then is the option removed.
  MeasureState = 3;
  TEvent waiting;
  // The cancel runs on its own thread marked as a UI thread. The posted message sets the event
  // only when the cancel's wait pumps messages, which shows it is waiting.
  auto cancel = std::async(std::launch::async, [&waiting] {
    ui::MarkUiThread();
    ui::Post([&waiting] { waiting.Set(); });
    return CancelMeasurement(3);
  });
  // Bounded at 60 s, so a cancel that never pumps fails the test instead of hanging it.
  const bool began = waiting.WaitFor(60'000);
  gOption.OptionState = -1;  // also when the wait never pumped: it must not outlive the test
  EXPECT_TRUE(began) << "the cancel never waited";
  ASSERT_EQ(cancel.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the cancel kept waiting after the option was removed";
  // False because the re-centring never finished; the wait ended only because the option was
  // removed.
  EXPECT_FALSE(cancel.get()) << "the re-centring is still running";
}

TEST_F(TRegistryTest, AbortsStopTheirRunAndReportIdle) {
  // Aborting a measuring class sets LocateAbort and the stop request of its own run: AC for the AC
  // class, DC for the DC class and both sweeps. It shows exactly two statuses.
  for (int32_t cls : {kClassAC, kClassDC, kClassHysField, kClassHysTempr}) {
    ResetRunRequests();
    ClearStatusHistory();
    EXPECT_EQ(SeqCmdAbort(cls, 1), 0);
    EXPECT_TRUE(LocateAbort);
    EXPECT_EQ(ACStopRequest.load(), cls == kClassAC);
    EXPECT_EQ(DCStopRequest.load(), cls != kClassAC);
    const auto h = StatusHistory();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].Text, "Stopping Measurement");
    EXPECT_EQ(h[1].Text, "Idle");
  }
  // Relies on ResetRunRequests also clearing LocateAbort: aborts of the data file, comment and
  // locate classes must set no flag.
  for (int32_t cls : {kClassDatafile, kClassComment, kClassLocate}) {
    ResetRunRequests();
    EXPECT_EQ(SeqCmdAbort(cls, 1), 0);
    EXPECT_FALSE(LocateAbort);
    EXPECT_FALSE(ACStopRequest);
    EXPECT_FALSE(DCStopRequest);
  }
}

TEST_F(TRegistryTest, KeptPlatformLimits) {
  // The platform gets field limits of plus and minus 30000; an unknown platform leaves the maximum
  // as it was.
  SetFieldLimitsForPlatform(kPlatformCalvon);
  EXPECT_EQ(FieldLimitMin.load(), -30000);
  EXPECT_EQ(FieldLimitMax.load(), 30000);
  SetFieldLimitsForPlatform(kPlatformUnknown);
  EXPECT_EQ(FieldLimitMax.load(), 30000);

  // Without the host command channel nothing changes.
  RefreshPlatformLimits();
  EXPECT_EQ(FieldLimitMax.load(), 30000);
  EXPECT_EQ(TempRateMax.load(), 20);

  std::vector<std::string> asked;
  // Answers each query by its command text. Every query except the failing one returns true, so
  // replies it leaves unfilled come back as empty number lists.
  SetPlatformLimitQuery([&](const std::string& cmd, std::vector<double>& numbers) {
    asked.push_back(cmd);
    if (cmd == "$LIMITS? FIELD 1") numbers = {-90000, 90000, 0};  // test number 0: keep
    if (cmd == "$LIMITS? FIELD 2") numbers = {2, 500};
    if (cmd == "$LIMITS? TEMP 1") numbers = {1.8, 350, 1};
    if (cmd == "$LIMITS? TEMP 2") return false;  // a failed query
    return true;
  });
  RefreshPlatformLimits();
  // The four queries are asked in this order, including the last one, whose query fails.
  EXPECT_EQ(asked, (std::vector<std::string>{"$LIMITS? FIELD 1", "$LIMITS? FIELD 2", "$LIMITS? TEMP 1",
                                             "$LIMITS? TEMP 2"}));
  // A FIELD 1 reply whose third number is 0 keeps the field limits at 30000. The FIELD 2 and TEMP
  // 1 replies are applied.
  EXPECT_EQ(FieldLimitMax.load(), 30000);
  EXPECT_EQ(FieldRateMin.load(), 2);
  EXPECT_EQ(FieldRateMax.load(), 500);
  EXPECT_EQ(TempLimitMin.load(), 1.8);
  EXPECT_EQ(TempLimitMax.load(), 350);
  EXPECT_EQ(TempRateMin.load(), 0.001);

  // A third number of 1 applies the limits. The step size is the maximum divided by 262144,
  // 70000/262144 or about 0.267.
  ApplyFieldLimitReply({-70000, 70000, 1});
  EXPECT_EQ(FieldLimitMin.load(), -70000);
  EXPECT_EQ(FieldStepSize.load(), 70000 / 262144.0);
  // Missing numbers count as unset: no test number, or no maximum, keeps the limits.
  ApplyFieldLimitReply({-1, 1});
  ApplyFieldRateReply({5});
  ApplyTemperatureRateReply({});
  EXPECT_EQ(FieldLimitMax.load(), 70000);
  EXPECT_EQ(FieldRateMax.load(), 500);
  EXPECT_EQ(TempRateMax.load(), 20);
}

}  // namespace
