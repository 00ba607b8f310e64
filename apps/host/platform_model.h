#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The bench host's simulated platform: a magnet, a temperature controller and a sample chamber that
// move over time, plus the host's sequence state (running, held, stop requested). The host object's
// platform calls and the simulated ZNTA controller both answer from one instance.
//
// Every change is planned as a list of timed segments (a status code and a value moving linearly from
// one number to another); a read evaluates the plan at the model's clock. The clock is option time:
// wall time x the host's time scale. All members may be called from any thread.

// One stretch of a planned change.
struct TPlanSegment {
  double Start = 0;  // model seconds
  double End = 0;
  double From = 0;
  double To = 0;
  int32_t Status = 0;
  bool Swing = false;  // a decaying swing around To instead of a straight line
};

// A quantity that follows a plan and rests at its last value with a resting status.
struct TPlannedValue {
  std::vector<TPlanSegment> Plan;
  double Rest = 0;
  int32_t RestStatus = 0;

  // The value and status at time t (the plan is kept; segments before t are dropped).
  void At(double t, double& value, int32_t& status);
  double EndTime(double now) const;
};

class TPlatformModel {
 public:
  // clock: the model's time in seconds. maxField: the magnet's limit (Oe).
  TPlatformModel(std::function<double()> clock, double maxField);

  double Now() const;

  // Magnet. SetField returns 0 when accepted; otherwise non-zero and *why says what was wrong.
  // rate <= 0 asks for the default rate.
  int32_t SetField(double oe, double rate, int32_t approach, int32_t mode, std::string* why = nullptr);
  void GetField(double& oe, int32_t& status);
  // The host object's three magnet limits: largest field, lowest and highest rate.
  void GetMagnetLimits(double& maxField, double& rateMin, double& rateMax) const;
  double DefaultFieldRate() const;
  // Seconds (model time) a SetField of these arguments would take from the given start.
  double FieldChangeSeconds(double from, bool fromPersistent, double to, double rate, int32_t approach,
                            int32_t mode) const;
  bool MagnetPersistent();

  // Temperature. rate in K/min; rate <= 0 asks for the default rate.
  int32_t SetTemperature(double kelvin, double rate, int32_t approach, std::string* why = nullptr);
  // Checks and records a request without acting on it (the controller passed it on to the option).
  int32_t RecordTemperatureRequest(double kelvin, double rate, int32_t approach, std::string* why = nullptr);
  // The last accepted request (set point, rate, approach); at start the resting temperature.
  void GetTemperatureRequest(double& kelvin, double& rate, int32_t& approach) const;
  void GetTemperature(double& kelvin, int32_t& status);
  double TempChangeSeconds(double from, double to, double rate, int32_t approach) const;
  // Limit sets of the controller: 1 = (lowest K, highest K, resolution), 2 = (lowest rate, highest
  // rate, resolution), rates in K/min. SetTempLimits refuses a set whose lowest is above its highest.
  void GetTempLimitSet(int32_t which, double out[3]) const;
  int32_t SetTempLimitSet(int32_t which, const double in[3]);
  // The host object's four numbers: lowest K, highest K, lowest rate, highest rate.
  void GetTempLimits(double& l1, double& l2, double& l3, double& l4) const;

  // Chamber.
  int32_t SetChamber(int32_t command, std::string* why = nullptr);
  int32_t GetChamber();
  double ChamberCommandSeconds(int32_t command) const;
  double Pressure();

  // The host's sequence: running, held by the option (without end, or until a model time), and a
  // stop requested by the controller.
  void SetSequenceRunning(bool running);
  bool SequenceRunning() const;
  void SetHold(bool hold, double minutes = 0);  // minutes <= 0: until released
  bool Holding() const;
  void RequestStop();
  bool StopRequested() const;

 private:
  bool SwitchWarmLocked(double now);
  int32_t TemperatureRequest(double kelvin, double rate, int32_t approach, bool act, std::string* why);

  std::function<double()> Clock_;
  mutable std::mutex Lock_;
  double MaxField_;
  TPlannedValue Field_;
  TPlannedValue Temp_;
  double TempRequest_[2];  // set point, rate
  int32_t TempRequestApproach_ = 0;
  TPlannedValue Chamber_;  // the value is the pressure, the status the chamber state
  double TempLimits1_[3];
  double TempLimits2_[3];
  bool SequenceRunning_ = false;
  bool Hold_ = false;
  double HoldUntil_ = -1;  // < 0: no end
  bool StopRequested_ = false;
};

// Names of the status codes, for the bench host's output.
const char* FieldStatusName(int32_t status);
const char* TempStatusName(int32_t status);
const char* ChamberStateName(int32_t state);
