#pragma once
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "orvx/option_abi.h"

// A magnet and a temperature controller that move at the rate they are given, on the option's clock: the
// field reports 6 (charging) while it moves and 4 (holding) once there, the temperature 2 (changing) and 1
// (stable). Set commands are recorded; from the `RefuseFieldFrom`th FIELD on (counted from 1) every one is
// refused. One at a time: the measurement thread and the test both use it.
class TRampingPlatform {
 public:
  // The host table `base` with its field and temperature calls answered here.
  OrvxHostObject Table(OrvxHostObject base) {
    gPlatform = this;
    base.GetField = [](void*, double* f, int32_t* s) { return gPlatform->GetField(*f, *s); };
    base.SetField = [](void*, double* f, double* r, int32_t*, int32_t* m) {
      return gPlatform->SetField(*f, *r, *m);
    };
    base.GetTemperature = [](void*, double* k, int32_t* s) { return gPlatform->GetTemperature(*k, *s); };
    base.SetTemperature = [](void*, double* k, double* r, int32_t*) {
      return gPlatform->SetTemperature(*k, *r);
    };
    return base;
  }

  std::vector<std::string> FieldCommands() {
    std::lock_guard lk(Lock_);
    return FieldCommands_;
  }
  void RefuseFieldFrom(int n) {
    std::lock_guard lk(Lock_);
    RefuseFrom_ = n;
  }
  // Where both start, and the most each moves between two readings (Oe, K).
  void Place(double field, double kelvin, double fieldCap, double kelvinCap) {
    std::lock_guard lk(Lock_);
    const double now = ElapsedMilliseconds();
    Field_ = {field, field, 1, now, fieldCap};
    Temp_ = {kelvin, kelvin, 1, now, kelvinCap};
  }

 private:
  // Moves towards its target at its rate, by at most `Cap` per reading, so a slow pass of the reader
  // (a loaded machine, a fast option clock) never lets the value jump past a whole stretch of the sweep.
  struct TRamp {
    double Pos = 0, To = 0, PerMs = 1, Last = 0, Cap = 1;
    double Advance(double now, bool& moving) {
      const double step = std::min(PerMs * std::max(now - Last, 0.0), Cap);
      Last = now;
      Pos = std::fabs(To - Pos) <= step ? To : Pos + std::copysign(step, To - Pos);
      moving = Pos != To;
      return Pos;
    }
  };

  int32_t GetField(double& f, int32_t& s) {
    std::lock_guard lk(Lock_);
    bool moving = false;
    f = Field_.Advance(ElapsedMilliseconds(), moving);
    s = moving ? 6 : 4;
    return 0;
  }
  int32_t SetField(double f, double rate, int32_t mode) {
    std::lock_guard lk(Lock_);
    FieldCommands_.push_back(std::to_string(static_cast<int>(std::lround(f))) + " " + std::to_string(mode));
    if (RefuseFrom_ > 0 && static_cast<int>(FieldCommands_.size()) >= RefuseFrom_) return 1;
    bool moving = false;
    Field_.Advance(ElapsedMilliseconds(), moving);
    Field_.To = f;
    Field_.PerMs = rate / 1000.0;
    return 0;
  }
  int32_t GetTemperature(double& k, int32_t& s) {
    std::lock_guard lk(Lock_);
    bool moving = false;
    k = Temp_.Advance(ElapsedMilliseconds(), moving);
    s = moving ? 2 : 1;
    return 0;
  }
  int32_t SetTemperature(double k, double ratePerMin) {
    std::lock_guard lk(Lock_);
    bool moving = false;
    Temp_.Advance(ElapsedMilliseconds(), moving);
    Temp_.To = k;
    Temp_.PerMs = ratePerMin / 60000.0;
    return 0;
  }

  static inline TRampingPlatform* gPlatform = nullptr;
  std::mutex Lock_;
  TRamp Field_, Temp_;
  std::vector<std::string> FieldCommands_;
  int RefuseFrom_ = 0;
};
