#pragma once
#include <string>

#include "orvx/znta_comm.h"
#include "platform_model.h"
#include "znta_sim.h"

// The bench host's side of the simulated ZNTA controller. The host loads libzntacomm.so before the
// option is installed and attaches its platform model; the option's own dlopen of the same file (named
// to it by $ORVX_ZNTA_LIBRARY) then finds the library already loaded and shares its controller.
class TZntaLink {
 public:
  explicit TZntaLink(TPlatformModel& platform) : Platform_(platform) {}
  ~TZntaLink();

  // Loads the library at `path`, attaches the model (trace to `tracePath`, emptied first; empty = no
  // trace) and points $ORVX_ZNTA_LIBRARY at it. false with a message in *error when it cannot.
  bool Open(const std::string& path, const std::string& tracePath, std::string* error);
  // Detaches the model and drops the host's reference. Call after the option let the library go.
  void Close();
  bool IsOpen() const { return Handle_ != nullptr; }

  // Sends one command as the option would; returns GpibSend's result, the reply and the error flag.
  int32_t Send(const std::string& command, std::string& reply, int32_t& errorFlag, std::string& errorText);

 private:
  TPlatformModel& Platform_;
  ZntaSimPlatform Table_{};
  void* Handle_ = nullptr;
  ZntaGpibSendFn Send_ = nullptr;
  ZntaSimAttachFn Attach_ = nullptr;
};

// The controller library beside the running executable: <exe folder>/../lib/libzntacomm.so.
std::string DefaultZntaLibraryPath();
