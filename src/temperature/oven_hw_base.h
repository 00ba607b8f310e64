#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/module.h"
#include "config/oven_config.h"
#include "temperature/oven_host_state.h"

namespace ui {
class TTimer;
}

// The sample oven: a heater on the sample rod with its own module. While it runs the option is the
// platform's temperature source: temperature requests are redirected to the module and its
// temperature, streamed as PDOs, goes back to the host. Two variants differ in how they talk to the
// platform (TCnOven: the host automation object; TZntaOven: platform command strings).
//
// Results are 0 for success. Every operation runs on the UI thread; what the CAN callback shares with
// the oven (UsingPDOs, MapChannel, the last PDO, the sent time and the redirect flag) lives in gBus as
// atomics or under OvenPdoLock.
class TOvenHWBase : public TModule {
 public:
  TOvenHWBase();
  ~TOvenHWBase() override;

  int32_t DiagDataFlags = 0;
  double OvenMinTemp = 300;
  double OvenMaxTemp = 1000;
  int32_t OvenSimTemp = 300;
  bool OvenSimTempRising = true;
  THeaterStick Stick;
  int32_t MapChannel = 24;
  std::atomic<bool> OvenAlive{false};
  bool StartingUp = false;
  bool Active = false;
  bool DiagMode = false;
  bool UsingPDOs = false;
  bool RedirectReceived = false;
  TTempRec LastSetTemp;
  double OldCryoTimeout = 30;
  int32_t OldCryoPrepumpMinTime = 30;
  int32_t OldCryoPrepumpMaxTime = 300;
  int32_t HiVacErrCounter = 0;
  bool Redirecting = false;
  bool PDOsCreated = false;
  std::string StatusLabel = "Status: ";  // the main window's oven label

  // Parameter transfers: 6 when the bus is not open; 0 without a transfer when the oven is simulated
  // (a read leaves the value as it was); otherwise the typed transfer. No simulated value is kept.
  int32_t SendSDO(int32_t param, double value) override;
  int32_t SendSDO(int32_t param, int32_t value) override;
  int32_t ReadSDO(int32_t param, double& value) override;
  int32_t ReadSDO(int32_t param, int32_t& value) override;
  // The row of a parameter: 3 when the number is not in the table.
  int32_t GetSdoData(int32_t param, int32_t& SdoIx, int32_t& SdoSubIx, int32_t& SdoType, int32_t& SdoLen,
                     double& SdoScale) const;

  bool IsAlive() const override { return OvenAlive.load(); }

  // Bring-up: finds the module and reads its identity and limits (no start).
  virtual int32_t CheckForModule();
  // The wizard and the recovery: makes the module ready (operational, heater off, PDO created).
  virtual int32_t Initialize(int32_t CanId);
  virtual int32_t StartUp(bool bSet300) = 0;
  virtual int32_t ShutDown() = 0;
  virtual int32_t InitializeRedirection() = 0;
  virtual int32_t UninitializeRedirection() = 0;
  virtual int32_t StartRedirecting() = 0;
  virtual int32_t StopRedirecting() = 0;
  virtual int32_t SetLumivoTempLimits(bool Activate) = 0;
  virtual int32_t SetLumivoTempSource(bool Activate) = 0;
  // A platform temperature request. kRefusedSetPoint: a set point outside the oven's limits, refused
  // without touching the module (the oven keeps its set point; nothing needs recovering).
  int32_t HandleRedirect(int32_t wParam, int32_t lParam);
  static constexpr int32_t kRefusedSetPoint = -3;
  // One monitor pass (every OvenTimer tick). 0 fine; otherwise the variant's fault code.
  int32_t MonitorOvenSystem();
  int32_t TryToRecoverFromError();

  // The main window's handlers: the oven timer's tick and a redirect request.
  void OvenTimerTimer();
  void WMRedirect(int32_t wParam, int32_t lParam);

  int32_t CheckHeaterStick();
  void SelectOven(bool Select);
  int32_t Finalize(bool IsReset);
  int32_t TestHeater(bool StartTest, double Current);

  // The oven's timer (interval set by StartUp); UI thread.
  void SetOvenTimer(uint32_t intervalMs, bool on);
  bool OvenTimerOn() const;
  bool Recovering() const { return Recovering_; }

 protected:
  // What the variants tell apart.
  virtual double SimulatedMaxTemp() const = 0;
  virtual bool IsZnta() const = 0;
  // Where the request of a redirect comes from (LastSetTemp, or the controller's "TEMP?").
  virtual int32_t TakeRedirectRequest() = 0;
  // The platform part of a monitor pass (step 4): 0 or the variant's fault code.
  virtual int32_t CheckChamber() = 0;
  // The status word check of a monitor pass: 0 or a fault code.
  virtual int32_t CheckStatusWord(int32_t status) = 0;
  // The last set point again after a recovery, as steps with the text shown when a step fails (or
  // is not reached because an earlier one failed); an empty text shows nothing.
  virtual std::vector<std::pair<std::string, std::function<int32_t()>>> LastSetPointSteps() = 0;
  // The variant's code for a monitor fault (TCnOven has one per step, TZntaOven 1 for all).
  virtual int32_t MonitorCode(int32_t cnCode) const = 0;

  void SetNameAndVersions();
  // Reads 199 and 200 into the limits (defaults 300 and 1000 on failure); the first failure's status.
  int32_t ReadTemperatureLimits();
  // Add node, search node, boot state (each failure shown and returned).
  int32_t ConnectNode(int32_t node);
  // Identity texts (16-bit characters up to the first 0 or the received length).
  int32_t ReadWideText(int32_t param, std::string& text);
  void LoadCalibrationMemory();
  void PublishHostState();
  void InstallRedirectHandler(bool on);
  // From here on the module's PDO reports go to the host, starting with the next one.
  void EnablePdoReports();
  // The end both starts share: the monitor timer, the module's reverse heartbeat and the host's
  // temperature source. 0, or the failed heartbeat write's status (shown).
  int32_t FinishStartUp();
  // The end both shutdowns share: no redirect handler, no oven timer, the oven deselected, and the
  // module left pre-operational and removed from the master (with `releaseModule`, on a real bus).
  // Shows the failure and returns 1 when `error`, else 0.
  int32_t FinishShutDown(bool releaseModule, bool error);
  // Stops the oven timer and shows the pass's message before recovering; shuts down when that fails.
  void RecoverOrShutDown(const std::string& restartText, const std::string& failText);

 private:
  // One recovery attempt: 0 when the oven runs again, 1 when it failed, 2 when the module was not
  // found at all.
  int32_t RecoveryAttempt();
  // Waits for parameter 4 to read 0: up to `reads` reads `pauseMs` apart. With `reinitOnFailure` a
  // failed read re-initialises the oven node (never the shared bus) and ends the wait.
  bool WaitForModule(int32_t reads, double pauseMs, bool reinitOnFailure);

  std::unique_ptr<ui::TTimer> OvenTimer_;
  std::unique_ptr<ui::TTimer> SetTempTimer_;
  bool Recovering_ = false;
};

// Calibration memory of the oven module (name=value lines), created on first use, freed by Finalize.
extern std::unique_ptr<std::vector<std::string>> OvenSromData;
// Chamber state 7 (high vacuum) was seen since the oven started.
extern std::atomic<bool> HiVacReached;
