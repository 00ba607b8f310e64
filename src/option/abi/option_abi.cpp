// The plug-in's C ABI: each function reaches the one C++ option object and turns anything that
// escapes it into a failure status. No C++ type or exception crosses this file's functions.
#include "orvx/option_abi.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "locate/locate_bench_ops.h"
#include "lockin/lockin_bench_ops.h"
#include "measure/run_progress.h"
#include "option/menus.h"
#include "option/option.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/registry.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "temperature/thermometer_bench_ops.h"
#include "ui/editors/editor_support.h"
#include "ui/main_window_bench_ops.h"
#include "ui/window_script.h"

// Holds the one option object the host drives through these functions. The pointer a string
// operation hands back points into StringValue, so it stays readable until the next string
// operation on this option or until the option is destroyed.
struct OrvxOption {
  TOption Impl;
  std::string StringValue;  // what the last string operation returned
};

namespace {

// Serializes creating the option with clearing it on destroy, so two racing creates cannot both
// succeed.
std::mutex gCreateLock;
// The one live option; while it is set, orvx_create_option refuses to make another.
OrvxOption* gTheOption = nullptr;
// Room for a path a host's file chooser writes back (the platform's longest path).
constexpr int32_t kChosenPathCapacity = 4096;

// Accepts only the exact pointer orvx_create_option returned and that has not been destroyed yet;
// a stale or foreign pointer is compared, never dereferenced, and yields ORVX_BAD_ARGUMENT.
bool Valid(OrvxOption* option) {
  return option != nullptr && option == gTheOption;
}

// Every function here runs its body through Guard, so an exception of any type becomes ORVX_FAILED
// instead of crossing the C boundary; without one, the body's own status is returned unchanged.
template <typename F>
int32_t Guard(F&& f) {
  try {
    return f();
  } catch (...) {
    return ORVX_FAILED;
  }
}

// Argument checks come before any work. The member's 0 maps to ORVX_OK and any other return to
// ORVX_FAILED; *value keeps whatever the member wrote, on failure too.
template <typename F>
int32_t IntOp(OrvxOption* option, int32_t* value, F&& f) {
  if (!Valid(option) || value == nullptr) return ORVX_BAD_ARGUMENT;
  return Guard([&] { return f(*value) == 0 ? ORVX_OK : ORVX_FAILED; });
}

// The member sees the previous answer as its starting value, and the new text is stored back into
// the option before the caller gets a pointer to it.
template <typename F>
int32_t StringOp(OrvxOption* option, const char** value, F&& f) {
  if (!Valid(option) || value == nullptr) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    // Working on a copy leaves StringValue and *value untouched when the member throws.
    std::string s = option->StringValue;
    const int32_t r = f(s);
    option->StringValue = std::move(s);
    *value = option->StringValue.c_str();
    return r == 0 ? ORVX_OK : ORVX_FAILED;
  });
}

// A null C string from the host is read as an empty string rather than dereferenced.
std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

}  // namespace

extern "C" {

// Needs no option, so a host can check the version before it creates one.
int32_t orvx_abi_version(void) {
  return ORVX_ABI_VERSION;
}

// *option is cleared before anything else, so the caller sees null after every failure, an
// exception included.
int32_t orvx_create_option(OrvxOption** option) {
  if (option == nullptr) return ORVX_BAD_ARGUMENT;
  *option = nullptr;
  return Guard([&] {
    std::lock_guard lk(gCreateLock);
    if (gTheOption != nullptr) return ORVX_FAILED;
    // Owned by gTheOption until orvx_destroy_option deletes it.
    gTheOption = new OrvxOption();
    // The thread that creates the option is the host's user-interface thread.
    ui::MarkUiThread();
    *option = gTheOption;
    return ORVX_OK;
  });
}

// Uninstall runs first and its result is ignored. Only after that is the global cleared and the
// object freed. When Uninstall throws, Guard returns ORVX_FAILED and the option stays valid.
int32_t orvx_destroy_option(OrvxOption* option) {
  if (!Valid(option)) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    int32_t v = 0;
    option->Impl.Uninstall(v);
    std::lock_guard lk(gCreateLock);
    gTheOption = nullptr;
    delete option;
    return ORVX_OK;
  });
}

// The wrappers below all take this form. IntOp validates the option and the out pointer, and the
// member's 0 or nonzero return becomes ORVX_OK or ORVX_FAILED.
int32_t orvx_SubmitDatafile(OrvxOption* o, const char* szDatafile, int32_t lMode, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.SubmitDatafile(Text(szDatafile), lMode, v); });
}

int32_t orvx_CommandMessage(OrvxOption* o, int32_t lMsgId, int32_t lParam, int32_t wParam, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.CommandMessage(lMsgId, lParam, wParam, v); });
}

int32_t orvx_Install(OrvxOption* o, int32_t hOption, int64_t hWnd, int32_t bSimulate, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.Install(hOption, hWnd, bSimulate, v); });
}

int32_t orvx_Uninstall(OrvxOption* o, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.Uninstall(v); });
}

int32_t orvx_Configure(OrvxOption* o, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.Configure(v); });
}

int32_t orvx_RunSequenceMeasurement(OrvxOption* o, int32_t hMeasure, const char* szParams, int32_t* value) {
  return IntOp(o, value,
               [&](int32_t& v) { return o->Impl.RunSequenceMeasurement(hMeasure, Text(szParams), v); });
}

int32_t orvx_AbortMeasurement(OrvxOption* o, int32_t hMeasure, int32_t bQuery, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.AbortMeasurement(hMeasure, bQuery, v); });
}

int32_t orvx_QueryAbort(OrvxOption* o, int32_t hMeasure, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.QueryAbort(hMeasure, v); });
}

int32_t orvx_DestroySeqCmd(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.DestroySeqCmd(hMeasure, hSeqCmd, v); });
}

int32_t orvx_ParseCommandString(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, const char* szParams,
                                int32_t* value) {
  return IntOp(o, value,
               [&](int32_t& v) { return o->Impl.ParseCommandString(hMeasure, hSeqCmd, Text(szParams), v); });
}

// The string getters share StringValue, so each call replaces the text the previous one returned.
int32_t orvx_GetEditorString(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, const char** value) {
  return StringOp(o, value, [&](std::string& v) { return o->Impl.GetEditorString(hMeasure, hSeqCmd, v); });
}

int32_t orvx_GetFileString(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, const char** value) {
  return StringOp(o, value, [&](std::string& v) { return o->Impl.GetFileString(hMeasure, hSeqCmd, v); });
}

int32_t orvx_GetToolbarString(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, const char** value) {
  return StringOp(o, value, [&](std::string& v) { return o->Impl.GetToolbarString(hMeasure, hSeqCmd, v); });
}

int32_t orvx_EditSeqCommand(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.EditSeqCommand(hMeasure, hSeqCmd, v); });
}

int32_t orvx_GetClassItem(OrvxOption* o, int32_t hMeasure, int32_t lMode, int32_t hSeqCmd, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.GetClassItem(hMeasure, lMode, hSeqCmd, v); });
}

int32_t orvx_InitParams(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.InitParams(hMeasure, hSeqCmd, v); });
}

int32_t orvx_GetTemperature(OrvxOption* o, double* fTemp, int32_t* fStatus, int32_t* value) {
  // These two out pointers are checked here, ahead of IntOp, so a null among them gives
  // ORVX_BAD_ARGUMENT before the option is looked at.
  if (fTemp == nullptr || fStatus == nullptr) return ORVX_BAD_ARGUMENT;
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.GetTemperature(*fTemp, *fStatus, v); });
}

int32_t orvx_SetTemperature(OrvxOption* o, double fTemp, double fRate, int32_t fApproach, int32_t* value) {
  return IntOp(o, value, [&](int32_t& v) { return o->Impl.SetTemperature(fTemp, fRate, fApproach, v); });
}

// Takes no option, so the host can pump the plug-in's user-interface work at any time, before
// creation included.
int32_t orvx_ProcessMessages(void) {
  return Guard([] {
    ui::ProcessMessages();
    return ORVX_OK;
  });
}

// Blocks for at most maxMs while waiting for user-interface work.
int32_t orvx_WaitForMessages(double maxMs) {
  return Guard([&] {
    ui::WaitForWork(maxMs);
    return ORVX_OK;
  });
}

int32_t orvx_SetTimeScale(double scale) {
  // Written as !(scale > 0.0) so that NaN is refused along with zero and negatives; the accepted
  // range is (0, 1e6].
  if (!(scale > 0.0) || scale > 1e6) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    SetTimeScale(scale);
    return ORVX_OK;
  });
}

// Only the identifier must be present; the object pointer is passed on as given.
int32_t orvx_RegisterHostObject(const char* identifier, const OrvxHostObject* object) {
  if (identifier == nullptr) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    RegisterHostObject(identifier, object);
    return ORVX_OK;
  });
}

// Each C callback is wrapped together with ctx, which must stay valid as long as the responder is
// installed. The strings handed to it are valid only for the length of the call. A null callback
// removes that responder.
int32_t orvx_SetResponders(OrvxMessageResponder message, OrvxDialogResponder dialog, void* ctx) {
  return Guard([&] {
    if (message)
      ui::SetMessageResponder([message, ctx](const std::string& text, int32_t kind, int32_t buttons) {
        return message(ctx, text.c_str(), kind, buttons);
      });
    else
      ui::SetMessageResponder(nullptr);
    if (dialog)
      ui::SetDialogResponder([dialog, ctx](const std::string& name, const std::string& choices) {
        return dialog(ctx, name.c_str(), choices.c_str());
      });
    else
      ui::SetDialogResponder(nullptr);
    return ORVX_OK;
  });
}

// Passing null removes the chooser; otherwise the host callback is wrapped so that the plug-in's
// file dialogs go through it.
int32_t orvx_SetFileChooser(OrvxFileChooser chooser, void* ctx) {
  return Guard([&] {
    if (chooser == nullptr) {
      SetFileChooser(nullptr);
      return ORVX_OK;
    }
    SetFileChooser([chooser, ctx](const TFileDialog& d, std::string& chosen) {
      // A zero-filled buffer of the platform's longest path, whose size is passed to the chooser.
      std::vector<char> buf(kChosenPathCapacity, '\0');
      // Only a return of exactly 1 counts as a choice; any other value is treated as cancelled.
      if (chooser(ctx, d.Title.c_str(), d.Filter.c_str(), d.InitialPath.c_str(), d.MustExist ? 1 : 0,
                  buf.data(), static_cast<int32_t>(buf.size())) != 1)
        return false;
      // Forcing the last byte to 0 keeps the read in bounds even when the chooser filled the whole
      // buffer without a terminator.
      buf.back() = '\0';
      chosen = buf.data();
      // An empty path counts as no choice.
      return !chosen.empty();
    });
    return ORVX_OK;
  });
}

}  // extern "C"

// Hive 0 is the machine hive and 1 the user hive; any other value, or a null string, is refused
// before anything is written.
extern "C" int32_t orvx_RegistryWrite(int32_t hive, const char* key, const char* name, const char* value) {
  if (key == nullptr || name == nullptr || value == nullptr || (hive != 0 && hive != 1))
    return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    const auto h = hive == 0 ? reg::THive::Machine : reg::THive::User;
    const std::string v = value;
    int32_t n = 0;
    // The value is written as an integer only when it is made of digits and minus signs and
    // from_chars reads all of it as an int32_t. So "42" and "-7" become integers. "4-2" passes the
    // character filter, but parsing stops at the '-', so it is stored as a string. "99999999999"
    // is out of range and "+5" fails the filter, so both are stored as strings, as is "".
    const bool isInt = !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos &&
                       std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc() &&
                       std::from_chars(v.data(), v.data() + v.size(), n).ptr == v.data() + v.size();
    const bool ok = isInt ? reg::WriteInt(h, key, name, n) : reg::WriteString(h, key, name, v);
    return ok ? ORVX_OK : ORVX_FAILED;
  });
}

extern "C" int32_t orvx_GetSweepPoints(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, int32_t* count,
                                       double* values, int32_t capacity) {
  // With capacity 0, values may be null, which lets a caller ask for the count alone.
  if (!Valid(o) || count == nullptr || capacity < 0 || (capacity > 0 && values == nullptr))
    return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    // 0 means the measure handle names no known class; no command is looked up then, and the call
    // fails.
    const int32_t i = TOption::ClassOfMeasure(hMeasure);
    TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
    int32_t n = 0;
    std::vector<double> points;
    if (!cmd || !SweepPoints(cmd, n, points)) return ORVX_FAILED;
    *count = n;
    // Copies no more than capacity values and no more than the list holds.
    for (int32_t k = 0; k < capacity && k < static_cast<int32_t>(points.size()); ++k) values[k] = points[k];
    return ORVX_OK;
  });
}

namespace {

// A text answer in the caller's buffer: up to capacity - 1 bytes and a terminating 0; *length gets
// the whole length. describe fills the text, false when there is nothing to describe.
template <class Describe>
int32_t TextAnswer(OrvxOption* o, char* text, int32_t capacity, int32_t* length, Describe describe) {
  if (!Valid(o) || length == nullptr || capacity < 0 || (capacity > 0 && text == nullptr))
    return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    std::string s;
    // When describe finds nothing, neither *length nor the buffer is written.
    if (!describe(s)) return ORVX_FAILED;
    *length = static_cast<int32_t>(s.size());
    if (capacity > 0) {
      // Keeps one byte for the terminator. With capacity 5 and "abcdefg", "abcd" is written and
      // *length is 7. Capacity 0 reports the length only.
      const size_t n = std::min(s.size(), static_cast<size_t>(capacity - 1));
      s.copy(text, n);
      text[n] = 0;
    }
    return ORVX_OK;
  });
}

}  // namespace

extern "C" int32_t orvx_ModuleInfo(OrvxOption* o, char* text, int32_t capacity, int32_t* length) {
  return TextAnswer(o, text, capacity, length, [](std::string& s) { return DescribeOrvxModule(s); });
}

extern "C" int32_t orvx_ThermometerInfo(OrvxOption* o, char* text, int32_t capacity, int32_t* length) {
  return TextAnswer(o, text, capacity, length, [](std::string& s) {
    // OptionState -1 yields ORVX_FAILED and no text.
    if (gOption.OptionState.load() == -1) return false;
    s = DescribeThermometer();
    return true;
  });
}

extern "C" int32_t orvx_MainWindowInfo(OrvxOption* o, char* text, int32_t capacity, int32_t* length) {
  return TextAnswer(o, text, capacity, length, [](std::string& s) { return DescribeMainWindow(s); });
}

extern "C" int32_t orvx_LockinMeasure(OrvxOption* o, double amplitude, double frequency, double seconds,
                                      int32_t mode, OrvxLockinResult* result) {
  // Only modes 1 and 2 are accepted.
  if (!Valid(o) || result == nullptr || (mode != 1 && mode != 2)) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    TORVXDataBlock b;
    const int32_t st = MeasureOnce(amplitude, frequency, seconds, mode, b);
    // Only a status of -2 from MeasureOnce fails the call. Any other status is delivered as the
    // first field of the result, together with the data block.
    if (st == -2) return ORVX_FAILED;
    *result = OrvxLockinResult{st,
                               b.resultSequenceNum,
                               b.numSamples,
                               b.InPhaseVoltage,
                               b.QuadVoltage,
                               b.InPhaseStdDev,
                               b.QuadStdDev,
                               b.InPhaseVoltageCh2,
                               b.QuadVoltageCh2,
                               b.InPhaseStdDevCh2,
                               b.QuadStdDevCh2,
                               b.measureGain,
                               b.measureStatus};
    return ORVX_OK;
  });
}

extern "C" int32_t orvx_NullSignal(OrvxOption* o, double amplitude, double frequency, double seconds,
                                   OrvxNullResult* result) {
  if (!Valid(o) || result == nullptr) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    // Filled in locally and copied out only on success, so the caller's struct is untouched after
    // a failure.
    OrvxNullResult r{};
    r.Result = NullOnce(amplitude, frequency, seconds, r.NullStatus, r.TrimRatio, r.TrimPhase);
    if (r.Result == -2) return ORVX_FAILED;
    *result = r;
    return ORVX_OK;
  });
}

extern "C" int32_t orvx_Locate(OrvxOption* o, int32_t type, double location, double boundMs,
                               OrvxLocateResult* result, char* scanFile, int32_t capacity) {
  // Location types run from 1 to 6. !(boundMs >= 0) refuses NaN as well as negative bounds.
  if (!Valid(o) || result == nullptr || type < 1 || type > 6 || !(boundMs >= 0) || capacity < 0 ||
      (capacity > 0 && scanFile == nullptr))
    return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    TLocateResult r;
    // Any nonzero return fails the call, leaving the result and the scan file buffer unwritten.
    if (LocateOnce(type, location, boundMs, r) != 0) return ORVX_FAILED;
    *result = OrvxLocateResult{r.Result, r.Center, r.Touchdown, r.Quality, r.Marginal ? 1 : 0};
    if (capacity > 0) {
      // The scan file name is cut to capacity - 1 bytes and terminated; no length is reported
      // back, so a long name is silently shortened.
      const size_t n = std::min(r.ScanFile.size(), static_cast<size_t>(capacity - 1));
      r.ScanFile.copy(scanFile, n);
      scanFile[n] = 0;
    }
    return ORVX_OK;
  });
}

extern "C" int32_t orvx_MotorState(OrvxOption* o, OrvxMotorState* state) {
  if (!Valid(o) || state == nullptr) return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    OrvxMotorState m{};
    m.Status = ReadMotorState(m.Position, m.Moving, m.Mode, m.Current);
    // -2 fails the call; every other status is returned in Status together with the motor
    // readings.
    if (m.Status == -2) return ORVX_FAILED;
    *state = m;
    return ORVX_OK;
  });
}

// Progress is polled one entry at a time. The caller passes back the serial it received, and the
// next call returns the first entry after it; with entries 4 and 5 pending after serial 3, one
// call returns 4 and the next returns 5.
extern "C" int32_t orvx_RunProgress(OrvxOption* o, uint64_t after, uint64_t* serial, char* text,
                                    int32_t capacity, int32_t* length) {
  // serial is checked here; TextAnswer checks the other arguments.
  if (serial == nullptr) return ORVX_BAD_ARGUMENT;
  uint64_t found = 0;
  const int32_t r = TextAnswer(o, text, capacity, length, [&](std::string& s) {
    const std::vector<TRunProgress> next = RunProgressSince(after);
    if (next.empty()) {
      // With nothing newer, the call reports ORVX_FAILED but still hands back the latest serial,
      // so the caller can resume from it.
      found = LastRunProgressSerial();
      return false;
    }
    found = next.front().Serial;
    s = FormatRunProgress(next.front());
    return true;
  });
  // *serial is written on ORVX_OK and on ORVX_FAILED; if the lookup threw, it receives whatever
  // found last held.
  if (r != ORVX_BAD_ARGUMENT) *serial = found;
  return r;
}

namespace {

// Like TextAnswer, but the text is written on failure too: it carries the reason.
template <typename Act>
int32_t TextResult(OrvxOption* o, char* text, int32_t capacity, int32_t* length, Act act) {
  if (!Valid(o) || length == nullptr || capacity < 0 || (capacity > 0 && text == nullptr))
    return ORVX_BAD_ARGUMENT;
  return Guard([&] {
    std::string s;
    // The text is copied out whatever act returns, so after a failure the buffer holds the reason.
    const bool ok = act(s);
    *length = static_cast<int32_t>(s.size());
    if (capacity > 0) {
      const size_t n = std::min(s.size(), static_cast<size_t>(capacity - 1));
      s.copy(text, n);
      text[n] = 0;
    }
    return ok ? ORVX_OK : ORVX_FAILED;
  });
}

}  // namespace

extern "C" int32_t orvx_WindowOpen(OrvxOption* o, const char* name, char* text, int32_t capacity,
                                   int32_t* length) {
  if (name == nullptr) return ORVX_BAD_ARGUMENT;
  // A name the window script knows is opened directly. Any other name is matched against a menu
  // title, and the menu command is dispatched as if a user had chosen it; the window it names is
  // then selected.
  return TextResult(o, text, capacity, length, [&](std::string& s) {
    const std::string n = name;
    if (HasScriptWindow(n)) return OpenScriptWindow(n, s);
    std::string window;
    const int32_t id = MenuIdForTitle(n, window);
    if (id == 0) {
      // No menu entry has this title.
      s = "no window " + n;
      return false;
    }
    // The menu entry's own path, refusals and messages included.
    if (DispatchMenuCommand(id) != kMenuHandled) {
      s = n + " did not open";
      return false;
    }
    // The window to select is the one MenuIdForTitle named, which can differ from the menu title
    // that was passed.
    return SelectScriptWindow(window, s);
  });
}

extern "C" int32_t orvx_WindowSet(OrvxOption* o, const char* caption, const char* value, char* text,
                                  int32_t capacity, int32_t* length) {
  if (caption == nullptr || value == nullptr) return ORVX_BAD_ARGUMENT;
  // Both the caption and the value must be present; SetScriptControl writes its outcome into the
  // text either way.
  return TextResult(o, text, capacity, length,
                    [&](std::string& s) { return SetScriptControl(caption, value, s); });
}

extern "C" int32_t orvx_WindowPress(OrvxOption* o, const char* caption, char* text, int32_t capacity,
                                    int32_t* length) {
  if (caption == nullptr) return ORVX_BAD_ARGUMENT;
  return TextResult(o, text, capacity, length, [&](std::string& s) { return PressScriptButton(caption, s); });
}

extern "C" int32_t orvx_WindowShow(OrvxOption* o, char* text, int32_t capacity, int32_t* length) {
  return TextResult(o, text, capacity, length, [&](std::string& s) { return DescribeScriptWindow(s); });
}

extern "C" int32_t orvx_WindowList(OrvxOption* o, const char* name, char* text, int32_t capacity,
                                   int32_t* length) {
  // A null name is passed on as an empty string rather than refused.
  return TextResult(o, text, capacity, length,
                    [&](std::string& s) { return ListScriptWindow(name == nullptr ? "" : name, s); });
}

extern "C" int32_t orvx_EditSeqCommandOpen(OrvxOption* o, int32_t hMeasure, int32_t hSeqCmd, char* text,
                                           int32_t capacity, int32_t* length) {
  return TextResult(o, text, capacity, length, [&](std::string& s) {
    const int32_t i = TOption::ClassOfMeasure(hMeasure);
    // A measure with no known class, or a command handle that is not found, gives a "no command"
    // message and ORVX_FAILED.
    TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
    if (cmd == nullptr) {
      s = "no command " + std::to_string(hSeqCmd);
      return false;
    }
    return OpenScriptEditor(i, cmd, s);
  });
}
