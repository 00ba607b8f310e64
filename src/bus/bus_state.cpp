/*
 * Defines gBus, the one store of bus state shared between threads, and puts it back to its load
 * values. Reset takes PdoStatsLock and OvenPdoLock around the fields those locks guard, so a bus
 * callback holding either lock finishes its store before the fields are cleared.
 */
#include "bus/bus_state.h"

#include "bus/can_link.h"
#include "bus/module.h"
#include "platform/can/can_library_loader.h"

TBusGlobals gBus;

void TBusGlobals::Reset() {
  // Destroys the bus object directly, without TCAN::Free, so no library call is made; the node
  // numbers that follow match the field initialisers in the header.
  Can.reset();
  CanHandle = 0;
  Library = nullptr;
  InjectedLibrary = nullptr;
  BoardOpen = false;
  OrvxNode = 22;
  MotorNode = 10;
  OvenNode = 12;
  CalvonNode = 2;
  OrvxFault = 0;
  MotorFault = 0;
  TcmFault = 0;
  OrvxDspMissingEmcy = 0;
  OrvxDspProgrammingEmcy = 0;
  MotorEncoderEmcy = 0;
  MotorFollowingErrorEmcy = 0;
  MotorComplianceHighEmcy = 0;
  MotorComplianceLowEmcy = 0;
  TcmFaultEmcy = 0;
  LastEmcyCode = -1;
  LastEmcyText.clear();
  EmcyRepeatCount = 0;
  EmcyPollBudget = 5;
  {
    std::lock_guard lk(PdoStatsLock);
    PdoSample = 0.0f;
    PdoSampleStatus = 0;
    PdoSampleTime = 0.0;
    PdoStatsOn = false;
    PdoStats = {};
  }
  ScanCaptureOn = false;
  ResetScanCapture();
  {
    std::lock_guard lk(OvenPdoLock);
    OvenPdo = {};
    OvenPdoArrived = false;
  }
  OvenUsingPDOs = false;
  OvenMapChannel = 24;
  OvenTempSentTime = 0.0;
  OvenRedirectReceived = false;
  OvenReportPosted = false;
  KeepAliveCounter = 0;
  for (auto& v : SimValues) v = 0.0;
  FaultHooks = {};
  Factories = {};
}

void TBusGlobals::ResetScanCapture() {
  ScanMotor.Count = 0;
  ScanCh1.Count = 0;
  ScanCh2.Count = 0;
}

// Only stored here; the pointer is taken up by the next InitComm.
void SetCanLibrary(ICanLibrary* library) {
  gBus.InjectedLibrary = library;
}
