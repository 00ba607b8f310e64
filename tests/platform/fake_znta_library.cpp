// A stand-in platform command library for the loader tests. GpibSend answers by the command:
//   "ERR"            error flag set, reply "E"
//   "NUL"            a reply of 3 bytes with a NUL in the middle ("a\0b")
//   "FILL"           a reply that fills the buffer to the last byte, with no room for a NUL
//   "REDIRECT w l"   calls the registered redirect callback with (w, l), replies "OK"
//   "FAIL"           returns 5 without a reply
//   anything else    reply "ECHO:" + command
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "orvx/znta_comm.h"

namespace {
ZntaRedirectCallback gCallback = nullptr;
void* gCtx = nullptr;
int32_t gRegistration = 0;

void Put(const std::string& text, char* reply, int32_t replySize, int32_t* replyLength) {
  const size_t n = std::min(text.size(), static_cast<size_t>(replySize - 1));
  std::memcpy(reply, text.data(), n);
  reply[n] = '\0';
  *replyLength = static_cast<int32_t>(n);
}
}  // namespace

extern "C" int32_t GpibSend(int32_t /*board*/, const char* command, int32_t commandLength, char* reply,
                            int32_t replySize, int32_t* replyLength, int32_t* errorFlag, char* errorText,
                            int32_t errorTextSize, int32_t /*flags*/, int32_t /*timeoutMs*/) {
  const std::string cmd(command, static_cast<size_t>(commandLength));
  *errorFlag = 0;
  *replyLength = 0;
  if (command[commandLength] != '\0') return 9;  // the caller must NUL-terminate
  if (cmd == "FAIL") return 5;
  if (cmd == "ERR") {
    *errorFlag = 1;
    std::snprintf(errorText, static_cast<size_t>(errorTextSize), "bad");
    Put("E", reply, replySize, replyLength);
  } else if (cmd == "NUL") {
    std::memcpy(reply, "a\0b", 3);
    *replyLength = 3;
  } else if (cmd == "FILL") {
    std::memset(reply, 'x', static_cast<size_t>(replySize));
    *replyLength = replySize;
  } else if (cmd.rfind("REDIRECT ", 0) == 0) {
    int w = 0, l = 0;
    std::sscanf(cmd.c_str() + 9, "%d %d", &w, &l);
    if (gCallback != nullptr) gCallback(gCtx, w, l);
    Put("OK", reply, replySize, replyLength);
  } else {
    Put("ECHO:" + cmd, reply, replySize, replyLength);
  }
  return 0;
}

extern "C" int32_t RegisterForRedirects(ZntaRedirectCallback callback, void* ctx, int32_t message,
                                        int32_t /*flags*/) {
  if (callback == nullptr || message != 0x406) return 0;
  gCallback = callback;
  gCtx = ctx;
  return ++gRegistration;
}

#ifndef FAKE_ZNTA_WITHOUT_UNREGISTER
extern "C" int32_t UnregisterFromRedirects(int32_t registration) {
  if (registration != gRegistration) return 1;
  gCallback = nullptr;
  gCtx = nullptr;
  return 0;
}
#endif
