#pragma once
#include "temperature/oven_hw_base.h"

// The oven on Calvon and Glacio: the platform is reached through the host's automation object, which
// sends its temperature requests to the option (SetTemperature) while the oven is the source.
class TCnOven : public TOvenHWBase {
 public:
  TCnOven();

  int32_t StartUp(bool bSet300) override;
  int32_t ShutDown() override;
  int32_t InitializeRedirection() override { return 0; }
  int32_t UninitializeRedirection() override { return 0; }
  int32_t StartRedirecting() override;
  int32_t StopRedirecting() override;
  int32_t SetLumivoTempLimits(bool Activate) override;
  int32_t SetLumivoTempSource(bool Activate) override;

 protected:
  double SimulatedMaxTemp() const override { return 1100; }
  bool IsZnta() const override { return false; }
  int32_t TakeRedirectRequest() override;
  int32_t CheckChamber() override;
  int32_t CheckStatusWord(int32_t status) override;
  std::vector<std::pair<std::string, std::function<int32_t()>>> LastSetPointSteps() override;
  int32_t MonitorCode(int32_t cnCode) const override { return cnCode; }
};
