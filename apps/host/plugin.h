#pragma once
#include <string>

#include "orvx/option_abi.h"

// The plug-in as the bench host sees it: liborvx.so opened with dlopen and every function of its
// C ABI resolved by name, exactly as a host application does.
struct TPlugin {
  void* Handle = nullptr;
#define ORVX_FN(name) decltype(&::name) name = nullptr;
#include "plugin_functions.inc"
#undef ORVX_FN

  // Loads the library at `path`; on failure returns false and describes why in *error.
  bool Load(const std::string& path, std::string* error);
  void Unload();
};

// The plug-in beside the running executable: <exe folder>/../lib/liborvx.so, else <exe folder>/liborvx.so.
std::string DefaultPluginPath();
