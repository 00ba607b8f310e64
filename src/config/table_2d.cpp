/*
 * Reads, writes and looks up a two-dimensional correction grid held in TTable2d, in two text
 * forms: a one-line "$TABLE2D" command and a file with a [Header] and a [Data] section. Axis
 * values are stored in the space of each axis's math code. MathFunction maps real units into that
 * space and MathFunctionInv maps back, so loading from a file applies the forward function, while
 * TValue, BValue and saving apply the inverse. Both loaders build a fresh local TTable2d and copy
 * it over *this only on success. GridValueInterpolated places each input on its axis with Bracket
 * and blends the four surrounding cells.
 */
#include "config/table_2d.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/number_format.h"
#include "common/text_lines.h"
#include "config/key_file.h"

namespace {

// std::to_chars with no format gives the shortest text that reads back to the same double, so
// commands and files written here reload without rounding drift.
std::string ExactText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Trims blanks and accepts one leading '+', which std::from_chars alone rejects. The whole text
// must be consumed, so "", "+", "12x" and out-of-range values all give false.
bool ParseInt(std::string_view s, int32_t& v) {
  s = TrimBlanks(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Only the first character is checked, so "7abc" counts as code 7.
bool KnownCode(std::string_view code) {
  return !code.empty() && code[0] >= '0' && code[0] <= '7';
}

// Items of a command: runs of blanks and commas separate; n commas in one run leave n - 1 empty items.
std::vector<std::string_view> CommandItems(std::string_view s) {
  std::vector<std::string_view> items;
  size_t pos = 0;
  const auto isSep = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  // Worked trace: "$TABLE2D 1,,2" gives "$TABLE2D", "1", "", "2". The blank after the keyword is a
  // separator with no comma, and the ",," run holds two commas, so it adds one empty item.
  while (pos < s.size()) {
    size_t end = pos;
    while (end < s.size() && !isSep(s[end])) ++end;
    items.push_back(s.substr(pos, end - pos));
    // Only commas in the current run count. Blanks separate items but add none, so "1 , 2" has one
    // comma and no empty item.
    int commas = 0;
    while (end < s.size() && isSep(s[end])) commas += s[end++] == ',' ? 1 : 0;
    // A trailing run of separators adds no empty items, because this break comes before the
    // empty-item loop.
    if (end >= s.size()) break;
    for (int k = 1; k < commas; ++k) items.emplace_back();
    pos = end;
  }
  return items;
}

// Position of x among axis values (ascending or descending): lower index and weight, clamped.
void Bracket(const std::array<double, TTable2d::kMaxAxis>& v, int32_t n, double x, int32_t& i0, double& w) {
  i0 = 0;
  w = 0;
  // With zero or one axis value the answer is always index 0 with weight 0.
  if (n <= 1) return;
  // The direction comes from the first and last values, so the axis is assumed to be monotonic
  // throughout.
  const bool up = v[n - 1] >= v[0];
  auto before = [&](double a, double b) { return up ? a <= b : a >= b; };
  // At or before the first value, the result clamps to index 0 with weight 0, which is exactly the
  // first value.
  if (before(x, v[0])) return;
  // At or beyond the last value, i0 = n - 2 and w = 1 select exactly the last value.
  if (before(v[n - 1], x)) {
    i0 = n - 2;
    w = 1;
    return;
  }
  while (i0 < n - 2 && before(v[i0 + 1], x)) ++i0;
  const double d = v[i0 + 1] - v[i0];
  // Two equal neighbouring values give weight 0 instead of a division by zero.
  w = d == 0 ? 0 : (x - v[i0]) / d;
}

}  // namespace

// The codes are decoded by their first character as the header lists them. Code 3 keeps the sign,
// so it is defined for negative x, as is code 6.
bool MathFunction(std::string_view code, double x, double& y) {
  if (!KnownCode(code)) return false;
  switch (code[0]) {
    case '0':
      y = x;
      break;
    case '1':
      y = 1 / x;
      break;
    case '2':
      y = std::log(x);
      break;
    case '3':
      y = x >= 0 ? std::sqrt(x) : -std::sqrt(-x);
      break;
    case '4':
      y = std::log10(x);
      break;
    case '5':
      y = std::exp(x);
      break;
    case '6':
      y = x >= 0 ? x * x : -x * x;
      break;
    default:
      y = std::pow(10.0, x);
      break;
  }
  // y is written even on failure. For example, code '2' at x = 0 gives -inf, and code '1' at 0
  // gives inf, so both return false.
  return std::isfinite(y);
}

// Each case undoes the same-numbered case of MathFunction: 2 and 5 swap ln and exp, 3 and 6 swap
// signed root and signed square, and 4 and 7 swap log10 and 10^x.
bool MathFunctionInv(std::string_view code, double x, double& y) {
  if (!KnownCode(code)) return false;
  switch (code[0]) {
    case '0':
      y = x;
      break;
    case '1':
      y = 1 / x;
      break;
    case '2':
      y = std::exp(x);
      break;
    case '3':
      y = x >= 0 ? x * x : -x * x;
      break;
    case '4':
      y = std::pow(10.0, x);
      break;
    case '5':
      y = std::log(x);
      break;
    case '6':
      y = x >= 0 ? std::sqrt(x) : -std::sqrt(-x);
      break;
    default:
      y = std::log10(x);
      break;
  }
  return std::isfinite(y);
}

// Counts of -1 mark the table empty, which GridValueInterpolated tests. Title and LastError are
// left as they are.
void TTable2d::Clear() {
  ErrTbl.fill(0);
  Tvals.fill(0);
  Bvals.fill(0);
  NTvals = NBVals = -1;
  Tfunction.clear();
  Bfunction.clear();
  TDataChan = BDataChan = 0;
  fTRangeCode = fBRangeCode = 0;
}

// MathFunction rejects unknown codes by itself. Checking first is what sets LastError, while a
// non-finite result returns false with LastError unchanged.
bool TTable2d::TMathFunction(double x, double& y) const {
  if (KnownCode(Tfunction)) return MathFunction(Tfunction, x, y);
  LastError = "Math Function code " + Tfunction + " not defined";
  return false;
}
bool TTable2d::TMathFunctionInv(double x, double& y) const {
  if (KnownCode(Tfunction)) return MathFunctionInv(Tfunction, x, y);
  LastError = "Inv Math Function code " + Tfunction + " not defined";
  return false;
}
bool TTable2d::BMathFunction(double x, double& y) const {
  if (KnownCode(Bfunction)) return MathFunction(Bfunction, x, y);
  LastError = "Math Function code " + Bfunction + " not defined";
  return false;
}
bool TTable2d::BMathFunctionInv(double x, double& y) const {
  if (KnownCode(Bfunction)) return MathFunctionInv(Bfunction, x, y);
  LastError = "Inv Math Function code " + Bfunction + " not defined";
  return false;
}

int32_t TTable2d::LoadFromZNTACommand(std::string_view CommandStr) {
  // Clearing first means every failure below leaves the object empty.
  Clear();
  LastError.clear();
  // Anything after ';' is a comment and is dropped before splitting.
  const size_t semi = CommandStr.find(';');
  if (semi != std::string_view::npos) CommandStr = CommandStr.substr(0, semi);
  const auto items = CommandItems(CommandStr);
  // The keyword is compared in upper case, so "$table2d" is accepted.
  const std::string keyword = items.empty() ? std::string() : UpperAscii(items[0]);
  if (keyword != "$TABLE2D") {
    LastError = keyword == "TBL2DHEX" || keyword == "TBL2DUU" ? "Table form " + keyword + " is not supported"
                                                              : "Not a table command";
    return -1;
  }
  TTable2d t;
  int32_t number = -1;
  auto fail = [&](const std::string& why) {
    LastError = why;
    return -1;
  };
  // Eleven is the keyword plus the ten fixed items. The tenth of these is never read.
  if (items.size() < 11) return fail("There are not enough data items.");
  if (!ParseInt(items[1], number) || number < 0) return fail("Invalid table number");
  if (!ParseInt(items[2], t.TDataChan) || !ParseInt(items[3], t.BDataChan) ||
      !ParseInt(items[6], t.fTRangeCode) || !ParseInt(items[7], t.fBRangeCode))
    return fail("Invalid channel or range code");
  t.Tfunction = std::string(items[4]);
  t.Bfunction = std::string(items[5]);
  if (!KnownCode(t.Tfunction)) return fail("Math Function code " + t.Tfunction + " not defined");
  if (!KnownCode(t.Bfunction)) return fail("Math Function code " + t.Bfunction + " not defined");
  if (!ParseInt(items[8], t.NTvals) || !ParseInt(items[9], t.NBVals) || t.NTvals < 1 || t.NTvals > kMaxAxis ||
      t.NBVals < 1 || t.NBVals > kMaxAxis)
    return fail("Table counts must be 1 to 41");
  // Worked example: nT = 3 and nB = 2 need 11 + 3 + 2 + 6 = 22 items. Items beyond that are
  // ignored.
  const size_t need = 11 + static_cast<size_t>(t.NTvals + t.NBVals + t.NTvals * t.NBVals);
  if (items.size() < need) return fail("There are not enough data items.");
  size_t k = 11;
  for (int32_t i = 0; i < t.NTvals; ++i)
    if (!ParseDouble(items[k++], t.Tvals[i])) return fail("Invalid temperature value");
  for (int32_t j = 0; j < t.NBVals; ++j)
    if (!ParseDouble(items[k++], t.Bvals[j])) return fail("Invalid field value");
  for (int32_t i = 0; i < t.NTvals; ++i)
    for (int32_t j = 0; j < t.NBVals; ++j)
      if (!ParseDouble(items[k++], t.ErrTbl[i * kMaxAxis + j])) return fail("Invalid grid value");
  // The command carries no title, so the current one is kept.
  t.Title = Title;
  *this = t;
  return number;
}

// i is 1-based and the stored value is turned back into real units. For example, with code 2,
// Tvals[0] = ln 300 gives 300. A non-finite inverse also gives false.
bool TTable2d::TValue(int32_t i, double& value) const {
  return i >= 1 && i <= NTvals && TMathFunctionInv(Tvals[i - 1], value);
}

bool TTable2d::BValue(int32_t j, double& value) const {
  return j >= 1 && j <= NBVals && BMathFunctionInv(Bvals[j - 1], value);
}

// Indexes are 1-based and the value is returned without any math-function conversion.
bool TTable2d::GridValue(int32_t k, int32_t l, double& value) const {
  if (k < 1 || k > NTvals || l < 1 || l > NBVals) return false;
  value = ErrTbl[(k - 1) * kMaxAxis + (l - 1)];
  return true;
}

double TTable2d::GridValueInterpolated(double Tval, double Bval) const {
  if (NTvals < 1 || NBVals < 1) return 0;
  double t = 0, b = 0;
  // Inputs go into math space first. An input the function rejects, such as T <= 0 under code 2,
  // gives 0, the same as an empty table.
  if (!TMathFunction(Tval, t) || !BMathFunction(Bval, b)) return 0;
  int32_t i = 0, j = 0;
  double wt = 0, wb = 0;
  Bracket(Tvals, NTvals, t, i, wt);
  Bracket(Bvals, NBVals, b, j, wb);
  // Clamping the index keeps the i + 1 and j + 1 reads inside the used part. With one value on an
  // axis, Bracket gives index 0 and weight 0, so the repeated cell carries no weight.
  auto at = [&](int32_t ii, int32_t jj) {
    return ErrTbl[std::min(ii, NTvals - 1) * kMaxAxis + std::min(jj, NBVals - 1)];
  };
  // The blend runs along the field first, then the temperature. With wt = 0.5 and wb = 0.25, lo =
  // 0.75 * g(i,j) + 0.25 * g(i,j+1).
  const double lo = at(i, j) * (1 - wb) + at(i, j + 1) * wb;
  const double hi = at(i + 1, j) * (1 - wb) + at(i + 1, j + 1) * wb;
  return lo * (1 - wt) + hi * wt;
}

std::string TTable2d::ZNTATableCommand(int32_t idx) const {
  // The tenth fixed item is written as 0. The counts go through max(.., 0) so an empty table
  // prints 0 rather than -1, and every value uses ExactText so it reads back bit for bit.
  std::string s = "$TABLE2D " + std::to_string(idx) + "," + std::to_string(TDataChan) + "," +
                  std::to_string(BDataChan) + "," + Tfunction + "," + Bfunction + "," +
                  std::to_string(fTRangeCode) + "," + std::to_string(fBRangeCode) + "," +
                  std::to_string(std::max(NTvals, 0)) + "," + std::to_string(std::max(NBVals, 0)) + ",0";
  for (int32_t i = 0; i < NTvals; ++i) s += "," + ExactText(Tvals[i]);
  for (int32_t j = 0; j < NBVals; ++j) s += "," + ExactText(Bvals[j]);
  for (int32_t i = 0; i < NTvals; ++i)
    for (int32_t j = 0; j < NBVals; ++j) s += "," + ExactText(ErrTbl[i * kMaxAxis + j]);
  return s;
}

int32_t TTable2d::SaveToFile(const std::filesystem::path& TheFile) const {
  std::string text = "[Header]\r\n;***Table2D CALIBRATION TABLE FILE FOR VELTRANE ZNTA***\r\n";
  text += "TITLE," + Title + "\r\n";
  text += "BYAPP,ZNTATable2D_u, 1.00, 0.0\r\n";
  text += "INFO,T_Data_Channel:" + std::to_string(TDataChan) + "\r\n";
  text += "INFO,B_Data_Channel:" + std::to_string(BDataChan) + "\r\n";
  text += "INFO,T_Math_Code:" + Tfunction + "\r\n";
  text += "INFO,B_Math_Code:" + Bfunction + "\r\n";
  text += "INFO,T_Range_Code:" + std::to_string(fTRangeCode) + "\r\n";
  text += "INFO,B_Range_Code:" + std::to_string(fBRangeCode) + "\r\n";
  text += "INFO,T_Count:" + std::to_string(std::max(NTvals, 0)) + "\r\n";
  text += "INFO,B_Count:" + std::to_string(std::max(NBVals, 0)) + "\r\n";
  text += "DATATYPE, DATA, 1, 2, 3\r\nRECORDS, ALL_RECORDS\r\n[Data]\r\n";
  text += "Temperature (K),Field (Oe),Temperature Error (%)\r\n";
  // Rows go temperature-major: with nT = 2 and nB = 3 the order is (T1,B1), (T1,B2), (T1,B3),
  // (T2,B1) and so on, which is the order LoadFromFile expects. Any failed inverse returns 1
  // before the file is opened.
  for (int32_t i = 1; i <= NTvals; ++i)
    for (int32_t j = 1; j <= NBVals; ++j) {
      double t = 0, b = 0, v = 0;
      if (!TValue(i, t) || !BValue(j, b) || !GridValue(i, j, v)) return 1;
      text += ExactText(t) + "," + ExactText(b) + "," + ExactText(v) + "\r\n";
    }
  // Binary mode writes the "\r\n" endings unchanged, and trunc replaces earlier content.
  std::ofstream out(TheFile, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test lets a failure during the final flush show in the stream state.
  out.close();
  if (!out) {
    LastError = "Unable to write " + TheFile.string();
    return 2;
  }
  return 0;
}

int32_t TTable2d::LoadFromFile(const std::filesystem::path& TheFile) {
  std::string text;
  {
    std::ifstream in(TheFile, std::ios::binary);
    // Returns 2 when the file cannot be opened, while format problems below return 1.
    if (!in) {
      LastError = "Unable to open " + TheFile.string();
      return 2;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  std::vector<std::string> lines;
  // Lines are trimmed, so section names match despite surrounding blanks, but the match is
  // case-sensitive.
  ForEachLine(text, [&](std::string_view l) { lines.emplace_back(TrimBlanks(l)); });
  const auto header = std::find(lines.begin(), lines.end(), "[Header]");
  if (header == lines.end()) {
    LastError = "Error loading table.  No [Header] section found.";
    return 1;
  }
  // The [Data] search starts at the header, so the INFO lookups only see lines between the two
  // sections.
  const auto data = std::find(header, lines.end(), "[Data]");
  if (data == lines.end()) {
    LastError = "Error loading table.  No [Data] section found.";
    return 1;
  }
  TTable2d t;
  // The first matching line wins. Commas and blanks after the label are stripped, so
  // "INFO,T_Count: 5" gives "5".
  auto info = [&](const std::string& label, std::string& value) {
    const std::string prefix = "INFO," + label;
    for (auto it = header; it != data; ++it)
      if (it->rfind(prefix, 0) == 0) {
        std::string_view v = std::string_view(*it).substr(prefix.size());
        while (!v.empty() && (v.front() == ',' || v.front() == ' ')) v.remove_prefix(1);
        value = std::string(v);
        return true;
      }
    return false;
  };
  for (auto it = header; it != data; ++it)
    if (it->rfind("TITLE,", 0) == 0) t.Title = it->substr(6);
  std::string s;
  // The chain stops at the first missing label or unreadable number, and s is reused for each
  // numeric label.
  bool ok = info("T_Data_Channel:", s) && ParseInt(s, t.TDataChan) && info("B_Data_Channel:", s) &&
            ParseInt(s, t.BDataChan) && info("T_Math_Code:", t.Tfunction) &&
            info("B_Math_Code:", t.Bfunction) && info("T_Range_Code:", s) && ParseInt(s, t.fTRangeCode) &&
            info("B_Range_Code:", s) && ParseInt(s, t.fBRangeCode) && info("T_Count:", s) &&
            ParseInt(s, t.NTvals) && info("B_Count:", s) && ParseInt(s, t.NBVals);
  ok = ok && KnownCode(t.Tfunction) && KnownCode(t.Bfunction) && t.NTvals >= 1 && t.NTvals <= kMaxAxis &&
       t.NBVals >= 1 && t.NBVals <= kMaxAxis;
  if (!ok) {
    LastError = "Error loading table.  The [Header] section is incomplete.";
    return 1;
  }
  int32_t row = 0;
  const int32_t rows = t.NTvals * t.NBVals;
  // Starting after "[Data]" also reaches the column title line, which fails to parse below and is
  // skipped, as is any line with fewer than three numbers. Reading stops once nT × nB rows are
  // taken.
  for (auto it = data + 1; it != lines.end() && row < rows; ++it) {
    std::vector<std::string_view> f;
    std::string_view line = *it;
    for (size_t p = 0;;) {
      const size_t c = line.find(',', p);
      f.push_back(TrimBlanks(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p)));
      if (c == std::string_view::npos) break;
      p = c + 1;
    }
    double tv = 0, bv = 0, v = 0;
    if (f.size() < 3 || !ParseDouble(f[0], tv) || !ParseDouble(f[1], bv) || !ParseDouble(f[2], v)) continue;
    // The row number maps back to the grid. With nB = 3, row 4 is i = 1, j = 1.
    const int32_t i = row / t.NBVals, j = row % t.NBVals;
    // Axis values are converted into math space on every row, so a later row with the same index
    // overwrites an earlier one.
    if (!t.TMathFunction(tv, t.Tvals[i]) || !t.BMathFunction(bv, t.Bvals[j])) {
      LastError = "Error loading table.  " + t.LastError;
      return 1;
    }
    t.ErrTbl[i * kMaxAxis + j] = v;
    ++row;
  }
  // Too few rows fail and leave *this unchanged.
  if (row < rows) {
    LastError = "Error loading table.  There are not enough data items.";
    return 1;
  }
  *this = t;
  return 0;
}
