#include "measure/ac_measure.h"

#include <mutex>

#include "files/status.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"

std::atomic<double> LastGain{1};

namespace {
std::mutex gLastLock;
TLastACPoint gLast;
}  // namespace

TLastACPoint LastACPoint() {
  std::lock_guard lock(gLastLock);
  return gLast;
}

void SetLastACPoint(const TLastACPoint& point) {
  std::lock_guard lock(gLastLock);
  gLast = point;
}

TACMeasure::TACMeasure() = default;
TACMeasure::~TACMeasure() = default;

// Until the AC run is built a request is refused plainly, and a waiting sequence is let go.
void TACMeasure::StartMeasure(int32_t, bool) {
  ACStartRequest = false;
  PostStatus(2, "AC measurement is not available in this version");
  if (ACHoldoffPending.exchange(false)) ReleaseHoldoff(4.1, ACHoldoffStep.load());
  ACRunState = 0;
}
