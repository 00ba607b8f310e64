#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "files/current_datafile.h"

// The measurement data file and its raw file.
//
// A data file is a text file with CR LF line ends: a "[Header]" section of tagged comma-separated
// lines, a "[Data]" marker, one line of column titles and one row per measurement. The host's data
// viewer reads the same file, so tags, their order and the column titles are fixed. A raw file (same
// base name, ".raw") keeps one row per raw reading beside it.
//
// Every operation returns 0 or an input/output code (below); none throws. Rows are appended by
// opening the file, writing one whole line with a single write and closing it, so the file is complete
// after every row. One process-wide lock (DataFileLock) serialises creation, appends and the title
// rewrite: measurement, locate and comment rows come from different threads.

// Input/output codes, as the operator's messages show them.
enum : int32_t {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoReadError = 100,
  kIoWriteError = 101,  // also a full disk or a file-size limit
  kIoInvalidName = 123  // a name the file system cannot take (an embedded zero byte)
};
// The text of an input/output code ("Access denied", ...); "I/O error" for a code it does not know.
std::string IoErrorText(int32_t code);
// `s` with its line breaks made blanks: a header cell or a title holds one line.
std::string OneLine(std::string s);

// The installed sample's description, as typed by the operator. Mass is the parsed sMass in grams,
// 1.0 when sMass is not a positive number.
struct TSampleDescription {
  std::string sMaterial, sComment, sMass, sVolume, sMolWt, sSize, sShape;
  double Mass = 1.0;
};
// Mass of a typed sMass text: the number when it reads as a positive number, else 1.0.
double ParseSampleMass(const std::string& sMass);

// What the main window shows and lets the operator tick, mirrored here under a lock so that worker
// threads (which append rows and may create the default file) never read a window. The UI sets them.
TSampleDescription CurrentSample();
void SetCurrentSample(const TSampleDescription& s);
std::string DataFileTitle();  // the main window's current title
void SetDataFileTitle(const std::string& title);
bool RecordRawData();  // the main window's "Record Raw Data" box
void SetRecordRawData(bool on);

// The module identity lines of the header. The bring-up reports what its modules said; until then the
// names and versions read "unknown" and the serial numbers are the ones in use.
struct THeaderModule {
  std::string Name, HwVersion, Serial, SwVersion;
};
enum : int32_t { kHeaderMotor = 0, kHeaderOrvx = 1, kHeaderOven = 2 };
void SetHeaderModule(int32_t which, const THeaderModule& m);
THeaderModule HeaderModule(int32_t which);

// Set when a data file has just been created; the first row appended to it fills in the data-map
// column titles. Given the file's name, only a row to that file takes the flag: a row that another
// thread still writes to the previous file leaves it for the new one.
bool QMapTitlesPending();
void SetQMapTitlesPending(bool on, const std::string& forFile = {});

// Off by default: when on, every appended row (and a created file) is flushed to stable storage before
// the call returns, so a power cut cannot take a point that was reported as written.
void SetSyncEachRow(bool on);
bool SyncEachRow();

// Runs after every successful CreateDataFile (the AC run resets its raw-row measure counter there).
void SetDataFileCreatedListener(std::function<void()> listener);
void NotifyDataFileCreated();  // runs the listener (CreateDataFile calls it)

// Notified when OpenDefaultDataFile made the default file current (the main window shows it).
void SetDataFileChangedNotifier(std::function<void()> notify);

// The lock around every data-file write. Recursive: an append may create the default file.
std::recursive_mutex& DataFileLock();

// Resets every piece of state above (tests, install).
void ResetDataFileState();

// ---- names ----
// Removes the first ".dat" (exact case) when it ends the name; appends ".raw".
std::string RawFileName(const std::string& dataFileName);
// The first free numbered name: see the implementation's comment for the counting rule.
std::string NextFreeFileName(const std::string& fileName, const std::string& ext);

// ---- header ----
std::string FileOpenTimeLine();
// The column titles of a data row for the variant and moment-unit name ("emu" or "Am2").
std::vector<std::string> DataColumnTitles(bool nimb, const std::string& unitName);
std::vector<std::string> RawColumnTitles();
// The lines of a new data file's header, up to and including the column titles (no line ends).
std::vector<std::string> DataFileHeaderLines(const std::string& title, const TSampleDescription& sample);
std::vector<std::string> RawFileHeaderLines(const TSampleDescription& sample);

// ---- operations ----
int32_t CreateDataFile(const std::string& fileName, const std::string& title,
                       const TSampleDescription& sample);
int32_t CreateRawFile(const std::string& rawName, const TSampleDescription& sample);
// 0 valid, -1 not a data file of this application, else the input/output code.
int32_t CheckDataFile(const std::string& fileName, const std::string& byApp);
int32_t ReadDataFileHeader(const std::string& fileName, bool loadSample, std::string& title);
// The same reading of header text already in memory (what the file read uses). Sets `sample` when
// `loadSample`; returns the MOMENT_UNITS index seen (-1 none).
int32_t ParseDataFileHeader(const std::string& text, std::string& title, TSampleDescription& sample);
std::string OpenDefaultDataFile();
int32_t AppendDataRow(int32_t mapIndex, const std::string& fileName, const std::string& line);
int32_t AppendRawRow(const std::string& dataFileName, const std::string& line);

// The comment row of the comment window and the comment command: the comment in quotes (a double
// quote inside it becomes a single quote, so the row keeps its columns) and the time stamp.
std::string CommentRow(const std::string& comment);
