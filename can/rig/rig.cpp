/*
 * Assembles the rig from its options and serves one CAN channel on a thread of its own. Start
 * powers every node on and launches Serve. Serve waits for a frame, hands it to every node, ticks
 * them all and sends what they emit. Answers with a delay wait in a time-ordered queue until they
 * are due. All node access, whether from Serve or from the public calls through WithNode, holds
 * Lock, so calls from a test's thread interleave whole with the bus traffic.
 */
#include "can/rig/rig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "can/rig/measurement_module_node.h"
#include "can/rig/motor_node.h"
#include "can/rig/oven_node.h"
#include "can/rig/platform_controller_node.h"
#include "can/rig/temperature_module_node.h"

namespace {

// Longest wait for a frame: bounds how late a delayed answer queued from another thread goes out.
constexpr double kServePollMs = 10.0;

// Makes the "node 0 means default" rule of TRigOptions: 0 takes the fallback, and any other value
// is kept.
uint8_t Or(uint8_t node, uint8_t fallback) {
  return node != 0 ? node : fallback;
}

}  // namespace

// Nodes are added in a fixed order: measurement module, motor, temperature module, oven, platform
// controller. The Geometry hookup depends on the module coming first, and the duplicate filter at
// the end keeps the earlier of two nodes that share an id.
TRig::TRig(const TRigOptions& o) {
  if (o.MeasurementModule) {
    const uint8_t fallback =
        o.Nimb ? TRigMeasurementModule::kDefaultNimbNode : TRigMeasurementModule::kDefaultNode;
    auto module = std::make_unique<TRigMeasurementModule>(Or(o.MeasurementNode, fallback), o.Nimb, true);
    module->TimeScale = o.MotorSetup.TimeScale;
    TRigSampleModel sample;
    std::string error;
    // A model line that fails to parse falls back to the default line. The error text is dropped,
    // so a bad option gives the default sample without notice.
    if (!TRigSampleModel::Parse(
            o.SampleModel.empty() ? TRigMeasurementModule::DefaultSampleLine() : o.SampleModel, sample,
            error))
      TRigSampleModel::Parse(TRigMeasurementModule::DefaultSampleLine(), sample, error);
    module->SetSample(sample);
    Nodes.push_back(std::move(module));
  }
  TRigMotor* motor = nullptr;
  // The probe variant never gets a motor, even when Motor is set.
  if (o.Motor && !o.Nimb) {
    auto m = std::make_unique<TRigMotor>(Or(o.MotorNode, TRigMotor::kDefaultNode), true, o.MotorSetup);
    motor = m.get();
    Nodes.push_back(std::move(m));
  }
  SampleAt = o.SamplePosition;
  // Geometry is wired only when both the motor and a measurement module at the front of Nodes
  // exist. Otherwise the module gets no geometry from the rig.
  if (motor != nullptr && !Nodes.empty()) {
    if (auto* module = dynamic_cast<TRigMeasurementModule*>(Nodes.front().get())) {
      // Called by the module under the rig's lock, like every node call.
      module->Geometry = [this, motor] {
        TRigSampleGeometry g;
        // Z is the carriage height minus the sample position. For example, carriage 52 mm with the
        // sample placed at 50 mm gives Z = 2 mm. An unplaced sample (NaN) gives NaN.
        g.Z =
            std::isfinite(SampleAt) ? motor->Carriage() - SampleAt : std::numeric_limits<double>::quiet_NaN();
        g.Amplitude = motor->OscillationAmplitude();
        g.Frequency = motor->OscillationFrequency();
        g.PhaseDeg = TRigMotor::kPhaseDeg;
        return g;
      };
    }
  }
  if (o.TemperatureModule) {
    Nodes.push_back(
        std::make_unique<TRigTemperatureModule>(Or(o.TemperatureNode, TRigTemperatureModule::kDefaultNode)));
  }
  if (o.Oven)
    Nodes.push_back(
        std::make_unique<TRigOven>(Or(o.OvenNode, TRigOven::kDefaultNode), true, o.MotorSetup.TimeScale));
  if (o.PlatformController) {
    Nodes.push_back(
        std::make_unique<TRigPlatformController>(Or(o.PlatformNode, TRigPlatformController::kDefaultNode)));
  }
  // Two modules on one node would answer each other's requests: keep the first.
  std::vector<uint8_t> seen;
  // For example, with the oven moved to node 2, the platform controller's default node, the
  // platform controller is dropped because the oven came first.
  std::erase_if(Nodes, [&seen](const std::unique_ptr<TRigNode>& n) {
    if (std::find(seen.begin(), seen.end(), n->NodeId()) != seen.end()) return true;
    seen.push_back(n->NodeId());
    return false;
  });
}

TRig::~TRig() {
  Stop();
}

std::vector<uint8_t> TRig::NodeIds() const {
  std::vector<uint8_t> ids;
  for (const auto& node : Nodes) ids.push_back(node->NodeId());
  return ids;
}

TRigNode* TRig::FindNode(uint8_t node) const {
  for (const auto& n : Nodes) {
    if (n->NodeId() == node) return n.get();
  }
  return nullptr;
}

bool TRig::Start(std::unique_ptr<ICanChannel> channel) {
  // A second Start while serving is refused, since the thread can be joined until Stop.
  if (!channel || Thread.joinable()) return false;
  {
    std::lock_guard lk(Lock);
    Channel = std::move(channel);
    Delayed.clear();
    TRigOutput out;
    // Boot-up output is sent here under the lock, before the serving thread exists, so it goes out
    // ahead of any answer.
    for (const auto& node : Nodes) node->PowerOn(out);
    Dispatch(out);
  }
  // The flag is cleared before the thread starts, or a flag left by an earlier Stop would end
  // Serve at once.
  StopRequested = false;
  Thread = std::thread([this] { Serve(); });
  return true;
}

void TRig::Stop() {
  if (!Thread.joinable()) return;
  // The flag is set before Close, so the failed receive that Close causes makes Serve break out of
  // its loop instead of waiting for the interface.
  StopRequested = true;
  Channel->Close();  // wakes the receive
  Thread.join();
  // The channel is reset only after join, once Serve can no longer use it.
  std::lock_guard lk(Lock);
  Channel.reset();
  Delayed.clear();
}

void TRig::Dispatch(TRigOutput& out) {
  if (!Channel) return;
  for (const TRigEmitted& e : out) {
    if (e.DelayMs > 0.0) {
      // The due time is on the channel's clock in seconds. For example, Now 12.5 s with a 250 ms
      // delay gives 12.75 s. Equal due times keep their insertion order in the multimap.
      Delayed.emplace(Channel->Now() + e.DelayMs / 1000.0, e.Frame);
    } else {
      Channel->Send(e.Frame);
    }
  }
  out.clear();
}

void TRig::SendDue() {
  if (Delayed.empty()) return;  // no clock read on the common path: it is not free on every machine
  const double now = Channel->Now();
  // Sends every frame whose due time has passed, earliest first, and stops at the first one still
  // in the future.
  while (!Delayed.empty() && Delayed.begin()->first <= now) {
    Channel->Send(Delayed.begin()->second);
    Delayed.erase(Delayed.begin());
  }
}

void TRig::Serve() {
  TRigOutput out;
  while (!StopRequested) {
    // The wait lasts until the earliest delayed frame is due, clamped to 0..kServePollMs. For
    // example, a frame due in 3 ms gives a 3 ms wait, and one already late gives 0. The lock is
    // released before Receive, so injections from other threads do not wait on the bus.
    double waitMs = kServePollMs;
    {
      std::lock_guard lk(Lock);
      if (!Delayed.empty()) {
        waitMs = std::clamp((Delayed.begin()->first - Channel->Now()) * 1000.0, 0.0, kServePollMs);
      }
    }
    TCanFrame frame;
    const int got = Channel->Receive(frame, waitMs);
    if (got < 0) {
      // Closed by Stop, or the interface is down: modules on a bus keep their state and answer again
      // once it is back, so the rig waits for that instead of leaving.
      if (StopRequested) break;
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kServePollMs));
      continue;
    }
    std::lock_guard lk(Lock);
    // Error frames and receives without a frame are not handed to the nodes, but they still reach
    // the tick and the due sends below.
    if (got == 1 && !frame.Error) {
      for (const auto& node : Nodes) node->HandleFrame(frame, out);
      Dispatch(out);
    }
    // Ticks run on every pass, at least once per poll period, so time-driven output such as PDO
    // streaming needs no incoming traffic.
    for (const auto& node : Nodes) node->Tick(out);
    Dispatch(out);
    SendDue();
  }
}

// The action runs with Lock held, so it must not call back into a TRig method that locks; the
// mutex is not recursive.
bool TRig::WithNode(uint8_t node, const std::function<void(TRigNode&, TRigOutput&)>& action) {
  std::lock_guard lk(Lock);
  TRigNode* n = FindNode(node);
  if (!n) return false;
  TRigOutput out;
  action(*n, out);
  Dispatch(out);
  return true;
}

bool TRig::RaiseEmergency(uint8_t node, std::string_view tag, const std::array<uint8_t, 5>& params) {
  bool found = false;
  const bool exists = WithNode(node, [&](TRigNode& n, TRigOutput& out) {
    // Description number 0 means the node has no description with that tag. Nothing is raised, and
    // the call returns false.
    const uint8_t description = n.DescriptionNumber(tag);
    if (description == 0) return;
    n.RaiseEmergency(description, params, out);
    found = true;
  });
  return exists && found;
}

bool TRig::SetSilent(uint8_t node, bool silent) {
  return WithNode(node, [silent](TRigNode& n, TRigOutput&) { n.SetSilent(silent); });
}

bool TRig::SetResponseDelay(uint8_t node, double ms) {
  return WithNode(node, [ms](TRigNode& n, TRigOutput&) { n.SetResponseDelay(ms); });
}

bool TRig::InjectAbort(uint8_t node, int index, int sub, uint32_t code) {
  return WithNode(node, [=](TRigNode& n, TRigOutput&) { n.InjectAbort(index, sub, code); });
}

bool TRig::ClearFaults(uint8_t node) {
  return WithNode(node, [](TRigNode& n, TRigOutput&) { n.ClearFaults(); });
}

bool TRig::InjectFault(uint8_t node, std::string_view name) {
  bool known = false;
  const bool exists = WithNode(node, [&](TRigNode& n, TRigOutput& out) { known = n.InjectFault(name, out); });
  return exists && known;
}

bool TRig::TransmitPdo(uint8_t node, int pdo, const std::vector<uint8_t>& data) {
  bool sent = false;
  const bool exists =
      WithNode(node, [&](TRigNode& n, TRigOutput& out) { sent = n.TransmitPdo(pdo, data, out); });
  return exists && sent;
}

void TRig::SetSamplePosition(double carriage) {
  std::lock_guard lk(Lock);
  SampleAt = carriage;
}

// The first measurement module in Nodes, found by its dynamic type. Callers hold Lock.
TRigMeasurementModule* TRig::Module() const {
  for (const auto& n : Nodes)
    if (auto* m = dynamic_cast<TRigMeasurementModule*>(n.get())) return m;
  return nullptr;
}

bool TRig::SetSample(const TRigSampleModel& model) {
  std::lock_guard lk(Lock);
  TRigMeasurementModule* m = Module();
  if (m != nullptr) m->SetSample(model);
  return m != nullptr;
}

bool TRig::SetConditions(double field, double temperature) {
  std::lock_guard lk(Lock);
  TRigMeasurementModule* m = Module();
  if (m != nullptr) m->SetConditions(field, temperature);
  return m != nullptr;
}

std::string TRig::SampleReport() {
  std::lock_guard lk(Lock);
  const TRigMeasurementModule* m = Module();
  return m != nullptr ? m->SampleReport() : std::string();
}
