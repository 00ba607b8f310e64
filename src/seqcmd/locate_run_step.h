#pragma once
#include <cstdint>
#include <string>

#include "seqcmd/locate_cmd.h"

// The "ORV2LS" sequence step (UI thread). It turns the line into a locate request and decides where it
// runs: a centring scan handed to a running continuous DC run (between two of its points), a scan run
// here on the UI thread, or any other method on the locate thread. Every refusal and early exit
// releases the step's hold once; a request handed on leaves the release to whoever carries it out.
// Always 0.
int32_t RunLocateSeqCmd(const std::string& params);

// The last locate step's values (UI thread only; requests carry copies of what they need).
const TLocateCmd& SequenceLocateCmd();
void ResetSequenceLocateCmd();
