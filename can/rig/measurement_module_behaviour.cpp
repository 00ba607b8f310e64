// What the virtual measurement module does with its parameters: drive and averaging with the module's
// own limits, run control and status, results from the sample model, nulling and the recorder.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "can/rig/measurement_module_node.h"

namespace {

// Values of the measurement status at 0x6001/7. The run-control write sets kIdle, kMeasuring or
// kRailedStarting, and StatusNow reports kRailedMeasuring instead while a running measurement is
// railed.
constexpr uint8_t kIdle = 0, kMeasuring = 2, kRailedStarting = 3, kRailedMeasuring = 4;
// Values of the nulling status at 0x6011/3. A nulling command equal to kNullPhase shows kNullPhase
// while it runs, any other nonzero command shows 1, and the status then ends at kNullFinished or
// kNullFailed.
constexpr uint8_t kNullPhase = 3, kNullFailed = 4, kNullFinished = 5;
// Each status read during a nulling counts one poll, so the first read still shows it running and
// the second read gives the result.
constexpr int kNullingPollsToFinish = 2;
constexpr int kModeAcReversed = 1, kModeDc = 2;  // measure modes; 0 is AC with the normal calibration coil
// With an input range of 10, for example, autorange keeps the amplified signal below 9.
constexpr double kAutorangeHeadroom = 0.9;       // autorange keeps the signal below this share of the range
// The recorder builds one sine cycle from every 32 recorded points.
constexpr int kRecorderSamplesPerCycle = 32;

// Appends the value low byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Narrows to a single-precision float, so any precision beyond float is lost, and appends its bit
// pattern in the same byte order.
void PutR32(std::vector<uint8_t>& b, double v) {
  const float f = static_cast<float>(v);
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  PutU32(b, u);
}

}  // namespace

// Dictionary() is not const, so const methods reach the stored values through a const_cast.
double TRigMeasurementModule::Number(uint16_t index, uint8_t sub) const {
  return const_cast<TRigMeasurementModule*>(this)->Dictionary().GetNumber(index, sub);
}

// Turns real elapsed time into module time scaled by TimeScale, with a non-positive TimeScale
// taken as 1: 0.5 s real at TimeScale 10 is 5 module seconds.
double TRigMeasurementModule::ModuleSeconds(TClock::duration d) const {
  return std::chrono::duration<double>(d).count() * (TimeScale > 0 ? TimeScale : 1.0);
}

// TriggerTime is set only when a run starts, so this holds only while Measuring.
double TRigMeasurementModule::ElapsedS() const {
  return ModuleSeconds(TClock::now() - TriggerTime);
}

// Adds the averaging periods completed since the trigger, with the averaging time floored at 1 ms
// so that zero cannot divide. Base 4, averaging 2 s and 5.3 s elapsed give 4 + 2 = 6.
int32_t TRigMeasurementModule::SequenceNow() const {
  if (!Measuring) return SequenceBase;
  const double avg = std::max(Number(0x6001, 3), 1e-3);
  return SequenceBase + static_cast<int32_t>(std::floor(ElapsedS() / avg));
}

// The railed status waits until the first averaging period since the trigger has completed; before
// then the stored Status is returned.
uint8_t TRigMeasurementModule::StatusNow() const {
  // A fault, or a pick-up signal beyond the input range at the gain in use, rails a running lock-in.
  if (Measuring && (Faults.RailWhileMeasuring || Railed()) && SequenceNow() > SequenceBase)
    return kRailedMeasuring;
  return Status;
}

// Works out both channels from the sample model at the present field and temperature. The sample
// height is NaN unless a Geometry callback is set. DC mode sends the scaled moment through
// RigDcSignal and leaves channel 2 at zero. AC mode takes chi at the actual frequency and drive
// field, inverts the sign for the reversed mode, and adds the trim coil's share of the reference
// to the pick-up.
TRigMeasurementModule::TChannels TRigMeasurementModule::ChannelsNow() const {
  const int mode = static_cast<int>(Number(0x6001, 5));
  const TRigInstrument& k = RigInstrument();
  TRigSampleGeometry g;
  g.Z = std::numeric_limits<double>::quiet_NaN();
  if (Geometry) g = Geometry();
  if (mode == kModeDc) {
    const std::complex<double> s =
        RigDcSignal(Model.MomentAt(Field, Temperature) * Model.NoiseFactor(), g, k);
    return {s.real(), s.imag(), 0, 0};
  }
  const double frequency = Number(0x6001, 2);
  const std::complex<double> chi = Model.Chi(Temperature, Field, frequency);
  const TRigAcChannels c = RigAcChannels(chi, Number(0x6001, 1), frequency, mode == kModeAcReversed ? -1 : 1,
                                         g.Z, Model.NoiseFactor(), k);
  // Nulling sets Trim, so a trimmed module reads the pick-up minus what it read where it was
  // nulled.
  const std::complex<double> pickup = c.Pickup + Trim * c.Reference;
  return {pickup.real(), pickup.imag(), c.Calibration.real(), c.Calibration.imag()};
}

// Without autorange this returns the stored actual gain. With autorange it picks 100, then 10,
// whichever first keeps the signal below 90% of the range, and otherwise 1. With a range of 10, a
// signal of 0.05 gets 100, 0.5 gets 10 and 2 gets 1.
double TRigMeasurementModule::GainNow() const {
  if (!Autorange) return Number(0x6001, 4);
  const TChannels c = ChannelsNow();
  const double signal = std::hypot(c.I1, c.Q1);
  const double range = RigInstrument().InputRange * kAutorangeHeadroom;
  for (const double gain : {100.0, 10.0}) {
    if (signal * gain < range) return gain;
  }
  return 1.0;
}

// Compares against the full range, not the autorange headroom, so under autorange the module rails
// only when even gain 1 exceeds the range.
bool TRigMeasurementModule::Railed() const {
  const TChannels c = ChannelsNow();
  return std::hypot(c.I1, c.Q1) * GainNow() > RigInstrument().InputRange;
}

void TRigMeasurementModule::SetConditions(double field, double temperature) {
  Field = field;
  Temperature = temperature;
  Model.Moment(field, temperature);
}

// Calls Model.Moment with the conditions already in force, as SetConditions does, so a newly set
// sample is evaluated at the present field and temperature.
void TRigMeasurementModule::SetSample(const TRigSampleModel& model) {
  Model = model;
  Model.Moment(Field, Temperature);
}

// Adding 0.0 turns a negative zero into a positive one so that it never prints as -0. chi'' is
// printed as the negated imaginary part of chi.
std::string TRigMeasurementModule::SampleReport() const {
  const double f = Number(0x6001, 2);
  const std::complex<double> chi = Model.Chi(Temperature, Field, f);
  char text[256];
  std::snprintf(text, sizeof text,
                "; H = %.6g Oe, T = %.6g K; m = %.6g emu; chi' = %.6g emu/Oe, chi'' = %.6g emu/Oe at %.6g Hz",
                Field, Temperature, Model.MomentAt(Field, Temperature) + 0.0, chi.real() + 0.0,
                0.0 - chi.imag(), f);
  return Model.Describe() + text;
}

// Runs only on a measuring module in Operational. Every kThermometerPdoPeriodS module seconds, PDO
// 1 carries the temperature as a float, status 1 and a zero byte. While measuring, each new
// sequence sends channel 1 on PDO 2 and channel 2 on PDO 3, as magnitude and phase in degrees.
void TRigMeasurementModule::Tick(TRigOutput& out) {
  if (!Measures || NmtState() != TRigNmtState::Operational) return;
  const auto now = TClock::now();
  if (ModuleSeconds(now - LastThermometerPdo) >= kThermometerPdoPeriodS) {
    LastThermometerPdo = now;
    std::vector<uint8_t> d;
    PutR32(d, Temperature);
    d.push_back(1);  // status 1: a valid reading
    d.push_back(0);
    TransmitPdo(1, d, out);
  }
  if (!Measuring) return;
  const int32_t seq = SequenceNow();
  // Skips the send when the sequence has not moved, or when no averaging period has completed
  // since the trigger.
  if (seq == LastStreamedSequence || seq == SequenceBase) return;  // no new result yet
  LastStreamedSequence = seq;
  const TChannels c = ChannelsNow();
  auto polar = [](double i, double q) {
    std::vector<uint8_t> d;
    PutR32(d, std::hypot(i, q));
    // The phase is in degrees, so i = 0 and q = 1 give 90.
    PutR32(d, std::atan2(q, i) * 180.0 / std::numbers::pi);
    return d;
  };
  TransmitPdo(2, polar(c.I1, c.Q1), out);
  TransmitPdo(3, polar(c.I2, c.Q2), out);
}

std::vector<uint8_t> TRigMeasurementModule::ResultBlock() const {
  const TChannels c = ChannelsNow();
  const double i2 = c.I2, q2 = c.Q2;
  std::vector<uint8_t> b;
  PutU32(b, static_cast<uint32_t>(SequenceNow()));
  PutU32(b, static_cast<uint32_t>(Number(0x6002, 2)));
  for (const double v : {c.I1, c.Q1, 1e-3 * std::fabs(c.I1), 1e-3 * std::fabs(c.Q1), i2, q2,
                         1e-3 * std::fabs(i2), 1e-3 * std::fabs(q2)})
    PutR32(b, v);
  PutU32(b, Measuring ? static_cast<uint32_t>(ElapsedS() * 1000.0) : 0);
  if (Faults.ShortResultBlock) b.resize(kResultBlockSize - 4);
  return b;
}

// Installs the live handlers. A write to a set value at 0x6000 also updates the matching actual
// value at 0x6001. The handlers keep this and a reference to the dictionary, so the module must
// outlive them.
void TRigMeasurementModule::Behave() {
  TRigObjectDictionary& od = Dictionary();
  auto real = [](const std::vector<uint8_t>& d) { return RigDecodeNumber(TRigType::R32, d); };
  // Measure count is frequency times averaging time, truncated and at least 1: 1000 Hz for 1 s
  // gives 1000, and 5 Hz for 0.1 s gives 0.5, which becomes 1.
  auto measureCount = [this, &od] {
    od.SetNumber(0x6002, 2, std::max(1.0, std::trunc(Number(0x6001, 2) * Number(0x6001, 3))));
  };
  od.Find(0x6000, 1)->OnWrite = [this, &od, real](TRigObject&, const std::vector<uint8_t>& d) {
    // Clamped to the module limits at 0x6060/1 and /2, so writing 20 with limits 0..17 stores 17.
    // The upper bound is raised to at least the lower one so that std::clamp always gets a valid
    // range.
    const double v = std::clamp(real(d), Number(0x6060, 1), std::max(Number(0x6060, 1), Number(0x6060, 2)));
    od.SetNumber(0x6000, 1, v);
    od.SetNumber(0x6001, 1, v);
    return kRigWriteHandled;
  };
  od.Find(0x6000, 2)->OnWrite = [this, &od, real, measureCount](TRigObject&, const std::vector<uint8_t>& d) {
    // The same clamp against the frequency limits at 0x6060/3 and /4. The measure count is then
    // recomputed.
    const double v = std::clamp(real(d), Number(0x6060, 3), std::max(Number(0x6060, 3), Number(0x6060, 4)));
    od.SetNumber(0x6000, 2, v);
    od.SetNumber(0x6001, 2, v);
    measureCount();
    return kRigWriteHandled;
  };
  od.Find(0x6000, 3)->OnWrite = [&od, real, measureCount](TRigObject&, const std::vector<uint8_t>& d) {
    // A negative averaging time is stored as 0, and SequenceNow then uses its 1 ms floor.
    const double v = std::max(real(d), 0.0);
    od.SetNumber(0x6000, 3, v);
    od.SetNumber(0x6001, 3, v);
    measureCount();
    return kRigWriteHandled;
  };
  // A gain outside 1..100 (the option sends -2) asks for autorange: the gain then follows the signal.
  od.Find(0x6000, 4)->OnWrite = [this, &od, real](TRigObject&, const std::vector<uint8_t>& d) {
    // For example, -2 or 1000 turns autorange on. Values from 1 to 100 are used as written, not
    // rounded to 1, 10 or 100. Under autorange the stored actual gain is 1, but reads go through
    // GainNow.
    const double g = real(d);
    Autorange = g < 1 || g > 100;
    od.SetNumber(0x6000, 4, g);
    od.SetNumber(0x6001, 4, Autorange ? 1.0 : g);
    return kRigWriteHandled;
  };
  od.Find(0x6001, 4)->OnRead = [this](TRigObject& o) {
    o.Value = RigEncodeNumber(TRigType::R32, GainNow());
    return uint32_t{0};
  };
  od.Find(0x6000, 5)->OnWrite = [&od](TRigObject&, const std::vector<uint8_t>& d) {
    const double mode = RigDecodeNumber(TRigType::U16, d);
    od.SetNumber(0x6001, 5, mode);
    return uint32_t{0};
  };
  // Every write first freezes the current sequence into SequenceBase and then stops the run, so a
  // restart numbers on from there. That order matters, since SequenceNow counts only while
  // Measuring. Only the value 1 starts a run: NeverMeasures leaves the module idle, and
  // RailOnStart leaves it in kRailedStarting without measuring.
  od.Find(0x6000, 6)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>& d) {
    const bool trigger = RigDecodeNumber(TRigType::U8, d) == 1;
    SequenceBase = SequenceNow();
    Measuring = false;
    Status = kIdle;
    if (trigger && !Faults.NeverMeasures) {
      if (Faults.RailOnStart) {
        Status = kRailedStarting;
      } else {
        Measuring = true;
        Status = kMeasuring;
        TriggerTime = TClock::now();
      }
    }
    return uint32_t{0};
  };
  od.Find(0x6001, 7)->OnRead = [this](TRigObject& o) {
    o.Value = {StatusNow()};
    return uint32_t{0};
  };
  od.Find(0x6002, 1)->OnRead = [this](TRigObject& o) {
    o.Value = RigEncodeNumber(TRigType::I32, SequenceNow());
    return uint32_t{0};
  };
  od.Find(0x6001, 6)->OnRead = [this](TRigObject& o) {
    o.Value = ResultBlock();
    return uint32_t{0};
  };
  // Reads the maximum signal of channel 1 (0x6002/9) and channel 2 (0x6003/9) as the I/Q magnitude
  // from the result block. The value is 0 when the block is too short to hold that channel.
  for (const uint8_t channel : {2, 3}) {
    od.Find(static_cast<uint16_t>(0x6000 + channel), 9)->OnRead = [this, channel](TRigObject& o) {
      const std::vector<uint8_t> b = ResultBlock();
      auto at = [&b](size_t k) { return RigDecodeNumber(TRigType::R32, {b.begin() + k, b.begin() + k + 4}); };
      const size_t first = channel == 2 ? 8 : 24;
      o.Value =
          RigEncodeNumber(TRigType::R32, b.size() >= first + 8 ? std::hypot(at(first), at(first + 4)) : 0.0);
      return uint32_t{0};
    };
  }
  // Whatever value is written, writing the line frequency marks 0x6A00/1 as set.
  od.Find(0x6A00, 3)->OnWrite = [&od](TRigObject&, const std::vector<uint8_t>&) {
    od.SetNumber(0x6A00, 1, 1);
    return uint32_t{0};
  };
  od.Find(0x6004, 1)->OnRead = [this](TRigObject& o) {
    o.Value = RigEncodeNumber(TRigType::R32, Temperature);
    return uint32_t{0};
  };
  // Nulling: a command starts it; the status reports it finished (or failed) on its second read.
  od.SetNumber(0x6011, 3, kNullFinished);
  // Restarts the poll count. A command of 0 shows finished at once.
  od.Find(0x6010, 4)->OnWrite = [this, &od](TRigObject&, const std::vector<uint8_t>& d) {
    NullingMode = static_cast<uint8_t>(RigDecodeNumber(TRigType::U8, d));
    NullingPolls = 0;
    od.SetNumber(0x6011, 3, NullingMode == 0 ? kNullFinished : (NullingMode == kNullPhase ? kNullPhase : 1));
    return uint32_t{0};
  };
  od.Find(0x6011, 3)->OnRead = [this, &od](TRigObject& o) {
    // NullingNeverEnds keeps the status running, and NullingFails ends it with kNullFailed.
    if (NullingMode != 0 && !Faults.NullingNeverEnds && ++NullingPolls >= kNullingPollsToFinish) {
      if (Faults.NullingFails) {
        od.SetNumber(0x6011, 3, kNullFailed);
      } else {
        if (NullingMode == kNullPhase) {
          // A phase nulling sets the trim phase to the target phase plus 90, wrapped into 0..360,
          // so 300 gives 30.
          od.SetNumber(0x6011, 2, std::fmod(Number(0x6015, 6) + 90 + 360, 360));
        } else {
          // The trim coil takes over what the pick-up reads now, where the sample sits.
          const TChannels c = ChannelsNow();
          const double f = Number(0x6001, 2);
          // The reference scales the calibration coil's volts per Oe Hz by the drive field, the
          // frequency and the board response. When it is zero, for example with no drive field,
          // Trim stays unchanged. The ratio and the phase in degrees, wrapped into 0..360, are
          // stored.
          const std::complex<double> reference = RigInstrument().CalCoilVoltsPerOeHz * Number(0x6001, 1) * f *
                                                 RigBoardResponse(f, RigInstrument());
          if (std::abs(reference) > 0) Trim -= std::complex<double>(c.I1, c.Q1) / reference;
          od.SetNumber(0x6011, 1, std::abs(Trim));
          od.SetNumber(0x6011, 2, std::fmod(std::arg(Trim) * 180 / std::numbers::pi + 360, 360));
        }
        od.SetNumber(0x6011, 3, kNullFinished);
      }
      // Once NullingMode is 0, later reads return the stored status without counting.
      NullingMode = 0;
    }
    o.Value = RigEncodeNumber(TRigType::U8, Number(0x6011, 3));
    return uint32_t{0};
  };
  // The recorder: 255 resets it, 0 records the points asked for (the pick-up signal and the
  // calibration coil); control reads 1 once the data is ready; values end with "no data".
  od.Find(0x6400, 1)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>& d) {
    // Every control write clears the recording, and only 0 records again, so 255 or any other
    // value leaves it empty and not ready. The number of points comes from 0x6400/2. Point k is
    // sin(2π(k + 0.5)/32) scaled by the channel 1 magnitude for the signal and by the channel 2
    // magnitude for the calibration value.
    const auto control = static_cast<uint8_t>(RigDecodeNumber(TRigType::U8, d));
    RecordedSignal.clear();
    RecordedCal.clear();
    RecorderNext = 0;
    RecorderReady = false;
    // While CalRead is true, value 2 refuses to be read until value 1 has been.
    CalRead = true;
    if (control == 0) {
      const int n = static_cast<int>(Number(0x6400, 2));
      const TChannels c = ChannelsNow();
      const double amplitude = std::hypot(c.I1, c.Q1);
      const double cal = std::hypot(c.I2, c.Q2);
      for (int k = 0; k < n; ++k) {
        const double w = std::sin(2 * std::numbers::pi * (k + 0.5) / kRecorderSamplesPerCycle);
        RecordedSignal.push_back(static_cast<float>(amplitude * w));
        RecordedCal.push_back(static_cast<float>(cal * w));
      }
      RecorderReady = !Faults.RecorderNeverReady;
    }
    return uint32_t{0};
  };
  od.Find(0x6400, 1)->OnRead = [this](TRigObject& o) {
    o.Value = {static_cast<uint8_t>(RecorderReady ? 1 : 0)};
    return uint32_t{0};
  };
  // Points are read in pairs. Value 1 gives the current signal point and allows value 2, which
  // gives the matching calibration point and moves to the next pair. Reading value 1 twice repeats
  // the same point, and reading value 2 twice gives kNoData, as both do after the last point.
  od.Find(0x6401, 1)->OnRead = [this](TRigObject& o) {
    if (!RecorderReady || RecorderNext >= RecordedSignal.size()) return rig_abort::kNoData;
    o.Value = RigEncodeNumber(TRigType::R32, RecordedSignal[RecorderNext]);
    CalRead = false;
    return uint32_t{0};
  };
  od.Find(0x6401, 2)->OnRead = [this](TRigObject& o) {
    if (!RecorderReady || RecorderNext >= RecordedCal.size() || CalRead) return rig_abort::kNoData;
    o.Value = RigEncodeNumber(TRigType::R32, RecordedCal[RecorderNext++]);
    CalRead = true;
    return uint32_t{0};
  };
}
