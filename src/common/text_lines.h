#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Calls fn(line) for each line of text, split at LF with a CR before it dropped, so files written
// with either line end read the same. A text ending in a line end has no empty last line, and an
// empty text has no lines. When fn returns bool, false stops the walk.
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, std::string_view>, bool>) {
      if (!fn(line)) return;
    } else {
      fn(line);
    }
    pos = end + 1;
  }
}

// The lines of text as ForEachLine splits them.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}
