/*
 * Turns the settings file into the global gSettings and into process-wide switches: the simulation
 * mask, trace flags, debug mode and data-row syncing. LoadSettings fills a local TSettings from
 * defaults and keys, converting units and ranges as it goes, and assigns it to gSettings in one
 * step at the end. The word and channel parsers turn free-text values into bit masks. Order
 * matters in two places: every key must be read before ReportUnusedKeys, and forced bits must be
 * cleared before simulated CAN spreads to its devices.
 */
#include "config/settings.h"
#include "files/datafile.h"

#include <charconv>
#include <filesystem>

#include "common/message_box.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/moment_units.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "files/trace.h"
#include "files/trace_list.h"
#include "option/option_globals.h"

TSettings gSettings;
std::atomic<int32_t> DebugMode{0};

// Starts from the member defaults, then applies the NIMB node, identity, AC amplitude limit and
// column count.
void TSettings::Reset(bool nimb) {
  *this = TSettings{};
  if (nimb) {
    OrvxNode = 29;
    OrvxIdn = "NIMB";
    MaxAcAmplitude = 4;
    DataColumnCount = 38;
  }
}
TCoilDefaults gCoilDefaults;
std::atomic<int32_t> DefaultDataFlags{0};

namespace {

struct TWordBits {
  const char* Word;
  int32_t Bits;
};

bool Contains(const std::string& upper, const char* word) {
  return upper.find(word) != std::string::npos;
}

// A whole decimal number of at most two digits.
bool ParseChannel(std::string_view s, int& n) {
  // Only values 1..16 are accepted, which keeps the shift in ChannelMask within 16 bits; a sign or
  // a third digit fails.
  if (s.empty() || s.size() > 2) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() && n >= 1 && n <= 16;
}

}  // namespace

int32_t SimulationWordsMask(std::string_view text) {
  static constexpr TWordBits kWords[] = {{"SYSTEM", kSimSystem}, {"CAN", kSimCan},   {"ORVX", kSimOrvx},
                                         {"MOTOR", kSimMotor},   {"OVEN", kSimOven}, {"TCM", kSimTcm}};
  const std::string upper = UpperAscii(text);
  int32_t mask = 0;
  // Words match as substrings, so "MOTOR,OVEN" gives 0x18 and any text containing "CAN" sets 0x02.
  for (const auto& w : kWords)
    if (Contains(upper, w.Word)) mask |= w.Bits;
  return mask;
}

int32_t ForceOnWordsMask(std::string_view text, bool nimb) {
  const std::string upper = UpperAscii(text);
  int32_t mask = 0;
  // Each device word also carries the CAN bit 0x02. Forcing one device therefore clears simulated
  // CAN as well, so the CAN spread in LoadSettings does not simulate that device again.
  if (Contains(upper, "CAN")) mask |= 0x02;
  if (Contains(upper, "SYSTEM")) mask |= 0x01;
  if (Contains(upper, "ORVX")) mask |= 0x06;
  if (!nimb && Contains(upper, "MOTOR")) mask |= 0x0A;
  if (Contains(upper, "OVEN")) mask |= 0x12;
  if (Contains(upper, "TCM")) mask |= 0x22;
  return mask;
}

uint32_t ChannelMask(std::string_view text) {
  // "all" anywhere wins over any list, so "1,all" gives 0xFFFF.
  if (UpperAscii(text).find("ALL") != std::string::npos) return 0xFFFF;
  // Blanks next to '-' go, so "3 - 1" is one item.
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      // A run of blanks is dropped when a '-' follows or precedes it; all other blanks stay as
      // separators.
      size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      const bool beforeDash = j < text.size() && text[j] == '-';
      const bool afterDash = !s.empty() && s.back() == '-';
      if (beforeDash || afterDash) {
        i = j - 1;
        continue;
      }
    }
    s.push_back(c);
  }
  uint32_t mask = 0;
  size_t pos = 0;
  // Using `<=` lets an empty text or a trailing separator yield one empty item, which parses to
  // nothing. For example, "3-1, 5" splits into "3-1", "" and "5", giving 0x7 | 0x10.
  while (pos <= s.size()) {
    const size_t end = s.find_first_of(", ", pos);
    const std::string_view item =
        std::string_view(s).substr(pos, (end == std::string::npos ? s.size() : end) - pos);
    const size_t dash = item.find('-');
    int a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (ParseChannel(item, a)) mask |= 1u << (a - 1);
    } else if (ParseChannel(item.substr(0, dash), a) && ParseChannel(item.substr(dash + 1), b)) {
      if (a > b) std::swap(a, b);
      for (int c = a; c <= b; ++c) mask |= 1u << (c - 1);
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return mask;
}

int32_t LoadSettings() {
  const bool nimb = gOption.IsNimb();
  const std::string& product = gOption.ProductKey;
  gPaths.SettingsFileName = FindFileCaseBlind(gPaths.SettingsFileName);
  const std::filesystem::path file = gPaths.SettingsFileName;

  TKeyList list;
  int32_t result = LoadKeyFile(file, list);
  // A readable file with no keys gets the same report as a missing one.
  if (result == kKeyFileGood && list.Empty()) result = kKeyFileNoName;
  // In whole-system simulation a bad or missing file is created by writing the current units key,
  // and the result counts as good, so no error is shown.
  if ((gOption.SimulationMask.load() & kSimSystem) != 0) {
    if (result != kKeyFileGood)
      WriteSettingsKey("MOMENT UNITS", std::to_string(MomentUnits.index()) + " ; 0-emu 1-Am2 -- modified " +
                                           NowDateTimeText());
    result = kKeyFileGood;
  } else if (result != kKeyFileGood) {
    ShowStatus(1, "Incorrect or missing .ini file");
    OptionMessageBox("Incorrect or missing .ini file", kMsgError, 0);
  }

  TSettings s;
  s.Reset(nimb);
  s.CoilSerial = ReadStringKey(list, "COIL SERIAL", "");
  s.OrvxNode = ReadIntKey(list, product + " CAN", nimb ? 29 : 22);
  s.OrvxIdn = ReadStringKey(list, product + " IDN", nimb ? "NIMB" : "ORVX");
  s.MinAcAmplitude = ReadFloatKey(list, "MIN AC AMPLITUDE", 0);
  s.MaxAcAmplitude = ReadFloatKey(list, "MAX AC AMPLITUDE", nimb ? 4 : 15);
  s.MinAcFrequency = ReadFloatKey(list, "MIN AC FREQUENCY", 10);
  s.MaxAcFrequency = ReadFloatKey(list, "MAX AC FREQUENCY", 10000);
  s.MaximumNullingField = ReadFloatKey(list, "MAXIMUM NULLING FIELD", 1);
  s.RawfileAllowed = ReadIntKey(list, "RAWFILE ALLOWED", 1);
  // A value outside 0..2 falls to 0, not to the default 1.
  if (s.RawfileAllowed < 0 || s.RawfileAllowed > 2) s.RawfileAllowed = 0;
  s.MotorSerial = ReadStringKey(list, "MOTOR SERIAL", "");
  s.MotorNode = ReadIntKey(list, "MOTOR CAN", 10);
  s.ShutdownDelay = ReadIntKey(list, "SHUTDOWN DELAY", 30);
  s.MaxSinkTemperature = ReadFloatKey(list, "MAX SINK TEMPERATURE", 0);
  s.MaxBoardTemperature = ReadFloatKey(list, "MAX BOARD TEMPERATURE", 0);
  s.ShutdownTemperatureDelay = ReadFloatKey(list, "SHUTDOWN TEMPERATURE DELAY", 60);
  if (s.ShutdownTemperatureDelay < 0) s.ShutdownTemperatureDelay = 0;
  // The file gives seconds and the field holds ms, so 60 becomes 60000; a negative delay becomes 0
  // first.
  s.ShutdownTemperatureDelay *= 1000;
  s.MaxFollowError = ReadFloatKey(list, "MAX FOLLOW ERROR", 30);
  s.MinFollowError = ReadFloatKey(list, "MIN FOLLOW ERROR", 5);
  s.EnableFollowError = ReadIntKey(list, "ENABLE FOLLOW ERROR", 0);
  s.OvenSerial = ReadStringKey(list, "OVEN SERIAL", "");
  s.OvenNode = ReadIntKey(list, "OVEN CAN", 12);
  // The key is read in every case so it counts as read, but its value is applied only under ENABLE
  // OVEN below.
  const int32_t ovenTypeRead = ReadIntKey(list, "OVEN TYPE", 0);
  s.OvenType = 0;  // the oven stays off whatever the file says
  s.CalvonNode = ReadIntKey(list, "CALVON CAN", 2);
  s.LineFrequency = ReadIntKey(list, "LINE FREQUENCY", 60);
  s.OpenTemperature = ReadFloatKey(list, "OPEN TEMPERATURE", 305);
  s.OverrideMagnetError = ReadIntKey(list, "OVERRIDE MAGNET ERROR", 0);
  s.DataColumnCount = nimb ? 38 : 53;
  // Read only so the key is not reported as unread.
  ReadIntKey(list, "MOMENT UNITS", 0);
  MomentUnits.Set(0);  // the stored units are only written by the units switch; a run starts in emu

  // Starts from the mask already in gOption, so bits set before the load stay set. The file can
  // add bits, and only FORCE ON removes them.
  int32_t sim = gOption.SimulationMask.load();
  sim |= SimulationWordsMask(ReadStringKey(list, "SIMULATION", ""));
  const std::string forceOn = ReadStringKey(list, "FORCE ON", "");
  const int32_t force = ForceOnWordsMask(forceOn, nimb);
  if (force != 0) {
    gOption.OnlineState = 1;
    sim &= ~force;
    s.ForcedHardware = forceOn;
  }
  // Forced bits are cleared before this spread. SIMULATION=CAN with FORCE ON=MOTOR leaves 0x02 &
  // ~0x0A = 0, so nothing spreads. With FORCE ON=SYSTEM, CAN stays and ORVX, MOTOR, OVEN and TCM
  // become simulated.
  if ((sim & kSimCan) != 0) sim |= kSimOrvx | kSimMotor | kSimOven | kSimTcm;
  gOption.SimulationMask = sim;

  DebugMode = ReadIntKey(list, "DEBUG MODE", 0);
  TraceFlags |= TraceWordsMask(ReadStringKey(list, "TRACE", ""));
  s.DebugTemperature = ReadFloatKey(list, "DEBUG TEMPERATURE", -1);
  OpenDebugLog();

  s.AutoReset = ReadIntKey(list, "AUTORESET", 0);
  s.HeartbeatTime = ReadIntKey(list, "HEARTBEAT TIME", 30);
  // With a debugger attached the heartbeat is 0, whatever the file says.
  if (gOption.DebuggerPresent) s.HeartbeatTime = 0;
  s.AdvancedLocateDialog = ReadIntKey(list, "ADVANCED LOCATE DIALOG", 0);
  s.GoodChiSquare = ReadFloatKey(list, "GOOD CHI SQUARE", 0.997);
  s.MarginalChiSquare = ReadFloatKey(list, "MARGINAL CHI SQUARE", 0.5);
  s.FailureChiSquare = ReadFloatKey(list, "FAILURE CHI SQUARE", 0.2);
  s.ShowReprocessDialog = ReadIntKey(list, "SHOW REPROCESS DIALOG", 0);
  s.ShowPdoPushDialog = ReadIntKey(list, "SHOW PDO PUSH DIALOG", 0);
  if (nimb) s.ShowNimbNulling = ReadIntKey(list, "SHOW NIMB NULLING", 0);
  s.DeltaTime = ReadFloatKey(list, "DELTA TIME", 10);
  s.DeltaTemperature = ReadFloatKey(list, "DELTA TEMPERATURE", 10);
  s.DeltaField = ReadFloatKey(list, "DELTA FIELD", 0);
  s.MotorIdleTimeout = ReadFloatKey(list, "MOTOR IDLE TIMEOUT", 60) * 1000;
  s.FieldHoldTimeout = ReadFloatKey(list, "FIELD HOLD TIMEOUT", 30);
  // Converts minutes to days: 30 / 1440 ≈ 0.0208.
  s.FieldHoldTimeoutDays = s.FieldHoldTimeout / 1440;
  s.PurgeCycles = ReadIntKey(list, "PURGE CYCLES", 5);
  s.PurgeVent = ReadFloatKey(list, "PURGE VENT", 15);
  s.PurgePump = ReadFloatKey(list, "PURGE PUMP", 60);
  s.DataMapFile = ReadStringKey(list, "DATA MAP FILE", "");
  if (!s.DataMapFile.empty()) {
    ShowStatus(0, "Loading Global Data Mapping specification from OrvxII.ini file");
    ShowStatus(0, "DATA MAP FILE=" + s.DataMapFile);
    s.DataMapChecked = ReadStringKey(list, "DATA MAP CHECKED", "");
    ShowStatus(0, "DATA MAP CHECKED=" + s.DataMapChecked);
    s.DataMapChannelMask = ChannelMask(s.DataMapChecked);
    std::error_code ec;
    // The error_code form reports a failed check as not existing instead of throwing.
    s.GlobalDataMapAvailable = std::filesystem::exists(FindFileCaseBlind(s.DataMapFile), ec);
    if (!s.GlobalDataMapAvailable)
      ShowStatus(1, "Warning! Global Data Map file does not exist: " + s.DataMapFile);
  }
  s.MinimumScanField = ReadFloatKey(list, "MINIMUM SCAN FIELD", 2);
  s.Diagnostics = ReadIntKey(list, "DIAGNOSTICS", 0);
  s.AutorangeHigh = ReadFloatKey(list, "AUTORANGE HIGH", 0.8);
  s.AutorangeLow = ReadFloatKey(list, "AUTORANGE LOW", 0.0444);
  s.AdcMaxVoltage = ReadFloatKey(list, "ADC MAX VOLTAGE", 4.5);
  s.PdoScan = ReadIntKey(list, "PDO SCAN", 1);
  // Forced off when the motor is simulated, including through the CAN spread above.
  if ((sim & kSimMotor) != 0) s.PdoScan = 0;
  // Not one of the historical keys: 1 makes every data row reach the disk before the row call
  // returns, for sites that cannot lose a point to a power cut (slower; off by default).
  s.SyncDataRows = ReadIntKey(list, "SYNC DATA ROWS", 0);
  // Takes effect at once, before gSettings itself changes.
  SetSyncEachRow(s.SyncDataRows != 0);
  // Not one of the historical keys: 1 keeps "OVEN TYPE" as read, so a site with an oven (and the
  // oven's tests) can run it; without it the oven stays off as the option always shipped.
  if (ReadIntKey(list, "ENABLE OVEN", 0) == 1) s.OvenType = ovenTypeRead;
  // The whole struct is assigned once, after every key has been read and adjusted.
  gSettings = s;

  // Keys read above only to be dropped, such as MOMENT UNITS or an OVEN TYPE without ENABLE OVEN,
  // count as read and are not reported.
  ReportUnusedKeys(file, list);
  return result;
}
