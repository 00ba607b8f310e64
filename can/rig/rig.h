#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "can/channel/can_channel.h"
#include "can/rig/motor_node.h"
#include "can/rig/rig_node.h"
#include "can/rig/sample_models.h"

// Which modules the rig puts on the bus, and where. Node 0 means the module's default node.
struct TRigOptions {
  bool Nimb = false;  // the probe variant: its measurement module, no motor
  bool MeasurementModule = true;
  bool Motor = true;
  bool TemperatureModule = true;
  bool Oven = true;
  bool PlatformController = true;
  uint8_t MeasurementNode = 0;
  uint8_t MotorNode = 0;
  uint8_t TemperatureNode = 0;
  uint8_t OvenNode = 0;
  uint8_t PlatformNode = 0;
  TRigMotorSetup MotorSetup;
  // The carriage height (mm on the motor's axis) at which the sample sits at the coil centre. NaN: no
  // sample placed; the measurement module then sees the whole sample wherever the motor stands.
  double SamplePosition = std::numeric_limits<double>::quiet_NaN();
  // The sample in the coils, a model line (sample_models.h); empty: the module's default sample.
  std::string SampleModel;
};

// The virtual module rig: the option's modules as CANopen nodes on one CAN channel, served by a
// thread of the rig's own. Every node call runs under one lock, so tests may inject faults from
// their own thread while the bus is served.
class TRig {
 public:
  explicit TRig(const TRigOptions& options = {});
  ~TRig();
  TRig(const TRig&) = delete;
  TRig& operator=(const TRig&) = delete;

  // Powers the nodes on (boot-up messages) and serves `channel` until Stop. false when already
  // running or the channel is null.
  bool Start(std::unique_ptr<ICanChannel> channel);
  // Stops serving and closes the channel; answers still delayed are dropped.
  void Stop();
  bool Running() const { return Thread.joinable(); }

  std::vector<uint8_t> NodeIds() const;
  // Runs `action` on the node under the rig's lock and sends what it emits. false: no such node.
  bool WithNode(uint8_t node, const std::function<void(TRigNode&, TRigOutput&)>& action);

  // Fault injection and module-initiated traffic (false when the node does not exist, or the tag
  // names no description of that node).
  bool RaiseEmergency(uint8_t node, std::string_view descriptionTag,
                      const std::array<uint8_t, 5>& params = {});
  bool SetSilent(uint8_t node, bool silent);
  bool SetResponseDelay(uint8_t node, double ms);
  bool InjectAbort(uint8_t node, int index, int sub, uint32_t code);
  bool ClearFaults(uint8_t node);
  // A fault of the node's own kind (TRigNode::InjectFault); false when the node has none of that name.
  bool InjectFault(uint8_t node, std::string_view name);
  bool TransmitPdo(uint8_t node, int pdo, const std::vector<uint8_t>& data);
  // Places the sample (see TRigOptions::SamplePosition; NaN takes it away again).
  void SetSamplePosition(double carriage);
  // The sample in the measurement module's coils, the field and temperature it sees, and a line
  // describing it (TRigMeasurementModule::SampleReport). false / empty without a measurement module.
  bool SetSample(const TRigSampleModel& model);
  bool SetConditions(double field, double temperature);
  std::string SampleReport();

 private:
  TRigNode* FindNode(uint8_t node) const;
  class TRigMeasurementModule* Module() const;  // with Lock held; null without one
  void Serve();
  void Dispatch(TRigOutput& out);  // with Lock held
  void SendDue();                  // with Lock held

  mutable std::mutex Lock;
  std::vector<std::unique_ptr<TRigNode>> Nodes;
  double SampleAt = std::numeric_limits<double>::quiet_NaN();  // with Lock held
  std::unique_ptr<ICanChannel> Channel;
  std::multimap<double, TCanFrame> Delayed;  // due time on the channel clock, seconds
  std::atomic<bool> StopRequested{false};
  std::thread Thread;
};
