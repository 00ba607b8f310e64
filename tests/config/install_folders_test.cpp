/*
 * Tests ResolveInstallFolders together with the file name and registry key helpers. Each test
 * points the registry store and the default base folder at a temporary directory through
 * environment variables, and resets gOption and gPaths before and after. The base folder is cut
 * from a path registered for the current platform when there is one, and otherwise it is the
 * default base folder plus a platform subfolder. Every other folder and file name is built under
 * base/productkey.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/install_folders.h"
#include "option/option_globals.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class InstallFoldersTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  void SetUp() override {
    // These variables must be set before any registry or folder call reads them; overwrite flag 1
    // replaces any earlier values.
    setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    setenv("ORVX_BASE_DIR", (Dir.Path() / "base").c_str(), 1);
    fs::create_directories(Dir.Path() / "registry");
    gOption.Reset();
    gPaths.Reset();
  }
  void TearDown() override {
    unsetenv("ORVX_REGISTRY_DIR");
    unsetenv("ORVX_BASE_DIR");
    gOption.Reset();
    gPaths.Reset();
  }
};

struct TFolderCase {
  const char* Name;
  int32_t Platform;
  bool Nimb;
  const char* Registered;  // App Paths "Path" value; null: none
  std::string Base;        // expected base folder ("@" stands for the default base folder)
};

TEST_F(InstallFoldersTest, BaseFolderFromPlatformAndRegistration) {
  // The last component of a registered path is cut off and its trailing separator kept, and
  // backslashes become slashes. A path whose only separator is the first character, or that has
  // none, is kept whole. An empty value is ignored, and platform 0 falls back to platform 1's
  // folder.
  const TFolderCase cases[] = {
      {"ZNTA default", 1, false, nullptr, "@/VxZnta/"},
      {"Calvon default", 2, false, nullptr, "@/VxCalvon/"},
      {"Glacio default", 3, true, nullptr, "@/VxGlacio/"},
      {"other host", 0, false, nullptr, "@/VxZnta/"},
      {"registered program folder", 1, false, "/opt/vxznta/Lumivo", "/opt/vxznta/"},
      {"backslash path", 2, false, "C:\\VxCalvon\\Lumivo", "C:/VxCalvon/"},
      {"trailing separator", 3, false, "/srv/glacio/", "/srv/glacio/"},
      {"separator only first", 1, false, "/Lumivo", "/Lumivo"},
      {"no separator", 1, false, "Lumivo", "Lumivo"},
      {"empty value ignored", 1, false, "", "@/VxZnta/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The machine store file is removed, so a case sees no registration left over from the one
    // before.
    fs::remove(reg::StoreFile(reg::THive::Machine));
    gOption.PlatformKind = c.Platform;
    gOption.NimbVariant = c.Nimb ? 1 : 0;
    gOption.ProductKey = c.Nimb ? "NIMB" : "ORVXII";
    if (c.Registered != nullptr) {
      // Every platform gets a value, with a wrong one for the others, so the case shows that only
      // the current platform's key is read.
      for (int32_t p = 1; p <= 3; ++p)
        ASSERT_TRUE(reg::WriteString(reg::THive::Machine, AppPathsKey(p), "Path",
                                     p == c.Platform ? c.Registered : "/wrong/x"));
    }
    EXPECT_EQ(ResolveInstallFolders(), 0);
    std::string base = c.Base;
    // @ is replaced by the default base folder under the temporary directory.
    if (base[0] == '@') base = (Dir.Path() / "base").string() + base.substr(1);
    const fs::path b(base);
    const std::string key = c.Nimb ? "NIMB" : "ORVXII";
    EXPECT_EQ(gPaths.BaseFolder, b);
    // Appending an empty component gives the trailing separator that each folder path is expected
    // to carry.
    EXPECT_EQ(gPaths.OptionFolder, b / key / "");
    EXPECT_EQ(gPaths.SystemFolder, b / key / "System" / "");
    EXPECT_EQ(gPaths.CalibrationFolder, b / key / "Calibration" / "");
    EXPECT_EQ(gPaths.LogFilesFolder, b / key / "LogFiles" / "");
    EXPECT_EQ(gPaths.WizardsFolder, b / key / "Wizards" / "");
    EXPECT_EQ(gPaths.SettingsFileName, b / key / "System" / (c.Nimb ? "nimb.ini" : "orvxII.ini"));
    EXPECT_EQ(gPaths.DefaultDataFileName, b / key / "LogFiles" / (key + "default.dat"));
    EXPECT_EQ(gPaths.DefaultDataFolder, b / "Data");
  }
}

TEST_F(InstallFoldersTest, MakerFilesAreFoundWhateverTheirLetterCase) {
  gOption.PlatformKind = 1;
  ResolveInstallFolders();
  fs::create_directories(gPaths.SystemFolder);
  fs::create_directories(gPaths.CalibrationFolder);
  // These files differ in letter case from the expected names; the second resolve must still find
  // them.
  std::ofstream(gPaths.SystemFolder / "ORVXII.INI") << "K=1\n";
  std::ofstream(gPaths.CalibrationFolder / "orvxcoil-123.cfg") << "K=1\n";
  ResolveInstallFolders();
  EXPECT_EQ(gPaths.SettingsFileName, gPaths.SystemFolder / "ORVXII.INI");
  EXPECT_EQ(CoilFileName("123"), gPaths.CalibrationFolder / "orvxcoil-123.cfg");
  EXPECT_EQ(MotorFileName("7"), gPaths.CalibrationFolder / "MOTOR-7.CFG") << "missing: the exact name";
  EXPECT_EQ(OvenFileName("8"), gPaths.CalibrationFolder / "OVEN-8.CFG");
  EXPECT_EQ(HeaterStickFileName(), gPaths.CalibrationFolder / "HEATERSTICK.CFG");
  // Switching the variant changes the coil prefix at once, and the lower-case file does not match
  // the Nimb name.
  gOption.NimbVariant = 1;
  EXPECT_EQ(CoilFileName("123"), gPaths.CalibrationFolder / "NIMBCOIL-123.CFG");
}

TEST_F(InstallFoldersTest, RegistryKeysFollowTheProduct) {
  EXPECT_EQ(AppPathsKey(2), "Software\\Lumivo\\App Paths\\CALVON.EXE");
  // Platform 0 has no App Paths key and gives empty text.
  EXPECT_EQ(AppPathsKey(0), "");
  gOption.ProductKey = "NIMB";
  // Both keys are built from gOption.ProductKey.
  EXPECT_EQ(ConfigurationKey(), "SOFTWARE\\Veltrane\\NIMB\\Configuration");
  EXPECT_EQ(PreferencesKey(), "SOFTWARE\\Veltrane\\NIMB\\Preferences");
}

}  // namespace
