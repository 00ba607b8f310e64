#pragma once
#include <cstdint>
#include <string>

// The sequence steps of the data-file commands. Each parses `params` (the text after the keyword) into
// an object of its own, does its work on the UI thread, reports problems in the status line, releases
// the host's holdoff of the step that started it and returns 0.
int32_t RunDatafileSeqCmd(const std::string& params);  // "ORV2DF"
int32_t RunCommentSeqCmd(const std::string& params);   // "ORV2CM"
