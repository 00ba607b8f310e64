#pragma once
#include <cstdint>

// The marker for "no value" in every double of the option (centre position, readings, reply numbers)
// and its integer twin. Data rows print it as an empty field.
inline constexpr double UnsetValue = -99999999.0;
inline constexpr int32_t UnsetInt = -99999999;

inline bool IsUnset(double v) {
  return v == UnsetValue;
}
