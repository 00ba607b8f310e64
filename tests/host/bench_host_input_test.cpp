// The bench host at the user's edge: bad command lines, files and folders are refused before anything
// is installed; waits are bounded; the exit status says whether every step did what it was asked; one
// host per installation folder; Ctrl-C and SIGTERM stop the run and uninstall.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "host_process.h"

namespace {

namespace fs = std::filesystem;

// Nothing of an installation below `root`: no option folder, no registry store.
bool NothingInstalled(const std::string& root) {
  return !fs::exists(fs::path(root) / "ORVXII") && !fs::exists(fs::path(root) / "registry");
}

TEST(BenchHostInput, BadCommandLinesSayWhatIsWrongInOneLineAndMakeNothing) {
  TScratchFolder dir;
  const std::string root = dir / "root";
  const std::string seq = dir.Write("ok.seq", "ORV2CM \"x\"\n");
  const struct {
    std::string Args;
    std::string Says;
  } cases[] = {
      {"--time-scale 1e9 run " + seq, "--time-scale: '1e9' is not a number above 0 and at most 1000000"},
      {"--time-scale 0 run " + seq, "'0' is not a number above 0"},
      {"--time-scale nan run " + seq, "'nan' is not a number above 0"},
      {"--platform mars run " + seq, "--platform: 'mars' is not znta, calvon or glacio"},
      {"--variant other run " + seq, "--variant: 'other' is not orvx or nimb"},
      {"--bogus run " + seq, "--bogus"},
      {"", "missing command (script, run or demo)"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"run", "run takes one sequence FILE"},
      {"run " + dir / "missing.seq", "run: " + dir / "missing.seq" + " does not exist"},
      {"run " + dir.Path.string(), "run: " + dir.Path.string() + " is a folder, not a file"},
      {"script " + dir / "missing.txt", "script: " + dir / "missing.txt" + " does not exist"},
      {"demo a b", "demo takes at most one data FOLDER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const THostRun r = RunHost("--root " + root + " " + c.Args);
    EXPECT_EQ(r.Status, 2) << r.Out;
    // One line of error, then where the usage is; never the whole usage.
    ASSERT_EQ(r.Lines().size(), 2u) << r.Out;
    EXPECT_EQ(r.Lines()[0].rfind("orvx-host: ", 0), 0u) << r.Out;
    EXPECT_NE(r.Lines()[0].find(c.Says), std::string::npos) << r.Out;
    EXPECT_EQ(r.Lines()[1], "orvx-host --help shows the usage");
    EXPECT_FALSE(fs::exists(root)) << "refused before anything was made";
  }
}

TEST(BenchHostInput, HelpAndVersionAnswerAtOnce) {
  THostRun r = RunHost("--version");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out.rfind("orvx-host ", 0), 0u) << r.Out;
  EXPECT_EQ(r.Lines().size(), 1u) << r.Out;
  r = RunHost("--help");
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(r.Has("Value=N after a verb")) << r.Out;
  EXPECT_TRUE(r.Has("--enable-sweeps")) << r.Out;
  EXPECT_FALSE(r.Has("--hardware 0")) << "the switch takes no value";
}

TEST(BenchHostInput, AnInstallationFolderThatCannotBeWrittenIsRefusedBeforeInstall) {
  TScratchFolder dir;
  const std::string file = dir.Write("plain-file", "not a folder\n");
  const std::string seq = dir.Write("ok.seq", "ORV2CM \"x\"\n");
  const THostRun r = RunHost("--root " + file + "/below run " + seq);
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_TRUE(r.Has("orvx-host: cannot make the installation folder " + file + "/below")) << r.Out;
  EXPECT_FALSE(r.Has("Value=")) << "nothing was installed\n" << r.Out;
}

// The exit status and the summary of a run and a script: every refused or failed step counts, the
// sequence goes on past it, and a refused measurement writes no row.
TEST(BenchHostInput, ExitStatusAndSummarySayWhetherEveryStepDidWhatItWasAsked) {
  TScratchFolder dir;
  const std::string data = dir / "data.dat";
  const std::string header = "ORV2DF \"" + data + "\" 0 0 \"exit codes\"\n";
  const struct {
    const char* Name;
    std::string Sequence;
    int Status;
    std::string Summary;
    std::vector<std::string> Says;
  } cases[] = {
      {"all steps fine", header + "ORV2CM \"before\"\nREM nothing\nWAIT 1\n", 0, "4 steps, 0 failed", {}},
      {"a byte-order mark before the first step",
       "\xEF\xBB\xBF" + header + "ORV2CM \"marked\"\n",
       0,
       "2 steps, 0 failed",
       {}},
      {"a DC step of 100 mm and an AC step at 0 Hz",
       header + "ORV2CM \"before\"\nORV2AD 0 1 0 100 40 1 3 1 1\n"
                "ORV2AC 0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 0\"\nORV2CM \"after\"\n",
       1,
       "5 steps, 2 failed",
       {"step failed: ", "Incorrect Amplitude [0 to 5 mm]",
        "The drive frequency list has a value: 0, out of range [10 to 10000 Oe]."}},
      {"a DC step averaging 1e308 s",
       header + "ORV2AD 0 1 0 2 40 1e308 3 1 1\nORV2CM \"after\"\n",
       1,
       "3 steps, 1 failed",
       {"Incorrect Duration [0 to 750 sec]"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(data);
    const THostRun r = RunHost("--root " + dir / ("root" + std::to_string(++n)) + " --time-scale 20 run " +
                               dir.Write("s.seq", c.Sequence));
    EXPECT_EQ(r.Status, c.Status) << r.Out;
    ASSERT_FALSE(r.Lines().empty());
    EXPECT_EQ(r.Lines().back(), c.Summary) << r.Out;
    for (const auto& text : c.Says) EXPECT_TRUE(r.Has(text)) << text << "\n" << r.Out;
    // Only the comment rows: a refused measurement measured nothing.
    std::ifstream in(data, std::ios::binary);
    std::string line, rows;
    bool inData = false;
    int titles = 0;
    while (std::getline(in, line)) {
      if (line.rfind("[Data]", 0) == 0) inData = true;
      if (inData && ++titles > 2) rows += line + "\n";
    }
    EXPECT_EQ(rows.find("\"after\"") == std::string::npos, c.Sequence.find("after") == std::string::npos);
    for (const auto& row : THostRun{rows, 0}.Lines()) EXPECT_EQ(row[0], '"') << "a measured row: " << row;
  }

  // A script: the same counting over its `run` lines.
  const std::string script = dir.Write("s.txt",
                                       "install 2\nready 120\n"
                                       "run ORV2CM \"fine\"\n"
                                       "run ORV2AD 0 1 0 2 40 1 -3 1 1\n"
                                       "uninstall\n");
  const THostRun r = RunHost("--root " + dir / "script" + " --time-scale 20 script " + script);
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_TRUE(r.Has("Incorrect Repetition Count [1 to 604800]")) << r.Out;
  EXPECT_EQ(r.Lines().back(), "2 steps, 1 failed") << r.Out;
}

// A data file that cannot be made: the option writes to its default file and says so on its status
// line, which the console shows too, with the file the rows go to.
TEST(BenchHostInput, AFallBackToTheDefaultDataFileIsPrintedOnTheConsole) {
  TScratchFolder dir;
  const std::string file = dir.Write("plain-file", "not a folder\n");
  const THostRun r =
      RunHost("--root " + dir / "root" + " --time-scale 20 run " +
              dir.Write("df.seq", "ORV2DF \"" + file + "/below/run.dat\" 0 0 \"x\"\nORV2CM \"where\"\n"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has("status: I/O error 3 Path not found, using default datafile\n")) << r.Out;
  const auto at = r.Out.find("data file: ");
  ASSERT_NE(at, std::string::npos) << r.Out;
  const std::string shown = r.Out.substr(at + 11, r.Out.find('\n', at) - at - 11);
  EXPECT_EQ(shown.rfind(dir / "root", 0), 0u) << "the default file lies below the installation\n" << r.Out;
  EXPECT_EQ(r.Lines().back(), "2 steps, 0 failed") << r.Out;
}

TEST(BenchHostInput, HugeWaitsAreRefusedNotWaitedFor) {
  TScratchFolder dir;
  const struct {
    std::string Script;
    std::string Says;
  } cases[] = {
      {"sleep 1e308\n", "sleep: S must be a number of seconds from 0 to 604800, not '1e308'"},
      {"sleep inf\n", "not 'inf'"},
      {"ready 1e308\n", "ready: S must be a number of seconds from 0 to 604800, not '1e308'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    const THostRun r = RunHost("--root " + dir / "root" + " script " + dir.Write("s.txt", c.Script));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_TRUE(r.Has(c.Says)) << r.Out;
  }
  // Neither does a sequence: the whole file is refused before it starts, with the line and token.
  const THostRun r =
      RunHost("--root " + dir / "root" + " run " + dir.Write("w.seq", "ORV2CM \"x\"\nWAIT 1e308\n"));
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_TRUE(r.Has(":2: WAIT takes a number of seconds (0 to 604800), not '1e308'")) << r.Out;
  EXPECT_TRUE(r.Has("nothing ran")) << r.Out;
}

TEST(BenchHostInput, RunWithoutRootUsesAFreshTemporaryFolderAndSaysWhich) {
  TScratchFolder dir;
  const THostRun r = RunHost("--time-scale 20 run " + dir.Write("ok.seq", "ORV2CM \"x\"\n"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  const std::string prefix = "orvx-host: installation folder ";
  ASSERT_EQ(r.Lines().at(0).rfind(prefix, 0), 0u) << r.Out;
  const fs::path root = r.Lines()[0].substr(prefix.size());
  EXPECT_TRUE(fs::exists(root / "ORVXII")) << root;
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(BenchHostInput, EnableSweepsOffersTheSweepStepsAtInstall) {
  TScratchFolder dir;
  const std::string script = dir.Write("s.txt", "install 2\nclasses\nuninstall\n");
  THostRun r = RunHost("--root " + dir / "without" + " script " + script);
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_FALSE(r.Has(" ORV2MH ")) << r.Out;
  r = RunHost("--enable-sweeps --root " + dir / "with" + " script " + script);
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(r.Has(" ORV2MH ")) << r.Out;
  EXPECT_TRUE(r.Has(" ORV2MT ")) << r.Out;
}

// A second host on the same folder: refused with a clear message, nothing installed. The folder's
// lock is held here as a running host holds it.
TEST(BenchHostInput, OneHostPerInstallationFolder) {
  TScratchFolder dir;
  const std::string root = dir / "root";
  fs::create_directories(root);
  const int fd = ::open((root + "/.orvx-host.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::write(fd, "4242\n", 5), 5);
  const std::string seq = dir.Write("ok.seq", "ORV2CM \"x\"\n");
  THostRun r = RunHost("--root " + root + " run " + seq);
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_TRUE(r.Has("orvx-host: another orvx-host (process 4242) is using the installation folder " + root))
      << r.Out;
  EXPECT_FALSE(r.Has("Value=")) << r.Out;
  EXPECT_TRUE(NothingInstalled(root));
  // Let go, and the next host runs.
  ::close(fd);
  r = RunHost("--root " + root + " --time-scale 20 run " + seq);
  EXPECT_EQ(r.Status, 0) << r.Out;
}

TEST(BenchHostInput, GuiWithoutADisplaySaysSoAndMakesNothing) {
  TScratchFolder dir;
  const std::string root = dir / "root";
  const THostRun r = RunHost("--gui --root " + root, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
  if (r.Has("not available in this version")) GTEST_SKIP() << "built without the front end";
  EXPECT_EQ(r.Status, 2) << r.Out;
  EXPECT_TRUE(r.Has("--gui needs a display")) << r.Out;
  EXPECT_TRUE(r.Has("xvfb-run")) << r.Out;
  EXPECT_TRUE(r.Has("orvx-host plot")) << r.Out;
  EXPECT_FALSE(fs::exists(root));
}

TEST(BenchHostInput, PlotWithNothingToPlotFailsAndWritesNoImage) {
  TScratchFolder dir;
  const std::string image = dir / "plot.png";
  const struct {
    const char* Name;
    std::string File;
  } cases[] = {
      {"titles but no rows",
       dir.Write("empty.dat", "[Header]\r\nTITLE,x\r\n[Data]\r\nComment,Time Stamp (sec)\r\n")},
      {"an empty file", dir.Write("zero.dat", "")},
      {"no such file", dir / "missing.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const THostRun r = RunHost("plot " + c.File + " -o " + image);
    if (r.Has("not available in this version")) GTEST_SKIP() << "built without the front end";
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_FALSE(fs::exists(image)) << r.Out;
  }
}

// A host started with `script`, whose output is read here; signals go to its process.
class THostProcess {
 public:
  THostProcess(const std::string& args) {
    int out[2];
    if (pipe(out) != 0) return;
    Pid_ = fork();
    if (Pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string cmd = std::string(ORVX_BIN_DIR) + "/orvx-host " + args;
      execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    Out_ = out[0];
    fcntl(Out_, F_SETFL, O_NONBLOCK);
  }
  ~THostProcess() {
    if (Pid_ > 0 && Status_ < 0) {
      kill(Pid_, SIGKILL);
      waitpid(Pid_, nullptr, 0);
    }
    if (Out_ >= 0) close(Out_);
  }
  // Reads until `text` was printed; false when the bound passed or the host ended first.
  bool WaitFor(const std::string& text, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Text.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !Read()) return Text.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int sig) const { kill(Pid_, sig); }
  // The exit status, waiting at most `bound`; -1 when it did not end (it is then killed).
  int Wait(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      Read();
      int status = 0;
      if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
        while (Read()) {
        }
        Status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return Status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string Text;

 private:
  // Takes what is there now; false at the end of the output.
  bool Read() {
    char buf[4096];
    const ssize_t n = read(Out_, buf, sizeof buf);
    if (n > 0) {
      Text.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }
  pid_t Pid_ = -1;
  int Out_ = -1;
  int Status_ = -1;
};

// The first Ctrl-C or SIGTERM stops the running measurement as Stop would, lets the hold go,
// uninstalls and exits with 130; a second one ends the host at once, also with 130.
TEST(BenchHostInput, StopSignalsEndTheRunUninstallAndExitWith130) {
  const struct {
    const char* Name;
    std::vector<int> Signals;
    bool Uninstalled;
  } cases[] = {
      {"SIGTERM", {SIGTERM}, true},
      {"Ctrl-C", {SIGINT}, true},
      {"Ctrl-C twice", {SIGINT, SIGINT}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchFolder dir;
    // A continuous DC run goes on measuring while the script sleeps for a long time.
    const std::string script = dir.Write("s.txt",
                                         "install 2\nready 120\n"
                                         "run ORV2AD 0 0 0 2 40 1 1 1 1\n"
                                         "sleep 86400\n");
    THostProcess host("--root " + dir / "root" + " --time-scale 20 script " + script);
    ASSERT_TRUE(host.WaitFor("DC point", std::chrono::seconds(kHostRunBoundSeconds))) << host.Text;
    for (int sig : c.Signals) host.Signal(sig);
    EXPECT_EQ(host.Wait(std::chrono::seconds(kHostRunBoundSeconds)), 130) << host.Text;
    if (c.Uninstalled) {
      EXPECT_NE(host.Text.find("stopped by a signal: measurement stopped, option uninstalled"),
                std::string::npos)
          << host.Text;
      std::ifstream log(dir / "root/ORVXII/LogFiles/ORVXIILog.txt", std::ios::binary);
      std::stringstream text;
      text << log.rdbuf();
      EXPECT_NE(text.str().find("Stopping Measurement"), std::string::npos) << text.str();
    }
  }
}

}  // namespace
