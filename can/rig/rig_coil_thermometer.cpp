#include "can/rig/rig_coil_thermometer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TCurve = std::vector<std::pair<double, double>>;  // (resistance Ohm, temperature K)

// The sensor: resistance against temperature, the pairs of the example coil set's calibration.
const TCurve kSensor = {{120, 350}, {150, 300}, {200, 200}, {400, 77},
                        {900, 30},  {2500, 10}, {8000, 4},  {30000, 2}};

// Interpolates `y` at `x` in log-log between the pairs (x, y) of `c`, sorted by x inside; held at
// the ends. Values must be positive.
double LogLog(TCurve c, double x, bool byFirst) {
  if (!byFirst)
    for (auto& p : c) std::swap(p.first, p.second);
  std::sort(c.begin(), c.end());
  if (x <= c.front().first) return c.front().second;
  if (x >= c.back().first) return c.back().second;
  for (size_t i = 1; i < c.size(); ++i) {
    if (x > c[i].first) continue;
    const double f =
        (std::log(x) - std::log(c[i - 1].first)) / (std::log(c[i].first) - std::log(c[i - 1].first));
    return std::exp(std::log(c[i - 1].second) + f * (std::log(c[i].second) - std::log(c[i - 1].second)));
  }
  return c.back().second;
}

struct TTable {
  std::map<int, std::pair<double, double>> Points;  // point number -> (X resistance, Y temperature)
  bool Enabled = false;
  // The usable points: both values positive.
  TCurve Curve() const {
    TCurve c;
    for (const auto& [n, p] : Points)
      if (p.first > 0 && p.second > 0) c.push_back(p);
    return c;
  }
};

}  // namespace

double RigSensorResistance(double kelvin) {
  if (!(kelvin > 0)) return kSensor.back().first;
  return LogLog(kSensor, kelvin, false);
}

void AttachRigCoilThermometer(TRigObjectDictionary& od, std::function<double()> temperature) {
  auto table = std::make_shared<TTable>();
  auto* dict = &od;
  // Writing the number of points starts a new table.
  if (TRigObject* o = od.Find(0x6800, 6))
    o->OnWrite = [table](TRigObject&, const std::vector<uint8_t>&) {
      table->Points.clear();
      return uint32_t{0};
    };
  if (TRigObject* o = od.Find(0x6800, 4))
    o->OnWrite = [table, dict](TRigObject& obj, const std::vector<uint8_t>& d) {
      table->Enabled = RigDecodeNumber(obj.Type, d) == 1;
      dict->SetNumber(0x6800, 9, table->Enabled ? 1 : 0);
      return uint32_t{0};
    };
  // A point is complete with its Y value; X was written just before it.
  if (TRigObject* o = od.Find(0x6801, 3))
    o->OnWrite = [table, dict](TRigObject& obj, const std::vector<uint8_t>& d) {
      const int n = static_cast<int>(dict->GetNumber(0x6801, 1));
      table->Points[n] = {dict->GetNumber(0x6801, 2), RigDecodeNumber(obj.Type, d)};
      return uint32_t{0};
    };
  if (TRigObject* o = od.Find(0x6121, 1))
    o->OnRead = [temperature](TRigObject& obj) {
      obj.Value = RigEncodeNumber(TRigType::R32, RigSensorResistance(temperature()));
      return uint32_t{0};
    };
  if (TRigObject* o = od.Find(0x6004, 1))
    o->OnRead = [table, temperature](TRigObject& obj) {
      const double t = temperature();
      const TCurve c = table->Curve();
      const double reading = (table->Enabled && c.size() >= 2) ? LogLog(c, RigSensorResistance(t), true) : t;
      obj.Value = RigEncodeNumber(TRigType::R32, reading);
      return uint32_t{0};
    };
}
