#include "demo_script.h"

const char* DemoScript() {
  return R"(# Install with everything simulated and look at what the option gives the host.
registry machine SOFTWARE\Veltrane\ORVXII\Configuration EnableMhMtDialogs 1
install 1
# The first poll tick brings the (simulated) hardware up.
ready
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
run ORV2CM "demo comment"
log
uninstall
)";
}
