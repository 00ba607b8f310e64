#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// One result of the measurement module. The first 44 bytes are the module's result block (parameter
// 18, little-endian); the rest is filled by the option when it reads the block.
struct TORVXDataBlock {
  int32_t resultSequenceNum = 0;
  int32_t numSamples = 0;
  float InPhaseVoltage = 0, QuadVoltage = 0, InPhaseStdDev = 0, QuadStdDev = 0;  // V
  float InPhaseVoltageCh2 = 0, QuadVoltageCh2 = 0, InPhaseStdDevCh2 = 0, QuadStdDevCh2 = 0;
  int32_t measureTimer = 0;
  double measureGain = 0;
  int32_t measureStatus = 0;
  double measureTimestamp = 0;  // CanTimeStamp seconds
};

// Size of the module's result block.
inline constexpr size_t kResultBlockBytes = 44;

// Decodes the module's result block field by field into the first fields of `block`.
void DecodeResultBlock(std::span<const uint8_t, kResultBlockBytes> bytes, TORVXDataBlock& block);
