// Feeds arbitrary bytes to the data-file readers, once from memory and once from a file on disk: the
// validation and the header reader may refuse a file but never crash, hang or read out of bounds,
// whatever it holds (no line ends, stray CRs, zero bytes, tags without values, huge lines).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/moment_units.h"
#include "files/datafile.h"

namespace {

const std::string& TempName() {
  static const std::string name = "/tmp/orvx_fuzz_datafile_" + std::to_string(::getpid()) + ".dat";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string title;
  TSampleDescription sample;
  ParseDataFileHeader(text, title, sample);
  if (!(sample.Mass > 0)) __builtin_trap();

  std::FILE* f = std::fopen(TempName().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const int32_t check = CheckDataFile(TempName(), "BYAPP,ORVX II,1.0,1.2");
  if (check != 0 && check != -1) __builtin_trap();  // a readable regular file is valid or not, no I/O code
  if (ReadDataFileHeader(TempName(), true, title) != 0) __builtin_trap();
  if (!(CurrentSample().Mass > 0)) __builtin_trap();
  MomentUnits.Set(0);
  return 0;
}
