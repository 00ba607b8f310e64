// The plug-in seen from outside: loaded with dlopen and driven through its C ABI only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "orvx/option_abi.h"

namespace {

// Collects only the command's standard output. When popen fails, the output is empty and `status`
// is left untouched.
std::string RunCommand(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status) *status = WEXITSTATUS(rc);
  return out;
}

const std::string kLib = std::string(ORVX_LIB_DIR) + "/liborvx.so";

TEST(PluginExports, OnlyTheCAbi) {
  int status = -1;
  // nm -D --defined-only lists the library's defined dynamic symbols one per line, with the name
  // as the last field.
  const std::string out = RunCommand("nm -D --defined-only " + kLib, &status);
  ASSERT_EQ(status, 0) << out;
  size_t abiSymbols = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t eol = out.find('\n', pos);
    const std::string line = out.substr(pos, eol - pos);
    pos = eol == std::string::npos ? out.size() : eol + 1;
    if (line.empty()) continue;
    // The name is taken after the last space. A line without a space gives npos + 1, which is 0,
    // so the whole line is taken.
    const std::string name = line.substr(line.find_last_of(' ') + 1);
    // The version-script node is the only other defined name a linker may add.
    if (name == "VERS_1.0" || name.empty()) continue;
    // rfind at position 0 only tests the prefix.
    EXPECT_EQ(name.rfind("orvx_", 0), 0u) << "unexpected export: " << line;
    ++abiSymbols;
  }
  // Requiring at least 20 names keeps an empty or truncated listing from passing.
  EXPECT_GE(abiSymbols, 20u);
}

class TPluginAbi : public ::testing::Test {
 protected:
  void SetUp() override {
    // With RTLD_NODELETE the library stays loaded after dlclose. Its static state therefore
    // carries over between the tests of this process, so each test has to destroy the option it
    // creates.
    Lib = dlopen(kLib.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(Lib, nullptr) << dlerror();
    Create = reinterpret_cast<decltype(Create)>(dlsym(Lib, "orvx_create_option"));
    Destroy = reinterpret_cast<decltype(Destroy)>(dlsym(Lib, "orvx_destroy_option"));
    FileString = reinterpret_cast<decltype(FileString)>(dlsym(Lib, "orvx_GetFileString"));
    Parse = reinterpret_cast<decltype(Parse)>(dlsym(Lib, "orvx_ParseCommandString"));
    TimeScale = reinterpret_cast<decltype(TimeScale)>(dlsym(Lib, "orvx_SetTimeScale"));
    // A missing symbol stops the test in SetUp, before any null function pointer is called.
    ASSERT_TRUE(Create && Destroy && FileString && Parse && TimeScale);
  }
  void TearDown() override {
    if (Lib) dlclose(Lib);
  }
  void* Lib = nullptr;
  decltype(&orvx_create_option) Create = nullptr;
  decltype(&orvx_destroy_option) Destroy = nullptr;
  decltype(&orvx_GetFileString) FileString = nullptr;
  decltype(&orvx_ParseCommandString) Parse = nullptr;
  decltype(&orvx_SetTimeScale) TimeScale = nullptr;
};

TEST_F(TPluginAbi, OneOptionPerProcessAndNullArgumentsAreRefused) {
  OrvxOption* a = nullptr;
  OrvxOption* b = nullptr;
  ASSERT_EQ(Create(&a), ORVX_OK);
  // While the first option exists, a second create fails and leaves its output null.
  EXPECT_EQ(Create(&b), ORVX_FAILED);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Create(nullptr), ORVX_BAD_ARGUMENT);
  const char* s = nullptr;
  EXPECT_EQ(FileString(nullptr, 1, 1, &s), ORVX_BAD_ARGUMENT);
  EXPECT_EQ(FileString(a, 1, 1, nullptr), ORVX_BAD_ARGUMENT);
  // Not installed: no class matches, the answer is the error text, not a crash.
  EXPECT_EQ(FileString(a, 1, 1, &s), ORVX_OK);
  EXPECT_STREQ(s, "**ERROR**");
  int32_t v = -1;
  // With no option installed, Parse still succeeds and reports 1.
  EXPECT_EQ(Parse(a, 1, 1, nullptr, &v), ORVX_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(TimeScale(0.0), ORVX_BAD_ARGUMENT);
  EXPECT_EQ(TimeScale(-1.0), ORVX_BAD_ARGUMENT);
  EXPECT_EQ(TimeScale(1.0), ORVX_OK);
  EXPECT_EQ(Destroy(a), ORVX_OK);
  // The same handle cannot be destroyed twice.
  EXPECT_EQ(Destroy(a), ORVX_BAD_ARGUMENT);
  // Creating succeeds again once the first option is gone, so the one-per-process limit only
  // counts live options.
  ASSERT_EQ(Create(&b), ORVX_OK);  // a new one may be made after the first is gone
  EXPECT_EQ(Destroy(b), ORVX_OK);
}

}  // namespace
