/*
 * Stores registry-style values in one text file per hive, as sections "[Key\Path]" followed by
 * "name=dword:<decimal>" or "name=sz:<text>" lines with %XX escapes. Every public call takes the
 * same mutex and parses the whole file. It then answers from the parsed store, or edits it and
 * rewrites the file through a temporary file renamed over the original. Key paths and value names
 * match without regard to ASCII case, and the spelling first written is kept. Paths pass through
 * CleanKey first, so forward slashes, backslashes and repeated separators all name the same key.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/process_info.h"

namespace reg {
namespace {

enum class TType { Dword, Sz };

struct TValue {
  std::string Name;  // as first written
  TType Type = TType::Sz;
  // Meaningful only when Type is Dword; Text is used only for Sz.
  int32_t Int = 0;
  std::string Text;
};

struct TKey {
  std::string Path;  // as first written
  std::vector<TValue> Values;
};

using TStore = std::vector<TKey>;

std::mutex gRegistryLock;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal length, and equal after ASCII lower-casing; all other bytes compare exactly.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "A\\B/C\\" -> "A\B\C": one separator between non-empty parts.
std::string CleanKey(const std::string& key) {
  std::string out, part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!out.empty()) out += '\\';
    out += part;
    part.clear();
  };
  for (char c : key) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' followed by two hex digits becomes that byte; any other '%' is kept literally, so "100%"
// stays "100%" while "%25" gives "%".
std::string Decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Writes control characters, '%' and the characters in `extra` as %XX; with `edges`, also a space
// at either end (names are trimmed when read).
std::string Encode(const std::string& s, std::string_view extra, bool edges) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    // A space counts as an edge only when it is the first or the last byte; inner spaces stay
    // literal.
    const bool edgeSpace = edges && s[i] == ' ' && (i == 0 || i + 1 == s.size());
    if (u < 0x20 || u == 0x7F || s[i] == '%' || extra.find(s[i]) != std::string_view::npos || edgeSpace) {
      out += '%';
      // Writes the high nibble, then the low one, in upper-case hex: '%' becomes "%25".
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int32_t> ParseDword(std::string_view s) {
  s = Trim(s);
  // Hex form: "0x" and one to eight digits, read unsigned and reinterpreted, so "0xFFFFFFFF" gives
  // -1. A bare "0x" is too short for this branch and then fails the decimal parse at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    if (s.size() > 8) return std::nullopt;
    uint32_t u = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 16);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return static_cast<int32_t>(u);
  }
  // Decimal form: an optional '+' or '-', digits filling the rest, and a value within int32; "12a"
  // and "3000000000" are both refused.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Linear, case-blind search. Parse, Store and CreateKey never add a second section for a path
// already present, so the first match is the only one.
TKey* FindKey(TStore& store, const std::string& cleanKey) {
  for (auto& k : store)
    if (SameText(k.Path, cleanKey)) return &k;
  return nullptr;
}

TValue* FindValue(TKey& key, const std::string& name) {
  for (auto& v : key.Values)
    if (SameText(v.Name, name)) return &v;
  return nullptr;
}

TStore Parse(const std::string& text) {
  TStore store;
  TKey* current = nullptr;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = Trim(raw);
    // Strips a carriage return, so files with CRLF line endings read the same.
    if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
    // Blank lines and lines starting with ';' or '#' are skipped.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any header, even a malformed one, ends the current section; values under a malformed or
      // empty header are dropped until the next valid header.
      current = nullptr;
      if (line.back() != ']') continue;
      const std::string key = CleanKey(Decode(line.substr(1, line.size() - 2)));
      if (key.empty()) continue;
      // A key seen twice is merged into its first section.
      current = FindKey(store, key);
      if (current == nullptr) current = &store.emplace_back(TKey{key, {}});
      continue;
    }
    if (current == nullptr) continue;
    // Values: the raw line, so the spaces at the end of a text survive.
    std::string_view full = raw;
    if (!full.empty() && full.back() == '\r') full.remove_suffix(1);
    const size_t eq = full.find('=');
    if (eq == std::string_view::npos) continue;
    // The name is trimmed before decoding, so only edge spaces escaped as %20 survive.
    const std::string name = Decode(Trim(full.substr(0, eq)));
    if (name.empty()) continue;
    std::string_view rest = full.substr(eq + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    TValue value;
    value.Name = name;
    // Lines with an unknown type prefix or an unreadable dword are dropped.
    if (rest.substr(0, 6) == "dword:") {
      auto n = ParseDword(rest.substr(6));
      if (!n) continue;
      value.Type = TType::Dword;
      value.Int = *n;
    } else if (rest.substr(0, 3) == "sz:") {
      value.Type = TType::Sz;
      value.Text = Decode(rest.substr(3));
    } else {
      continue;
    }
    // A repeated name overwrites the earlier value but keeps the earlier spelling.
    if (TValue* old = FindValue(*current, name)) {
      value.Name = old->Name;
      *old = std::move(value);
    } else {
      current->Values.push_back(std::move(value));
    }
  }
  return store;
}

std::string Serialize(const TStore& store) {
  std::string out;
  for (const auto& k : store) {
    // A blank line separates sections.
    if (!out.empty()) out += '\n';
    out += '[' + Encode(k.Path, "", false) + "]\n";
    for (const auto& v : k.Values) {
      // '=', ';', '#' and '[' are escaped in names, so a name cannot end early at '=' or read back
      // as a comment or a header.
      out += Encode(v.Name, "=;#[", true) + '=';
      if (v.Type == TType::Dword) {
        // Written in decimal; a negative value carries a '-', which ParseDword reads back.
        out += "dword:" + std::to_string(v.Int);
      } else {
        out += "sz:" + Encode(v.Text, "", false);
      }
      out += '\n';
    }
  }
  return out;
}

TStore Load(THive hive) {
  std::ifstream in(StoreFile(hive), std::ios::binary);
  // A missing or unreadable file gives an empty store, so the first write creates the file.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked; the loop resumes after the bytes already written and
    // retries on EINTR.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Save(THive hive, const TStore& store) {
  const std::filesystem::path file = StoreFile(hive);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The pid in the temporary name keeps two processes writing the same hive from sharing one
  // temporary file.
  const std::filesystem::path tmp = file.string() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, Serialize(store));
  // fsync runs before the rename so the renamed file has its contents on disk; every step runs,
  // and any failure blocks the rename.
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  // On failure the temporary file is removed and the previous store file stays as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

const TValue* Lookup(const TStore& store, const std::string& key, const std::string& name) {
  const std::string k = CleanKey(key);
  if (k.empty()) return nullptr;
  for (const auto& entry : store) {
    if (!SameText(entry.Path, k)) continue;
    for (const auto& v : entry.Values)
      if (SameText(v.Name, name)) return &v;
  }
  return nullptr;
}

bool Store(THive hive, const std::string& key, const std::string& name, const TValue& value) {
  const std::string k = CleanKey(key);
  if (k.empty() || name.empty()) return false;
  // The lock spans load, edit and save, so concurrent writers in this process do not lose each
  // other's changes.
  std::lock_guard lk(gRegistryLock);
  TStore store = Load(hive);
  TKey* entry = FindKey(store, k);
  if (entry == nullptr) entry = &store.emplace_back(TKey{k, {}});
  if (TValue* old = FindValue(*entry, name)) {
    // Replacing a value keeps the stored spelling: writing "Foo" over "foo" leaves the name "foo".
    const std::string keepName = old->Name;
    *old = value;
    old->Name = keepName;
  } else {
    entry->Values.push_back(value);
    entry->Values.back().Name = name;
  }
  return Save(hive, store);
}

}  // namespace

std::filesystem::path StoreFile(THive hive) {
  // A non-empty ORVX_REGISTRY_DIR replaces the XDG folder; without it, and with no absolute
  // XDG_CONFIG_HOME, the user hive is <home>/.config/orvx/registry/user.reg.
  const char* dir = std::getenv("ORVX_REGISTRY_DIR");
  const std::filesystem::path folder = (dir != nullptr && *dir != '\0')
                                           ? std::filesystem::path(dir)
                                           : XdgFolder("XDG_CONFIG_HOME", ".config") / "orvx" / "registry";
  return folder / (hive == THive::Machine ? "machine.reg" : "user.reg");
}

std::optional<int32_t> ReadInt(THive hive, const std::string& key, const std::string& name) {
  std::lock_guard lk(gRegistryLock);
  const TStore store = Load(hive);
  const TValue* v = Lookup(store, key, name);
  // A value of the other type reads as absent.
  if (v == nullptr || v->Type != TType::Dword) return std::nullopt;
  return v->Int;
}

std::optional<std::string> ReadString(THive hive, const std::string& key, const std::string& name) {
  std::lock_guard lk(gRegistryLock);
  const TStore store = Load(hive);
  const TValue* v = Lookup(store, key, name);
  if (v == nullptr || v->Type != TType::Sz) return std::nullopt;
  return v->Text;
}

bool WriteInt(THive hive, const std::string& key, const std::string& name, int32_t value) {
  TValue v;
  v.Type = TType::Dword;
  v.Int = value;
  return Store(hive, key, name, v);
}

bool WriteString(THive hive, const std::string& key, const std::string& name, const std::string& value) {
  TValue v;
  v.Type = TType::Sz;
  v.Text = value;
  return Store(hive, key, name, v);
}

bool DeleteValue(THive hive, const std::string& key, const std::string& name) {
  const std::string k = CleanKey(key);
  if (k.empty()) return false;
  std::lock_guard lk(gRegistryLock);
  TStore store = Load(hive);
  TKey* entry = FindKey(store, k);
  if (entry == nullptr) return false;
  auto& vals = entry->Values;
  const auto before = vals.size();
  // Every name that matches case-blind is removed; when none is removed the result is false and
  // nothing is written.
  std::erase_if(vals, [&](const TValue& v) { return SameText(v.Name, name); });
  if (vals.size() == before) return false;
  return Save(hive, store);
}

bool KeyExists(THive hive, const std::string& key) {
  const std::string k = CleanKey(key);
  if (k.empty()) return false;
  std::lock_guard lk(gRegistryLock);
  TStore store = Load(hive);
  return FindKey(store, k) != nullptr;
}

bool CreateKey(THive hive, const std::string& key) {
  const std::string k = CleanKey(key);
  if (k.empty()) return false;
  std::lock_guard lk(gRegistryLock);
  TStore store = Load(hive);
  // An existing key succeeds without rewriting the file.
  if (FindKey(store, k) != nullptr) return true;
  store.push_back(TKey{k, {}});
  return Save(hive, store);
}

}  // namespace reg
