#include "config/settings.h"

TSettings gSettings;
std::atomic<int32_t> DebugMode{0};

void TSettings::Reset(bool nimb) {
  *this = TSettings{};
  if (nimb) {
    OrvxNode = 29;
    OrvxIdn = "NIMB";
    MaxAcAmplitude = 4;
    DataColumnCount = 38;
  }
}
TCoilDefaults gCoilDefaults;
std::atomic<int32_t> DefaultDataFlags{0};
