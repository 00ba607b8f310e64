#include "can/master/sdo_transfer.h"

#include <algorithm>

#include "orvx/vx_can.h"

namespace {

constexpr uint8_t kAbortCommand = 0x80;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TSdoTransfer TSdoTransfer::Upload(uint16_t index, uint8_t subindex, size_t maxLength) {
  TSdoTransfer t(true, index, subindex);
  t.MaxLength = maxLength;
  t.Next = {0x40, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), subindex, 0, 0, 0, 0};
  return t;
}

TSdoTransfer TSdoTransfer::Download(uint16_t index, uint8_t subindex, const uint8_t* data, size_t length) {
  TSdoTransfer t(false, index, subindex);
  t.Bytes.assign(data, data + length);
  t.Next = {0, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), subindex, 0, 0, 0, 0};
  if (length >= 1 && length <= 4) {
    // Expedited: size indicated, n = number of bytes that do not hold data.
    t.Expedited = true;
    t.Next[0] = static_cast<uint8_t>(0x23 | ((4 - length) << 2));
    std::copy(data, data + length, t.Next.begin() + 4);
  } else {
    t.Next[0] = 0x21;
    PutLe32(t.Next.data() + 4, static_cast<uint32_t>(length));
  }
  return t;
}

bool TSdoTransfer::MuxMatches(const uint8_t* data) const {
  return data[1] == static_cast<uint8_t>(Index) && data[2] == static_cast<uint8_t>(Index >> 8) &&
         data[3] == SubIndex;
}

TSdoTransfer::TStep TSdoTransfer::Fail(uint16_t status, uint32_t abort, bool tellNode) {
  Phase = TPhase::Finished;
  ResultStatus = status;
  Abort = abort;
  AbortToNode = tellNode;
  if (IsUpload) Bytes.clear();
  return TStep::Failed;
}

void TSdoTransfer::TimeOut() {
  if (Phase != TPhase::Finished) Fail(VX_ERR_SDO_TIMEOUT, kSdoAbortTimeout, true);
}

void TSdoTransfer::SendFailed() {
  if (Phase != TPhase::Finished) Fail(VX_ERR_SEND, kSdoAbortGeneral, false);
}

TSdoFrameData TSdoTransfer::AbortFrame() const {
  TSdoFrameData f{kAbortCommand, static_cast<uint8_t>(Index), static_cast<uint8_t>(Index >> 8), SubIndex};
  PutLe32(f.data() + 4, Abort);
  return f;
}

TSdoTransfer::TStep TSdoTransfer::OnResponse(const uint8_t* data, uint8_t dlc) {
  // SDO frames always carry 8 bytes; anything shorter cannot be an answer we can trust.
  if (Phase == TPhase::Finished || data == nullptr || dlc < 8) return TStep::Ignore;
  if (data[0] == kAbortCommand) {
    // An abort names the object it is about; one for another object is left over from earlier.
    if (!MuxMatches(data)) return TStep::Ignore;
    // A node that aborts without a reason still failed the transfer: never report code 0.
    const uint32_t code = Le32(data + 4) != 0 ? Le32(data + 4) : kSdoAbortGeneral;
    return Fail(code == kSdoAbortDeviceState ? VX_BUSY : VX_ERR_SDO_ABORT, code, false);
  }
  return IsUpload ? OnUploadResponse(data) : OnDownloadResponse(data);
}

TSdoTransfer::TStep TSdoTransfer::OnUploadResponse(const uint8_t* data) {
  const uint8_t command = data[0] >> 5;
  if (Phase == TPhase::Initiate) {
    // Before the node has confirmed this object, a frame about another object is a late answer
    // to an earlier transfer, not a fault of this one.
    if (!MuxMatches(data)) return TStep::Ignore;
    if (command != 2) return Fail(VX_ERR_PROTOCOL, kSdoAbortCommand, true);
    const bool expedited = (data[0] & 0x02) != 0;
    const bool sized = (data[0] & 0x01) != 0;
    if (expedited) {
      const size_t n = sized ? 4 - ((data[0] >> 2) & 0x03) : 4;
      if (n > MaxLength) return Fail(VX_ERR_PROTOCOL, kSdoAbortOutOfMemory, true);
      Bytes.assign(data + 4, data + 4 + n);
      Phase = TPhase::Finished;
      return TStep::Done;
    }
    SizeKnown = sized;
    Size = sized ? Le32(data + 4) : 0;
    if (SizeKnown && Size > MaxLength) return Fail(VX_ERR_PROTOCOL, kSdoAbortOutOfMemory, true);
    Phase = TPhase::Segments;
    Toggle = 0;
    NextUploadSegment();
    return TStep::Continue;
  }
  // Upload segment response: t n n n c, then seven bytes of which 7 - n hold data.
  if (command != 0) return Fail(VX_ERR_PROTOCOL, kSdoAbortCommand, true);
  if (((data[0] >> 4) & 0x01) != Toggle) return Fail(VX_ERR_PROTOCOL, kSdoAbortToggle, true);
  const size_t n = 7 - ((data[0] >> 1) & 0x07);
  const bool last = (data[0] & 0x01) != 0;
  if (Bytes.size() + n > MaxLength) return Fail(VX_ERR_PROTOCOL, kSdoAbortOutOfMemory, true);
  Bytes.insert(Bytes.end(), data + 1, data + 1 + n);
  if (last) {
    if (SizeKnown && Bytes.size() != Size) return Fail(VX_ERR_PROTOCOL, kSdoAbortLengthMismatch, true);
    Phase = TPhase::Finished;
    return TStep::Done;
  }
  if (SizeKnown && Bytes.size() >= Size) return Fail(VX_ERR_PROTOCOL, kSdoAbortLengthMismatch, true);
  // Only the last segment may be short: a node that keeps sending short or empty segments would
  // otherwise hold the transfer (and its caller) for ever.
  if (n != 7) return Fail(VX_ERR_PROTOCOL, kSdoAbortLengthMismatch, true);
  Toggle ^= 1;
  NextUploadSegment();
  return TStep::Continue;
}

void TSdoTransfer::NextUploadSegment() {
  Next = {static_cast<uint8_t>(0x60 | (Toggle << 4)), 0, 0, 0, 0, 0, 0, 0};
}

TSdoTransfer::TStep TSdoTransfer::OnDownloadResponse(const uint8_t* data) {
  const uint8_t command = data[0] >> 5;
  if (Phase == TPhase::Initiate) {
    if (!MuxMatches(data)) return TStep::Ignore;
    if (command != 3) return Fail(VX_ERR_PROTOCOL, kSdoAbortCommand, true);
    if (Expedited) {
      Phase = TPhase::Finished;
      return TStep::Done;
    }
    Phase = TPhase::Segments;
    Toggle = 0;
    NextDownloadSegment();
    return TStep::Continue;
  }
  // Download segment response: 001t xxxx.
  if (command != 1) return Fail(VX_ERR_PROTOCOL, kSdoAbortCommand, true);
  if (((data[0] >> 4) & 0x01) != Toggle) return Fail(VX_ERR_PROTOCOL, kSdoAbortToggle, true);
  if (Sent >= Bytes.size()) {
    Phase = TPhase::Finished;
    return TStep::Done;
  }
  Toggle ^= 1;
  NextDownloadSegment();
  return TStep::Continue;
}

void TSdoTransfer::NextDownloadSegment() {
  const size_t n = std::min<size_t>(7, Bytes.size() - Sent);
  const bool last = Sent + n >= Bytes.size();
  Next = {};
  Next[0] = static_cast<uint8_t>((Toggle << 4) | ((7 - n) << 1) | (last ? 1 : 0));
  std::copy(Bytes.begin() + static_cast<std::ptrdiff_t>(Sent),
            Bytes.begin() + static_cast<std::ptrdiff_t>(Sent + n), Next.begin() + 1);
  Sent += n;
}
