#pragma once
#include <cstdint>
#include <string>

#include "orvx/option_abi.h"

// The host application's automation object, as the option calls it. Install creates it from the
// identifier of the platform; without it every call answers at once with its "not available" value.
// Calls are serialised by one lock (they come from the UI thread and from worker threads), and that
// lock is never held while messages are pumped.

// Creates the object registered under the platform's identifier. false when nobody registered it.
bool CreateHostObjectFor(int32_t platformKind);
void ReleaseHostObject();
bool HostObjectReady();
// The identifier the host registers its object under for a platform kind ("" for an unknown host).
const char* HostObjectIdentifier(int32_t platformKind);

// One wrapper per host call. Results are the host's (0 = success) unless noted.
int32_t HostAddMenuItem(const std::string& caption, int32_t& id);
int32_t HostDeleteMenuItem(const std::string& caption, int32_t& id);
int32_t HostRunMacro(const std::string& path);
// Returns the class's hMeasure (0 when the call failed).
int32_t HostRegisterMeasurement(const std::string& keyword, const std::string& group, int32_t kind);
int32_t HostUnRegisterMeasurement(int32_t hMeasure);
int32_t HostSetSeqCmdItem(int32_t hMeasure, int32_t hSeqCmd);
int32_t HostClrSeqCmdItem(int32_t hMeasure, int32_t hSeqCmd);
int32_t HostSetOptionTempSource(int32_t source, int32_t handle);
int32_t HostSetOptionTempLimits(int32_t mode, double& minK, double& maxK);
// The same with the two further limits given (the call above sends 0.01 and 1000).
int32_t HostSetOptionTempLimits(int32_t mode, double& minK, double& maxK, double third, double fourth);
// Fills the four limits; starts from 50, 400, 0.01, 50 and repairs values the host left implausible.
int32_t HostGetTempLimits(double& l1, double& l2, double& l3, double& l4);
void HostDisplayGraph(const std::string& text);
void HostSetHoldoffState(int32_t hold);
int32_t HostGetMacroState();
int32_t HostGetField(double& field, int32_t& status);
int32_t HostGetPressure(double& pressure, int32_t& status);
int32_t HostSetField(double field, double rate, int32_t approach, int32_t mode);
int32_t HostGetMagnetLimits(double& l1, double& l2, double& l3);
int32_t HostGetTemperature(double& kelvin, int32_t& status);
int32_t HostSetTemperature(double kelvin, double rate, int32_t approach);
int32_t HostGetChamber(int32_t& state);
int32_t HostSetChamber(int32_t command);
// The platform's own temperature read (GetChamberTemp on Calvon, BaseSys_GetTemperature on Glacio).
int32_t HostGetPlatformTemperature(double& kelvin, int32_t& status);
int32_t HostRegisterRedirect(int32_t a, int32_t b);
int32_t HostRegisterRedirectEx(int32_t a, int32_t b, int32_t c);
int32_t HostUnregisterRedirect();
