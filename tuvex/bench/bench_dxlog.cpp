// The DX log window's wait with 100 000 stations: reading every row from the
// file with their search keys (the window opening) and one search over them
// (typing into the search field), together and apart. The window's list is
// a model over the index the search returns, so these are what it waits for.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dxlog-view.h"
#include "dxlog.h"

namespace {

constexpr int ROWS = 100000;

// A log of ROWS stations in a temporary folder, made once.
const std::string& log_file() {
  static std::string path;
  if (!path.empty()) return path;
  char* dir = g_dir_make_tmp("bench-dxlog-XXXXXX", nullptr);
  path = std::string(dir) + "/dxlog.sqlite3";
  g_free(dir);
  dxlog_open(path.c_str());  // the schema
  dxlog_sync();
  dxlog_close();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO stations VALUES (?1, ?2, ?3, ?4, 226, 'DE',"
                     " '2026-01-01T00:00:00Z', ?5, ?6, ?7, ?8)",
                     -1, &st, nullptr);
  for (int i = 0; i < ROWS; i++) {
    char ps[16], last[32];
    snprintf(ps, sizeof(ps), "ST%06d", i);
    snprintf(last, sizeof(last), "2026-%02d-%02dT12:00:00Z", 1 + i % 12, 1 + i % 28);
    sqlite3_bind_int(st, 1, 87500 + (i % 206) * 100);
    sqlite3_bind_int(st, 2, i);
    sqlite3_bind_text(st, 3, ps, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, i % 32);
    sqlite3_bind_text(st, 5, last, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 6, 10 + i % 60);
    sqlite3_bind_int(st, 7, 1 + i % 5);
    sqlite3_bind_text(st, 8, i % 10 ? "" : "tropo", -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (getenv("KEEP_DXLOG")) {
    fprintf(stderr, "%s\n", path.c_str());
    return path;
  }
  atexit([] {
    for (const char* end : {"", "-wal", "-shm"}) unlink((path + end).c_str());
    rmdir(g_path_get_dirname(path.c_str()));
  });
  return path;
}

void read_rows(std::vector<dxlog_row_t>* rows, std::vector<std::string>* keys) {
  dxlog_read_all(log_file().c_str(), rows, nullptr);
  keys->clear();
  keys->reserve(rows->size());
  for (const dxlog_row_t& r : *rows) keys->push_back(dxlog_view_key(r));
}

dxlog_query_t search(const char* text) {
  dxlog_query_t q;
  q.text = text;
  q.column = DXLOG_COL_FREQ;
  return q;
}

void BM_OpenAndSearch(benchmark::State& state) {
  log_file();
  for (auto _ : state) {
    std::vector<dxlog_row_t> rows;
    std::vector<std::string> keys;
    read_rows(&rows, &keys);
    benchmark::DoNotOptimize(dxlog_view(rows, keys, search("")));
    benchmark::DoNotOptimize(dxlog_view(rows, keys, search("93.4")));
  }
}
BENCHMARK(BM_OpenAndSearch)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  log_file();
  for (auto _ : state) {
    std::vector<dxlog_row_t> rows;
    std::vector<std::string> keys;
    read_rows(&rows, &keys);
    benchmark::DoNotOptimize(dxlog_view(rows, keys, search("")));
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// Searches as typed: a frequency, a PI and a PS, sorted by level.
void BM_Search(benchmark::State& state) {
  std::vector<dxlog_row_t> rows;
  std::vector<std::string> keys;
  read_rows(&rows, &keys);
  const char* texts[] = {"93.4", "1a2b", "st0123"};
  size_t i = 0;
  for (auto _ : state) {
    dxlog_query_t q = search(texts[i++ % 3]);
    q.column = DXLOG_COL_LEVEL;
    benchmark::DoNotOptimize(dxlog_view(rows, keys, q));
  }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

// A click on a column header with every row listed: all 100 000 sorted.
void BM_SortAll(benchmark::State& state) {
  std::vector<dxlog_row_t> rows;
  std::vector<std::string> keys;
  read_rows(&rows, &keys);
  dxlog_query_t q = search("");
  q.column = DXLOG_COL_LAST;
  for (auto _ : state) {
    q.descending = !q.descending;
    benchmark::DoNotOptimize(dxlog_view(rows, keys, q));
  }
}
BENCHMARK(BM_SortAll)->Unit(benchmark::kMillisecond);

}  // namespace
