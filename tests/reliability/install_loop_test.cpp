#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "option/option_fixture.h"
#include "reliability/process_resources.h"

namespace {

// g++ says so with __SANITIZE_*__, clang with __has_feature.
#if defined(__has_feature)
#define ORVX_TEST_HAS_FEATURE(f) __has_feature(f)
#else
#define ORVX_TEST_HAS_FEATURE(f) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    ORVX_TEST_HAS_FEATURE(address_sanitizer) || ORVX_TEST_HAS_FEATURE(thread_sanitizer)
constexpr bool kSanitized = true;  // the sanitizers hold freed memory back; their leak check counts
#else
constexpr bool kSanitized = false;
#endif

using TInstallLoop = TOptionFixture;

// Install, bring-up to Ready and uninstall, over and over in one process, every platform in both
// variants in turn: after the first round the threads and descriptors come back to the same count
// each time, and the resident size stays put.
TEST_F(TInstallLoop, RepeatedInstallLeavesNoThreadsDescriptorsOrMemoryBehind) {
  struct TKind {
    const char* Exe;
    const char* Folder;
  };
  const TKind kinds[] = {{"zntalumi", "VxZnta"}, {"calvon", "VxCalvon"}, {"glacio", "VxGlacio"}};
  for (const auto& k : kinds)
    for (const char* product : {"ORVXII", "NIMB"})
      std::filesystem::create_directories(Dir.Path() / "base" / k.Folder / product / "System");

  constexpr int kCycles = 50, kWarmUp = 6;  // one round of every platform and variant first
  TProcessResources after;
  for (int i = 0; i < kCycles; ++i) {
    const TKind& k = kinds[i % 3];
    const bool nimb = (i / 3) % 2 == 1;
    SCOPED_TRACE(std::string("cycle ") + std::to_string(i) + " " + k.Exe + (nimb ? " NIMB" : " ORVX II"));
    ClearStatusHistory();
    UsePlatform(k.Exe);
    Install(nimb ? (1 | (1 << 16)) : 1);
    ASSERT_TRUE(PumpUntilSettled());
    ASSERT_TRUE(StatusShown(gOption.ProductName + " Ready"));
    int32_t v = -1;
    ASSERT_EQ(Option.Uninstall(v), 0);
    ASSERT_EQ(v, 1);
    ui::ProcessMessages();
    const TProcessResources now = ReadProcessResources();
    if (i + 1 == kWarmUp) after = now;
    if (i + 1 > kWarmUp) {
      ASSERT_EQ(now.Threads, after.Threads);
      ASSERT_EQ(now.Fds, after.Fds);
    }
  }
  const TProcessResources end = ReadProcessResources();
  if (!kSanitized) {
    EXPECT_LT(end.RssKb - after.RssKb, 4096) << "resident size grew over the loop";
  }
}

}  // namespace
