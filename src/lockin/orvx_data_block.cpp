/*
 * Decodes the module's 44-byte little-endian result block into the leading fields of a data block.
 */
#include "lockin/orvx_data_block.h"

#include "bus/sdo_types.h"

void DecodeResultBlock(std::span<const uint8_t, kResultBlockBytes> bytes, TORVXDataBlock& block) {
  const uint8_t* p = bytes.data();
  block.resultSequenceNum = static_cast<int32_t>(GetU32(p));
  block.numSamples = static_cast<int32_t>(GetU32(p + 4));
  // Wire order: eight 4-byte reals at offsets 8 to 36, then the timer at 40, ending at byte 44.
  float* reals[8] = {&block.InPhaseVoltage,   &block.QuadVoltage,       &block.InPhaseStdDev,
                     &block.QuadStdDev,       &block.InPhaseVoltageCh2, &block.QuadVoltageCh2,
                     &block.InPhaseStdDevCh2, &block.QuadStdDevCh2};
  for (int i = 0; i < 8; ++i) *reals[i] = GetReal32(p + 8 + 4 * i);
  block.measureTimer = static_cast<int32_t>(GetU32(p + 40));
}
