#pragma once
#include <string>

#include "reprocess/reprocess_chain.h"
#include "reprocess/reprocess_datafile.h"

// The calibration records of a reprocessing, read from the files the operator chose. The coil file is
// required; without a motor or module file the calibration in use (installed, or the defaults when the
// option is not installed) stands. 0, or 1 with `error` when a file does not load.
int32_t LoadReprocessCalibration(const TReprocessSources& files, TReprocessCalibration& cal,
                                 std::string& error);

// Loads the calibration and reprocesses `dataFile` (ReprocessDataFile). The data file is checked first.
int32_t ReprocessWithFiles(const std::string& dataFile, const TReprocessSources& files,
                           const std::string& requestedOut, TReprocessOutcome& out);
