// Usage: orvx_vcan_bench [<bus>] [<round trips per round>]      (bus default socketcan:vcan0)
//
// Measures the time of one expedited SDO read (the CANopen master against the rig's measurement
// module) and of one raw frame ping-pong between two sockets of the same bus, and prints their
// ratio. Both have the same shape: one request frame, one answer frame, a thread on each side, and
// only those two sockets on the bus while they run (a socket nobody reads would fill up and drop
// frames). A third figure takes the master out: a raw socket sends the SDO request frames and waits
// for the rig's answers, which shows the rig's own share. Rounds alternate between the two so that drift in
// the machine's load hits both alike; the figures are the medians over the rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "can/channel/can_channel.h"
#include "can/channel/can_clock.h"
#include "can/master/can_master.h"
#include "can/rig/rig.h"

namespace {

constexpr int kRounds = 11;
constexpr uint32_t kPingId = 0x7E0;
constexpr uint32_t kPongId = 0x7E8;
// How long one answer may take before the run gives up. Generous: on a loaded machine a slow round
// trip is part of the figure, not a failure.
constexpr double kAnswerWaitMs = 30'000;

std::unique_ptr<ICanChannel> Open(const std::string& address) {
  std::string error;
  auto channel = OpenCanChannel(address, &error);
  if (!channel) std::fprintf(stderr, "orvx_vcan_bench: cannot open %s: %s\n", address.c_str(), error.c_str());
  return channel;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool PingPong(ICanChannel& ping, int count) {
  TCanFrame request;
  request.Id = kPingId;
  request.Dlc = 8;
  for (int i = 0; i < count; ++i) {
    request.Data[0] = static_cast<uint8_t>(i);
    if (!ping.Send(request)) {
      std::fprintf(stderr, "orvx_vcan_bench: ping %d could not be sent\n", i);
      return false;
    }
    TCanFrame answer;
    do {
      if (ping.Receive(answer, kAnswerWaitMs) != 1) {
        std::fprintf(stderr, "orvx_vcan_bench: no answer to ping %d\n", i);
        return false;
      }
    } while (answer.Id != kPongId || answer.Data[0] != static_cast<uint8_t>(i));
  }
  return true;
}

// Microseconds per raw ping-pong; -1 on a failure.
double PingPongRound(const std::string& bus, int count) {
  auto ping = Open(bus), pong = Open(bus);
  if (!ping || !pong) return -1;
  std::thread echo([&pong] {
    TCanFrame frame;
    for (int got; (got = pong->Receive(frame, 1000)) >= 0;) {
      if (got == 1 && frame.Id == kPingId) {
        frame.Id = kPongId;
        pong->Send(frame);
      }
    }
  });
  double micros = -1;
  if (PingPong(*ping, count / 10)) {  // warm-up: caches, page faults, first wake-ups
    const double start = CanClockSeconds();
    if (PingPong(*ping, count)) micros = (CanClockSeconds() - start) * 1e6 / count;
  }
  pong->Close();
  echo.join();
  return micros;
}

// The rig's share alone: a raw socket sends the SDO request frames itself and waits for the answer.
bool RawSdoReads(ICanChannel& client, int count) {
  TCanFrame request;
  request.Id = 0x600 + 22;
  request.Dlc = 8;
  request.Data = {0x40, 0x00, 0x60, 0x01, 0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    if (!client.Send(request)) return false;
    TCanFrame answer;
    do {
      if (client.Receive(answer, kAnswerWaitMs) != 1) {
        std::fprintf(stderr, "orvx_vcan_bench: no SDO answer to request %d\n", i);
        return false;
      }
    } while (answer.Id != 0x580 + 22);
  }
  return true;
}

double RawSdoRound(const std::string& bus, int count) {
  auto rigPort = Open(bus), client = Open(bus);
  if (!rigPort || !client) return -1;
  TRigOptions options;
  options.Motor = options.Oven = options.TemperatureModule = options.PlatformController = false;
  TRig rig(options);
  rig.Start(std::move(rigPort));
  double micros = -1;
  if (RawSdoReads(*client, count / 10)) {
    const double start = CanClockSeconds();
    if (RawSdoReads(*client, count)) micros = (CanClockSeconds() - start) * 1e6 / count;
  }
  rig.Stop();
  return micros;
}

bool SdoReads(TCanMaster& master, int count) {
  uint8_t data[VX_SDO_MAX_DATA];
  for (int i = 0; i < count; ++i) {
    uint32_t length = 0, abort = 0;
    const uint16_t status = master.ReadSdo(22, 1, 0x6000, 1, &length, data, &abort);
    if (status != VX_OK || length != 4) {
      std::fprintf(stderr, "orvx_vcan_bench: SDO read %d: status %u, abort 0x%08x\n", i, status, abort);
      return false;
    }
  }
  return true;
}

// Microseconds per expedited SDO read; -1 on a failure.
double SdoRound(const std::string& bus, int count) {
  auto rigPort = Open(bus), masterPort = Open(bus);
  if (!rigPort || !masterPort) return -1;
  TRigOptions options;
  options.Motor = options.Oven = options.TemperatureModule = options.PlatformController = false;
  TRig rig(options);
  rig.Start(std::move(rigPort));
  TCanMasterConfig config;
  config.SdoTimeoutMs = kAnswerWaitMs;
  TCanMaster master(std::move(masterPort), config);
  master.Start();
  double micros = -1;
  if (SdoReads(master, count / 10)) {
    const double start = CanClockSeconds();
    if (SdoReads(master, count)) micros = (CanClockSeconds() - start) * 1e6 / count;
  }
  master.Stop();
  rig.Stop();
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bus = argc > 1 ? argv[1] : "socketcan:vcan0";
  const int count = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
  std::vector<double> pings, sdos, raws, ratios, rigRatios;
  for (int round = 0; round < kRounds; ++round) {
    const double p = PingPongRound(bus, count);
    const double s = SdoRound(bus, count);
    const double r = RawSdoRound(bus, count);
    if (p < 0 || s < 0 || r < 0) {
      std::fprintf(stderr, "orvx_vcan_bench: a round trip failed on %s\n", bus.c_str());
      return 1;
    }
    pings.push_back(p);
    sdos.push_back(s);
    raws.push_back(r);
    ratios.push_back(s / p);  // each round's own ratio: load changes between rounds cancel out
    rigRatios.push_back(r / p);
  }
  const double p = Median(pings), s = Median(sdos), r = Median(raws);
  std::printf("bench %s: %d round trips x %d rounds\n", bus.c_str(), count, kRounds);
  std::printf("bench raw frame ping-pong: %.1f us per round trip (median)\n", p);
  std::printf("bench SDO expedited read:  %.1f us per round trip (median)\n", s);
  std::printf("bench ratio SDO / ping-pong: %.2f (median of the rounds' ratios)\n", Median(ratios));
  std::printf("bench the rig alone (raw SDO request frames, no master): %.1f us, ratio %.2f\n", r,
              Median(rigRatios));
  return 0;
}
