#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Trace categories (bits of TraceFlags). The settings key "TRACE" switches them on by words.
enum : uint32_t {
  kTraceGpib = 0x001,        // "GPIB": host command channel
  kTraceOrvx = 0x002,        // "ORVX": bus traffic of the measurement module
  kTraceMotor = 0x004,       // "MOTOR": bus traffic of the motor module
  kTraceTouchdown = 0x008,   // "TOUCHDOWN": touchdown and locate steps
  kTraceOven = 0x010,        // "OVEN": oven control
  kTraceHysteresis = 0x020,  // "HYSTERESIS": field and temperature sweeps
  kTraceAcSteps = 0x040,     // "ACSTEPS": steps of the AC measurement
  kTraceCalvon = 0x080,      // "CALVON": the Calvon platform controller node
  kTraceSequence = 0x100,    // "SEQUENCE": sequence command execution
  kTraceOrvxOps = 0x200      // measurement module operations (no word sets it)
};

// Trace categories switched on. Zero at install until the settings are read; the settings only add
// bits, so a category once on stays on until the option is removed.
extern std::atomic<uint32_t> TraceFlags;

// The bits named by the words of a "TRACE" text: each word found anywhere in it (case-blind, as a
// substring) sets its bit ("motor,touchdown" gives 0x00C).
uint32_t TraceWordsMask(std::string_view text);

// Debug logging is on: DebugMode or TraceFlags non-zero.
bool DebugLoggingOn();

// Traces `s` when `category` shares a bit with TraceFlags. Any thread: the line is stamped, buffered
// for the debug log file (and written at once when `write`) under the trace lock, and shown in the
// debug-log window on the UI thread (posted there from other threads; a worker that was told to
// terminate posts nothing).
void Trace(uint32_t category, const std::string& s, bool write = true);

// Traces `s` whatever the categories (the log writer traces every logged message this way).
void TraceText(const std::string& s, bool write);
