// Appending one typical measurement row (69 columns, an AC point with full-precision values: about
// 1.1 kB) to a data file: rows per second of AppendDataRow as it is (open, one write, close, under the
// data-file lock), with every row flushed to stable storage, and, for scale, a plain buffered append
// of the same bytes to a file kept open.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/number_format.h"
#include "files/datafile.h"

namespace {

namespace fs = std::filesystem;

// An AC point: 53 fixed columns in general format with up to 15 significant digits, the DC-only
// columns empty, and 16 mapped values.
std::string TypicalRow() {
  std::string row;  // empty comment
  for (int i = 2; i <= 53; ++i) {
    const bool dcOnly =
        (i >= 17 && i <= 19) || i == 28 || i == 29 || i == 36 || i == 37 || i == 50 || i == 51;
    row += ",";
    if (!dcOnly) row += FormatG((i % 4 == 0 ? 1.0 / 3.0 : 2.718281828459045e-6) * i * (i % 3 ? 1 : -1));
  }
  for (int i = 1; i <= 16; ++i) row += "," + FormatG(290.0 + i / 7.0);
  return row;
}

struct TBenchFile {
  TBenchFile() {
    const char* dir = std::getenv("ORVX_BENCH_DIR");
    Folder = fs::path(dir ? dir : "/tmp") / ("orvx_datafile_bench_" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    Name = (Folder / "bench.dat").string();
    CreateDataFile(Name, "bench", {});
  }
  ~TBenchFile() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  fs::path Folder;
  std::string Name;
};

void AppendRows(benchmark::State& state, bool sync) {
  TBenchFile f;
  const std::string row = TypicalRow();
  SetSyncEachRow(sync);
  for (auto _ : state)
    if (AppendDataRow(0, f.Name, row) != 0) state.SkipWithError("append failed");
  SetSyncEachRow(false);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size() + 2));
  state.counters["row_bytes"] = static_cast<double>(row.size() + 2);
}

void BM_AppendDataRow(benchmark::State& state) {
  AppendRows(state, false);
}
void BM_AppendDataRowSyncEachRow(benchmark::State& state) {
  AppendRows(state, true);
}

// The same bytes through a stdio stream that stays open: no open, close or lock per row.
void BM_PlainBufferedAppend(benchmark::State& state) {
  TBenchFile f;
  const std::string line = TypicalRow() + "\r\n";
  std::FILE* out = std::fopen(f.Name.c_str(), "ab");
  if (!out) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

BENCHMARK(BM_AppendDataRow)->UseRealTime();
BENCHMARK(BM_AppendDataRowSyncEachRow)->Iterations(300)->UseRealTime();
BENCHMARK(BM_PlainBufferedAppend)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
