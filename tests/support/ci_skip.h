#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// True on the continuous-integration machines (CI=true), where everything a test needs is set up.
inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Skips the current test when the machine lacks something it needs (`why`) -- except in CI, where
// such a gap is a broken build or set-up and must not pass silently: there the test fails.
#define ORVX_SKIP_UNLESS_CI(why)                                     \
  do {                                                               \
    if (RunningInCi()) GTEST_FAIL() << (why) << " (required in CI)"; \
    GTEST_SKIP() << (why);                                           \
  } while (false)
