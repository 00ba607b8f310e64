/*
 * Tests the line splitter. SplitLines breaks text at LF or CRLF, adds no empty line after a final
 * line end, and keeps a lone CR as text. ForEachLine passes each line to a callback and stops
 * after the first line for which the callback returns false.
 */
#include "common/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextLines, SplitsAtEitherLineEndWithoutAnEmptyLastLine) {
  struct Case {
    const char* Text;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},  // a lone CR inside a line is text
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.Text), c.Lines) << '"' << c.Text << '"';
}

TEST(TextLines, ACallbackReturningFalseStopsTheWalk) {
  std::vector<std::string> seen;
  ForEachLine("keep\r\nstop\nnever\n", [&](std::string_view l) {
    seen.emplace_back(l);
    return l != "stop";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"keep", "stop"}));
}

}  // namespace
