/*
 * Sets up the motor node: a table of parameter rows that Populate turns into dictionary entries
 * with their power-on values, the identity, emergency texts and calibration memory set once in the
 * constructor, and the reset of the motion state. The carriage height set in the constructor and
 * the injected faults are members that Populate does not touch, so they outlast a reset, while the
 * origin, target, mode and PDO bookkeeping start over. The hooks that make the parameters behave
 * are installed only when the node moves.
 */
#include "can/rig/motor_node.h"

#include "can/rig/rig_parameter_row.h"

using namespace rig_types;

namespace {

// Index, sub-index, type, power-on value and name of each plain parameter. Lengths are in metres
// and the motion multiplies them by 1000, so the default velocity 0.1 caps speed at 100 mm/s and
// acceleration 1.0 gives 1000 mm/s². The current limit 0.5 is in amperes and must stay at or above
// 0.01 A, or a move never starts.
const TRigParameterRow kParameters[] = {
    {0x6000, 1, U8, 0, "mode"},
    {0x6000, 2, R32, 0.0, "position counter"},
    {0x6000, 4, R32, 0.0, "position 4"},
    {0x6001, 1, R32, 1.0, "maximum acceleration"},
    {0x6001, 2, R32, 0.1, "velocity"},
    {0x6001, 3, R32, 0.0, "target position"},
    {0x6001, 4, R32, 0.0, "actual position"},
    {0x6001, 5, U8, 0, "moving"},
    {0x6001, 6, U8, 0, "motion flag 6"},
    {0x6002, 1, R32, 40.0, "oscillation frequency"},
    {0x6002, 2, R32, 0.0, "oscillation amplitude"},
    {0x6002, 4, U16, 128, "oscillation setting 4"},
    {0x6003, 1, U8, 0, "results control 1"},
    {0x6003, 2, U16, 0, "results control 2"},
    {0x6003, 5, U8, 0, "results setting 5"},
    {0x6003, 6, U16, 0, "results setting 6"},
    {0x6003, 7, U8, 0, "results setting 7"},
    {0x6003, 8, U8, 0, "results setting 8"},
    {0x6005, 0, U16, 0, "configuration marker"},
    {0x6007, 1, R32, 0.0, "PID Kp"},
    {0x6007, 2, R32, 0.0, "PID Td"},
    {0x6007, 3, R32, 0.0, "PID Ti"},
    {0x6007, 4, R32, 0.0, "PID Gamma"},
    {0x6007, 5, R32, 0.0, "PID ILimit"},
    {0x600B, 1, R32, 2.0, "maximum following error"},
    {0x600B, 2, R32, 0.5, "current limit"},
    {0x600E, 0, B8, 0, "drive flag"},
    {0x6012, 1, U8, 0, "owned by the option"},
    {0x6012, 4, U8, 0, "ownership setting"},
    {0x6013, 3, R32, 0.5, "drive reading"},
    {0x6013, 4, R32, 0.043, "motor current"},
    {0x5D01, 4, R32, 30.0, "board temperature"},
    {0x5D01, 12, R32, 35.0, "heat-sink temperature"},
    {0x5D02, 11, U8, 0, "supervision 2"},
    {0x5D03, 11, R32, 0.0, "supervision 3"},
    {0x5D04, 11, R32, 0.0, "supervision 4"},
};

}  // namespace

// The carriage height is taken from the setup here, not in Populate, so it is set only when the
// node is built.
TRigMotor::TRigMotor(uint8_t nodeId, bool moves, const TRigMotorSetup& setup)
    : TRigNode(nodeId, "Motor"), Moves(moves), Config(setup), X(setup.StartPosition) {
  Identity.DeviceName = "Veltrane Motor Module";
  Identity.HardwareVersion = "Rev B";
  Identity.SoftwareVersion = "01.02.11";
  Identity.DeviceType = 0x00020192;
  Identity.TransmitPdos = 4;
  Identity.ReceivePdos = 1;
  // Emergencies are looked up by the braced pair at the start of each text. Tick raises the
  // "{8,1}" following error when the half-way fault trips.
  Descriptions = {
      "{1,0} Module restarted",           "{8,0} Encoder error",      "{8,1} Following error %f m",
      "{7,20} Compliance high %f",        "{7,21} Compliance low %f", "{6,2} Heat sink over temperature %f C",
      "{9,3} Reverse heartbeat time-out",
  };
  // These calibration entries are stored for reading back. The motion takes its stops from
  // TRigMotorSetup, not from these limits.
  CalibrationMemory().SetMemory(1, {
                                       SromText("HEADER:DEVICE_NAME", "Motor Module"),
                                       SromText("HEADER:PART_NUMBER", "4096-200"),
                                       SromText("HEADER:SERIAL_NUMBER", "MT0815"),
                                       SromNumber("CALIBRATION:CALIB_FREQ", 7, 40.0),
                                       SromNumber("LIMITS:CURRENT_MAX", 7, 5.0),
                                       SromNumber("LIMITS:CURRENT_AC", 7, 5.0),
                                       SromNumber("LIMITS:DZ_MIN", 7, 30.0),
                                       SromNumber("LIMITS:DZ_MAX", 7, 75.0),
                                       SromNumber("LIMITS:Z_MIN", 7, 0.0),
                                       SromNumber("LIMITS:Z_MAX", 7, 65.0),
                                       SromNumber("LIMITS:VEL_MIN", 7, 0.0),
                                       SromNumber("LIMITS:FREQ_MIN", 7, 0.976),
                                       SromNumber("LIMITS:FREQ_MAX", 7, 93.749),
                                       SromNumber("SCAN:VELOCITY", 7, 2.0),
                                       SromNumber("SCAN:ACAMPLITUDE", 7, 10.0),
                                       SromNumber("SCAN:ACFREQUENCY", 7, 100.0),
                                       SromNumber("SCAN:ACDURATION", 7, 0.1),
                                       SromNumber("SCAN:DCAMPLITUDE", 7, 1.0),
                                       SromNumber("SCAN:DCFREQUENCY", 7, 40.0),
                                       SromNumber("SCAN:DCCYCLES", 5, 4),
                                       SromNumber("SCAN:RANGE", 7, 45.0),
                                       SromNumber("TOUCHDOWN:VELOCITY", 7, 7.5),
                                       SromNumber("TOUCHDOWN:OFFSET", 7, 1.5),
                                       SromNumber("TOUCHDOWN:SLOW", 7, 1.25),
                                       SromNumber("TOUCHDOWN:AMPLITUDE", 7, 0.1),
                                       SromNumber("TOUCHDOWN:FREQUENCY", 7, 40.0),
                                       SromNumber("TOUCHDOWN:CURRENT_MAX", 7, 0.5),
                                       SromNumber("HOME:VELOCITY", 7, 30.0),
                                       SromNumber("HOME:AMPLITUDE", 7, 0.1),
                                       SromNumber("HOME:FREQUENCY", 7, 40.0),
                                       SromNumber("HOME:CURRENT_MAX", 7, 0.5),
                                       SromNumber("DEFAULT:VELOCITY", 7, 10.0),
                                       SromNumber("AMPLSERVO:MAXAMPL", 7, 5.0),
                                       SromNumber("PID:KP", 8, 5.0),
                                       SromNumber("PID:TD", 8, 0.1),
                                       SromNumber("PID:TI", 8, 0.1655),
                                       SromNumber("PID:GAMMA", 8, 0.03),
                                       SromNumber("PID:ILIMIT", 8, 0.5),
                                       SromNumber("MM_ALARMS:ENCODERALARM", 4, 1),
                                   });
}

void TRigMotor::Populate() {
  for (const TRigParameterRow& row : kParameters) Param(row.Index, row.Sub, row.Type, row.Value, row.Name);
  // The results block is a domain object of exactly 20 bytes, as ResultsBlock builds it: four R32
  // values (I, Q and their squares), a 16-bit cycle count, an error code byte and a signature
  // byte.
  Dictionary().Add(0x6003, 3, TRigType::Domain, TRigAccess::ReadWrite, "results block", kResultsBlockSize);
  // Zero-filled, so a read without the moving behaviour still returns a full-length block.
  Dictionary().SetBytes(0x6003, 3, std::vector<uint8_t>(kResultsBlockSize, 0));
  // A power cycle: the carriage stays where it is, the servo is off and the counter starts at 0.
  LastAdvance = RigSeconds();
  V = 0;
  Origin = X;
  Target = X;
  Mode = 0;
  Moving = false;
  Stalled = 0;
  FaultPending = false;
  // The first results block counts whole oscillation cycles from this reset on.
  OscillationSince = LastAdvance;
  // This value is far from any real height, so the first operational tick sends one position
  // message even with the carriage at rest.
  LastPdoPosition = -1e300;
  // Behave replaces the plain stores of the mode, counter, target, moving flag, current and
  // results block with hooks. Without it they keep whatever is written.
  if (Moves) Behave();
}
