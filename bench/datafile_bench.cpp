// Appending one typical measurement row (69 columns, about 600 bytes) to a data file: rows per second
// of AppendDataRow as it is (open, one write, close, under the data-file lock), with every row flushed
// to stable storage, and, for scale, a plain buffered append of the same bytes to a file kept open.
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

// 53 measured columns in general format and 16 mapped values, as a DC point writes them.
std::string TypicalRow() {
  std::string row;  // empty comment
  for (int i = 2; i <= 53; ++i) row += "," + FormatG(1.234567890123e-5 * i * (i % 3 ? 1 : -1));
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

BENCHMARK(BM_AppendDataRow);
BENCHMARK(BM_AppendDataRowSyncEachRow)->Iterations(300);
BENCHMARK(BM_PlainBufferedAppend);

}  // namespace

BENCHMARK_MAIN();
