/*
 * Turns a coil file's key list into a TCoilCalibration, CoilCal unless another is passed.
 * LoadCoilConfiguration loads the file and falls back to an empty list. ReadCoilConfiguration then
 * reads the plain keys with their defaults, parses the tau tables through ParseTauTable, fills the
 * NIMB trim slots through ParseTrimTable, reads both PID sets and the PROPERTIES overrides, and
 * checks the amplitude table. Unread keys are reported only after the last read. The builder
 * installed by SetScanTableBuilder then runs on the same calibration, and both scan tables are
 * validated.
 */
#include "config/coil_config.h"

#include <charconv>
#include <vector>

#include "common/message_box.h"
#include "common/number_format.h"
#include "config/calibration_memory.h"
#include "config/key_file.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"

TCoilCalibration CoilCal;

namespace {

// The builder lives in a function-local static, so it exists whenever it is reached, whatever
// order the files' statics are set up in; it is empty until one is installed.
std::function<void(TCoilCalibration&)>& ScanTableBuilder() {
  static std::function<void(TCoilCalibration&)> builder;
  return builder;
}

// Shortest text that reads back as the same double.
std::string ExactText(double v) {
  // 32 chars hold any double to_chars writes in its shortest round-trip form.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Writes points 1..n as "x1,y1,x2,y2,...", the form ParseTauTable reads back; e.g. points (10, 2)
// and (300, 4) give "10,2,300,4", and an empty table gives an empty text.
std::string TableText(const TTableXY& t) {
  std::string s;
  for (int32_t i = 1; i <= t.n; ++i) {
    if (i > 1) s += ",";
    s += ExactText(t.P[i].X) + "," + ExactText(t.P[i].Y);
  }
  return s;
}

// The sample offset is shared with other threads, so the key is read into a plain double first.
void ReadSharedFloatKeyIfPresent(TKeyList& list, std::string_view key, TSharedDouble& value) {
  // v starts at the current offset, so an absent or unreadable key leaves it as it was, and the
  // shared value gets a single store only when the key reads.
  if (double v = value; ReadFloatKeyIfPresent(list, key, v)) value = v;
}

void ReadPID(TKeyList& list, const std::string& prefix, TTempPIDParams& p) {
  // d holds the struct's defaults, each key's fallback; keys are the prefix, "PID:" and the name,
  // e.g. "FSETTLE_PID:NearKp".
  const TTempPIDParams d;
  auto key = [&](const char* name) { return prefix + "PID:" + name; };
  p.BankHandle = 0;
  p.NearKp = ReadFloatKey(list, key("NearKp"), d.NearKp);
  p.NearTi = ReadFloatKey(list, key("NearTi"), d.NearTi);
  p.NearTd = ReadFloatKey(list, key("NearTd"), d.NearTd);
  p.MaxOutput = ReadFloatKey(list, key("MaxOutput"), d.MaxOutput);
  p.MinOutput = ReadFloatKey(list, key("MinOutput"), d.MinOutput);
  p.MinRate = ReadFloatKey(list, key("MinRate"), d.MinRate);
  p.RampKp = ReadFloatKey(list, key("RampKp"), d.RampKp);
  p.RampTi = ReadFloatKey(list, key("RampTi"), d.RampTi);
  p.RampTd = ReadFloatKey(list, key("RampTd"), d.RampTd);
  p.MaxIntegral = ReadFloatKey(list, key("MaxIntegral"), d.MaxIntegral);
  // The file's key is "BrkTime", not the field's name.
  p.BrakeTime = ReadFloatKey(list, key("BrkTime"), d.BrakeTime);
  p.FinalRampRate = ReadFloatKey(list, key("FinalRampRate"), d.FinalRampRate);
  p.StartRampTime = ReadFloatKey(list, key("StartRampTime"), d.StartRampTime);
  p.PIDMaxTempBand = ReadFloatKey(list, key("PIDMaxTempBand"), d.PIDMaxTempBand);
  p.OutOfRampMode = ReadFloatKey(list, key("OutOfRampMode"), d.OutOfRampMode);
  p.InitIntegralFactor = ReadFloatKey(list, key("InitIntegralFactor"), d.InitIntegralFactor);
}

// Where both tau tables have the same temperatures, a temperature at which both taus are negative was
// written with the two taus swapped and their signs flipped: (y1, y2) becomes (-y2, -y1).
void UnswapNegativeTaus(TCoilCalibration& c) {
  const TTableXY& t1 = c.Tc1Table;
  const TTableXY& t2 = c.Tc2Table;
  // The swap pairs points by index, so it goes on only when both tables are non-empty, have the
  // same count and have the same temperature at every index.
  if (t1.n <= 0 || t1.n != t2.n) return;
  for (int32_t i = 1; i <= t1.n; ++i)
    if (t1.P[i].X != t2.P[i].X) return;
  // Works on copies, since the tables are rebuilt from text below; e.g. at one temperature (-2e-6,
  // -3e-6) becomes (3e-6, 2e-6).
  TTableXY n1 = t1, n2 = t2;
  bool changed = false;
  for (int32_t i = 1; i <= t1.n; ++i) {
    const double y1 = t1.P[i].Y, y2 = t2.P[i].Y;
    if (y1 < 0 && y2 < 0) {
      n1.P[i].Y = -y2;
      n2.P[i].Y = -y1;
      changed = true;
    }
  }
  if (!changed) return;
  // Rewriting the texts and parsing them again keeps sTc1/sTc2, the tables and the 300 K values
  // Tc1/Tc2 in step.
  c.sTc1 = TableText(n1);
  c.sTc2 = TableText(n2);
  c.Tc1 = ParseTauTable("Tau_C1=", c.sTc1, c.Tc1Table);
  c.Tc2 = ParseTauTable("Tau_C2=", c.sTc2, c.Tc2Table);
}

// The NIMB trim tables: "TRIM TABLE" alone is slot 1; otherwise "TRIM TABLE1" .. "TRIM TABLE10" (a
// blank before the number is accepted too) fill the slots up to the first that is missing or bad.
void ReadTrimTables(TKeyList& list, TCoilCalibration& c) {
  // nTrimTables counts the slots filled in a row from slot 1: TRIM TABLE1 and TRIM TABLE2 present
  // and TRIM TABLE3 missing give 2, and no later slot is read.
  c.nTrimTables = 0;
  bool failed = false;
  std::string single = ReadStringKey(list, "TRIM TABLE", "");
  if (!single.empty()) {
    c.sTrimTable[1] = single;
    if (ParseTrimTable(single, 1, c) == 0)
      c.nTrimTables = 1;
    else
      failed = true;
  } else {
    for (int32_t slot = 1; slot <= kTrimTableSlots; ++slot) {
      std::string text = ReadStringKey(list, "TRIM TABLE" + std::to_string(slot), "");
      if (text.empty()) text = ReadStringKey(list, "TRIM TABLE " + std::to_string(slot), "");
      if (text.empty()) break;
      c.sTrimTable[slot] = text;
      if (ParseTrimTable(text, slot, c) != 0) {
        failed = true;
        break;
      }
      c.nTrimTables = slot;
    }
  }
  if (failed) {
    // A bad slot drops the count to 0, while earlier slots keep their tables; the missing warning
    // looks only at slot 1's ratio table, which stays empty when nothing was read.
    c.nTrimTables = 0;
    ShowStatus(1, "INCORRECT trim ratio and phase calibration table! Measurements will be inaccurate!");
  } else if (c.TrimRatioTable[1].n == 0) {
    ShowStatus(1, "MISSING trim ratio and phase calibration table! Measurements will be inaccurate!");
  }
}

}  // namespace

// A default-constructed struct carries the non-NIMB values; the NIMB drive values are put in
// afterwards, and trimBoverI follows modBoverI either way.
void TCoilCalibration::Reset(bool nimb) {
  *this = TCoilCalibration{};
  modBoverI = nimb ? 0.112 : 0.085;
  trimBoverI = modBoverI;
  MaxDriveCurrent = nimb ? 40 : 200;
}

void SetScanTableBuilder(std::function<void(TCoilCalibration&)> builder) {
  ScanTableBuilder() = std::move(builder);
}

double ParseTauTable(const std::string& name, const std::string& text, TTableXY& table) {
  table.Clear();
  bool ok = false;
  // A comma means a full point list; otherwise the text must be one number, stored as the single
  // point at 300 K. For example, "1.5e-6" gives (300, 1.5e-6) and returns 1.5e-6.
  if (text.find(',') != std::string::npos) {
    ok = table.Parse(text) == 0;
  } else {
    double v = 0;
    ok = ParseDouble(TrimBlanks(text), v) && table.Add(300, v) == 0;
  }
  double value = 0;
  // A parsed list must still validate and give a value at 300 K, so the returned value is the
  // table read at that temperature.
  ok = ok && table.Validate() == 0 && table.Interpret(300, value) == 0;
  if (!ok) {
    // A table that does not hold is not used at all: lookups in an empty table give 0.
    table.Clear();
    ShowStatus(1, "Invalid coil calibration entry: " + name + TextForMessage(text));
    return UnsetValue;
  }
  return value;
}

int32_t ParseTrimTable(const std::string& text, int32_t slot) {
  return ParseTrimTable(text, slot, CoilCal);
}

int32_t ParseTrimTable(const std::string& text, int32_t slot, TCoilCalibration& c) {
  // A slot outside 1..10 or an empty text returns before either table is touched.
  if (slot < 1 || slot > kTrimTableSlots) return 2;
  if (text.empty()) return 1;
  std::string_view s = text;
  // The text is cut at the first ';', then trailing blanks and one trailing comma go, so "10,1,0,"
  // reads as one triple.
  const size_t semi = s.find(';');
  if (semi != std::string_view::npos) s = s.substr(0, semi);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (!s.empty() && s.back() == ',') s.remove_suffix(1);
  std::vector<std::string_view> items;
  size_t pos = 0;
  while (true) {
    const size_t comma = s.find(',', pos);
    items.push_back(
        TrimBlanks(s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // An empty remaining text still yields one empty item and fails here as a count not a multiple
  // of 3; a bad count leaves the slot's tables as they were.
  if (items.empty() || items.size() % 3 != 0) return 2;
  TTableXY& ratios = c.TrimRatioTable[slot];
  TTableXY& phases = c.TrimPhaseTable[slot];
  // From here on, a failure returns 2 with the tables holding the triples read before it.
  ratios.Clear();
  phases.Clear();
  double offset = 0, previous = 0;
  for (size_t i = 0; i < items.size(); i += 3) {
    double f = 0, ratio = 0, phase = 0;
    if (!ParseDouble(items[i], f) || !ParseDouble(items[i + 1], ratio) || !ParseDouble(items[i + 2], phase) ||
        ratio < 0)
      return 2;
    // Example: raw phases 170 then -175; -175 is below 170 - 180, so it becomes 185 and the offset
    // 360, and a next raw -170 reads 190, within 180 of 185 and kept.
    phase += offset;
    if (i > 0) {
      // The offset accumulates, so a phase that wraps more than once stays continuous.
      if (phase > previous + 180) {
        phase -= 360;
        offset -= 360;
      } else if (phase < previous - 180) {
        phase += 360;
        offset += 360;
      }
    }
    previous = phase;
    if (ratios.Add(f, ratio) != 0 || phases.Add(f, phase) != 0) return 2;
  }
  return ratios.Validate() == 0 && phases.Validate() == 0 ? 0 : 2;
}

int32_t LoadCoilConfiguration(const std::filesystem::path& fileName) {
  const bool simulated = (gOption.SimulationMask.load() & kSimOrvx) != 0;
  ShowStatus(0, "Loading coil configuration file: " + fileName.filename().string());

  TKeyList list;
  const int32_t loaded = LoadKeyFile(fileName, list);
  // A read error and an empty file both clear the list, so every key takes its default.
  if (loaded != 0 || list.Empty()) {
    if (!simulated) {
      const std::string text =
          "Incorrect or missing " + gOption.ProductName + " coil .cfg file, using default values";
      ShowStatus(1, text);
      OptionMessageBox(text, kMsgWarning, 0);
    }
    list.Clear();
  }
  gInUse.InUseCoil = gSettings.CoilSerial;
  ReadCoilConfiguration(list, fileName);
  return 0;
}

void ReadCoilConfiguration(TKeyList& list, const std::filesystem::path& fileName) {
  ReadCoilConfiguration(list, fileName, CoilCal);
}

void ReadCoilConfiguration(TKeyList& list, const std::filesystem::path& fileName, TCoilCalibration& c) {
  const bool nimb = gOption.IsNimb();
  const bool simulated = (gOption.SimulationMask.load() & kSimOrvx) != 0;
  c.DeviceName = ReadStringKey(list, "DEVICE NAME", "");
  c.PartNumber = ReadStringKey(list, "PART NUMBER", "");
  c.SerialNumber = ReadStringKey(list, "SERIAL NUMBER", "");
  c.CalibrationFrequency = ReadFloatKey(list, "CALIBRATION FREQUENCY", 40);
  c.ThermCal = ReadStringKey(list, "THERM", "");
  c.UserTempIx = ReadIntKey(list, "USERTEMP IX", 25);
  c.UserTemp = ReadStringKey(list, "USERTEMP", "402,405,0,1");
  c.MRCal = ReadStringKey(list, "MR THERM", "");
  c.DCMomentCalFactor = {ReadFloatKey(list, "SYSTEM CALIBRATION", 1), 0};
  c.ACMomentCalFactor = {ReadFloatKey(list, "SUSCEPTIBILITY CALIBRATION", 1), 0};
  c.AmplitudeCal = ReadStringKey(list, "AMPLITUDE CALIBRATION", "0,1,100,1");
  c.CoilCenter = ReadFloatKey(list, "COIL CENTER", 40.1);
  c.Shrinkage = ReadFloatKey(list, "SHRINKAGE COEFF", 0);
  c.Delay = ReadFloatKey(list, "DELAY", 0);
  c.AcDelay = ReadFloatKey(list, "ACDELAY", 0);
  // An absent SAMPLE OFFSET keeps the offset c already holds rather than a default.
  ReadSharedFloatKeyIfPresent(list, "SAMPLE OFFSET", c.SampleOffset);
  c.ImageMean = ReadFloatKey(list, "IMAGE MEAN", 600);
  c.ImageRatio = ReadFloatKey(list, "IMAGE RATIO", 1);
  c.ImageRRR = ReadFloatKey(list, "IMAGE RRR", 110);
  c.CoilRRR = ReadFloatKey(list, "COIL RRR", 100);
  c.ChamberRRR = ReadFloatKey(list, "CHAMBER RRR", 150);
  c.TwoPointAC = nimb ? ReadIntKey(list, "TWO POINT AC", 0) : 0;
  if (c.TwoPointAC > 0) ShowStatus(1, "Warning, two point AC measurements are enabled");
  c.CalCoilPolarity = ReadFloatKey(list, "CAL COIL POLARITY", 1);
  if (c.CalCoilPolarity != 1 && c.CalCoilPolarity != -1) {
    ShowStatus(1, "Invalid CAL COIL POLARITY entry (" + FormatG(c.CalCoilPolarity) + "), using 1.0");
    c.CalCoilPolarity = 1;
  }
  // The mode pair follows the checked polarity: 1 gives normal 0 and reversed 1, and -1 gives
  // normal 1 and reversed 0.
  c.CalCoilModeNormal = c.CalCoilPolarity == 1 ? 0 : 1;
  c.CalCoilModeReversed = c.CalCoilPolarity == 1 ? 1 : 0;
  c.SensitivityK = ReadFloatKey(list, "CAL COIL SENSITIVITY", 0.0008264462809917355);
  // NIMB reads the key but uses 0.
  if (nimb) c.SensitivityK = 0;
  c.CalCoilRatioR = ReadFloatKey(list, "CAL COIL RATIO", 0.15);
  c.Tp1 = ReadFloatKey(list, "TAU_P1", 0);
  c.Tp2 = ReadFloatKey(list, "TAU_P2", 0.0001756449867506669);
  c.Ts1 = ReadFloatKey(list, "TAU_S1", 3.2184471747906e-6);
  c.Ts2 = ReadFloatKey(list, "TAU_S2", -1.8156555063e-9);
  c.sTc1 = ReadStringKey(list, "TAU_C1", "0.00000149765597228469");
  c.sTc2 = ReadStringKey(list, "TAU_C2", "-0.0000015031659164146");
  c.sTx1 = ReadStringKey(list, "TAU_AMPLCORR", "0");
  c.Ti1 = ReadFloatKey(list, "TAU_I1", 0.0002301093998277011);
  c.Ti2 = ReadFloatKey(list, "TAU_I2", 0.00024391927424017958);
  c.Tj1 = ReadFloatKey(list, "TAU_J1", 0.00001000000746914147);
  c.Tj2 = ReadFloatKey(list, "TAU_J2", 0.00016000005584428643);
  c.Alpha = ReadFloatKey(list, "ALPHA", -2e-12);
  c.TauCorrection = ReadIntKey(list, "TAU CORRECTION", 6);
  c.bogusT = ReadIntKey(list, "BOGUS", 0);

  // Both tau tables are parsed before the unswap compares them.
  c.Tc1 = ParseTauTable("Tau_C1=", c.sTc1, c.Tc1Table);
  c.Tc2 = ParseTauTable("Tau_C2=", c.sTc2, c.Tc2Table);
  // Only when the low two bits of TAU CORRECTION are 01: 1 or 5 unswap, and the default 6 (binary
  // 110) does not.
  if ((c.TauCorrection & 3) == 1) UnswapNegativeTaus(c);
  c.Tx1 = ParseTauTable("Tau_AmplCorr=", c.sTx1, c.Tx1Table);

  // Every trim slot is emptied first, so a non-NIMB load, or a file without trim tables, keeps
  // none from an earlier load.
  for (int32_t slot = 1; slot <= kTrimTableSlots; ++slot) {
    c.sTrimTable[slot].clear();
    c.TrimRatioTable[slot].Clear();
    c.TrimPhaseTable[slot].Clear();
  }
  c.nTrimTables = 0;
  if (nimb) ReadTrimTables(list, c);

  c.modBoverI = ReadFloatKey(list, "MODBOVERI", nimb ? 0.112 : 0.085);
  c.MaxDriveCurrent = nimb ? 40 : 200;
  c.trimBoverI = ReadFloatKey(list, "TRIMBOVERI", 0);
  // A missing or zero TRIMBOVERI falls back to modBoverI, e.g. 0.112 for NIMB with neither key.
  if (c.trimBoverI == 0) c.trimBoverI = c.modBoverI;
  c.CoilCC = ReadFloatKey(list, "CENTER TO CENTER", 19.9136);
  ReadPID(list, "FSETTLE_", c.FastSettlePID);
  ReadPID(list, "NOOSHOOT_", c.NoOvershootPID);
  // The PROPERTIES keys are read after the plain keys, so when present they override COIL CENTER,
  // CENTER TO CENTER and SAMPLE OFFSET.
  ReadFloatKeyIfPresent(list, "PROPERTIES:CENTER", c.CoilCenter);
  ReadFloatKeyIfPresent(list, "PROPERTIES:CC", c.CoilCC);
  ReadSharedFloatKeyIfPresent(list, "PROPERTIES:SAMPLE_OFFSET", c.SampleOffset);

  // A bad amplitude table is reported with the file's name on the status line and in a Warning
  // box, and loading goes on.
  if (c.AmplitudeCorrection.Parse(c.AmplitudeCal) != 0 || c.AmplitudeCorrection.Validate() != 0) {
    const std::string text = fileName.filename().string() +
                             " Incorrect coil amplitude calibration table: " + TextForMessage(c.AmplitudeCal);
    ShowStatus(1, text);
    OptionMessageBox(text, kMsgWarning, 0);
  }

  if (c.Shrinkage < 0 || c.Shrinkage > 100) c.Shrinkage = 0;
  if (simulated || nimb) c.UserTempIx = 0;
  // Unused keys can only be told once every key above is read, so this stays after the last read.
  ReportUnusedKeys(fileName, list);
  // The builder gets c itself, so a calibration read for reprocessing gets its own waveforms.
  if (ScanTableBuilder()) ScanTableBuilder()(c);
  // Sorted now, so that lookups from the measurement threads only ever read the tables.
  c.ScanTableAC.Validate();
  c.ScanTableDC.Validate();
}
