// Waveform capture: the recorder's set-up, the capture thread and the ".wav.dat" file.
#include <sstream>

#include "config/install_folders.h"
#include "files/current_datafile.h"
#include "files/log_stamp.h"
#include "lockin/waveform_recorder.h"
#include "lockin_fixture.h"
#include "support/temp_dir.h"

namespace {

// Each test runs against a fresh temporary folder. With no current data file and the local clock
// pinned, every capture goes to one log-folder file whose path WaveFile() predicts.
class TWaveform : public TLockinFixture {
 protected:
  void SetUp() override {
    TLockinFixture::SetUp();
    // Appending an empty component leaves the folder path ending in a separator.
    gPaths.LogFilesFolder = Dir.Path() / "LogFiles" / "";
    // With no data file name set, the capture file is named from the clock inside the log folder.
    // The simulated test below sets a name to get the file beside the data file instead.
    SetCurrentDataFileName("");
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
  }
  void TearDown() override {
    // Undone in reverse order of SetUp, so later tests see the default clock and an empty log
    // folder before the base fixture tears down.
    SetLocalDateTimeSource({});
    gPaths.LogFilesFolder.clear();
    TLockinFixture::TearDown();
  }
  std::filesystem::path WaveFile() const { return Dir.Path() / "LogFiles" / "waveform-260307-0905.wav.dat"; }
  // Splits on '\n' only, so each line keeps the '\r' of a CRLF ending, and the expected texts
  // below include it.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  TTempDir Dir;
};

TEST_F(TWaveform, RecorderIsAskedForTheCapturesPoints) {
  struct TCase {
    int32_t Enable;
    double Frequency, Duration;
    uint32_t Points;
  };
  // A duration beyond 1 s records 1 s; the setting caps the points unless it is -1.
  for (const TCase c : {TCase{-1, 1000, 2, 1000}, TCase{300, 1000, 2, 300}, TCase{-1, 400, 0.5, 200}}) {
    // Each pass opens a fresh module and frees the bus at its end, so the writes checked belong to
    // that pass alone.
    TORVXModule& m = Open();
    EnableWaveforms = c.Enable;
    Lib.SetDefaultStatus("VX_ReadSDO", VX_ERR_SDO_TIMEOUT);  // no data: the capture fails quickly
    EXPECT_EQ(m.StartWaveform(1, c.Frequency, c.Duration), 0);
    // Worked cases: 1000 Hz over 2 s is held to 1 s, giving 1000 points. A setting of 300 lowers
    // that to 300. 400 Hz over 0.5 s gives 200.
    EXPECT_EQ(WritesTo(0x6400, 2), (std::vector<std::vector<uint8_t>>{U(c.Points, 2)})) << c.Enable;
    EXPECT_EQ(WritesTo(0x6400, 3), (std::vector<std::vector<uint8_t>>{U(1, 2)}));
    EXPECT_EQ(WritesTo(0x6400, 1), (std::vector<std::vector<uint8_t>>{{255}, {0}}));
    // Put back before the bus is dropped, so the next pass's reads succeed by default.
    Lib.SetDefaultStatus("VX_ReadSDO", VX_OK);
    gBus.Can->Free();
    gBus.Can.reset();
  }
  // With the setting at 0, both calls return 0 without touching the library.
  TORVXModule& m = Open();
  EnableWaveforms = 0;
  EXPECT_EQ(m.StartWaveform(1, 1000, 1), 0);
  EXPECT_EQ(m.ProcessWaveform(1, 1000, 2), 0);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(TWaveform, CaptureKeepsTheFirst512SamplesUntilTheModuleSaysTheDataIsOver) {
  TORVXModule& m = Open();
  EnableWaveforms = -1;
  // (The start itself leaves 0 in the control object.)
  Lib.ScriptSdoRead(kNode, 0x6400, 1, {VX_OK, {0}, 0});  // still recording
  Lib.ScriptSdoRead(kNode, 0x6400, 1, {VX_OK, {1}, 0});  // data ready
  // 600 sample pairs are scripted, more than the 512 kept. Sample i reads 0.5·i and -0.25·i, so
  // each file line shows its own bin.
  for (int i = 1; i <= 600; ++i) {
    Lib.ScriptSdoRead(kNode, 0x6401, 1, {VX_OK, R32(0.5f * i), 0});
    Lib.ScriptSdoRead(kNode, 0x6401, 2, {VX_OK, R32(-0.25f * i), 0});
  }
  // The abort after the samples ends the data, and the capture still reports success below.
  Lib.ScriptSdoRead(kNode, 0x6401, 1, {VX_ERR_SDO_ABORT, {}, 0x08000024});
  ASSERT_EQ(m.StartWaveform(1, 1000, 1), 0);
  ASSERT_EQ(m.ProcessWaveform(3, 1000, 2.5), 0);
  EXPECT_EQ(m.Recorder().State(), TWaveformRecorder::kIdle);
  const auto lines = Lines(ReadWholeFile(WaveFile()));
  // Two header lines plus 512 samples. The last kept sample, bin 512, reads 0.5·512 = 256 and
  // -0.25·512 = -128.
  ASSERT_EQ(lines.size(), 2u + 512u);
  EXPECT_EQ(lines[0], "[Data]\r");
  EXPECT_EQ(lines[1], "time,signal(V),calcoil(V),drive,frequency,AC point,bin\r");
  // The trailing columns are the drive 2.5, the frequency 1000 and the point 3 passed to
  // ProcessWaveform, then the bin.
  EXPECT_NE(lines[2].find(",0.5,-0.25,2.5,1000,3,1\r"), std::string::npos) << lines[2];
  EXPECT_NE(lines.back().find(",256,-128,2.5,1000,3,512\r"), std::string::npos) << lines.back();
}

TEST_F(TWaveform, SimulatedCapturesAppendToOneFileBesideTheDataFile) {
  // Both bus and module are simulated: no library call is made (checked at the end), and each
  // capture yields 64 lines.
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  EnableWaveforms = -1;
  const auto data = Dir.Path() / "run1.dat";
  WriteWholeFile(data, "[Header]\r\n");
  SetCurrentDataFileName(data.string());
  for (int point = 1; point <= 2; ++point) {
    ASSERT_EQ(m.StartWaveform(1, 100, 1), 0);
    ASSERT_EQ(m.ProcessWaveform(point, 100, 1), 0);
  }
  // The data file run1.dat gets run1.wav.dat beside it. The two captures append to it, and the two
  // header lines are written once.
  const auto lines = Lines(ReadWholeFile(Dir.Path() / "run1.wav.dat"));
  ASSERT_EQ(lines.size(), 2u + 2 * 64u);
  EXPECT_EQ(lines[0], "[Data]\r");
  // The first line of the second capture: drive 1, frequency 100, point 2, bin 1.
  EXPECT_NE(lines[2 + 64].find(",1,100,2,1\r"), std::string::npos) << lines[2 + 64];
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(TWaveform, RecorderThatNeverReportsDataFailsTheCaptureWithinItsBound) {
  TORVXModule& m = Open();
  EnableWaveforms = -1;
  Set(0x6400, 1, {0});  // never ready
  ASSERT_EQ(m.StartWaveform(1, 1000, 1), 0);
  // A second capture ends the first before the recorder is set up again.
  ASSERT_EQ(m.StartWaveform(1, 1000, 1), 0);
  // The recorder never reports data, so processing gives up with -1, goes idle and writes no file.
  EXPECT_EQ(m.ProcessWaveform(1, 1000, 1), -1);
  EXPECT_EQ(m.Recorder().State(), TWaveformRecorder::kIdle);
  EXPECT_FALSE(std::filesystem::exists(WaveFile()));
}

TEST_F(TWaveform, FileThatCannotBeWrittenFailsAndLeavesNothing) {
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  EnableWaveforms = -1;
  // A plain file where a folder is needed makes the log path impossible to create.
  WriteWholeFile(Dir.Path() / "not-a-folder", "x");
  gPaths.LogFilesFolder = Dir.Path() / "not-a-folder" / "LogFiles" / "";
  ASSERT_EQ(m.StartWaveform(1, 100, 1), 0);
  EXPECT_EQ(m.ProcessWaveform(1, 100, 1), -1);
  EXPECT_EQ(m.Recorder().State(), TWaveformRecorder::kIdle);
}

TEST_F(TWaveform, ShutdownEndsACaptureInProgress) {
  SetTimeScale(1.0);  // the capture's own bound (6 s) is far away
  TORVXModule& m = Open();
  EnableWaveforms = -1;
  Set(0x6400, 1, {0});
  ASSERT_EQ(m.StartWaveform(1, 1000, 1), 0);
  EXPECT_EQ(m.Recorder().State(), TWaveformRecorder::kRecording);
  // Finalize during recording leaves the recorder failed, not idle as a failed ProcessWaveform
  // does.
  m.Finalize(false);
  EXPECT_EQ(m.Recorder().State(), TWaveformRecorder::kFailed);
}

}  // namespace
