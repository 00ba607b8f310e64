#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "orvx/option_abi.h"

// A host automation object for tests: hands out menu ids and class handles, records every call in
// order ("AddMenuItem <caption>", "SetHoldoffState 1", …) and answers the platform reads with
// settable values.
class TFakeHostObject {
 public:
  TFakeHostObject();
  OrvxHostObject Table() const { return Table_; }
  // The table with the temperature-redirect entries too (they answer 0 and are recorded), for tests
  // that need the coil thermometer to feed a platform through the host.
  OrvxHostObject TableWithRedirects() const;

  struct TMenu {
    int32_t Id;
    std::string Caption;
  };
  struct TClass {
    int32_t HMeasure;
    std::string Keyword, Group;
    int32_t Kind;
  };
  // Written by the option's threads (run, sweep) through Record, read by the test's thread: the
  // recording and CountCalls take CallsLock. Read Calls directly only once those threads are idle.
  std::vector<std::string> Calls;
  std::vector<TMenu> Menus;                              // live entries in the order added
  std::vector<TClass> Classes;                           // live registrations in the order registered
  std::vector<std::pair<int32_t, int32_t>> SeqCmdItems;  // (hMeasure, hSeqCmd) set and not cleared
  // Set by the run threads through the option, polled by the test's thread.
  std::atomic<int32_t> Holdoff = 0;
  int32_t MacroState = 0;
  double Field = 0;
  int32_t FieldStatus = 1;
  int32_t FieldResult = 0;
  double MagnetLimits[3] = {90000, 1, 700};
  int32_t SetResult = 0;  // what SetField / SetTemperature / SetChamber answer
  int32_t Chamber = 6;
  double Temperature = 300;
  int32_t TemperatureStatus = 1;
  int32_t TemperatureResult = 0;  // what GetTemperature answers (non-zero: it fails)
  int32_t NextMenuId = 501;
  int32_t NextMeasure = 11;

  int32_t HMeasureOf(const std::string& keyword) const;
  size_t CountCalls(const std::string& prefix) const;
  void Record(std::string call);
  void ClearCalls();

 private:
  OrvxHostObject Table_{};
  mutable std::mutex CallsLock;
};
