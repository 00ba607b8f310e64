#pragma once
#include <cstdint>
#include <string>

// The sequence steps that start or stop the AC ("ORV2AC") and DC ("ORV2AD") runs (UI thread). Each
// refuses with a status line and releases the host's holdoff when the run cannot start; a counted step
// leaves the holdoff to the run, which releases it once when its repetitions are done; a continuous
// step releases it at once and the sequence goes on while the run measures. Always 0.
int32_t RunACSeqCmd(const std::string& params);
int32_t RunDCSeqCmd(const std::string& params);
// The sweep steps ("ORV2MH", "ORV2MT"): a sweep always holds the sequence until its run ends.
int32_t RunHysFieldSeqCmd(const std::string& params);
int32_t RunHysTemprSeqCmd(const std::string& params);

// The sequence data map (slot 1) takes the map file a step names: reloaded from `file` unless the
// settings' global map is in use, keeping the channels of `flags`. Nothing when `file` is empty.
void TakeSequenceDataMap(const std::string& file, int32_t flags);
