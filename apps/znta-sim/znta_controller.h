#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "orvx/znta_comm.h"
#include "znta_sim.h"

// The simulated ZNTA controller: answers one command string at a time from the attached platform.
// Commands are read case-blind; a trailing ';' and a leading "FORCE " are accepted; numbers are
// separated by blanks or commas. Replies end in ';'. Thread-safe: one command at a time.
// While temperature is redirected ("$redir temp <name> <n> ..." with n != 0) a "TEMP" request is
// recorded but not carried out: the registered redirect callbacks get (1, 0) and read it with "TEMP?".
class TZntaController {
 public:
  void Attach(const ZntaSimPlatform* platform, const char* tracePath);

  // Runs one command. Returns false when the controller reports an error (`error` says why).
  bool Execute(const std::string& command, std::string& reply, std::string& error);

  int32_t RegisterRedirect(ZntaRedirectCallback callback, void* ctx);
  int32_t UnregisterRedirect(int32_t registration);

 private:
  bool ExecuteLocked(const std::string& command, std::string& reply, std::string& error, bool& redirect);
  void TraceLocked(const std::string& command, bool ok, const std::string& reply, const std::string& error);

  std::mutex Lock_;
  bool Attached_ = false;
  ZntaSimPlatform Platform_{};
  std::string TracePath_;
  std::map<int32_t, double> MapData_;  // "MAPDAT n -1 v": channel n publishes v
  int32_t UserTempChannel_ = 0;        // "USERTEMP c,...": the temperature comes from channel c
  bool TempRedirected_ = false;        // "$redir temp <name> <n> ...", n != 0: TEMP requests go to <name>
  struct TRedirect {
    ZntaRedirectCallback Callback;
    void* Ctx;
  };
  std::map<int32_t, TRedirect> Redirects_;
  int32_t NextRegistration_ = 1;
};
