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

// Stops the CAN library's rig when the library is loaded in this process (the option loads it by the
// same path), so the next test's bring-up starts a fresh rig with that test's settings instead of
// meeting the modules, faults and motor position the previous test left behind.
inline void ResetRigIfLoaded() {
  void* const lib =
      dlopen((std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return;
  using TReset = int32_t (*)();
  if (const auto reset = reinterpret_cast<TReset>(dlsym(lib, "orvx_rig_reset"))) reset();
  dlclose(lib);  // only the reference taken here
}
