#pragma once
#include "temperature/oven_hw_base.h"

// The oven on ZNTA: the controller is driven with command strings; it redirects its own temperature
// requests ("$redir temp ...") and the option reads each request back with "TEMP?".
class TZntaOven : public TOvenHWBase {
 public:
  TZntaOven() = default;
  ~TZntaOven() override;

  int32_t StartUp(bool bSet300) override;
  int32_t ShutDown() override;
  int32_t InitializeRedirection() override;
  int32_t UninitializeRedirection() override;
  int32_t StartRedirecting() override;
  int32_t StopRedirecting() override;
  int32_t SetLumivoTempLimits(bool Activate) override;
  int32_t SetLumivoTempSource(bool Activate) override;
  // 1 when the cryopump settings could not be given back.
  int32_t ConfigureCryopump();

 protected:
  double SimulatedMaxTemp() const override { return 1000; }
  bool IsZnta() const override { return true; }
  int32_t TakeRedirectRequest() override;
  int32_t CheckChamber() override;
  int32_t CheckStatusWord(int32_t status) override;
  std::vector<std::pair<std::string, std::function<int32_t()>>> LastSetPointSteps() override;
  int32_t MonitorCode(int32_t) const override { return 1; }

 private:
  // The controller library's registration for redirect requests (0: none).
  int32_t Registration_ = 0;
};
