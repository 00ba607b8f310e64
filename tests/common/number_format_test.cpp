/*
 * Tests the text form of numbers. FormatG writes the general form, with 15 significant digits by
 * default, and switches to an E exponent below 0.00001 and from 1E15 up. FormatFixed writes a set
 * number of decimals. Format is a printf-like formatter over typed arguments, ParseDouble accepts
 * only a strict decimal grammar, and TruncToInt32 converts only within int32 range. The last test
 * checks that text written by FormatG parses back to a value that is written the same way.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TGCase {
  double v;
  const char* text;
};

TEST(FormatGTest, GeneralFormWithFifteenDigits) {
  // 0.1 + 0.2 is 0.30000000000000004 as a double, which rounds to 0.3 at 15 digits; -0.0 is
  // written without its sign.
  const TGCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-5000, "-5000"},
      {4000, "4000"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {5000.0 / 12, "416.666666666667"},
      {123456.789, "123456.789"},
      // The exponent boundary at the small end: 0.00001 is written plain, anything below not.
      {0.00001, "0.00001"},
      {0.0000099999, "9.9999E-6"},
      {0.000001, "1E-6"},
      {-2.5e-7, "-2.5E-7"},
      // Rounding to 15 digits happens before the boundary is decided.
      {0.000009999999999999999, "0.00001"},
      // The large end: 15 integer digits plain, 16 in exponent form.
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1e16, "1E16"},
      {999999999999999.9, "1E15"},
      {1.5e20, "1.5E20"},
      {-123456789012345678.0, "-1.23456789012346E17"},
      {1.00000000000000044, "1"},
      // 15 digits of the largest double would read back as out of range: all 17 are written.
      {1.7976931348623157e308, "1.7976931348623157E308"},
      {1.5e308, "1.5E308"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatG(c.v), c.text) << "value " << c.v;
}

TEST(FormatGTest, OtherSignificantDigits) {
  EXPECT_EQ(FormatG(3.14159265, 5), "3.1416");
  EXPECT_EQ(FormatG(123456, 5), "1.2346E5");
  // At five digits 99999.5 rounds to 100000, which has six integer digits and so takes exponent
  // form.
  EXPECT_EQ(FormatG(99999.5, 5), "1E5");
  EXPECT_EQ(FormatG(0.5, 5), "0.5");
  EXPECT_EQ(FormatG(1.7, 1), "2");
  EXPECT_EQ(FormatG(1.7, 0), "2");  // clamped to one digit
}

TEST(FormatFixedTest, Decimals) {
  EXPECT_EQ(FormatFixed(1.23456, 3), "1.235");
  EXPECT_EQ(FormatFixed(2, 0), "2");
  EXPECT_EQ(FormatFixed(-1.5, 1), "-1.5");
  // -0.0001 rounds to zero at three decimals and loses its minus sign.
  EXPECT_EQ(FormatFixed(-0.0001, 3), "0.000");
  EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
  EXPECT_EQ(FormatFixed(std::nan(""), 2), "NAN");
}

struct TFmtCase {
  std::string got;
  const char* want;
};

TEST(FormatTest, Conversions) {
  // Arguments are converted to the conversion's type: a double for %d is truncated toward zero, -1
  // for %x or %u shows as its 32-bit unsigned value, and %s writes numbers in general form. In
  // "%3.1g", 1.7 rounds to "2" and is padded to width 3.
  const TFmtCase cases[] = {
      {Format("%d", 5), "5"},
      {Format("%d", -17), "-17"},
      {Format("%d", 3.9), "3"},
      {Format("%d", -3.9), "-3"},
      {Format("QMap %.2d", 1), "QMap 01"},
      {Format("QMap %.2d", 16), "QMap 16"},
      {Format("[%3.1g to %g K]", 1.7, 400.0), "[  2 to 400 K]"},
      {Format("code %.4x", 255), "code 00ff"},
      {Format("%X", 48879), "BEEF"},
      {Format("%x", -1), "ffffffff"},
      {Format("%u", -1), "4294967295"},
      {Format("%u", 7u), "7"},
      {Format("%.3f", 1.0), "1.000"},
      {Format("%5.1f|", 3.14159), "  3.1|"},
      {Format("%-5.1f|", 3.14159), "3.1  |"},
      {Format("%05d", -42), "-0042"},
      {Format("%-4d|", 7), "7   |"},
      {Format("%+d", 7), "+7"},
      {Format("%e", 1.5e20), "1.500000E+20"},
      {Format("%.2e", -0.00012), "-1.20E-04"},
      {Format("%.4g and %.6g Hz", 0.123456, 10000.0), "0.1235 and 10000 Hz"},
      {Format("%g", 0.000001), "1E-6"},
      {Format("%s=%g", "x", 2.5), "x=2.5"},
      {Format("%s", std::string("text")), "text"},
      {Format("%s|%s", 3, 2.5), "3|2.5"},
      {Format("%.3s", "abcdef"), "abc"},
      {Format("%6s|", "ab"), "    ab|"},
      {Format("100%%"), "100%"},
      {Format("%q %d", 1), "%q 1"},  // unknown conversion copied, argument kept for the next
      {Format("%d %d", 1), "1 %d"},  // no argument left
      {Format("%d", 1, 2, 3), "1"},  // surplus ignored
      {Format("tail %"), "tail %"},
      {Format("%.2"), "%.2"},
      {Format("%s", "a %d %s %n b"), "a %d %s %n b"},  // user text is never a format
      {Format("%d", true), "1"},
      {Format("%d", std::nan("")), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ParseDoubleTest, AcceptsTheDecimalGrammar) {
  // Leading zeros, a bare leading or trailing point and a signed exponent are all accepted.
  const std::pair<const char*, double> cases[] = {
      {"0", 0},           {"3.7", 3.7},  {"-3.7", -3.7},   {"+2", 2},          {".5", 0.5},
      {"5.", 5},          {"1e5", 1e5},  {"1E-6", 1e-6},   {"-2.5e+3", -2500}, {"4000", 4000},
      {"1.5E20", 1.5e20}, {"00012", 12}, {"1e308", 1e308},
  };
  for (const auto& [text, want] : cases) {
    double v = -1;
    EXPECT_TRUE(ParseDouble(text, v)) << text;
    EXPECT_EQ(v, want) << text;
  }
}

TEST(ParseDoubleTest, RejectsEverythingElseAndKeepsTheValue) {
  // Refused: surrounding whitespace, doubled or bare signs, hex, NaN or infinity words, a comma as
  // the decimal mark, trailing text, quotes, and exponents that overflow or underflow.
  const char* cases[] = {"",         " ",      " 1",     "1 ",    "nan",  "NAN",   "inf", "-inf",
                         "infinity", "0x10",   "0x1p3",  "--3",   "+-3",  "-+3",   "++3", "-",
                         "+",        ".",      "e5",     "1e",    "1e+",  "1.2.3", "1,5", "3x",
                         "1e999",    "-1e999", "1e-999", "12abc", "\"1\""};
  for (const char* text : cases) {
    double v = 42;
    EXPECT_FALSE(ParseDouble(text, v)) << '"' << text << '"';
    // A refused text leaves the output untouched.
    EXPECT_EQ(v, 42) << text;
  }
}

TEST(TruncToInt32Test, TruncatesTowardZeroWithinRange) {
  // Fractions are cut toward zero, so values just beyond each limit still fit: 2147483647.9 gives
  // INT32_MAX and -2147483648.9 gives INT32_MIN.
  const std::pair<double, int32_t> ok[] = {{3.7, 3},
                                           {-3.7, -3},
                                           {0.999, 0},
                                           {2147483647.0, 2147483647},
                                           {2147483647.9, 2147483647},
                                           {-2147483648.0, std::numeric_limits<int32_t>::min()},
                                           {-2147483648.9, std::numeric_limits<int32_t>::min()}};
  for (const auto& [v, want] : ok) {
    int32_t out = 0;
    EXPECT_TRUE(TruncToInt32(v, out)) << v;
    EXPECT_EQ(out, want) << v;
  }
  // Anything that truncates outside int32, as well as NaN and infinity, is refused without
  // touching out.
  const double bad[] = {2147483648.0, -2147483649.0, 1e300, std::nan(""),
                        std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    int32_t out = 5;
    EXPECT_FALSE(TruncToInt32(v, out)) << v;
    EXPECT_EQ(out, 5);
  }
}

TEST(NumberFormTest, WrittenValuesReadBackExactlyAtFifteenDigits) {
  const double values[] = {0.1, 1.0 / 3, 416.666666666667, -5000, 1e-6, 1.5e20, 123456789012345.0, 0.00001};
  for (double v : values) {
    double back = 0;
    ASSERT_TRUE(ParseDouble(FormatG(v), back)) << FormatG(v);
    EXPECT_EQ(FormatG(back), FormatG(v));
    // The relative tolerance of 1e-14 is looser than 15 digits; for 1/3, the text
    // 0.333333333333333 is off by about 3e-16.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

}  // namespace
