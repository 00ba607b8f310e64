#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "can/rig/rig_object_dictionary.h"

// The SDO server of a simulated node (CiA 301): expedited and segmented upload and download on the
// node's dictionary. Block transfer is not offered: a block request is answered with an abort, as a
// node without it does. One transfer at a time, as on a real node's single server channel.
class TRigSdoServer {
 public:
  explicit TRigSdoServer(TRigObjectDictionary& dictionary) : Dictionary(dictionary) {}

  // Handles one request frame's data (`dlc` bytes, shorter frames read as zero-padded). Returns
  // true with `response` filled when the node answers (an abort from the client gets no answer).
  bool Handle(const uint8_t* request, uint8_t dlc, std::array<uint8_t, 8>& response);
  // Drops a transfer in progress (node reset).
  void Reset();

  // Fault injection: every transfer that starts on the object is answered with `code`. index -1
  // matches every object, sub -1 every subindex of the index. Code 0 removes the entry.
  void InjectAbort(int index, int sub, uint32_t code);
  void ClearInjectedAborts() { InjectedAborts.clear(); }

 private:
  enum class TState { Idle, Uploading, Downloading };

  uint32_t InjectedAbortFor(uint16_t index, uint8_t sub) const;
  void Abort(uint16_t index, uint8_t sub, uint32_t code, std::array<uint8_t, 8>& response);
  void InitiateUpload(uint16_t index, uint8_t sub, std::array<uint8_t, 8>& response);
  void UploadSegment(uint8_t command, std::array<uint8_t, 8>& response);
  void InitiateDownload(const uint8_t* request, uint16_t index, uint8_t sub,
                        std::array<uint8_t, 8>& response);
  void DownloadSegment(const uint8_t* request, std::array<uint8_t, 8>& response);

  TRigObjectDictionary& Dictionary;
  std::map<std::pair<int, int>, uint32_t> InjectedAborts;

  TState State = TState::Idle;
  uint16_t Index = 0;
  uint8_t Sub = 0;
  uint8_t Toggle = 0;
  bool SizeIndicated = false;
  size_t ExpectedSize = 0;
  size_t Position = 0;
  std::vector<uint8_t> Buffer;
};
