#pragma once
#include <mutex>
#include <utility>

// A value that one thread writes and others read whole: every access copies it under one lock, so a
// reader never sees half of a write.
template <class T>
class TGuarded {
 public:
  T Get() const {
    std::lock_guard lock(Lock_);
    return Value_;
  }
  void Set(T value) {
    std::lock_guard lock(Lock_);
    Value_ = std::move(value);
  }
  // Changes the value in place under the lock (a read-modify-write no other writer can split).
  template <class F>
  void Update(F change) {
    std::lock_guard lock(Lock_);
    change(Value_);
  }

 private:
  mutable std::mutex Lock_;
  T Value_{};
};
