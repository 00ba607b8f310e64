#pragma once
#include <string>

// "resources rss_kb=N heap_kb=N fds=N threads=N": what the bench host's process holds right now
// (resident size from /proc/self, the heap's live blocks, open descriptors, threads). The soak and
// install-loop scripts compare these lines; -1 stands for a figure that could not be read.
std::string ProcessResourcesLine();
