/*
 * Checks the host-process helpers. These derive the program name from argv[0], find the file and
 * folder holding the code, and pick a default data folder from environment variables. They also
 * open documents and spawn programs through argument vectors, and keep a case-blind registry of
 * host object tables. The environment test saves the variables it changes and restores them
 * afterwards. The document opener is injected by the tests, which reset it to nullptr when done.
 */
#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/host_object_factory.h"

namespace {

TEST(ProcessInfoTest, ExecutableNameIsTheLastPartWithoutExeInAnyCase) {
  // Only a final ".exe", in any letter case, is dropped from the part after the last slash:
  // "host.exe.bak" and "x.ex" stay whole, while ".exe" and a path ending in a slash both give an
  // empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/vx/ZntaLumi.EXE", "ZntaLumi"},
      {"calvon.exe", "calvon"},
      {"./glacio.Exe", "glacio"},
      {"/usr/bin/zntalumi", "zntalumi"},
      {"host.exe.bak", "host.exe.bak"},
      {".exe", ""},
      {"/a/b/", ""},
      {"x.ex", "x.ex"},
  };
  for (const auto& [arg0, expected] : cases) EXPECT_EQ(ExecutableNameFromArg0(arg0), expected) << arg0;
  EXPECT_EQ(HostExecutableName(), "orvx_platform_tests");
}

TEST(ProcessInfoTest, OptionLibraryPathIsTheRealFileHoldingTheCode) {
  // Linked statically into this program, the code lives in the test executable itself.
  const auto p = OptionLibraryPath();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_EQ(p.filename(), "orvx_platform_tests");
  // Comparing with the canonical form of /proc/self/exe shows the result has its symbolic links
  // resolved.
  EXPECT_EQ(p, std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(HostExecutableFolder(), p.parent_path());
}

TEST(ProcessInfoTest, DefaultBaseFolderFollowsTheEnvironment) {
  struct TCase {
    const char* BaseDir;
    const char* DataHome;
    const char* Expected;
  };
  // The cases show the order of precedence. A non-empty ORVX_BASE_DIR is used as is. Otherwise an
  // absolute XDG_DATA_HOME gets "orvx" appended, and an unset or relative one falls back to HOME
  // plus .local/share/orvx.
  const TCase cases[] = {
      {"/srv/vx", "/data", "/srv/vx"},
      {nullptr, "/data", "/data/orvx"},
      {"", "/data", "/data/orvx"},
      {nullptr, nullptr, "/home/u/.local/share/orvx"},
      {nullptr, "data", "/home/u/.local/share/orvx"},
  };
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"ORVX_BASE_DIR", "XDG_DATA_HOME", "HOME"}) {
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
  ::setenv("HOME", "/home/u", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    set("ORVX_BASE_DIR", c.BaseDir);
    set("XDG_DATA_HOME", c.DataHome);
    EXPECT_EQ(DefaultBaseFolder(), c.Expected);
  }
  // Restores each saved variable and unsets those that were absent, so later tests see the
  // original environment.
  for (const auto& [name, value] : saved) set(name.c_str(), value ? value->c_str() : nullptr);
}

TEST(ProcessInfoTest, OpenDocumentHandsTheOpenerAnArgumentVector) {
  std::vector<std::string> seen;
  SetDocumentLauncher([&](const std::vector<std::string>& argv) {
    seen = argv;
    return 0;
  });
  // A name a shell would act on reaches the opener as one plain argument.
  const std::filesystem::path doc = "/opt/vx/Docs/Orvx Helper; rm -rf $HOME.pdf";
  EXPECT_EQ(OpenDocument(doc), 0);
  // The opener gets "xdg-open" and the path as two separate elements, so the semicolon and $HOME
  // are never parsed by a shell.
  EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", doc.string()}));
  SetDocumentLauncher([](const std::vector<std::string>&) { return 3; });
  // OpenDocument passes the launcher's return value through unchanged.
  EXPECT_EQ(OpenDocument(doc), 3);
  SetDocumentLauncher(nullptr);
}

TEST(ProcessInfoTest, SpawnDetachedReportsWhetherTheProgramStarted) {
  EXPECT_EQ(SpawnDetached({"true"}), 0);  // found through PATH
  EXPECT_EQ(SpawnDetached({"/bin/sh", "-c", "exit 3"}), 0) << "started is enough; its exit code is its own";
  // A program that cannot be found gives ENOENT, whether it is named by path or looked up through
  // PATH; an empty vector gives EINVAL.
  EXPECT_EQ(SpawnDetached({"/nonexistent/opener", "x"}), ENOENT);
  EXPECT_EQ(SpawnDetached({"no-such-program-anywhere"}), ENOENT);
  EXPECT_EQ(SpawnDetached({}), EINVAL);
}

TEST(HostObjectFactoryTest, CreatesACopyOfTheTableRegisteredUnderTheIdentifier) {
  int ctx = 0;
  OrvxHostObject table{};
  table.ctx = &ctx;
  table.GetMacroState = [](void* c) { return *static_cast<int*>(c) + 1; };
  EXPECT_EQ(CreateHostObject("VX.LUMIVO.CALVON.1"), std::nullopt);
  RegisterHostObject("VX.LUMIVO.CALVON.1", &table);
  table.GetMacroState = nullptr;  // the registration keeps its own copy

  // Lookup ignores case, and the result carries the ctx and function pointer copied at
  // registration, not the table's current null.
  const auto created = CreateHostObject("vx.lumivo.calvon.1");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->ctx, &ctx);
  ASSERT_NE(created->GetMacroState, nullptr);
  ctx = 41;
  EXPECT_EQ(created->GetMacroState(created->ctx), 42);
  EXPECT_EQ(created->GetField, nullptr);
  EXPECT_EQ(CreateHostObject("VX.LUMIVO.GLACIO.1"), std::nullopt);

  // Registering nullptr removes the identifier, so creating from it yields nullopt again.
  RegisterHostObject("VX.LUMIVO.CALVON.1", nullptr);
  EXPECT_EQ(CreateHostObject("VX.LUMIVO.CALVON.1"), std::nullopt);
}

}  // namespace
