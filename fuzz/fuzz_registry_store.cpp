// Feeds arbitrary bytes to the registry store as its machine hive's file, then reads values from it
// and writes one back. A damaged store never crashes the reader; a value written (with a name and a
// text taken from the input, control bytes and '=' included) reads back exactly as written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace {

// The store lives in memory-backed storage when there is some: each write flushes the file.
const std::filesystem::path& StoreFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto p = base / ("orvx_fuzz_registry_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    ::setenv("ORVX_REGISTRY_DIR", p.c_str(), 1);
    return p;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = StoreFolder() / "machine.reg";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string key = "SOFTWARE\\Veltrane\\ORVXII\\Configuration";
  reg::ReadInt(reg::THive::Machine, key, "ShowInstallDialog");
  reg::ReadString(reg::THive::Machine, key, "Path");
  reg::KeyExists(reg::THive::Machine, "SOFTWARE\\Lumivo");
  // A name and a text from the input: its first line and the rest.
  const size_t eol = text.find('\n');
  std::string name = text.substr(0, eol == std::string::npos ? text.size() : eol).substr(0, 64);
  const std::string value = eol == std::string::npos ? std::string() : text.substr(eol + 1, 256);
  if (name.empty() || name.find('\0') != std::string::npos ||
      name.find_first_not_of(" \t") == std::string::npos)
    name = "Fuzz";
  if (value.find('\0') != std::string::npos) return 0;
  if (reg::WriteString(reg::THive::Machine, key, name, value)) {
    const auto back = reg::ReadString(reg::THive::Machine, key, name);
    if (!back || *back != value) std::abort();
  }
  return 0;
}
