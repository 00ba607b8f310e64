#include "common/shared_double.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct TRecord {
  double Plain = 1;
  TSharedDouble Shared = 0.5;
};

// The thread sanitizer pass reports the race a plain double had here (the sample wizard writing the
// offset while a run re-centres); every build checks that a reader only ever sees written values.
TEST(SharedDouble, ReadersAndCopiesSeeOnlyWrittenValuesWhileAnotherThreadWrites) {
  TRecord record;
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) record.Shared = (i % 2 == 0) ? 1.5 : -2.25;
  });
  for (int i = 0; i < 20000; ++i) {
    const double seen = record.Shared;
    const TRecord copy = record;
    const double copied = copy.Shared;
    ASSERT_TRUE(seen == 0.5 || seen == 1.5 || seen == -2.25) << seen;
    ASSERT_TRUE(copied == 0.5 || copied == 1.5 || copied == -2.25) << copied;
  }
  writer.join();
  EXPECT_EQ(static_cast<double>(record.Shared), -2.25);
}

}  // namespace
