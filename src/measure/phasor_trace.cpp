/*
 * Formats a name and a complex value into one trace line and writes it unconditionally.
 */
#include "measure/phasor_trace.h"

#include "common/number_format.h"
#include "files/trace.h"

std::string PhasorText(std::string_view Name, TComplex Z) {
  return Format("Phasor, %s, %.6g, %.6g", Name, Z.R, Z.I);
}

void TracePhasorText(std::string_view Name, TComplex Z) {
  TraceText(PhasorText(Name, Z), true);
}
