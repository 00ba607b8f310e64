#pragma once
#include <cstdint>
#include <string>

// The option object the host drives through its automation interface. The option's state is
// process-wide (see option_globals.h); this class only carries the operations. Each operation
// returns a status (0 = success) and writes its result to Value, as the host expects.
class TOption {
 public:
  int32_t SubmitDatafile(const std::string& szDatafile, int32_t lMode, int32_t& Value);
  int32_t CommandMessage(int32_t lMsgId, int32_t lParam, int32_t wParam, int32_t& Value);
  int32_t Install(int32_t hOption, int64_t hWnd, int32_t bSimulate, int32_t& Value);
  int32_t Uninstall(int32_t& Value);
  int32_t Configure(int32_t& Value);
  int32_t RunSequenceMeasurement(int32_t hMeasure, const std::string& szParams, int32_t& Value);
  int32_t AbortMeasurement(int32_t hMeasure, int32_t bQuery, int32_t& Value);
  int32_t QueryAbort(int32_t hMeasure, int32_t& Value);
  int32_t DestroySeqCmd(int32_t hMeasure, int32_t hSeqCmd, int32_t& Value);
  int32_t ParseCommandString(int32_t hMeasure, int32_t hSeqCmd, const std::string& szParams, int32_t& Value);
  int32_t GetEditorString(int32_t hMeasure, int32_t hSeqCmd, std::string& Value);
  int32_t GetFileString(int32_t hMeasure, int32_t hSeqCmd, std::string& Value);
  int32_t GetToolbarString(int32_t hMeasure, int32_t hSeqCmd, std::string& Value);
  int32_t EditSeqCommand(int32_t hMeasure, int32_t hSeqCmd, int32_t& Value);
  int32_t GetClassItem(int32_t hMeasure, int32_t lMode, int32_t hSeqCmd, int32_t& Value);
  int32_t InitParams(int32_t hMeasure, int32_t hSeqCmd, int32_t& Value);
  int32_t GetTemperature(double& fTemp, int32_t& fStatus, int32_t& Value);
  int32_t SetTemperature(double fTemp, double fRate, int32_t fApproach, int32_t& Value);

  // The class index (1..7) of a host class handle; 0 for none. A handle of 0 never matches.
  static int32_t ClassOfMeasure(int32_t hMeasure);
};

// The platform kind for a host executable name (compared lower-cased, ".exe" cut).
int32_t DetectPlatformKind(const std::string& executableName);
