// A module node's life on the bus: NMT and guarding, emergencies and the stored-error list, the
// emergency descriptions, the calibration memory, the reset command, PDOs and injected faults.
#include <gtest/gtest.h>

#include <map>

#include "can/rig/measurement_module_node.h"
#include "can/rig/motor_node.h"
#include "can/rig/oven_node.h"
#include "can/rig/platform_controller_node.h"
#include "can/rig/temperature_module_node.h"
#include "node_client.h"

namespace {

// Dlc follows the number of bytes given, and rtr makes a remote request, the form node guarding
// uses.
TCanFrame Frame(uint32_t id, std::vector<uint8_t> data, bool rtr = false) {
  TCanFrame f;
  f.Id = id;
  f.Dlc = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), f.Data.begin());
  f.Rtr = rtr;
  return f;
}

// Only the first Dlc bytes, so bytes past the length never enter a comparison.
std::vector<uint8_t> Bytes(const TCanFrame& f) {
  return {f.Data.begin(), f.Data.begin() + f.Dlc};
}

}  // namespace

TEST(RigNode, BootUpNmtAndGuarding) {
  TRigMotor motor(10);
  TNodeClient client(motor);
  // The boot-up was emitted by PowerOn inside the client's constructor, so it is waiting in Sent.
  const TRigOutput boot = client.TakeSent();
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_EQ(boot[0].Frame.Id, 0x70Au);
  EXPECT_EQ(Bytes(boot[0].Frame), std::vector<uint8_t>{0});
  EXPECT_EQ(motor.NmtState(), TRigNmtState::PreOperational);

  struct TStep {
    uint8_t Command, Node;
    TRigNmtState Expected;
  };
  // Node 0 addresses every node, a command for node 11 leaves node 10 where it is, 0x02 stops it
  // and 0x80 returns it to pre-operational.
  const TStep steps[] = {{0x01, 10, TRigNmtState::Operational},
                         {0x02, 0, TRigNmtState::Stopped},
                         {0x01, 11, TRigNmtState::Stopped},
                         {0x80, 0, TRigNmtState::PreOperational},
                         {0x01, 0, TRigNmtState::Operational}};
  for (const TStep& s : steps) {
    client.Nmt(s.Command, s.Node);
    EXPECT_EQ(motor.NmtState(), s.Expected) << int{s.Command} << " to node " << int{s.Node};
  }
  // Guarding answers the state with a toggling top bit.
  const auto g1 = client.Send(Frame(0x70A, {}, true));
  const auto g2 = client.Send(Frame(0x70A, {}, true));
  ASSERT_EQ(g1.size(), 1u);
  ASSERT_EQ(g2.size(), 1u);
  EXPECT_EQ(g1[0].Frame.Data[0], 5);
  EXPECT_EQ(g2[0].Frame.Data[0], 0x85);

  client.Nmt(0x02, 10);
  // An expedited upload of 0x1008 sub 0; while stopped the node returns no frame at all.
  EXPECT_TRUE(client.Request({0x40, 0x08, 0x10, 0x00}).empty()) << "a stopped node serves no SDO";
  client.Nmt(0x81, 10);  // reset node
  EXPECT_EQ(motor.NmtState(), TRigNmtState::PreOperational);
  // The boot-up from the reset goes into Sent through Nmt, so the last frame there is its
  // identifier.
  EXPECT_EQ(client.TakeSent().back().Frame.Id, 0x70Au);
}

TEST(RigNode, EmergenciesAreSentAndStoredOldestFirst) {
  TRigMotor motor(10);
  TNodeClient client(motor);
  client.TakeSent();
  // DescriptionNumber turns a tag into the number that an emergency carries in byte 2; 0 would
  // mean the tag is not described.
  const uint8_t following = motor.DescriptionNumber("{8,1}");
  const uint8_t encoder = motor.DescriptionNumber("{8,0}");
  ASSERT_NE(following, 0);
  ASSERT_NE(encoder, 0);
  TRigOutput out;
  motor.RaiseEmergency(following, {0, 0x00, 0x00, 0x80, 0x3F}, out);
  motor.RaiseEmergency(encoder, {1, 2, 3, 4, 5}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Frame.Id, 0x8Au);
  // The emergency identifier is 0x80 plus the node id; bytes 0 and 1 are 0x00 0xFF, byte 2 the
  // description number, and the five given bytes fill bytes 3 to 7.
  EXPECT_EQ(Bytes(out[0].Frame), (std::vector<uint8_t>{0x00, 0xFF, following, 0, 0, 0, 0x80, 0x3F}));

  // 0x2003 counts the stored errors, and each upload of 0x2008 returns the oldest one and removes
  // it, so after two reads the count is 0 and a third read aborts with kNoData.
  EXPECT_EQ(ReadNumber(client, 0x2003, 0, TRigType::U8), 2.0);
  EXPECT_EQ(client.Upload(0x2008, 0).Data,
            (std::vector<uint8_t>{0x00, 0xFF, following, 0, 0, 0, 0x80, 0x3F}));
  EXPECT_EQ(client.Upload(0x2008, 0).Data, (std::vector<uint8_t>{0x00, 0xFF, encoder, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ReadNumber(client, 0x2003, 0, TRigType::U8), 0.0);
  EXPECT_EQ(client.Upload(0x2008, 0).Abort, rig_abort::kNoData);

  // A module keeps a bounded list: the oldest entries make room.
  for (size_t i = 0; i < TRigNode::kMaxStoredErrors + 5; ++i) {
    // The list is empty before this loop; byte 0 of the payload, i, appears as byte 3 of the
    // stored entry.
    motor.RaiseEmergency(encoder, {static_cast<uint8_t>(i), 0, 0, 0, 0}, out);
  }
  EXPECT_EQ(ReadNumber(client, 0x2003, 0, TRigType::U8), static_cast<double>(TRigNode::kMaxStoredErrors));
  // Five more than fit were raised, so entries 0 to 4 were dropped and the oldest left carries 5.
  EXPECT_EQ(client.Upload(0x2008, 0).Data[3], 5);
}

TEST(RigNode, EmergencyDescriptionsCarryTheTagsTheOptionLooksFor) {
  struct TCase {
    std::function<std::unique_ptr<TRigNode>()> Make;
    std::vector<std::string> Tags;
  };
  const TCase cases[] = {
      {[] { return std::make_unique<TRigMeasurementModule>(22, false); }, {"{14,0}", "{14,1}"}},
      {[] { return std::make_unique<TRigMeasurementModule>(29, true); }, {"{14,0}", "{14,1}"}},
      {[] { return std::make_unique<TRigMotor>(10); }, {"{8,0}", "{8,1}", "{7,20}", "{7,21}"}},
      {[] { return std::make_unique<TRigTemperatureModule>(3); }, {"{11,9}"}},
  };
  for (const TCase& c : cases) {
    auto node = c.Make();
    TNodeClient client(*node);
    // 0x2004 sub 0 holds the number of descriptions, and subs 1 up to that count hold their texts.
    const auto count = static_cast<uint8_t>(ReadNumber(client, 0x2004, 0, TRigType::U8));
    std::map<std::string, uint8_t> found;
    for (uint8_t k = 1; k <= count; ++k) {
      const std::string text = ReadText(client, 0x2004, k);
      for (const std::string& tag : c.Tags) {
        // A prefix test: the tag has to open the description text.
        if (text.rfind(tag, 0) == 0) found[tag] = k;
      }
    }
    for (const std::string& tag : c.Tags) {
      // found[tag] inserts 0 for a tag never seen, so a missing tag fails here and not through an
      // absent map entry.
      EXPECT_NE(found[tag], 0) << node->ModuleName() << " lacks " << tag;
      EXPECT_EQ(found[tag], node->DescriptionNumber(tag)) << "description numbers start at 1";
    }
    // Reading one past the last description must abort with kNoSubindex.
    EXPECT_EQ(client.Upload(0x2004, static_cast<uint8_t>(count + 1)).Abort, rig_abort::kNoSubindex);
  }
}

namespace {

// Reads a calibration memory as the option does: select, wait while busy, wait for ready, then walk
// the items. Returns "name=value" lines (values as the rig encodes them, decoded by type).
std::vector<std::string> ReadMemory(TNodeClient& c, uint8_t memory) {
  std::vector<std::string> lines;
  EXPECT_EQ(c.Download(0x2050, 2, {memory}), 0u);
  int busy = 0;
  while (c.Upload(0x2050, 1).Abort == rig_abort::kDeviceState) ++busy;
  EXPECT_GT(busy, 0) << "the module reports busy after a selection";
  EXPECT_EQ(c.Upload(0x2050, 3).Data, std::vector<uint8_t>{0});
  // Writing 0 0 to 0x2051 sub 1 starts the walk, 1 0 steps it, and the walk ends once that sub
  // reads back 255.
  EXPECT_EQ(c.Download(0x2051, 1, {0, 0}), 0u);
  // The guard stops after 200 items if the end marker never comes.
  for (int guard = 0; guard < 200; ++guard) {
    const std::string name = ReadText(c, 0x2051, 2);
    // The item's type code is also the 0x2052 sub that holds its value: codes 1 to 8 pick from
    // kTypes in order, so 7 is R32 with 4 bytes, and any other code is read as text.
    const auto type = static_cast<uint8_t>(ReadNumber(c, 0x2051, 3, TRigType::U8));
    const auto value = c.Upload(0x2052, type);
    EXPECT_EQ(value.Abort, 0u) << name;
    // 9 when the type is not 9 and 7 when it is, so the probe always uses another type's sub.
    const uint8_t wrong = type == 9 ? 7 : 9;
    EXPECT_EQ(c.Upload(0x2052, wrong).Abort, rig_abort::kNoSubindex) << "value read with another type";
    std::string text;
    static const TRigType kTypes[] = {TRigType::I8,  TRigType::I16, TRigType::I32, TRigType::U8,
                                      TRigType::U16, TRigType::U32, TRigType::R32, TRigType::R64};
    if (type >= 1 && type <= 8) {
      EXPECT_EQ(value.Data.size(), RigTypeSize(kTypes[type - 1])) << name;
      text = std::to_string(RigDecodeNumber(kTypes[type - 1], value.Data));
    } else {
      text.assign(value.Data.begin(), value.Data.end());
      text = text.substr(0, text.find('\0'));
    }
    lines.push_back(name + "=" + text);
    EXPECT_EQ(c.Download(0x2051, 1, {1, 0}), 0u);
    if (c.Upload(0x2051, 1).Data.at(0) == 255) break;
  }
  return lines;
}

bool HasKey(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& line : lines) {
    // Matching key followed by '=' keeps a key from also matching a longer key that starts with
    // it.
    if (line.rfind(key + "=", 0) == 0) return true;
  }
  return false;
}

}  // namespace

TEST(RigNode, CalibrationMemoryHoldsTheMakersItems) {
  struct TCase {
    std::function<std::unique_ptr<TRigNode>()> Make;
    std::vector<std::string> Keys;
  };
  const TCase cases[] = {
      {[] { return std::make_unique<TRigMeasurementModule>(22, false); },
       {"HEADER:SERIAL_NUMBER", "Calibration:MaxAmplitude", "Calibration:MinFrequency",
        "CALIBRATION:SYS_GAIN", "CALIBRATION:SYSTEM_ROLL", "CALIBRATION:SYS_DELAY_CH2",
        "CALIBRATION:MIN_ADC_SIGNAL", "Ch1Gain1Cal:DCGain", "Ch1Gain10Cal:Freq3dB", "Ch1Gain100Cal:QFact",
        "CurrentDriveCal:DCGain", "CurrentDriveCal:Freq3dB"}},
      {[] { return std::make_unique<TRigMotor>(10); },
       {"HEADER:DEVICE_NAME", "LIMITS:Z_MAX", "LIMITS:DZ_MIN", "SCAN:DCCYCLES", "TOUCHDOWN:CURRENT_MAX",
        "HOME:VELOCITY", "AMPLSERVO:MAXAMPL", "PID:KP", "PID:ILIMIT", "MM_ALARMS:ENCODERALARM"}},
      {[] { return std::make_unique<TRigOven>(12); }, {"HEADER:SERIAL_NUMBER", "CALIBRATION:CALIB_FREQ"}},
  };
  for (const TCase& c : cases) {
    auto node = c.Make();
    TNodeClient client(*node);
    const auto lines = ReadMemory(client, 1);
    for (const std::string& key : c.Keys) EXPECT_TRUE(HasKey(lines, key)) << node->ModuleName() << " " << key;
  }
  TRigMotor motor(10);
  TNodeClient client(motor);
  EXPECT_TRUE(HasKey(ReadMemory(client, 1), "LIMITS:Z_MAX"));
  // Only some memory numbers exist; selecting 7 aborts with kInvalidValue.
  EXPECT_EQ(client.Download(0x2050, 2, {7}), rig_abort::kInvalidValue) << "no memory 7";
}

TEST(RigNode, CalibrationMemoryRefusesItemsBeforeSelection) {
  TRigOven oven(12);
  TNodeClient client(oven);
  // Before a memory is selected, item reads and item steps are both refused with kDeviceState.
  EXPECT_EQ(client.Upload(0x2051, 2).Abort, rig_abort::kDeviceState);
  EXPECT_EQ(client.Download(0x2051, 1, {0, 0}), rig_abort::kDeviceState);
}

TEST(RigNode, ResetKeyRestartsTheModuleWithPowerOnValues) {
  TRigMotor motor(10);
  TNodeClient client(motor);
  client.Nmt(0x01, 0);
  client.TakeSent();
  // The configuration marker and the stored emergency below are the state the reset has to clear.
  ASSERT_EQ(client.Download(0x6005, 0, RigEncodeNumber(TRigType::U16, 24583)), 0u);
  TRigOutput out;
  motor.RaiseEmergency(1, {}, out);

  // An expedited 4-byte write to 0x5FFF sub 1; the payload bytes are the text in the comment.
  const TRigOutput answer = client.Request({0x23, 0xFF, 0x5F, 0x01, 0x6C, 0x6F, 0x61, 0x64});  // "load"
  ASSERT_EQ(answer.size(), 2u);
  // The confirmation and the boot-up come back in one output, confirmation first.
  EXPECT_EQ(answer[0].Frame.Id, 0x58Au) << "the write is confirmed first";
  EXPECT_EQ(answer[0].Frame.Data[0], 0x60);
  EXPECT_EQ(answer[1].Frame.Id, 0x70Au) << "then the module boots";
  EXPECT_EQ(motor.NmtState(), TRigNmtState::PreOperational);
  EXPECT_EQ(ReadNumber(client, 0x6005, 0, TRigType::U16), 0.0) << "configuration lost, as after a power cut";
  EXPECT_EQ(ReadNumber(client, 0x2003, 0, TRigType::U8), 0.0);
}

TEST(RigNode, TransmitPdosFollowTheirCommunicationObjects) {
  TRigMeasurementModule orvx(22, false);
  TNodeClient client(orvx);
  TRigOutput out;
  const std::vector<uint8_t> sample = {0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0, 0};
  // While pre-operational TransmitPdo sends nothing and returns false.
  EXPECT_FALSE(orvx.TransmitPdo(1, sample, out)) << "pre-operational: no PDOs";
  client.Nmt(0x01, 22);

  ASSERT_TRUE(orvx.TransmitPdo(1, sample, out));
  ASSERT_EQ(out.size(), 1u);
  // Transmit PDO n is sent on 0x180 + 0x100·(n − 1) plus the node id: 0x180 + 22 = 0x196, and PDO
  // 3 on 0x380 + 22 = 0x396.
  EXPECT_EQ(out[0].Frame.Id, 0x196u);
  EXPECT_EQ(Bytes(out[0].Frame), sample);
  out.clear();
  ASSERT_TRUE(orvx.TransmitPdo(3, sample, out));
  EXPECT_EQ(out.at(0).Frame.Id, 0x396u);
  out.clear();

  // Transmission type 0 (synchronous, acyclic): held until the next SYNC.
  ASSERT_EQ(client.Download(0x1801, 2, {0}), 0u);
  ASSERT_TRUE(orvx.TransmitPdo(2, sample, out));
  EXPECT_TRUE(out.empty());
  // 0x080 is SYNC; the held PDO goes out once in answer to it and is then gone.
  const TRigOutput synced = client.Send(Frame(0x080, {}));
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].Frame.Id, 0x296u);
  EXPECT_TRUE(client.Send(Frame(0x080, {})).empty()) << "sent once";

  // A COB-ID with bit 31 set switches the PDO off.
  ASSERT_EQ(client.Download(0x1800, 1, RigEncodeNumber(TRigType::U32, 0x80000196U)), 0u);
  EXPECT_FALSE(orvx.TransmitPdo(1, sample, out));

  // The receive PDO listens where the option points it (0x186).
  ASSERT_EQ(client.Download(0x1400, 1, RigEncodeNumber(TRigType::U32, 0x186)), 0u);
  client.Send(Frame(0x216, {9, 9}));
  EXPECT_TRUE(orvx.LastReceivedPdo(1).empty()) << "the old identifier no longer counts";
  client.Send(Frame(0x186, {1, 2, 3}));
  EXPECT_EQ(orvx.LastReceivedPdo(1), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(RigNode, InjectedFaults) {
  TRigTemperatureModule tcm(3);
  TNodeClient client(tcm);
  // An abort can be set per object, and index and sub −1 set one for every object; the object's
  // own entry takes priority.
  tcm.InjectAbort(0x6055, 1, 0x08000020);
  EXPECT_EQ(client.Upload(0x6055, 1).Abort, 0x08000020u);
  EXPECT_EQ(client.Upload(0x1008, 0).Abort, 0u) << "other objects still answer";
  tcm.InjectAbort(-1, -1, rig_abort::kGeneral);
  EXPECT_EQ(client.Upload(0x1008, 0).Abort, rig_abort::kGeneral);
  EXPECT_EQ(client.Upload(0x6055, 1).Abort, 0x08000020u) << "the object's own entry wins";
  tcm.ClearFaults();
  EXPECT_EQ(ReadNumber(client, 0x6055, 1, TRigType::U32), TRigTemperatureModule::kPowerOnTimeout);

  // The answer still comes back at once; the delay travels in the emitted frame's DelayMs.
  tcm.SetResponseDelay(250);
  const TRigOutput delayed = client.Request({0x40, 0x55, 0x60, 0x01});
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].DelayMs, 250.0);

  // A silent node answers no SDO, sends no boot-up after a reset and raises no emergency.
  tcm.SetSilent(true);
  client.TakeSent();
  EXPECT_TRUE(client.Request({0x40, 0x55, 0x60, 0x01}).empty());
  client.Nmt(0x81, 0);
  EXPECT_TRUE(client.TakeSent().empty()) << "a silent node does not even boot";
  TRigOutput out;
  tcm.RaiseEmergency(1, {}, out);
  EXPECT_TRUE(out.empty());
}
