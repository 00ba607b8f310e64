#pragma once
#include <atomic>
#include <cstdint>

#include "common/fields.h"

// Small functions every part of the option uses to read and drive the platform. Each returns 0 on
// success unless noted. Any thread.

int32_t GetPlatformTemperature(double& kelvin, int32_t& status);
int32_t GetPlatformField(double& oersted, int32_t& status);
// A magnet status a measurement can use: settled or changing (1..8), or 12.
bool FieldStatusUsable(int32_t status);
// The field read succeeded with a usable status and a finite value.
bool PlatformFieldReadable();
// The temperature read succeeded with one of the statuses a measurement may start on.
bool PlatformTemperatureReadable();
// UnsetValue when no pressure is known.
double GetPlatformPressure();
bool ChamberInHiVac();
int32_t GetChamberState(int32_t& state);
int32_t SetPlatformTemperature(double kelvin, double rate, int32_t approach);
int32_t SetPlatformField(double oersted, double rate, int32_t approach, int32_t mode);
int32_t SetChamber(int32_t command);
// The same, also recording that a chamber command is pending (read by the install wizard).
int32_t SetChamberPending(int32_t command);
int32_t SetChamberClearPending(int32_t command);
extern std::atomic<bool> ChamberCommandPending;
// 1 when any of the three reads failed. reserved is always 0.
int32_t GetPlatformStatus(int32_t& tempStatus, int32_t& fieldStatus, int32_t& chamberState,
                          int32_t& reserved);
// x rounded; a, b, c its bytes 0, 1, 2.
void DecodeStatusBytes(double x, int32_t& a, int32_t& b, int32_t& c);
// [0] time stamp, [1] status word, [2] temperature K, [3] field Oe. 1 when any read failed.
int32_t GetSystemData(TFields& record);
// 0 or -1 (no host object, or an error); defaults 300 K, status 0.
int32_t GetPlatformSampleTemperature(double& kelvin, int32_t& status);
// 0/1; four limits.
int32_t GetPlatformTempLimits(double& l1, double& l2, double& l3, double& l4);

// The host data channel the coil thermometer publishes its temperature on (0 = none).
extern std::atomic<int32_t> ThermometerMapChannel;
