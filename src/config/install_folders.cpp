/*
 * Builds the option's folder and file names into the global gPaths. ResolveInstallFolders picks a
 * per-platform default base, lets the host's registered program path replace it, and derives every
 * folder from that base and gOption.ProductKey. The calibration file helpers look inside
 * gPaths.CalibrationFolder, so they give useful names only after ResolveInstallFolders has run.
 * FindFileCaseBlind is the shared fallback that accepts a file whose name differs only in letter
 * case.
 */
#include "config/install_folders.h"

#include <algorithm>
#include <vector>

#include "config/key_file.h"
#include "option/option_globals.h"
#include "platform/process_info.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

TInstallPaths gPaths;

// Assigning a value-initialised object empties every path in one step, whatever fields the struct
// holds.
void TInstallPaths::Reset() {
  *this = TInstallPaths{};
}

std::string AppPathsKey(int32_t platformKind) {
  // Index 0 is a placeholder so that a platform kind indexes the table directly; the range check
  // below keeps kind 0 and any unknown kind from reading it.
  static const char* const kHosts[] = {"", "ZNTALUMI.EXE", "CALVON.EXE", "GLACIO.EXE"};
  if (platformKind < 1 || platformKind > 3) return {};
  return std::string("Software\\Lumivo\\App Paths\\") + kHosts[platformKind];
}

std::string ConfigurationKey() {
  return "SOFTWARE\\Veltrane\\" + gOption.ProductKey + "\\Configuration";
}

std::string PreferencesKey() {
  return "SOFTWARE\\Veltrane\\" + gOption.ProductKey + "\\Preferences";
}

namespace {

// Any kind other than Calvon or Glacio, including 0 and unknown values, falls back to the Znta
// folder; the trailing empty component gives the path a closing separator.
fs::path DefaultBaseFor(int32_t platformKind) {
  const char* name = platformKind == kPlatformCalvon   ? "VxCalvon"
                     : platformKind == kPlatformGlacio ? "VxGlacio"
                                                       : "VxZnta";
  return DefaultBaseFolder() / name / "";
}

// The folder of the host's registered program path: the text up to and including its last separator
// when that separator is past the first character, else the whole text.
fs::path BaseFromRegisteredPath(std::string value) {
  // Backslashes become '/' first so a value written with either separator is cut at the same
  // place; "C:\Vx\Host.exe" becomes "C:/Vx/Host.exe", the last '/' is at 5, and the result is
  // "C:/Vx/".
  std::replace(value.begin(), value.end(), '\\', '/');
  const size_t last = value.find_last_of('/');
  // A lone separator at index 0, as in "/Host", is not cut, so the base never shrinks to just "/".
  if (last != std::string::npos && last > 0) value.resize(last + 1);
  return fs::path(value);
}

}  // namespace

fs::path FindFileCaseBlind(const fs::path& p) {
  std::error_code ec;
  // An existing path, or an empty one, is returned untouched, so the folder scan runs only when
  // the exact name is absent.
  if (p.empty() || fs::exists(p, ec)) return p;
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string want = p.filename().string();
  std::vector<fs::path> matches;
  // Any listing error ends the scan, keeping the matches found so far; a folder that cannot be
  // opened gives no matches, and `p` comes back unchanged.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EqualsCaseBlind(it->path().filename().string(), want)) matches.push_back(it->path());
  if (matches.empty()) return p;
  // Sorting makes the choice repeatable when several names differ only in case.
  std::sort(matches.begin(), matches.end());
  // For a bare name the match is returned without the "./" folder the scan added, keeping the
  // caller's relative form.
  return p.has_parent_path() ? matches.front() : matches.front().filename();
}

int32_t ResolveInstallFolders() {
  const int32_t kind = gOption.PlatformKind.load();
  fs::path base = DefaultBaseFor(kind);
  const std::string key = AppPathsKey(kind);
  if (!key.empty()) {
    const auto registered = reg::ReadString(reg::THive::Machine, key, "Path");
    // Only a non-empty registered Path replaces the default; a missing key or value keeps the
    // platform's default base.
    if (registered && !registered->empty()) base = BaseFromRegisteredPath(*registered);
  }
  const std::string& product = gOption.ProductKey;
  gPaths.BaseFolder = base;
  gPaths.OptionFolder = base / product / "";
  gPaths.SystemFolder = gPaths.OptionFolder / "System" / "";
  gPaths.CalibrationFolder = gPaths.OptionFolder / "Calibration" / "";
  gPaths.LogFilesFolder = gPaths.OptionFolder / "LogFiles" / "";
  gPaths.WizardsFolder = gPaths.OptionFolder / "Wizards" / "";
  gPaths.SettingsFileName =
      FindFileCaseBlind(gPaths.SystemFolder / (gOption.IsNimb() ? "nimb.ini" : "orvxII.ini"));
  gPaths.DefaultDataFileName = gPaths.LogFilesFolder / (product + "default.dat");
  gPaths.DefaultDataFolder = base / "Data";
  gPaths.OptionLibraryPath = OptionLibraryPath();
  // Always 0; none of the steps above reports a failure.
  return 0;
}

fs::path CoilFileName(const std::string& coilSerial) {
  const char* prefix = gOption.IsNimb() ? "NIMBCOIL-" : "ORVXCOIL-";
  return FindFileCaseBlind(gPaths.CalibrationFolder / (prefix + coilSerial + ".CFG"));
}

fs::path MotorFileName(const std::string& motorSerial) {
  return FindFileCaseBlind(gPaths.CalibrationFolder / ("MOTOR-" + motorSerial + ".CFG"));
}

fs::path OvenFileName(const std::string& ovenSerial) {
  return FindFileCaseBlind(gPaths.CalibrationFolder / ("OVEN-" + ovenSerial + ".CFG"));
}

fs::path HeaterStickFileName() {
  return FindFileCaseBlind(gPaths.CalibrationFolder / "HEATERSTICK.CFG");
}
