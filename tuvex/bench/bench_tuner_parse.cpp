// Parse and dispatch of a realistic tuner stream: signal reports, PI
// reports, RDS groups, now and then a frequency and a spectral scan.
//
// Counters: items_per_second is lines per second on one core;
// alloc_bytes/line and allocs/line count every malloc, calloc and realloc
// made while the stream is processed (the values that outlive their line:
// signal records, RDS copies, scans, and whatever the handlers allocate).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/alloc_counter.h"
#include "tuner-callbacks.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-tuner-update.h"

namespace {

// ---- The stream ----

std::string hex_group(unsigned a, unsigned b, unsigned c, unsigned d, unsigned errors) {
  char buf[32];
  snprintf(buf, sizeof buf, "R%04X%04X%04X%04X%02X\n", a, b, c, d, errors);
  return buf;
}

// About what a tuner sends while it stays on a station with RDS: a signal
// report per sample, a PI and a group per RDS group (0A for PS and AF, 2A
// for RadioText), some with errors; a new frequency and a scan of 205
// points now and then.
std::string make_stream(size_t* line_count) {
  const unsigned pi = 0x3E21, pty = 10;
  const char ps[] = "RADIO 1 ";
  const char rt[] = "Now playing: the morning show with news at the top of the hour  ";
  std::string s;
  size_t lines = 0;
  for (int unit = 0; unit < 4000; unit++) {
    char buf[64];
    snprintf(buf, sizeof buf, "S%c%.2f,%d,%d\n", unit % 5 ? 's' : 'S', 40.0 + unit % 17 * 0.25,
             unit % 3, unit % 7);
    s += buf;
    lines++;

    const unsigned errors = unit % 11 == 0 ? 0x15 : unit % 23 == 0 ? 0x0C : 0x00;
    snprintf(buf, sizeof buf, "P%04X%s\n", pi, errors ? "?" : "");
    s += buf;
    lines++;

    if (unit % 4 < 2) {
      const unsigned seg = unit / 4 % 4;
      const unsigned b = pty << 5 | 1 << 3 | seg;
      const unsigned c = (unsigned)(unit % 200 + 1) << 8 | (unsigned)((unit * 7) % 200 + 1);
      const unsigned d = (unsigned)ps[2 * seg] << 8 | (unsigned)ps[2 * seg + 1];
      s += hex_group(pi, b, c, d, errors);
    } else {
      const unsigned seg = unit / 4 % 16;
      const unsigned b = 2u << 12 | pty << 5 | seg;
      const unsigned c = (unsigned)rt[4 * seg] << 8 | (unsigned)rt[4 * seg + 1];
      const unsigned d = (unsigned)rt[4 * seg + 2] << 8 | (unsigned)rt[4 * seg + 3];
      s += hex_group(pi, b, c, d, errors);
    }
    lines++;

    if (unit % 1000 == 999) {
      snprintf(buf, sizeof buf, "T%d\n", 87500 + unit / 1000 * 100);
      s += buf;
      lines++;
    }
    if (unit % 2000 == 1999) {
      s += "U";
      for (int f = 87500; f <= 108000; f += 100) {
        snprintf(buf, sizeof buf, "%d=%.2f,", f, 20.0 + (f / 100 % 37) * 1.5);
        s += buf;
      }
      s += "\n";
      lines++;
    }
  }
  *line_count = lines;
  return s;
}

void dispatch(void*, GSourceFunc handler, gpointer data) { handler(data); }

// Drops each value as soon as it is posted: what the parser alone costs.
void release(void*, GSourceFunc handler, gpointer data) {
  if (handler == tuner_signal || handler == tuner_rds_new || handler == tuner_rds_legacy)
    g_free(data);
  else if (handler == tuner_scan)
    tuner_scan_free(static_cast<tuner_scan_t*>(data));
}

void run(benchmark::State& state, const tuner_sink_t* sink, bool idle) {
  ui_tuner_update_connect();  // the handlers reach what they reach in the program
  size_t lines_per_stream = 0;
  const std::string stream = make_stream(&lines_per_stream);
  if (!tuner.rds) tuner_rds_init();
  tuner_clear_all();
  tuner_lines_t lines;

  alloc_counter::reset();
  alloc_counter::counting = true;
  for (auto _ : state) {
    // Fed as a reader would get it from the link, a few kB at a time.
    for (size_t at = 0; at < stream.size(); at += 4096) {
      const size_t n = std::min<size_t>(4096, stream.size() - at);
      tuner_lines_feed(&lines, stream.data() + at, n, sink, nullptr);
      if (idle)
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
  }
  alloc_counter::counting = false;

  const double total = (double)state.iterations() * (double)lines_per_stream;
  state.SetItemsProcessed((int64_t)total);
  state.SetBytesProcessed((int64_t)(state.iterations() * (int64_t)stream.size()));
  state.counters["alloc_bytes/line"] = (double)alloc_counter::bytes / total;
  state.counters["allocs/line"] = (double)alloc_counter::calls / total;
}

// The line splitting and the parser; posted values are released at once.
void BM_Parse(benchmark::State& state) {
  const tuner_sink_t sink = {release, nullptr};
  run(state, &sink, false);
}
BENCHMARK(BM_Parse);

// The parser and the real handlers (tuner record, RDS decoder and its
// callbacks), values handed straight over.
void BM_ParseAndDispatch(benchmark::State& state) {
  const tuner_sink_t sink = {dispatch, nullptr};
  run(state, &sink, false);
}
BENCHMARK(BM_ParseAndDispatch);

// The production hand-over: every value is an idle callback that the main
// loop then runs. GLib's source per callback dominates here.
void BM_ParseAndDispatchThroughMainLoop(benchmark::State& state) {
  run(state, &tuner_sink_idle, true);
}
BENCHMARK(BM_ParseAndDispatchThroughMainLoop);

}  // namespace
