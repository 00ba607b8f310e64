// Expedited SDO round trips per second between the master and a minimal node on the virtual bus:
// the cost of the library's own path (threads, queues, wake-ups), with no bus timing at all. The
// raw ping-pong between two ports of the same bus is the floor to compare it with: one request, one
// answer, a thread on each side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "can/channel/virtual_bus.h"
#include "can/master/can_master.h"

namespace {

constexpr uint8_t kNode = 9;

// Answers every expedited upload request with four bytes, as fast as it can.
class TEchoNode {
 public:
  explicit TEchoNode(const std::string& bus)
      : Port(TVirtualBus::Named(bus)->OpenPort()), Worker([this] { Run(); }) {}
  ~TEchoNode() {
    Port->Close();
    Worker.join();
  }

 private:
  void Run() {
    TCanFrame request;
    for (;;) {
      const int got = Port->Receive(request, 100.0);
      if (got < 0) return;
      if (got == 0 || request.Id != 0x600U + kNode || request.Data[0] != 0x40) continue;
      TCanFrame answer;
      answer.Id = 0x580U + kNode;
      answer.Dlc = 8;
      answer.Data = {0x43, request.Data[1], request.Data[2], request.Data[3], 1, 2, 3, 4};
      Port->Send(answer);
    }
  }

  std::unique_ptr<ICanChannel> Port;
  std::thread Worker;
};

void BM_ExpeditedSdoUpload(benchmark::State& state) {
  TEchoNode node("bench-sdo");
  TCanMaster master(TVirtualBus::Named("bench-sdo")->OpenPort(), TCanMasterConfig{});
  master.Start();
  uint8_t buffer[VX_SDO_MAX_DATA];
  for (auto _ : state) {
    uint32_t length = 0, abort = 0;
    if (master.ReadSdo(kNode, 1, 0x2003, 0, &length, buffer, &abort) != VX_OK) {
      state.SkipWithError("SDO upload failed");
      break;
    }
    benchmark::DoNotOptimize(buffer[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpeditedSdoUpload)->UseRealTime();

void BM_RawFramePingPong(benchmark::State& state) {
  auto bus = TVirtualBus::Named("bench-ping");
  auto ping = bus->OpenPort();
  auto pong = bus->OpenPort();
  std::thread echo([&pong] {
    TCanFrame frame;
    for (int got; (got = pong->Receive(frame, 100.0)) >= 0;) {
      if (got == 1) {
        frame.Id = 0x7E8;
        pong->Send(frame);
      }
    }
  });
  TCanFrame request;
  request.Id = 0x7E0;
  request.Dlc = 8;
  for (auto _ : state) {
    TCanFrame answer;
    if (!ping->Send(request) || ping->Receive(answer, 1000.0) != 1) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(answer.Data[0]);
  }
  pong->Close();
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawFramePingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
