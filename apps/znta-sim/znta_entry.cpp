// The C entry points of libzntacomm.so: the three the option resolves (orvx/znta_comm.h) and the
// bench host's attach (znta_sim.h). One controller per loaded library.
#include <algorithm>
#include <cstring>
#include <string>

#include "znta_controller.h"

namespace {

// A function-local static, so it is built once on first use. The host and the option share it
// whenever both use the same loaded image.
TZntaController& Controller() {
  static TZntaController controller;
  return controller;
}

void Put(const std::string& text, char* buffer, int32_t size, int32_t* length) {
  if (!buffer || size <= 0) {
    if (length) *length = 0;
    return;
  }
  // Text longer than size - 1 is cut and the buffer is always terminated: with size 4, "1.5,0;"
  // becomes "1.5" with length 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  if (length) *length = static_cast<int32_t>(n);
}

}  // namespace

extern "C" {

int32_t GpibSend(int32_t /*board*/, const char* command, int32_t commandLength, char* reply,
                 int32_t replySize, int32_t* replyLength, int32_t* errorFlag, char* errorText,
                 int32_t errorTextSize, int32_t /*flags*/, int32_t /*timeoutMs*/) {
  // Outputs are cleared first, so the early return leaves no stale length or flag.
  if (replyLength) *replyLength = 0;
  if (errorFlag) *errorFlag = 0;
  // Returns 2 for invalid input and 1 when an exception escapes. It returns 0 even when the
  // controller reports an error, which is signalled only through errorFlag and errorText.
  if (!command || commandLength < 0) return 2;
  try {
    std::string out;
    std::string error;
    const bool ok =
        Controller().Execute(std::string(command, static_cast<size_t>(commandLength)), out, error);
    Put(out, reply, replySize, replyLength);
    if (!ok) {
      if (errorFlag) *errorFlag = 1;
      int32_t ignored = 0;
      Put(error, errorText, errorTextSize, &ignored);
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

int32_t RegisterForRedirects(ZntaRedirectCallback callback, void* ctx, int32_t /*message*/,
                             int32_t /*flags*/) {
  try {
    return Controller().RegisterRedirect(callback, ctx);
  } catch (...) {
    // Returns -1 on an exception, while a null callback yields 0 from RegisterRedirect.
    return -1;
  }
}

int32_t UnregisterFromRedirects(int32_t registration) {
  return Controller().UnregisterRedirect(registration);
}

int32_t znta_sim_attach(const ZntaSimPlatform* platform, const char* tracePath) {
  Controller().Attach(platform, tracePath);
  return 0;
}

}  // extern "C"
