/*
 * Tests the two lists a module loads over SDO. LoadEmcyDescription reads a count at 0x2004 sub 0
 * and then each description at sub 1..count. LoadSromData writes a memory number to 0x2050 sub 2
 * and waits out busy answers. It then waits for 0x2050 sub 3 to answer 0. For each item it writes
 * the item number to 0x2051 and reads the name, the type, the value at 0x2052 under the type's
 * sub-index, and an end flag. The fixture sets OnlineState 1 and opens the bus in SetUp, and the
 * tests script the recording library's answers for node 22.
 */
#include <bit>
#include <cstring>

#include "bus_fixture.h"

namespace {

class ModuleListsTest : public TBusFixture {
 protected:
  TTestModule Module;

  void SetUp() override {
    TBusFixture::SetUp();
    gOption.OnlineState = 1;  // module initialisation runs while the option is initialising
    OpenBus();
  }

  // Text ends with a zero byte, as the module's text answers do.
  static std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
  }

  // A memory that is ready at once and holds `items` as (name, type, value bytes).
  struct TItem {
    std::string Name;
    uint8_t Type;
    std::vector<uint8_t> Value;
  };
  // The memory answers ready at once. Each item then scripts its four reads in the order the
  // loader asks for them, and the end flag is 255 only on the last item.
  void ScriptMemory(const std::vector<TItem>& items) {
    Lib.SetObject(22, 0x2050, 3, {0});
    for (size_t i = 0; i < items.size(); ++i) {
      Lib.ScriptSdoRead(22, 0x2051, 2, {VX_OK, Text(items[i].Name), 0});
      Lib.ScriptSdoRead(22, 0x2051, 3, {VX_OK, {items[i].Type}, 0});
      Lib.ScriptSdoRead(22, 0x2052, items[i].Type, {VX_OK, items[i].Value, 0});
      Lib.ScriptSdoRead(22, 0x2051, 1, {VX_OK, {static_cast<uint8_t>(i + 1 == items.size() ? 255 : 0)}, 0});
    }
  }
};

// Surrounding spaces are trimmed. An unreadable or empty text becomes the "{0,0}" placeholder, and
// slot 0 stays empty so numbers start at 1.
TEST_F(ModuleListsTest, DescriptionsAreNumberedFromOneWithPlaceholdersForUnreadableEntries) {
  Lib.SetObject(22, 0x2004, 0, {4});
  Lib.SetObject(22, 0x2004, 1, Text("  {8,0} encoder  "));
  Lib.ScriptSdoRead(22, 0x2004, 2, {VX_ERR_SDO_ABORT, {}, 0x06020000});
  Lib.SetObject(22, 0x2004, 3, Text("{8,1} following error %d"));
  Lib.SetObject(22, 0x2004, 4, {});
  EXPECT_EQ(Module.LoadEmcyDescription(22, Module.EmergencyDescription), 0);
  const std::vector<std::string> expected = {"", "{8,0} encoder", "{0,0} No description available",
                                             "{8,1} following error %d", "{0,0} No description available"};
  EXPECT_EQ(Module.EmergencyDescription, expected);
  // FindEmcyDescription gives the number of the first entry for that code, or 0 when there is
  // none. "{0,0}" therefore finds slot 2, the first placeholder.
  EXPECT_EQ(Module.FindEmcyDescription("{8,1}"), 3);
  EXPECT_EQ(Module.FindEmcyDescription("{8,0}"), 1);
  EXPECT_EQ(Module.FindEmcyDescription("{0,0}"), 2);
  EXPECT_EQ(Module.FindEmcyDescription("{14,0}"), 0);

  // A failed count read leaves only the empty slot 0, yet the call returns 0.
  Lib.ScriptSdoRead(22, 0x2004, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  EXPECT_EQ(Module.LoadEmcyDescription(22, Module.EmergencyDescription), 0)
      << "a failed count still returns 0";
  EXPECT_EQ(Module.EmergencyDescription.size(), 1u);
}

TEST_F(ModuleListsTest, CalibrationMemoryGivesNameValueLinesForEveryType) {
  Lib.ScriptSdoWrite(22, 0x2050, 2, VX_BUSY, 0x08000022);  // the module first says busy ...
  Lib.ScriptSdoRead(22, 0x2050, 1, {VX_BUSY, {}, 0x08000022});
  Lib.ScriptSdoRead(22, 0x2050, 1, {VX_OK, {0}, 0});  // ... then takes the memory number
  Lib.ScriptSdoRead(22, 0x2050, 3, {VX_OK, {1}, 0});  // not ready yet
  const std::vector<uint8_t> real64 = [] {
    std::vector<uint8_t> v(8);
    const uint64_t bits = std::bit_cast<uint64_t>(-2.5e-7);
    for (int i = 0; i < 8; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    return v;
  }();
  // Types 1..3 are signed and 4..6 unsigned integers of 8, 16 and 32 bits. Type 7 is a 32-bit
  // real, 8 a 64-bit real, 9 text up to its zero byte and 10 raw bytes. For example, 0x18,0xFC is
  // 0xFC18, which gives -1000 signed and 64536 unsigned.
  ScriptMemory({
      {"S8", 1, {0xFE}},
      {" S16 ", 2, {0x18, 0xFC}},
      {"S32", 3, U32Bytes(0xFFFFFFFF)},
      {"U8", 4, {0xFE}},
      {"U16", 5, {0x18, 0xFC}},
      {"U32", 6, U32Bytes(0xFFFFFFFF)},
      {"R32", 7, U32Bytes(std::bit_cast<uint32_t>(0.1f))},
      {"R64", 8, real64},
      {"TEXT", 9, {'a', 'b', 0, 'c'}},
      {"RAW", 10, {'x', 'y'}},
  });
  // The stale line must be replaced, not added to.
  std::vector<std::string> lines = {"stale"};
  EXPECT_EQ(Module.LoadSromData(22, 3, lines), 0);
  // Names lose their spaces, and R32 prints as 0.1 rather than the float's full digits. R64 uses E
  // notation.
  const std::vector<std::string> expected = {"S8=-2",     "S16=-1000",      "S32=-1",  "U8=254",
                                             "U16=64536", "U32=4294967295", "R32=0.1", "R64=-2.5E-7",
                                             "TEXT=ab",   "RAW=xy"};
  EXPECT_EQ(lines, expected);
  const auto writes = Lib.CallsOf("VX_WriteSDO");
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0].Data, (std::vector<uint8_t>{3})) << "the memory number, one byte";
  EXPECT_EQ(writes[1].Args[3], 0x2051);
  // The item number is written as two bytes, little-endian.
  EXPECT_EQ(writes[1].Data, (std::vector<uint8_t>{0, 0})) << "first item, two bytes";
  EXPECT_EQ(writes.back().Data, (std::vector<uint8_t>{1, 0})) << "next item";
}

TEST_F(ModuleListsTest, CalibrationMemoryFailuresEndTheLoadWithinItsBounds) {
  struct TCase {
    const char* What;
    std::function<void(TRecordingCanLibrary&)> Script;
    int32_t Status;
  };
  // The expected status is either the library's own (busy, refused write, timeout) or 1 for a
  // memory never ready, an empty ready answer, type 11, a value shorter than its type or a list
  // whose end flag never comes.
  const TCase cases[] = {
      {"busy for ever",
       [](TRecordingCanLibrary& l) {
         l.ScriptSdoWrite(22, 0x2050, 2, VX_BUSY, 0);
         l.SetDefaultStatus("VX_ReadSDO", VX_BUSY);
       },
       VX_BUSY},
      {"never ready", [](TRecordingCanLibrary& l) { l.SetObject(22, 0x2050, 3, {1}); }, 1},
      {"ready answer empty", [](TRecordingCanLibrary& l) { l.SetObject(22, 0x2050, 3, {}); }, 1},
      {"memory number refused",
       [](TRecordingCanLibrary& l) { l.ScriptSdoWrite(22, 0x2050, 2, 7, 0x06090011); }, 7},
      {"unknown item type",
       [](TRecordingCanLibrary& l) {
         l.SetObject(22, 0x2050, 3, {0});
         l.SetObject(22, 0x2051, 2, {'n', 0});
         l.SetObject(22, 0x2051, 3, {11});
       },
       1},
      {"value shorter than its type",
       [](TRecordingCanLibrary& l) {
         l.SetObject(22, 0x2050, 3, {0});
         l.SetObject(22, 0x2051, 2, {'n', 0});
         l.SetObject(22, 0x2051, 3, {6});
         l.SetObject(22, 0x2052, 6, {1, 2, 3});
       },
       1},
      {"name unreadable",
       [](TRecordingCanLibrary& l) {
         l.SetObject(22, 0x2050, 3, {0});
         l.ScriptSdoRead(22, 0x2051, 2, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
       },
       VX_ERR_SDO_TIMEOUT},
      {"list without end",
       [](TRecordingCanLibrary& l) {
         l.SetObject(22, 0x2050, 3, {0});
         l.SetObject(22, 0x2051, 2, {'n', 0});
         l.SetObject(22, 0x2051, 3, {4});
         l.SetObject(22, 0x2052, 4, {1});
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TRecordingCanLibrary lib;
    // Each case gets a fresh recording library, and the bus is freed and reopened so that InitComm
    // binds it.
    SetCanLibrary(&lib);
    gBus.Can->Free();
    ASSERT_EQ(gBus.Can->InitComm(), 0);
    c.Script(lib);
    std::vector<std::string> lines;
    EXPECT_EQ(Module.LoadSromData(22, 1, lines), c.Status);
    // Even the list without an end flag stops within kSromMaxItems lines.
    EXPECT_LE(lines.size(), static_cast<size_t>(kSromMaxItems));
    gBus.Can->Free();
  }
  // The fixture's library is put back and the bus reopened for TearDown.
  SetCanLibrary(&Lib);
  ASSERT_EQ(gBus.Can->InitComm(), 0);
}

}  // namespace
