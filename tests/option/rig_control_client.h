#pragma once
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

// Fault commands for the CAN library's built-in rig ("<node> silent", "<node> clear", …). The library
// is opened here by the same path the option loads it from, so both reach the one rig of the process;
// commands given before the rig starts are applied when it starts. -1 when the library or its control
// entry cannot be found.
inline int32_t RigControl(const std::string& commands) {
  static void* const lib = dlopen((std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so").c_str(), RTLD_NOW);
  if (lib == nullptr) return -1;
  using TControl = int32_t (*)(const char*);
  const auto control = reinterpret_cast<TControl>(dlsym(lib, "orvx_rig_control"));
  return control != nullptr ? control(commands.c_str()) : -1;
}
