/*
 * Tests loading of data map files and reading of their channels. TDataMapTest writes map files to
 * a temporary folder and sets a slot's file and channel mask under DataMapLock, because DataMaps
 * is shared; Map copies a slot out under the same lock. Slots 0 and 1 take their file from UseMap,
 * and slot 2 takes it from the settings. TCanMapDataTest loads a three-channel map and supplies a
 * reader that records each call. That lets GetCanMapData be checked for which channels it reads,
 * how it formats them and how it holds off a failed channel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "calibration_fixture.h"
#include "common/clock.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TDataMapTest : public TCalibrationFixture {
 protected:
  std::string WriteMap(const std::string& name, const std::string& text) {
    const auto p = Dir.Path() / name;
    WriteWholeFile(p, text);
    return p.string();
  }
  // Mask bit 0 is channel 1; the default 0xFFFF enables channels 1 to 16.
  void UseMap(int32_t slot, const std::string& file, uint32_t mask = 0xFFFF) {
    std::lock_guard<std::mutex> guard(DataMapLock());
    DataMaps[slot].FileName = file;
    DataMaps[slot].ChannelMask = mask;
  }
  static TDataMap Map(int32_t slot) {
    std::lock_guard<std::mutex> guard(DataMapLock());
    return DataMaps[slot];
  }
};

TEST_F(TDataMapTest, ChannelLines) {
  // Keys are case-insensitive, spaces may surround = and commas, and numbers may be hex. A label
  // holding a comma is kept whole, wrapped in double quotes. CRLF endings, comments and
  // non-channel keys such as NOTE pass silently.
  UseMap(0, WriteMap("a.qmap",
                     "; drive and coil values\r\n"
                     "CHANNEL3=22,24576,1,U16,Drive\r\n"
                     "channel12 = 0x16, 0x6001, 0, flt, Coil temperature, K\r\n"
                     "Channel16=10,8192,2,hex\r\n"
                     "NOTE=not a channel\r\n"));
  EXPECT_EQ(LoadDataMapFile(0), 0);
  const TDataMap m = Map(0);
  EXPECT_TRUE(m.Loaded);
  EXPECT_TRUE(m.Usable);
  const auto& c3 = m.Channels[3];
  EXPECT_EQ(c3.Node, 22);
  EXPECT_EQ(c3.Index, 24576);
  EXPECT_EQ(c3.SubIndex, 1);
  EXPECT_EQ(c3.Type, kMapU16);
  EXPECT_EQ(c3.Label, "Drive");
  EXPECT_EQ(m.Channels[12].Node, 22);
  EXPECT_EQ(m.Channels[12].Index, 0x6001);
  EXPECT_EQ(m.Channels[12].Type, kMapFlt);
  EXPECT_EQ(m.Channels[12].Label, "\"Coil temperature, K\"");
  EXPECT_EQ(m.Channels[16].Type, kMapHex);
  EXPECT_EQ(m.Channels[16].Label, "");
  EXPECT_EQ(m.Channels[1].Node, 0);
  EXPECT_THAT(Warnings(), IsEmpty());
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(TDataMapTest, TypeNames) {
  const char* names[] = {"S8", "S16", "S32", "U8", "U16", "U32", "FLT", "DBL", "STR", "HEX"};
  // Type numbers run from 1 to 10 in this order. Names are case-insensitive, and an unknown or
  // empty name gives 0.
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(MapTypeNumber(names[i]), i + 1);
  EXPECT_EQ(MapTypeNumber("u16"), kMapU16);
  EXPECT_EQ(MapTypeNumber("U64"), 0);
  EXPECT_EQ(MapTypeNumber(""), 0);
}

TEST_F(TDataMapTest, InvalidLinesAreReportedAndLeftOut) {
  // Each line is bad for one reason: a channel outside 1 to 16 or not a number, a zero node or
  // index, a negative or 256 sub index, an unknown type, too few fields, index 70000, node 200, a
  // second CHANNEL2, or no = at all. The first CHANNEL2 is kept.
  const std::vector<std::string> bad = {
      "CHANNEL0=22,24576,1,U16,Zero",
      "CHANNEL17=22,24576,1,U16,High",
      "CHANNELx=22,24576,1,U16,Name",
      "CHANNEL4=0,24576,1,U16,No node",
      "CHANNEL5=22,0,1,U16,No index",
      "CHANNEL6=22,24576,-1,U16,Sub",
      "CHANNEL7=22,24576,1,U64,Type",
      "CHANNEL8=22,24576",
      "CHANNEL9=22,70000,1,U16,Index",
      "CHANNEL10=200,24576,1,U16,Node",
      "CHANNEL11=22,24576,256,U16,Sub",
      "CHANNEL2=22,24576,1,U8,Second",
      "CHANNEL12",
  };
  std::string text = "CHANNEL2=22,24576,1,U16,First\n";
  for (const auto& l : bad) text += l + "\n";
  const std::string file = WriteMap("bad.qmap", text);
  UseMap(0, file);
  // The call returns the number of invalid lines, logs each one as a warning and shows a single
  // box for the file.
  EXPECT_EQ(LoadDataMapFile(0), static_cast<int32_t>(bad.size()));
  std::vector<std::string> expected;
  for (const auto& l : bad) expected.push_back("QMAP entry invalid: " + l);
  EXPECT_EQ(Warnings(), expected);
  EXPECT_THAT(BoxTexts(), ElementsAre("QMAP file " + file + " has invalid QMAP entries, see log."));
  const TDataMap m = Map(0);
  EXPECT_EQ(m.Channels[2].Label, "First");
  for (int ch = 3; ch <= kMapChannels; ++ch) EXPECT_EQ(m.Channels[ch].Node, 0) << ch;

  // The sequence map goes on quietly with what is valid.
  Boxes.clear();
  // Loading the same file into slot 1 returns 0 and shows no box, and its one valid channel still
  // makes it usable.
  UseMap(1, file);
  EXPECT_EQ(LoadDataMapFile(1), 0);
  EXPECT_THAT(BoxTexts(), IsEmpty());
  EXPECT_TRUE(Map(1).Usable);
}

TEST_F(TDataMapTest, NothingToLoad) {
  // Slots outside 0 to 2 return -1, as do a slot without a file name, a missing file and an empty
  // file.
  EXPECT_EQ(LoadDataMapFile(-1), -1);
  EXPECT_EQ(LoadDataMapFile(3), -1);
  EXPECT_EQ(LoadDataMapFile(0), -1);  // no file name
  UseMap(0, (Dir.Path() / "missing.qmap").string());
  EXPECT_EQ(LoadDataMapFile(0), -1);
  UseMap(0, WriteMap("empty.qmap", ""));
  EXPECT_EQ(LoadDataMapFile(0), -1);
  EXPECT_FALSE(Map(0).Usable);
  // A map without a valid channel is loaded but not usable.
  UseMap(0, WriteMap("none.qmap", "; nothing\n"));
  EXPECT_EQ(LoadDataMapFile(0), 0);
  EXPECT_TRUE(Map(0).Loaded);
  EXPECT_FALSE(Map(0).Usable);
}

TEST_F(TDataMapTest, GlobalMapComesFromTheSettings) {
  // Slot 2 takes its file name and mask from gSettings when it is loaded.
  gSettings.DataMapFile = WriteMap("Global.QMAP", "CHANNEL1=22,24576,1,S32,Global\n");
  gSettings.DataMapChannelMask = 0x5;
  EXPECT_EQ(LoadDataMapFile(2), 0);
  const TDataMap m = Map(2);
  EXPECT_EQ(m.FileName, gSettings.DataMapFile);
  EXPECT_EQ(m.ChannelMask, 0x5u);
  EXPECT_EQ(m.Channels[1].Label, "Global");
}

TEST(MapValueTextTest, ByType) {
  // f32 and f64 return the raw bytes of a float or double as they lie in memory.
  auto f32 = [](float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
  };
  auto f64 = [](double d) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
  };
  struct TCase {
    int32_t Type;
    std::vector<uint8_t> Data;
    const char* Text;
  };
  // Integers are read little-endian from as many bytes as arrived: {0x00, 0x60} as U16 is 0x6000,
  // or 24576, and one byte for S16 gives 1. Three bytes for U32 or two for FLT give empty text,
  // and a DBL of four bytes is read as a float. STR stops at the first zero byte, and HEX gives
  // uppercase digits in single quotes. Type 0 and a 245-byte string give empty text.
  const std::vector<TCase> cases = {
      {kMapS8, {0xFF}, "-1"},
      {kMapS16, {0x00, 0x80}, "-32768"},
      {kMapS32, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
      {kMapS16, {0x01}, "1"},  // the received length decides
      {kMapU8, {0xFF}, "255"},
      {kMapU16, {0x00, 0x60}, "24576"},
      {kMapU32, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {kMapU32, {1, 2, 3}, ""},
      {kMapFlt, f32(1.5f), "1.5"},
      {kMapDbl, f64(0.1), "0.1"},
      {kMapDbl, f32(2.0f), "2"},
      {kMapFlt, {1, 2}, ""},
      {kMapStr, {'a', 'b', 0, 'c'}, "ab"},
      {kMapHex, {0x0A, 0xFF}, "'0AFF'"},
      {0, {1}, ""},
      {kMapStr, std::vector<uint8_t>(245, 'x'), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MapValueText(c.Type, c.Data), c.Text) << c.Type << " " << c.Data.size();
}

class TCanMapDataTest : public TDataMapTest {
 protected:
  void SetUp() override {
    TDataMapTest::SetUp();
    UseMap(0,
           WriteMap("m.qmap",
                    "CHANNEL1=22,24576,1,U16,A\nCHANNEL2=23,24577,0,S8,B\nCHANNEL4=24,24578,0,STR,C\n"),
           0x3);
    ASSERT_EQ(LoadDataMapFile(0), 0);
    // The reader fails with 5 for node 23 and otherwise returns the bytes 0x34, 0x12, which as U16
    // make 0x1234, or 4660. Each call is recorded as node*1000000 + index*10 + sub; node 22, index
    // 24576, sub 1 gives 22245761.
    Read = [this](int32_t node, int32_t index, int32_t sub, std::vector<uint8_t>& data) -> int32_t {
      Calls.push_back(node * 1000000 + index * 10 + sub);
      if (node == 23) return 5;
      data = {0x34, 0x12};
      return 0;
    };
  }
  void TearDown() override {
    // Real time is restored in case a test changed the scale.
    SetTimeScale(1);
    TDataMapTest::TearDown();
  }
  std::vector<int64_t> Calls;
  TMapChannelReader Read;
};

TEST_F(TCanMapDataTest, WantedChannelsAreReadByType) {
  std::array<std::string, kMapChannels> items;
  items.fill("old");
  // Mask 0x3 on the map keeps only channels 1 and 2, so channel 4 is skipped although the map has
  // it. Items of skipped or failed channels are cleared to empty text.
  EXPECT_EQ(GetCanMapData(0, 0xFFFF, items, Read), 0);
  EXPECT_EQ(items[0], "4660");
  EXPECT_EQ(items[1], "");  // failed read
  EXPECT_EQ(items[3], "");  // not in the map's mask
  EXPECT_EQ(items[2], "");
  EXPECT_THAT(Calls, ElementsAre(22000000 + 245760 + 1, 23000000 + 245770));

  // A first argument of -1 clears all items and returns 0, while 3 returns 1.
  EXPECT_EQ(GetCanMapData(-1, 0, items, Read), 0);
  for (const auto& s : items) EXPECT_EQ(s, "");
  EXPECT_EQ(GetCanMapData(3, 0, items, Read), 1);
}

TEST_F(TCanMapDataTest, FailedChannelIsHeldOffForTenSeconds) {
  std::array<std::string, kMapChannels> items;
  // The second call skips channel 2, which failed on the first call, so only three reads happen in
  // all. Once ten seconds of option time pass, both channels are read again, adding two calls.
  GetCanMapData(0, 0, items, Read);
  GetCanMapData(0, 0, items, Read);
  EXPECT_EQ(Calls.size(), 3u);  // channel 2 not read again
  SetTimeScale(1e6);            // ten seconds of option time pass in ten microseconds
  SleepMs(10001);
  SetTimeScale(1);
  GetCanMapData(0, 0, items, Read);
  EXPECT_EQ(Calls.size(), 5u);
}

TEST_F(TCanMapDataTest, SimulatedBusGivesChannelNumbers) {
  // With the bus simulated, the reader is never called, and each channel enabled by both masks
  // shows its own number.
  gOption.SimulationMask = kSimCan;
  std::array<std::string, kMapChannels> items;
  GetCanMapData(0, 0, items, Read);
  EXPECT_EQ(items[0], "1");
  EXPECT_EQ(items[1], "2");
  EXPECT_EQ(items[3], "");
  EXPECT_THAT(Calls, IsEmpty());
}

TEST_F(TCanMapDataTest, GlobalMapIsUsedWhateverGroupIsAsked) {
  gSettings.DataMapFile = WriteMap("g.qmap", "CHANNEL5=30,4096,0,U8,G\n");
  gSettings.DataMapChannelMask = 0x10;
  // With the global map available and loaded, slot 2's channels and mask are used instead of slot
  // 0's. So channel 5 (item 4) is read and channel 1 is not.
  gSettings.GlobalDataMapAvailable = true;
  ASSERT_EQ(LoadDataMapFile(2), 0);
  std::array<std::string, kMapChannels> items;
  GetCanMapData(0, 0, items, Read);
  EXPECT_EQ(items[4], "4660");
  EXPECT_EQ(items[0], "");
  EXPECT_THAT(Calls, ElementsAre(30000000 + 40960));
}

}  // namespace
