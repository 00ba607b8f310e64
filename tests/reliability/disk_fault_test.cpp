#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dcrun/dcrun_fixture.h"
#include "measure/sweep_commands.h"
#include "measure/sweep_platform.h"
#include "option/holdoff.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "sweep/ramping_platform.h"

namespace {

namespace fs = std::filesystem;

// Root writes into read-only folders and files regardless of their modes. While one of these lives,
// the threads this thread starts (the measurement thread among them) lose the capabilities that
// override file modes, so a read-only folder refuses them as it refuses an operator.
class TFileModesApply {
 public:
  TFileModesApply() {
    Header_.version = _LINUX_CAPABILITY_VERSION_3;
    Header_.pid = 0;
    if (syscall(SYS_capget, &Header_, Saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {Saved_[0], Saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    Changed_ = syscall(SYS_capset, &Header_, reduced) == 0;
  }
  ~TFileModesApply() {
    if (Changed_) syscall(SYS_capset, &Header_, Saved_);
  }
  TFileModesApply(const TFileModesApply&) = delete;
  TFileModesApply& operator=(const TFileModesApply&) = delete;

 private:
  __user_cap_header_struct Header_{};
  __user_cap_data_struct Saved_[2]{};
  bool Changed_ = false;
};

// A file-size limit on the whole process: writes past it fail (EFBIG, the signal ignored) the way a
// full disk fails them. Put back when the fault ends.
class TFileSizeLimit {
 public:
  TFileSizeLimit() { ::getrlimit(RLIMIT_FSIZE, &Saved_); }
  ~TFileSizeLimit() { Lift(); }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  void Set(rlim_t bytes) {
    OldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = Saved_;
    r.rlim_cur = bytes;
    Active_ = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
  }
  void Lift() {
    if (!Active_) return;
    ::setrlimit(RLIMIT_FSIZE, &Saved_);
    std::signal(SIGXFSZ, OldHandler_);
    Active_ = false;
  }

 private:
  rlimit Saved_{};
  void (*OldHandler_)(int) = SIG_DFL;
  bool Active_ = false;
};

// A field sweep writing into a data file of its own folder, with the file system failing under it
// after a few rows. The logs stay in the fixture's folder, outside the fault.
class TDiskFaultTest : public TDcRunFixture {
 protected:
  void SetUp() override {
    TDcRunFixture::SetUp();
    ResetPlatformLimits();
    ResetLastFieldMode();
    ResetSweepRunCommands();
    Platform.Place(0, 300, 15, 0.25);
    Host.MacroState = 1;
    ReleaseHostObject();
    Table = Platform.Table(Host.Table());
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &Table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
    DataFolder = Dir / "data";
    fs::create_directories(DataFolder);
    DataFile = (DataFolder / "sweep.dat").string();
    ASSERT_EQ(CreateDataFile(DataFile, "Disk faults", {}), 0);
    SetCurrentDataFileName(DataFile);
    Host.ClearCalls();
  }
  void TearDown() override {
    Limit.Lift();
    TDcRunFixture::TearDown();
    ResetSweepRunCommands();
    // The next case starts from an empty, writable folder.
    std::error_code ec;
    fs::permissions(DataFolder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(DataFolder, ec);
  }

  // Starts the 11-point sweep (0 -> 500 -> 0 Oe) and waits for its third row.
  void StartSweepAndWaitForRows() {
    SetHoldoff(0.1);
    ASSERT_EQ(SeqCmdRun(kClassHysField, "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0"), 0);
    ASSERT_TRUE(PumpUntil([this] { return Rows().size() >= 3; }));
  }

  TRampingPlatform Platform;
  OrvxHostObject Table{};
  fs::path DataFolder;
  TFileSizeLimit Limit;
};

// Every line after the column titles is a whole row: CR LF ended, with as many fields as the titles.
void ExpectWholeRows(const std::string& file, size_t atLeast) {
  const std::string text = ReadWholeFile(file);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the file ends inside a row";
  const size_t data = text.find("[Data]\r\n");
  ASSERT_NE(data, std::string::npos);
  size_t pos = data + 8;
  size_t titleCommas = std::string::npos, rows = 0;
  while (pos < text.size()) {
    size_t eol = text.find("\r\n", pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    const size_t commas = static_cast<size_t>(std::count(line.begin(), line.end(), ','));
    if (titleCommas == std::string::npos)
      titleCommas = commas;
    else {
      EXPECT_EQ(commas, titleCommas) << "row " << rows + 1 << ": " << line;
      ++rows;
    }
    pos = eol + 2;
  }
  EXPECT_GE(rows, atLeast);
  EXPECT_LT(rows, 11u) << "the sweep went on after the fault";
}

TEST_F(TDiskFaultTest, EachFaultEndsTheSweepWithAStatusLineWholeRowsAndOneRelease) {
  struct TCase {
    const char* Name;
    std::function<std::string()> Inject;  // where the rows before the fault remain
    int32_t Code;                         // the I/O code the status line names
  };
  const std::vector<TCase> cases = {
      {"full disk",
       [this] {
         // Room for one more row and half of another.
         const auto rows = Rows();
         const auto size = fs::file_size(DataFile);
         Limit.Set(size + rows.back().size() * 3 / 2);
         return DataFile;
       },
       101},
      {"read-only folder and file",
       [this] {
         fs::permissions(DataFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(DataFolder, fs::perms::owner_read | fs::perms::owner_exec);
         return DataFile;
       },
       5},
      {"file replaced by a folder",
       [this] {
         const std::string moved = DataFile + ".kept";
         fs::rename(DataFile, moved);
         fs::create_directory(DataFile);
         return moved;
       },
       5},
      {"file deleted",
       [this] {
         fs::remove(DataFile);
         return std::string();
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    TFileModesApply modes;  // before the measurement thread starts again
    SetUp();
    const int stopped = Window.Stopped;
    ASSERT_NO_FATAL_FAILURE(StartSweepAndWaitForRows());
    const std::string kept = c.Inject();
    ASSERT_TRUE(WaitForRunEnd(stopped));
    Limit.Lift();
    EXPECT_TRUE(StatusShown("Unable to add DC measure to datafile, I/O error " + std::to_string(c.Code) +
                            ", " + DataFile));
    EXPECT_TRUE(StatusShown("Unable to write the sweep's data, measurement stopped"));
    EXPECT_FALSE(StatusShown("Measurement Complete."));
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_EQ(MeasureState.load(), 0);
    // The field is held where the sweep stopped.
    const std::string last = Platform.FieldCommands().back();
    EXPECT_EQ(last.substr(last.find(' ')), " 1");
    if (!kept.empty()) ExpectWholeRows(kept, 3);
    // A row never brings a data file back into being.
    if (kept.empty()) {
      EXPECT_FALSE(fs::exists(DataFile));
    }
    ClearStatusHistory();
  }
}

// Only the folder read-only: the existing file still takes its rows, so the sweep completes.
TEST_F(TDiskFaultTest, ReadOnlyFolderAloneLetsTheSweepComplete) {
  TearDown();
  TFileModesApply modes;
  SetUp();
  ASSERT_NO_FATAL_FAILURE(StartSweepAndWaitForRows());
  fs::permissions(DataFolder, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Measurement Complete."));
  EXPECT_EQ(Rows().size(), 11u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
}

}  // namespace
