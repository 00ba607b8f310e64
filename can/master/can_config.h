#pragma once
#include <functional>
#include <string>

// How the CAN library picks its channel, read when a board is opened:
//   ORVX_CAN_CHANNEL        "virtual:<bus>" (default "virtual:orvx") or "socketcan:<interface>"
//   ORVX_CAN_SDO_TIMEOUT_MS time-out of each SDO response in real milliseconds (default 1000,
//                           accepted 1..600000)
//   ORVX_CAN_RIG            "1" starts the simulated modules in this process on the virtual bus
struct TCanLibraryConfig {
  std::string Channel = "virtual:orvx";
  double SdoTimeoutMs = 1000.0;
  bool StartRig = false;
};

// Reads the configuration through `lookup` (a getenv-like function; null means unset). Values that
// do not parse keep their defaults and are described in *problems (when given).
TCanLibraryConfig ReadCanLibraryConfig(const std::function<const char*(const char*)>& lookup,
                                       std::string* problems = nullptr);
TCanLibraryConfig CanLibraryConfigFromEnvironment();
