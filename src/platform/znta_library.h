#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orvx/znta_comm.h"
#include "platform/window.h"

// The ZNTA platform command library, loaded with dlopen and its three entry points resolved by name.
// Calls may come from any thread; Unload waits for calls in progress.
class TZntaLibrary {
 public:
  static constexpr const char* kDefaultName = "libzntacomm.so";
  static constexpr int32_t kReplySize = 4096;
  static constexpr int32_t kErrorTextSize = 255;
  static constexpr int32_t kTimeoutMs = 10000;

  TZntaLibrary() = default;
  ~TZntaLibrary();
  TZntaLibrary(const TZntaLibrary&) = delete;
  TZntaLibrary& operator=(const TZntaLibrary&) = delete;

  // Loads the library and resolves GpibSend, RegisterForRedirects and UnregisterFromRedirects; when
  // any is missing the library is unloaded again and Load returns false. Where it looks: an absolute
  // path is taken as given; otherwise $ORVX_ZNTA_LIBRARY when set; otherwise the name (empty:
  // libzntacomm.so) beside the host executable, then through the system's library search.
  // A library loaded before is unloaded first.
  bool Load(const std::string& nameOrPath = kDefaultName);
  void Unload();
  bool Loaded() const;
  // The file that was loaded (empty when none).
  std::filesystem::path LoadedPath() const;

  // The entry points as they are. Without a library they return -1 and write nothing.
  int32_t GpibSend(int32_t board, const char* command, int32_t commandLength, char* reply, int32_t replySize,
                   int32_t* replyLength, int32_t* errorFlag, char* errorText, int32_t errorTextSize,
                   int32_t flags, int32_t timeoutMs);
  int32_t RegisterForRedirects(ZntaRedirectCallback callback, void* ctx, int32_t message, int32_t flags);
  int32_t UnregisterFromRedirects(int32_t registration);

  // Registers `window` for redirect requests: each request the library reports (on whatever thread
  // it uses) is posted to the window as `message` (WM_OPT_REDIRECT) with WParam/LParam as given,
  // and dropped once the window is gone. The link lives until the library is unloaded. Returns the
  // library's registration number (> 0), or <= 0 when it failed.
  int32_t RegisterWindowForRedirects(TWindowRef window, uint32_t message = WM_OPT_REDIRECT);

  // One command exchange the way the option makes it: the command must be ASCII (else -2 and no
  // call), goes out NUL-terminated from a 4096-byte buffer (-3 when it does not fit), and the reply
  // is taken by its returned length (at most 4095 bytes), not up to a NUL. `errorFlag` is the
  // controller's error flag. Returns the library's result (0 = sent), -1 without a library.
  int32_t SendCommand(const std::string& command, std::string& reply, int32_t& errorFlag,
                      int32_t timeoutMs = kTimeoutMs);

 private:
  void UnloadLocked();

  mutable std::shared_mutex Lock_;
  void* Handle_ = nullptr;
  std::filesystem::path Path_;
  ZntaGpibSendFn GpibSend_ = nullptr;
  ZntaRegisterForRedirectsFn Register_ = nullptr;
  ZntaUnregisterFromRedirectsFn Unregister_ = nullptr;
  struct TRedirectTarget {
    TWindowRef Window;
    uint32_t Message;
  };
  // Contexts handed to the library; freed only after it is closed and can call no more.
  std::vector<std::unique_ptr<TRedirectTarget>> RedirectTargets_;
};
