#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The units moments are shown and written in. Moments are computed in emu and multiplied by factor()
// for display and output. Index 0 = emu (factor 1), 1 = Am2 (factor 0.001). The index is one atomic,
// so a worker never sees the index of one unit with the factor of the other.
class TMomentUnits {
 public:
  int32_t index() const { return Index_.load(); }
  double factor() const { return FactorOf(index()); }
  std::string name() const { return NameOf(index()); }
  void Set(int32_t i) { Index_ = (i == 1) ? 1 : 0; }

  static double FactorOf(int32_t i) { return i == 1 ? 0.001 : 1.0; }
  static std::string NameOf(int32_t i) { return i == 1 ? "Am2" : "emu"; }

 private:
  std::atomic<int32_t> Index_{0};
};

extern TMomentUnits MomentUnits;

// Called after every change of units (UI thread): the measurement windows relabel their moment
// fields and redisplay the last DC moment and its error in the new units. Set by the windows.
void SetMomentUnitsListener(std::function<void()> listener);

// The main window's units choice. Index i (anything but 0 or 1 becomes 0) becomes the current units;
// the listener runs. Unless `byProgram`, the operator is asked (Confirm, Yes/No) "Make <unit> the
// default units of measure?" and on Yes the settings key "MOMENT UNITS" is written with the index, a
// comment naming the choices and the date and time. Returns the index in effect.
int32_t SelectMomentUnits(int32_t i, bool byProgram);
