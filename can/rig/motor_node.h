#pragma once
#include <chrono>

#include "can/rig/rig_node.h"

// Where the carriage's stops are and where it stands when the rig is built: heights in mm on the
// carriage's own axis (the stops do not move when the module redefines its position counter).
struct TRigMotorSetup {
  double BottomStop = 0;     // the holder rests on the bottom stop here (touchdown)
  double TopStop = 72;       // the carriage meets the top stop here (homing)
  double StartPosition = 0;  // where the carriage stands at the first power-on: resting on the bottom stop
  // The module runs this many times faster than real time (motion, oscillation cycles), so a test that
  // runs the option at a time scale can give the rig the same one.
  double TimeScale = 1;
};

// The linear motor module as a CANopen node: mode, positions (metres on the module's side),
// velocity and acceleration, oscillation, the 20-byte results block, the PID set with its
// configuration marker, current limits and drive readings.
//
// With `moves` the module behaves (otherwise every parameter is a plain store, which is how its
// parameter map is checked): a target position is approached with the velocity and acceleration
// limits, the moving flag is set until it is reached; the position counter reads the carriage's
// height less an origin that a write of the counter redefines (refused while moving); a move against
// a stop stalls there, the current reading at the current limit (negative pushing down) and the
// moving flag set until a new target is written; the mode switches the servo off (0), on (1),
// oscillating (2) or into the frequency change (255, the only mode that takes a new frequency); the
// results block gives the oscillation's phasor (phase 95 degrees, metres) over the whole cycles since
// its last read; transmit PDO 1 streams the velocity (bytes 0-3) and position (bytes 4-7) in metres
// while the carriage moves. A power cycle keeps the carriage where it is, with the counter at 0, the
// servo off and the configuration marker cleared.
class TRigMotor : public TRigNode {
 public:
  explicit TRigMotor(uint8_t nodeId, bool moves = false, const TRigMotorSetup& setup = {});

  static constexpr uint8_t kDefaultNode = 10;
  static constexpr size_t kResultsBlockSize = 20;
  static constexpr double kPhaseDeg = 95.0;
  static constexpr double kHoldCurrent = 0.043;  // A, carrying the rod at rest or at constant speed

  // Faults a test can inject (kept across resets; ClearMotorFaults undoes them).
  struct TFaults {
    bool FaultDuringMove = false;   // half-way through a move: following error emergency, servo off
    bool NoStops = false;           // the carriage never meets a stop: moves against one run to the target
    bool Jammed = false;            // moves never get anywhere: the carriage stays, moving stays set
    bool SilentDuringMove = false;  // the node stops answering once a move has started
  };
  TFaults Faults;
  void ClearMotorFaults() { Faults = TFaults{}; }

  // The carriage now (mm on its own axis) and the oscillation amplitude (mm, 0 unless oscillating).
  double Carriage();
  double OscillationAmplitude();
  // The oscillation frequency (Hz, 0 unless oscillating).
  double OscillationFrequency();
  // Position counter of a carriage height (mm).
  double CounterAt(double carriage) const { return carriage - Origin; }
  const TRigMotorSetup& Setup() const { return Config; }

  void Tick(TRigOutput& out) override;

 protected:
  void Populate() override;

 private:
  using TClock = std::chrono::steady_clock;
  double RigSeconds() const;
  void Behave();
  void Advance();
  void Step(double dt);
  void StartMove(double target);
  void EndOscillationWindow();
  double Metres(uint16_t index, uint8_t sub) { return Dictionary().GetNumber(index, sub); }
  std::vector<uint8_t> ResultsBlock();

  bool Moves = false;
  TRigMotorSetup Config;
  TClock::time_point Epoch = TClock::now();
  double LastAdvance = 0;  // rig seconds
  double X = 0;            // carriage, mm
  double V = 0;            // mm/s
  double Origin = 0;       // carriage height at counter 0, mm
  double Target = 0;       // carriage height the servo goes to, mm
  double MoveStart = 0;
  int Mode = 0;
  bool Moving = false;
  int Stalled = 0;  // -1 pushing on the bottom stop, +1 on the top stop
  bool FaultPending = false;
  double OscillationSince = 0;  // rig seconds: start of the results block's cycles
  TClock::time_point LastPdo{};
  double LastPdoPosition = -1e300;
};
