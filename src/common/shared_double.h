#pragma once

#include <atomic>

// A double one thread writes while others read it, inside a struct that is still copied as a whole
// (a configuration record). Loads and stores are relaxed: the value carries no ordering with the data
// around it, it only may not tear or race.
class TSharedDouble {
 public:
  TSharedDouble(double v = 0) : V_(v) {}  // NOLINT: stands in for a plain double
  TSharedDouble(const TSharedDouble& o) : V_(o.load()) {}
  TSharedDouble& operator=(const TSharedDouble& o) {
    V_.store(o.load(), std::memory_order_relaxed);
    return *this;
  }
  TSharedDouble& operator=(double v) {
    V_.store(v, std::memory_order_relaxed);
    return *this;
  }
  operator double() const { return load(); }  // NOLINT: reads like the double it replaces
  double load() const { return V_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> V_;
};
