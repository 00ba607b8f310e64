#pragma once
#include <array>

// The platform status fields: [0] time stamp, [1] status word (temperature status in bits 0-7,
// field status in bits 8-15, chamber status in bits 16-23), [2] temperature (K), [3] field (Oe).
using TFields = std::array<double, 31>;

enum TFieldIndex { kFieldTimeStamp = 0, kFieldStatusWord = 1, kFieldTemperature = 2, kFieldField = 3 };
