#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Where the option keeps its files. The base folder depends on the host platform:
//
//   platform 1 (ZNTA) and 0 (any other host)   <DefaultBaseFolder()>/VxZnta/
//   platform 2 (Calvon)                         <DefaultBaseFolder()>/VxCalvon/
//   platform 3 (Glacio)                         <DefaultBaseFolder()>/VxGlacio/
//
// unless the host's registration (machine registry key
// "Software\Lumivo\App Paths\<HOST>.EXE", string value "Path") names its
// program folder: then the base folder is that
// value cut just after its last separator ('/' or '\', both accepted; "/opt/vx/Lumivo" gives "/opt/vx/"),
// or the whole value when it holds no separator past its first character. An empty value is ignored.
// Every folder below is the base folder + ProductKey + "/" + its name.
//
// Written once at install on the UI thread, before any worker thread starts; read-only afterwards.
struct TInstallPaths {
  std::filesystem::path BaseFolder;
  std::filesystem::path OptionFolder;         // base + ProductKey
  std::filesystem::path SystemFolder;         // OptionFolder/System
  std::filesystem::path CalibrationFolder;    // OptionFolder/Calibration
  std::filesystem::path LogFilesFolder;       // OptionFolder/LogFiles
  std::filesystem::path WizardsFolder;        // OptionFolder/Wizards
  std::filesystem::path SettingsFileName;     // System/orvxII.ini, NIMB: System/nimb.ini
  std::filesystem::path DefaultDataFileName;  // LogFiles/<ProductKey>default.dat
  std::filesystem::path DefaultDataFolder;    // base + "Data": the data folder the main window offers
  std::filesystem::path OptionLibraryPath;    // the loaded library (version source for the log)

  // Empties every name (before install and in tests).
  void Reset();
};

extern TInstallPaths gPaths;

// Sets gPaths from gOption.PlatformKind, ProductKey and NimbVariant (set before this runs) and the
// registry. A settings file that exists only under another letter case (for instance ORVXII.INI) is
// used under its real name. Returns 0.
int32_t ResolveInstallFolders();

// The registry key of the host program's registration for a platform kind (empty for 0).
std::string AppPathsKey(int32_t platformKind);

// The machine registry key of the option's switches (ShowInstallDialog, EnableMhMtDialogs) and the
// user key of its preferences (DatafileLocation, MapfileLocation, SampleOffset, CenterPosition).
std::string ConfigurationKey();
std::string PreferencesKey();

// Configuration files named by the settings (in CalibrationFolder): "ORVXCOIL-<serial>.CFG" (NIMB:
// "NIMBCOIL-<serial>.CFG"), "MOTOR-<serial>.CFG", "OVEN-<serial>.CFG" and "HEATERSTICK.CFG". Each name is
// matched case-blind against the folder when the exact name does not exist.
std::filesystem::path CoilFileName(const std::string& coilSerial);
std::filesystem::path MotorFileName(const std::string& motorSerial);
std::filesystem::path OvenFileName(const std::string& ovenSerial);
std::filesystem::path HeaterStickFileName();

// `p` if it exists; else a file in the same folder whose name equals p's name case-blind (the first in
// name order); else `p` unchanged. Files supplied from other systems often differ in letter case only.
std::filesystem::path FindFileCaseBlind(const std::filesystem::path& p);
