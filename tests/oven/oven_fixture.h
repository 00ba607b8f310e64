#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus_fixture.h"
#include "temperature/oven_cn.h"
#include "temperature/oven_znta.h"

// An oven of either variant on the recording fake bus (node 12), the oven enabled in the settings.
// The fake answers as a working module in standby until a test scripts otherwise.
class TOvenFixture : public TBusFixture {
 protected:
  static constexpr uint8_t kNode = 12;

  void SetUp() override {
    TBusFixture::SetUp();
    gSettings.OvenType = 1;
    gBus.OvenNode = kNode;
    OpenBus();
    SetU8(0x2000, 0, 0);      // boot state: the application runs
    SetU16(0x6001, 5, 2);     // standby
    SetReal(0x6001, 1, 1.0);  // running marker
    SetReal(0x6003, 1, 300);
    SetReal(0x6003, 2, 1100);
  }

  void TearDown() override {
    Oven.reset();
    TBusFixture::TearDown();
  }

  template <typename T>
  T& Make() {
    auto oven = std::make_unique<T>();
    oven->nodeId = kNode;
    T& ref = *oven;
    Oven = std::move(oven);
    return ref;
  }

  void SetU8(uint16_t index, uint8_t sub, uint8_t v) { Lib.SetObject(kNode, index, sub, {v}); }
  void SetU16(uint16_t index, uint8_t sub, uint16_t v) {
    Lib.SetObject(kNode, index, sub, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  void SetReal(uint16_t index, uint8_t sub, float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    Lib.SetObject(kNode, index, sub, b);
  }
  static void SetOvenPdo(float temperature, uint16_t status) {
    std::lock_guard lk(gBus.OvenPdoLock);
    gBus.OvenPdo.Temperature = temperature;
    gBus.OvenPdo.Status = status;
  }

  // The SDO writes to one object, in order, as their first data byte (enough for the flags).
  std::vector<std::vector<uint8_t>> WritesTo(uint16_t index, uint8_t sub) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args.size() >= 5 && c.Args[1] == kNode && c.Args[3] == index && c.Args[4] == sub)
        out.push_back(c.Data);
    return out;
  }
  static float RealOf(const std::vector<uint8_t>& b) {
    float f = 0;
    if (b.size() >= 4) std::memcpy(&f, b.data(), 4);
    return f;
  }

  std::unique_ptr<TOvenHWBase> Oven;
};
