#pragma once
#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "can/rig/rig_forward_model.h"
#include "can/rig/rig_node.h"
#include "can/rig/sample_models.h"

// The lock-in measurement module as a CANopen node: its parameter table (drive, averaging, gain,
// results, statistics, nulling, bridge, thermometer tables, waveform recorder), five transmit PDOs
// and one receive PDO, and its behaviour: run control and status, results from a sample in the coils
// at the field and temperature the rig is told, nulling, and the waveform recorder.
class TRigMeasurementModule : public TRigNode {
 public:
  // nimb: the dilution-refrigerator probe's variant of the module (other name, node 29 by default).
  // measures: the module behaves (measures, nulls, records); without it every parameter is a plain
  // store, which is how its parameter map is checked.
  TRigMeasurementModule(uint8_t nodeId, bool nimb, bool measures = false);

  static constexpr uint8_t kDefaultNode = 22;
  static constexpr uint8_t kDefaultNimbNode = 29;
  // Size of the result block (object 0x6001/6).
  static constexpr size_t kResultBlockSize = 44;

  // Module time runs this many times faster than real time (averaging and the result clock), like
  // the motor's and the oven's, so a run at a time scale sees results as often as it expects them.
  double TimeScale = 1;

  // Where the sample is: the platform's field (Oe) and temperature (K). Kept across resets. The sample
  // moves along its loop (a ferromagnet's branch) as the field changes.
  void SetConditions(double field, double temperature);
  double ConditionsField() const { return Field; }
  double ConditionsTemperature() const { return Temperature; }

  // The sample in the coils (kept across resets). Until one is given: a soft ferromagnet with a
  // remanent moment, so that a centring scan finds it at zero field.
  void SetSample(const TRigSampleModel& model);
  const TRigSampleModel& Sample() const { return Model; }
  static const char* DefaultSampleLine() { return "ferromagnet Ms=2e-5 Hc=100 Hs=200"; }
  // The model, the present field and temperature, and the sample's true moment and chi', chi'' at the
  // present drive frequency, on one line.
  std::string SampleReport() const;

  // Where the sample is relative to the coils and how the motor moves it. Unset: the sample sits where
  // each measurement wants it, and a DC measurement sees no oscillation.
  std::function<TRigSampleGeometry()> Geometry;

  // Streamed process data while operational: transmit PDO 1 carries the coil thermometer's reading
  // (the rig's temperature, K, status 1 = valid) once a second; while measuring, PDOs 2 and 3 carry
  // amplitude (V) and phase (degrees) of the first and second channel once per new result.
  void Tick(TRigOutput& out) override;
  static constexpr double kThermometerPdoPeriodS = 1.0;

  // Faults a test can inject (kept across resets; ClearModuleFaults undoes them).
  struct TFaults {
    bool RailOnStart = false;         // a trigger gives status 3
    bool RailWhileMeasuring = false;  // status 4 once the first result is in
    bool NeverMeasures = false;       // a trigger leaves the status idle
    bool NullingFails = false;        // nulling ends with status 4
    bool NullingNeverEnds = false;    // nulling stays in progress
    bool RecorderNeverReady = false;  // the recorder never reports its data
    bool ShortResultBlock = false;    // the result block comes 4 bytes short
  };
  TFaults Faults;
  void ClearModuleFaults() { Faults = TFaults{}; }

 protected:
  void Populate() override;

 private:
  using TClock = std::chrono::steady_clock;
  void Behave();
  double Number(uint16_t index, uint8_t sub) const;
  // Module seconds in a span of real time (TimeScale times as many).
  double ModuleSeconds(TClock::duration d) const;
  double ElapsedS() const;
  int32_t SequenceNow() const;
  uint8_t StatusNow() const;
  std::vector<uint8_t> ResultBlock() const;
  struct TChannels {
    double I1, Q1, I2, Q2;  // in-phase and quadrature of the pick-up and calibration channels (V)
  };
  TChannels ChannelsNow() const;
  // The gain the input stage has now: the one written, or with autorange the highest that keeps the
  // pick-up signal inside the input range.
  double GainNow() const;
  bool Railed() const;

  bool Measures = false;
  bool Autorange = false;
  double Field = 0, Temperature = 300;
  // Mutable: its noise draws a new number at every reading.
  mutable TRigSampleModel Model;
  bool Measuring = false;
  uint8_t Status = 0;
  TClock::time_point TriggerTime{};
  int32_t SequenceBase = 0;
  int NullingPolls = 0;
  // The trim coil's share of the pick-up, in units of the calibration coil's signal: nulling sets it so
  // that the pick-up reads nothing where the sample then sits; it follows the drive from then on.
  std::complex<double> Trim{0, 0};
  uint8_t NullingMode = 0;
  std::vector<float> RecordedSignal, RecordedCal;
  size_t RecorderNext = 0;
  bool RecorderReady = false;
  bool CalRead = true;  // the pair's calibration value has been read
  int32_t LastStreamedSequence = -1;
  TClock::time_point LastThermometerPdo{};
};
