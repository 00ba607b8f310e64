#include "seqcmd/token_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One script step: read a token of a kind, expect success or not, and the value.
struct TStep {
  char kind;  // 'n' number, 'i' integer, 's' string
  bool ok;
  std::string value;  // number as text for 'n'/'i', the token for 's'
};

struct TReaderCase {
  const char* text;
  std::vector<TStep> steps;
  const char* rest;  // what is left afterwards
};

TEST(TokenReaderTest, ReadsTokensFromTheFront) {
  const TReaderCase cases[] = {
      // Blanks before a token are dropped; the blank after it is consumed.
      {"  3.7 x", {{'i', true, "3"}, {'n', false, ""}}, ""},
      {"  3.7 x", {{'i', true, "3"}, {'s', true, "x"}}, ""},
      {"1 2.5 -3", {{'i', true, "1"}, {'n', true, "2.5"}, {'i', true, "-3"}}, ""},
      // Tabs and line ends separate like blanks; inside quotes they are kept.
      {"1\t2\r\n", {{'i', true, "1"}, {'i', true, "2"}, {'n', false, ""}}, ""},
      {"\"a\tb\"\r\n", {{'s', true, "a\tb"}, {'s', false, ""}}, ""},
      {"", {{'n', false, ""}, {'s', false, ""}}, ""},
      {"   ", {{'n', false, ""}}, ""},
      // A token that does not convert is taken all the same.
      {"abc 5", {{'n', false, ""}, {'n', true, "5"}}, ""},
      {"nan 1", {{'n', false, ""}}, "1"},
      {"1e999 1", {{'n', false, ""}}, "1"},
      {"--3 1", {{'i', false, ""}}, "1"},
      {"3000000000 1", {{'i', false, ""}}, "1"},
      {"3000000000 1", {{'n', true, "3e+09"}}, "1"},
      // Quoted strings keep their blanks; both quotes are consumed.
      {"\"two words\" next", {{'s', true, "two words"}, {'s', true, "next"}}, ""},
      {"  \"\" 4", {{'s', true, ""}, {'i', true, "4"}}, ""},
      {"\"A/C,1,10,10,0\"\"Q/M,0,\"", {{'s', true, "A/C,1,10,10,0"}, {'s', true, "Q/M,0,"}}, ""},
      // Without a closing quote there is no token, and the text stays.
      {"\"unbalanced 1 2", {{'s', false, ""}}, "\"unbalanced 1 2"},
      // Without an opening quote a string runs to the next blank, quotes and all.
      {"ab\"c d", {{'s', true, "ab\"c"}}, "d"},
      // A number runs to the blank, so a quote glued to it spoils it.
      {"5\"x\"", {{'n', false, ""}}, ""},
  };
  for (const auto& c : cases) {
    TTokenReader r(c.text);
    for (const auto& st : c.steps) {
      if (st.kind == 's') {
        std::string s = "untouched";
        ASSERT_EQ(r.String(s), st.ok) << c.text;
        if (st.ok) {
          EXPECT_EQ(s, st.value) << c.text;
        }
      } else if (st.kind == 'i') {
        int32_t v = -77;
        ASSERT_EQ(r.Integer(v), st.ok) << c.text;
        EXPECT_EQ(v, st.ok ? std::stoi(st.value) : -77) << c.text;
      } else {
        double v = -77;
        ASSERT_EQ(r.Number(v), st.ok) << c.text;
        EXPECT_EQ(v, st.ok ? std::stod(st.value) : -77) << c.text;
      }
    }
    EXPECT_EQ(r.Rest(), c.rest) << c.text;
  }
}

TEST(TokenReaderTest, PeekLeavesTheTextAndItemsSplitAtCommasAndBlanks) {
  TTokenReader r("\"DR,12.5\" 1");
  std::string s;
  ASSERT_TRUE(r.PeekString(s));
  EXPECT_EQ(s, "DR,12.5");
  EXPECT_EQ(r.Rest(), "\"DR,12.5\" 1");

  const std::vector<std::string_view> items = SplitItems("A/C, 1,,10 ,0", ", ");
  EXPECT_EQ(items, (std::vector<std::string_view>{"A/C", "1", "10", "0"}));
  EXPECT_TRUE(SplitItems("", ", ").empty());
  EXPECT_TRUE(StartsWithNoCase("amp 5", "AMP"));
  EXPECT_FALSE(StartsWithNoCase("am", "AMP"));
}

}  // namespace
