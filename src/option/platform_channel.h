#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The text command channel to the platform. On ZNTA the commands go to the controller through its
// communication library (or, with the platform simulated, get canned replies); on Calvon and Glacio
// the same command strings are carried out through the host's automation object.

// Install on ZNTA: loads the controller library unless the platform is simulated. 0 = fine.
int32_t LoadPlatformLibrary();
void UnloadPlatformLibrary();
bool PlatformLibraryLoaded();

// The controller library's redirect requests: `callback` (with `ctx`) is registered while the library
// is loaded. Returns the registration (> 0) for UnregisterPlatformRedirects, or <= 0 when none was
// made. A context must stay valid until it is unregistered: the library outlives the option.
int32_t RegisterPlatformRedirects(void (*callback)(void* ctx, int32_t wParam, int32_t lParam), void* ctx);
int32_t UnregisterPlatformRedirects(int32_t registration);

// Sends one command and returns whether it FAILED. `reply` receives the reply text (";" when the
// controller gave none). With `trace`, the command and reply are traced under the GPIB category.
bool SendPlatformCommand(const std::string& command, std::string& reply, bool trace);
// SendPlatformCommand with trace on.
bool QueryPlatform(const std::string& command, std::string& reply);

// The reply as n + 1 numbers (values[0..n]): cut at the first ';', split at commas and blanks; a
// missing, empty or malformed item is UnsetValue.
std::vector<double> ParseReplyNumbers(const std::string& reply, int32_t n);

// "FORCE " while a host or controller sequence runs (so the controller accepts set commands), else "".
std::string ForcePrefix();

// Exposed for tests: the emulation on Calvon/Glacio and the canned replies of a simulated ZNTA
// platform. Both return whether the command failed.
bool EmulatePlatformCommand(const std::string& command, std::string& reply);
bool SimulatePlatformReply(const std::string& command, std::string& reply);
