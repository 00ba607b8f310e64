#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/locate_cmd.h"

// The value checks of the measurement steps, in one place for both the sequence editors (which refuse
// an OK) and the steps as they run (which refuse to start): a step read from sequence text never gets
// past a value its editor would have refused. Pure: a value and its limits in, a message or "" out.

// One numeric field's accepted range and the warning that names it; `Format` takes (Min, Max).
struct TFieldLimit {
  std::string Format;
  double Min = 0;
  double Max = 0;
};

// True when `value` is a finite number within the limit's bounds.
bool WithinLimit(const TFieldLimit& limit, double value);
// The limit's warning with its bounds filled in.
std::string LimitMessage(const TFieldLimit& limit);
// "" when `value` is within the limit, else its warning.
std::string LimitFault(const TFieldLimit& limit, double value);

// The limits the editors and the run share. Those that follow a calibration or the platform read it
// at the call.
namespace step_limits {
TFieldLimit Repetitions();  // AC and DC steps
TFieldLimit ACDuration();
TFieldLimit ACCycles(int32_t durationMode);
TFieldLimit ACTargetPhase();
TFieldLimit ACDeltaTime();
TFieldLimit ACDeltaTemperature();
TFieldLimit ACDeltaField();
TFieldLimit DCAmplitude();
TFieldLimit DCFrequency();
TFieldLimit DCDuration();
TFieldLimit DCDeltaTime();
TFieldLimit DCDeltaTemperature();
TFieldLimit DCDeltaField();
// Sweeps: `field` for the field sweep, else the temperature sweep.
TFieldLimit SweepAmplitude(bool field);
TFieldLimit SweepFrequency(bool field);
TFieldLimit SweepDuration(bool field, double frequency);
TFieldLimit SweepDeltaTime();
TFieldLimit SweepDeltaTemperature();
TFieldLimit SweepDeltaField();
TFieldLimit SweepCount(bool field);
// The increment of a sweep over `span`: no finer than the point count allows.
TFieldLimit SweepIncrement(bool field, double span, double minIncrement, double maxIncrement);
TFieldLimit SweepWaitTime();
TFieldLimit SweepRepetitions();
TFieldLimit SweepAcTime(bool field);
TFieldLimit SweepAcCycles(bool field);
TFieldLimit FieldHigh();
TFieldLimit FieldLow(double high);
TFieldLimit FieldStart(double low, double high);
TFieldLimit FieldRate();
TFieldLimit TemprStart();
TFieldLimit TemprEnd();
TFieldLimit TemprRate();
// The finest temperature step a stepped sweep is given, K.
inline constexpr double kMinTemprIncrement = 0.001;
TFieldLimit LocateAmplitude();
TFieldLimit LocateFrequency();
TFieldLimit LocateLocation();
}  // namespace step_limits

// One value of the AC step's drive amplitude or frequency list: "" or the editor's message.
std::string DriveListValueFault(double value, bool amplitude);
// The whole list, empty included.
std::string DriveListFault(const std::vector<double>& values, bool amplitude);
// The AC list of a sweep: "" or the sweep editor's message (`field` for the field sweep).
std::string SweepAcListValueFault(double value, bool amplitude, bool field);

// A whole step: the first message its editor would show for these values, "" when every check passes.
// A stop step has nothing to check.
std::string ACStepFault(const TACMeasureCmd& cmd);
std::string DCStepFault(const TDCMeasureCmd& cmd);
std::string FieldSweepStepFault(const THysteresisFieldCmd& cmd);
std::string TemprSweepStepFault(const THysteresisTemprCmd& cmd);
std::string LocateStepFault(const TLocateCmd& cmd);
