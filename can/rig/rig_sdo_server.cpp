/*
 * Answers SDO request frames for one dictionary and keeps at most one upload or download in
 * progress in State, Index, Sub, Toggle and Buffer. Handle reads the command specifier and
 * dispatches. Each initiate request resets any earlier transfer, then checks injected aborts
 * before the dictionary. Values of 1 to 4 bytes go expedited in one frame; longer or empty ones go
 * in 7-byte segments whose toggle bit must alternate. Every abort resets the state.
 */
#include "can/rig/rig_sdo_server.h"

#include <algorithm>

namespace {

// Command specifiers of the first data byte (bits 5..7).
constexpr uint8_t kClientDownloadSegment = 0;
constexpr uint8_t kClientInitiateDownload = 1;
constexpr uint8_t kClientInitiateUpload = 2;
constexpr uint8_t kClientUploadSegment = 3;
constexpr uint8_t kClientAbort = 4;

void PutIndex(std::array<uint8_t, 8>& frame, uint16_t index, uint8_t sub) {
  frame[1] = static_cast<uint8_t>(index & 0xFF);
  frame[2] = static_cast<uint8_t>(index >> 8);
  frame[3] = sub;
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

void TRigSdoServer::Reset() {
  State = TState::Idle;
  Buffer.clear();
  Position = 0;
}

void TRigSdoServer::InjectAbort(int index, int sub, uint32_t code) {
  if (code == 0) {
    InjectedAborts.erase({index, sub});
  } else {
    InjectedAborts[{index, sub}] = code;
  }
}

// Tries the exact object first, then the whole index (sub -1), then the catch-all (-1, -1). With
// {0x2000,-1} set to A and {-1,-1} set to B, 0x2000 sub 3 gets A and 0x2001 sub 0 gets B.
uint32_t TRigSdoServer::InjectedAbortFor(uint16_t index, uint8_t sub) const {
  for (const auto& key :
       {std::pair<int, int>{index, sub}, std::pair<int, int>{index, -1}, std::pair<int, int>{-1, -1}}) {
    if (const auto it = InjectedAborts.find(key); it != InjectedAborts.end()) return it->second;
  }
  return 0;
}

// Reset clears the transfer but keeps Index and Sub, so a later segment request is refused naming
// the last transfer's object.
void TRigSdoServer::Abort(uint16_t index, uint8_t sub, uint32_t code, std::array<uint8_t, 8>& response) {
  response.fill(0);
  response[0] = 0x80;
  PutIndex(response, index, sub);
  PutU32(&response[4], code);
  Reset();
}

bool TRigSdoServer::Handle(const uint8_t* request, uint8_t dlc, std::array<uint8_t, 8>& response) {
  uint8_t req[8] = {};
  std::copy(request, request + std::min<uint8_t>(dlc, 8), req);
  // The top three bits select the service: 0x40 gives 2 (initiate upload), 0x60 gives 3 (upload
  // segment), 0x80 gives 4 (abort); 5 to 7 fall to the default.
  const uint8_t command = static_cast<uint8_t>(req[0] >> 5);
  const uint16_t index = static_cast<uint16_t>(req[1] | (req[2] << 8));
  const uint8_t sub = req[3];
  switch (command) {
    case kClientInitiateUpload:
      InitiateUpload(index, sub, response);
      return true;
    case kClientUploadSegment:
      UploadSegment(req[0], response);
      return true;
    case kClientInitiateDownload:
      InitiateDownload(req, index, sub, response);
      return true;
    case kClientDownloadSegment:
      DownloadSegment(req, response);
      return true;
    case kClientAbort:
      Reset();  // the client gave up: no answer
      return false;
    default:  // block transfers and unknown specifiers
      Abort(index, sub, rig_abort::kCommandSpecifier, response);
      return true;
  }
}

void TRigSdoServer::InitiateUpload(uint16_t index, uint8_t sub, std::array<uint8_t, 8>& response) {
  Reset();
  if (const uint32_t injected = InjectedAbortFor(index, sub); injected != 0) {
    return Abort(index, sub, injected, response);
  }
  std::vector<uint8_t> data;
  if (const uint32_t abort = Dictionary.Upload(index, sub, data); abort != 0) {
    return Abort(index, sub, abort, response);
  }
  response.fill(0);
  PutIndex(response, index, sub);
  // Up to four bytes go expedited: with 2 bytes n is 2, so the command byte is 0x43 | 0x08 = 0x4B,
  // and the data follows at bytes 4 and 5.
  if (!data.empty() && data.size() <= 4) {
    // Expedited, size indicated: n = number of unused bytes.
    response[0] = static_cast<uint8_t>(0x43 | ((4 - data.size()) << 2));
    std::copy(data.begin(), data.end(), response.begin() + 4);
    return;
  }
  // Segmented (an empty value too, so that the client learns its length 0).
  response[0] = 0x41;
  PutU32(&response[4], static_cast<uint32_t>(data.size()));
  State = TState::Uploading;
  Index = index;
  Sub = sub;
  Toggle = 0;
  Buffer = std::move(data);
  Position = 0;
}

void TRigSdoServer::UploadSegment(uint8_t command, std::array<uint8_t, 8>& response) {
  if (State != TState::Uploading) return Abort(Index, Sub, rig_abort::kCommandSpecifier, response);
  const uint8_t toggle = (command >> 4) & 1;
  if (toggle != Toggle) return Abort(Index, Sub, rig_abort::kToggleBit, response);
  // Each segment carries up to 7 bytes, and byte 0 holds the toggle, the unused count and the last
  // flag. A 10-byte value goes as 7 bytes under header 0x00, then 3 bytes under 0x10 | 0x08 | 1 =
  // 0x19. An empty value gives one final segment with header 0x0F.
  const size_t n = std::min<size_t>(7, Buffer.size() - Position);
  const bool last = Position + n >= Buffer.size();
  response.fill(0);
  response[0] = static_cast<uint8_t>((toggle << 4) | ((7 - n) << 1) | (last ? 1 : 0));
  std::copy(Buffer.begin() + static_cast<long>(Position), Buffer.begin() + static_cast<long>(Position + n),
            response.begin() + 1);
  Position += n;
  Toggle ^= 1;
  if (last) Reset();
}

void TRigSdoServer::InitiateDownload(const uint8_t* request, uint16_t index, uint8_t sub,
                                     std::array<uint8_t, 8>& response) {
  Reset();
  if (const uint32_t injected = InjectedAbortFor(index, sub); injected != 0) {
    return Abort(index, sub, injected, response);
  }
  const bool expedited = (request[0] & 0x02) != 0;
  const bool sized = (request[0] & 0x01) != 0;
  if (expedited) {
    // Bits 1 and 0 mark expedited and size indicated, and n sits in bits 2..3, so 0x27 carries 4 -
    // 1 = 3 bytes. Without a size, a U16 target takes 2 of the 4 bytes, while String or Domain
    // takes all 4.
    size_t size = sized ? 4 - ((request[0] >> 2) & 0x03) : 4;
    // Size not indicated: the four data bytes may carry a shorter fixed-size value.
    if (!sized) {
      if (const TRigObject* object = Dictionary.Find(index, sub); object && RigTypeSize(object->Type) > 0) {
        size = std::min<size_t>(size, RigTypeSize(object->Type));
      }
    }
    const std::vector<uint8_t> data(request + 4, request + 4 + size);
    if (const uint32_t abort = Dictionary.Download(index, sub, data); abort != 0) {
      return Abort(index, sub, abort, response);
    }
  } else {
    // When a size is indicated, it is checked against access and length before any segment
    // arrives; without a size only existence is checked, and the rest waits for the last segment.
    const size_t size = sized ? GetU32(request + 4) : 0;
    if (sized) {
      if (const uint32_t abort = Dictionary.CheckDownload(index, sub, size); abort != 0) {
        return Abort(index, sub, abort, response);
      }
    } else if (!Dictionary.Find(index, sub)) {
      return Abort(index, sub, Dictionary.HasIndex(index) ? rig_abort::kNoSubindex : rig_abort::kNoObject,
                   response);
    }
    State = TState::Downloading;
    Index = index;
    Sub = sub;
    Toggle = 0;
    SizeIndicated = sized;
    ExpectedSize = size;
  }
  response.fill(0);
  response[0] = 0x60;
  PutIndex(response, index, sub);
}

void TRigSdoServer::DownloadSegment(const uint8_t* request, std::array<uint8_t, 8>& response) {
  if (State != TState::Downloading) return Abort(Index, Sub, rig_abort::kCommandSpecifier, response);
  const uint8_t toggle = (request[0] >> 4) & 1;
  if (toggle != Toggle) return Abort(Index, Sub, rig_abort::kToggleBit, response);
  // Bits 1..3 count the unused bytes, so 0x05 means 7 - 2 = 5 data bytes and, with bit 0 set, the
  // last segment.
  const size_t n = 7 - ((request[0] >> 1) & 0x07);
  const bool last = (request[0] & 0x01) != 0;
  Buffer.insert(Buffer.end(), request + 1, request + 1 + n);
  const TRigObject* object = Dictionary.Find(Index, Sub);
  // An indicated size caps the buffer; otherwise MaxLen does, which equals the type size for fixed
  // types and is raised to at least 1. If the object is gone, the cap is 0.
  const size_t limit = SizeIndicated ? ExpectedSize : (object ? std::max(object->MaxLen, size_t{1}) : 0);
  if (Buffer.size() > limit) return Abort(Index, Sub, rig_abort::kLengthTooHigh, response);
  if (last) {
    // A sized transfer must end on exactly the announced count; a longer total already failed the
    // cap above, so only a shorter one is caught here.
    if (SizeIndicated && Buffer.size() != ExpectedSize) {
      return Abort(Index, Sub, rig_abort::kLengthMismatch, response);
    }
    // The value is stored only now; a refusal replaces the last segment's confirmation.
    if (const uint32_t abort = Dictionary.Download(Index, Sub, Buffer); abort != 0) {
      return Abort(Index, Sub, abort, response);
    }
  }
  response.fill(0);
  response[0] = static_cast<uint8_t>(0x20 | (toggle << 4));
  Toggle ^= 1;
  if (last) Reset();
}
