// Feeds arbitrary text to every command class's parse (the first byte picks the class). Whatever the
// text, the parse answers 0, 1 or -1 and never crashes; the object then renders; a line that parsed
// writes a file string that reads back to itself; a sweep computes a bounded point list in bounded time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "seqcmd/sweep_support.h"

namespace {
std::string AfterKeyword(const std::string& line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t cls = 1 + data[0] % 7;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TSequenceCmd* cmd = CreateSeqCmd(cls, nullptr);
  if (!cmd) std::abort();
  const int32_t r = SeqCmdParse(cls, cmd, text);
  if (r != 0 && r != 1 && r != -1) std::abort();
  const std::string line = SeqCmdFileString(cls, cmd);
  SeqCmdEditorString(cls, cmd);
  if (r == 0) {
    TSequenceCmd* back = CreateSeqCmd(cls, nullptr);
    if (SeqCmdParse(cls, back, AfterKeyword(line)) != 0 || SeqCmdFileString(cls, back) != line) std::abort();
  }
  if (cls == kClassHysField) {
    auto* f = static_cast<THysteresisFieldCmd*>(cmd);
    const int32_t n = f->GetNumFields();
    if (n < 1 || n > 4 * kMaxSweepPoints || f->HysEndFieldN > 8) std::abort();
    for (int32_t ix : {1, 2, n / 2, n - 1, n}) f->GetFieldFromIx(ix, n);
    f->GetIxFromField(f->HysHo);
  } else if (cls == kClassHysTempr) {
    auto* t = static_cast<THysteresisTemprCmd*>(cmd);
    const int32_t n = t->GetNumFields();
    if (n < 1 || n > kMaxSweepPoints) std::abort();
    for (int32_t ix : {1, 2, n / 2, n}) t->GetFieldFromIx(ix, n);
  }
  FreeAllSeqCmds();
  return 0;
}
