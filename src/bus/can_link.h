#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "bus/bus_state.h"

// The option's one CAN bus. The object owns the module objects; the bus state itself (handle,
// library, stores shared with the library's thread) lives in gBus so that the raw transfers work
// for every module class. With the bus simulated no library call is made at all.
//
// Results: 0 success, 6 bus not open, 3 refused (raw transfers while the option is not operational),
// else the library's status.
// What a transfer gives while the bus is not open.
inline constexpr int32_t kBusNotOpen = 6;
// The emergency code of a module's fatal fault (its second byte says which).
inline constexpr uint16_t kFatalEmcyCode = 0xFF00;

class TCAN {
 public:
  TCAN();
  ~TCAN();
  TCAN(const TCAN&) = delete;
  TCAN& operator=(const TCAN&) = delete;

  std::string DeviceName = "Veltrane USB CAN Interface";
  std::string SerialNumber;

  // Module objects (created by Create from gBus.Factories; any may be null).
  std::unique_ptr<TModule> OrvxModule;
  std::unique_ptr<TModule> Motor;
  std::unique_ptr<TModule> Oven;
  std::unique_ptr<TModule> Calvon;
  std::unique_ptr<TModule> Tcm;

  // Takes the node numbers from the settings and creates the module objects that do not exist yet:
  // measurement module, motor and oven always, the platform controller on Calvon, the temperature
  // module on Glacio.
  void Create();

  // Opens the board: with the bus simulated CanHandle := 1; else the library (injected, or loaded),
  // VX_InitBoard, VX_DefineCallbacks and VX_InitInterface. 0, or 1 after reporting the failing step.
  // A board that is already open is kept (0).
  int32_t InitComm();

  // Makes every node operational (node 0). 0 when simulated; the library status on failure.
  int32_t SetOperational();

  // Frees the module objects and releases a board that was really opened (also when the simulation
  // mask was widened after the board came up). The bus is closed afterwards.
  void Free();

  // Raw transfers (any thread). While OnlineState is 2 or more the library is not called and the
  // result is 3 (Len 0). Data holds MaxLen bytes; a read copies at most MaxLen of the received bytes
  // and sets Len to the number copied. A received length beyond the library's 255-byte buffer is a
  // failed read (status 12). Traced under the measurement module's category for its node.
  static int32_t ReadSDO(int32_t Node, int32_t Index, int32_t SubIndex, int32_t& Len, uint8_t* Data,
                         int32_t MaxLen);
  static int32_t WriteSDO(int32_t Node, int32_t Index, int32_t SubIndex, int32_t Len, const uint8_t* Data,
                          int32_t MaxLen);

  // Sends 8 bytes as a process data object: 0 without a call when the bus is simulated, 6 when the bus
  // is not open or the bus object is absent.
  static int32_t WritePDO(int32_t Node, int32_t Pdo, const uint8_t PdoData[8]);

  // "CAN I/O Warning, " (mode not 0) or "CAN I/O Error, " (mode above 1) + status, through ShowStatus
  // (posted from worker threads).
  static void ErrorStatus(int32_t mode, const std::string& status);

  // Node management for the module initialisations (6 when the bus is not open).
  static int32_t AddNode(int32_t node);
  static int32_t SearchNode(int32_t node);
  static int32_t DeleteNode(int32_t node);
  static int32_t SetPreOperational(int32_t node);
  static int32_t SetNodeOperational(int32_t node);
  static int32_t CreatePDO(int32_t node, int32_t pdo, int32_t length, uint32_t cobId);
};

// The bus is simulated (SimulationMask bit 0x02).
bool BusSimulated();
// The bus is open (CanHandle not 0).
bool BusOpen();

// One SDO exchange with the library, with no state check: fills the abort buffer with 0x08000022,
// holds the bus lock for the call only. `data` holds 255 bytes. VX_ERR_NO_LIBRARY without a call when
// the bus is simulated or no library is open. Every module transfer ends here.
uint16_t BusReadSdo(uint8_t node, uint16_t index, uint8_t subindex, uint32_t& length, uint8_t* data,
                    uint32_t& abortCode);
uint16_t BusWriteSdo(uint8_t node, uint16_t index, uint8_t subindex, uint32_t length, const uint8_t* data,
                     uint32_t& abortCode);

// The main window's bus keep-alive: node 15, PDO 1, seven zero bytes and a counter 0..127 that wraps.
int32_t SendBusKeepAlive();
