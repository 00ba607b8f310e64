#pragma once
// What the oven's rig tests share: waiting on the UI loop, the host's temperature reading and the
// status lines for a failure message.
#include <chrono>
#include <functional>
#include <string>

#include "files/status.h"
#include "option/option.h"
#include "platform/ui_loop.h"

// Pumps the UI loop until `done`; the bound is real time, far above what it takes.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::ProcessMessages();
    ui::WaitForWork(10);
  }
  return true;
}

// The temperature the option reports to the host.
inline double HostTemperature(TOption& option) {
  double t = 0;
  int32_t status = 0, v = 0;
  option.GetTemperature(t, status, v);
  return t;
}

// Every status line so far with its level, one a line.
inline std::string LevelledStatuses() {
  std::string all;
  for (const auto& r : StatusHistory()) all += std::to_string(r.LevelNumber) + " " + r.Text + "\n";
  return all;
}
