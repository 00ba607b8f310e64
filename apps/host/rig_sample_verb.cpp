// The bench host and the CAN library's built-in rig: the `sample` verb, and the platform's field and
// temperature handed to the rig's sample whenever they change, so that the rig's sample sees what
// the bench host's platform has. The host never loads the CAN library itself: the option does, and the
// host looks for it among the libraries already loaded.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "bench_host.h"

namespace {

using TRigSampleFn = int32_t (*)(const char* line, char* answer, int32_t size);
using TRigControlFn = int32_t (*)(const char* commands);

void* LoadedCanLibrary() {
  const char* forced = std::getenv("ORVX_CAN_LIBRARY");
  for (const char* name : {forced, "libcancomm.so"}) {
    if (name == nullptr || *name == '\0') continue;
    if (void* lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) return lib;
  }
  return nullptr;
}

template <class Fn>
Fn RigFunction(const char* name) {
  void* lib = LoadedCanLibrary();
  return lib != nullptr ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

// Before the option has loaded the CAN library the verb loads it from where the option will (the
// variable's path, else the library folder beside the program), so that the rig checks the model line
// now and keeps it for its start.
void LoadCanLibraryEarly() {
  const char* forced = std::getenv("ORVX_CAN_LIBRARY");
  if (forced != nullptr && *forced != '\0') {
    dlopen(forced, RTLD_NOW);
    return;
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) dlopen((exe.parent_path().parent_path() / "lib" / "libcancomm.so").c_str(), RTLD_NOW);
}

}  // namespace

bool TBenchHost::RunSampleVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  if (verb != "sample") return false;
  if (LoadedCanLibrary() == nullptr && !rest.empty()) LoadCanLibraryEarly();
  const auto sample = RigFunction<TRigSampleFn>("orvx_rig_sample");
  if (sample == nullptr) {
    if (rest.empty()) {
      ok = Fail(lineNo, "sample: no rig is running (install on hardware with the CAN library's rig)");
      return true;
    }
    // Before the CAN library is loaded: the rig reads its sample from the environment when it starts.
    setenv("ORVX_CAN_RIG_SAMPLE_MODEL", rest.c_str(), 1);
    Out_ << "sample: the rig starts with " << rest << "\n";
    return true;
  }
  SyncRigConditions(true);
  char answer[1024] = {};
  const int32_t status = sample(rest.c_str(), answer, static_cast<int32_t>(sizeof answer));
  if (status != 0) {
    ok = Fail(lineNo, std::string("sample: ") + answer);
    return true;
  }
  Out_ << "sample: " << answer << "\n";
  return true;
}

void TBenchHost::SyncRigConditions(bool force) {
  double field = 0, temperature = 0;
  int32_t status = 0;
  Platform_.GetField(field, status);
  Platform_.GetTemperature(temperature, status);
  if (!force && field == RigField_ && temperature == RigTemperature_) return;
  const auto control = RigFunction<TRigControlFn>("orvx_rig_control");
  const auto sample = RigFunction<TRigSampleFn>("orvx_rig_sample");
  // Only a running rig is told (commands for a rig not yet started would pile up until it starts).
  char probe[8];
  if (control == nullptr || sample == nullptr || sample(nullptr, probe, sizeof probe) != 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "conditions %.17g %.17g", field, temperature < 0 ? 0.0 : temperature);
  if (control(line) == 0) {
    RigField_ = field;
    RigTemperature_ = temperature;
  }
}
