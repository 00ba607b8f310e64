// End-to-end: the verbs a program uses to drive build/bin/orvx-host through a pipe (`script -`).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

struct TPipeRun {
  std::string Out;
  int Status = -1;
};

class TBenchHostPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder =
        std::filesystem::temp_directory_path() / ("orvx-host-pipe-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  // The script goes to the host's standard input, as a driving program writes it; both output streams
  // come back as one, in the order they were written.
  TPipeRun Pipe(const std::string& script) {
    const auto file = Folder / "input.txt";
    std::ofstream(file) << script;
    const std::string cmd = std::string(ORVX_BIN_DIR) + "/orvx-host --root " + Folder.string() +
                            " script - < " + file.string() + " 2>&1";
    TPipeRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    r.Status = WEXITSTATUS(pclose(p));
    return r;
  }
  std::filesystem::path Folder;
};

TEST_F(TBenchHostPipe, EchoFollowsTheOutputOfEveryEarlierLine) {
  const TPipeRun r = Pipe("echo first mark\nplatform\necho  second  mark \n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  const auto first = r.Out.find("first mark\n");
  const auto platform = r.Out.find("field=");
  const auto second = r.Out.find("second  mark\n");
  ASSERT_NE(first, std::string::npos) << r.Out;
  ASSERT_NE(platform, std::string::npos) << r.Out;
  ASSERT_NE(second, std::string::npos) << r.Out;
  EXPECT_LT(first, platform);
  EXPECT_LT(platform, second);
}

TEST_F(TBenchHostPipe, FailedLineEndsTheScriptUnlessTheScriptAskedToContinue) {
  struct TCase {
    const char* Script;
    bool ReachesEnd;
    const char* Error;
  };
  const TCase cases[] = {
      {"bogus\necho end\n", false, "line 1: unknown verb 'bogus'"},
      {"onerror continue\nbogus\necho end\n", true, "line 2: unknown verb 'bogus'"},
      {"onerror continue\nonerror stop\nbogus\necho end\n", false, "line 3: unknown verb 'bogus'"},
      {"onerror sometimes\necho end\n", false, "line 1: onerror: continue or stop"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const TPipeRun r = Pipe(c.Script);
    // A failed line fails the run either way; going on only lets the later lines run.
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find(c.Error), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("end\n") != std::string::npos, c.ReachesEnd) << r.Out;
  }
}

TEST_F(TBenchHostPipe, RunsWithoutAFailureEndWithStatusZeroAfterContinue) {
  const TPipeRun r = Pipe("onerror continue\necho ok\n");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("ok\n"), std::string::npos) << r.Out;
}

}  // namespace
