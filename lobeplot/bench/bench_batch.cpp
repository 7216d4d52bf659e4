// The command line as a script runs it: a whole lobeplot process rendering or measuring ten
// 360-sample pattern data files.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_patterns.h"
#include "pattern-data.h"
#include "pattern-export.h"

namespace {

// Ten pattern files in a folder of their own, made once.
const std::vector<std::string>& files() {
  // A filled list marks the files as made, so later benchmarks reuse them.
  static std::vector<std::string> names;
  if (!names.empty()) return names;
  static std::string dir;
  char* made = g_dir_make_tmp("lobeplot-bench-XXXXXX", nullptr);
  dir = made ? made : g_get_tmp_dir();
  g_free(made);
  // The files go with the process.
  std::atexit([] {
    // Both statics were constructed before this handler was registered, so it runs ahead of their
    // destructors. The files go first because g_rmdir removes only an empty directory.
    for (const auto& f : names) g_remove(f.c_str());
    g_rmdir(dir.c_str());
  });
  for (int n = 0; n < 10; n++) {
    pattern_data_t* d = bench_pattern(n);
    names.push_back(dir + "/p" + std::to_string(n) + ".tuvexp");
    pattern_export(d, names.back().c_str());
    pattern_data_free(d);
  }
  return names;
}

void run(benchmark::State& state, std::vector<std::string> args) {
  // The files are made here, ahead of the timed loop.
  for (const auto& f : files()) args.push_back(f);
  std::vector<char*> argv{const_cast<char*>(LOBEPLOT_PROGRAM)};
  // argv points into the strings of args, so args must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Takes DISPLAY out of a copy of the environment: the child starts without it, while this
  // process keeps its own.
  char** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
  for (auto _ : state) {
    // g_spawn_sync returns once the child has exited, so one iteration covers a whole process from
    // start to end. A failed start, a death by signal or a nonzero exit code ends the benchmark.
    int status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("lobeplot failed");
      break;
    }
  }
  g_strfreev(env);
}

void BM_RenderPng(benchmark::State& state) {
  std::string out = std::string(g_get_tmp_dir()) + "/lobeplot-bench-render.png";
  run(state, {"--render", out});
  g_unlink(out.c_str());
}

void BM_RenderSvg(benchmark::State& state) {
  std::string out = std::string(g_get_tmp_dir()) + "/lobeplot-bench-render.svg";
  run(state, {"--render", out});
  g_unlink(out.c_str());
}

void BM_Figures(benchmark::State& state) { run(state, {"--figures"}); }

}  // namespace

// The work is done in a child process, which this process's CPU time leaves out, so wall time is
// what counts.
BENCHMARK(BM_RenderPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Figures)->Unit(benchmark::kMillisecond)->UseRealTime();
