#include "process_resources.h"

#include <dirent.h>
#include <malloc.h>

#include <fstream>

std::string ProcessResourcesLine() {
  long rssKb = -1, threads = -1, fds = -1;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) threads = std::stol(line.substr(8));
  }
  if (DIR* d = ::opendir("/proc/self/fd")) {
    fds = 0;
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++fds;
    ::closedir(d);
    --fds;  // the listing's own descriptor
  }
  // What the heap holds in live blocks, apart from what the allocator keeps mapped: resident size can
  // creep while this stays flat (free pages the allocator keeps), and it cannot while this grows.
  const struct mallinfo2 heap = ::mallinfo2();
  const long heapKb = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
  return "resources rss_kb=" + std::to_string(rssKb) + " heap_kb=" + std::to_string(heapKb) +
         " fds=" + std::to_string(fds) + " threads=" + std::to_string(threads);
}
