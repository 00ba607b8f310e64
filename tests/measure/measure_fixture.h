#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "common/clock.h"
#include "common/complex.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/moment_units.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/log_stamp.h"
#include "files/trace.h"
#include "files/trace_list.h"
#include "locate/sample_position.h"
#include "measure/measure_globals.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"

// Relative comparison used by the tables: |got - expected| <= tol * |expected| (complex values: both
// parts against the expected magnitude). A zero expected value must come out exactly zero.
inline ::testing::AssertionResult NearRel(double got, double expected, double tol) {
  if (std::fabs(got - expected) <= tol * std::fabs(expected) && std::isfinite(got))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got << " expected " << expected << " (rel " << (got - expected) / expected << ")";
}
inline ::testing::AssertionResult NearRel(TComplex got, TComplex expected, double tol) {
  const double scale = std::hypot(expected.R, expected.I);
  if (std::fabs(got.R - expected.R) <= tol * scale && std::fabs(got.I - expected.I) <= tol * scale &&
      std::isfinite(got.R) && std::isfinite(got.I))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.R << ", " << got.I << ") expected (" << expected.R << ", " << expected.I << ")";
}

inline constexpr double kRel = 1e-12;

// Installed calibrations at their defaults, the ORVX II variant, no trace, emu, no sample position;
// trace lines are collected in the trace list (nothing writes them to a file).
class TMeasureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    gOption.Reset();
    gSettings.Reset(false);
    CoilCal.Reset(false);
    MotorCal.Reset();
    ModCal.Reset();
    MomentUnits.Set(0);
    DebugMode = 0;
    TraceFlags = 0;
    ResetMeasureGlobals();
    ResetSamplePosition();
    {
      std::lock_guard lk(gBus.PdoStatsLock);
      gBus.PdoStatsOn = false;
      gBus.PdoStats = {};
    }
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
    SetCanTimeSource([] { return 12.345; });
    CreateTraceList();
  }

  void TearDown() override {
    FreeTraceList();
    ui::DropPending();
    SetLocalDateTimeSource({});
    SetCanTimeSource({});
    DebugMode = 0;
    CoilCal.Reset(false);
    MotorCal.Reset();
    ModCal.Reset();
    MomentUnits.Set(0);
    ResetMeasureGlobals();
    ResetSamplePosition();
    gOption.Reset();
  }

  // The texts of the trace lines so far, without their time stamps.
  static std::vector<std::string> TraceTexts() {
    std::vector<std::string> out;
    auto list = TraceList();
    std::lock_guard lk(list->Lock);
    for (const auto& line : list->Data) {
      const auto at = line.find("Phasor, ");
      out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
  }

  static void UseNimb() {
    gOption.NimbVariant = 1;
    gOption.ProductName = "NIMB";
    gSettings.Reset(true);
  }
};
