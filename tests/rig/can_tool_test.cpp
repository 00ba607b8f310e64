// The orvx-can commands against the rig on the in-process virtual bus, and the tool's value and
// frame formats.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "can/channel/virtual_bus.h"
#include "can/rig/rig.h"
#include "can_tool.h"
#include "can_values.h"

namespace {

// Each test gets its own virtual bus with a fresh rig. Run replaces the placeholder "BUS" with
// that bus name and returns the tool's exit status and both output streams.
class CanTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static counter gives each test a distinct bus name ("virtual:tool-1", "virtual:tool-2",
    // ...). Frames from one test's rig therefore never reach another test in the same process.
    static std::atomic<int> counter{0};
    Bus = "virtual:tool-" + std::to_string(++counter);
    // substr(8) drops the eight-character "virtual:" prefix, leaving the name that
    // TVirtualBus::Named takes.
    ASSERT_TRUE(Rig.Start(TVirtualBus::Named(Bus.substr(8))->OpenPort()));
  }

  struct TResult {
    int Status;
    std::string Out, Err;
  };
  // waitForStop is passed to the tool inside TCanToolIo. Only the rig command test supplies one.
  TResult Run(std::vector<std::string> args, std::function<bool(double)> waitForStop = {}) {
    for (auto& a : args) {
      if (a == "BUS") a = Bus;
    }
    std::ostringstream out, err;
    TCanToolIo io{out, err, std::move(waitForStop)};
    const int status = RunCanTool(args, io);
    return {status, out.str(), err.str()};
  }

  std::string Bus;
  TRig Rig;
};

}  // namespace

// Each case may write an object and then read it back in a separate tool run, so the read shows
// what the rig stored. Unsigned values print in decimal followed by hex, while signed and real
// values print in decimal only. The index is accepted with or without "0x" and in either letter
// case.
TEST_F(CanTool, ReadsAndWritesTypedObjects) {
  struct TCase {
    std::vector<std::string> Write;  // empty: read only
    std::vector<std::string> Read;
    std::string Shown;
  };
  const TCase cases[] = {
      {{}, {"read", "BUS", "10", "1008", "0", "string"}, "Veltrane Motor Module\n"},
      {{}, {"read", "BUS", "22", "0x6040", "2", "r32"}, "25\n"},
      {{"write", "BUS", "10", "6005", "0", "u16", "24583"},
       {"read", "BUS", "10", "6005", "0", "u16"},
       "24583 (0x6007)\n"},
      {{"write", "BUS", "22", "6a00", "3", "i16", "-50"}, {"read", "BUS", "22", "6A00", "3", "i16"}, "-50\n"},
      {{"write", "BUS", "3", "6055", "1", "u32", "0x2710"},
       {"read", "BUS", "3", "6055", "1", "i32"},
       "10000\n"},
      {{"write", "BUS", "22", "6000", "1", "r32", "0.25"},
       {"read", "BUS", "22", "6000", "1", "r32"},
       "0.25\n"},
      {{"write", "BUS", "22", "6800", "5", "domain", "50 54 31 30 30 00 00 00 00 00 00 00 00 00 00 ff"},
       {"read", "BUS", "22", "6800", "5", "domain"},
       "50 54 31 30 30 00 00 00 00 00 00 00 00 00 00 ff\n"},
      {{"write", "BUS", "2", "6025", "1", "string", "coil 3"},
       {"read", "BUS", "2", "6025", "1", "string"},
       "coil 3\n"},
  };
  for (const TCase& c : cases) {
    if (!c.Write.empty()) {
      const TResult w = Run(c.Write);
      EXPECT_EQ(w.Status, kToolOk) << w.Err;
    }
    const TResult r = Run(c.Read);
    EXPECT_EQ(r.Status, kToolOk) << r.Err;
    EXPECT_EQ(r.Out, c.Shown);
  }
}

TEST_F(CanTool, FailuresSayWhatWentWrongAndExitNonZero) {
  // Node 12 is silenced so the read case that uses --timeout 100 gets no answer.
  ASSERT_TRUE(Rig.SetSilent(12, true));
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string ErrorPart;
  };
  // kToolFailed marks a bus, device or object error. kToolUsage marks a command line refused
  // before anything is sent. The error text only has to contain ErrorPart.
  const TCase cases[] = {
      {{"read", "BUS", "22", "1234", "0", "u8"}, kToolFailed, "0x06020000 (object does not exist"},
      {{"read", "BUS", "22", "6000", "5", "u8"}, kToolFailed, "answered 2 byte(s) where u8 has 1"},
      {{"write", "BUS", "22", "2003", "0", "u8", "1"}, kToolFailed, "attempt to write a read-only object"},
      {{"read", "BUS", "12", "1008", "0", "string", "--timeout", "100"}, kToolFailed, "0x05040000"},
      {{"write", "BUS", "22", "6000", "6", "u8", "300"}, kToolUsage, "\"300\" is not a u8 (0..255)"},
      {{"write", "BUS", "22", "6000", "6", "i8", "x"}, kToolUsage, "is not an i8 (-128..127)"},
      {{"write", "BUS", "22", "6800", "5", "domain", "0"}, kToolUsage, "odd number of hex digits"},
      {{"read", "BUS", "128", "1008", "0", "string"}, kToolUsage, "node \"128\" is not 1..127"},
      {{"read", "BUS", "22", "1008", "0", "float"}, kToolUsage, "type \"float\""},
      {{"read", "BUS", "22", "1008"}, kToolUsage, "read takes"},
      {{"nmt", "BUS", "go", "all"}, kToolUsage, "NMT command \"go\""},
      {{"blink", "BUS"}, kToolUsage, "unknown command \"blink\""},
      {{"read", "nowhere:x", "22", "1008", "0", "string"}, kToolFailed, "cannot open nowhere:x"},
      {{"search", "BUS", "40-50", "--timeout", "100"}, kToolFailed, "no node answered"},
      {{}, kToolUsage, "usage:"},
      // The command line itself: a negative number is a value, not an option; options name what they
      // take.
      {{"write", "BUS", "22", "6000", "6", "u8", "-1"}, kToolUsage, "\"-1\" is not a u8 (0..255)"},
      {{"search", "BUS", "--timeout", "0"},
       kToolUsage,
       "--timeout needs a whole number from 1 to 100000000, not \"0\""},
      {{"dump", "BUS", "--count", "1e9"},
       kToolUsage,
       "--count needs a whole number from 1 to 100000000, not \"1e9\""},
      {{"dump", "BUS", "--count"}, kToolUsage, "--count"},
      {{"dump", "BUS", "--bogus"}, kToolUsage, "--bogus"},
  };
  for (const TCase& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(c.ErrorPart), std::string::npos) << r.Err;
  }
  const TResult version = Run({"--version"});
  EXPECT_EQ(version.Status, kToolOk);
  // rfind with start 0 returns 0 only if Out begins with "orvx-can ".
  EXPECT_EQ(version.Out.rfind("orvx-can ", 0), 0u) << version.Out;
  const TResult help = Run({"--help"});
  EXPECT_EQ(help.Status, kToolOk);
  EXPECT_NE(help.Out.find("orvx-can search <bus>"), std::string::npos);
}

TEST_F(CanTool, SearchListsTheNodesWithTheirNames) {
  // The search listens for its whole window, so the window is what the test costs; five seconds leave
  // a loaded machine ample room to answer.
  const TResult r = Run({"search", "BUS", "--timeout", "5000"});
  EXPECT_EQ(r.Status, kToolOk) << r.Err;
  // Nodes are listed in increasing number order, each as the number, two spaces, then the name.
  EXPECT_EQ(r.Out,
            "node 2  Veltrane Calvon Controller\n"
            "node 3  Veltrane Temperature Module\n"
            "node 10  Veltrane Motor Module\n"
            "node 12  Veltrane Oven Module\n"  // sent as 16-bit characters
            "node 22  Veltrane ORVX II Module\n");
}

TEST_F(CanTool, NmtCommandsReachTheNodes) {
  // The helper reads a node's NMT state inside Rig.WithNode. A default-constructed state is
  // returned if the callback never runs.
  const auto state = [&](uint8_t node) {
    TRigNmtState s{};
    Rig.WithNode(node, [&](TRigNode& n, TRigOutput&) { s = n.NmtState(); });
    return s;
  };
  ASSERT_EQ(Run({"nmt", "BUS", "start", "all"}).Status, kToolOk);
  ASSERT_EQ(Run({"nmt", "BUS", "stop", "10"}).Status, kToolOk);
  // The frames are on the bus; a read answered by node 22 shows the rig has taken them.
  ASSERT_EQ(Run({"read", "BUS", "22", "1000", "0", "u32"}).Status, kToolOk);
  // "start all" made every node operational, and the later "stop 10" changed node 10 alone. Both
  // expectations depend on that order.
  EXPECT_EQ(state(22), TRigNmtState::Operational);
  EXPECT_EQ(state(10), TRigNmtState::Stopped);
}

// The dump runs on its own thread because it blocks until it has seen --count frames or --seconds
// have passed.
TEST_F(CanTool, DumpPrintsFramesAsCandumpDoes) {
  TResult dumped;
  std::atomic<bool> done{false};
  std::thread dumper([&] {
    dumped = Run({"dump", "BUS", "--count", "2", "--seconds", "120"});
    done = true;
  });
  // The dump's port opens inside the thread: repeat the frame until the dump has seen two (bounded
  // far above what a loaded machine needs; the dump's own bound is longer still).
  auto port = TVirtualBus::Named(Bus.substr(8))->OpenPort();
  TCanFrame a;
  a.Id = 0x123;
  a.Dlc = 2;
  a.Data = {0x11, 0x22};
  // Each pass sends the frame and then receives with 20 as the timeout, which paces the loop.
  // Sending stops once the dumper sets the atomic done flag, and 3000 passes bound the wait.
  for (int i = 0; i < 3000 && !done; ++i) {
    port->Send(a);
    TCanFrame ignored;
    port->Receive(ignored, 20);
  }
  dumper.join();
  EXPECT_EQ(dumped.Status, kToolOk) << dumped.Err;
  // Each expected line has the bus name, a three-hex-digit id, the length in brackets and the data
  // bytes in uppercase hex.
  const std::string line = "  " + Bus.substr(8) + "  123   [2]  11 22\n";
  EXPECT_EQ(dumped.Out, line + line);
}

// Standard ids are padded to three hex digits and extended ids to eight. A remote request prints
// "remote request" in place of data, and length 0 prints nothing after "[0]".
TEST(CanToolFormats, CandumpLines) {
  const uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3};
  EXPECT_EQ(CandumpLine("vcan0", 0x123, false, false, false, 4, data), "  vcan0  123   [4]  DE AD BE EF");
  EXPECT_EQ(CandumpLine("vcan0", 0x12345678, true, false, false, 1, data), "  vcan0  12345678   [1]  DE");
  EXPECT_EQ(CandumpLine("vcan0", 0x70A, false, true, false, 0, data), "  vcan0  70A   [0]  remote request");
  EXPECT_EQ(CandumpLine("can1", 0x000, false, false, false, 0, data), "  can1  000   [0]");
}

// Integers and r32 values are encoded little-endian. Unsigned values show decimal with lowercase
// hex. Domain text accepts ':' and ',' as separators and is shown as lowercase bytes separated by
// spaces.
TEST(CanToolFormats, ValuesEncodeAndShowLittleEndian) {
  struct TCase {
    TValueType Type;
    std::string Text;
    std::vector<uint8_t> Bytes;
    std::string Shown;
  };
  const TCase cases[] = {
      {TValueType::U8, "255", {0xFF}, "255 (0xff)"},
      {TValueType::U16, "0x1234", {0x34, 0x12}, "4660 (0x1234)"},
      {TValueType::U32, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295 (0xffffffff)"},
      {TValueType::I8, "-128", {0x80}, "-128"},
      {TValueType::I16, "-2", {0xFE, 0xFF}, "-2"},
      {TValueType::I32, "-2147483648", {0, 0, 0, 0x80}, "-2147483648"},
      {TValueType::R32, "1.5", {0, 0, 0xC0, 0x3F}, "1.5"},
      {TValueType::String, "ab", {'a', 'b'}, "ab"},
      {TValueType::Domain, "0a:0B,ff", {0x0A, 0x0B, 0xFF}, "0a 0b ff"},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error, shown;
    ASSERT_TRUE(EncodeValue(c.Type, c.Text, bytes, &error)) << error;
    EXPECT_EQ(bytes, c.Bytes) << c.Text;
    ASSERT_TRUE(FormatValue(c.Type, bytes, shown, &error)) << error;
    EXPECT_EQ(shown, c.Shown);
  }
  std::vector<uint8_t> bytes;
  // Each of these must be refused: an out-of-range value, a negative unsigned value, a comma as
  // decimal mark, empty text, a non-hex digit, and "0x" with no digits.
  for (const auto& [type, text] :
       std::vector<std::pair<TValueType, std::string>>{{TValueType::U8, "256"},
                                                       {TValueType::U16, "-1"},
                                                       {TValueType::I8, "128"},
                                                       {TValueType::I32, "2147483648"},
                                                       {TValueType::R32, "1,5"},
                                                       {TValueType::R32, ""},
                                                       {TValueType::Domain, "0g"},
                                                       {TValueType::U32, "0x"}}) {
    EXPECT_FALSE(EncodeValue(type, text, bytes, nullptr)) << text;
  }
  std::string shown;
  // Control bytes and the backslash are shown as \xNN, and the first zero ends the text, so the
  // trailing 'x' is dropped.
  EXPECT_EQ((FormatValue(TValueType::String, {'o', 'k', 0x01, '\\', 0, 'x'}, shown, nullptr), shown),
            "ok\\x01\\x5c");
  // With a zero after each character, the bytes are read as 16-bit characters, as node 12's name
  // is sent, and show as "Ok".
  EXPECT_EQ((FormatValue(TValueType::String, {'O', 0, 'k', 0, 0, 0}, shown, nullptr), shown), "Ok");
}

// The rig command serves until waitForStop returns true. The callback probes that node 22 answers
// while node 10, left out with the motor, times out.
TEST_F(CanTool, RigCommandServesUntilAskedToStop) {
  // The tool's own rig on a second bus; the stop callback checks it answers, then stops it.
  const std::string bus = Bus + "-rig";
  bool answered = false;
  int calls = 0;
  const TResult r = Run({"rig", bus, "--without", "motor,oven"}, [&](double) {
    ++calls;
    std::ostringstream out, err;
    TCanToolIo probe{out, err, {}};
    answered =
        RunCanTool({"read", bus, "22", "1008", "0", "string"}, probe) == kToolOk &&
        out.str() == "Veltrane ORVX II Module\n" &&
        RunCanTool({"read", bus, "10", "1008", "0", "string", "--timeout", "100"}, probe) == kToolFailed;
    return true;
  });
  EXPECT_EQ(r.Status, kToolOk) << r.Err;
  // The callback returns true on its first call, so it runs exactly once.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(answered);
  // The output lists nodes 22, 3 and 2 and omits the excluded ones.
  EXPECT_EQ(r.Out, "rig: serving nodes 22 3 2 on " + bus + "\nrig: stopped\n");
  // A name in --without that the rig does not know is a usage error.
  EXPECT_EQ(Run({"rig", bus, "--without", "lamp"}).Status, kToolUsage);
}
