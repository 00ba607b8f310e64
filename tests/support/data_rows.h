#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Reading what a run left behind: data-file rows, their cells, and the status lines the operator saw.

// The lines of a data or raw file after its "[Data]" marker and column-title line (blank lines dropped).
std::vector<std::string> DataFileRows(const std::string& file);
// Cell `column` of a row, numbered as in the file (the comment is column 1); "<missing>" past the end.
std::string RowCell(const std::string& row, size_t column);
// True when the status history holds a line with exactly this text.
bool StatusShown(const std::string& text);
