/*
 * Holds the sample's centre, offset and touchdown positions; ResetSamplePosition returns all three
 * to UnsetValue.
 */
#include "locate/sample_position.h"

std::atomic<double> CenterPosition{UnsetValue};
std::atomic<double> SampleOffset{UnsetValue};
std::atomic<double> TouchdownPosition{UnsetValue};

void ResetSamplePosition() {
  CenterPosition = UnsetValue;
  SampleOffset = UnsetValue;
  TouchdownPosition = UnsetValue;
}
