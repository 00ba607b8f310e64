/*
 * Builds the demo's host script and the environment that puts the demo on the CAN library's rig.
 * DemoScript returns a fixed script and fills in its one data-file path with the caller's folder.
 * PrepareDemoRig sets the rig's variables without overriding any the caller already set.
 */
#include "demo_script.h"

#include <cstdlib>

std::string DemoScript(const std::string& dataFolder) {
  std::string s =
      R"(# Install on the CAN library's rig (the modules as CANopen nodes, a paramagnet in the coils: C = 9.24e-6
# emu K/Oe, so +3.08e-5 emu at +1000 Oe and 300 K) and look at what the option gives the host.
registry machine SOFTWARE\Veltrane\ORVXII\Configuration EnableMhMtDialogs 1
sample paramagnet C=9.24e-6 theta=0
install 0
# The bring-up finds the modules on the bus and homes the motor.
ready 600
platform
menu
classes
# One command object of each kind, as the host's sequence editor makes them.
new ORV2AC
filestring @1
editorstring @1
parse @1 ORV2AC 0 1 1 0 1 3 0 1 100 1  1 1 "Amp 1 5 10" "Frq 100 1000" "A/C,1,10,10,0"
filestring @1
new ORV2AD
filestring @2
new ORV2DF
filestring @3
new ORV2CM
parse @4 ORV2CM "sample mounted"
editorstring @4
new ORV2LS
filestring @5
new ORV2MH
filestring @6
points @6
toolbar ORV2MT
# The option runs no sequence step before the sample is centred. A paramagnet has no moment at zero
# field: the field first (the magnet's persistent switch warms, the field ramps and the switch cools
# again: about 30 s), then find the sample with a DC centring scan.
field 1000 200
sleep 40
sample
locate dc
# Measure. A new data file in the demo's data folder (kept after the demo; a file of that name already
# there is not replaced, the next free number is used).
run ORV2DF "@DATA@/demo.dat" 0 0 "ORVX II demo"
run ORV2CM "demo comment"
# AC susceptibility at 5 Oe drive and three frequencies, one point each (one-point scheme, 1 s):
# chi' = C / T = 3.08e-8 emu/Oe, so an in-phase moment of 1.54e-7 emu.
run ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 "Amp 5" "Frq 100,1000,4000" "A/C,0,0,0,0"
# DC magnetization: five points at +1000 Oe (+3.08e-5 emu), then five at -1000 Oe (2 mm at 40 Hz, 1 s
# each).
run ORV2AD 0 1 0 2 40 1 5 1 1 "A/C,0,0,0,0"
field -1000 200
sleep 40
run ORV2AD 0 1 0 2 40 1 5 1 1 "A/C,0,0,0,0"
field 0 200
log
# Where the rows went.
datafile
uninstall
)";
  const std::string mark = "@DATA@";
  // The literal holds the mark exactly once, so find succeeds and only that occurrence is
  // replaced: a folder /tmp/demo-data turns the data-file step into "/tmp/demo-data/demo.dat".
  s.replace(s.find(mark), mark.size(), dataFolder);
  return s;
}

void PrepareDemoRig(double timeScale) {
  // The last argument 0 leaves a variable the caller already set untouched. std::to_string writes
  // six decimals, so a time scale of 2 reaches the library as "2.000000".
  setenv("ORVX_CAN_RIG", "1", 0);
  setenv("ORVX_CAN_CHANNEL", "virtual:demo", 0);
  setenv("ORVX_CAN_RIG_TIME_SCALE", std::to_string(timeScale).c_str(), 0);
}
