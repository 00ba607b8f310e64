/*
 * Loads the controller library, binds its GpibSend and znta_sim_attach entry points, and attaches
 * a table of callbacks that forward to the bench's TPlatformModel. This way the library's
 * simulated instrument reads and drives the same platform state as the host. Open first closes any
 * library loaded earlier, and Close detaches before unloading. Send passes one command through
 * GpibSend into fixed-size buffers. DefaultZntaLibraryPath finds the library relative to the
 * executable's directory.
 */
#include "znta_link.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Every ctx in the table points to the TPlatformModel set in MakeTable.
TPlatformModel& Model(void* ctx) {
  return *static_cast<TPlatformModel*>(ctx);
}

// Lambdas without captures convert to the table's plain function pointers, so state reaches them
// only through ctx, and the model must outlive the attachment. The getters always report 0, while
// the setters return the model's own result.
ZntaSimPlatform MakeTable(TPlatformModel& model) {
  ZntaSimPlatform t{};
  t.ctx = &model;
  t.GetField = [](void* c, double* oe, int32_t* status) {
    Model(c).GetField(*oe, *status);
    return 0;
  };
  t.SetField = [](void* c, double oe, double rate, int32_t approach, int32_t mode) {
    return Model(c).SetField(oe, rate, approach, mode);
  };
  t.GetMagnetLimits = [](void* c, double* maxField, double* rateMin, double* rateMax) {
    Model(c).GetMagnetLimits(*maxField, *rateMin, *rateMax);
    return 0;
  };
  t.GetTemperature = [](void* c, double* k, int32_t* status) {
    Model(c).GetTemperature(*k, *status);
    return 0;
  };
  t.SetTemperature = [](void* c, double k, double rate, int32_t approach) {
    return Model(c).SetTemperature(k, rate, approach);
  };
  t.RecordTemperatureRequest = [](void* c, double k, double rate, int32_t approach) {
    return Model(c).RecordTemperatureRequest(k, rate, approach);
  };
  t.GetTemperatureRequest = [](void* c, double* k, double* rate, int32_t* approach) {
    Model(c).GetTemperatureRequest(*k, *rate, *approach);
    return 0;
  };
  t.GetTempLimits = [](void* c, int32_t which, double* v) {
    Model(c).GetTempLimitSet(which, v);
    return 0;
  };
  t.SetTempLimits = [](void* c, int32_t which, const double* v) {
    return Model(c).SetTempLimitSet(which, v);
  };
  t.GetChamber = [](void* c, int32_t* state) {
    *state = Model(c).GetChamber();
    return 0;
  };
  t.SetChamber = [](void* c, int32_t command) { return Model(c).SetChamber(command); };
  t.GetPressure = [](void* c, double* torr) {
    *torr = Model(c).Pressure();
    return 0;
  };
  t.SequenceRunning = [](void* c) -> int32_t { return Model(c).SequenceRunning() ? 1 : 0; };
  t.SetHoldoff = [](void* c, int32_t hold, double minutes) { Model(c).SetHold(hold != 0, minutes); };
  t.StopSequence = [](void* c) { Model(c).RequestStop(); };
  t.Now = [](void* c) { return Model(c).Now(); };
  return t;
}

}  // namespace

TZntaLink::~TZntaLink() {
  Close();
}

bool TZntaLink::Open(const std::string& path, const std::string& tracePath, std::string* error) {
  Close();
  // The absolute path is used both for loading and for the environment variable set below, so the
  // two name the same file even if the working directory changes later.
  const std::string absolute = std::filesystem::absolute(path).string();
  // RTLD_GLOBAL is not needed for sharing: a second dlopen of the same file returns this instance.
  Handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!Handle_) {
    if (error) *error = std::string("cannot load the controller library: ") + dlerror();
    return false;
  }
  Send_ = reinterpret_cast<ZntaGpibSendFn>(dlsym(Handle_, "GpibSend"));
  Attach_ = reinterpret_cast<ZntaSimAttachFn>(dlsym(Handle_, "znta_sim_attach"));
  // Both symbols are required; on failure the handle is released so no half-open link is left
  // behind.
  if (!Send_ || !Attach_) {
    if (error) *error = "the controller library " + absolute + " has no GpibSend or znta_sim_attach";
    dlclose(Handle_);
    Handle_ = nullptr;
    return false;
  }
  // Each run starts its trace afresh.
  if (!tracePath.empty()) std::ofstream(tracePath, std::ios::trunc);
  // Table_ is a member, so the pointer handed to Attach_ stays valid until Close detaches it.
  Table_ = MakeTable(Platform_);
  Attach_(&Table_, tracePath.c_str());
  setenv("ORVX_ZNTA_LIBRARY", absolute.c_str(), 1);
  return true;
}

void TZntaLink::Close() {
  if (!Handle_) return;
  // Detaches with a null table and a null trace path before the library's code is unloaded.
  Attach_(nullptr, nullptr);
  dlclose(Handle_);
  Handle_ = nullptr;
  Send_ = nullptr;
  Attach_ = nullptr;
}

int32_t TZntaLink::Send(const std::string& command, std::string& reply, int32_t& errorFlag,
                        std::string& errorText) {
  reply.clear();
  errorText.clear();
  errorFlag = 0;
  // When no library is open, the result is -1 with an empty reply and empty error text.
  if (!Send_) return -1;
  std::vector<char> in(4096, '\0');
  char text[256] = {};
  int32_t length = 0;
  // The error-text capacity is given as 255 of the 256 bytes, which keeps a terminating zero for
  // the assignment below. The reply is copied by length, so it may contain zero bytes.
  const int32_t r = Send_(0, command.c_str(), static_cast<int32_t>(command.size()), in.data(),
                          static_cast<int32_t>(in.size()), &length, &errorFlag, text, 255, 0, 10000);
  if (length > 0) reply.assign(in.data(), static_cast<size_t>(length));
  errorText = text;
  return r;
}

std::string DefaultZntaLibraryPath() {
  char buf[PATH_MAX] = {};
  // readlink does not terminate its text, so only its n bytes are used. If it fails, the
  // executable is taken to be orvx-host in the current directory.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::filesystem::path exe = n > 0 ? std::filesystem::path(std::string(buf, static_cast<size_t>(n)))
                                          : std::filesystem::current_path() / "orvx-host";
  // The library is expected in a lib directory next to the executable's directory:
  // prefix/bin/orvx-host gives prefix/lib/libzntacomm.so.
  return (exe.parent_path().parent_path() / "lib" / "libzntacomm.so").string();
}
