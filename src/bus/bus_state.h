#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ICanLibrary;
class TCanLibraryLoader;
class TCAN;
class TModule;

// Streamed-reading statistics of the measurement module's PDO 1 (guarded by PdoStatsLock).
struct TPdoStats {
  double Sum = 0.0;
  double Count = 0.0;
  float Min = 1e8f;
  float Max = -1e8f;
};

// One captured motor position of a centring scan.
struct TScanMotorEntry {
  double TimeStamp = 0.0;
  double Position = 0.0;  // 32-bit real as sent
};

// One captured pick-up channel reading of a centring scan.
struct TScanChannelEntry {
  double TimeStamp = 0.0;
  double Amplitude = 0.0;
  double Phase = 0.0;  // degrees
};

// A capture buffer written by the bus callback and read by the centring scan. The callback appends
// only while capture is on and below the bound; Count is published with release ordering after the
// entry is written, so a reader that loads Count (acquire) sees every entry below it.
template <typename T>
struct TCaptureBuffer {
  static constexpr int32_t kCapacity = 5000;
  std::array<T, kCapacity> Entries{};
  std::atomic<int32_t> Count{0};

  bool Append(const T& e) {
    const int32_t n = Count.load(std::memory_order_relaxed);
    if (n >= kCapacity) return false;
    Entries[static_cast<size_t>(n)] = e;
    Count.store(n + 1, std::memory_order_release);
    return true;
  }
};

// The last oven PDO (guarded by OvenPdoLock).
struct TOvenPdo {
  double TimeStamp = 0.0;
  float Temperature = 0.0f;
  uint16_t Status = 0;
  double ReceiptTime = 0.0;  // CanTimeStamp seconds when it was taken from the queue
};

// What the fault reaction and the error poll need from parts of the option that are built on top of
// the bus (measurement runs, the motor shutdown). Each is optional; an empty one does nothing.
struct TBusFaultHooks {
  // A measurement (AC or DC) is running.
  std::function<bool()> IsMeasurementRunning;
  // Stop both measurement windows' measurements with the given reason.
  std::function<void(int32_t reason)> StopMeasurements;
  // Raise the abort flag of running operations (motor waits, locate, scans).
  std::function<void()> AbortRunningOperations;
  // The motor shutdown: stop the measurement module, lower the sample, switch the motor off.
  std::function<void()> ShutdownMotor;
};

// Creates the module objects of TCAN.Create. Each factory is optional: a module class whose factory is
// empty is not created.
struct TModuleFactories {
  std::function<std::unique_ptr<TModule>()> Orvx;
  std::function<std::unique_ptr<TModule>()> Motor;
  std::function<std::unique_ptr<TModule>()> Oven;    // the oven variant of the platform
  std::function<std::unique_ptr<TModule>()> Calvon;  // platform controller, Calvon only
  std::function<std::unique_ptr<TModule>()> Tcm;     // temperature module, Glacio only
};

// The bus and everything it shares between threads. One instance, gBus.
struct TBusGlobals {
  // Board handle: 0 = bus not open (every module operation then answers 6), 1 when simulated.
  std::atomic<uint16_t> CanHandle{0};
  // The library all calls go through while the board is open (null otherwise).
  std::atomic<ICanLibrary*> Library{nullptr};
  // A library given by SetCanLibrary (tests, tools); when null InitComm loads the shared library.
  ICanLibrary* InjectedLibrary = nullptr;
  std::unique_ptr<TCanLibraryLoader> Loader;
  // A real board was opened and not yet released (whatever the simulation mask says later).
  std::atomic<bool> BoardOpen{false};
  // The bus object (null before Create and after Free).
  std::unique_ptr<TCAN> Can;

  // One SDO exchange at a time on the bus; held only around the library call.
  std::mutex SdoLock;

  // Nodes (copied from the settings when the bus object is created).
  std::atomic<int32_t> OrvxNode{22};
  std::atomic<int32_t> MotorNode{10};
  std::atomic<int32_t> OvenNode{12};
  std::atomic<int32_t> CalvonNode{2};
  static constexpr int32_t TcmNode = 3;

  // Module faults: 0 none, 2 a fatal emergency was seen, 3 reported (final until restart).
  std::atomic<int32_t> OrvxFault{0};
  std::atomic<int32_t> MotorFault{0};
  // Temperature module fault byte: 15 when it reported its fatal fault.
  std::atomic<int32_t> TcmFault{0};

  // Emergency description numbers the module initialisations found (0 = none): the callback and the
  // fault reaction recognise faults by them.
  std::atomic<int32_t> OrvxDspMissingEmcy{0};
  std::atomic<int32_t> OrvxDspProgrammingEmcy{0};
  std::atomic<int32_t> MotorEncoderEmcy{0};
  std::atomic<int32_t> MotorFollowingErrorEmcy{0};
  std::atomic<int32_t> MotorComplianceHighEmcy{0};
  std::atomic<int32_t> MotorComplianceLowEmcy{0};
  std::atomic<int32_t> TcmFaultEmcy{0};

  // Repeat suppression of emergency reports and the error-count read budget (UI thread).
  int32_t LastEmcyCode = -1;
  std::string LastEmcyText;
  int32_t EmcyRepeatCount = 0;
  int32_t EmcyPollBudget = 5;

  // PDO stores of the measurement module's PDO 1 and the statistics (PdoStatsLock).
  std::mutex PdoStatsLock;
  float PdoSample = 0.0f;
  uint16_t PdoSampleStatus = 0;
  double PdoSampleTime = 0.0;
  bool PdoStatsOn = false;
  TPdoStats PdoStats;

  // Centring-scan capture.
  std::atomic<bool> ScanCaptureOn{false};
  TCaptureBuffer<TScanMotorEntry> ScanMotor;
  TCaptureBuffer<TScanChannelEntry> ScanCh1;
  TCaptureBuffer<TScanChannelEntry> ScanCh2;

  // Oven PDOs: the oven object sets UsingPDOs and MapChannel; the callback stores OvenPdo; the report
  // to the host runs on the UI thread (TempSentTime, RedirectReceived are shared with the oven).
  std::mutex OvenPdoLock;
  TOvenPdo OvenPdo;
  bool OvenPdoArrived = false;  // an oven PDO arrived since the last report (OvenPdoLock)
  std::atomic<bool> OvenUsingPDOs{false};
  std::atomic<int32_t> OvenMapChannel{24};
  std::atomic<double> OvenTempSentTime{0.0};
  std::atomic<bool> OvenRedirectReceived{false};
  std::atomic<bool> OvenReportPosted{false};

  // Keep-alive counter (0..127).
  std::atomic<int32_t> KeepAliveCounter{0};

  // Simulated values of every module parameter, by parameter number (shared by all modules).
  static constexpr int32_t kSimValueCount = 256;
  std::array<std::atomic<double>, kSimValueCount> SimValues{};

  TBusFaultHooks FaultHooks;
  TModuleFactories Factories;

  // Back to the state at load: bus closed, stores and counters cleared, no library, no hooks. Frees
  // the bus object without touching the library (tests; the option frees the bus with TCAN::Free).
  void Reset();
  // Clears the capture buffers (the scan does it while capture is off).
  void ResetScanCapture();
};

extern TBusGlobals gBus;

// Uses `library` for the next InitComm instead of loading the shared library (null: load it).
void SetCanLibrary(ICanLibrary* library);
