#include "seqcmd/cancel_measurement.h"

#include "common/wait.h"
#include "files/status.h"
#include "files/trace.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"

bool CancelMeasurement(int32_t mtype) {
  if (mtype == 1) {
    ACStopRequest = true;
  } else if (mtype == 2) {
    DCStopRequest = true;
  } else {
    ACStopRequest = true;
    DCStopRequest = true;
  }
  constexpr int kPasses = 301;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (!IsMeasurementRunning()) return true;
    const int32_t state = MeasureState.load();
    // A re-centring cannot be cut short, so its time does not count, but a removal of the option ends
    // every wait (WaitMs then returns at once, and restarting would spin for ever).
    if ((state == 3 || state == 4) && gOption.OptionState.load() != -1) pass = -1;
    WaitMs(100);
  }
  Trace(kTraceAcSteps, "Timeout waiting for previous measure to stop");
  ShowStatus(1, "Timeout waiting for previous measure to stop");
  return !IsMeasurementRunning();
}
