// The settings key that lets the oven run: "OVEN TYPE" stays forced to 0 unless "ENABLE OVEN = 1".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "files/log_test_fixture.h"
#include "files/status.h"

namespace {

class TOvenSettings : public TLogFixture {
 protected:
  int32_t Load(const std::string& text) {
    WriteWholeFile(gPaths.SettingsFileName, text);
    return LoadSettings();
  }
};

TEST_F(TOvenSettings, OnlyEnableOvenOneKeepsTheOvenTypeAsRead) {
  struct TCase {
    const char* Text;
    int32_t OvenType;
  };
  const TCase cases[] = {
      {"OVEN TYPE = 2\r\n", 0},
      {"OVEN TYPE = 2\r\nENABLE OVEN = 1\r\n", 2},
      {"ENABLE OVEN = 1\r\nOVEN TYPE = 1\r\n", 1},
      {"OVEN TYPE = 2\r\nENABLE OVEN = 0\r\n", 0},
      {"OVEN TYPE = 2\r\nENABLE OVEN = 2\r\n", 0},
      {"ENABLE OVEN = 1\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Load(c.Text);
    EXPECT_EQ(gSettings.OvenType, c.OvenType);
  }
}

// The example settings file ships with the oven off, and every key in it is one the option reads.
TEST_F(TOvenSettings, ExampleFileKeepsTheOvenOffAndHasNoUnknownKeys) {
  std::ifstream in(std::filesystem::path(ORVX_SOURCE_DIR) / "examples/settings/orvxII.ini", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  ClearStatusHistory();
  Load(text.str());
  EXPECT_EQ(gSettings.OvenType, 0);
  EXPECT_EQ(gSettings.OvenNode, 12);
  for (const auto& r : StatusHistory())
    EXPECT_EQ(r.Text.find("Misspelled or duplicate key"), std::string::npos) << r.Text;
}

}  // namespace
