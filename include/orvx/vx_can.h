/*
 * The CAN library's C ABI (libcancomm.so): a CANopen master behind a small set of VX_* calls.
 *
 * Every call but VX_InitBoard and VX_TimeStamp takes the 16-bit board handle first and returns a
 * 16-bit status: VX_OK (0) for success, VX_EMPTY (9) when a take-operation found its queue empty,
 * any other value for a failure (the VX_ERR_* codes below). No C++ exception ever leaves a call.
 *
 * Threads: the library runs one thread of its own that receives frames and calls the four callbacks
 * whenever their queues hold items; each callback is expected to drain its queue with the matching
 * take-operation. SDO transfers may be made from any thread (also from a callback); transfers to one
 * node run one at a time, transfers to different nodes may overlap.
 *
 * Nodes are CANopen node ids 1..127; node 0 means "all nodes" where a call says so.
 */
#ifndef ORVX_VX_CAN_H
#define ORVX_VX_CAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif

enum {
  VX_OK = 0,
  VX_ERR_HANDLE = 1,        /* unknown board handle, or no board could be opened */
  VX_ERR_ARGUMENT = 2,      /* null pointer, node outside 1..127, bad PDO number or length */
  VX_ERR_NOT_RUNNING = 4,   /* VX_InitInterface has not started the bus yet */
  VX_ERR_SEND = 5,          /* a frame could not be sent (bus-off, interface down, channel closed) */
  VX_ERR_SDO_ABORT = 7,     /* the node aborted the SDO transfer; the abort code says why */
  VX_ERR_SDO_TIMEOUT = 8,   /* the node did not answer in time; abort code 0x05040000 */
  VX_EMPTY = 9,             /* a take-operation found its queue empty */
  VX_BUSY = 10,             /* the node aborted with 0x08000022 (not now, present device state) */
  VX_ERR_PROTOCOL = 12,     /* the node's answer broke the SDO protocol; we aborted (code says why) */
  VX_ERR_NO_RESOURCES = 13, /* a table of the library is full (boards, PDOs) */
  VX_ERR_THREAD = 14,       /* called from a callback where that would deadlock (VX_ReleaseBoard) */
  VX_ERR_NO_LIBRARY = 15    /* only from the option's loader: the library is not loaded */
};

/* The longest SDO object the library transfers: data buffers passed to VX_ReadSDO hold this many
 * bytes. A longer upload is aborted with 0x05040005 (out of memory) and VX_ERR_PROTOCOL. */
#define VX_SDO_MAX_DATA 255

/* Network events (first byte of VX_GetEvent; the other three bytes as listed). */
enum {
  VX_EVENT_NODE_STATE = 1,    /* node, new NMT state, previous state (0 boot-up, 4 stopped,
                                 5 operational, 127 pre-operational, 255 unknown) */
  VX_EVENT_NODE_LOST = 2,     /* node, last state, 0: its heartbeat stopped for guard time x life */
  VX_EVENT_BUS_ERROR = 3,     /* error class (low byte), detail bytes 1 and 2 of the error frame */
  VX_EVENT_BUS_OFF = 4,       /* 0, 0, 0: the controller went bus-off */
  VX_EVENT_BUS_RECOVERED = 5, /* 0, 0, 0: the controller restarted after bus-off */
  VX_EVENT_CONTROLLER = 6,    /* controller state bits (warning / passive / active), 0, 0 */
  VX_EVENT_OVERRUN = 7,       /* queue: 1 PDO, 2 emergency, 3 event, 4 receiver; 0, 0 */
  VX_EVENT_PDO_LENGTH = 8     /* node, PDO number, received length: a PDO shorter than created */
};

/* Callbacks: two 32-bit arguments (reserved, always 0), run on the library's thread. */
typedef void (*VX_CALLBACK)(uint32_t, uint32_t);

/* Opens a board on the configured channel (see the project's HACKING notes) and fills *handle.
 * The four further arguments are reserved (pass 0). */
VX_API uint16_t VX_InitBoard(uint16_t* handle, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                             uint32_t reserved4);
/* PDO, emergency, event and sync callbacks; any may be null (its queue is then only polled). */
VX_API uint16_t VX_DefineCallbacks(uint16_t handle, VX_CALLBACK pdo, VX_CALLBACK emergency, VX_CALLBACK event,
                                   VX_CALLBACK sync);
/* Starts the bus: the library thread begins to receive frames and run callbacks. */
VX_API uint16_t VX_InitInterface(uint16_t handle, uint32_t reserved1, uint32_t reserved2);
/* Stops the library thread and closes the board. Not from a callback (VX_ERR_THREAD). */
VX_API uint16_t VX_ReleaseBoard(uint16_t handle);

/* Makes the node known: profile (e.g. 401) and reserved are informative; the node's heartbeat is
 * watched once seen, and silence for guardTimeMs x lifeTimeFactor gives VX_EVENT_NODE_LOST. */
VX_API uint16_t VX_AddNode(uint16_t handle, uint8_t node, uint32_t profile, uint32_t reserved,
                           uint32_t guardTimeMs, uint32_t lifeTimeFactor);
/* 0 when the node answers an SDO read of its device type (0x1000), an abort counting as an answer. */
VX_API uint16_t VX_SearchNode(uint16_t handle, uint8_t node);
/* Forgets the node and the PDOs created for it. */
VX_API uint16_t VX_DeleteNode(uint16_t handle, uint8_t node);
/* NMT start / enter pre-operational; node 0 = all nodes. */
VX_API uint16_t VX_SetOperational(uint16_t handle, uint8_t node);
VX_API uint16_t VX_SetPreOperational(uint16_t handle, uint8_t node);

/* Queues the node's transmit PDO `pdo` (1..4) for VX_ReadPDOEx. Its frames carry the COB identifier
 * cobId + 0x100 x (pdo - 1) (so 0x180 + node names the node's default PDO set), and must carry at
 * least `length` (0..8) bytes; shorter frames are dropped with VX_EVENT_PDO_LENGTH. reserved1..4
 * (0, 1, 7, 0 by convention) are accepted and not used. Creating it again replaces it. */
VX_API uint16_t VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t reserved1,
                             uint32_t reserved2, uint8_t length, uint32_t reserved3, uint32_t cobId,
                             uint32_t reserved4);
/* Takes the oldest received PDO: node, PDO number, length, 8 data bytes (zero beyond length) and
 * its receive time stamp in seconds (VX_TimeStamp's clock). VX_EMPTY when none waits. */
VX_API uint16_t VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t data[8],
                             double* timeStamp);
/* Sends the node's receive PDO `pdo` (1..4): 8 bytes on COB 0x200 + 0x100 x (pdo - 1) + node. */
VX_API uint16_t VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t data[8]);

/* SDO upload of index/subindex from the node over SDO channel 1 (the only one). On success *length
 * is the object's size and data[0..length) its bytes (data holds VX_SDO_MAX_DATA bytes). On failure
 * *length is 0 and *abortCode holds the CiA 301 abort code (0x05040000 for a time-out). */
VX_API uint16_t VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                           uint32_t* length, uint8_t* data, uint32_t* abortCode);
/* SDO download of length (0..VX_SDO_MAX_DATA) bytes; on failure *abortCode as for VX_ReadSDO. */
VX_API uint16_t VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                            uint32_t length, const uint8_t* data, uint32_t* abortCode);

/* Takes the oldest emergency message: node, error code (bytes 0-1), error register (byte 2) and
 * the five manufacturer bytes 3..7. VX_EMPTY when none waits. */
VX_API uint16_t VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* byte2,
                                   uint8_t further[5]);
/* Takes the oldest network event: kind (VX_EVENT_*) and three detail bytes. */
VX_API uint16_t VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                            uint8_t* detail3);
/* Takes one SYNC seen on the bus: VX_OK while any are left, else VX_EMPTY. */
VX_API uint16_t VX_CheckSync(uint16_t handle);
/* Seconds on the library's monotonic clock, the clock of the PDO time stamps. */
VX_API double VX_TimeStamp(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVX_VX_CAN_H */
