#include "measure/measurement_record.h"

#include "common/number_format.h"
#include "config/coil_config.h"
#include "locate/sample_position.h"
#include "measure/measure_globals.h"
#include "option/option_globals.h"

void TRzmMeasurement::ClearData() {
  fMeasureData = TMeasurementData{};
  fMeasureResults.fMeasureStatus = 0;
}

void TRzmMeasurement::AnnotateComment() {
  std::string& comment = fMeasureResults.fComment;
  // The flag is taken only when the note is written, so a coil without an offset leaves it for later.
  if (!gOption.IsNimb() && !IsUnset(CoilCal.SampleOffset) && SampleOffsetPending.exchange(false))
    comment = "sample offset = " + FormatG(CoilCal.SampleOffset) + " mm";
  // The locate thread writes the position: reading and unsetting it is one atomic step.
  const double touchdown = TouchdownPosition.exchange(UnsetValue);
  if (!IsUnset(touchdown)) {
    if (!comment.empty()) comment += ' ';
    comment += "touchdown = " + FormatG(touchdown) + " mm";
  }
}
