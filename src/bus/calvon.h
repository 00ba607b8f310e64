#pragma once
#include <cstdint>
#include <string>

#include "bus/module.h"

// The Calvon platform controller, a node of the platform that the option borrows: it reads the
// chamber temperature through it and runs coil thermometry on it. The object exists only on Calvon.
//
// The controller is platform hardware on the bus, so it counts as simulated when either the platform
// or the bus is simulated; the oven's bit has nothing to do with it. Its traffic is traced under the
// CALVON category; reads convert booleans, unsigned numbers, reals and blocks only.
class TCalvon : public TModule {
 public:
  TCalvon();

  using TModule::ReadSDO;
  using TModule::SendSDO;
  // A text parameter (type 12): the text's bytes, its own length as the transfer length.
  int32_t SendSDO(int32_t param, const std::string& SendString);

  bool IsSimulated() const override;

  // Identity, boot state and the transmit PDO that carries the chamber temperature. 0 when usable.
  int32_t Initialize(int32_t CanId);
  int32_t StartUp() { return 0; }
  int32_t ShutDown() { return 0; }
  int32_t Finalize(bool) { return 0; }
};

// Parameter numbers of the controller used by the option.
enum : int32_t {
  kCalvonDeviceName = 144,
  kCalvonHardwareVersion = 145,
  kCalvonSoftwareVersion = 146,
  kCalvonBootState = 147,
  kCalvonOptionTemperature = 158,   // 1 = the option's temperature is in use
  kCalvonControlOnOption = 159,     // 1 = the controller regulates on the option's thermometer
  kCalvonChamberTemperature = 161,  // K
  kCalvonPidName = 164,             // text: name of the PID set in the selected slot
  kCalvonPidTableCount = 165,
  kCalvonPidIndex = 166,
  kCalvonPidMode = 167,  // 3 = PID sets in use, 0 = off
  kCalvonCoilTimeout = 169,
  kCalvonTxPdoCob = 187,
  kCalvonTxPdoType = 188,
};

// The controller's factory identifier of its transmit PDO 1, and the one the option moves it to.
inline constexpr int32_t kCalvonFactoryPdoCob = 406;
inline constexpr int32_t kCalvonOptionPdoCob = 386;

// The controller of the bus (null when the bus object or the controller does not exist).
TCalvon* CalvonController();
