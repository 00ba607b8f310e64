#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui_loop.h"
#include "platform/window.h"
#include "ui/magnet_persistence.h"
#include "ui/main_window_reprocess.h"

// The option's main window, headless: the owner of the periodic poll (hardware start on the first
// tick, platform status, the magnet-persistent rule, module housekeeping), of the bus keep-alive and
// heartbeat timers, and the receiver of the worker threads' notifications.
class TfrmRzmMain : public TWindow {
 public:
  // Poll states (the poll timer's tag).
  enum : int32_t { kPollStopped = 0, kPollInitialize = 1, kPollInitializing = 2, kPollRunning = 3 };

  TfrmRzmMain();
  ~TfrmRzmMain() override;

  ui::TTimer PollTimer;        // 1000 ms; Tag = poll state
  ui::TTimer HeartbeatTimer;   // 5000 ms
  ui::TTimer KeepAliveTimer;   // 50 ms
  TControl ChamberSummary;     // temperature and chamber text of the install page
  TControl DataFolder;         // folder of the current data file
  TControl DataFileName;       // its name
  TControl UnitsChoice;        // moment units: "emu", "Am2"
  TControl AnalogOutput;       // the module's analog (BNC) output selection, items 1 and 2
  TControl WaveformRecording;  // "Do waveform recording" (Checked)
  TControl WaveformPoints;     // at most this many points per recording; empty or 0: no limit
  // The buttons; "Adv, Locate..." is shown only when the settings ask for the advanced locate window.
  TControl InstallButton, ConfigureButton, BrowseButton, ViewButton, MeasureACButton, MeasureDCButton,
      AdvLocateButton, FrictionScanButton;
  TReprocessGroup Reprocess;  // shown when the settings ask for it

  // Starts polling: the first tick brings the hardware up.
  void StartPolling();
  void StopTimers();
  // One poll tick (what the timer runs); public for tests.
  void PollTick();
  void UpdateSystemStatus();
  // The caption: product name, the bring-up's words and the data file in brackets.
  void RefreshCaption();
  // What depends on the settings read at bring-up (the advanced locate button).
  void RefreshButtons();

  void HandleMessage(uint32_t msg, const TMessageData& data) override;

  // The chamber summary texts of a temperature status and a chamber status code.
  static std::string TemperatureStatusText(int32_t code);
  static std::string ChamberStatusText(int32_t code);

 private:
  void RefreshMotorTemperatures();
  void RefreshAnalogOutput();

  int32_t TickCount_ = 0;
  TMagnetPersistence Magnet_;
  double LastMotorTempMs_ = -1;  // option time of the last motor temperature read; -1: never
};

// The main window while the option is installed (null otherwise). UI thread.
TfrmRzmMain* MainWindow();
void CreateMainWindow();
void DestroyMainWindow();

// Shows CenterPosition in the advanced locate window (as a 32-bit float, with 3 decimals). Any thread:
// the notice is posted, never sent.
void UpdateCenter();
