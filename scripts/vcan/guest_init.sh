#!/bin/busybox sh
# /init of the SocketCAN test's guest. Loads the CAN modules, brings up vcan0 and runs the checks;
# every line meant for the host starts with "ORVX-VCAN", the last one is the verdict. Then powers off.
/bin/busybox --install -s /bin
export PATH=/bin:/opt/orvx/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
cd /tmp

result=PASS
say() { echo "ORVX-VCAN: $*"; }
check() {
  name=$1
  shift
  if "$@" >/tmp/check.out 2>&1; then
    say "ok   $name"
  else
    say "FAIL $name"
    sed 's/^/ORVX-VCAN:      | /' /tmp/check.out
    result=FAIL
  fi
}
finish() {
  echo "ORVX-VCAN-RESULT: $result"
  sync
  poweroff -f
}

say "guest up, kernel $(uname -r)"
for m in $(cat /lib/modules/order); do
  insmod "/lib/modules/$m.ko" || { say "FAIL loading module $m"; result=FAIL; finish; }
done
check "vcan0 created" ip link add dev vcan0 type vcan
check "vcan0 up" ip link set vcan0 up
[ "$result" = PASS ] || finish

start_rig() {
  orvx-can rig vcan0 >/tmp/rig.log 2>&1 &
  rig_pid=$!
  for i in $(seq 1 600); do
    grep -q "serving" /tmp/rig.log && return 0
    sleep 0.1
  done
  cat /tmp/rig.log
  return 1
}
stop_rig() {
  kill "$rig_pid" 2>/dev/null
  wait "$rig_pid" 2>/dev/null
}
expect_output() { # expected, command...
  want=$1
  shift
  got=$("$@") || return 1
  [ "$got" = "$want" ] || { echo "expected: $want"; echo "got:      $got"; return 1; }
}

# 1. The rig on vcan0 and orvx-can (the CANopen master) against it, as separate processes. The
# emulated guest may be slow: every answer that must come gets a long time-out (T), and the search
# listens for five seconds.
T="--timeout 30000"
export T
check "rig started on vcan0" start_rig
check "search finds the five modules" expect_output "node 2  Veltrane Calvon Controller
node 3  Veltrane Temperature Module
node 10  Veltrane Motor Module
node 12  Veltrane Oven Module
node 22  Veltrane ORVX II Module" orvx-can search vcan0 --timeout 5000
check "segmented read of a device name" expect_output "Veltrane Motor Module" orvx-can read vcan0 10 1008 0 string $T
check "u16 write and read back" sh -c 'orvx-can write vcan0 10 6005 0 u16 24583 $T &&
  [ "$(orvx-can read vcan0 10 6005 0 u16 $T)" = "24583 (0x6007)" ]'
check "r32 write and read back" sh -c 'orvx-can write vcan0 22 6000 1 r32 12.5 $T &&
  [ "$(orvx-can read vcan0 22 6000 1 r32 $T)" = "12.5" ]'
check "domain write and read back" sh -c 'orvx-can write vcan0 22 6800 5 domain "50 54 31 30 30 00 00 00 00 00 00 00 00 00 00 01" $T &&
  [ "$(orvx-can read vcan0 22 6800 5 domain $T)" = "50 54 31 30 30 00 00 00 00 00 00 00 00 00 00 01" ]'
check "abort reported with its code" sh -c 'orvx-can read vcan0 22 1234 0 u8 $T 2>&1; [ $? -eq 1 ]'
check "abort text" sh -c 'orvx-can read vcan0 22 1234 0 u8 $T 2>&1 | grep -q "0x06020000"'
check "NMT start all" orvx-can nmt vcan0 start all

# 2. Interop with can-utils: cansend frames reach the rig, and orvx-can dump prints what candump does.
# Each raw socket with the default filter is one line of rcvlist_all: the frames are sent only once
# both listeners are registered there (a socket receives from the moment it is registered).
sockets() { grep -c 'vcan0' /proc/net/can/rcvlist_all 2>/dev/null || echo 0; }
listeners_ready() {
  [ -e /proc/net/can/rcvlist_all ] || { echo "no /proc/net/can/rcvlist_all to see the listeners in"; return 1; }
  for i in $(seq 1 1200); do
    [ "$(sockets)" -ge $((before + 2)) ] && return 0
    sleep 0.1
  done
  echo "only $(sockets) receivers on vcan0 after two minutes (rig $before)"
  return 1
}
before=$(sockets)
timeout 300 candump -n 3 vcan0 >/tmp/candump.txt 2>&1 &
cd_pid=$!
orvx-can dump vcan0 --count 3 --seconds 300 >/tmp/dump.txt 2>&1 &
od_pid=$!
check "candump and orvx-can dump listening" listeners_ready
if [ "$result" = PASS ]; then
  cansend vcan0 123#1122
  cansend vcan0 616#4008100000000000
else
  kill "$cd_pid" "$od_pid" 2>/dev/null
fi
wait "$cd_pid"
wait "$od_pid"
check "candump saw the rig answer a cansend request" grep -q "596   \[8\]  41 08 10 00 17 00 00 00" /tmp/candump.txt
check "orvx-can dump prints what candump prints" sh -c 'diff /tmp/candump.txt /tmp/dump.txt && cat /tmp/dump.txt'
stop_rig

# 3. The master against the rig in one process over SocketCAN, faults included: bus-off (error frames)
# and the interface taken down and up again.
check "master against rig on SocketCAN" env ORVX_RIG_TEST_CHANNEL=socketcan:vcan0 ORVX_RIG_TEST_SDO_TIMEOUT_MS=1000 \
  orvx_rig_tests --gtest_filter='MasterAgainstRig.*-*InterfaceDown*' --gtest_brief=1
# This case skips where it may not take the interface down; here it must run and pass.
check "interface down and up under the master" sh -c 'env ORVX_RIG_TEST_CHANNEL=socketcan:vcan0 \
  ORVX_RIG_TEST_LINK=vcan0 orvx_rig_tests --gtest_filter="MasterAgainstRig.InterfaceDown*" >/tmp/ifdown.txt 2>&1;
  status=$?; cat /tmp/ifdown.txt; [ $status -eq 0 ] && grep -q "^\[       OK \] MasterAgainstRig.InterfaceDown" /tmp/ifdown.txt'

# 4. SDO round trip against a raw ping-pong: figures for the report, never a pass/fail criterion (the
# emulated guest shares a loaded machine, so a slow or even an unfinished run says nothing about the
# code; the master's behaviour is checked in step 3).
if [ -x /opt/orvx/bin/orvx_vcan_bench ]; then
  if orvx_vcan_bench socketcan:vcan0 "${ORVX_VCAN_BENCH_COUNT:-1000}" >/tmp/bench.txt 2>&1; then
    sed 's/^/ORVX-VCAN: /' /tmp/bench.txt
  else
    say "benchmark did not finish (not a failure of the test):"
    sed 's/^/ORVX-VCAN:      | /' /tmp/bench.txt
  fi
fi
finish
