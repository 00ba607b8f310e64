// Fault commands given to the rig as text (what a process that only loads the CAN library can do).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "can/channel/virtual_bus.h"
#include "can/rig/in_process_rig.h"
#include "can/rig/rig_control.h"

namespace {

TEST(RigCommands, ParseWellFormedAndRefuseTheRest) {
  std::vector<TRigCommand> cmds;
  std::string error;
  ASSERT_TRUE(ParseRigCommands(
      "3 silent; 3 emergency {11,9}\n3 abort 0x6055 -1 0x06010002;3 delay 2.5;3 clear", cmds, error))
      << error;
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].Kind, TRigCommand::TKind::Silent);
  EXPECT_EQ(cmds[1].Kind, TRigCommand::TKind::Emergency);
  EXPECT_EQ(cmds[1].Tag, "{11,9}");
  EXPECT_EQ(cmds[2].Kind, TRigCommand::TKind::Abort);
  EXPECT_EQ(cmds[2].Index, 0x6055);
  EXPECT_EQ(cmds[2].Sub, -1);
  EXPECT_EQ(cmds[2].Code, 0x06010002u);
  EXPECT_EQ(cmds[3].Ms, 2.5);
  EXPECT_EQ(cmds[4].Kind, TRigCommand::TKind::Clear);
  EXPECT_EQ(cmds[4].Node, 3);

  for (const char* bad :
       {"3 explode", "0 silent", "128 silent", "x silent", "3 silent now", "3 emergency", "3 abort 0x6055 1",
        "3 abort 0x10000 1 5", "3 abort 0x6055 1 0", "3 delay -1", "3 silent; 3 bogus"}) {
    cmds.clear();
    EXPECT_FALSE(ParseRigCommands(bad, cmds, error)) << bad;
    EXPECT_TRUE(cmds.empty()) << bad << ": nothing is half taken";
  }
}

// SDO upload of 0x6055/1 from node 3; the node's answer, or nothing.
bool AskTimeout(ICanChannel& port, TCanFrame& answer) {
  TCanFrame request;
  request.Id = 0x603;
  request.Dlc = 8;
  request.Data = {0x40, 0x55, 0x60, 0x01, 0, 0, 0, 0};
  if (!port.Send(request)) return false;
  TCanFrame frame;
  // Bounded far above the rig's answer time; a silent node simply runs it out.
  while (port.Receive(frame, 1500) == 1)
    if (frame.Id == 0x583) {
      answer = frame;
      return true;
    }
  return false;
}

uint32_t AbortCode(const TCanFrame& f) {
  return f.Data[4] | (f.Data[5] << 8) | (f.Data[6] << 16) | (static_cast<uint32_t>(f.Data[7]) << 24);
}

// Commands given before the in-process rig starts are applied when it starts; later ones at once.
TEST(RigCommands, InProcessRigTakesCommandsBeforeAndAfterItStarts) {
  std::string error;
  EXPECT_FALSE(ControlInProcessRig("3 bogus", error));
  ASSERT_TRUE(ControlInProcessRig("3 abort 0x6055 1 0x06010002", error)) << error;
  const std::string bus = "rig-control-bus";
  auto port = TVirtualBus::Named(bus)->OpenPort();
  ASSERT_TRUE(StartInProcessRig(bus));
  TCanFrame answer;
  ASSERT_TRUE(AskTimeout(*port, answer));
  EXPECT_EQ(answer.Data[0], 0x80);
  EXPECT_EQ(AbortCode(answer), 0x06010002u);

  ASSERT_TRUE(ControlInProcessRig("3 silent", error)) << error;
  EXPECT_FALSE(AskTimeout(*port, answer)) << "a silent node answers nothing";
  EXPECT_FALSE(ControlInProcessRig("99 silent", error)) << "no such node on the rig";

  ASSERT_TRUE(ControlInProcessRig("3 clear", error)) << error;
  ASSERT_TRUE(AskTimeout(*port, answer));
  EXPECT_EQ(answer.Data[0] & 0xE0, 0x40) << "an orderly upload answer";
  StopInProcessRig();
}

}  // namespace

namespace {

// The sample in the module's coils and the conditions it sees, through the same text.
TEST(RigCommands, SampleAndConditionsReachTheInProcessRigsModule) {
  std::vector<TRigCommand> cmds;
  std::string error;
  ASSERT_TRUE(ParseRigCommands("sample paramagnet C=1e-4 theta=0; conditions -500 25", cmds, error)) << error;
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].Kind, TRigCommand::TKind::Sample);
  EXPECT_EQ(cmds[1].Kind, TRigCommand::TKind::Conditions);
  EXPECT_EQ(cmds[1].Field, -500);
  EXPECT_EQ(cmds[1].Temperature, 25);
  EXPECT_FALSE(ParseRigCommands("sample paramagnet C=1e-4 Hc=3", cmds, error));
  EXPECT_NE(error.find("Hc=3"), std::string::npos) << "the unknown word is named: " << error;
  for (const char* bad : {"conditions 10", "conditions 10 -1", "conditions x 10", "sample"})
    EXPECT_FALSE(ParseRigCommands(bad, cmds, error)) << bad;

  const std::string bus = "rig-sample-bus";
  auto port = TVirtualBus::Named(bus)->OpenPort();
  ASSERT_TRUE(ControlInProcessRig("sample paramagnet C=1e-4 theta=0;conditions -500 25", error)) << error;
  ASSERT_TRUE(StartInProcessRig(bus));
  // m = C H / T = 1e-4 x -500 / 25; chi' = C / T.
  EXPECT_EQ(InProcessRigSample(),
            "paramagnet C=1e-04 theta=0 background=0 noise=0; H = -500 Oe, T = 25 K; m = -0.002 emu; "
            "chi' = 4e-06 emu/Oe, chi'' = 0 emu/Oe at 1000 Hz");
  ASSERT_TRUE(ControlInProcessRig("sample superconductor V=1 Tc=9 width=0.1; conditions 10 2", error))
      << error;
  EXPECT_NE(InProcessRigSample().find("m = -0.795775 emu"), std::string::npos) << InProcessRigSample();
  StopInProcessRig();
  EXPECT_EQ(InProcessRigSample(), "");
}

}  // namespace
