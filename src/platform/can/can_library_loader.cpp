/*
 * Loads the CAN library at run time and forwards each ICanLibrary call to the symbol of the same
 * name. Load builds a list of candidate paths and hands each to LoadFrom. LoadFrom opens the file,
 * resolves every symbol into a heap TSymbols table, and only then sets Handle, Fn and Path
 * together. If any symbol is missing, it closes the file and leaves the loader unloaded. The
 * forwarders check Fn alone, so they answer VX_ERR_NO_LIBRARY until a load succeeds and again
 * after Unload.
 */
#include "platform/can/can_library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

// Every operation of the library: name (also the symbol name).
#define ORVX_VX_OPERATIONS(X) \
  X(VX_InitBoard)             \
  X(VX_DefineCallbacks)       \
  X(VX_InitInterface)         \
  X(VX_ReleaseBoard)          \
  X(VX_AddNode)               \
  X(VX_SearchNode)            \
  X(VX_DeleteNode)            \
  X(VX_SetOperational)        \
  X(VX_SetPreOperational)     \
  X(VX_CreatePDO)             \
  X(VX_ReadPDOEx)             \
  X(VX_WritePDO)              \
  X(VX_ReadSDO)               \
  X(VX_WriteSDO)              \
  X(VX_GetEmergencyObj)       \
  X(VX_GetEvent)              \
  X(VX_CheckSync)             \
  X(VX_TimeStamp)

// One function pointer per operation, each typed from the library's own declaration through
// decltype(&::name), so the field types and the casts in LoadFrom follow orvx/vx_can.h without
// being written out.
struct TCanLibraryLoader::TSymbols {
#define ORVX_VX_FIELD(name) decltype(&::name) name = nullptr;
  ORVX_VX_OPERATIONS(ORVX_VX_FIELD)
#undef ORVX_VX_FIELD
};

namespace {

// File name tried in each candidate folder, and finally on its own so that dlopen applies the
// system search.
constexpr const char* kLibraryName = "libcancomm.so";

// Keeps the trailing slash so callers can append a file name directly: "/opt/x/lib.so" gives
// "/opt/x/", and a bare "lib.so" gives an empty string, which Load treats as no folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder of the module (shared library or program) this code was linked into.
std::string OwnModuleFolder() {
  Dl_info info{};
  // dladdr maps the address of this very function to the file it was loaded from; on failure, or
  // for an unnamed module, the folder is empty and that candidate is skipped.
  if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return FolderOf(info.dli_fname);
}

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  // readlink does not terminate the buffer, so the returned length bounds the string; one byte of
  // the buffer is held back.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buf.data(), static_cast<size_t>(n)));
}

}  // namespace

TCanLibraryLoader::~TCanLibraryLoader() {
  Unload();
}

// Fn is cleared before the handle is closed, so the forwarders fall back to VX_ERR_NO_LIBRARY.
// Path is emptied so LoadedPath no longer names a file. Because of RTLD_NODELETE, dlclose releases
// the handle but leaves the code mapped.
void TCanLibraryLoader::Unload() {
  delete Fn;
  Fn = nullptr;
  if (Handle) dlclose(Handle);
  Handle = nullptr;
  Path.clear();
}

bool TCanLibraryLoader::LoadFrom(const std::string& path, std::string* error) {
  // A second load is refused rather than replacing the open library; Load checks Handle itself and
  // returns true instead.
  if (Handle) {
    if (error) *error = "a CAN library is already loaded from " + Path;
    return false;
  }
  // Never unmapped once loaded: the library runs threads of its own (and may keep simulated nodes
  // running) that must not lose their code under them.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    if (error) *error = dlerror();
    return false;
  }
  // Symbols are collected in a private table and published to Fn only after all of them resolve,
  // so a forwarder never sees a half-filled table.
  auto* fn = new TSymbols;
  std::string missing;
#define ORVX_VX_RESOLVE(name)                                           \
  fn->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (fn->name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  // Each missing symbol is appended to a comma list; two absent ones give "VX_CheckSync,
  // VX_TimeStamp".
  ORVX_VX_OPERATIONS(ORVX_VX_RESOLVE)
#undef ORVX_VX_RESOLVE
  if (!missing.empty()) {
    delete fn;
    dlclose(handle);
    if (error) *error = path + " lacks " + missing;
    return false;
  }
  Handle = handle;
  Fn = fn;
  Path = path;
  return true;
}

bool TCanLibraryLoader::Load(std::string* error) {
  if (Handle) return true;
  // A non-empty ORVX_CAN_LIBRARY replaces the whole search; an empty value counts as unset.
  if (const char* forced = std::getenv("ORVX_CAN_LIBRARY"); forced != nullptr && *forced != '\0') {
    return LoadFrom(forced, error);
  }
  std::vector<std::string> candidates;
  if (auto dir = OwnModuleFolder(); !dir.empty()) candidates.push_back(dir + kLibraryName);
  if (auto dir = ExecutableFolder(); !dir.empty()) candidates.push_back(dir + kLibraryName);
  // The bare name goes last, so a copy beside the module or the executable wins over one found on
  // the system search path.
  candidates.push_back(kLibraryName);
  std::string reasons;
  for (const auto& candidate : candidates) {
    std::string why;
    if (LoadFrom(candidate, &why)) return true;
    // Each failed candidate's reason is kept and joined with "; ", so the final error lists every
    // attempt in order.
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (error) *error = "no usable CAN library: " + reasons;
  return false;
}

// Shared body of the forwarders: call through Fn when a library is loaded, else return
// VX_ERR_NO_LIBRARY narrowed to the 16-bit status type.
#define ORVX_VX_CALL(name, ...) return Fn ? Fn->name(__VA_ARGS__) : static_cast<uint16_t>(VX_ERR_NO_LIBRARY)

uint16_t TCanLibraryLoader::VX_InitBoard(uint16_t* handle, uint32_t r1, uint32_t r2, uint32_t r3,
                                         uint32_t r4) {
  ORVX_VX_CALL(VX_InitBoard, handle, r1, r2, r3, r4);
}
uint16_t TCanLibraryLoader::VX_DefineCallbacks(uint16_t handle, TCallback pdo, TCallback emergency,
                                               TCallback event, TCallback sync) {
  ORVX_VX_CALL(VX_DefineCallbacks, handle, pdo, emergency, event, sync);
}
uint16_t TCanLibraryLoader::VX_InitInterface(uint16_t handle, uint32_t r1, uint32_t r2) {
  ORVX_VX_CALL(VX_InitInterface, handle, r1, r2);
}
uint16_t TCanLibraryLoader::VX_ReleaseBoard(uint16_t handle) {
  ORVX_VX_CALL(VX_ReleaseBoard, handle);
}
uint16_t TCanLibraryLoader::VX_AddNode(uint16_t handle, uint8_t node, uint32_t profile, uint32_t reserved,
                                       uint32_t guardTimeMs, uint32_t lifeTimeFactor) {
  ORVX_VX_CALL(VX_AddNode, handle, node, profile, reserved, guardTimeMs, lifeTimeFactor);
}
uint16_t TCanLibraryLoader::VX_SearchNode(uint16_t handle, uint8_t node) {
  ORVX_VX_CALL(VX_SearchNode, handle, node);
}
uint16_t TCanLibraryLoader::VX_DeleteNode(uint16_t handle, uint8_t node) {
  ORVX_VX_CALL(VX_DeleteNode, handle, node);
}
uint16_t TCanLibraryLoader::VX_SetOperational(uint16_t handle, uint8_t node) {
  ORVX_VX_CALL(VX_SetOperational, handle, node);
}
uint16_t TCanLibraryLoader::VX_SetPreOperational(uint16_t handle, uint8_t node) {
  ORVX_VX_CALL(VX_SetPreOperational, handle, node);
}
uint16_t TCanLibraryLoader::VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t r1, uint32_t r2,
                                         uint8_t length, uint32_t r3, uint32_t cobId, uint32_t r4) {
  ORVX_VX_CALL(VX_CreatePDO, handle, node, pdo, r1, r2, length, r3, cobId, r4);
}
uint16_t TCanLibraryLoader::VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length,
                                         uint8_t data[8], double* timeStamp) {
  ORVX_VX_CALL(VX_ReadPDOEx, handle, node, pdo, length, data, timeStamp);
}
uint16_t TCanLibraryLoader::VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t data[8]) {
  ORVX_VX_CALL(VX_WritePDO, handle, node, pdo, data);
}
uint16_t TCanLibraryLoader::VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                                       uint8_t subindex, uint32_t* length, uint8_t* data,
                                       uint32_t* abortCode) {
  ORVX_VX_CALL(VX_ReadSDO, handle, node, channel, index, subindex, length, data, abortCode);
}
uint16_t TCanLibraryLoader::VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                                        uint8_t subindex, uint32_t length, const uint8_t* data,
                                        uint32_t* abortCode) {
  ORVX_VX_CALL(VX_WriteSDO, handle, node, channel, index, subindex, length, data, abortCode);
}
uint16_t TCanLibraryLoader::VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode,
                                               uint8_t* byte2, uint8_t further[5]) {
  ORVX_VX_CALL(VX_GetEmergencyObj, handle, node, errorCode, byte2, further);
}
uint16_t TCanLibraryLoader::VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                                        uint8_t* detail3) {
  ORVX_VX_CALL(VX_GetEvent, handle, kind, detail1, detail2, detail3);
}
uint16_t TCanLibraryLoader::VX_CheckSync(uint16_t handle) {
  ORVX_VX_CALL(VX_CheckSync, handle);
}
double TCanLibraryLoader::VX_TimeStamp() {
  // Written out because it returns a double, which the status macro cannot produce; 0.0 stands for
  // no library.
  return Fn ? Fn->VX_TimeStamp() : 0.0;
}
