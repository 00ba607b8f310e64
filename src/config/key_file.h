#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Key files: the settings file and the coil, motor and oven configuration files share one syntax.
//
//   ; a comment (everything from the first ';' on is dropped)
//   KEY = value            blanks round key and value are trimmed; the value keeps at most 9999 chars
//   [LIMITS]               a section header: later keys are looked up as "LIMITS:KEY"
//
// A line that is neither empty, a header nor holds '=' is invalid: it is reported and skipped. A line
// is a section header when it holds '[' and, at least two characters further on, ']' -- unless an '='
// comes before the '[' (then it is an entry whose value merely contains brackets). Line ends may be CR LF
// or LF; a leading UTF-8 byte-order mark is ignored. Keys are compared case-blind (ASCII), the first
// entry of a key wins, and every entry carries a not-yet-read mark that reading clears, so that
// ReportUnusedKeys can name misspelled keys and second lines for the same key.

struct TKeyEntry {
  std::string Key;    // "KEY" or "SECTION:KEY", as written (case kept)
  std::string Value;  // trimmed, at most kMaxKeyValueLength characters
  bool Unread = true;
  // The entry as reported: Key + "=" + Value.
  std::string Text() const { return Key + "=" + Value; }
};

struct TKeyList {
  std::vector<TKeyEntry> Entries;
  bool Empty() const { return Entries.empty(); }
  void Clear() { Entries.clear(); }
  // The first entry whose key equals `key` case-blind, or null.
  TKeyEntry* Find(std::string_view key);
};

inline constexpr size_t kMaxKeyValueLength = 9999;

// Results of LoadKeyFile.
enum : int32_t { kKeyFileGood = 0, kKeyFileNoName = 1, kKeyFileMissing = 2, kKeyFileInvalidLine = 3 };

// Clears `list` and loads the file into it. 1: empty file name; 2: the file is missing or cannot be
// read; 3: at least one invalid line (each shown with ShowStatus level 1 and an Error box); 0: good.
int32_t LoadKeyFile(const std::filesystem::path& fileName, TKeyList& list);

// The parser behind LoadKeyFile, on text already in memory. `displayName` is the file name (without
// folder) used in messages. Returns 0 or 3 as LoadKeyFile.
int32_t LoadKeyText(std::string_view text, const std::string& displayName, TKeyList& list);

// Each returns `def` unless the list holds the key; then the key's mark is cleared and, when its value
// is not empty and parses, the value is returned. Numbers use '.' as decimal point whatever the locale;
// whole numbers are decimal with an optional sign and must fit 32 bits. An unparsable value silently
// keeps the default.
int32_t ReadIntKey(TKeyList& list, std::string_view key, int32_t def);
double ReadFloatKey(TKeyList& list, std::string_view key, double def);
std::string ReadStringKey(TKeyList& list, std::string_view key, const std::string& def);

// Reports each entry still marked (status level 1, "<file> Misspelled or duplicate key in line: <entry>")
// and clears its mark; when there were any, one Warning box "<file> has <n> errors.". Returns n.
int32_t ReportUnusedKeys(const std::filesystem::path& fileName, TKeyList& list);

// Results of WriteSettingsKey.
enum : int32_t {
  kWriteKeyGood = 0,
  kWriteKeyNoFile = 1,      // the settings file name is not known; nothing written
  kWriteKeyUnreadable = 2,  // the file exists but cannot be read; left untouched
  kWriteKeyBackup = 3,      // the .bak copy could not be made; file left untouched
  kWriteKeyTemp = 4,        // the .tmp file could not be written in full; file left untouched
  kWriteKeyReplace = 5      // the .tmp file could not be renamed over the settings file
};

// Sets one key of the settings file (gPaths.SettingsFileName) to `value`: the first line whose key
// (trimmed text before '=', ignoring comments) equals `key` case-blind is replaced by key + "=" +
// value; without such a line the line is appended. Every other line is kept as it was.
//
// The file is never missing or half written, even if the process dies midway: the previous file is
// kept as "<name>.bak" (a hard link, or a copy where links are not possible) while the settings file
// stays in place; the new text goes to "<name>.tmp", which is flushed to disk and then renamed over
// the settings file in one step. Returns 0 on success, else one of the codes above.
int32_t WriteSettingsKey(const std::string& key, const std::string& value);

// The same on an explicit file name (WriteSettingsKey uses it with the settings file).
int32_t WriteKeyToFile(const std::filesystem::path& fileName, const std::string& key,
                       const std::string& value);

// Tests watch the steps of WriteKeyToFile through this hook: it is called after the .bak copy is made
// ("backup"), after the .tmp file is complete on disk ("temp") and after the rename ("replaced"). An
// empty function removes it.
void SetWriteKeyStepHook(std::function<void(const std::string& step)> hook);

// The line edit of WriteSettingsKey: replaces the first line for `key` or appends one. Exposed for tests
// and fuzzing. Returns the index of the line written.
size_t SetKeyLine(std::vector<std::string>& lines, std::string_view key, const std::string& value);

// Case-blind (ASCII) equality and upper-casing, independent of the locale.
bool EqualsCaseBlind(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view s);
// Trims every character up to and including the blank (control characters too).
std::string_view TrimBlanks(std::string_view s);

// A text taken from a file, made safe for a message and the log: invalid UTF-8 and control characters
// become '?', and a text longer than `maxLength` bytes is cut and ends in "...".
std::string TextForMessage(std::string_view s, size_t maxLength = 256);
