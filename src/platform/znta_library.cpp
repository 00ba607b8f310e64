/*
 * Wraps a dlopen'ed command library behind a shared_mutex: the call wrappers take it shared, so
 * several threads may call in at once, while Load, Unload and RegisterWindowForRedirects take it
 * exclusively and wait for calls in progress. Load builds a list of candidate paths, opens the
 * first that loads and stores its handle and three resolved entry points. UnloadLocked closes the
 * handle and then frees the redirect contexts. SendCommand prepares fixed-size buffers and goes
 * through GpibSend, so it shares the same locking.
 */
#include "platform/znta_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/process_info.h"

TZntaLibrary::~TZntaLibrary() {
  Unload();
}

bool TZntaLibrary::Load(const std::string& nameOrPath) {
  // An empty argument falls back to kDefaultName. When the environment variable is set and
  // non-empty it is the only candidate, so the executable's folder and the system search are not
  // tried.
  const std::string name = nameOrPath.empty() ? std::string(kDefaultName) : nameOrPath;
  std::vector<std::string> candidates;
  if (!name.empty() && name[0] == '/') {
    candidates.push_back(name);
  } else if (const char* env = std::getenv("ORVX_ZNTA_LIBRARY"); env != nullptr && *env != '\0') {
    candidates.push_back(env);
  } else {
    const auto folder = HostExecutableFolder();
    if (!folder.empty()) candidates.push_back((folder / name).string());
    candidates.push_back(name);
  }

  // Any old library is dropped before a candidate is tried, so a failed Load leaves nothing
  // loaded.
  std::unique_lock lk(Lock_);
  UnloadLocked();
  for (const auto& candidate : candidates) {
    // RTLD_NOW resolves all symbols at open, so a library with unresolvable symbols fails here and
    // the next candidate is tried; RTLD_NODELETE keeps its code mapped after dlclose.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) continue;
    auto send = reinterpret_cast<ZntaGpibSendFn>(::dlsym(handle, "GpibSend"));
    auto reg = reinterpret_cast<ZntaRegisterForRedirectsFn>(::dlsym(handle, "RegisterForRedirects"));
    auto unreg = reinterpret_cast<ZntaUnregisterFromRedirectsFn>(::dlsym(handle, "UnregisterFromRedirects"));
    // Unlike a failed open, this ends the search: later candidates are not tried.
    if (send == nullptr || reg == nullptr || unreg == nullptr) {
      // A library without all three entry points is not one we can use.
      ::dlclose(handle);
      return false;
    }
    Handle_ = handle;
    Path_ = candidate;
    GpibSend_ = send;
    Register_ = reg;
    Unregister_ = unreg;
    return true;
  }
  return false;
}

void TZntaLibrary::Unload() {
  std::unique_lock lk(Lock_);
  UnloadLocked();
}

void TZntaLibrary::UnloadLocked() {
  // Also reached from the destructor and from Load when nothing is loaded, hence the null test.
  if (Handle_ != nullptr) ::dlclose(Handle_);
  RedirectTargets_.clear();
  Handle_ = nullptr;
  Path_.clear();
  GpibSend_ = nullptr;
  Register_ = nullptr;
  Unregister_ = nullptr;
}

bool TZntaLibrary::Loaded() const {
  std::shared_lock lk(Lock_);
  return Handle_ != nullptr;
}

std::filesystem::path TZntaLibrary::LoadedPath() const {
  std::shared_lock lk(Lock_);
  return Path_;
}

int32_t TZntaLibrary::GpibSend(int32_t board, const char* command, int32_t commandLength, char* reply,
                               int32_t replySize, int32_t* replyLength, int32_t* errorFlag, char* errorText,
                               int32_t errorTextSize, int32_t flags, int32_t timeoutMs) {
  // Shared: concurrent calls do not block each other, but Load and Unload wait until they return,
  // so the pointer stays valid for the whole call.
  std::shared_lock lk(Lock_);
  if (GpibSend_ == nullptr) return -1;
  return GpibSend_(board, command, commandLength, reply, replySize, replyLength, errorFlag, errorText,
                   errorTextSize, flags, timeoutMs);
}

int32_t TZntaLibrary::RegisterForRedirects(ZntaRedirectCallback callback, void* ctx, int32_t message,
                                           int32_t flags) {
  std::shared_lock lk(Lock_);
  if (Register_ == nullptr) return -1;
  return Register_(callback, ctx, message, flags);
}

int32_t TZntaLibrary::UnregisterFromRedirects(int32_t registration) {
  std::shared_lock lk(Lock_);
  if (Unregister_ == nullptr) return -1;
  return Unregister_(registration);
}

int32_t TZntaLibrary::RegisterWindowForRedirects(TWindowRef window, uint32_t message) {
  // Exclusive, because RedirectTargets_ is appended to.
  std::unique_lock lk(Lock_);
  if (Register_ == nullptr) return -1;
  auto target = std::make_unique<TRedirectTarget>(TRedirectTarget{std::move(window), message});
  // Captureless, so it converts to the library's plain callback pointer; the window and message
  // reach it through ctx.
  const auto forward = [](void* ctx, int32_t wParam, int32_t lParam) {
    const auto* t = static_cast<TRedirectTarget*>(ctx);
    t->Window.PostMessage(t->Message, TMessageData{wParam, lParam, {}, 0});
  };
  const int32_t result = Register_(forward, target.get(), static_cast<int32_t>(message), 0);
  // Kept even when the registration failed: the library might have stored the pointer anyway.
  RedirectTargets_.push_back(std::move(target));
  return result;
}

int32_t TZntaLibrary::SendCommand(const std::string& command, std::string& reply, int32_t& errorFlag,
                                  int32_t timeoutMs) {
  reply.clear();
  errorFlag = 0;
  for (char c : command)
    if (static_cast<unsigned char>(c) > 0x7F || c == '\0') return -2;  // never send "low bytes" of UTF-8
  // A 4095-byte command still fits, leaving the zero-filled last byte as its terminator; 4096
  // bytes or more is refused.
  if (command.size() >= static_cast<size_t>(kReplySize)) return -3;

  std::vector<char> out(kReplySize, '\0');
  std::memcpy(out.data(), command.data(), command.size());
  std::vector<char> in(kReplySize, '\0');
  // One byte larger than the size passed, so the text stays terminated even when the library fills
  // all 255 bytes.
  char errorText[kErrorTextSize + 1] = {};
  int32_t length = 0;
  int32_t flag = 0;
  // Always board 0 and flags 0; the whole 4096-byte reply buffer is offered.
  const int32_t result = GpibSend(0, out.data(), static_cast<int32_t>(command.size()), in.data(), kReplySize,
                                  &length, &flag, errorText, kErrorTextSize, 0, timeoutMs);
  errorFlag = flag;
  // A length of zero or less leaves reply empty; a length over 4095, such as 5000, is cut to 4095
  // bytes.
  if (length > 0) reply.assign(in.data(), static_cast<size_t>(std::min(length, kReplySize - 1)));
  return result;
}
