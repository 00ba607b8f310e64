/*
 * Tests the option's platform channel against the host fake: reply parsing, command sending on the
 * calvon, glacio and zntalumi platforms, chamber queries, step holdoffs and the packed status
 * word. Each fixture test first calls On, which picks the platform, stores its detected kind and
 * simulation mask in the option, and creates the matching host object; commands sent before that
 * have no host to reach. SendPlatformCommand returns false when the command succeeded and true
 * when it failed, so the EXPECT_FALSE checks are the successful paths.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/unset.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "option_fixture.h"

namespace {

TEST(ParseReplyNumbers, ItemsBecomeNumbersOrTheUnsetMarker) {
  const double U = UnsetValue;
  struct TCase {
    const char* reply;
    std::vector<double> want;
  };
  const TCase cases[] = {
      {"1.5,2;99", {1.5, 2, U}},   {"", {U, U, U}},
      {"a,3", {U, 3, U}},          {"1 2,3", {1, 2, 3}},
      {",5", {U, 5, U}},           {"7,0,300.0", {7, 0, 300}},
      {"nan,inf,0x10", {U, U, U}}, {"-90000 90000 90000", {-90000, 90000, 90000}},
  };
  // Each case asks with 2 and always gets three entries back; empty, non-numeric, nan, inf and hex
  // items become the unset marker, and a space separates items like a comma.
  for (const auto& c : cases) EXPECT_EQ(ParseReplyNumbers(c.reply, 2), c.want) << c.reply;
  // A negative count does not empty the result: a one-item reply still yields one entry.
  EXPECT_EQ(ParseReplyNumbers("1", -3).size(), 1u);
}

class TChannel : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    gOption.OptionState = 0;
  }
  // Run before any command in a test, since the option's platform kind and mask decide how a
  // command is answered.
  void On(const std::string& exe, int32_t mask) {
    UsePlatform(exe);
    gOption.PlatformKind = DetectPlatformKind(exe);
    gOption.SimulationMask = mask;
    ASSERT_TRUE(CreateHostObjectFor(gOption.PlatformKind.load()));
  }
};

TEST_F(TChannel, CalvonFieldCommandWithAndWithoutForce) {
  On("calvon", 0);
  std::string reply;
  // The FORCE prefix reaches the same SetField call as the plain command, with each number printed
  // to six decimals.
  EXPECT_FALSE(SendPlatformCommand("FIELD 5000 100 0 1", reply, false));
  EXPECT_FALSE(SendPlatformCommand("FORCE FIELD 5000 100 0 1", reply, false));
  EXPECT_EQ(Host.CountCalls("SetField 5000.000000 100.000000 0 1"), 2u);
  // A refused set is a failure, and a set without all its numbers never reaches the host.
  Host.SetResult = 1;
  EXPECT_TRUE(SendPlatformCommand("FIELD 5000 100 0 1", reply, false));
  EXPECT_TRUE(SendPlatformCommand("FIELD 5000", reply, false));
  // Two accepted sets plus the one refused set make three; "FIELD 5000" lacks its rate and modes
  // and adds nothing.
  EXPECT_EQ(Host.CountCalls("SetField"), 3u);
}

TEST_F(TChannel, GlacioMagnetLimitsReply) {
  On("glacio", 0);
  std::string reply;
  EXPECT_FALSE(SendPlatformCommand("$LIMITS? FIELD 1", reply, false));
  // The field limits come as three numbers, while index 2 answers with two.
  EXPECT_EQ(reply, "-90000 90000 90000");
  EXPECT_FALSE(SendPlatformCommand("$LIMITS? FIELD 2", reply, false));
  EXPECT_EQ(reply, "1 700");
}

TEST_F(TChannel, ChamberQueryAndCommand) {
  On("calvon", 0);
  std::string reply;
  EXPECT_FALSE(SendPlatformCommand("CHAMBER?", reply, false));
  EXPECT_EQ(reply, "6");
  // Chamber code 6 is what counts as high vacuum here.
  EXPECT_TRUE(ChamberInHiVac());
  EXPECT_FALSE(SendPlatformCommand("CHAMBER 3", reply, false));
  EXPECT_EQ(Host.CountCalls("SetChamber 3"), 1u);
}

TEST_F(TChannel, SimulatedZntaPlatformReplies) {
  // With kSimSystem set, the option itself answers queries such as SEQSTAT? and PRESCNF?, while
  // set commands still reach the host.
  On("zntalumi", kSimSystem);
  std::string reply;
  EXPECT_TRUE(SendPlatformCommand("TBLMODE 1", reply, false));
  EXPECT_FALSE(SendPlatformCommand("SEQSTAT?", reply, false));
  EXPECT_EQ(reply, "0;");
  EXPECT_FALSE(SendPlatformCommand("FORCE TEMP 295 10 0", reply, false));
  EXPECT_EQ(Host.CountCalls("SetTemperature 295.000000 10.000000 0"), 1u);
  EXPECT_FALSE(SendPlatformCommand("PRESCNF?", reply, false));
  EXPECT_EQ(reply, "3,6,100.000;");
  const double p = GetPlatformPressure();
  EXPECT_GE(p, 10.0);
  EXPECT_LT(p, 11.0);
}

TEST_F(TChannel, ZntaWithoutItsLibraryFailsAndReportsNoSequence) {
  On("zntalumi", 0);
  std::string reply;
  // With mask 0 and no platform library, the query fails and the sequence status falls back to 0.
  EXPECT_TRUE(SendPlatformCommand("SEQSTAT?", reply, false));
  EXPECT_EQ(GetSequenceStatus(), 0);
  // Nothing holds: a release without a hold sends nothing and succeeds trivially.
  EXPECT_FALSE(ReleaseHoldoff(3.1));
}

TEST_F(TChannel, ALateReleaseNeverFreesTheNextStep) {
  On("calvon", 0);
  Host.MacroState = 1;
  // Each hold gets its own token, and a release names its token, so a stale release cannot clear a
  // newer hold.
  const uint64_t first = SetHoldoff(0.1);
  const uint64_t second = SetHoldoff(0.1);
  EXPECT_NE(first, second);
  EXPECT_TRUE(ReleaseHoldoff(4.1, first));  // the first step's run ends late
  EXPECT_EQ(Host.Holdoff, 1);               // the second step still holds
  EXPECT_TRUE(ReleaseHoldoff(4.1, second));
  EXPECT_EQ(Host.Holdoff, 0);
  const size_t releases = Host.CountCalls("SetHoldoffState 0");
  ReleaseHoldoff(4.3, second);  // a second release of the same step does nothing
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), releases);
}

TEST_F(TChannel, SystemDataPacksTheStatusWord) {
  On("calvon", 0);
  Host.TemperatureStatus = 3;
  Host.FieldStatus = 4;
  Host.Chamber = 7;
  Host.Field = 1234;
  TFields rec{};
  EXPECT_EQ(GetSystemData(rec), 0);
  // The temperature status takes the low byte, the field status the next and the chamber the
  // third: 3 + 256 × 4 + 65536 × 7 = 459779.
  EXPECT_EQ(rec[kFieldStatusWord], 3 + 256 * 4 + 65536 * 7);
  EXPECT_EQ(rec[kFieldTemperature], 300);
  EXPECT_EQ(rec[kFieldField], 1234);
  int32_t a, b, c;
  DecodeStatusBytes(rec[kFieldStatusWord], a, b, c);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 7);
}

}  // namespace
