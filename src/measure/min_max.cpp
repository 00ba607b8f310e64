/*
 * Keeps a running sum, a count and float extremes of coil temperatures in the bus's shared
 * statistics between a start and a stop. Start arms the accumulator, Add feeds it only while it is
 * armed, and Stop returns min, max and mean, then disarms and clears it. Each entry point holds
 * the stats lock for its whole update, so a reading is never half-applied.
 */
#include "measure/min_max.h"

#include <mutex>
#include <optional>
#include <string>

#include "bus/bus_state.h"
#include "files/trace.h"
#include "measure/phasor_trace.h"

namespace {

bool MinMaxTraceOn() {
  return (DebugMode.load(std::memory_order_relaxed) & kPhasorMinMax) != 0;
}

void ResetStats(TPdoStats& st) {
  st.Sum = 0.0;
  st.Count = 0.0;
  // The sentinels lie outside any real reading, so the first added value replaces both of them;
  // with no reading at all, Stop reports zeros instead.
  st.Min = 1e8f;
  st.Max = -1e8f;
}

void Emit(const std::optional<std::string>& text) {
  if (text) TraceText(*text, true);
}

}  // namespace

int32_t MinMaxStart(double T0) {
  std::optional<std::string> text;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    if (MinMaxTraceOn()) text = PhasorText("MinMax start avg", TComplex{T0, 0.0});
    TPdoStats& st = gBus.PdoStats;
    // Example: T0 = 4.2 sets Sum to 4.2, Count to 1 and both extremes to 4.2, so a Stop with no
    // adds in between returns 4.2, 4.2 and 4.2.
    if (T0 > 0.0) {
      st.Sum = T0;
      st.Count = 1.0;
      st.Min = static_cast<float>(T0);
      st.Max = static_cast<float>(T0);
    } else {
      ResetStats(st);
    }
    gBus.PdoStatsOn = true;
  }
  Emit(text);
  return 0;
}

void MinMaxAdd(double reading) {
  std::optional<std::string> text;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    if (!gBus.PdoStatsOn) return;
    TPdoStats& st = gBus.PdoStats;
    // Extremes are compared and stored in float precision while Sum keeps the double reading, so
    // min and max can differ from the mean's inputs in the last digits.
    const float value = static_cast<float>(reading);
    st.Sum += reading;
    st.Count += 1.0;
    if (value < st.Min) st.Min = value;
    if (value > st.Max) st.Max = value;
    if (MinMaxTraceOn()) text = PhasorText("minmax add coil", TComplex{reading, st.Count});
  }
  Emit(text);
}

int32_t MinMaxStop(double& Min, double& Max, double& Average) {
  std::optional<std::string> extremes, mean;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    if (!gBus.PdoStatsOn) return 1;
    gBus.PdoStatsOn = false;
    TPdoStats& st = gBus.PdoStats;
    Min = st.Min;
    Max = st.Max;
    if (st.Count > 0.0) {
      Average = st.Sum / st.Count;
    } else {
      Min = Max = Average = 0.0;
    }
    if (MinMaxTraceOn()) {
      extremes = PhasorText("MinMax stop min,max", TComplex{Min, Max});
      mean = PhasorText("MinMax stop Avg N", TComplex{Average, st.Count});
    }
    ResetStats(st);
  }
  Emit(extremes);
  Emit(mean);
  return 0;
}
