// The C ABI of the reprocessing of data files. It needs no installed option.
#include <algorithm>
#include <string>

#include "orvx/option_abi.h"
#include "reprocess/reprocess_calibration.h"

// The data file and the coil file are required; the motor file, the module file and the output
// file may be null and are then passed on as empty strings.
extern "C" int32_t orvx_ReprocessDataFile(const char* dataFile, const char* coilFile, const char* motorFile,
                                          const char* moduleFile, const char* outFile, int32_t* recomputed,
                                          int32_t* copied, char* text, int32_t capacity, int32_t* length) {
  if (dataFile == nullptr || coilFile == nullptr || recomputed == nullptr || copied == nullptr ||
      length == nullptr || capacity < 0 || (capacity > 0 && text == nullptr))
    return ORVX_BAD_ARGUMENT;
  // Its own try block stands in for Guard, so an exception still becomes ORVX_FAILED, with the
  // outputs possibly unwritten.
  try {
    TReprocessSources files;
    files.CoilFile = coilFile;
    files.MotorFile = motorFile ? motorFile : "";
    files.ModuleFile = moduleFile ? moduleFile : "";
    TReprocessOutcome out;
    const int32_t r = ReprocessWithFiles(dataFile, files, outFile ? outFile : "", out);
    *recomputed = out.Recomputed;
    *copied = out.Copied;
    // The text carries the output file's name on success and the error on failure, cut to capacity
    // - 1 bytes; *length keeps the full size.
    const std::string s = r == 0 ? out.OutFile : out.Error;
    *length = static_cast<int32_t>(s.size());
    if (capacity > 0) {
      const size_t n = std::min(s.size(), static_cast<size_t>(capacity - 1));
      s.copy(text, n);
      text[n] = 0;
    }
    return r == 0 ? ORVX_OK : ORVX_FAILED;
  } catch (...) {
    return ORVX_FAILED;
  }
}
