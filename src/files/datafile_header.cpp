// The header of new data and raw files, their column titles, and creating the files.
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/number_format.h"
#include "config/module_config.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/datafile.h"
#include "files/datafile_io.h"
#include "files/log_files.h"
#include "files/log_stamp.h"
#include "files/trace.h"
#include "option/option_globals.h"

namespace {

// Every line, the last one included, is followed by CR LF, so the column-title line is ended and
// the first appended row starts on a line of its own.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

// Items are joined with commas and nothing is quoted, so an item that held a comma would become
// two columns. None of the column titles built here holds a comma.
std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += ',';
    s += items[i];
  }
  return s;
}

// The application name of the APPNAME line: the platform's word, the product and " Option".
std::string AppName() {
  // For any other platform kind the word stays empty and the name is just the product name and "
  // Option".
  std::string word;
  switch (gOption.PlatformKind.load()) {
    case kPlatformZnta:
      word = "ZNTA ";
      break;
    case kPlatformCalvon:
      word = "Calvon ";
      break;
    case kPlatformGlacio:
      word = "GLACIO ";
      break;
    default:
      break;
  }
  return word + gOption.ProductName + " Option";
}

// Writes four INFO lines per module, in the fixed order name, hardware version, serial and
// software version, with the prefix forming the tag, e.g. "ORVX_SERIAL_NUMBER".
void AddModuleLines(std::vector<std::string>& out, const THeaderModule& m, const std::string& prefix) {
  out.push_back("INFO," + m.Name + "," + prefix + "_MODULE_NAME");
  out.push_back("INFO," + m.HwVersion + "," + prefix + "_HW_VERSION");
  out.push_back("INFO," + m.Serial + "," + prefix + "_SERIAL_NUMBER");
  out.push_back("INFO," + m.SwVersion + "," + prefix + "_SOFTWARE_VERSION");
}

// The lines both files share after the title: open time, application, (modules,) coil, units, sample.
void AddCommonInfo(std::vector<std::string>& out, const TSampleDescription& s, bool withModules) {
  out.push_back(FileOpenTimeLine());
  out.push_back(gOption.AppHeaderLine);
  out.push_back("INFO," + AppName() + " " + OptionVersionText() + ",APPNAME");
  // Only data files pass true; raw files get no module lines. The NIMB variant names only the ORVX
  // module; the others name MOTOR and ORVX, and OVEN only when an oven type above zero is set.
  if (withModules) {
    if (gOption.IsNimb()) {
      AddModuleLines(out, HeaderModule(kHeaderOrvx), "ORVX");
    } else {
      AddModuleLines(out, HeaderModule(kHeaderMotor), "MOTOR");
      AddModuleLines(out, HeaderModule(kHeaderOrvx), "ORVX");
      if (gSettings.OvenType > 0) AddModuleLines(out, HeaderModule(kHeaderOven), "OVEN");
    }
  }
  out.push_back("INFO," + gSettings.CoilSerial + ",COIL_SERIAL_NUMBER");
  // The index, not the unit name, is stored; ParseDataFileHeader returns this index when it reads
  // the header back.
  out.push_back("INFO," + std::to_string(MomentUnits.index()) + ",MOMENT_UNITS");
  out.push_back("INFO," + s.sMaterial + ",SAMPLE_MATERIAL");
  out.push_back("INFO," + s.sComment + ",SAMPLE_COMMENT");
  out.push_back("INFO," + s.sMass + ",SAMPLE_MASS");
  out.push_back("INFO," + s.sVolume + ",SAMPLE_VOLUME");
  out.push_back("INFO," + s.sMolWt + ",SAMPLE_MOLECULAR_WEIGHT");
  out.push_back("INFO," + s.sSize + ",SAMPLE_SIZE");
  out.push_back("INFO," + s.sShape + ",SAMPLE_SHAPE");
  out.push_back("DATATYPE,COMMENT,1");
  out.push_back("DATATYPE,TIME,2");
  out.push_back("STARTUPAXIS,X,2");
}

// A header line must stay one line: a line end typed into a title or sample text would start a
// line the viewer reads as a tag.
TSampleDescription OneLine(const TSampleDescription& s) {
  // Works on a copy and flattens each of the seven text fields; Mass is left as it is.
  TSampleDescription r = s;
  for (std::string* f : {&r.sMaterial, &r.sComment, &r.sMass, &r.sVolume, &r.sMolWt, &r.sSize, &r.sShape})
    *f = ::OneLine(*f);
  return r;
}

constexpr const char* kNotice = "; Measurement data of the AC susceptibility and DC magnetization option";

}  // namespace

// Each CR or LF becomes one blank, so the length is kept: "a\r\nb" becomes "a  b".
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

std::string FileOpenTimeLine() {
  const TLocalDateTime t = CurrentLocalDateTime();
  // Converts to a 12-hour clock: hour 0 gives 12 am, 12 gives 12 pm, and 14 gives 2 pm, so 14:05
  // is written "2:05 pm".
  const int h12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
  return "FILEOPENTIME," + FormatFixed(CanTimeStamp(), 3) + "," +
         Format("%.2d/%.2d/%.4d,%d:%.2d %s", t.Month, t.Day, t.Year, h12, t.Minute,
                t.Hour < 12 ? "am" : "pm");
}

std::vector<std::string> DataColumnTitles(bool nimb, const std::string& u) {
  // A double-quote character, used where a title needs one inside it.
  const std::string q = "\"";
  std::vector<std::string> t = {"Comment",
                                "Time Stamp (sec)",
                                "Temperature (K)",
                                "Magnetic Field (Oe)",
                                "AC Moment (" + u + ")",
                                "AC Std. Dev. (" + u + ")",
                                "AC Phase (deg)",
                                "AC Phase Std. Dev. (deg)",
                                "AC Suscept. (emu/Oe)",
                                "AC Suscept. Std. Dev. (emu/Oe)",
                                "AC X'  (emu/Oe)",
                                "AC X" + q + " (emu/Oe)",
                                "AC X' Std. Dev. (emu/Oe)",
                                "AC X" + q + " Std. Dev. (emu/Oe)",
                                "AC Drive (Oe)",
                                "AC Frequency (Hz)"};
  // The non-NIMB variant adds DC, locate, motor and transport columns. The totals are 54 columns
  // for NIMB and 69 otherwise, which are the highest numbers in the FIELDGROUP lines.
  if (!nimb) {
    t.push_back("DC Moment (" + u + ")");
    t.push_back("DC Std. Err. (" + u + ")");
    t.push_back("DC Quad. Moment (" + u + ")");
  }
  t.push_back("Range (mV)");
  if (!nimb) {
    t.push_back(q + "AC=1 DC=2 Locate=3" + q);
    t.push_back("Measure Type");
  }
  t.insert(t.end(), {"Measure Count", "Measure Time (sec)", "Measure Number", "AC X' Raw (emu/Oe)",
                     "AC X" + q + " Raw (emu/Oe)"});
  if (!nimb) {
    t.push_back("DC M. Raw' (emu)");
    t.push_back("DC M. Raw" + q + " (emu)");
  }
  t.insert(t.end(), {"Coil InPhase (V)", "Coil Quadrature (V)", "Null Status", "Trim Ratio",
                     "Trim Phase (deg.)", "Max. Signal (mV)"});
  if (!nimb) {
    t.push_back("Motor Frequency (Hz)");
    t.push_back("Motor Ampl. (mm)");
  }
  t.push_back(nimb ? "Block Temp. (K)" : "System Temp. (K)");
  t.insert(t.end(), {"Min. Temperature (K)", "Max. Temperature (K)", "Min. Field (Oe)", "Max. Field (Oe)",
                     "Pressure (Torr)", "Temp. Status (code)", "Field Status (code)", "Chamber Status (code)",
                     "Measure Status (code)"});
  if (!nimb)
    t.insert(t.end(), {"Center Position (mm)", "Transport Action", "Motor Lag (deg)", "Motor Current (amps)",
                       "Motor Heatsink Temp. (C)", "Motor Board Temp. (C)"});
  // Sixteen titles "QMap 01" to "QMap 16" close the row. The first row appended after creation
  // fills in the data-map titles while QMapTitlesPending is set.
  for (int i = 1; i <= 16; ++i) t.push_back(Format("QMap %.2d", i));
  return t;
}

std::vector<std::string> RawColumnTitles() {
  return {
      "Comment",         "Time (sec)",       "Measure No.",        "Measure Type",      "Point Type",
      "Temperature (K)", "Field (Oe)",       "Drive (Oe or mm)",   "Frequency (Hz)",    "Gain",
      "Position (mm)",   "Ch1_inPhase (V)",  "Ch1_quadrature (V)", "Ch2_inPhase (V)",   "Ch2_quadrature (V)",
      "Trim ratio",      "Trim phase (deg)", "Null Status",        "Ch1_maxSignal (V)", "Ch2_maxSignal (V)"};
}

std::vector<std::string> DataFileHeaderLines(const std::string& title, const TSampleDescription& sample) {
  // The variant is read once, so the field groups and the column titles are built for the same
  // variant.
  const bool nimb = gOption.IsNimb();
  std::vector<std::string> out = {"[Header]",
                                  "; " + gOption.ProductName + " Data File (default extension .dat)", kNotice,
                                  "TITLE," + OneLine(title)};
  AddCommonInfo(out, OneLine(sample), true);
  out.push_back("STARTUPAXIS,Y1,5");
  out.push_back("STARTUPGROUP, AC");
  if (nimb) {
    // The numbers are 1-based positions in DataColumnTitles' list. A column added or moved there
    // shifts every number after it in these lines.
    out.push_back("FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,28,34,35,36,37,38");
    out.push_back(
        "FIELDGROUP, Diagnostic, "
        "21,22,23,24,25,26,27,29,30,31,32,33,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54");
  } else {
    out.push_back(
        "FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,20,21,22,23,24,25,35,43,44,45,46,47,48,49");
    out.push_back("FIELDGROUP, DC, 2,3,4,17,18,19,20,21,23,24,25,35,36,37,43,44,45,46,47,48,49,50,51");
    out.push_back(
        "FIELDGROUP, Diagnostic, "
        "26,27,28,29,30,31,32,33,34,38,39,40,41,42,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69");
  }
  // "[Data]" followed by the column titles ends the header; rows are appended after it.
  out.push_back("[Data]");
  out.push_back(Join(DataColumnTitles(nimb, MomentUnits.name())));
  return out;
}

std::vector<std::string> RawFileHeaderLines(const TSampleDescription& sample) {
  // The raw file's title comes from the main window's current title, not from an argument.
  std::vector<std::string> out = {"[Header]",
                                  "; " + gOption.ProductName + " Raw Data File (default extension .raw)",
                                  kNotice, "TITLE," + OneLine(DataFileTitle())};
  AddCommonInfo(out, OneLine(sample), false);
  out.push_back("STARTUPAXIS,Y1,3");
  out.push_back("[Data]");
  out.push_back(Join(RawColumnTitles()));
  return out;
}

namespace {

// Writes a new file; a missing folder path is created and the write tried once more.
int32_t WriteNewFile(const std::string& name, const std::string& text) {
  // ReplaceWhole writes a temporary file and renames it over the name. On kIoPathNotFound the
  // parent folders are created and the write is tried once more. If creating the folders fails,
  // the first kIoPathNotFound is returned.
  int32_t r = datafile_io::ReplaceWhole(name, text);
  if (r == kIoPathNotFound && datafile_io::CreateParentFolders(name) == 0)
    r = datafile_io::ReplaceWhole(name, text);
  return r;
}

}  // namespace

int32_t CreateDataFile(const std::string& fileName, const std::string& title,
                       const TSampleDescription& sample) {
  try {
    TraceText("Creating datafile: " + fileName, true);
    // The header is built before the lock is taken, so the lock is held only for the write.
    const std::string text = JoinLines(DataFileHeaderLines(title, sample));
    int32_t r;
    {
      std::lock_guard lk(DataFileLock());
      r = WriteNewFile(fileName, text);
    }
    // The created-file listener runs only after a successful write and after the lock is released.
    // An exception from it, or from building the header, is returned as kIoWriteError.
    if (r == 0) NotifyDataFileCreated();
    return r;
  } catch (...) {
    return kIoWriteError;
  }
}

int32_t CreateRawFile(const std::string& rawName, const TSampleDescription& sample) {
  try {
    // Unlike CreateDataFile, this neither traces nor notifies the created-file listener.
    const std::string text = JoinLines(RawFileHeaderLines(sample));
    std::lock_guard lk(DataFileLock());
    return WriteNewFile(rawName, text);
  } catch (...) {
    return kIoWriteError;
  }
}
