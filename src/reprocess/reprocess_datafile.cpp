// Reading a data file, recomputing its AC and DC rows and writing the reprocessed copy.
#include "reprocess/reprocess_datafile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/number_format.h"
#include "common/unset.h"
#include "config/moment_units.h"
#include "files/datafile.h"
#include "files/datafile_io.h"
#include "files/log_stamp.h"
#include "measure/corrections.h"
#include "option/option_globals.h"

namespace {

// A row longer than this is no row of ours (a data row is well under 2 kB); it is cut, and its numbers
// then fail to read.
constexpr std::size_t kReprocessMaxLine = 1 << 20;
// Column numbers of the variant with motor (the NIMB file leaves some out; columns are found by title).
enum : int32_t {
  kColTemperature = 3,
  kColField = 4,
  kColACMoment = 5,
  kColACStdDev = 6,
  kColACPhase = 7,
  kColSuscept = 9,
  kColSusceptStdDev = 10,
  kColXReal = 11,
  kColXImag = 12,
  kColXRealStdDev = 13,
  kColXImagStdDev = 14,
  kColDrive = 15,
  kColACFrequency = 16,
  kColDCMoment = 17,
  kColDCStdErr = 18,
  kColDCQuad = 19,
  kColMeasureType = 21,
  kColACRawReal = 26,
  kColACRawImag = 27,
  kColDCRawReal = 28,
  kColDCRawImag = 29,
  kColCoilInPhase = 30,
  kColCoilQuad = 31,
  kColMotorFrequency = 36,
  kColMotorAmplitude = 37,
  kColMotorLag = 50,
  kReprocessColumns = 53
};

// A data row's fields. A field that starts with a double quote runs to the quote that is followed by a
// comma or the end of the line (a comment row's text may hold commas); quotes elsewhere are text.
std::vector<std::string> SplitDataRow(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = std::string_view::npos;
    if (pos < line.size() && line[pos] == '"') {
      std::size_t q = line.find('"', pos + 1);
      while (q != std::string_view::npos && q + 1 < line.size() && line[q + 1] != ',')
        q = line.find('"', q + 1);
      end = q == std::string_view::npos ? std::string_view::npos : line.find(',', q);
    } else {
      end = line.find(',', pos);
    }
    fields.emplace_back(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return fields;
    pos = end + 1;
  }
}

std::string JoinDataRow(const std::vector<std::string>& fields) {
  std::string s;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) s += ',';
    s += fields[i];
  }
  return s;
}

bool StartsWithCaseBlind(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A value as the row formatter writes it: empty when unset or not a finite number.
std::string RowField(double v) {
  return IsUnset(v) || !std::isfinite(v) ? std::string() : FormatG(v);
}

// A header cell holds one line and no comma.
std::string HeaderCell(std::string s) {
  s = OneLine(std::move(s));
  std::replace(s.begin(), s.end(), ',', ';');
  return s;
}

// The accepted header line: the first 9 characters of the application line of the product in effect.
std::string AcceptedAppLine() {
  std::string line = gOption.AppHeaderLine;
  if (line.empty()) line = "BYAPP," + gOption.ProductName;
  return line.substr(0, 9);
}

struct TDataFileText {
  std::vector<std::string> Header;  // up to, not including, "[Data]"
  std::string DataMarker;
  std::string Titles;
  std::vector<std::string> Rows;
  std::size_t FirstRowLine = 0;  // line number (from 1) of Rows[0]
};

// Where each column of the motor variant's numbering is in this file (-1 when the file has none).
class TColumnMap {
 public:
  bool Build(const std::string& titleRow) {
    const std::vector<std::string> titles = SplitDataRow(titleRow);
    std::string unit;
    for (const auto& t : titles)
      if (StartsWithCaseBlind(t, "AC Moment (") && t.size() > 12 && t.back() == ')')
        unit = t.substr(11, t.size() - 12);
    if (unit != MomentUnitsName(0) && unit != MomentUnitsName(1)) return false;
    Factor_ = unit == MomentUnitsName(1) ? TMomentUnits::FactorOf(1) : TMomentUnits::FactorOf(0);
    Nimb_ = std::find(titles.begin(), titles.end(), "Measure Type") == titles.end();
    const std::vector<std::string> expected = DataColumnTitles(Nimb_, unit);
    // The data-map titles at the end are filled in by the first row; the measured columns must match.
    const std::size_t fixed = expected.size() - 16;
    if (titles.size() < fixed ||
        !std::equal(expected.begin(), expected.begin() + static_cast<long>(fixed), titles.begin()))
      return false;
    const std::vector<std::string> orvx = DataColumnTitles(false, unit);
    Index_.assign(kReprocessColumns + 1, -1);
    for (int32_t c = 1; c <= kReprocessColumns; ++c) {
      const auto it = std::find(expected.begin(), expected.begin() + static_cast<long>(fixed),
                                orvx[static_cast<std::size_t>(c - 1)]);
      if (it != expected.begin() + static_cast<long>(fixed))
        Index_[static_cast<std::size_t>(c)] = static_cast<int32_t>(it - expected.begin());
    }
    return true;
  }
  int32_t operator[](int32_t column) const { return Index_[static_cast<std::size_t>(column)]; }
  bool Nimb() const { return Nimb_; }
  double Factor() const { return Factor_; }

 private:
  static std::string MomentUnitsName(int32_t i) { return TMomentUnits::NameOf(i); }
  std::vector<int32_t> Index_;
  bool Nimb_ = false;
  double Factor_ = 1;
};

// One row under reprocessing: reads its numbers, stores the recomputed ones.
class TRowEditor {
 public:
  TRowEditor(std::vector<std::string>& fields, const TColumnMap& map, std::size_t lineNumber,
             const std::vector<std::string>& titles)
      : Fields_(fields), Map_(map), Line_(lineNumber), Titles_(titles) {}

  // The number in `column`; nothing when the row has no such field or it is empty. A field that holds
  // something that is not a number sets Error().
  std::optional<double> Number(int32_t column) {
    const int32_t i = Map_[column];
    if (i < 0 || static_cast<std::size_t>(i) >= Fields_.size() ||
        Fields_[static_cast<std::size_t>(i)].empty())
      return std::nullopt;
    double v = 0;
    if (!ParseDouble(Fields_[static_cast<std::size_t>(i)], v) || !std::isfinite(v)) {
      if (Error_.empty()) {
        const std::string title = static_cast<std::size_t>(i) < Titles_.size()
                                      ? Titles_[static_cast<std::size_t>(i)]
                                      : std::to_string(i + 1);
        Error_ = "Line " + std::to_string(Line_) + ": the value \"" + Fields_[static_cast<std::size_t>(i)] +
                 "\" of column \"" + title + "\" is not a number.";
      }
      return std::nullopt;
    }
    return v;
  }
  void Set(int32_t column, double v) {
    const int32_t i = Map_[column];
    if (i >= 0 && static_cast<std::size_t>(i) < Fields_.size())
      Fields_[static_cast<std::size_t>(i)] = RowField(v);
  }
  const std::string& Error() const { return Error_; }

 private:
  std::vector<std::string>& Fields_;
  const TColumnMap& Map_;
  std::size_t Line_;
  const std::vector<std::string>& Titles_;
  std::string Error_;
};

double ReprocessInUnits(double emu, double factor) {
  return emu * factor;
}

// The DC row's calibrated columns from its readings. False when a reading is missing.
bool ReprocessDCRow(TRowEditor& row, TReprocessCalibration& cal, double factor) {
  const auto sR = row.Number(kColCoilInPhase), sI = row.Number(kColCoilQuad);
  const auto f = row.Number(kColMotorFrequency), a = row.Number(kColMotorAmplitude);
  const auto T = row.Number(kColTemperature), H = row.Number(kColField);
  const auto err = row.Number(kColDCStdErr), rawR = row.Number(kColDCRawReal),
             rawI = row.Number(kColDCRawImag);
  std::optional<double> lag = 0.0;
  // The lag is written only for an amplitude the motor really reported; below that the chain uses its
  // fallback phasor and the lag does not matter.
  if (a && *a > 0.001) lag = row.Number(kColMotorLag);
  if (!(sR && sI && f && a && T && H && err && rawR && rawI && lag)) return false;

  TDCRowReadings in;
  in.Signal = {*sR, *sI};
  in.MotorAmplitude = *a;
  in.MotorLagDeg = *lag;
  in.Frequency = *f;
  in.Temperature = *T;
  in.Field = *H;
  const double rawGain = CAbs(TComplex{*rawR, *rawI});
  const double signal = CAbs(in.Signal);
  in.SignalStdDev = rawGain > 0 ? (*err / factor) * signal / rawGain : 0.0;
  const TDCRowResult r = RecomputeDC(cal, in);
  row.Set(kColDCMoment, ReprocessInUnits(r.Moment, factor));
  row.Set(kColDCStdErr, ReprocessInUnits(r.StdErr, factor));
  row.Set(kColDCQuad, ReprocessInUnits(r.MomentQ, factor));
  row.Set(kColDCRawReal, r.MomentRaw.R);
  row.Set(kColDCRawImag, r.MomentRaw.I);
  return true;
}

// The AC row's calibrated columns from its readings. False when a reading is missing.
bool ReprocessACRow(TRowEditor& row, TReprocessCalibration& cal, double factor) {
  const auto drive = row.Number(kColDrive), f = row.Number(kColACFrequency);
  const auto T = row.Number(kColTemperature), H = row.Number(kColField);
  const auto rawR = row.Number(kColACRawReal), rawI = row.Number(kColACRawImag);
  const auto xR = row.Number(kColXReal), xI = row.Number(kColXImag);
  const auto sR = row.Number(kColXRealStdDev), sI = row.Number(kColXImagStdDev);
  if (!(drive && f && T && H && rawR && rawI && xR && xI && sR && sI) || *drive == 0.0) return false;

  const double amp = *drive;
  TACRowReadings in;
  in.MomentRaw = {*rawR * amp, *rawI * amp};
  in.Drive = amp;
  in.Frequency = *f;
  in.Temperature = *T;
  in.Field = *H;
  in.RelativeScatter = CDiv(TComplex{*sR, *sI}, TComplex{*xR, *xI});
  const TACRowResult r = RecomputeAC(cal, in);
  double magnitude = 0, phase = UnsetValue;
  ToPolar(r.Moment, magnitude, phase);
  row.Set(kColACMoment, ReprocessInUnits(CAbs(r.Moment), factor));
  row.Set(kColACStdDev, ReprocessInUnits(CAbs(r.StdDev), factor));
  row.Set(kColACPhase, phase);
  row.Set(kColSuscept, CAbs(r.Moment) / amp);
  row.Set(kColSusceptStdDev, CAbs(r.StdDev) / amp);
  row.Set(kColXReal, r.Moment.R / amp);
  row.Set(kColXImag, r.Moment.I / amp);
  row.Set(kColXRealStdDev, r.StdDev.R / amp);
  row.Set(kColXImagStdDev, r.StdDev.I / amp);
  return true;
}

int32_t FailReprocess(TReprocessOutcome& out, std::string error) {
  out.Error = std::move(error);
  out.OutFile.clear();
  return 1;
}

int32_t ReadDataFileText(const std::string& name, TDataFileText& text, std::string& error) {
  bool inData = false, haveTitles = false;
  std::size_t lineNumber = 0;
  std::lock_guard lk(DataFileLock());  // no row is half appended while the file is read
  const int32_t r = datafile_io::ReadLines(name, kReprocessMaxLine, [&](std::string_view line) {
    ++lineNumber;
    if (!inData) {
      if (StartsWithCaseBlind(line, "[DATA]")) {
        inData = true;
        text.DataMarker = line;
      } else {
        text.Header.emplace_back(line);
      }
    } else if (!haveTitles) {
      haveTitles = true;
      text.Titles = line;
      text.FirstRowLine = lineNumber + 1;
    } else {
      text.Rows.emplace_back(line);
    }
    return true;
  });
  if (r != 0) {
    error = "Unable to read " + name + ", " + IoErrorText(r);
    return 1;
  }
  if (!haveTitles) {
    error = "Datafile is not a valid " + gOption.ProductName + " data file.";
    return 1;
  }
  return 0;
}

}  // namespace

int32_t CheckReprocessDataFile(const std::string& dataFile, std::string& error) {
  const int32_t check = CheckDataFile(dataFile, AcceptedAppLine());
  if (check == 0) return 0;
  error = check > 0 ? "Unable to read " + dataFile + ", " + IoErrorText(check)
                    : "Datafile is not a valid " + gOption.ProductName + " data file.";
  return 1;
}

std::string ReprocessOutputName(const std::string& dataFile, const std::string& requested) {
  if (!requested.empty()) {
    if (!datafile_io::Exists(requested)) return requested;
    std::string ext = std::filesystem::path(requested).extension().string();
    return NextFreeFileName(requested, ext);
  }
  std::string base = dataFile;
  const std::string ext = std::filesystem::path(dataFile).extension().string();
  base.resize(base.size() - ext.size());
  return NextFreeFileName(base + "_reprocessed" + (ext.empty() ? ".dat" : ext), ext.empty() ? ".dat" : ext);
}

int32_t ReprocessDataFile(const std::string& dataFile, TReprocessCalibration& cal,
                          const TReprocessSources& sources, const std::string& requestedOut,
                          TReprocessOutcome& out) {
  out = TReprocessOutcome{};
  try {
    if (std::string error; CheckReprocessDataFile(dataFile, error) != 0) return FailReprocess(out, error);

    TDataFileText text;
    std::string error;
    if (ReadDataFileText(dataFile, text, error) != 0) return FailReprocess(out, error);
    TColumnMap map;
    if (!map.Build(text.Titles))
      return FailReprocess(out, "Datafile is not a valid " + gOption.ProductName + " data file.");
    const std::vector<std::string> titles = SplitDataRow(text.Titles);

    std::vector<std::string> rows;
    rows.reserve(text.Rows.size());
    for (std::size_t i = 0; i < text.Rows.size(); ++i) {
      std::vector<std::string> fields = SplitDataRow(text.Rows[i]);
      TRowEditor row(fields, map, text.FirstRowLine + i, titles);
      // Without a type column (the variant without motor) every measured row is an AC row.
      int32_t type = 1;
      if (!map.Nimb()) {
        const auto t = row.Number(kColMeasureType);
        type = t && (*t == 1 || *t == 2) ? static_cast<int32_t>(*t) : 0;
      }
      bool done = false;
      if (type == 1) done = ReprocessACRow(row, cal, map.Factor());
      if (type == 2) done = ReprocessDCRow(row, cal, map.Factor());
      if (!row.Error().empty()) return FailReprocess(out, row.Error());
      if (done) {
        rows.push_back(JoinDataRow(fields));
        ++out.Recomputed;
      } else {
        rows.push_back(text.Rows[i]);
        ++out.Copied;
      }
    }

    std::string body;
    for (const auto& l : text.Header) body += l + "\r\n";
    body += "INFO," + HeaderCell(NowDateTimeText()) + ",REPROCESSED_TIME\r\n";
    body += "INFO," + HeaderCell(dataFile) + ",REPROCESSED_FROM\r\n";
    body += "INFO," + HeaderCell(sources.CoilFile) + ",REPROCESSED_COIL_FILE\r\n";
    body += "INFO," + HeaderCell(cal.Coil.SerialNumber) + ",REPROCESSED_COIL_SERIAL_NUMBER\r\n";
    body += "INFO," + HeaderCell(sources.MotorFile.empty() ? "calibration in use" : sources.MotorFile) +
            ",REPROCESSED_MOTOR_FILE\r\n";
    body += "INFO," + HeaderCell(sources.ModuleFile.empty() ? "calibration in use" : sources.ModuleFile) +
            ",REPROCESSED_MODULE_FILE\r\n";
    body += text.DataMarker + "\r\n" + text.Titles + "\r\n";
    for (const auto& r : rows) body += r + "\r\n";

    const std::string name = ReprocessOutputName(dataFile, requestedOut);
    // The new file appears whole or not at all (written to a temporary file, then renamed).
    if (const int32_t w = datafile_io::ReplaceWhole(name, body); w != 0)
      return FailReprocess(out, "Unable to write " + name + ", " + IoErrorText(w));
    out.OutFile = name;
    return 0;
  } catch (...) {
    return FailReprocess(out, "Reprocessing " + dataFile + " failed.");
  }
}
