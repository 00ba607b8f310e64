#include "measure/sequence_watch.h"

#include "common/clock.h"
#include "option/holdoff.h"

namespace {
constexpr double kSequenceCheckMs = 500;
}

bool TSequenceWatch::SequenceGone() {
  const double now = ElapsedMilliseconds();
  // A clock that went back (a new time scale) asks again too.
  if (!(now - CheckedAt_ < kSequenceCheckMs) || now < CheckedAt_) {
    CheckedAt_ = now;
    Gone_ = GetSequenceStatus() == 0;
  }
  return Gone_;
}
