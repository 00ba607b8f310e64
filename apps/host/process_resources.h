#pragma once
#include <string>

// "resources rss_kb=N fds=N threads=N": what the bench host's process holds right now (resident size,
// open descriptors, threads), read from /proc/self. The soak and install-loop scripts compare these
// lines; -1 stands for a figure that could not be read.
std::string ProcessResourcesLine();
