/*
 * ORVX II measurement option: the plug-in's C ABI.
 *
 * A host loads liborvx.so with dlopen, resolves these functions by name and drives the one option
 * object through them. Nothing but plain C types crosses this boundary: integers are fixed width,
 * strings are UTF-8 and zero-terminated, and no C++ exception ever escapes a function here.
 *
 * Every IOption operation returns a status (ORVX_OK = 0 on success, ORVX_FAILED when the operation
 * failed inside the option, ORVX_BAD_ARGUMENT for a null option or out-pointer) and writes its result
 * to the out-parameter `value`. When an operation fails, `value` keeps what was last written to it,
 * exactly as an automation host would see it. String values returned through `const char**` stay
 * valid until the next call on the same option.
 *
 * All IOption calls belong on the host's user-interface thread, one at a time; the option's windows,
 * timers and message boxes live on that thread. orvx_ProcessMessages is the host's message loop: the
 * host calls it regularly (its idle loop) so that option timers fire and posted notifications run.
 */
#ifndef ORVX_OPTION_ABI_H
#define ORVX_OPTION_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVX_API __attribute__((visibility("default")))
#else
#define ORVX_API
#endif

#define ORVX_ABI_VERSION 1

enum { ORVX_OK = 0, ORVX_FAILED = 1, ORVX_BAD_ARGUMENT = 2 };

typedef struct OrvxOption OrvxOption;

/* ---------------------------------------------------------------------------------------------
 * Class factory
 * ------------------------------------------------------------------------------------------- */

/* The ABI version this library was built with (ORVX_ABI_VERSION). */
ORVX_API int32_t orvx_abi_version(void);

/* Creates the option object. Exactly one may exist in a process: a second call while one lives
 * returns ORVX_FAILED and leaves *option null. */
ORVX_API int32_t orvx_create_option(OrvxOption** option);

/* Destroys the option object. A host calls Uninstall first; destroying an installed option
 * uninstalls it without asking. */
ORVX_API int32_t orvx_destroy_option(OrvxOption* option);

/* ---------------------------------------------------------------------------------------------
 * IOption: the 18 operations
 * ------------------------------------------------------------------------------------------- */

/* Value = 0 when a sequence may write to the named data file, else 1. lMode is ignored. */
ORVX_API int32_t orvx_SubmitDatafile(OrvxOption* option, const char* szDatafile, int32_t lMode,
                                     int32_t* value);
/* A click on one of the option's menu entries (lMsgId = the id the host gave for it). Value = 0. */
ORVX_API int32_t orvx_CommandMessage(OrvxOption* option, int32_t lMsgId, int32_t lParam, int32_t wParam,
                                     int32_t* value);
/* Installs the option. bSimulate bit 0: simulate everything; bit 1: simulate the hardware;
 * bits 16..31: product variant (non-zero = NIMB). Value = 0. */
ORVX_API int32_t orvx_Install(OrvxOption* option, int32_t hOption, int64_t hWnd, int32_t bSimulate,
                              int32_t* value);
/* Value = 1 when the option was deactivated, 0 when the user declined or it already was. */
ORVX_API int32_t orvx_Uninstall(OrvxOption* option, int32_t* value);
/* Value = 0. */
ORVX_API int32_t orvx_Configure(OrvxOption* option, int32_t* value);
/* Runs one sequence step of the class hMeasure with the text after its keyword.
 * Value = 0 when the step started or completed, non-zero when it did not run. */
ORVX_API int32_t orvx_RunSequenceMeasurement(OrvxOption* option, int32_t hMeasure, const char* szParams,
                                             int32_t* value);
/* Stops what the class started. Value = the class's answer; 0 for no class. */
ORVX_API int32_t orvx_AbortMeasurement(OrvxOption* option, int32_t hMeasure, int32_t bQuery, int32_t* value);
/* Value = 0. */
ORVX_API int32_t orvx_QueryAbort(OrvxOption* option, int32_t hMeasure, int32_t* value);
/* Deletes the command object hSeqCmd. Value = 1. */
ORVX_API int32_t orvx_DestroySeqCmd(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd, int32_t* value);
/* Fills the object from a whole sequence line, keyword first. Value = 0 when parsed, else 1. */
ORVX_API int32_t orvx_ParseCommandString(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd,
                                         const char* szParams, int32_t* value);
/* The one-line description for the host's sequence editor; "**ERROR**" for no object or class. */
ORVX_API int32_t orvx_GetEditorString(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd,
                                      const char** value);
/* The line stored in the sequence file, keyword first; "**ERROR**" for no object or class. */
ORVX_API int32_t orvx_GetFileString(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd,
                                    const char** value);
/* The class's toolbar text; "**ERROR**" for no class. hSeqCmd is ignored. */
ORVX_API int32_t orvx_GetToolbarString(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd,
                                       const char** value);
/* Opens the class's editor dialog for the object. Value = 0 when closed with OK, else 1. */
ORVX_API int32_t orvx_EditSeqCommand(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd, int32_t* value);
/* Creates a command object of the class (a copy of hSeqCmd when that names a live object of the class,
 * else defaults). Value = the new object's handle. */
ORVX_API int32_t orvx_GetClassItem(OrvxOption* option, int32_t hMeasure, int32_t lMode, int32_t hSeqCmd,
                                   int32_t* value);
/* Does nothing; Value is not written. */
ORVX_API int32_t orvx_InitParams(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd, int32_t* value);
/* The option as temperature source: the oven's temperature (K) and its host status code. Value = 0. */
ORVX_API int32_t orvx_GetTemperature(OrvxOption* option, double* fTemp, int32_t* fStatus, int32_t* value);
/* A temperature request from the host for the option's oven. Value = 0. */
ORVX_API int32_t orvx_SetTemperature(OrvxOption* option, double fTemp, double fRate, int32_t fApproach,
                                     int32_t* value);

/* ---------------------------------------------------------------------------------------------
 * The host's side
 * ------------------------------------------------------------------------------------------- */

/* Runs due timers and posted notifications of the option's windows. Call it from the host's
 * user-interface thread whenever the host's own loop is idle. */
ORVX_API int32_t orvx_ProcessMessages(void);

/* Blocks the calling (UI) thread until a notification is posted or an option timer is due, at most
 * maxMs milliseconds of option time. Lets an idle host sleep instead of spinning. */
ORVX_API int32_t orvx_WaitForMessages(double maxMs);

/* Scales every wait, sleep and time-out of the option: 10 makes a simulated run ten times faster
 * than real time. Must be > 0; the default is 1. */
ORVX_API int32_t orvx_SetTimeScale(double scale);

/* The host's automation object: one function per late-bound call the option makes. A null entry
 * behaves like a call the object does not support (the call fails). `ctx` is passed back to every
 * entry unchanged. Arguments marked "ref" in the host's interface are pointers. */
typedef struct OrvxHostObject {
  void* ctx;
  int32_t (*AddMenuItem)(void* ctx, int32_t* hOption, const char* caption, int32_t* id);
  int32_t (*DeleteMenuItem)(void* ctx, int32_t* hOption, const char* caption, int32_t* id);
  int32_t (*RunMacro)(void* ctx, const char* path);
  int32_t (*RegisterMeasurement)(void* ctx, int32_t* hOption, const char* keyword, const char* group,
                                 int32_t kind);
  int32_t (*UnRegisterMeasurement)(void* ctx, int32_t* hOption, int32_t* hMeasure);
  int32_t (*SetSeqCmdItem)(void* ctx, int32_t* hOption, int32_t* hMeasure, int32_t* hSeqCmd);
  int32_t (*ClrSeqCmdItem)(void* ctx, int32_t* hOption, int32_t* hMeasure, int32_t* hSeqCmd);
  int32_t (*SetOptionTempSource)(void* ctx, int32_t source, int32_t* handle);
  /* mode: 1/0 on ZNTA, 0/1/2 on Calvon; min and max by reference; then 0.01 and 1000. */
  int32_t (*SetOptionTempLimits)(void* ctx, int32_t mode, double* minK, double* maxK, double a, double b);
  int32_t (*GetTempLimits)(void* ctx, double* l1, double* l2, double* l3, double* l4);
  int32_t (*DisplayGraph)(void* ctx, int32_t n, const char* text);
  int32_t (*SetHoldoffState)(void* ctx, int32_t* hold);
  int32_t (*GetMacroState)(void* ctx);
  int32_t (*GetField)(void* ctx, double* field, int32_t* status);
  int32_t (*GetPressure)(void* ctx, double* pressure, int32_t* status);
  int32_t (*SetField)(void* ctx, double* field, double* rate, int32_t* approach, int32_t* mode);
  int32_t (*GetMagnetLimits)(void* ctx, double* l1, double* l2, double* l3);
  int32_t (*GetTemperature)(void* ctx, double* kelvin, int32_t* status);
  int32_t (*SetTemperature)(void* ctx, double* kelvin, double* rate, int32_t* approach);
  int32_t (*GetChamber)(void* ctx, int32_t* state);
  int32_t (*SetChamber)(void* ctx, int32_t* command);
  int32_t (*GetChamberTemp)(void* ctx, double* kelvin, int32_t* status);
  int32_t (*BaseSys_GetTemperature)(void* ctx, double* kelvin, int32_t* status);
  int32_t (*RegisterRedirect)(void* ctx, int32_t* hOption, int32_t zero, int32_t* a, int32_t* b);
  int32_t (*RegisterRedirectEx)(void* ctx, int32_t* hOption, int32_t zero, int32_t* a, int32_t* b,
                                int32_t* c);
  int32_t (*UnregisterRedirect)(void* ctx, int32_t* hOption, int32_t zero);
} OrvxHostObject;

/* Registers the host's automation object under its identifier ("VX.LUMIVO.ZNTA.1",
 * "VX.LUMIVO.CALVON.1", "VX.LUMIVO.GLACIO.1"). Install creates the object by looking the identifier
 * up; an identifier nobody registered means the object cannot be created. The table is copied;
 * `ctx` must outlive the option. A null table removes the registration. */
ORVX_API int32_t orvx_RegisterHostObject(const char* identifier, const OrvxHostObject* object);

/* Message boxes and modal dialogs. Without a responder every box is answered with its default
 * (OK, or Cancel/No where offered) and every dialog is cancelled.
 *
 * kind: 0 Warning, 1 Error, 2 Information, 3 Confirm, 4 plain. buttons: 0 OK, 1 OK+Cancel,
 * 4 Yes+No. The responder returns the button pressed: 1 OK, 2 Cancel, 6 Yes, 7 No.
 * For a modal dialog, `dialog` names it (e.g. "StartDialog") and `text` lists its choices one per
 * line as "<result> <caption>"; the responder returns the chosen result (2 = closed). */
typedef int32_t (*OrvxMessageResponder)(void* ctx, const char* text, int32_t kind, int32_t buttons);
typedef int32_t (*OrvxDialogResponder)(void* ctx, const char* dialog, const char* text);
ORVX_API int32_t orvx_SetResponders(OrvxMessageResponder message, OrvxDialogResponder dialog, void* ctx);

/* File dialogs (an editor's or the sample wizard's Browse). Without a chooser nothing is chosen (the
 * dialog counts as cancelled). The chooser gets the dialog's title, its filter (pairs of a description
 * and its patterns, all separated by '|', patterns within a pair by ';': "Datafiles (*.dat)|*.dat"),
 * the path to start from (a folder or a file, may be empty) and mustExist: 1 when an existing file is
 * to be opened, 0 when the file may be new (a file to write to). It writes the chosen path as a
 * zero-terminated UTF-8 string of at most capacity - 1 bytes to `chosen` and returns 1, or returns 0
 * when nothing was chosen. Called on the UI thread, from inside the option call that opened the dialog.
 * A null chooser clears it. */
typedef int32_t (*OrvxFileChooser)(void* ctx, const char* title, const char* filter, const char* initialPath,
                                   int32_t mustExist, char* chosen, int32_t capacity);
ORVX_API int32_t orvx_SetFileChooser(OrvxFileChooser chooser, void* ctx);

/* ---------------------------------------------------------------------------------------------
 * Bench and installer helpers (not part of the host's automation interface)
 * ------------------------------------------------------------------------------------------- */

/* Writes a value into the option's registry store, as the maker's installer would. hive: 0 machine,
 * 1 user. A value made only of an optional '-' and digits is stored as a 32-bit integer, anything
 * else as text. */
ORVX_API int32_t orvx_RegistryWrite(int32_t hive, const char* key, const char* name, const char* value);

/* The point list of a sweep command object (moment versus field or temperature): *count receives
 * the number of points, and up to `capacity` values are written to `values` (may be null when
 * capacity is 0). ORVX_FAILED when hSeqCmd names no sweep object of the class hMeasure. */
ORVX_API int32_t orvx_GetSweepPoints(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd, int32_t* count,
                                     double* values, int32_t capacity);

/* The measurement module, for bringing it up by hand. These need the option installed and its hardware
 * brought up (simulated or not); ORVX_FAILED when there is no measurement module. */

/* "name value" lines describing the module (identity, versions, FwVersion, ModuleSignalScale, drive
 * limits). Up to capacity - 1 bytes and a terminating 0 are written to text (may be null when capacity
 * is 0); *length receives the full length. */
ORVX_API int32_t orvx_ModuleInfo(OrvxOption* option, char* text, int32_t capacity, int32_t* length);

/* One lock-in measurement: the module's result block and what the option adds to it. */
typedef struct OrvxLockinResult {
  int32_t Status; /* 0, or the status of the step that failed (-3: no new result in time) */
  int32_t SequenceNumber;
  int32_t Samples;
  double I1, Q1, I1Dev, Q1Dev; /* channel 1, V */
  double I2, Q2, I2Dev, Q2Dev; /* channel 2 (calibration coil), V */
  double Gain;
  int32_t MeasureStatus;
} OrvxLockinResult;

/* Sets drive (Oe), frequency (Hz) and averaging time (s), mode 1 AC or 2 DC, triggers one measurement,
 * reads it and stops the lock-in. ORVX_OK when the measurement itself was carried out (result->Status
 * says how it went). */
ORVX_API int32_t orvx_LockinMeasure(OrvxOption* option, double amplitude, double frequency, double seconds,
                                    int32_t mode, OrvxLockinResult* result);

/* One nulling as the product variant nulls the coil before AC points. */
typedef struct OrvxNullResult {
  int32_t Result;     /* 0 nulled, 1 failed, 2 timed out, else a transfer status */
  int32_t NullStatus; /* the module's nulling status */
  double TrimRatio;
  double TrimPhase; /* degrees */
} OrvxNullResult;

ORVX_API int32_t orvx_NullSignal(OrvxOption* option, double amplitude, double frequency, double seconds,
                                 OrvxNullResult* result);

/* The coil thermometer as "name value" lines: temperature (K), source (coil: the coil set's own
 * thermometer, system: the platform's), the thermometer the platform regulates on, fallback yes/no,
 * thread running/stopped. Up to capacity - 1 bytes and a terminating 0 are written to text (may be null
 * when capacity is 0); *length receives the full length. Needs the option installed. */
ORVX_API int32_t orvx_ThermometerInfo(OrvxOption* option, char* text, int32_t capacity, int32_t* length);

/* The main window as lines: caption, status line, chamber and temperature summary, data file,
 * choices and the state of each button. Same buffer rules; ORVX_FAILED when there is no main window. */
ORVX_API int32_t orvx_MainWindowInfo(OrvxOption* option, char* text, int32_t capacity, int32_t* length);

/* The option's windows driven by name and their controls by caption (the bench host's window verbs).
 * One window is current: the last one opened by name, or a command's editor while it is open. Every
 * function writes its answer or, on ORVX_FAILED, the reason like orvx_ModuleInfo's text. UI thread.
 * orvx_WindowOpen: shows a window by its name ("main", "log", "AC measure", ...) or by the title of
 * the option's menu entry that shows it ("AC Susceptibility"; the entry's own checks and messages
 * apply) and makes it current; answers "window CAPTION".
 * orvx_WindowSet: sets a control of the current window (an edit's text, a check box's state 1/0, a
 * combo's item) and runs what the window does on that change.
 * orvx_WindowPress: presses a button as a click would; when that closes an editor opened by
 * orvx_EditSeqCommandOpen, answers "Value=N" with what EditSeqCommand would have answered.
 * orvx_WindowShow: the current window's caption and one line per control: kind "caption" = value
 * (enabled|disabled); a text control's line reads kind "caption" = N lines (...) and is followed by
 * its lines, each indented by two blanks. */
ORVX_API int32_t orvx_WindowOpen(OrvxOption* option, const char* name, char* text, int32_t capacity,
                                 int32_t* length);
ORVX_API int32_t orvx_WindowSet(OrvxOption* option, const char* caption, const char* value, char* text,
                                int32_t capacity, int32_t* length);
ORVX_API int32_t orvx_WindowPress(OrvxOption* option, const char* caption, char* text, int32_t capacity,
                                  int32_t* length);
ORVX_API int32_t orvx_WindowShow(OrvxOption* option, char* text, int32_t capacity, int32_t* length);
/* For a front end that draws the windows itself; shows nothing and leaves the current window as it is.
 * name null or "": the names orvx_WindowOpen takes, one a line. Otherwise the window of that name ("."
 * for the current one, an open editor included): a first line "window<TAB>caption<TAB>1|0" (1 when
 * shown), then one line per control with tab-separated fields kind (edit, check, combo, button,
 * label, text), caption, value, enabled 1/0, visible 1/0 and, for a combo, its items. A check's value
 * is 1/0, a combo's the index of its item (-1 for none), a button's or label's its text now, a text's
 * (a read-only box of lines, such as a log) its lines joined by line ends. Tabs, line
 * ends and backslashes inside a field are written \t, \n and \\. ORVX_FAILED (reason in text)
 * when there is no such window now. Text as orvx_ModuleInfo's. UI thread. */
ORVX_API int32_t orvx_WindowList(OrvxOption* option, const char* name, char* text, int32_t capacity,
                                 int32_t* length);
/* Opens the command's editor as the current window and returns at once, so the caller can set its
 * controls and end it with orvx_WindowPress "OK" or "Cancel". ORVX_FAILED when the command has no
 * editor window (EditSeqCommand answers 1 for it) or another editor is open. */
ORVX_API int32_t orvx_EditSeqCommandOpen(OrvxOption* option, int32_t hMeasure, int32_t hSeqCmd, char* text,
                                         int32_t capacity, int32_t* length);

/* The motor and the locate thread, for bringing them up by hand (option installed, hardware brought
 * up, simulated or not); ORVX_FAILED when there is no motor. */

typedef struct OrvxLocateResult {
  int32_t Result;           /* the operation's result code: 0 success */
  double CenterPosition;    /* mm, after the request (-99999999 when none) */
  double TouchdownPosition; /* mm, after the request (-99999999 when none) */
  double Quality;           /* centring scans: the chosen fit's quality */
  int32_t Marginal;         /* centring scans: 1 when the fit was only marginal */
} OrvxLocateResult;

/* Runs one request through the locate thread as the advanced locate window does: type 1 touchdown,
 * 2 AC scan, 3 DC scan, 4 specify the centre (location, mm), 5 move the sample (location, mm), 6 home;
 * waits for it at most boundMs of option time, pumping the option's messages. ORVX_FAILED also when
 * the request was refused or did not end in time. The scan file's name (scans; empty otherwise) is
 * written like orvx_ModuleInfo's text (scanFile may be null when capacity is 0). */
ORVX_API int32_t orvx_Locate(OrvxOption* option, int32_t type, double location, double boundMs,
                             OrvxLocateResult* result, char* scanFile, int32_t capacity);

typedef struct OrvxMotorState {
  int32_t Status;  /* 0, or the status of the first read that failed */
  double Position; /* mm */
  int32_t Moving;  /* motion status, 0 at rest */
  int32_t Mode;    /* 0 off, 1 on, 2 oscillating */
  double Current;  /* A */
} OrvxMotorState;

ORVX_API int32_t orvx_MotorState(OrvxOption* option, OrvxMotorState* state);

/* The progress of the AC and DC runs: every measured point is numbered (its serial, counting from 1) and
 * described by one line, e.g. "DC point 3/5  H=1000 Oe  T=300 K m=3.08e-05 emu  elapsed 12.0 s  remaining 8.0
 * s". Gives the oldest point with a serial above `after`: *serial receives its serial and its line is written
 * like orvx_ModuleInfo's text. When there is none, ORVX_FAILED, and *serial receives the newest serial there
 * is (below `after` when the numbering started again). The newest 10,000 points are kept. Any thread. */
ORVX_API int32_t orvx_RunProgress(OrvxOption* option, uint64_t after, uint64_t* serial, char* text,
                                  int32_t capacity, int32_t* length);

/* Reprocessing a data file with another calibration, without installing the option: every AC and DC
 * row's calibrated columns are recomputed from the readings the row holds with the coil file's
 * calibration (and, where given, the motor and module calibration files; null or "" keeps the
 * calibration in use), and written with every other row unchanged to a new data file. outFile null or
 * "": beside the input with "_reprocessed" and the next free number; an existing file is never
 * written over. ORVX_OK: text receives the new file's name, *recomputed and *copied the row counts.
 * ORVX_FAILED: text receives the reason and no new file is left. Text as orvx_ModuleInfo's. */
ORVX_API int32_t orvx_ReprocessDataFile(const char* dataFile, const char* coilFile, const char* motorFile,
                                        const char* moduleFile, const char* outFile, int32_t* recomputed,
                                        int32_t* copied, char* text, int32_t capacity, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* ORVX_OPTION_ABI_H */
