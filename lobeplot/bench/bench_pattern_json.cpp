// Loading and saving a large project: 100 patterns of 3600 samples each.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

#include "bench_patterns.h"
#include "pattern-json.h"

namespace {

// Loads and saves one large project, compressed and plain, in a temporary directory shared by the
// benchmarks. The first files() call creates it and saves the two inputs that load() reads; save()
// writes to other names beside them, so the inputs stay unchanged. The directory is removed at
// normal exit.
struct Files {
  std::string dir, gz, plain;
  Files() {
    char* d = g_dir_make_tmp("bench-pattern-json-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    gz = dir + "/project.lobp.gz";
    plain = dir + "/project.lobp";
    pattern_t* p = bench_large_project();
    pattern_json_save(p, gz.c_str());
    pattern_json_save(p, plain.c_str());
    pattern_free(p);
  }
  ~Files() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
  }
};

// Built on first use. Callers evaluate it before load() or save() starts its loop, so this setup
// is never timed.
Files& files() {
  static Files f;
  return f;
}

void load(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    pattern_t* p = pattern_new();
    char* message = nullptr;
    if (!pattern_json_load(p, file.c_str(), &message)) state.SkipWithError(message);
    g_free(message);
    // Freeing the project is left out of the time, while pattern_new() above counts.
    state.PauseTiming();
    pattern_free(p);
    state.ResumeTiming();
  }
}

void save(benchmark::State& state, const std::string& file) {
  // Built once ahead of the loop, so only saving is timed; each iteration writes to the same path.
  pattern_t* p = bench_large_project();
  for (auto _ : state)
    if (!pattern_json_save(p, file.c_str())) state.SkipWithError("save failed");
  pattern_free(p);
}

void BM_LoadGzipProject(benchmark::State& state) { load(state, files().gz); }
void BM_SaveGzipProject(benchmark::State& state) { save(state, files().dir + "/saved.lobp.gz"); }
void BM_LoadPlainProject(benchmark::State& state) { load(state, files().plain); }
void BM_SavePlainProject(benchmark::State& state) { save(state, files().dir + "/saved.lobp"); }

BENCHMARK(BM_LoadGzipProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGzipProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainProject)->Unit(benchmark::kMillisecond);

}  // namespace
