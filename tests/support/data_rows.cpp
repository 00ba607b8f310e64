/*
 * Reads back what a run left: the data-file lines after the "[Data]" marker and its title line,
 * one comma cell of a row by one-based column, and whether the status history holds an exact line.
 */
#include "support/data_rows.h"

#include <sstream>

#include "files/status.h"
#include "support/temp_dir.h"

std::vector<std::string> DataFileRows(const std::string& file) {
  std::istringstream in(ReadWholeFile(file));
  std::vector<std::string> out;
  std::string line;
  bool data = false, titles = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!data) {
      // The marker line and the title line right after it are both skipped; if no marker appears,
      // the result is empty.
      data = line == "[Data]";
      continue;
    }
    if (!titles) {
      titles = true;
      continue;
    }
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string RowCell(const std::string& row, size_t column) {
  std::vector<std::string> cells;
  std::istringstream in(row);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // A row ending in a comma has an empty last cell that getline does not return.
  if (!row.empty() && row.back() == ',') cells.push_back("");
  // Columns count from 1, so column 0 gives "<missing>". For row "a,,b,", getline yields "a", ""
  // and "b", the trailing comma adds "", so column 4 is "" and column 5 is "<missing>".
  return column >= 1 && column <= cells.size() ? cells[column - 1] : std::string("<missing>");
}

bool StatusShown(const std::string& text) {
  for (const auto& r : StatusHistory())
    if (r.Text == text) return true;
  return false;
}
