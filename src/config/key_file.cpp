/*
 * Reads and writes the key files. LoadKeyFile reads the whole file, and LoadKeyText splits it into
 * trimmed, section-prefixed entries, each marked unread. The Read*Key functions find an entry
 * case-blind, clear its mark and parse its value, so that ReportUnusedKeys can later name whatever
 * was never read. WriteKeyToFile edits one line through SetKeyLine and replaces the file by
 * backup, temporary file and rename, calling an optional step hook after each stage.
 */
#include "config/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "common/message_box.h"
#include "common/text_lines.h"
#include "config/install_folders.h"
#include "files/status.h"

namespace fs = std::filesystem;

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII a-z are folded (32 is the distance to A-Z); bytes of 0x80 and above must match
    // exactly, so the result does not depend on the locale.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string TextForMessage(std::string_view s, size_t maxLength) {
  const bool cut = s.size() > maxLength;
  // The cut is made on bytes before decoding, so a multi-byte character split at the limit turns
  // into '?' marks.
  if (cut) s = s.substr(0, maxLength);
  std::string r;
  r.reserve(s.size() + 3);
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      r.push_back((c < 0x20 && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c));
      ++i;
      continue;
    }
    // A well-formed multi-byte UTF-8 sequence is kept; anything else becomes '?'.
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 are excluded because they only start overlong forms; "\xC3\xA9"
    // gives cp 0xE9 and is kept.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    }
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong three- and four-byte forms, UTF-16 surrogates and values past 0x10FFFF are rejected
    // even when the byte pattern is right.
    if (ok && ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (ok) {
      r.append(s.substr(i, n));
      i += n;
    } else {
      r.push_back('?');
      // Only the bad byte is replaced and the scan moves on by one, so each stray continuation
      // byte becomes its own '?'.
      ++i;
    }
  }
  // The ellipsis comes after the cut, so the result can be three bytes longer than maxLength.
  if (cut) r += "...";
  return r;
}

TKeyEntry* TKeyList::Find(std::string_view key) {
  for (auto& e : Entries)
    if (EqualsCaseBlind(e.Key, key)) return &e;
  return nullptr;
}

namespace {

std::string_view StripBom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool ReadWholeText(const fs::path& fileName, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // bad() catches a read error during the copy; binary mode keeps CR bytes for the line splitter.
  if (in.bad()) return false;
  out = std::move(ss).str();
  return true;
}

bool ParseInt32(std::string_view s, int32_t& out) {
  // One leading '+' is dropped because from_chars rejects it, and "++5" is refused; "+42" gives
  // 42, "12x" fails the end check, "3000000000" fails as out of range.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  int32_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

bool ParseFloat(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  // Only digits, one sign, '.', and an exponent: no "inf", "nan" or hexadecimal forms.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The key of a raw settings line (trimmed text before '=', comments ignored), or nothing.
bool RawLineKey(std::string_view line, std::string_view& key) {
  const size_t semi = line.find(';');
  // The comment is cut before looking for '=', so an '=' inside a comment never makes a key, as in
  // loading.
  if (semi != std::string_view::npos) line = line.substr(0, semi);
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  return true;
}

}  // namespace

int32_t LoadKeyText(std::string_view text, const std::string& displayName, TKeyList& list) {
  list.Clear();
  int32_t result = kKeyFileGood;
  std::string section;
  ForEachLine(StripBom(text), [&](std::string_view raw) {
    std::string_view line = raw;
    const size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    line = TrimBlanks(line);
    if (line.empty()) return;
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    const size_t eq = line.find('=');
    // "[LIMITS]" (open 0, close 7, no '=') is a header; "[]" fails close >= open + 2; "A=[x]" has
    // '=' before '[' and is an entry; "[ ]" sets an empty section, so later keys get no prefix.
    if (open != std::string_view::npos && close != std::string_view::npos && close >= open + 2 &&
        (eq == std::string_view::npos || eq > open)) {
      section = std::string(TrimBlanks(line.substr(open + 1, close - open - 1)));
      return;
    }
    // The invalid line is skipped and loading goes on, so the result is 3 while the list still
    // holds every valid entry.
    if (eq == std::string_view::npos) {
      const std::string msg = displayName + " Invalid line: " + TextForMessage(raw);
      ShowStatus(1, msg);
      OptionMessageBox(msg, kMsgError, 0);
      result = kKeyFileInvalidLine;
      return;
    }
    TKeyEntry e;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (value.size() > kMaxKeyValueLength) value = value.substr(0, kMaxKeyValueLength);
    // Every duplicate is stored; only the first is found, so the others stay unread for
    // ReportUnusedKeys.
    e.Key = section.empty() ? std::string(key) : section + ":" + std::string(key);
    e.Value = std::string(value);
    list.Entries.push_back(std::move(e));
  });
  return result;
}

int32_t LoadKeyFile(const fs::path& fileName, TKeyList& list) {
  // Clearing first means a failed load leaves an empty list, never a previous file's entries.
  list.Clear();
  if (fileName.empty()) return kKeyFileNoName;
  std::string text;
  if (!ReadWholeText(fileName, text)) return kKeyFileMissing;
  return LoadKeyText(text, fileName.filename().string(), list);
}

int32_t ReadIntKey(TKeyList& list, std::string_view key, int32_t def) {
  TKeyEntry* e = list.Find(key);
  if (e == nullptr) return def;
  // The mark is cleared even when the value is empty or unparsable, so such a key is not reported
  // as unused.
  e->Unread = false;
  int32_t v = def;
  return !e->Value.empty() && ParseInt32(e->Value, v) ? v : def;
}

double ReadFloatKey(TKeyList& list, std::string_view key, double def) {
  TKeyEntry* e = list.Find(key);
  if (e == nullptr) return def;
  e->Unread = false;
  double v = def;
  return !e->Value.empty() && ParseFloat(e->Value, v) ? v : def;
}

std::string ReadStringKey(TKeyList& list, std::string_view key, const std::string& def) {
  TKeyEntry* e = list.Find(key);
  if (e == nullptr) return def;
  e->Unread = false;
  return e->Value.empty() ? def : e->Value;
}

int32_t ReportUnusedKeys(const fs::path& fileName, TKeyList& list) {
  const std::string name = fileName.filename().string();
  int32_t n = 0;
  for (auto& e : list.Entries) {
    if (!e.Unread) continue;
    // With the marks cleared, a second call on the same list reports nothing.
    e.Unread = false;
    ++n;
    ShowStatus(1, name + " Misspelled or duplicate key in line: " + TextForMessage(e.Text()));
  }
  if (n > 0) OptionMessageBox(name + " has " + std::to_string(n) + " errors.", kMsgWarning, 0);
  return n;
}

size_t SetKeyLine(std::vector<std::string>& lines, std::string_view key, const std::string& value) {
  // Sections are not considered: the trimmed key is compared with each line's own key text,
  // whatever section the line stands in.
  const std::string_view want = TrimBlanks(key);
  std::string line = std::string(want) + "=" + value;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view k;
    if (RawLineKey(lines[i], k) && EqualsCaseBlind(k, want)) {
      lines[i] = std::move(line);
      return i;
    }
  }
  lines.push_back(std::move(line));
  return lines.size() - 1;
}

namespace {

std::mutex gHookLock;
std::function<void(const std::string&)> gStepHook;

// The hook is copied under the lock and called outside it, so a hook may call SetWriteKeyStepHook
// without blocking on the non-recursive gHookLock.
void Step(const std::string& name) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lk(gHookLock);
    hook = gStepHook;
  }
  if (hook) hook(name);
}

// Writes the whole text to `p` and forces it to disk; false on any short write or error.
bool WriteDurably(const fs::path& p, const std::string& text) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
    // spin.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // fsync runs before close so the data is on disk before the caller renames the file; close is
  // still attempted when fsync fails.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

void SyncFolder(const fs::path& folder) {
  // Syncing the folder makes the rename itself durable; a failure is ignored because the file has
  // already been replaced.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SetWriteKeyStepHook(std::function<void(const std::string& step)> hook) {
  std::lock_guard lk(gHookLock);
  gStepHook = std::move(hook);
}

int32_t WriteKeyToFile(const fs::path& fileName, const std::string& key, const std::string& value) {
  if (fileName.empty()) return kWriteKeyNoFile;
  std::error_code ec;
  const bool exists = fs::exists(fileName, ec);
  std::vector<std::string> lines;
  bool crlf = true;  // a new file gets CR LF line ends; an existing one keeps its own
  if (exists) {
    std::string text;
    if (!ReadWholeText(fileName, text)) return kWriteKeyUnreadable;
    const size_t nl = text.find('\n');
    // The first line end decides: "A=1\r\nB=2" keeps CR LF, "A=1\nB=2" gets LF, and text without
    // any '\n' gets CR LF.
    crlf = nl == std::string::npos || (nl > 0 && text[nl - 1] == '\r');
    lines = SplitLines(text);
  }
  SetKeyLine(lines, key, value);
  std::string out;
  for (const auto& l : lines) out += l + (crlf ? "\r\n" : "\n");

  fs::path bak = fileName;
  bak += ".bak";
  fs::path tmp = fileName;
  tmp += ".tmp";
  if (exists) {
    // The previous file becomes the .bak copy while it stays in place under its own name.
    fs::remove(bak, ec);
    // The link shares the old data without copying; the later rename only swaps the directory
    // entry, so the .bak keeps the old contents.
    fs::create_hard_link(fileName, bak, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(fileName, bak, fs::copy_options::overwrite_existing, ec);
      if (ec) return kWriteKeyBackup;
    }
    Step("backup");
  }
  if (!WriteDurably(tmp, out)) {
    fs::remove(tmp, ec);
    return kWriteKeyTemp;
  }
  Step("temp");
  // On POSIX the rename replaces the target in one step, so readers see either the old file or the
  // new one.
  fs::rename(tmp, fileName, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return kWriteKeyReplace;
  }
  SyncFolder(fileName.parent_path());
  Step("replaced");
  return kWriteKeyGood;
}

int32_t WriteSettingsKey(const std::string& key, const std::string& value) {
  return WriteKeyToFile(gPaths.SettingsFileName, key, value);
}
