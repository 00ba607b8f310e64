#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// CiA 301 abort codes the client side uses.
constexpr uint32_t kSdoAbortToggle = 0x05030000;          // toggle bit not alternated
constexpr uint32_t kSdoAbortTimeout = 0x05040000;         // SDO protocol timed out
constexpr uint32_t kSdoAbortCommand = 0x05040001;         // command specifier not valid or unknown
constexpr uint32_t kSdoAbortOutOfMemory = 0x05040005;     // out of memory (object longer than our buffer)
constexpr uint32_t kSdoAbortLengthMismatch = 0x06070010;  // length of service parameter does not match
constexpr uint32_t kSdoAbortGeneral = 0x08000000;         // general error (frame could not be sent)
constexpr uint32_t kSdoAbortDeviceState = 0x08000022;     // not now: present device state (node busy)

using TSdoFrameData = std::array<uint8_t, 8>;

// One SDO transfer (expedited or segmented, upload or download) as a state machine without any
// transport: it produces request frames and consumes the node's response frames. The master sends
// what it asks for, feeds it what arrives on the node's response identifier, and owns the time-out.
class TSdoTransfer {
 public:
  enum class TStep {
    Ignore,    // not an answer to this transfer (stray, late, malformed): keep waiting
    Continue,  // send Request(), then wait for the next response
    Done,      // finished; Data() holds the uploaded bytes
    Failed     // finished with Status()/AbortCode(); when SendAbort(), tell the node with AbortFrame()
  };

  static TSdoTransfer Upload(uint16_t index, uint8_t subindex, size_t maxLength);
  static TSdoTransfer Download(uint16_t index, uint8_t subindex, const uint8_t* data, size_t length);

  // The frame to send now: the initiate request at first, later the next segment request.
  const TSdoFrameData& Request() const { return Next; }
  // Feeds one frame received on the node's SDO response identifier.
  TStep OnResponse(const uint8_t* data, uint8_t dlc);
  // Ends the transfer because the node did not answer in time.
  void TimeOut();
  // Ends the transfer because a request could not be sent.
  void SendFailed();

  uint16_t Status() const { return ResultStatus; }
  uint32_t AbortCode() const { return Abort; }
  bool SendAbort() const { return AbortToNode; }
  TSdoFrameData AbortFrame() const;
  const std::vector<uint8_t>& Data() const { return Bytes; }

 private:
  enum class TPhase { Initiate, Segments, Finished };

  TSdoTransfer(bool upload, uint16_t index, uint8_t subindex)
      : IsUpload(upload), Index(index), SubIndex(subindex) {}
  bool MuxMatches(const uint8_t* data) const;
  TStep Fail(uint16_t status, uint32_t abort, bool tellNode);
  TStep OnUploadResponse(const uint8_t* data);
  TStep OnDownloadResponse(const uint8_t* data);
  void NextUploadSegment();
  void NextDownloadSegment();

  bool IsUpload;
  uint16_t Index;
  uint8_t SubIndex;
  TPhase Phase = TPhase::Initiate;
  TSdoFrameData Next{};
  bool Expedited = false;
  uint8_t Toggle = 0;
  size_t MaxLength = 0;
  bool SizeKnown = false;
  size_t Size = 0;
  size_t Sent = 0;  // download: bytes sent so far
  std::vector<uint8_t> Bytes;
  uint16_t ResultStatus = 0;
  uint32_t Abort = 0;
  bool AbortToNode = false;
};
