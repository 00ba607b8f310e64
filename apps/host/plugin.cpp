/*
 * Opens the plug-in shared library and binds each function named in plugin_functions.inc to the
 * matching member pointer, and finds the default library beside the running executable. Load must
 * succeed before any member pointer is called.
 */
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

bool TPlugin::Load(const std::string& path, std::string* error) {
  // Releases any earlier handle so a second Load does not keep two.
  Unload();
  // Kept mapped until the process ends: the plug-in keeps state and threads that outlive a close.
  Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!Handle) {
    if (error) *error = std::string("cannot load the plug-in: ") + dlerror();
    return false;
  }
  bool ok = true;
// A missing symbol clears ok but the rest are still looked up; only the first missing name is
// reported, since error is written only while ok is still true.
#define ORVX_FN(name)                                               \
  name = reinterpret_cast<decltype(name)>(dlsym(Handle, #name));    \
  if (!name) {                                                      \
    if (error && ok) *error = "the plug-in has no function " #name; \
    ok = false;                                                     \
  }
#include "plugin_functions.inc"
#undef ORVX_FN
  if (!ok) Unload();
  return ok;
}

void TPlugin::Unload() {
  if (Handle) dlclose(Handle);
  Handle = nullptr;
}

std::string DefaultPluginPath() {
  char buf[PATH_MAX] = {};
  // readlink does not terminate the buffer, so its length is used directly; if it fails the
  // current directory stands in as the executable's folder.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::filesystem::path exe = n > 0 ? std::filesystem::path(std::string(buf, static_cast<size_t>(n)))
                                          : std::filesystem::current_path() / "orvx-host";
  const auto dir = exe.parent_path();
  for (const auto& candidate : {dir.parent_path() / "lib" / "liborvx.so", dir / "liborvx.so"}) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  // When neither candidate exists, the preferred lib path is returned so the load error names it.
  return (dir.parent_path() / "lib" / "liborvx.so").string();
}
