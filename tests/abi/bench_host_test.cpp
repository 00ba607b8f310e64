// End-to-end: the bench host runs scripts against the real plug-in.
#include <gtest/gtest.h>

#include "host_script.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

struct TRun {
  std::string Out;
  int Status = -1;
};

class TBenchHostE2E : public orvx_test::THostScriptTest {
 protected:
  // Runs the bench host on the script inside the fixture's own scratch root. It returns the
  // combined output and the exit status.
  TRun Host(const std::string& args, const std::string& script) {
    TRun r;
    r.Out = RunHost(args, script, r.Status);
    return r;
  }
};

TEST_F(TBenchHostE2E, InstallListsMenusAndClassesPerVariant) {
  auto r = Host("--platform znta --time-scale 50", "install 1\nmenu\nclasses\nuninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("&Sample,ORVX Install/Remove..."), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" ORV2LS /ORVX 9"), std::string::npos) << r.Out;
  // The test expects ORV2MH to be missing from this platform's class listing.
  EXPECT_EQ(r.Out.find("ORV2MH"), std::string::npos) << r.Out;

  // A registry value is set before install. The nimb variant is then expected to list ORV2AC and
  // ORV2MT but not ORV2AD.
  r = Host("--platform glacio --variant nimb",
           "registry machine SOFTWARE\\Veltrane\\NIMB\\Configuration EnableMhMtDialogs 1\n"
           "install 0\nclasses\nuninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find(" ORV2AC /NIMB 1"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" ORV2MT /ORVX 13"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("ORV2AD"), std::string::npos) << r.Out;
}

TEST_F(TBenchHostE2E, HandlesFromNewAndStartDialogAnswers) {
  auto r = Host("--platform calvon",
                "registry machine SOFTWARE\\Veltrane\\ORVXII\\Configuration ShowInstallDialog 1\n"
                "answer Cancel\ninstall 1\nclasses\nanswer 1\ninstall 1\nnew ORV2CM\n"
                "parse @1 ORV2CM \"first comment\"\nfilestring @1\ndestroy @1\nfilestring @1\nuninstall\n");
  ASSERT_EQ(r.Status, 0) << r.Out;
  // Answering Cancel is expected to report the dialog result 2, and answering 1 to report 1.
  EXPECT_NE(r.Out.find("DIALOG StartDialog -> 2"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("DIALOG StartDialog -> 1"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("**ERROR**"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("first comment"), std::string::npos) << r.Out;
}

TEST_F(TBenchHostE2E, BadLinesStopWithTheirLineNumber) {
  auto r = Host("", "install 1\nfrobnicate\n");
  EXPECT_NE(r.Status, 0);
  EXPECT_NE(r.Out.find("line 2: unknown verb 'frobnicate'"), std::string::npos) << r.Out;
  // A handle that was never created is expected to stop the script at its first line.
  r = Host("", "filestring @3\n");
  EXPECT_NE(r.Status, 0);
  EXPECT_NE(r.Out.find("line 1:"), std::string::npos) << r.Out;
}

TEST_F(TBenchHostE2E, MissingPluginIsAClearError) {
  TRun r;
  // Runs outside the fixture's root, with stderr merged into the output so the load error can be
  // seen. The expected exit status is 1.
  const std::string cmd = std::string(ORVX_BIN_DIR) + "/orvx-host --plugin /nonexistent/liborvx.so demo 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
  r.Status = WEXITSTATUS(pclose(p));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("cannot load the plug-in"), std::string::npos) << r.Out;
}

TEST_F(TBenchHostE2E, HelpListsVerbsAndOptions) {
  TRun r;
  // Only standard output is read, so the help text must be printed there.
  FILE* p = popen((std::string(ORVX_BIN_DIR) + "/orvx-host --help").c_str(), "r");
  std::array<char, 8192> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
  r.Status = WEXITSTATUS(pclose(p));
  EXPECT_EQ(r.Status, 0);
  // Each verb and option is searched for as a plain substring of the help text.
  for (const char* word :
       {"install B",  "uninstall",    "menu",         "classes",      "new KEYWORD", "parse HSEQCMD",
        "filestring", "editorstring", "toolbar",      "edit HSEQCMD", "destroy",     "run LINE",
        "abort",      "answer",       "registry",     "sleep",        "points",      "--platform",
        "--variant",  "--root",       "--time-scale", "--help"})
    EXPECT_NE(r.Out.find(word), std::string::npos) << word;
}

}  // namespace
