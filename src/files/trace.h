#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Trace categories (bits of TraceFlags).
enum : uint32_t {
  kTraceGpib = 0x001,
  kTraceOrvx = 0x002,
  kTraceMotor = 0x004,
  kTraceTouchdown = 0x008,
  kTraceOven = 0x010,
  kTraceHysteresis = 0x020,
  kTraceAcSteps = 0x040,
  kTraceCalvon = 0x080,
  kTraceSequence = 0x100,
  kTraceOrvxOps = 0x200
};

extern std::atomic<uint32_t> TraceFlags;

// Traces `s` when `category` shares a bit with TraceFlags. Any thread.
void Trace(uint32_t category, const std::string& s);
