#pragma once
// What the plots show, read from a data file: plain C++, no Qt, so it is tested on its own and the
// offscreen `plot` command and the live plots read files the same way.
//
// A data file is read as it stands on disk, possibly while the option appends to it: only rows that
// end in a line end count (a row still being written is left for the next read), a cell that is
// empty is no point, and a cell with text where a number belongs is no point either and is counted,
// so the plot says how many rows it left out. Nothing here throws on a bad file: every problem is a
// message beside an empty or partial plot.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The title row and the complete rows after it, as text cells.
struct TDataTable {
  std::vector<std::string> Titles;
  std::vector<std::vector<std::string>> Rows;
};

// Reads the table of a data file's text: the title row is the first line after "[Data]" (or the first
// line of a file without that section), each later line a row. Cells are separated by commas; a cell
// that starts with '"' runs to the next '"' before a comma or the line end ("" inside is one '"'); a
// '"' elsewhere is part of the cell (titles such as AC X" (emu/Oe)). False with a message when the
// file is empty or has no title row; no rows is not an error (a file just made).
bool ParseDataTable(std::string_view text, TDataTable& table, std::string& message);
// The same for a file on disk; false with a message also when it cannot be read.
bool ReadDataTable(const std::string& path, TDataTable& table, std::string& message);

// The column of a title: the exact title first, then the same title case-blind and with runs of blanks
// read as one, then the one title whose name without its "(unit)" is `wanted` ("DC Moment" finds
// "DC Moment (emu)", "AC X'" finds "AC X'  (emu/Oe)" but not "AC X' Std. Dev. (emu/Oe)"). -1 when none.
int FindColumn(const std::vector<std::string>& titles, const std::string& wanted);

// A number as a data file writes it: '.' as the decimal point whatever the locale, blanks around it
// allowed. False for an empty cell, text, or a value that is not finite.
bool ReadNumber(std::string_view cell, double& value);

struct TPlotSeries {
  std::string Title;  // the column's own title
  std::vector<double> X, Y;
};

struct TPlotData {
  std::string XTitle;
  std::vector<TPlotSeries> Series;
  size_t Rows = 0;       // complete rows in the file
  size_t TextCells = 0;  // rows left out because a cell held text where a number belongs
  std::string Message;   // empty when everything asked for was found and read
  // The y axis title: the one series' title, or the titles joined by " / ".
  std::string YTitle() const;
  size_t Points() const;
};

// Points of the y columns against the x column. A missing column leaves its series empty (the axis
// keeps the asked title) and says so in Message.
TPlotData ExtractPlot(const TDataTable& table, const std::string& x, const std::vector<std::string>& ys);

// The plots the front end offers. Auto picks, from what the file holds: moment against field when
// the field changes over the DC points, else against temperature when that changes, else χ′ and χ″
// against frequency when there are AC points, else moment against field.
// CentringScan is a centring scan's file: the signal against position and the fitted curve.
enum class TPlotKind { Auto, MomentField, MomentTemperature, SusceptibilityFrequency, CentringScan };
const char* PlotKindName(TPlotKind kind);
TPlotData ExtractPlot(const TDataTable& table, TPlotKind kind);
// The plot of a file: kind, or the named columns when x and y are given (either may be left empty to
// keep the kind's own); Message says what went wrong when the file cannot be read.
TPlotData PlotOfFile(const std::string& path, TPlotKind kind, const std::string& x = {},
                     const std::string& y = {});
