#pragma once
#include <cstdint>
#include <functional>
#include <string>

// How a sweep drives the platform. The run uses TSweepPlatformChannel; tests script their own.
class TSweepPlatform {
 public:
  virtual ~TSweepPlatform() = default;
  // Sends the field (temperature) target. `targetStep` receives the distance from the platform's value
  // to the target, 0 when no move was needed (or, for a temperature, when the present value is unknown).
  // False when the platform refused; the failure's message has been posted.
  virtual bool SetField(int32_t mode, double rate, double target, double approach, double& targetStep) = 0;
  virtual bool SetTemperature(double rate, double target, double approach, double& targetStep) = 0;
  // A field sweep that ends early leaves the magnet holding the field it has reached. Nothing is sent
  // when the present field cannot be read.
  virtual void HoldField(double rate, double approach) = 0;
};

// The platform's rate a sweep uses when it moves to its first target and to its end field: the
// highest field rate the platform accepts (0.99 of its maximum).
double SweepDefaultFieldRate();
// The present temperature is taken as reached within this distance of a target, K.
inline constexpr double kTempStepSize = 0.01;

// Through the platform command channel ("FIELD ...", "TEMP ...", with "FORCE " while a sequence runs).
// `wait(ms)` waits option time and answers true when the run was cancelled meanwhile; `post` shows a
// status line. Measurement thread.
class TSweepPlatformChannel : public TSweepPlatform {
 public:
  using TWait = std::function<bool(double ms)>;
  using TPost = std::function<void(int32_t level, const std::string& text)>;
  TSweepPlatformChannel(TWait wait, TPost post);

  bool SetField(int32_t mode, double rate, double target, double approach, double& targetStep) override;
  bool SetTemperature(double rate, double target, double approach, double& targetStep) override;
  void HoldField(double rate, double approach) override;

 private:
  // Sends `command`, once more after a second when it fails; false when both failed.
  bool SendWithRetry(const std::string& command, const std::string& sendTrace,
                     const std::string& resendTrace);

  TWait Wait_;
  TPost Post_;
};

// The mode of the last FIELD target command (-1 until one was sent). A target within the step size is
// sent anyway when the magnet was last put in another mode.
int32_t LastFieldMode();
void ResetLastFieldMode();
