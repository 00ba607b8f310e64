#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/complex.h"
#include "config/settings.h"

// Masks of the phasor trace (bits of DebugMode): the steps of the processing chains and the coil
// temperature min/max accumulator.
enum : int32_t { kPhasorChain = 1, kPhasorMinMax = 2 };

// The text of a phasor trace line: "Phasor, <name>, <R>, <I>" with six significant digits.
std::string PhasorText(std::string_view Name, TComplex Z);
// Writes PhasorText(Name, Z) to the debug log whatever the mask.
void TracePhasorText(std::string_view Name, TComplex Z);

// Writes the phasor trace line of Z to the debug log (and its window) when Mask shares a bit with
// DebugMode. Otherwise it only reads DebugMode: no text is built.
inline void TracePhasor(int32_t Mask, std::string_view Name, TComplex Z) {
  if ((Mask & DebugMode.load(std::memory_order_relaxed)) == 0) return;
  TracePhasorText(Name, Z);
}
