/*
 * Wraps one C stdio stream for the log files. OpenRolling decides at start-up whether to keep
 * appending or to start the file empty after saving a ".bak" copy. WriteLine then appends lines,
 * each flushed at once.
 */
#include "files/log_rolling_file.h"

#include <system_error>

namespace fs = std::filesystem;

bool TLogFile::Open(const fs::path& p) {
  Close();
  if (p.empty()) return false;
  F_ = std::fopen(p.c_str(), "ab");
  return F_ != nullptr;
}

bool TLogFile::OpenRolling(const fs::path& p, uintmax_t limitBytes, bool& rolled) {
  rolled = false;
  Close();
  std::error_code ec;
  // A name that is not an existing regular file returns false without creating anything.
  if (p.empty() || !fs::is_regular_file(p, ec)) return false;
  if (!Open(p)) return false;
  const uintmax_t size = fs::file_size(p, ec);
  if (ec || size <= limitBytes) return true;
  Close();
  fs::path bak = p;
  bak += ".bak";
  // The copy is made while the stream is closed, and "wb" then truncates the file. If either step
  // fails, the file is reopened for appending with its old content.
  fs::copy_file(p, bak, fs::copy_options::overwrite_existing, ec);
  if (ec) return Open(p);  // keep every record rather than lose the only copy
  F_ = std::fopen(p.c_str(), "wb");
  rolled = F_ != nullptr;
  if (F_ == nullptr) return Open(p);
  return true;
}

void TLogFile::WriteLine(std::string_view line) {
  if (F_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), F_);
  std::fwrite("\r\n", 1, 2, F_);
  std::fflush(F_);
  // Clears the stream's error flag so that one failed write does not affect the later ones.
  std::clearerr(F_);
}

void TLogFile::Close() {
  if (F_ != nullptr) std::fclose(F_);
  F_ = nullptr;
}
