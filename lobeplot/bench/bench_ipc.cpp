// The control stream through a pipe: how fast PUSH lines are taken in, and how long the
// main loop is held at a time while thousands of measurements arrive with the window open.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "pattern-ipc.h"
#include "pattern-signal.h"
#include "pattern-ui.h"
#include "pattern.h"

namespace {

bool display() {
  static bool ok = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  return ok;
}

struct result_t {
  double seconds;  // until the last reply
  double stall;    // longest single main-loop iteration, seconds
};

// Feeds the text through a pipe from a writer thread and runs the main loop until the
// stream has answered `replies` lines.
result_t feed(pattern_t* p, const std::string& text, size_t replies) {
  int fds[2];
  if (pipe(fds) != 0) return {0, 0};
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  pattern_ipc_init_fd(p, fds[0], out);
  gint64 begin = g_get_monotonic_time();
  std::thread writer([&] {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  });
  gint64 stall = 0;
  size_t counted = 0, seen = 0;  // replies counted in the first `seen` bytes
  for (;;) {
    fflush(out);
    counted += static_cast<size_t>(std::count(buf + seen, buf + len, '\n'));
    seen = len;
    if (counted >= replies + 1) break;
    gint64 t = g_get_monotonic_time();
    g_main_context_iteration(nullptr, FALSE);
    stall = std::max(stall, g_get_monotonic_time() - t);
  }
  double seconds = (g_get_monotonic_time() - begin) / 1e6;
  writer.join();
  close(fds[1]);
  pattern_ipc_cleanup();
  fclose(out);
  free(buf);
  return {seconds, stall / 1e6};
}

std::string pushes(int n) {
  std::string text = "START\n";
  for (int i = 0; i < n; i++) text += "PUSH " + std::to_string(-40 + (i % 300) * 0.1) + "\n";
  return text;
}

// Args: samples, window.
void BM_TakeInPush(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool window = state.range(1) != 0;
  if (window && !display()) {
    state.SkipWithError("no display");
    return;
  }
  std::string text = pushes(n);
  result_t r{};
  for (auto _ : state) {
    pattern_t* p = pattern_new();
    if (window) pattern_ui(p);
    r = feed(p, text, n + 1);
    state.SetIterationTime(r.seconds);
    if (pattern_get_ui(p)) pattern_ui_quit(pattern_get_ui(p));
    pattern_free(p);
  }
  state.counters["lines_per_s"] = (n + 1) / r.seconds;
  state.counters["stall_ms"] = r.stall * 1000;
}

// Args: measurements (START, PUSH, PUSH, STOP each), with the window.
void BM_FloodOfMeasurements(benchmark::State& state) {
  if (!display()) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < n; i++) text += "START\nPUSH -3\nPUSH -1\nSTOP\n";
  result_t r{};
  for (auto _ : state) {
    pattern_t* p = pattern_new();
    pattern_ui(p);
    r = feed(p, text, 4 * static_cast<size_t>(n));
    state.SetIterationTime(r.seconds);
    pattern_ui_quit(pattern_get_ui(p));
    pattern_free(p);
  }
  state.counters["lines_per_s"] = 4.0 * n / r.seconds;
  state.counters["stall_ms"] = r.stall * 1000;
}

BENCHMARK(BM_TakeInPush)
    ->ArgNames({"samples", "window"})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({4000000, 1})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodOfMeasurements)
    ->ArgName("measurements")
    ->Arg(3000)
    ->Arg(15000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
