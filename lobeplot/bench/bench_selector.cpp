// The pattern selector with many patterns: what one measurement (START, PUSH, STOP from a
// controller that waits for each reply) and one import cost the window, by the number of
// patterns already in the project.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pattern-ipc.h"
#include "pattern-signal.h"
#include "pattern-ui.h"
#include "pattern.h"

namespace {

bool display() {
  static bool ok = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  return ok;
}

// A project of n small hidden patterns with its window, drawn once: the plot draws only
// what comes in, so the figures are those of the rest of the window.
pattern_t* project(int n) {
  pattern_t* p = pattern_new();
  for (int i = 0; i < n; i++) {
    pattern_signal_t* s = pattern_signal_new();
    for (double v : {-3.0, -1.0, -2.0}) pattern_signal_push(s, v);
    pattern_signal_set_finished(s);
    pattern_data_t* data = pattern_data_new(s);
    pattern_data_set_hide(data, true);
    pattern_add(p, data);
  }
  pattern_ui(p);
  return p;
}

// Runs the main loop until nothing is pending, the window's frames included.
void settle() {
  for (int idle = 0; idle < 3;) {
    if (g_main_context_iteration(nullptr, FALSE))
      idle = 0;
    else
      idle++;
    g_usleep(idle ? 1000 : 0);
  }
}

void close_project(pattern_t* p) {
  pattern_ui_quit(pattern_get_ui(p));
  pattern_free(p);
}

// Args: patterns already there. Time per measurement, each answered and shown before the
// next is sent.
void BM_MeasurementWithPatterns(benchmark::State& state) {
  if (!display()) {
    state.SkipWithError("no display");
    return;
  }
  pattern_t* p = project(static_cast<int>(state.range(0)));
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  pattern_ipc_init_fd(p, fds[0], out);
  settle();
  const std::string triple = "START\nPUSH -3\nSTOP\n";
  for (auto _ : state) {
    fflush(out);
    size_t before = std::count(buf, buf + len, '\n');
    if (write(fds[1], triple.data(), triple.size()) != static_cast<ssize_t>(triple.size())) break;
    for (;;) {
      g_main_context_iteration(nullptr, FALSE);
      fflush(out);
      if (static_cast<size_t>(std::count(buf, buf + len, '\n')) >= before + 3) break;
    }
    settle();
  }
  close(fds[1]);
  pattern_ipc_cleanup();
  fclose(out);
  free(buf);
  close_project(p);
}

// Args: patterns already there. Time per import of one small file, shown.
void BM_ImportWithPatterns(benchmark::State& state) {
  if (!display()) {
    state.SkipWithError("no display");
    return;
  }
  pattern_t* p = project(static_cast<int>(state.range(0)));
  char* dir = g_dir_make_tmp("bench-selector-XXXXXX", nullptr);
  char* file = g_build_filename(dir, "one.tuvexp", nullptr);
  g_file_set_contents(file, "94100\none\n-3\n-1\n-2\n", -1, nullptr);
  GSList* files = g_slist_append(nullptr, file);
  settle();
  for (auto _ : state) {
    pattern_ui_read(pattern_get_ui(p), files);
    settle();
  }
  g_slist_free(files);
  unlink(file);
  rmdir(dir);
  g_free(file);
  g_free(dir);
  close_project(p);
}

BENCHMARK(BM_MeasurementWithPatterns)
    ->ArgName("patterns")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithPatterns)
    ->ArgName("patterns")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
