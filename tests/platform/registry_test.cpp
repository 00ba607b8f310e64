/*
 * Tests a file-backed registry. Each hive is one file, each key a bracketed section, and each
 * value a name=type:text line of type sz or dword. The fixture points ORVX_REGISTRY_DIR at a fresh
 * temporary folder before each test and clears it afterwards, so every test starts with no store
 * files. The tests cover round trips of both types and case-blind lookup with normalised key
 * paths. They also cover absent data reading as nullopt, failed writes, deletion, tolerant parsing
 * of damaged files that the next write rewrites cleanly, concurrent writers, and how the store
 * location follows the environment.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using reg::THive;

// The key spelling used by most tests; when it creates the section, this mixed case is what the
// file keeps.
const std::string kConfigKey = "SOFTWARE\\Veltrane\\ORVXII\\Configuration";

// Points the store at a fresh folder for each test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ORVX_REGISTRY_DIR", Dir.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("ORVX_REGISTRY_DIR"); }
  TTempDir Dir;
};

TEST_F(RegistryTest, ValuesRoundTripWithTheirType) {
  struct TCase {
    const char* Name;
    std::string Text;
  };
  // These texts stress a line-based format: an empty value, a trailing backslash, spaces at the
  // edges, the characters = ; # [ ] %, CR LF and tab inside one value, and UTF-8 bytes, all of
  // which must come back byte for byte.
  const std::vector<TCase> texts = {
      {"Empty", ""},
      {"Path", "C:\\VxZnta\\"},
      {"Spaces", "  leading and trailing  "},
      {"Specials", "a=b;c#d[e]%41%"},
      {"Lines", "one\r\ntwo\tthree"},
      {"Utf8",
       "T = 4.2 \xC2\xB0"
       "C"},
  };
  for (const auto& c : texts) ASSERT_TRUE(reg::WriteString(THive::User, kConfigKey, c.Name, c.Text));
  // The int32 limits check that a dword keeps its sign and full range through the text form.
  const std::vector<int32_t> ints = {0, 1, -1, INT32_MAX, INT32_MIN};
  for (size_t i = 0; i < ints.size(); ++i)
    ASSERT_TRUE(reg::WriteInt(THive::User, kConfigKey, "Int" + std::to_string(i), ints[i]));

  for (const auto& c : texts) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(reg::ReadString(THive::User, kConfigKey, c.Name), c.Text);
    // Reading a value as the other type yields nullopt rather than converting it.
    EXPECT_EQ(reg::ReadInt(THive::User, kConfigKey, c.Name), std::nullopt) << "a string read as an int";
  }
  for (size_t i = 0; i < ints.size(); ++i) {
    const std::string name = "Int" + std::to_string(i);
    EXPECT_EQ(reg::ReadInt(THive::User, kConfigKey, name), ints[i]);
    EXPECT_EQ(reg::ReadString(THive::User, kConfigKey, name), std::nullopt) << "an int read as a string";
  }
  // Each hive is its own file.
  EXPECT_EQ(reg::ReadString(THive::Machine, kConfigKey, "Path"), std::nullopt);
  // Only a written hive gets a file; reading the machine hive does not create machine.reg.
  EXPECT_TRUE(std::filesystem::exists(Dir / "user.reg"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "machine.reg"));
}

TEST_F(RegistryTest, KeysAndNamesAreCaseBlindAndAWriteReplacesEitherType) {
  ASSERT_TRUE(reg::WriteInt(THive::Machine, kConfigKey, "ShowInstallDialog", 1));
  EXPECT_EQ(reg::ReadInt(THive::Machine, "software\\veltrane\\orvxii\\configuration", "SHOWINSTALLDIALOG"),
            1);
  // A leading and a trailing separator, a forward slash and a doubled backslash are all normalised
  // away, so this path names the same key.
  EXPECT_EQ(
      reg::ReadInt(THive::Machine, "\\SOFTWARE/Veltrane\\\\ORVXII\\Configuration\\", "showinstalldialog"), 1);
  EXPECT_TRUE(reg::KeyExists(THive::Machine, "Software\\VELTRANE\\orvxii\\CONFIGURATION"));
  // A key exists only if it has its own section, so the parent of a stored key reports false.
  EXPECT_FALSE(reg::KeyExists(THive::Machine, "Software\\Veltrane\\ORVXII"));  // a parent has no section

  // A write under another spelling and another type replaces the int in place, so ReadInt now
  // yields nullopt.
  ASSERT_TRUE(reg::WriteString(THive::Machine, "software\\veltrane\\orvxii\\configuration",
                               "showinstalldialog", "yes"));
  EXPECT_EQ(reg::ReadInt(THive::Machine, kConfigKey, "ShowInstallDialog"), std::nullopt);
  EXPECT_EQ(reg::ReadString(THive::Machine, kConfigKey, "ShowInstallDialog"), "yes");
  // One key, one value: the first spelling is kept in the file.
  const std::string file = ReadWholeFile(reg::StoreFile(THive::Machine));
  // One section and one line remain, spelled as first written, each ending in LF.
  EXPECT_EQ(file, "[SOFTWARE\\Veltrane\\ORVXII\\Configuration]\nShowInstallDialog=sz:yes\n");
}

TEST_F(RegistryTest, AbsentKeysValuesAndFilesReadAsNothing) {
  EXPECT_EQ(reg::ReadInt(THive::Machine, kConfigKey, "EnableMhMtDialogs"), std::nullopt);
  EXPECT_FALSE(reg::KeyExists(THive::Machine, kConfigKey));
  ASSERT_TRUE(reg::WriteInt(THive::Machine, kConfigKey, "ShowInstallDialog", 0));
  EXPECT_EQ(reg::ReadInt(THive::Machine, kConfigKey, "EnableMhMtDialogs"), std::nullopt);
  // A subkey is a separate section and does not inherit its parent's values.
  EXPECT_EQ(reg::ReadInt(THive::Machine, kConfigKey + "\\Sub", "ShowInstallDialog"), std::nullopt);
  // A path made only of separators normalises to empty and is refused.
  EXPECT_FALSE(reg::WriteInt(THive::Machine, "\\\\", "Name", 1)) << "an empty key path";
}

TEST_F(RegistryTest, AWriteThatCannotReachTheDiskReportsFailure) {
  WriteWholeFile(Dir / "plain-file", "x");
  ::setenv("ORVX_REGISTRY_DIR", (Dir / "plain-file" / "registry").c_str(), 1);  // a folder under a file
  // The folder cannot be created under a plain file, so every write and CreateKey returns false
  // and nothing becomes readable.
  EXPECT_FALSE(reg::WriteInt(THive::User, kConfigKey, "A", 1));
  EXPECT_FALSE(reg::WriteString(THive::User, kConfigKey, "B", "b"));
  EXPECT_FALSE(reg::CreateKey(THive::User, kConfigKey));
  EXPECT_EQ(reg::ReadInt(THive::User, kConfigKey, "A"), std::nullopt);
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValueAndKeepsTheKey) {
  ASSERT_TRUE(reg::WriteInt(THive::User, kConfigKey, "A", 1));
  ASSERT_TRUE(reg::WriteInt(THive::User, kConfigKey, "B", 2));
  // Value names match case-blind, so "a" deletes A; deleting it again, or from a key that was
  // never written, returns false.
  EXPECT_TRUE(reg::DeleteValue(THive::User, kConfigKey, "a"));
  EXPECT_FALSE(reg::DeleteValue(THive::User, kConfigKey, "A")) << "already gone";
  EXPECT_FALSE(reg::DeleteValue(THive::User, "Other\\Key", "B"));
  EXPECT_EQ(reg::ReadInt(THive::User, kConfigKey, "A"), std::nullopt);
  EXPECT_EQ(reg::ReadInt(THive::User, kConfigKey, "B"), 2);
  EXPECT_TRUE(reg::DeleteValue(THive::User, kConfigKey, "B"));
  // Removing the last value keeps the section, so the key still exists; CreateKey alone makes an
  // empty section that KeyExists finds.
  EXPECT_TRUE(reg::KeyExists(THive::User, kConfigKey));
  EXPECT_TRUE(reg::CreateKey(THive::User, "Empty\\Key"));
  EXPECT_TRUE(reg::KeyExists(THive::User, "empty\\key"));
}

TEST_F(RegistryTest, AHandWrittenOrDamagedFileYieldsItsGoodLinesAndIsRepairedByAWrite) {
  // The file mixes CRLF and LF lines. Dropped are lines before any section, comments, lines
  // without '=' or without a name, unknown types, and dword text that is not a whole number or
  // does not fit 32 bits, such as 4294967296. Lines under an unterminated or empty header are
  // dropped too. Hex with 0x and negative numbers are accepted.
  std::string text =
      "Orphan=dword:5\r\n"  // before any section
      "; comment\r\n"
      "[App Paths\\HOST.EXE]\r\n"
      "Path = sz:/opt/vx/ \r\n"  // spaces around the name go, the text keeps its own
      "Hex=dword:0x0000000A\r\n"
      "Neg=dword:-12\r\n"
      "Twice=dword:1\r\n"
      "TooBig=dword:4294967296\r\n"
      "NotANumber=dword:12abc\r\n"
      "Unknown=qword:1\r\n"
      "NoEquals\r\n"
      "=sz:nameless\r\n"
      "[unterminated\r\n"
      "Lost=dword:1\r\n"
      "[]\r\n"
      "Lost=dword:2\n"
      "[app paths\\host.exe]\n"
      "Twice=dword:2\n";
  // The junk holds a NUL, so its length of six is given explicitly; it is skipped without ending
  // the parse, since Tail after it is still read.
  text += std::string("\0\xff\xfe[\x01\n", 6);  // binary junk
  text += "Tail=sz:ok";                         // no final newline
  WriteWholeFile(reg::StoreFile(THive::Machine), text);

  const std::string key = "App Paths\\host.exe";
  EXPECT_EQ(reg::ReadString(THive::Machine, key, "Path"), "/opt/vx/ ");
  EXPECT_EQ(reg::ReadInt(THive::Machine, key, "Hex"), 10);
  EXPECT_EQ(reg::ReadInt(THive::Machine, key, "Neg"), -12);
  // Twice appears under both spellings of the section, which merge into one key, and the later
  // value 2 wins.
  EXPECT_EQ(reg::ReadInt(THive::Machine, key, "Twice"), 2) << "a later line wins";
  EXPECT_EQ(reg::ReadString(THive::Machine, key, "Tail"), "ok");
  for (const char* bad : {"TooBig", "NotANumber", "Unknown", "NoEquals", "Lost", "Orphan"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(reg::ReadInt(THive::Machine, key, bad), std::nullopt);
    EXPECT_EQ(reg::ReadString(THive::Machine, key, bad), std::nullopt);
  }

  ASSERT_TRUE(reg::WriteInt(THive::Machine, key, "New", 3));
  // The rewrite keeps only the good lines under the first section spelling, turns hex into decimal
  // and trims spaces around the name but not the value's trailing space. It writes LF endings and
  // appends the new value last.
  EXPECT_EQ(ReadWholeFile(reg::StoreFile(THive::Machine)),
            "[App Paths\\HOST.EXE]\nPath=sz:/opt/vx/ \nHex=dword:10\nNeg=dword:-12\nTwice=dword:2\n"
            "Tail=sz:ok\nNew=dword:3\n");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothingAndLeaveNoTemporaryFiles) {
  std::vector<std::thread> writers;
  // Four threads each write ten values to their own key, all in the same user hive file.
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(reg::WriteInt(THive::User, "K" + std::to_string(t), "V" + std::to_string(i), i));
    });
  for (auto& w : writers) w.join();
  // All 40 values must be there, looked up in lower case, so no write dropped another thread's.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(reg::ReadInt(THive::User, "k" + std::to_string(t), "v" + std::to_string(i)), i);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) {
    ++files;
    EXPECT_EQ(e.path().filename(), "user.reg");
  }
  // Exactly one file remains, so no temporary file outlives the writes.
  EXPECT_EQ(files, 1u);
}

TEST(RegistryLocationTest, FollowsTheEnvironment) {
  struct TCase {
    const char* RegistryDir;
    const char* ConfigHome;
    const char* Home;
    const char* Expected;
  };
  // A non-empty ORVX_REGISTRY_DIR holds the files directly. Otherwise an absolute XDG_CONFIG_HOME
  // gets orvx/registry appended, and an unset or relative one falls back to HOME plus
  // .config/orvx/registry.
  const TCase cases[] = {
      {"/srv/reg", "/cfg", "/home/u", "/srv/reg/machine.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/orvx/registry/machine.reg"},
      {"", "/cfg", "/home/u", "/cfg/orvx/registry/machine.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/orvx/registry/machine.reg"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/orvx/registry/machine.reg"},
  };
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"ORVX_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    set("ORVX_REGISTRY_DIR", c.RegistryDir);
    set("XDG_CONFIG_HOME", c.ConfigHome);
    set("HOME", c.Home);
    EXPECT_EQ(reg::StoreFile(THive::Machine), c.Expected);
  }
  EXPECT_EQ(reg::StoreFile(THive::User).filename(), "user.reg");
  // This test has no fixture, so it restores the three variables itself.
  for (const auto& [name, value] : saved) set(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace
