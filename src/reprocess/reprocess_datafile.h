#pragma once
#include <cstdint>
#include <string>

#include "reprocess/reprocess_chain.h"

// Reprocessing a data file with another calibration: every AC and DC row's calibrated columns are
// recomputed from the readings the row holds and written, with every other row and column as it was,
// to a new data file beside the input. The input is never changed.

// The names the new header records (the calibration itself comes as records).
struct TReprocessSources {
  std::string CoilFile;
  std::string MotorFile;   // empty: the motor calibration in use
  std::string ModuleFile;  // empty: the module calibration in use
};

struct TReprocessOutcome {
  std::string OutFile;     // the file written
  int32_t Recomputed = 0;  // AC and DC rows whose calibrated columns were recomputed
  int32_t Copied = 0;      // rows copied unchanged (locate, comment, a row missing a reading)
  std::string Error;       // what went wrong (result 1)
};

// The name a reprocessed copy of `dataFile` gets: `requested` when given, else the input's name with
// "_reprocessed"; in both cases numbered on to the first name that does not exist, so neither the
// input nor any other file is ever written over.
std::string ReprocessOutputName(const std::string& dataFile, const std::string& requested);

// 0 when `dataFile` is a data file of the product in effect, else 1 with the message.
int32_t CheckReprocessDataFile(const std::string& dataFile, std::string& error);

// 0 when the new file was written (out.OutFile, counts); 1 with out.Error otherwise, and then no new
// file is left behind. `requestedOut` as ReprocessOutputName.
int32_t ReprocessDataFile(const std::string& dataFile, TReprocessCalibration& cal,
                          const TReprocessSources& sources, const std::string& requestedOut,
                          TReprocessOutcome& out);
