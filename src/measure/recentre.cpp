/*
 * Keeps each run's re-centring settings and the last re-centring attempt behind one lock, decides
 * whether a touchdown is due and carries one out. NeedsRecentre measures time, temperature and
 * field against a reference: the last touchdown, or the stored attempt when that is newer.
 * Recentre stores the attempt before it touches anything, so even a failed touchdown becomes the
 * next reference. It then stops the lock-in module and sets MeasureState to 3 around Touchdown.
 * The module is restarted whatever the result.
 */
#include "measure/recentre.h"

#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "bus/motor.h"
#include "common/clock.h"
#include "common/unset.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "lockin/orvx_module.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/main_window_target.h"
#include "platform/window_messages.h"

namespace {

// The locate row type of a centring made by a run between its points.
constexpr int32_t kLocateTypeRecentre = 7;

std::mutex gRecentreLock;
// Indexed by TRunKind's value: 0 for AC, 1 for DC.
std::array<TRunCentreSettings, 2> gSettingsOf{};  // gRecentreLock
// The last re-centring attempt (CanTimeStamp s, K, Oe); unset when none was made.
double gAttemptTime = UnsetValue;         // gRecentreLock
double gAttemptTemperature = UnsetValue;  // gRecentreLock
double gAttemptField = UnsetValue;        // gRecentreLock

// The deltas come from the settings file, but auto-centring stays off after a reset until a window
// or step switches it on.
TRunCentreSettings SeededSettings() {
  TRunCentreSettings s;
  s.AutoCenter = false;
  s.DeltaTime = gSettings.DeltaTime;
  s.DeltaTemperature = gSettings.DeltaTemperature;
  s.DeltaField = gSettings.DeltaField;
  return s;
}

// A delta of 0 or less (or NaN) disables the check, and an unset reading on either side counts as
// no move. E.g. delta 0.5 K, reference 10.0 K: 10.4 K is not moved, 10.5 K is.
bool Moved(double now, double reference, double delta) {
  if (!(delta > 0)) return false;
  if (IsUnset(now) || IsUnset(reference)) return false;
  return std::fabs(now - reference) >= delta;
}

}  // namespace

TRunCentreSettings RunCentreSettings(TRunKind run) {
  std::lock_guard lk(gRecentreLock);
  return gSettingsOf[static_cast<size_t>(run)];
}

void SetRunCentreSettings(TRunKind run, const TRunCentreSettings& settings) {
  std::lock_guard lk(gRecentreLock);
  gSettingsOf[static_cast<size_t>(run)] = settings;
}

void ResetRunCentreSettings() {
  std::lock_guard lk(gRecentreLock);
  gSettingsOf.fill(SeededSettings());
}

void ResetRecentreAttempt() {
  std::lock_guard lk(gRecentreLock);
  gAttemptTime = gAttemptTemperature = gAttemptField = UnsetValue;
}

bool NeedsRecentre(const TRunCentreSettings& s) {
  if (!s.AutoCenter || gOption.IsNimb() || Motor() == nullptr || IsUnset(CoilCal.SampleOffset)) return false;
  if (!(s.DeltaTime > 0) && !(s.DeltaTemperature > 0) && !(s.DeltaField > 0)) return false;
  TFields f{};
  GetSystemData(f);
  double refTime = LastTouchdownTime.load();
  double refTemperature = LastTouchdownTemperature.load();
  double refField = LastTouchdownField.load();
  {
    std::lock_guard lk(gRecentreLock);
    // All three values are taken from the same source, so the temperature and field belong to the
    // same instant as the reference time.
    if (!IsUnset(gAttemptTime) && (IsUnset(refTime) || gAttemptTime > refTime)) {
      refTime = gAttemptTime;
      refTemperature = gAttemptTemperature;
      refField = gAttemptField;
    }
  }
  if (IsUnset(refTime)) return true;
  // DeltaTime is in minutes and CanTimeStamp in seconds: a DeltaTime of 30 makes a touchdown due
  // once more than 1800 s have passed.
  if (s.DeltaTime > 0 && CanTimeStamp() - refTime > s.DeltaTime * 60.0) return true;
  return Moved(f[kFieldTemperature], refTemperature, s.DeltaTemperature) ||
         Moved(f[kFieldField], refField, s.DeltaField);
}

int32_t Recentre(const std::string& restartText, double& center, const std::function<bool()>& cancelled) {
  TFields f{};
  GetSystemData(f);
  {
    std::lock_guard lk(gRecentreLock);
    // Stored before the touchdown so a failure still restarts the intervals; otherwise
    // NeedsRecentre would ask again at the very next point.
    gAttemptTime = CanTimeStamp();
    gAttemptTemperature = f[kFieldTemperature];
    gAttemptField = f[kFieldField];
  }
  TORVXModule* module = OrvxModule();
  if (module != nullptr) module->StopMeasurement(false);
  // The previous state is kept so it can be put back after the touchdown, whether it succeeded or
  // not.
  const int32_t savedState = MeasureState.exchange(3);
  int32_t r = 1;
  // Starts as the present centre; it is copied out only when the touchdown returns 0.
  double found = CenterPosition.load();
  const bool stopped = cancelled && cancelled();
  if (!stopped) {
    Trace(kTraceTouchdown, "Automatic re-centring by touchdown");
    // The run accepts its re-centring here: a cancel of some earlier locate is not this one's (the
    // run's own stop is `cancelled`).
    LocateAbort = false;
    r = Touchdown(found);
  }
  MeasureState = savedState;
  if (r == 0) {
    center = found;
    CenterPosition = found;
    TMessageData data;
    data.Number = found;
    PostToMainWindow(WM_OPT_CENTER, std::move(data));
    UpdateDatafile(kLocateTypeRecentre, found);
  } else if (!stopped) {
    PostStatus(1, "Unable to center sample");
  }
  if (module != nullptr) module->StartMeasurement(restartText);
  return r;
}
