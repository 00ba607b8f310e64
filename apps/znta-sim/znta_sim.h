/*
 * The simulated ZNTA controller's link to the platform it controls. Besides the three entry points of
 * orvx/znta_comm.h, libzntacomm.so exports znta_sim_attach: the bench host loads the library first,
 * hands it its platform model through this table, and the option's later dlopen of the same file
 * gets the same instance. Without an attached platform every command fails.
 */
#ifndef ORVX_ZNTA_SIM_H
#define ORVX_ZNTA_SIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform model as the controller sees it. Every entry may be called from any thread; results
 * are 0 for success. Temperature rates are K/min, field rates Oe/s. */
typedef struct ZntaSimPlatform {
  void* ctx;
  int32_t (*GetField)(void* ctx, double* oe, int32_t* status);
  int32_t (*SetField)(void* ctx, double oe, double rate, int32_t approach, int32_t mode);
  /* largest field, lowest rate, highest rate */
  int32_t (*GetMagnetLimits)(void* ctx, double* maxField, double* rateMin, double* rateMax);
  int32_t (*GetTemperature)(void* ctx, double* kelvin, int32_t* status);
  int32_t (*SetTemperature)(void* ctx, double kelvin, double rate, int32_t approach);
  /* checks and records a temperature request without acting on it (it was redirected) */
  int32_t (*RecordTemperatureRequest)(void* ctx, double kelvin, double rate, int32_t approach);
  /* the last accepted temperature request */
  int32_t (*GetTemperatureRequest)(void* ctx, double* kelvin, double* rate, int32_t* approach);
  /* which: 1 = lowest K, highest K, resolution; 2 = lowest rate, highest rate, resolution */
  int32_t (*GetTempLimits)(void* ctx, int32_t which, double* values3);
  int32_t (*SetTempLimits)(void* ctx, int32_t which, const double* values3);
  int32_t (*GetChamber)(void* ctx, int32_t* state);
  int32_t (*SetChamber)(void* ctx, int32_t command);
  int32_t (*GetPressure)(void* ctx, double* torr);
  /* non-zero while the host runs a sequence */
  int32_t (*SequenceRunning)(void* ctx);
  /* hold != 0: hold the running sequence for at most `minutes` (<= 0: until released) */
  void (*SetHoldoff)(void* ctx, int32_t hold, double minutes);
  /* stop the running sequence */
  void (*StopSequence)(void* ctx);
  /* the platform's clock, seconds */
  double (*Now)(void* ctx);
} ZntaSimPlatform;

/* Attaches the controller to `platform` (copied; ctx must outlive the attachment) and names the file
 * that receives one line per command: "<command> -> <reply>" (or "-> ERROR <text>"); null or empty =
 * no trace. A null platform detaches. Returns 0. */
typedef int32_t (*ZntaSimAttachFn)(const ZntaSimPlatform* platform, const char* tracePath);
int32_t znta_sim_attach(const ZntaSimPlatform* platform, const char* tracePath);

#ifdef __cplusplus
}
#endif

#endif /* ORVX_ZNTA_SIM_H */
