#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/module.h"
#include "common/fields.h"
#include "lockin/orvx_data_block.h"
#include "measure/raw_measure_results.h"

class TWaveformRecorder;

// How long to average, bound by meaning so that no caller can swap duration and frequency.
struct TAveraging {
  int32_t Mode = 0;      // 0 the duration, 1 the cycles, any other the longer of the two
  double Duration = 0;   // s
  double Cycles = 0;     // drive periods
  double Frequency = 0;  // Hz
};

// The lock-in measurement module: drive-coil current source, two pick-up channels (1 the sample
// coils, 2 the calibration coil), trim coil for nulling, resistance bridge, thermometer input and
// waveform recorder. Every operation answers an integer status: 0 success, 6 bus not open, 3 not in
// the table, else the library's status, unless its comment says otherwise.
//
// Operations may run on the UI thread or the measurement thread (one at a time, as the runs and the
// windows arrange); the recorder thread only touches the recorder. Waits are option time and end
// early while the option is being removed.
class TORVXModule : public TModule {
 public:
  TORVXModule();
  ~TORVXModule() override;

  int32_t StartMeasureFlags = 0;
  // The platform status fields captured when the last measurement was triggered.
  TFields StartMeasureReadings() const;

  // The module's own drive limits as read at initialisation (informational: the calibration's
  // limits stay in force). ModuleLimitsRead tells whether all four reads succeeded.
  double ModuleFieldMin = 0, ModuleFieldMax = 0, ModuleFrequencyMin = 0, ModuleFrequencyMax = 0;
  bool ModuleLimitsRead = false;
  // Calibration memory 1 as "name=value" lines (empty when simulated or unreadable).
  std::vector<std::string> SromData;

  // Life cycle (UI thread). Initialize also runs at every re-initialisation.
  int32_t Initialize();
  // False when the waveform recorder's thread did not end: the module must then stay allocated.
  bool Finalize(bool isReset);

  // Drive and averaging.
  int32_t SetDriveField(double field);
  int32_t SetDriveFrequency(double freq);
  int32_t SetAveragingTime(int32_t mode, double duration, double cycles, double frequency);
  int32_t SetAveragingTime(const TAveraging& a) {
    return SetAveragingTime(a.Mode, a.Duration, a.Cycles, a.Frequency);
  }
  int32_t GetDriveField(double& field);
  int32_t GetDriveFrequency(double& freq);
  int32_t GetAveragingTime(double& time);
  int32_t GetMeasureCount(int32_t& count);
  int32_t ReadGain(double& gain);
  // A gain outside 1..100 is sent as -2 (autorange).
  int32_t WriteGain(double gain);
  int32_t SetMeasureMode(int32_t mode);
  // Only the status of the read is answered; `mode` gets the module's value.
  int32_t GetMeasureMode(int32_t& mode);
  int32_t SetCoilsBoverI(double ModBoverI, double TrimBoverI);
  int32_t GetCoilsBoverI(double& ModBoverI, double& TrimBoverI);
  // Writes the module's reverse-heartbeat time-out (s); one retry on failure.
  int32_t SendReverseHeartbeat(int32_t timeout);
  int32_t ReadThermometer(double& temperature);
  int32_t SetBridgeIVmode(int32_t mode);
  int32_t SetBridgeState(int32_t state);
  int32_t SetBridgeVoltage(double v);
  int32_t SetBridgeCurrent(double i);
  int32_t SetBridgePower(double p);
  int32_t ReadBridgeResistance(double& r);
  int32_t SetTableState(int32_t mode);
  int32_t SetMrTableState(int32_t mode);
  int32_t SetTableNumber(int32_t tableType, int32_t tableNumber);
  int32_t SetTableName(int32_t tableType, const std::string& name);
  // With trace bit 0x200: the operation number goes to the module's trace object.
  void Trace1(int32_t opNumber);

  // Measurement.
  // -1 when the status read failed; 2 when simulated.
  int32_t GetMeasureStatus();
  int32_t GetResultNumber(int32_t& resultNum);
  int32_t StartMeasurement(const std::string& strace = "AC");
  int32_t StopLockin();
  int32_t StopMeasurement(bool zeroField);
  // Simulated: rawResults carries the request in (measureType, pointType, drive, frequency).
  int32_t ReadResults(TORVXDataBlock& tResults, TRawMeasureResults& rawResults);

  // Nulling.
  int32_t NullCoil(int32_t nullMode);
  int32_t GetNullingStatus(int32_t& status);
  int32_t SetNullingField(double field);
  int32_t GetNullingField(double& field);
  int32_t SetNullingFrequency(double frequency);
  int32_t SetNullingTime(double avgTime);
  int32_t SetDrTargetPhase(double TargetPhase);
  int32_t SetTrimRatio(double ratio);
  int32_t SetTrimPhase(double phase);
  int32_t GetTrimRatio(double& ratio);
  int32_t GetTrimPhase(double& phase);
  // 0 success; 1 failed (status 4, stop requested, phase nulling over 30 minutes); 2 timed out
  // (standard) or stopped (phase nulling); else a transfer status. The trim values are read back
  // whatever the result.
  int32_t NullSignal(double amplitude, double frequency, double duration, int32_t iNulling,
                     double targetPhase, int32_t& NullStatus, double& TrimRatio, double& TrimPhase);
  int32_t NullSignalStandard(double amplitude, double frequency, double duration, int32_t& NullStatus,
                             double& TrimRatio, double& TrimPhase);
  int32_t NullSignalDR(double amplitude, double frequency, double duration, int32_t iNulling,
                       double targetPhase, int32_t& NullStatus, double& TrimRatio, double& TrimPhase);

  // Simulation: a result from the coil model (input fields as ReadResults sets them).
  int32_t SimulateMeasurement(TORVXDataBlock& tResults);

  // Waveform capture.
  int32_t StartWaveform(int32_t MeasureType, double frequency, double duration);
  int32_t ProcessWaveform(int32_t npoint, double frequency, double drive);
  TWaveformRecorder& Recorder() { return *Recorder_; }

  // The identity the device name must contain: the settings' "<ProductKey> IDN" in capitals.
  static std::string Identity();

 private:
  int32_t InitializeHardware();
  void CaptureStartReadings();
  int32_t WaitForStatus(int32_t wanted, double periodMs, double boundMs, int32_t& last);

  mutable std::mutex ReadingsLock_;
  TFields StartReadings_{};
  std::unique_ptr<TWaveformRecorder> Recorder_;
};

// The measurement module of the bus (null when the bus object or the module does not exist).
TORVXModule* OrvxModule();
