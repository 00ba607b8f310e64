#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui_loop.h"
#include "platform/window.h"

// The option's main window, headless: the owner of the periodic poll (hardware start on the first
// tick, platform status, the magnet-persistent rule, module housekeeping), of the bus keep-alive and
// heartbeat timers, and the receiver of the worker threads' notifications.
class TfrmRzmMain : public TWindow {
 public:
  // Poll states (the poll timer's tag).
  enum : int32_t { kPollStopped = 0, kPollInitialize = 1, kPollInitializing = 2, kPollRunning = 3 };

  TfrmRzmMain();
  ~TfrmRzmMain() override;

  ui::TTimer PollTimer;       // 1000 ms; Tag = poll state
  ui::TTimer HeartbeatTimer;  // 5000 ms
  ui::TTimer KeepAliveTimer;  // 50 ms
  TControl ChamberSummary;    // temperature and chamber text of the install page
  TControl DataFolder;        // folder of the current data file
  TControl DataFileName;      // its name

  // Starts polling: the first tick brings the hardware up.
  void StartPolling();
  void StopTimers();
  // One poll tick (what the timer runs); public for tests.
  void PollTick();
  void UpdateSystemStatus();
  // The caption: product name, the bring-up's words and the data file in brackets.
  void RefreshCaption();

  void HandleMessage(uint32_t msg, const TMessageData& data) override;

  // The chamber summary texts of a temperature status and a chamber status code.
  static std::string TemperatureStatusText(int32_t code);
  static std::string ChamberStatusText(int32_t code);

 private:
  int32_t TickCount_ = 0;
  double LastNotDrivenMs_ = 0;  // option time: a wall-clock date would jump with clock changes
};

// The main window while the option is installed (null otherwise). UI thread.
TfrmRzmMain* MainWindow();
void CreateMainWindow();
void DestroyMainWindow();
