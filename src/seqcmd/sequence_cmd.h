#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The sequence-command objects the host keeps a handle to. Each concrete class has its own Create
// (constructor with an optional copy source), CopyCmd, GetFileString, GetEditorString and
// ParseCommandString; they are deliberately not virtual: the caller picks the class by its class index
// (seqcmd_dispatch.h), after checking the object's own class.

// Parse results shared by every ParseCommandString.
enum : int32_t {
  kParseOk = 0,  // every required token was read
  kParseFailed =
      1,  // a required token is missing or does not convert; fields read before it keep their values
  kParseError = -1,  // a malformed item inside an A/C, Q/M, H/F, Amp or Frq token: an error for the host
};

class TSequenceCmd {
 public:
  virtual ~TSequenceCmd() = default;
  // 1..7 for the seven command classes (kClassAC ..), 0 for the abstract bases.
  virtual int32_t ClassIndex() const { return 0; }

  // The handle the host knows the object by: a negative placeholder until a host handle is assigned.
  int32_t lumivoHandle = 0;

 protected:
  explicit TSequenceCmd(int32_t placeholder) : lumivoHandle(placeholder) {}
  TSequenceCmd(const TSequenceCmd&) = default;
  TSequenceCmd& operator=(const TSequenceCmd&) = default;
};

// Placeholder handles: negative, so that no host handle can equal them.
enum : int32_t {
  kPlaceholderAcDc = -11,
  kPlaceholderAC = -9,
  kPlaceholderDC = -1,  // also both sweep classes
  kPlaceholderLocate = -7,
  kPlaceholderDatafile = -3,
  kPlaceholderComment = -5,
};

// The measurement fields shared by the AC, DC, sweep and locate commands.
class TAcDcCmd : public TSequenceCmd {
 public:
  // Defaults (NIMB-aware); with a copy source the shared copy set is taken from it.
  explicit TAcDcCmd(const TAcDcCmd* CopySeqCmd = nullptr);

  // Copies the shared CopyCmd set; nothing when `src` is null.
  void CopyCmd(const TAcDcCmd* src);

  int32_t MeasureType = 1;
  int32_t DataFlags = 0;
  int32_t QmapFlags = 0;
  std::string QmapFile;
  int32_t interactive = 0;
  int32_t StartStop = 0;
  int32_t AutoCenter = 1;
  double fDeltaTime = 0;         // min
  double fDeltaTemperature = 0;  // K
  double fDeltaField = 0;        // Oe
  int32_t runACMeasureCommand = 0;
  std::vector<double> ScanAmplitudes;   // Oe
  std::vector<double> ScanFrequencies;  // Hz
  int32_t ac_ScanType = 0;
  double ac_amplitude = 5;
  double ac_frequency = 4000;
  int32_t ac_durationMode = 0;
  double ac_duration = 1;
  double ac_cycles = 100;
  int32_t ac_autorangeMode = 1;
  double ac_fixedGain = 1;
  int32_t ac_sequencing = 1;
  int32_t ac_Nulling = 1;
  double ac_DrTargetPhase = 0;
  int32_t ac_measureMethod = 3;
  int32_t runRzmCommand = 0;
  double Amplitude = 0;  // mm
  double Frequency = 0;  // Hz
  double Duration = 0;   // s
  double Repetitions = 0;
  int32_t AutorangeMode = 0;
  double FixedGain = 0;

  // --- shared option tokens ---
  // "\"A/C,<AutoCenter>,<dt>,<dT>,<dH>\"" and "\"Q/M,<flags>,<file>\"".
  std::string AutoCenterToken() const;
  std::string QmapToken() const;
  // Reads a token that starts with "A/C" / "Q/M"; kParseOk or kParseError (malformed item). Items are
  // stored as they convert, so a failure keeps the ones before it.
  int32_t ReadAutoCenterToken(std::string_view token);
  int32_t ReadQmapToken(std::string_view token);
  // The reset of the DC-style parses before their optional tokens: auto-centring on with the deltas of
  // the settings, no data map.
  void ResetOptionTokens();
  // Auto-centring is in effect: switched on and at least one interval non-zero.
  bool AutoCenterActive() const;

 protected:
  TAcDcCmd(int32_t placeholder, const TAcDcCmd* CopySeqCmd);

 private:
  void SetDefaults();
  void CopyCreateSet(const TAcDcCmd& src);
};

// File names taken from sequence text use '/' as the folder separator whatever system wrote them.
std::string NormalizeFileName(std::string_view name);
// Texts stored between double quotes: a double quote inside would end the token early, so it becomes a
// single quote.
std::string QuoteSafe(std::string_view text);
// "5,10,20" — values in the general number form, joined by commas.
std::string JoinNumbers(const std::vector<double>& values);
// Range text of a gain: 10 -> "10", 100 -> "1", anything else "100" (millivolts of the input range).
std::string RangeText(double gain);
