#pragma once
#include <dirent.h>

#include <fstream>
#include <string>

// What this process holds right now, read from /proc/self: resident size, open descriptors, threads.
struct TProcessResources {
  long RssKb = -1;
  int Fds = -1;
  int Threads = -1;
};

inline TProcessResources ReadProcessResources() {
  TProcessResources r;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) r.RssKb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) r.Threads = std::stoi(line.substr(8));
  }
  if (DIR* d = ::opendir("/proc/self/fd")) {
    r.Fds = 0;
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++r.Fds;
    ::closedir(d);
    --r.Fds;  // the descriptor of the listing itself
  }
  return r;
}
