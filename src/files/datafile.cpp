// Data files: state, names, validation, header reading and appending rows.
#include "files/datafile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>

#include "common/clock.h"
#include "common/number_format.h"
#include "common/text_lines.h"
#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/datafile_io.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/main_window_target.h"
#include "platform/ui_loop.h"
#include "platform/window_messages.h"

namespace {

std::mutex gStateLock;  // the mirrored window state below
TSampleDescription gSample;
std::string gTitle;
bool gRecordRaw = false;
// The slots are indexed by header module, 0 to 2. gModuleSet marks those set explicitly, and
// HeaderModule fills in the rest.
THeaderModule gModules[3];
bool gModuleSet[3] = {false, false, false};
std::function<void()> gCreatedListener;
std::function<void()> gChangedNotifier;
std::atomic<bool> gQMapPending{false};
std::string gQMapPendingFile;  // guarded by DataFileLock
std::atomic<bool> gSyncRows{false};

// A header line is scanned only as far as its tags need; the rest of a longer line is skipped.
constexpr size_t kMaxHeaderLine = 65536;
// The title rewrite reads the whole file; it only ever runs on a file just created.
constexpr size_t kMaxRewriteBytes = 16u << 20;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // Converting to unsigned char keeps toupper defined for bytes above 127.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && StartsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

void NotifyChanged() {
  std::function<void()> n;
  {
    std::lock_guard lk(gStateLock);
    // The notifier is copied under the lock and called outside it, so a notifier that calls these
    // setters cannot deadlock on the non-recursive gStateLock.
    n = gChangedNotifier;
  }
  if (n) {
    n();
    return;
  }
  // The main window belongs to the UI thread: tell it there.
  NotifyMainWindowDataFileChanged();
}

// Fills in the data-map column titles of a file whose last line is still the title line.
void FillQMapTitles(const std::string& name, int32_t mapIndex) {
  std::array<std::string, kMapChannels> names;
  {
    // Names are gathered under the map lock, which is released before any file I/O.
    std::lock_guard lk(DataMapLock());
    const TDataMap& map = DataMaps[static_cast<size_t>(mapIndex)];
    if (!map.Usable) return;
    for (int i = 1; i <= kMapChannels; ++i) {
      const TDataMapEntry& ch = map.Channels[static_cast<size_t>(i)];
      // A channel without a node or a label gets a numbered title, so channel 3 becomes "QMap 03".
      names[static_cast<size_t>(i - 1)] =
          ch.Node > 0 && !ch.Label.empty() ? OneLine(ch.Label) : Format("QMap %.2d", i);
    }
  }
  Trace(kTraceSequence, "Adding QMap to datafile");
  std::string text;
  if (datafile_io::ReadWhole(name, kMaxRewriteBytes, text) != 0) return;
  std::vector<std::string> lines = SplitLines(text);
  // The rewrite only proceeds while "[Data]" is the second-to-last line, that is, while no rows
  // follow the title line.
  if (lines.size() < 2 || !StartsWithNoCase(lines[lines.size() - 2], "[DATA]")) return;
  std::string& titles = lines.back();
  const size_t at = titles.find("QMap 01,");
  if (at == std::string::npos || at == 0 || titles[at - 1] != ',') return;
  // The comma before "QMap 01," and everything after it are cut, and each name is added back with
  // its own comma. So "Time,Moment,QMap 01,..." becomes "Time,Moment," followed by the names.
  titles.resize(at - 1);
  for (const auto& n : names) titles += "," + n;
  std::string out;
  // Every line is rewritten with "\r\n", whatever endings the file had.
  for (const auto& l : lines) out += l + "\r\n";
  datafile_io::ReplaceWhole(name, out);
}

}  // namespace

std::string IoErrorText(int32_t code) {
  switch (code) {
    case kIoFileNotFound:
      return "File not found";
    case kIoPathNotFound:
      return "Path not found";
    case kIoTooManyOpenFiles:
      return "Too many open files";
    case kIoAccessDenied:
      return "Access denied";
    case kIoReadError:
      return "Disk read error";
    case kIoWriteError:
      return "Disk write error";
    case kIoInvalidName:
      return "Invalid file name";
    default:
      return "I/O error";
  }
}

double ParseSampleMass(const std::string& sMass) {
  double m = 0;
  std::string t = sMass;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Only spaces are trimmed. A mass that does not parse, or is zero or negative, gives 1.0, so " 0
  // " gives 1.0.
  return ParseDouble(t, m) && m > 0 ? m : 1.0;
}

TSampleDescription CurrentSample() {
  std::lock_guard lk(gStateLock);
  return gSample;
}
void SetCurrentSample(const TSampleDescription& s) {
  std::lock_guard lk(gStateLock);
  gSample = s;
}
std::string DataFileTitle() {
  std::lock_guard lk(gStateLock);
  return gTitle;
}
void SetDataFileTitle(const std::string& title) {
  std::lock_guard lk(gStateLock);
  gTitle = title;
}
bool RecordRawData() {
  std::lock_guard lk(gStateLock);
  return gRecordRaw;
}
void SetRecordRawData(bool on) {
  std::lock_guard lk(gStateLock);
  gRecordRaw = on;
}

void SetHeaderModule(int32_t which, const THeaderModule& m) {
  if (which < 0 || which > 2) return;
  std::lock_guard lk(gStateLock);
  gModules[which] = m;
  gModuleSet[which] = true;
}

THeaderModule HeaderModule(int32_t which) {
  if (which < 0 || which > 2) return {};
  {
    std::lock_guard lk(gStateLock);
    if (gModuleSet[which]) return gModules[which];
  }
  // An explicitly set module wins. Otherwise the text fields are placeholders and the serial comes
  // from the in-use or settings globals, which are read outside gStateLock.
  THeaderModule m{"unknown", "unknown", "", "unknown"};
  if (which == kHeaderMotor) m.Serial = gInUse.InUseMOTOR;
  if (which == kHeaderOrvx) m.Serial = gInUse.InUseORVX;
  if (which == kHeaderOven) m.Serial = gSettings.OvenSerial;
  return m;
}

bool QMapTitlesPending() {
  return gQMapPending.load();
}
void SetQMapTitlesPending(bool on, const std::string& forFile) {
  // The flag and file are set under DataFileLock, so AppendDataRow, which holds the same lock,
  // sees them together. An empty forFile means the next file to get a row.
  std::lock_guard lk(DataFileLock());
  gQMapPending = on;
  gQMapPendingFile = on ? forFile : std::string();
}
void SetSyncEachRow(bool on) {
  gSyncRows = on;
}
bool SyncEachRow() {
  return gSyncRows.load();
}

void SetDataFileCreatedListener(std::function<void()> listener) {
  std::lock_guard lk(gStateLock);
  gCreatedListener = std::move(listener);
}
void NotifyDataFileCreated() {
  std::function<void()> l;
  {
    std::lock_guard lk(gStateLock);
    l = gCreatedListener;
  }
  if (l) l();
}
void SetDataFileChangedNotifier(std::function<void()> notify) {
  std::lock_guard lk(gStateLock);
  gChangedNotifier = std::move(notify);
}

std::recursive_mutex& DataFileLock() {
  // The mutex is recursive because AppendDataRow holds it while calling OpenDefaultDataFile, which
  // locks it again.
  static std::recursive_mutex m;
  return m;
}

void ResetDataFileState() {
  std::lock_guard lk(gStateLock);
  gSample = TSampleDescription{};
  gTitle.clear();
  gRecordRaw = false;
  for (int i = 0; i < 3; ++i) {
    gModules[i] = THeaderModule{};
    gModuleSet[i] = false;
  }
  // With the listeners gone, NotifyChanged falls back to the main window message.
  gCreatedListener = nullptr;
  gChangedNotifier = nullptr;
  gQMapPending = false;
  gQMapPendingFile.clear();
  gSyncRows = false;
}

std::string RawFileName(const std::string& dataFileName) {
  std::string s = dataFileName;
  const size_t at = s.find(".dat");
  // ".dat" is removed only at the very end and case-sensitively, so "run.dat" gives "run.raw" but
  // "run.DAT" gives "run.DAT.raw".
  if (at != std::string::npos && at + 4 == s.size()) s.resize(at);
  return s + ".raw";
}

// An empty name stands for the default numbered name in the log folder. The extension (any case) is
// taken off; a name that ends in "_" and five digits counts on from that number, any other from 1.
// The first candidate name_NNNNN + ext that does not exist is the answer (the one for 99999 when all
// do), so an existing file is never chosen.
std::string NextFreeFileName(const std::string& fileName, const std::string& ext) {
  std::string name = fileName.empty()
                         ? (gPaths.LogFilesFolder / (gOption.ProductKey + "Data_00001.dat")).string()
                         : fileName;
  if (!ext.empty() && EndsWithNoCase(name, ext)) name.resize(name.size() - ext.size());
  int32_t n = 1;
  // Worked example: "run_00012.dat" with ext ".dat" gives base "run" and n = 12, so the candidates
  // start at "run_00012.dat".
  if (name.size() >= 7 && name[name.size() - 6] == '_') {
    const std::string digits = name.substr(name.size() - 5);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      n = std::stoi(digits);
      name.resize(name.size() - 6);
    }
  }
  std::string candidate;
  for (; n <= 99999; ++n) {
    candidate = name + Format("_%.5d", n) + ext;
    if (!datafile_io::Exists(candidate)) return candidate;
  }
  return name + "_99999" + ext;
}

int32_t CheckDataFile(const std::string& fileName, const std::string& byApp) {
  try {
    int32_t result = -1;
    bool first = true;
    // The callback returns false to stop. The result is 0 when a line starting with byApp, in any
    // case, comes before "[Data]", and -1 when the first line is not "[HEADER]" or no such line
    // appears.
    const int32_t r = datafile_io::ReadLines(fileName, kMaxHeaderLine, [&](std::string_view line) {
      if (first) {
        first = false;
        return line.size() > 7 && StartsWithNoCase(line, "[HEADER]");
      }
      if (StartsWithNoCase(line, "[DATA]")) return false;
      if (StartsWithNoCase(line, byApp) && line.size() >= byApp.size()) {
        result = 0;
        return false;
      }
      return true;
    });
    // A read error code takes precedence over the scan result.
    return r != 0 ? r : result;
  } catch (...) {
    return kIoReadError;
  }
}

namespace {

// One header line: the title, the moment units and the sample texts. False at "[Data]".
bool ScanHeaderLine(std::string_view line, std::string& title, TSampleDescription& sample, int32_t& units) {
  static constexpr const char* kTags[7] = {",SAMPLE_MATERIAL", ",SAMPLE_COMMENT",          ",SAMPLE_MASS",
                                           ",SAMPLE_VOLUME",   ",SAMPLE_MOLECULAR_WEIGHT", ",SAMPLE_SIZE",
                                           ",SAMPLE_SHAPE"};
  std::string* fields[7] = {&sample.sMaterial, &sample.sComment, &sample.sMass, &sample.sVolume,
                            &sample.sMolWt,    &sample.sSize,    &sample.sShape};
  if (StartsWithNoCase(line, "[DATA]")) return false;
  if (line.size() > 6 && StartsWithNoCase(line, "TITLE,")) {
    title = std::string(line.substr(6));
  } else if (StartsWithNoCase(line, "INFO,")) {
    const std::string_view rest = line.substr(5);
    const size_t u = rest.find(",MOMENT_UNITS");
    if (u != std::string_view::npos) {
      double v = 0;
      int32_t i = 0;
      // Units count only when they are a whole number: "1.0" gives 1, and "1.5" is ignored.
      if (ParseDouble(rest.substr(0, u), v) && TruncToInt32(v, i) && v == i) units = i;
    }
    // The text before the first tag found, in kTags order, becomes that field, so
    // "INFO,12.5,SAMPLE_MASS" sets sMass to "12.5". Later lines overwrite earlier ones.
    for (int k = 0; k < 7; ++k) {
      const size_t at = rest.find(kTags[k]);
      if (at != std::string_view::npos) {
        *fields[k] = std::string(rest.substr(0, at));
        break;
      }
    }
  }
  return true;
}

}  // namespace

// This works on text already in memory. It returns -1 when no units line is found and changes
// neither the global units nor the current sample.
int32_t ParseDataFileHeader(const std::string& text, std::string& title, TSampleDescription& sample) {
  int32_t units = -1;
  ForEachLine(text, [&](std::string_view line) { return ScanHeaderLine(line, title, sample, units); });
  sample.Mass = ParseSampleMass(sample.sMass);
  return units;
}

int32_t ReadDataFileHeader(const std::string& fileName, bool loadSample, std::string& title) {
  try {
    TSampleDescription sample;
    int32_t units = -1;
    // Line by line: a header without "[Data]" costs no more memory than its longest line.
    const int32_t r = datafile_io::ReadLines(fileName, kMaxHeaderLine, [&](std::string_view line) {
      return ScanHeaderLine(line, title, sample, units);
    });
    if (r != 0) return r;
    sample.Mass = ParseSampleMass(sample.sMass);
    // Only units 0 or 1 switch the global choice, and only when they differ from the current one.
    if ((units == 0 || units == 1) && units != MomentUnits.index()) SelectMomentUnits(units, true);
    if (loadSample) SetCurrentSample(sample);
    return 0;
  } catch (...) {
    return kIoReadError;
  }
}

std::string OpenDefaultDataFile() {
  try {
    std::lock_guard lk(DataFileLock());
    std::string name = gPaths.DefaultDataFileName.string();
    if (name.empty()) return {};
    if (datafile_io::Exists(name)) {
      // An existing file is reused only if its header names this application. Otherwise a free
      // numbered name is taken, so that file is left alone.
      if (CheckDataFile(name, gOption.AppHeaderLine) == 0) {
        SetCurrentDataFileName(name);
        NotifyChanged();
        return name;
      }
      name = NextFreeFileName(name, ".dat");
    }
    // When creation fails, an empty name is returned and the current file name is not changed.
    if (CreateDataFile(name, DataFileTitle(), CurrentSample()) != 0) return {};
    // Rows go here from now on, and the main window shows it.
    SetCurrentDataFileName(name);
    NotifyChanged();
    return name;
  } catch (...) {
    return {};
  }
}

int32_t AppendDataRow(int32_t mapIndex, const std::string& fileName, const std::string& line) {
  try {
    std::lock_guard lk(DataFileLock());
    std::string name = fileName;
    if (name.empty()) {
      name = OpenDefaultDataFile();
      // A freshly opened default file cancels pending titles.
      gQMapPending = false;
    }
    if (!datafile_io::Exists(name)) {
      // A missing file cancels titles pending for it or for any file.
      if (gQMapPendingFile.empty() || gQMapPendingFile == name) gQMapPending = false;
      return kIoFileNotFound;
    }
    // Titles are filled at most once, just before the first row that matches the pending file.
    if (gQMapPending.load() && (gQMapPendingFile.empty() || gQMapPendingFile == name)) {
      gQMapPending = false;
      gQMapPendingFile.clear();
      // The rewrite happens only for map indexes 0 and 1, and only without a global data map.
      if (!gSettings.GlobalDataMapAvailable && mapIndex >= 0 && mapIndex < 2) FillQMapTitles(name, mapIndex);
    }
    // Each row is folded to a single line and ended with "\r\n". The sync flag is passed through
    // to AppendBytes.
    return datafile_io::AppendBytes(name, OneLine(line) + "\r\n", gSyncRows.load());
  } catch (...) {
    return kIoWriteError;
  }
}

int32_t AppendRawRow(const std::string& dataFileName, const std::string& line) {
  try {
    // This always returns 0: disabled raw recording, an empty name and any exception are all
    // silent.
    if (gSettings.RawfileAllowed == 0 || !RecordRawData() || dataFileName.empty()) return 0;
    const std::string raw = RawFileName(dataFileName);
    std::lock_guard lk(DataFileLock());
    // The raw file is created on the first row, with the current sample.
    if (!datafile_io::Exists(raw)) CreateRawFile(raw, CurrentSample());
    if (datafile_io::Exists(raw)) datafile_io::AppendBytes(raw, OneLine(line) + "\r\n", gSyncRows.load());
  } catch (...) {
  }
  return 0;
}

std::string CommentRow(const std::string& comment) {
  std::string c = OneLine(comment);
  // Double quotes become single quotes so the comment cannot end its own quoted field early. So He
  // said "hi" becomes "He said 'hi'", followed by the timestamp to three decimals.
  std::replace(c.begin(), c.end(), '"', '\'');
  return "\"" + c + "\"," + FormatFixed(CanTimeStamp(), 3);
}
