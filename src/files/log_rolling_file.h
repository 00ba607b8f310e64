#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

// A log file held open for appending. Every line ends in CR LF and is flushed at once, so nothing is
// lost when the host stops. Write and flush errors are swallowed: a log that cannot be written never
// disturbs the operation that logs.
class TLogFile {
 public:
  TLogFile() = default;
  ~TLogFile() { Close(); }
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Opens `p` for appending, creating it when missing. False when it cannot be opened.
  bool Open(const std::filesystem::path& p);

  // The start-up roll-over. When `p` exists it is opened for appending; when it then holds more than
  // `limitBytes` it is copied over "<p>.bak" and started empty, and `rolled` is set. When the copy
  // fails the file is kept as it is (no record is thrown away). A missing file is left missing (the
  // first line creates it). Returns whether the file is open.
  bool OpenRolling(const std::filesystem::path& p, uintmax_t limitBytes, bool& rolled);

  void WriteLine(std::string_view line);
  void Close();
  bool IsOpen() const { return F_ != nullptr; }

 private:
  std::FILE* F_ = nullptr;
};
