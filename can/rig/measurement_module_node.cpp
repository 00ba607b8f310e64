/*
 * Defines the virtual measurement module's parameters, identity, fault descriptions, calibration
 * memory and starting sample, and resets its run state. The constructor fills identity,
 * descriptions and calibration memory and parses the default sample into Model. Populate then adds
 * every row of kParameters, the result block and two text names, and clears the measuring, nulling
 * and recorder state. Only a module built with measures set gets the live handlers from Behave and
 * the coil thermometer, and only after all its objects exist, since Behave looks each one up and
 * dereferences it. A module without measures keeps the same parameters as plain stored values.
 */
#include "can/rig/measurement_module_node.h"

#include "can/rig/rig_coil_thermometer.h"
#include "can/rig/rig_parameter_row.h"

using namespace rig_types;

namespace {

// Written from the module's parameter map; the option keeps its own table, so the two check each other.
const TRigParameterRow kParameters[] = {
    {0x6000, 1, R32, 0.0, "set drive field"},
    {0x6000, 2, R32, 1000.0, "set drive frequency"},
    {0x6000, 3, R32, 1.0, "set averaging time"},
    {0x6000, 4, R32, 1.0, "set gain"},
    {0x6000, 5, U16, 1, "measure mode"},
    {0x6000, 6, U8, 0, "run control"},
    {0x6060, 1, R32, 0.0, "module drive field minimum"},
    {0x6060, 2, R32, 17.0, "module drive field maximum"},
    {0x6060, 3, R32, 10.0, "module drive frequency minimum"},
    {0x6060, 4, R32, 10000.0, "module drive frequency maximum"},
    {0x6001, 1, R32, 0.0, "actual drive field"},
    {0x6001, 2, R32, 1000.0, "actual drive frequency"},
    {0x6001, 3, R32, 1.0, "actual averaging time"},
    {0x6001, 4, R32, 1.0, "actual gain"},
    {0x6001, 5, R32, 1.0, "actual measure mode"},
    {0x6001, 7, U8, 0, "measurement status"},
    {0x6002, 1, I32, 0, "result sequence number"},
    {0x6002, 2, I32, 1, "measure count"},
    {0x6002, 3, R32, 0.0, "channel 1 statistic 1"},
    {0x6002, 4, R32, 0.0, "channel 1 statistic 2"},
    {0x6002, 5, R32, 0.0, "channel 1 statistic 3"},
    {0x6002, 6, R32, 0.0, "channel 1 statistic 4"},
    {0x6002, 7, R32, 0.0, "channel 1 statistic 5"},
    {0x6002, 8, R32, 0.0, "channel 1 statistic 6"},
    {0x6002, 9, R32, 0.0, "channel 1 maximum signal"},
    {0x6003, 1, I32, 0, "channel 2 counter 1"},
    {0x6003, 2, I32, 0, "channel 2 counter 2"},
    {0x6003, 3, R32, 0.0, "channel 2 statistic 1"},
    {0x6003, 4, R32, 0.0, "channel 2 statistic 2"},
    {0x6003, 5, R32, 0.0, "channel 2 statistic 3"},
    {0x6003, 6, R32, 0.0, "channel 2 statistic 4"},
    {0x6003, 7, R32, 0.0, "channel 2 statistic 5"},
    {0x6003, 8, R32, 0.0, "channel 2 statistic 6"},
    {0x6003, 9, R32, 0.0, "channel 2 maximum signal"},
    {0x6005, 1, U16, 0, "reverse heartbeat time-out"},
    {0x6010, 1, R32, 0.0, "nulling field"},
    {0x6010, 2, R32, 0.0, "nulling frequency"},
    {0x6010, 3, R32, 0.0, "nulling averaging time"},
    {0x6010, 4, U8, 0, "nulling command"},
    {0x6011, 1, R32, 0.0, "trim ratio"},
    {0x6011, 2, R32, 0.0, "trim phase"},
    {0x6011, 3, U8, 0, "nulling status"},
    {0x6015, 6, R32, 0.0, "target phase"},
    {0x6030, 1, U8, 1, "initialisation marker"},
    {0x6040, 2, R32, 25.0, "signal scale"},
    {0x6050, 1, R32, 0.085, "drive coil B/I"},
    {0x6050, 2, R32, 0.0, "coil constant 2"},
    {0x6050, 3, R32, 0.085, "trim coil B/I"},
    {0x6050, 4, R32, 0.0, "coil constant 4"},
    {0x6100, 1, U8, 0, "bridge selection"},
    {0x6101, 1, U8, 0, "bridge current/voltage mode"},
    {0x6101, 2, U8, 0, "bridge state"},
    {0x6101, 3, R32, 0.0, "bridge voltage"},
    {0x6101, 4, R32, 0.0, "bridge current"},
    {0x6101, 5, R32, 0.0, "bridge power"},
    {0x6121, 1, R32, 0.0, "bridge resistance"},
    {0x6004, 1, R32, 300.0, "thermometer reading"},
    {0x6004, 2, I16, 0, "thermometer state"},
    {0x6A00, 1, I16, 0, "line frequency set"},
    {0x6A00, 3, I16, 60, "line frequency"},
    {0x6020, 1, U16, 1, "analog output selection"},
    {0x7000, 20, U32, 0, "operation trace number"},
    {0x7000, 21, U32, 0, "operation trace 2"},
    {0x6800, 1, U8, 0, "resistance table number"},
    {0x6800, 4, U8, 0, "resistance table state (write)"},
    {0x6800, 6, U8, 0, "resistance table points"},
    {0x6800, 7, U8, 0, "resistance table command 1"},
    {0x6800, 8, U8, 0, "resistance table command 2"},
    {0x6800, 9, U8, 0, "resistance table state (read)"},
    {0x6801, 1, U8, 0, "resistance table point number"},
    {0x6801, 2, R32, 0.0, "resistance table point X"},
    {0x6801, 3, R32, 0.0, "resistance table point Y"},
    {0x6802, 1, U8, 0, "magnetoresistance table number"},
    {0x6802, 4, U8, 0, "magnetoresistance table state (write)"},
    {0x6802, 6, U8, 0, "magnetoresistance temperatures"},
    {0x6802, 7, U8, 0, "magnetoresistance fields"},
    {0x6802, 8, U8, 0, "magnetoresistance temperature math"},
    {0x6802, 9, U8, 0, "magnetoresistance field math"},
    {0x6802, 10, U8, 0, "magnetoresistance table state (read)"},
    {0x6803, 1, U8, 0, "magnetoresistance temperature number"},
    {0x6803, 2, U8, 0, "magnetoresistance field number"},
    {0x6803, 3, R32, 0.0, "magnetoresistance value"},
    {0x6400, 1, U8, 0, "waveform recorder control"},
    {0x6400, 2, U16, 0, "waveform recorder points"},
    {0x6400, 3, U16, 1, "waveform recorder channel"},
    {0x6401, 1, R32, 0.0, "waveform value 1"},
    {0x6401, 2, R32, 0.0, "waveform value 2"},
};

}  // namespace

// The variant flag selects names and the serial number, and measures is kept for Populate.
TRigMeasurementModule::TRigMeasurementModule(uint8_t nodeId, bool nimb, bool measures)
    : TRigNode(nodeId, nimb ? "NIMB" : "ORVX II"), Measures(measures) {
  Identity.DeviceName = nimb ? "Veltrane NIMB Module" : "Veltrane ORVX II Module";
  Identity.HardwareVersion = "Rev C";
  Identity.SoftwareVersion = "02.03.15";
  Identity.DeviceType = 0x00000194;
  // Tick transmits on PDOs 1 to 3 of the transmit PDOs counted here.
  Identity.TransmitPdos = 5;
  Identity.ReceivePdos = 1;
  Descriptions = {
      "{1,0} Module restarted",
      "{2,1} Drive current limit reached: %f A",
      "{3,0} Input overload on channel %d",
      "{5,2} Supply voltage low: %d mV %d mV",
      "{14,0} DSP card missing",
      "{14,1} DSP card programming failed at block %d",
      "{9,3} Reverse heartbeat time-out",
      "{12,4} Thermometer open circuit",
  };
  // The amplitude and frequency limits match the 0x6060 defaults (0..17 and 10..10000). The system
  // gain, roll and delay come from RigInstrument, the same values ChannelsNow applies.
  std::vector<TRigSromItem> items = {
      SromText("HEADER:DEVICE_NAME", nimb ? "NIMB Module" : "ORVX II Module"),
      SromText("HEADER:PART_NUMBER", "4096-100"),
      SromText("HEADER:SERIAL_NUMBER", nimb ? "NB0417" : "OX1234"),
      SromNumber("Calibration:MinAmplitude", 7, 0.0),
      SromNumber("Calibration:MaxAmplitude", 7, 17.0),
      SromNumber("Calibration:MinFrequency", 7, 10.0),
      SromNumber("Calibration:MaxFrequency", 7, 10000.0),
      // The board the forward model applies, as its calibration memory describes it.
      SromNumber("CALIBRATION:SYS_GAIN", 8, RigInstrument().SystemGain),
      SromNumber("CALIBRATION:SYSTEM_ROLL", 8, RigInstrument().SystemRoll),
      SromNumber("CALIBRATION:SYS_DELAY", 8, RigInstrument().SystemDelay),
      SromNumber("CALIBRATION:SYS_GAIN_CH2", 8, 1.0),
      SromNumber("CALIBRATION:SYS_ROLL_CH2", 8, 0.0),
      SromNumber("CALIBRATION:SYS_DELAY_CH2", 8, 0.0),
      SromNumber("CALIBRATION:MIN_ADC_SIGNAL", 8, 1.0e-8),
      SromNumber("CurrentDriveCal:DCGain", 7, 1.0),
      SromNumber("CurrentDriveCal:Freq3dB", 7, 50000.0),
  };
  // One set per gain that GainNow can choose: DC gain equal to the gain, 3 dB frequency 20000 /
  // gain (20000, 2000 and 200 Hz) and Q 0.707.
  for (const int gain : {1, 10, 100}) {
    const std::string prefix = "Ch1Gain" + std::to_string(gain) + "Cal:";
    items.push_back(SromNumber(prefix + "DCGain", 7, gain));
    items.push_back(SromNumber(prefix + "Freq3dB", 7, 20000.0 / gain));
    items.push_back(SromNumber(prefix + "QFact", 7, 0.707));
  }
  CalibrationMemory().SetMemory(1, std::move(items));
  std::string error;
  // Gives the module a sample before any SetSample.
  TRigSampleModel::Parse(DefaultSampleLine(), Model, error);
}

void TRigMeasurementModule::Populate() {
  for (const TRigParameterRow& row : kParameters) Param(row.Index, row.Sub, row.Type, row.Value, row.Name);
  // A zero-filled block of kResultBlockSize bytes. On measuring modules, Behave replaces reads of
  // it with a live ResultBlock.
  Dictionary().Add(0x6001, 6, TRigType::Domain, TRigAccess::ReadWrite, "result block", kResultBlockSize);
  Dictionary().SetBytes(0x6001, 6, std::vector<uint8_t>(kResultBlockSize, 0));
  // The two table names are 16-byte fields filled with NUL bytes.
  TextParam(0x6800, 5, TRigType::Domain, 16, std::string(16, '\0'), "resistance table name");
  TextParam(0x6802, 5, TRigType::Domain, 16, std::string(16, '\0'), "magnetoresistance table name");
  // These resets let a repopulated module start idle, with no autorange, zero trim and an empty
  // recorder that is not ready.
  Measuring = false;
  Autorange = false;
  Status = 0;
  SequenceBase = 0;
  NullingPolls = 0;
  Trim = {0, 0};
  RecordedSignal.clear();
  RecordedCal.clear();
  RecorderReady = false;
  if (Measures) {
    Behave();
    // The coil thermometer reads the module's live Temperature through this callback.
    AttachRigCoilThermometer(Dictionary(), [this] { return Temperature; });
  }
}
