// Feeds arbitrary node answers into one SDO transfer. Whatever arrives, the transfer never reads or
// writes out of bounds, never holds more than its buffer, asks for a bounded number of segments,
// and once finished ignores everything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "can/master/sdo_transfer.h"
#include "orvx/vx_can.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool upload = (data[0] & 1) != 0;
  const size_t length = data[1];
  const std::vector<uint8_t> payload(length, 0x5A);
  TSdoTransfer transfer = upload ? TSdoTransfer::Upload(0x2000, 1, VX_SDO_MAX_DATA)
                                 : TSdoTransfer::Download(0x2000, 1, payload.data(), payload.size());
  size_t continues = 0;
  bool finished = false;
  // Each answer: one byte of length (as a frame's DLC, possibly wrong) and up to eight data bytes.
  for (size_t pos = 2; pos < size;) {
    const uint8_t dlc = data[pos++] & 0x0F;
    uint8_t frame[8] = {};
    for (size_t i = 0; i < 8 && pos < size; ++i) frame[i] = data[pos++];
    const auto step = transfer.OnResponse(frame, dlc);
    if (finished && step != TSdoTransfer::TStep::Ignore) std::abort();
    switch (step) {
      case TSdoTransfer::TStep::Continue:
        if (++continues > VX_SDO_MAX_DATA / 7 + 2) std::abort();
        break;
      case TSdoTransfer::TStep::Done:
        if (transfer.Status() != VX_OK) std::abort();
        finished = true;
        break;
      case TSdoTransfer::TStep::Failed:
        if (transfer.Status() == VX_OK || transfer.AbortCode() == 0) std::abort();
        finished = true;
        break;
      case TSdoTransfer::TStep::Ignore:
        break;
    }
    if (transfer.Data().size() > (upload ? VX_SDO_MAX_DATA : length)) std::abort();
  }
  if (!finished) {
    transfer.TimeOut();
    if (transfer.Status() != VX_ERR_SDO_TIMEOUT || transfer.AbortCode() != kSdoAbortTimeout) std::abort();
  }
  return 0;
}
