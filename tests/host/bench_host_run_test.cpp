// End-to-end: build/bin/orvx-host with the real plug-in, its simulated platform and, on ZNTA, the
// simulated controller library.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TRun {
  std::string Out;
  int Status = -1;

  // The lines that start with `prefix`, in order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> found;
    std::istringstream in(Out);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  bool Has(const std::string& text) const { return Out.find(text) != std::string::npos; }
};

class TBenchHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Root =
        std::filesystem::temp_directory_path() / ("orvx-host-run-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Root);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  TRun Exec(const std::string& args) {
    const std::string cmd = std::string(ORVX_BIN_DIR) + "/orvx-host " + args + " 2>&1";
    TRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    r.Status = WEXITSTATUS(pclose(p));
    return r;
  }
  TRun Script(const std::string& args, const std::string& script, bool withRoot = true) {
    const auto file = Root / "script.txt";
    std::ofstream(file) << script;
    return Exec((withRoot ? "--root " + Root.string() + " " : std::string()) + args + " script " +
                file.string());
  }
  TRun Sequence(const std::string& args, const std::string& text) {
    const auto file = Root / "test.seq";
    std::ofstream(file) << text;
    return Exec("--root " + Root.string() + " " + args + " run " + file.string());
  }
  std::string Trace() const {
    std::ifstream in(Root / "platform-commands.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path Root;
};

// Every reading below comes after a sleep that only bounds it from below; none depends on the host
// reaching it before some moment of real time.
TEST_F(TBenchHostRun, FieldRampChargesThenHoldsAtItsSetPoint) {
  // From a persistent magnet: 10 s to warm the switch, then the charge. At 1 Oe/s the charge lasts
  // 1000 s (10 s of real time), so the reading at 15 s falls inside it however slow the machine.
  TRun r = Script("--platform calvon --time-scale 100", "field 1000 1\nsleep 15\nplatform\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  auto lines = r.Lines("field=");
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_NE(lines[0].find("field_status=6 (Charging)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("field=0 "), std::string::npos) << lines[0];
  // At 10 Oe/s: 10 s of warming and 100 s of charging, then it holds.
  r = Script("--platform calvon --time-scale 100", "field 1000 10\nsleep 115\nplatform\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  lines = r.Lines("field=");
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_EQ(lines[0].rfind("field=1000 field_status=4 (Driven, holding)", 0), 0u) << lines[0];
}

TEST_F(TBenchHostRun, FieldAboveTheMagnetLimitIsRefused) {
  const struct {
    const char* Platform;
    const char* Limit;
    const char* Beyond;
  } cases[] = {{"calvon", "30000", "30000.5"}, {"glacio", "90000", "90001"}, {"znta", "90000", "-90001"}};
  for (const auto& c : cases) {
    const TRun r = Script(std::string("--platform ") + c.Platform,
                          std::string("field ") + c.Beyond + "\nplatform\nfield -" + c.Limit + "\n");
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_TRUE(
        r.Has(std::string("field refused: field above the magnet limit of ") + c.Limit + " Oe\nValue=1\n"))
        << r.Out;
    EXPECT_TRUE(r.Has("field=0 field_status=1")) << r.Out;
    EXPECT_EQ(r.Lines("Value=0").size(), 1u) << "the limit itself is accepted\n" << r.Out;
  }
}

TEST_F(TBenchHostRun, ChamberVerbMovesTheChamberThroughItsStates) {
  // Pre-high vacuum lasts 60 s: read at a time scale of 1, so the reading right after the command
  // has a minute of real time to come.
  TRun r = Script("--platform glacio", "chamber HIVAC\nplatform\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  auto lines = r.Lines("field=");
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_NE(lines[0].find("chamber=6 (Pre-HiVac)"), std::string::npos) << lines[0];

  r = Script("--platform glacio --time-scale 40",
             "chamber HIVAC\nsleep 70\nplatform\nchamber 42\nchamber OPEN\n");
  EXPECT_NE(r.Status, 0) << "OPEN is no chamber command";
  lines = r.Lines("field=");
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_NE(lines[0].find("chamber=7 (High Vacuum)"), std::string::npos) << lines[0];
  EXPECT_TRUE(r.Has("chamber refused: unknown chamber command 42\nValue=1")) << r.Out;
  EXPECT_TRUE(r.Has("line 5: CHAMBER takes one of")) << r.Out;
}

// On ZNTA the host's own temperature requests go through the controller too.
TEST_F(TBenchHostRun, ControllerVerbTalksToTheSimulatedControllerOnZntaOnly) {
  TRun r = Script("--platform znta",
                  "field 100 100\ntemp 290 10\ncontroller FIELD?\ncontroller CHAMBER 2\ncontroller NOPE\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has("reply: 0,2;")) << "switch warming, from the same model the field verb set\n" << r.Out;
  EXPECT_TRUE(r.Has("error: unknown command\nValue=1")) << r.Out;
  EXPECT_NE(
      Trace().find("TEMP 290 10 0 -> ;\nFIELD? -> 0,2;\nCHAMBER 2 -> ;\nNOPE -> ERROR unknown command\n"),
      std::string::npos)
      << Trace();

  r = Script("--platform calvon", "controller FIELD?\n");
  EXPECT_NE(r.Status, 0);
  EXPECT_TRUE(r.Has("line 1: controller: only on --platform znta")) << r.Out;
}

TEST_F(TBenchHostRun, ZntaOptionQueriesTheControllerThroughTheLibrary) {
  // bSimulate 2 on ZNTA: the hardware is simulated, the platform is real (the bench host's).
  const TRun r = Script("--platform znta --time-scale 20", "install 2\nuninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(Trace().find("SEQSTAT? -> 0;\n"), std::string::npos) << Trace();
}

TEST_F(TBenchHostRun, SequenceRunsHostAndOptionStepsWithProgressLines) {
  const TRun r = Sequence("--platform calvon --time-scale 100",
                          "# a small sequence\n"
                          "REM warm up\n"
                          "TEMP 299 10\n"
                          "FIELD 100 100 LINEAR DRIVEN\n"
                          "WAITFOR FIELD TEMP\n"
                          "ORV2CM \"reached\"\n"
                          "\n"
                          "WAIT 5\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  const auto steps = r.Lines("step ");
  ASSERT_EQ(steps.size(), 6u) << r.Out;
  // The elapsed time is whatever the host took to get there; the estimate of what remains is fixed.
  EXPECT_EQ(steps[0].rfind("step 1/6 (line 2): REM warm up [elapsed ", 0), 0u) << steps[0];
  EXPECT_NE(steps[0].find(" s, remaining ~31.0 s]"), std::string::npos) << steps[0];
  EXPECT_EQ(steps[4].rfind("step 5/6 (line 6): ORV2CM \"reached\" [elapsed ", 0), 0u) << steps[4];
  EXPECT_EQ(steps[5].rfind("step 6/6 (line 8): WAIT 5 [elapsed ", 0), 0u) << steps[5];
  const auto elapsed = [](const std::string& step) {
    return std::stod(step.substr(step.find("elapsed ") + 8));
  };
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(elapsed(steps[i]), elapsed(steps[i - 1])) << steps[i];
  // The comment step ran only once field and temperature were stable: 1 K at 10 K/min plus settling.
  EXPECT_GE(elapsed(steps[4]), 26.0) << steps[4];
  EXPECT_EQ(r.Lines("Value=").size(), 3u) << "install, the option step, uninstall\n" << r.Out;
  EXPECT_TRUE(r.Has("sequence done: 6 steps in ")) << r.Out;
}

TEST_F(TBenchHostRun, ZntaSequenceIsHeldThroughTheController) {
  const TRun r = Sequence("--platform znta --time-scale 50", "ORV2CM \"one\"\nREM next\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  const std::string trace = Trace();
  const auto hold = trace.find("SEQSTAT? -> 1;\nHOLDOFF 1 10080 -> ;\n");
  ASSERT_NE(hold, std::string::npos) << trace;
  EXPECT_NE(trace.find("HOLDOFF -1 -> ;\n", hold), std::string::npos) << trace;
  EXPECT_TRUE(r.Has("step 2/2 (line 2): REM next")) << r.Out;
}

TEST_F(TBenchHostRun, BadSequenceLineStopsBeforeAnythingRuns) {
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"ORV2CM \"x\"\nFIELD 99999\n", ":2: field 99999 Oe is beyond the magnet limit of 90000 Oe"},
      {"ORV2CM \"x\"\nREM fine\n# comment\nTEMP hot\n", ":4: TEMP takes"},
      {"ORV2CM \"x\"\nWAIT 1\nBOGUS 1\n", ":3: unknown sequence step 'BOGUS'"},
      // A wait without end is refused before anything runs, not waited for.
      {"ORV2CM \"x\"\nWAIT 1e308\n", ":2: WAIT takes a number of seconds (0 to 604800), not '1e308'"},
      {"WAITFOR FIELD TIMEOUT 1e308\n", ":1: WAITFOR's TIMEOUT takes a number of seconds"},
  };
  for (const auto& c : cases) {
    const TRun r = Sequence("--platform znta", c.Text);
    EXPECT_NE(r.Status, 0) << r.Out;
    EXPECT_TRUE(r.Has(c.Message)) << r.Out;
    EXPECT_TRUE(r.Has("nothing ran")) << r.Out;
    EXPECT_TRUE(r.Lines("step ").empty()) << r.Out;
    EXPECT_EQ(Trace().find("HOLDOFF"), std::string::npos) << "the option step ran\n" << Trace();
  }
}

TEST_F(TBenchHostRun, LocateStepRecordsItsRowAndAWaitTakesTheOptionTimeAsked) {
  const auto data = (Root / "locate.dat").string();
  const TRun r = Sequence("--platform calvon --time-scale 100", "ORV2DF \"" + data +
                                                                    "\" 0 0 \"locate\"\n"
                                                                    "ORV2LS 4 12.5 0 0\n"
                                                                    "WAIT 30\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has("READY\n")) << "the sequence waits for the bring-up\n" << r.Out;
  const auto values = r.Lines("Value=");
  ASSERT_EQ(values.size(), 4u) << r.Out;
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(values[i], "Value=0") << "install, data file, locate\n" << r.Out;
  std::ifstream in(data, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Comment, time stamp, temperature, field, ... the measure type 3 and the position 12.5 mm.
  EXPECT_NE(text.str().find(",3,"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(",12.5,"), std::string::npos) << text.str();
  // The wait ends when the option time asked has passed: a pump that falls behind a fast clock
  // must not stretch it (only a stall far beyond a busy machine's could reach twice the time).
  const auto steps = r.Lines("step 3/3");
  const auto done = r.Lines("sequence done: 3 steps in ");
  ASSERT_EQ(steps.size(), 1u) << r.Out;
  ASSERT_EQ(done.size(), 1u) << r.Out;
  const double waitFrom = std::stod(steps[0].substr(steps[0].find("elapsed ") + 8));
  const double end = std::stod(done[0].substr(done[0].find(" in ") + 4));
  EXPECT_GE(end - waitFrom, 30.0);
  EXPECT_LT(end - waitFrom, 60.0);
}

TEST_F(TBenchHostRun, LogAndReadyReadTheOptionsLogBelowTheRoot) {
  TRun r = Script("--platform calvon", "log\n", false);
  EXPECT_NE(r.Status, 0);
  EXPECT_TRUE(r.Has("line 1: log: needs --root")) << r.Out;
  r = Script("--platform calvon", "ready\n", false);
  EXPECT_TRUE(r.Has("line 1: ready: needs --root")) << r.Out;

  r = Script("--platform calvon --time-scale 100", "ready 2\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has("TIMEOUT\n")) << "nothing installed, nothing logged\n" << r.Out;

  r = Script("--platform glacio --variant nimb", "install 1\nlog\nuninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has(" NIMB Initializing ")) << r.Out;
  EXPECT_TRUE(std::filesystem::exists(Root / "NIMB" / "LogFiles" / "NIMBLog.txt"));
}

TEST_F(TBenchHostRun, DatafileAndCommentStepsWriteAndSwitchFiles) {
  const auto first = (Root / "data" / "run.dat").string();
  const auto second = (Root / "data" / "run_00001.dat").string();
  auto r = Script("--time-scale 20",
                  "install 2\nready 3000\n"
                  "run ORV2DF \"" +
                      first +
                      "\" 1 0 \"First run\"\n"
                      "run ORV2CM \"hello world\"\n"
                      "run ORV2DF \"" +
                      first +
                      "\" 0 0 \"Second\"\n"
                      "run ORV2CM \"second file\"\n"
                      "run ORV2DF \"\" 0 0 \"x\"\n"
                      "uninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has("READY")) << r.Out;
  // A new name never overwrites: the second file got the next free name.
  ASSERT_TRUE(std::filesystem::exists(first)) << r.Out;
  ASSERT_TRUE(std::filesystem::exists(second)) << r.Out;
  std::ifstream in1(first, std::ios::binary), in2(second, std::ios::binary);
  std::stringstream a, b;
  a << in1.rdbuf();
  b << in2.rdbuf();
  EXPECT_EQ(a.str().rfind("[Header]\r\n", 0), 0u);
  EXPECT_NE(a.str().find("TITLE,First run\r\n"), std::string::npos) << a.str();
  EXPECT_NE(a.str().find("[Data]\r\n"), std::string::npos);
  EXPECT_NE(a.str().find("hello world"), std::string::npos);
  EXPECT_EQ(a.str().find("second file"), std::string::npos);
  EXPECT_NE(b.str().find("second file"), std::string::npos);
  // Every line ends in CR LF.
  for (const auto* text : {&a, &b}) {
    const std::string t = text->str();
    for (size_t i = t.find('\n'); i != std::string::npos; i = t.find('\n', i + 1)) EXPECT_EQ(t[i - 1], '\r');
  }
}

}  // namespace
