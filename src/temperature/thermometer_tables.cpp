/*
 * Parses calibration text and writes it to the ORVX module one parameter at a time with SendSDO.
 * Items splits the thermometer table, which is written as header values and numbered X/Y points.
 * TTable2d parses the magneto-resistance table, written as two axes and a grid. Each write depends
 * on the one before, and the first failure stops the rest.
 */
#include "temperature/thermometer_tables.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/number_format.h"
#include "common/wait.h"
#include "config/table_2d.h"
#include "lockin/orvx_module.h"

namespace {

// Parameters of the module's table memory.
enum : int32_t {
  kTablePoints = 70,
  kTableFirst = 71,
  kTableSecond = 72,
  kTablePoint = 74,
  kTableX = 75,
  kTableY = 76,
  kMrTemperatures = 80,
  kMrFields = 81,
  kMrTemperatureCode = 82,
  kMrFieldCode = 83,
  kMrTemperatureIndex = 85,
  kMrFieldIndex = 86,
  kMrValue = 87,
};

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Every run of blanks becomes one comma; the text is then split at commas (item 0 is the keyword).
std::vector<std::string> Items(const std::string& text) {
  // Example: TABLE 1,2,3,4,10,20,30,40 gives items TABLE,1,2,3,4,10,20,30,40; a blank after a
  // comma yields an empty item.
  std::string s;
  for (char c : text) {
    if (c == ' ') {
      if (s.empty() || s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  std::replace(s.begin(), s.end(), ' ', ',');
  std::vector<std::string> items;
  size_t start = 0;
  // Running to i == size takes in the last item; an empty text still gives one empty item.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',') {
      items.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return items;
}

bool WholeNumber(const std::string& s, int32_t& v) {
  double d = 0;
  // Rejects fractions, so 2.5 fails, whereas WholeCode leaves the fraction to TruncToInt32.
  return ParseDouble(s, d) && d == static_cast<double>(static_cast<int64_t>(d)) && TruncToInt32(d, v);
}

bool WholeCode(const std::string& s, int32_t& v) {
  double d = 0;
  return ParseDouble(s, d) && TruncToInt32(d, v);
}

}  // namespace

int32_t LoadThermometerTable(TORVXModule& module, const std::string& text, const std::string& coilSerial) {
  const std::string u = Upper(text);
  if (u.rfind("TABLE", 0) != 0) return 1;
  const auto items = Items(u);
  // Nine items are the keyword, four header items and two X/Y pairs; items 1 and 4 are read by
  // nothing here.
  if (items.size() < 9) return 1;
  int32_t first = 0, second = 0;
  if (!WholeNumber(items[2], first) || !WholeNumber(items[3], second)) return 1;
  std::vector<std::pair<double, double>> pairs;
  // Pairs start at item 5; an unpaired last item is ignored.
  for (size_t i = 5; i + 1 < items.size(); i += 2) {
    double x = 0, y = 0;
    if (!ParseDouble(items[i], x) || !ParseDouble(items[i + 1], y)) return 1;
    pairs.emplace_back(x, y);
  }
  int32_t st = module.SetTableName(1, "ORVX" + coilSerial);
  if (st == 0) st = module.SendSDO(kTableFirst, first);
  if (st == 0) st = module.SendSDO(kTableSecond, second);
  if (st == 0) st = module.SendSDO(kTablePoints, static_cast<int32_t>(pairs.size()));
  for (size_t k = 0; st == 0 && k < pairs.size(); ++k) {
    // Points are numbered from 1: select point k+1, then write its X and Y.
    st = module.SendSDO(kTablePoint, static_cast<int32_t>(k + 1));
    if (st == 0) st = module.SendSDO(kTableX, pairs[k].first);
    if (st == 0) st = module.SendSDO(kTableY, pairs[k].second);
  }
  return st;
}

int32_t LoadMagnetoResistanceTable(TORVXModule& module, const std::string& text,
                                   const std::string& coilSerial) {
  TTable2d table;
  if (table.LoadFromZNTACommand(Upper(text)) < 0) return -1;
  int32_t tCode = 0, bCode = 0;
  if (!WholeCode(table.TMathCode(), tCode) || !WholeCode(table.BMathCode(), bCode)) return -1;
  // Pending window messages are handled before each write; any nonzero status becomes false.
  auto send = [&](int32_t param, double value) {
    PumpMessages();
    return module.SendSDO(param, value) == 0;
  };
  if (module.SetTableName(2, "ORVXMR" + coilSerial) != 0) return -1;
  if (!send(kMrTemperatureCode, tCode) || !send(kMrFieldCode, bCode) ||
      !send(kMrTemperatures, table.TCount()) || !send(kMrFields, table.BCount()))
    return -1;
  // The temperature axis, then the field axis, in real units; then the grid row by row.
  if (!send(kMrFieldIndex, 0)) return -1;
  // An index of 0 on the other axis selects axis values: with FieldIndex 0, each temperature index
  // takes an axis value.
  for (int32_t i = 1; i <= table.TCount(); ++i) {
    double v = 0;
    if (!table.TValue(i, v) || !send(kMrTemperatureIndex, i) || !send(kMrValue, v)) return -1;
  }
  if (!send(kMrTemperatureIndex, 0)) return -1;
  for (int32_t j = 1; j <= table.BCount(); ++j) {
    double v = 0;
    if (!table.BValue(j, v) || !send(kMrFieldIndex, j) || !send(kMrValue, v)) return -1;
  }
  // Each cell sends both indices and then the value: a 2 by 3 table gives 18 writes here.
  for (int32_t i = 1; i <= table.TCount(); ++i) {
    for (int32_t j = 1; j <= table.BCount(); ++j) {
      double v = 0;
      if (!table.GridValue(i, j, v) || !send(kMrTemperatureIndex, i) || !send(kMrFieldIndex, j) ||
          !send(kMrValue, v))
        return -1;
    }
  }
  return 0;
}
