#pragma once
#include <cstdint>
#include <string>

// The text command channel to the platform controller. On a controller platform the commands go
// to its communication library; elsewhere they are emulated through the host object.

// Sends one command; returns 0 when it was accepted (the reply is dropped).
int32_t SendPlatformCommandSimple(const std::string& command);
// 2 when the controller reports a running sequence, else 0.
int32_t ControllerSequenceStatus();
