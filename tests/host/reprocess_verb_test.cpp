// End-to-end: `orvx-host reprocess` on the data file of the simulated demo, with no installation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Result of one run of orvx-host: everything it printed, with stderr merged into stdout, and its
// exit code. Status stays -1 until Exec fills it in.
struct TVerbRun {
  std::string Out;
  int Status = -1;
};

// Splits at every comma, with no quoting, and keeps empty cells. So "a,,b" gives three cells, an
// empty row gives one empty cell, and a trailing comma adds a final empty cell.
std::vector<std::string> SplitCells(const std::string& row) {
  std::vector<std::string> cells;
  size_t pos = 0;
  for (;;) {
    const size_t comma = row.find(',', pos);
    cells.push_back(row.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return cells;
    pos = comma + 1;
  }
}

// The data rows of a data file (after "[Data]" and the titles), without line ends.
std::vector<std::string> RowsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> rows;
  bool data = false, titles = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!data) {
      data = line == "[Data]";
    } else if (!titles) {
      // The first line after "[Data]" is the title row and is skipped. Every later line, including
      // an empty one, counts as a data row.
      titles = true;
    } else {
      rows.push_back(line);
    }
  }
  return rows;
}

// Each test gets its own directory tree under the system temp folder and drives orvx-host as a
// child process, then checks the files it leaves under Root/data.
class TReprocessVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps concurrent runs apart. A clash with an existing directory is not
    // checked.
    Root =
        std::filesystem::temp_directory_path() / ("orvx-reprocess-" + std::to_string(std::random_device{}()));
    // An installation with the example coil set, as scripts/demo.sh makes it.
    const auto cal = Root / "install" / "ORVXII" / "Calibration";
    std::filesystem::create_directories(cal);
    std::filesystem::create_directories(Root / "install" / "ORVXII" / "System");
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(ORVX_SOURCE_DIR) + "/examples/calibration"))
      if (e.path().extension() != ".md") std::filesystem::copy_file(e.path(), cal / e.path().filename());
    // The ini names coil serial C1024, which matches the coil file whose path is kept in Coil
    // below.
    std::ofstream(Root / "install" / "ORVXII" / "System" / "orvxII.ini")
        << "COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n";
    Coil = (cal / "ORVXCOIL-C1024.CFG").string();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(Root, ec);
  }
  TVerbRun Exec(const std::string& args) {
    // "2>&1" lets tests find error messages in Out as well as normal output.
    const std::string cmd = std::string(ORVX_BIN_DIR) + "/orvx-host " + args + " 2>&1";
    TVerbRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    // The loop above reads until end of file, so Out holds the whole output before pclose reaps
    // the process. WEXITSTATUS then takes the exit code from its wait status.
    r.Status = WEXITSTATUS(pclose(p));
    return r;
  }
  // Names of the entries in Root/data. Returning a set makes comparisons ignore directory order.
  std::set<std::string> DataFolder() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Root / "data"))
      names.insert(e.path().filename().string());
    return names;
  }
  std::filesystem::path Root;
  std::string Coil;
};

TEST_F(TReprocessVerb, ReprocessesTheDemosDataFileWithoutAnInstallation) {
  // Only the demo gets --root. Every reprocess call below runs without one and relies on the coil
  // file given to it.
  const TVerbRun demo =
      Exec("--root " + (Root / "install").string() + " --time-scale 20 demo " + (Root / "data").string());
  ASSERT_EQ(demo.Status, 0) << demo.Out;
  const auto data = Root / "data" / "demo.dat";
  const std::vector<std::string> original = RowsOf(data);
  ASSERT_FALSE(original.empty()) << demo.Out;

  // The same coil file: every row comes back, calibrated values up to the rounding of the readings.
  TVerbRun r = Exec("reprocess " + data.string() + " --coil " + Coil);
  // Without -o, the output goes beside the input as demo_reprocessed_00001.dat, the name the next
  // lines expect.
  ASSERT_EQ(r.Status, 0) << r.Out;
  const auto same = Root / "data" / "demo_reprocessed_00001.dat";
  EXPECT_NE(r.Out.find("reprocessed " + same.string() + "\n"), std::string::npos) << r.Out;
  size_t measured = 0;
  for (const auto& row : original) {
    const auto cells = SplitCells(row);
    // A row counts as measured when it has at least 21 cells, cell 21 is "1" or "2", and an AC or
    // DC moment is present. With 10 rows of which 7 qualify, the tool must print "rows recomputed
    // 7" and "rows copied 3".
    if (cells.size() > 20 && (cells[20] == "1" || cells[20] == "2") &&
        (!cells[4].empty() || !cells[16].empty()))
      ++measured;
  }
  EXPECT_GT(measured, 0u);
  EXPECT_NE(r.Out.find("rows recomputed " + std::to_string(measured) + "\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("rows copied " + std::to_string(original.size() - measured) + "\n"), std::string::npos)
      << r.Out;
  const std::vector<std::string> again = RowsOf(same);
  ASSERT_EQ(again.size(), original.size());
  for (size_t i = 0; i < again.size(); ++i) {
    const auto a = SplitCells(again[i]), b = SplitCells(original[i]);
    ASSERT_EQ(a.size(), b.size()) << again[i];
    for (size_t c = 0; c < a.size(); ++c) {
      if (a[c] == b[c]) continue;
      // Only the moments may differ, in their last digits; column 17 is the DC moment, 5 the AC moment.
      const double x = std::stod(a[c]), y = std::stod(b[c]);
      // The tolerance scales with the row's DC moment, or its AC moment when the DC cell is empty,
      // so a small value in the row is judged against the row's magnitude. For a moment of 2e-5,
      // differences up to 2e-17 pass.
      const double scale = std::fabs(std::stod(b[b[16].empty() ? 4 : 16]));
      EXPECT_NEAR(x, y, 1e-12 * std::max(scale, std::fabs(y))) << "column " << c + 1 << " of " << original[i];
    }
  }

  // A coil whose DC moment calibration is doubled doubles every DC moment.
  std::ifstream in(Coil, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // 24 is the length of the searched text. If it is absent, find returns npos and replace throws
  // std::out_of_range, which fails the test.
  text.replace(text.find("SYSTEM CALIBRATION = 1.0"), 24, "SYSTEM CALIBRATION = 2.0");
  const auto doubled = Root / "doubled.cfg";
  std::ofstream(doubled, std::ios::binary) << text;
  const auto out = Root / "data" / "doubled.dat";
  r = Exec("reprocess " + data.string() + " --coil " + doubled.string() + " -o " + out.string());
  ASSERT_EQ(r.Status, 0) << r.Out;
  const std::vector<std::string> twice = RowsOf(out);
  ASSERT_EQ(twice.size(), original.size());
  int dc = 0;
  for (size_t i = 0; i < twice.size(); ++i) {
    const auto a = SplitCells(twice[i]), b = SplitCells(original[i]);
    // Only rows with 2 in cell 21 and a DC moment are checked. For example, a DC moment of 1.5e-4
    // must come back as 3e-4 within a relative 1e-12.
    if (b.size() < 21 || b[20] != "2" || b[16].empty()) continue;
    ++dc;
    EXPECT_NEAR(std::stod(a[16]), 2 * std::stod(b[16]), 1e-12 * std::fabs(std::stod(b[16]))) << original[i];
  }
  // Proves the loop checked at least one row rather than passing vacuously.
  EXPECT_GT(dc, 0);
}

TEST_F(TReprocessVerb, FailuresExitNonZeroWithTheReasonAndWriteNothing) {
  std::filesystem::create_directories(Root / "data");
  const auto notData = Root / "data" / "notes.dat";
  // The file has a "[Data]" section but only a title line and no data rows, so RowsOf would give
  // nothing.
  std::ofstream(notData) << "[Header]\r\nTITLE,notes\r\n[Data]\r\nComment\r\n";
  // A snapshot taken before both runs, so the final comparison shows that neither run created or
  // removed a file.
  const std::set<std::string> before = DataFolder();

  TVerbRun r = Exec("reprocess " + notData.string() + " --coil " + Coil);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("Datafile is not a valid ORVX II data file."), std::string::npos) << r.Out;
  r = Exec("reprocess " + notData.string());
  // A missing --coil is refused with exit code 2, which differs from the 1 given for an unreadable
  // data file.
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Out.find("--coil FILE is required"), std::string::npos) << r.Out;
  EXPECT_EQ(DataFolder(), before);
}

}  // namespace
