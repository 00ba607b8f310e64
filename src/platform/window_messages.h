#pragma once
#include <cstdint>
#include <string>

// Notification ids of the option's windows. The numbers are ids only: every notification carries its
// data in a TMessageData that owns it, so a message dropped at shutdown leaks nothing and a text
// never outlives a buffer someone else frees.
inline constexpr uint32_t WM_USER = 0x400;

inline constexpr uint32_t WM_OPT_STATUS = WM_USER + 0x01;           // WParam level, Text the status text
inline constexpr uint32_t WM_OPT_DC_RESULTS = WM_USER + 0x02;       // show the latest DC results
inline constexpr uint32_t WM_OPT_AC_RESULTS = WM_USER + 0x03;       // show the latest AC results
inline constexpr uint32_t WM_OPT_TRACE = WM_USER + 0x04;            // WParam 1 = write to file, Text the line
inline constexpr uint32_t WM_OPT_CENTER = WM_USER + 0x05;           // Number the centre position (mm)
inline constexpr uint32_t WM_OPT_REDIRECT = WM_USER + 0x06;         // WParam/LParam the redirect request
inline constexpr uint32_t WM_OPT_LOCATE_DELTAS = WM_USER + 0x07;    // show the locate data-logging deltas
inline constexpr uint32_t WM_OPT_MEASURE_STOPPED = WM_USER + 0x08;  // a measurement ended
inline constexpr uint32_t WM_OPT_DATAFILE_CHANGED = WM_USER + 0x09;  // show the current data file
inline constexpr uint32_t WM_OPT_AC_SETUP = WM_USER + 0x0A;          // refresh from the running AC setup
inline constexpr uint32_t WM_OPT_CAPTION_CHANGED = WM_USER + 0x0B;   // rebuild the main window's caption

// The data of one window message. Text is UTF-8; Number carries a floating value (the centre
// position) without squeezing it through the bits of an integer.
struct TMessageData {
  int64_t WParam = 0;
  int64_t LParam = 0;
  std::string Text;
  double Number = 0;
};
