/*
 * Creates a randomly named test folder under the system temp folder and removes it with its
 * contents afterwards, plus helpers that read or write a whole file in binary mode.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

TTempDir::TTempDir() {
  std::random_device rd;
  // create_directory returns false when the name already exists, so a clash simply draws another
  // name, up to 100 times.
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() / ("orvx-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      Path_ = p;
      return;
    }
  }
  // If every attempt fails, the temp folder itself is used; the destructor refuses to delete it.
  Path_ = std::filesystem::temp_directory_path();
}

TTempDir::~TTempDir() {
  std::error_code ec;
  if (Path_ != std::filesystem::temp_directory_path()) std::filesystem::remove_all(Path_, ec);
}

std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteWholeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}
