#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The file-system layer of the data files: plain POSIX calls, every failure turned into one of the
// input/output codes of files/datafile.h. Only regular files are ever written or read: a name that
// turns out to be a folder, a device or a pipe is refused with "access denied" before a byte moves.

namespace datafile_io {

// The code of an errno value; `writing` chooses between read and write error for the rest.
int32_t CodeOfErrno(int e, bool writing, const std::string& name);

// True when the name exists (as anything).
bool Exists(const std::string& name);

// Appends `bytes` with one write on an O_APPEND descriptor. The file must exist (2 otherwise). A write
// that fails or comes up short is cut back to the file's earlier length, so no half line remains.
// With `sync` the data reaches stable storage before the call returns.
int32_t AppendBytes(const std::string& name, std::string_view bytes, bool sync);

// Writes `bytes` as the whole new content of `name`: into a fresh temporary file in the same folder,
// flushed to disk, then renamed over the name. On any failure the temporary file is removed and an
// existing file keeps its old content.
int32_t ReplaceWhole(const std::string& name, std::string_view bytes);

// Reads the file line by line (LF ends a line; a CR before it is dropped). A line longer than
// `maxLine` is cut to its first `maxLine` characters (the rest is skipped), so binary garbage without
// line ends costs no memory. `onLine` returns false to stop. Returns 0 or the read error's code.
int32_t ReadLines(const std::string& name, std::size_t maxLine,
                  const std::function<bool(std::string_view)>& onLine);

// The whole file (0), or its code; files larger than `limit` bytes give kIoReadError.
int32_t ReadWhole(const std::string& name, std::size_t limit, std::string& out);

// Creates every missing folder of the parent path of `name`. 0 or the code.
int32_t CreateParentFolders(const std::string& name);

}  // namespace datafile_io
