/*
 * Reads a data file as comma-separated text into a table of titles and rows, finds columns by
 * title with loose matching, and turns chosen columns into plot series. ReadDataTable loads the
 * bytes and ParseDataTable splits them, starting after a "[Data]" line when one exists and taking
 * the first non-blank line as titles. ExtractPlot pairs the x column with each y column row by row
 * and writes a message about missing columns, empty data or text cells. The kind overload maps
 * each plot kind to fixed titles and guesses one for Auto, and PlotOfFile joins reading and
 * extracting, letting given titles replace the kind's axes.
 */
#include "plot_data.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// One line's cells (see ParseDataTable for the quoting).
std::vector<std::string> SplitCells(std::string_view line) {
  // A cell that starts with a quote runs to a quote followed by a comma or the line end, and a
  // doubled quote inside gives one quote: "a,""b""",c gives the cells a,"b" and c. An unclosed
  // quote runs to the line end.
  std::vector<std::string> cells;
  size_t i = 0;
  while (true) {
    std::string cell;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          if (i + 1 == line.size() || line[i + 1] == ',') {
            ++i;
            break;
          }
        }
        // A lone quote not followed by a comma or the end stays in the cell: "a"b gives a"b.
        cell += line[i++];
      }
      // Anything after a closing quote up to the comma stays with the cell.
      while (i < line.size() && line[i] != ',') cell += line[i++];
    } else {
      const size_t comma = line.find(',', i);
      const size_t end = comma == std::string_view::npos ? line.size() : comma;
      cell.assign(line.substr(i, end - i));
      i = end;
    }
    cells.push_back(std::move(cell));
    if (i >= line.size()) break;
    ++i;  // the comma
    // A trailing comma gives an empty last cell: "a," gives "a" and "". An empty line gives one
    // empty cell.
    if (i == line.size()) {
      cells.emplace_back();
      break;
    }
  }
  return cells;
}

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// True for an empty string too.
bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Lower case, runs of blanks read as one, no blanks at the ends.
std::string Folded(std::string_view s) {
  // "  Magnetic   Field " gives "magnetic field".
  std::string r;
  bool blank = false;
  for (unsigned char c : s) {
    if (std::isspace(c)) {
      blank = !r.empty();
      continue;
    }
    if (blank) r += ' ';
    blank = false;
    r += static_cast<char>(std::tolower(c));
  }
  return r;
}

// Whether s, folded, is the folded text w. Walks s in place: a column search compares every title
// with several names for each plot, and a file may have hundreds of columns.
bool FoldsTo(std::string_view s, std::string_view w) {
  size_t k = 0;
  bool blank = false;
  bool any = false;
  for (unsigned char c : s) {
    if (std::isspace(c)) {
      blank = any;
      continue;
    }
    // Leading blanks never count because blank stays false until a character is seen, and trailing
    // blanks are dropped because no character follows to emit the space; "  DC  Moment " folds to
    // "dc moment".
    if (blank && (k >= w.size() || w[k++] != ' ')) return false;
    blank = false;
    any = true;
    if (k >= w.size() || w[k++] != static_cast<char>(std::tolower(c))) return false;
  }
  return k == w.size();
}

// Whether the title without a trailing "(unit)", folded, is the folded text w.
bool NameFoldsTo(std::string_view title, std::string_view w) {
  // Only a final parenthesised group is cut, found with rfind: "DC Moment (emu)" compares "DC
  // Moment " and "Position(mm)" compares "Position". A title not ending in ')' after its trailing
  // blanks is compared whole.
  size_t end = title.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(title[end - 1]))) --end;
  if (end > 0 && title[end - 1] == ')') {
    const auto open = title.rfind('(', end - 1);
    if (open != std::string_view::npos) return FoldsTo(title.substr(0, open), w);
  }
  return FoldsTo(title, w);
}

// Zero for no values or a constant x, which Auto uses to reject a plot whose x never moves.
double Spread(const std::vector<double>& v) {
  if (v.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *hi - *lo;
}

}  // namespace

bool ParseDataTable(std::string_view text, TDataTable& table, std::string& message) {
  table = TDataTable();
  message.clear();
  // Drops a UTF-8 byte-order mark so it does not stick to the first title.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (Blank(text)) {
    message = "the file is empty";
    return false;
  }
  // Complete lines only: a last line without its line end is a row still being written.
  std::vector<std::string_view> lines;
  // Splitting only at '\n' and cutting a '\r' also reads "\r\n" files.
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) break;
    lines.push_back(WithoutCr(text.substr(start, nl - start)));
    start = nl + 1;
  }
  size_t first = 0;
  const auto data =
      std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return FoldsTo(l, "[data]"); });
  if (data != lines.end())
    first = static_cast<size_t>(data - lines.begin()) + 1;
  else if (text.find("[Header]") != std::string_view::npos ||
           text.find("[header]") != std::string_view::npos) {
    message = "the file has no [Data] section yet";
    return false;
  }
  while (first < lines.size() && Blank(lines[first])) ++first;
  if (first >= lines.size()) {
    message = "the file has no column titles yet";
    return false;
  }
  table.Titles = SplitCells(lines[first]);
  // Rows may hold fewer or more cells than there are titles; ExtractPlot reads a missing cell as
  // blank.
  for (size_t i = first + 1; i < lines.size(); ++i)
    if (!Blank(lines[i])) table.Rows.push_back(SplitCells(lines[i]));
  return true;
}

bool ReadDataTable(const std::string& path, TDataTable& table, std::string& message) {
  table = TDataTable();
  // Binary mode keeps the '\r' bytes, which ParseDataTable removes itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseDataTable(text, table, message)) {
    message = path + ": " + message;
    return false;
  }
  return true;
}

// Three passes from strict to loose: exact, folded, then folded without a unit. Any match in an
// earlier pass wins, so for "dc moment" with titles {"DC Moment (emu)", "dc  moment"} the folded
// pass returns 1.
int FindColumn(const std::vector<std::string>& titles, const std::string& wanted) {
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i] == wanted) return static_cast<int>(i);
  const std::string w = Folded(wanted);
  // A blank wanted name matches nothing here, though the exact pass above can still match an
  // equally empty title.
  if (w.empty()) return -1;
  for (size_t i = 0; i < titles.size(); ++i)
    if (FoldsTo(titles[i], w)) return static_cast<int>(i);
  for (size_t i = 0; i < titles.size(); ++i)
    if (NameFoldsTo(titles[i], w)) return static_cast<int>(i);
  return -1;
}

// Trims blanks and one leading '+', which from_chars would reject, then requires the whole cell to
// parse: "1e5" and "-3.2" pass, "++1", "1 2" and "inf" fail. value is left unchanged on failure.
bool ReadNumber(std::string_view cell, double& value) {
  while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.front()))) cell.remove_prefix(1);
  while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.back()))) cell.remove_suffix(1);
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  if (cell.empty()) return false;
  double v = 0;
  const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  if (r.ec != std::errc() || r.ptr != cell.data() + cell.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string TPlotData::YTitle() const {
  std::string s;
  // Joins the series titles, e.g. "AC X'" and "AC X\"" give "AC X' / AC X\"".
  for (const auto& series : Series) s += (s.empty() ? "" : " / ") + series.Title;
  return s;
}

size_t TPlotData::Points() const {
  size_t n = 0;
  for (const auto& s : Series) n += s.X.size();
  return n;
}

// Rows counts every table row. A missing column's series is still added, empty, with the requested
// name as its title, so the axes stay labelled.
TPlotData ExtractPlot(const TDataTable& table, const std::string& x, const std::vector<std::string>& ys) {
  TPlotData plot;
  plot.Rows = table.Rows.size();
  std::vector<std::string> missing;
  const int xc = FindColumn(table.Titles, x);
  plot.XTitle = xc >= 0 ? table.Titles[static_cast<size_t>(xc)] : x;
  if (xc < 0) missing.push_back(x);
  std::vector<int> yc;
  for (const auto& y : ys) {
    const int c = FindColumn(table.Titles, y);
    plot.Series.push_back({c >= 0 ? table.Titles[static_cast<size_t>(c)] : y, {}, {}});
    yc.push_back(c);
    if (c < 0) missing.push_back(y);
  }
  auto cellText = [](const std::vector<std::string>& row, int c) -> std::string_view {
    return c >= 0 && static_cast<size_t>(c) < row.size() ? std::string_view(row[static_cast<size_t>(c)])
                                                         : std::string_view();
  };
  // With no x column no row is read.
  if (xc >= 0) {
    for (const auto& row : table.Rows) {
      bool text = false;
      double xv = 0;
      const std::string_view xs = cellText(row, xc);
      const bool hasX = ReadNumber(xs, xv);
      // A row counts once in TextCells however many of its cells hold text. A y number beside a
      // blank x is dropped without counting: {"", "2.5"} adds nothing.
      if (!hasX && !Blank(xs)) text = true;
      for (size_t s = 0; s < yc.size(); ++s) {
        if (yc[s] < 0) continue;
        double yv = 0;
        const std::string_view ycell = cellText(row, yc[s]);
        if (ReadNumber(ycell, yv)) {
          if (hasX) {
            plot.Series[s].X.push_back(xv);
            plot.Series[s].Y.push_back(yv);
          }
        } else if (!Blank(ycell)) {
          text = true;
        }
      }
      if (text) ++plot.TextCells;
    }
  }
  // Missing columns outrank an empty table, which outranks no points, and the text-cell note is
  // appended to any of them, e.g. no column "A", "B"; 2 rows have text where a number belongs and
  // is left out.
  std::string msg;
  if (!missing.empty()) {
    msg = "no column";
    for (size_t i = 0; i < missing.size(); ++i) msg += (i ? ", \"" : " \"") + missing[i] + "\"";
  } else if (plot.Rows == 0) {
    msg = "no data rows yet";
  } else if (plot.Points() == 0) {
    msg = "no rows with numbers in these columns";
  }
  if (plot.TextCells > 0) {
    if (!msg.empty()) msg += "; ";
    msg += std::to_string(plot.TextCells) + (plot.TextCells == 1 ? " row has" : " rows have") +
           " text where a number belongs and is left out";
  }
  plot.Message = msg;
  return plot;
}

const char* PlotKindName(TPlotKind kind) {
  switch (kind) {
    case TPlotKind::MomentField:
      return "Moment vs field";
    case TPlotKind::MomentTemperature:
      return "Moment vs temperature";
    case TPlotKind::CentringScan:
      return "Centring scan";
    case TPlotKind::SusceptibilityFrequency:
      return "\xCF\x87\xE2\x80\xB2 and \xCF\x87\xE2\x80\xB3 vs frequency";
    default:
      return "Automatic";
  }
}

namespace {

// The columns of each plot, by the titles the option writes.
const char* const kField = "Magnetic Field (Oe)";
const char* const kTemperature = "Temperature (K)";
const char* const kFrequency = "AC Frequency (Hz)";
const char* const kDcMoment = "DC Moment";
const char* const kChiIn = "AC X'";
const char* const kChiOut = "AC X\"";
const char* const kPosition = "Position(mm)";
const char* const kScanSignal = "M.in(emu)";
const char* const kScanFit = "Ideal(emu)";

}  // namespace

// Auto takes field, then temperature, each only with a varying x, then susceptibility with any
// points, and otherwise returns the field plot with its message.
TPlotData ExtractPlot(const TDataTable& table, TPlotKind kind) {
  switch (kind) {
    case TPlotKind::MomentField:
      return ExtractPlot(table, kField, {kDcMoment});
    case TPlotKind::MomentTemperature:
      return ExtractPlot(table, kTemperature, {kDcMoment});
    case TPlotKind::SusceptibilityFrequency:
      return ExtractPlot(table, kFrequency, {kChiIn, kChiOut});
    case TPlotKind::CentringScan:
      return ExtractPlot(table, kPosition, {kScanSignal, kScanFit});
    default:
      break;
  }
  TPlotData field = ExtractPlot(table, TPlotKind::MomentField);
  if (field.Points() > 0 && Spread(field.Series[0].X) > 0) return field;
  TPlotData temperature = ExtractPlot(table, TPlotKind::MomentTemperature);
  if (temperature.Points() > 0 && Spread(temperature.Series[0].X) > 0) return temperature;
  TPlotData chi = ExtractPlot(table, TPlotKind::SusceptibilityFrequency);
  if (chi.Points() > 0) return chi;
  return field;
}

// Given x or y titles replace the kind's axes, and an empty one keeps the kind's.
TPlotData PlotOfFile(const std::string& path, TPlotKind kind, const std::string& x, const std::string& y) {
  TDataTable table;
  std::string message;
  if (!ReadDataTable(path, table, message)) {
    // Nothing to read: the axes the plot would have, and why it is empty.
    TPlotData plot = ExtractPlot(TDataTable(), kind == TPlotKind::Auto ? TPlotKind::MomentField : kind);
    if (!x.empty()) plot.XTitle = x;
    if (!y.empty()) plot.Series = {{y, {}, {}}};
    plot.Message = message;
    return plot;
  }
  if (x.empty() && y.empty()) return ExtractPlot(table, kind);
  // The base plot supplies the y titles as found in the file: x "Temperature (K)" with kind
  // MomentField plots the found "DC Moment" column against temperature.
  const TPlotData base = ExtractPlot(table, kind);
  std::vector<std::string> ys;
  if (y.empty())
    for (const auto& s : base.Series) ys.push_back(s.Title);
  else
    ys.push_back(y);
  return ExtractPlot(table, x.empty() ? base.XTitle : x, ys);
}
