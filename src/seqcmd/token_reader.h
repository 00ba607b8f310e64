#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the parameters of a sequence line one token at a time from the front of the remaining text.
// Blanks separate tokens: ' ', and also tab, CR and LF, so that a line read from a file written with
// other line ends or tabs reads the same. Inside double quotes every character belongs to the token. A token
// that does not convert is still taken from the text; the caller then ends its parse.
class TTokenReader {
 public:
  explicit TTokenReader(std::string_view text) : fRest(text) {}

  // Number: the text up to the next blank (which is consumed) or the end, read with the strict decimal
  // grammar. False when the text is empty or the token does not convert.
  bool Number(double& v);
  // Integer: a number token truncated toward zero; a value outside the int32 range does not convert.
  bool Integer(int32_t& v);
  // String: a token in double quotes (both quotes consumed; false without a closing quote, which leaves
  // the text as it was) or, without an opening quote, the text up to the next blank.
  bool String(std::string& s);
  // The next string token without taking it.
  bool PeekString(std::string& s) const;

  std::string_view Rest() const { return fRest; }

 private:
  void SkipBlanks();
  std::string_view TakeWord();

  std::string_view fRest;
};

// Case-insensitive (ASCII) test of a prefix.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Splits at any of `separators`, dropping empty items (so ", " between items counts once).
std::vector<std::string_view> SplitItems(std::string_view text, std::string_view separators);
