// The bench host's view of the option's sample oven: "oven" prints what the host sees of it, and
// "temp K" goes to the option while its oven is the platform's temperature source, the way the
// platform hands its own temperature requests on.
#include <cstdio>
#include <ostream>
#include <string>

#include "bench_host.h"
#include "sequence_file.h"

namespace {
std::string Kelvin(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

bool TBenchHost::RunOvenVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  // The option is the platform's temperature source while its oven runs (and on Glacio from install
  // on, oven or not); the oven itself runs while the platform holds the oven's limits: the oven asks
  // for them with mode 2 (with mode 1 on ZNTA) and gives the platform's back when it stops.
  const bool redirect = Host_.TempSource() == 1;
  const bool ovenIsSource = redirect && Host_.TempLimitsMode() == (Znta_.IsOpen() ? 1 : 2);
  if (verb == "oven") {
    double t = 0;
    int32_t status = 0, value = 0;
    const bool read =
        Option_ != nullptr && Plugin_.orvx_GetTemperature(Option_, &t, &status, &value) == ORVX_OK;
    Out_ << "oven " << (ovenIsSource ? "active" : "inactive") << "\n"
         << "setpoint " << (OvenSetPoint_ > 0 ? Kelvin(OvenSetPoint_) : "none") << "\n"
         << "temperature " << (read && ovenIsSource ? Kelvin(t) : "none") << "\n"
         << "status " << (read && ovenIsSource ? std::to_string(status) : "none") << "\n"
         << "redirect " << (redirect ? "on" : "off") << "\n";
    return true;
  }
  if (verb != "temp" || !ovenIsSource) return false;
  TSequenceStep step;
  std::string why;
  if (!ParseTempArgs(rest, nullptr, step, why)) {
    ok = Fail(lineNo, why);
    return true;
  }
  OvenSetPoint_ = step.Value;
  // On ZNTA the controller redirects the request itself; elsewhere the host calls the option.
  if (Znta_.IsOpen()) return false;
  int32_t value = 1;
  if (Option_ != nullptr) Plugin_.orvx_SetTemperature(Option_, step.Value, step.Rate, step.Approach, &value);
  Out_ << "Value=" << value << "\n";
  return true;
}
