/*
 * Keeps the owning list of command objects alongside a map from host handle to object. AddSeqCmd
 * only appends. AssignHostHandleTo takes the next counter value and writes it to both the map and
 * the object's lumivoHandle. FindSeqCmd and RemoveSeqCmd work only through the map, so an object
 * without a host handle can be freed only by ClearSeqCmdList.
 */
#include "seqcmd/seqcmd_list.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

std::vector<std::unique_ptr<TSequenceCmd>> SeqCmdList;

namespace {
std::unordered_map<int32_t, TSequenceCmd*> gByHandle;
int32_t gLastHandle = 0;

bool Listed(const TSequenceCmd* cmd) {
  return std::any_of(SeqCmdList.begin(), SeqCmdList.end(), [&](const auto& p) { return p.get() == cmd; });
}
}  // namespace

TSequenceCmd* AddSeqCmd(std::unique_ptr<TSequenceCmd> cmd) {
  if (!cmd) return nullptr;
  SeqCmdList.push_back(std::move(cmd));
  return SeqCmdList.back().get();
}

int32_t AssignHostHandleTo(TSequenceCmd* cmd) {
  if (!cmd || !Listed(cmd) || gLastHandle == std::numeric_limits<int32_t>::max()) return 0;
  // Erasing the old entry means an object that is given a second handle answers only to the newest
  // one.
  if (cmd->lumivoHandle > 0) gByHandle.erase(cmd->lumivoHandle);
  const int32_t h = ++gLastHandle;
  cmd->lumivoHandle = h;
  gByHandle[h] = cmd;
  return h;
}

TSequenceCmd* FindSeqCmd(int32_t hSeqCmd) {
  if (hSeqCmd <= 0) return nullptr;
  const auto it = gByHandle.find(hSeqCmd);
  if (it == gByHandle.end() || it->second->lumivoHandle != hSeqCmd) return nullptr;
  return it->second;
}

void RemoveSeqCmd(int32_t hSeqCmd) {
  TSequenceCmd* cmd = FindSeqCmd(hSeqCmd);
  // The map entry is erased even when the lookup fails, so a stale entry for this handle cannot
  // remain.
  gByHandle.erase(hSeqCmd);
  if (!cmd) return;
  const auto it =
      std::find_if(SeqCmdList.begin(), SeqCmdList.end(), [&](const auto& p) { return p.get() == cmd; });
  if (it != SeqCmdList.end()) SeqCmdList.erase(it);
}

void ClearSeqCmdList() {
  gByHandle.clear();
  SeqCmdList.clear();
}

int32_t CreateFile(const char* /*filename*/) {
  return 0;
}
