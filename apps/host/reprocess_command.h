#pragma once
#include <string>
#include <vector>

// `orvx-host reprocess DATAFILE --coil FILE [--motor FILE] [--module FILE] [-o OUT]`: the arguments after
// the verb. Needs no installation; prints the new file's name and the row counts. Returns the exit
// status: 0 done, 1 failed (the reason on standard error), 2 a usage error.
int RunReprocessCommand(const std::vector<std::string>& args);
