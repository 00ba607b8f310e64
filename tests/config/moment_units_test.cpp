/*
 * Tests SelectMomentUnits, which sets the global MomentUnits (emu with factor 1, Am2 with factor
 * 0.001) and calls the listener registered by SetMomentUnitsListener. When the second argument is
 * true the switch is silent. When it is false, the call asks whether to make the choice the
 * default, and only a Yes answer from BoxAnswer rewrites the MOMENT UNITS line of the settings
 * file with a modified stamp.
 */
#include "config/moment_units.h"
#include "config/key_file.h"
#include "files/log_test_fixture.h"

namespace {

using MomentUnitsTest = TLogFixture;

TEST_F(MomentUnitsTest, SwitchAsksBeforeMakingTheChoiceTheDefault) {
  int relabelled = 0;
  SetMomentUnitsListener([&] { ++relabelled; });
  WriteWholeFile(gPaths.SettingsFileName, "COIL SERIAL=1\r\nMOMENT UNITS=0 ; 0-emu 1-Am2\r\n");

  EXPECT_EQ(SelectMomentUnits(1, true), 1);
  EXPECT_EQ(MomentUnits.name(), "Am2");
  EXPECT_DOUBLE_EQ(MomentUnits.factor(), 0.001);
  EXPECT_TRUE(Boxes.empty()) << "a change by the program asks nothing";

  EXPECT_EQ(SelectMomentUnits(0, false), 0);  // answered No
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Make emu the default units of measure?");
  EXPECT_EQ(Boxes[0].Kind, kMsgConfirm);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName), "COIL SERIAL=1\r\nMOMENT UNITS=0 ; 0-emu 1-Am2\r\n");

  BoxAnswer = ui::kResultYes;
  EXPECT_EQ(SelectMomentUnits(1, false), 1);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName),
            "COIL SERIAL=1\r\nMOMENT UNITS=1 ; 0-emu 1-Am2 -- modified 2026-03-07 09:05:02\r\n");

  EXPECT_EQ(SelectMomentUnits(5, true), 0) << "anything but 0 or 1 is emu";
  EXPECT_DOUBLE_EQ(MomentUnits.factor(), 1.0);
  // Four calls give four listener calls, including the one whose No answer left the file
  // unchanged.
  EXPECT_EQ(relabelled, 4);
  SetMomentUnitsListener({});
}

}  // namespace
