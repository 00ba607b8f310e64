/*
 * Implements the sequence-line tokenizer: fRest is a view that shrinks from the front as each
 * token is taken, so tokens are views into the caller's text until a string is assigned. Number
 * and String skip leading blanks first, then take a word or a quoted text. The free helpers
 * compare prefixes and split lists.
 */
#include "seqcmd/token_reader.h"

#include "common/number_format.h"

namespace {
// Sequence files may come from systems that end lines with CR LF or separate items with tabs.
constexpr std::string_view kBlanks = " \t\r\n";
}  // namespace

void TTokenReader::SkipBlanks() {
  while (!fRest.empty() && kBlanks.find(fRest.front()) != std::string_view::npos) fRest.remove_prefix(1);
}

std::string_view TTokenReader::TakeWord() {
  const std::size_t blank = fRest.find_first_of(kBlanks);
  std::string_view word = fRest.substr(0, blank);
  // The one blank after the word is consumed too; with no blank left the rest becomes empty.
  fRest = blank == std::string_view::npos ? std::string_view() : fRest.substr(blank + 1);
  return word;
}

bool TTokenReader::Number(double& v) {
  SkipBlanks();
  if (fRest.empty()) return false;
  // The word is consumed even when it does not convert, so a failed read still advances.
  return ParseDouble(TakeWord(), v);
}

bool TTokenReader::Integer(int32_t& v) {
  double d = 0;
  if (!Number(d)) return false;
  return TruncToInt32(d, v);
}

bool TTokenReader::String(std::string& s) {
  SkipBlanks();
  if (fRest.empty()) return false;
  if (fRest.front() == '"') {
    const std::size_t close = fRest.find('"', 1);
    // Only the leading blanks have been consumed here.
    if (close == std::string_view::npos) return false;
    s.assign(fRest.substr(1, close - 1));
    // e.g. `"a b" 3` gives s = "a b" and leaves " 3".
    fRest.remove_prefix(close + 1);
    return true;
  }
  s.assign(TakeWord());
  return true;
}

bool TTokenReader::PeekString(std::string& s) const {
  // The copy holds its own view of the same text, so this reader's position is unchanged.
  TTokenReader copy(*this);
  return copy.String(s);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    // Both sides are folded to ASCII upper case, so "auto" matches "AUTO".
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::vector<std::string_view> SplitItems(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> items;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separators.find(text[i]) != std::string_view::npos) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && separators.find(text[j]) == std::string_view::npos) ++j;
    items.push_back(text.substr(i, j - i));
    i = j;
  }
  return items;
}
