#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The registry of the option: a small file-backed store of typed values under keys, one file for
// the machine-wide hive and one for the user's.
//
// Location: $ORVX_REGISTRY_DIR/machine.reg and user.reg; without that variable the folder is
// $XDG_CONFIG_HOME/orvx/registry/ (else ~/.config/orvx/registry/). The variable is read on every
// call, so a host (or a test) may point the store elsewhere at any time.
//
// File format (UTF-8 text, one item per line, LF or CR LF):
//
//   ; a comment (also lines starting with '#'); blank lines are ignored
//   [SOFTWARE\Veltrane\ORVXII\Configuration]
//   ShowInstallDialog=dword:1
//   Path=sz:/opt/vxznta/
//
// A section line names a key by its backslash path; the lines below it are its values,
// `name=dword:N` (a signed 32-bit decimal, or 0x followed by up to 8 hex digits) or `name=sz:text`
// (the rest of the line, spaces kept). In names and texts, '%' followed by two hex digits stands for
// that byte: control characters, '%' and (in names) '=' are written that way, so any text survives
// a round trip. Keys and value names are compared case-blind (ASCII); "/" separates a key path as
// well as "\", and empty path parts are ignored. Lines that do not fit (a value before the first
// section, an unknown type, a number out of range) are ignored; a later line for the same value
// wins. Comments are not kept when the store rewrites a file.
//
// Writes rewrite the whole file through a temporary file beside it that is flushed and then renamed
// over it, so a reader (in this process or another) sees the old file or the new one, never a part.
// A mutex serialises the store's operations in this process.
namespace reg {

enum class THive { Machine, User };

// Only a value stored as dword reads as an int, only one stored as sz as a string; anything else
// (absent key, absent value, the other type, unreadable file) is nullopt.
std::optional<int32_t> ReadInt(THive hive, const std::string& key, const std::string& name);
std::optional<std::string> ReadString(THive hive, const std::string& key, const std::string& name);

// Create the key when needed and store the value (replacing one of either type). False when the
// file could not be written.
bool WriteInt(THive hive, const std::string& key, const std::string& name, int32_t value);
bool WriteString(THive hive, const std::string& key, const std::string& name, const std::string& value);

// True when the value existed and is gone from the file.
bool DeleteValue(THive hive, const std::string& key, const std::string& name);

bool KeyExists(THive hive, const std::string& key);
// Creates an empty key (true when it exists afterwards).
bool CreateKey(THive hive, const std::string& key);

std::filesystem::path StoreFile(THive hive);

}  // namespace reg
