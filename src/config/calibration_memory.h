#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/key_file.h"

// A module's calibration memory arrives as "name=value" lines (the module base reads them from the
// module). They are read with the key-file readers (ReadFloatKey, ReadIntKey, ReadStringKey), so this
// turns them into a key list:
//   - the name is the text before the first '=', the value the text after it, both trimmed; names hold
//     their group ("CALIBRATION:SYS_GAIN") and are looked up case-blind, the first of a name winning;
//   - the value is taken as it stands (a memory text may hold ';' or brackets) and cut at 9999 chars;
//   - a line without '=' or with an empty name cannot be read and is left out; each such line is
//     written to the log (file only) under `source` (none when `source` is empty), so that a damaged
//     memory can be told from an empty one.
TKeyList KeyListFromMemory(const std::vector<std::string>& lines, const std::string& source);

// Overrides `value` only when the list holds `key` with a value that parses (a number with '.' as
// decimal point, or any non-empty text); otherwise `value` is left as it was. A present key loses its
// not-yet-read mark either way. Returns whether `value` was changed.
bool ReadFloatKeyIfPresent(TKeyList& list, std::string_view key, double& value);
bool ReadStringKeyIfPresent(TKeyList& list, std::string_view key, std::string& value);
