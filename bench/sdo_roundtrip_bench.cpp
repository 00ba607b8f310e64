// Expedited SDO round trips per second between the master and a minimal node on the virtual bus:
// the cost of the library's own path (threads, queues, wake-ups), with no bus timing at all.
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

}  // namespace

BENCHMARK_MAIN();
