// The signal graph on a 1920-pixel-wide window with a full ring, into an
// image surface as the toolkit's double buffer would be: drawn anew (the
// scale, one stroke per column and the axes), and as a report draws it, the
// kept columns scrolled by one and the new one drawn. Arguments: averaging
// off/on, unit (0 dBf, 1 dBm), and how the colours change: 0 with the
// station's stereo and RDS coming and going, 1 at every column (the worst
// case).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "conf.h"
#include "tuner.h"
#include "ui-signal.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int MARGIN = 23;

// Report i of a station fading between 20 and 70 dBf, stereo and RDS coming
// and going (at every report with flicker).
void push(int i, bool flicker, int freq = 87600) {
  const bool stereo = flicker ? i % 2 : i % 50 < 30;
  const int rds = flicker ? (i % 3 == 0 ? 3 : 0) : (i % 90 < 40 ? 3 : 0);
  signal_push(45.0f + 25.0f * std::sin(i / 40.0f), stereo, rds, freq);
}

void setup(bool avg, int unit, bool flicker) {
  conf.signal.height = 110;
  conf.signal.unit = unit;
  conf.signal.offset = 0;
  conf.signal.grid = TRUE;
  conf.signal.avg = avg;
  gdk_rgba_parse(&conf.signal.color_mono, "#B5B5FF");
  gdk_rgba_parse(&conf.signal.color_stereo, "#8080FF");
  gdk_rgba_parse(&conf.signal.color_rds, "#3333FF");
  tuner.mode = 0;
  signal_ring_init(WIDTH - MARGIN);
  // One retune half-way.
  for (int i = 0; i < s.len + 10; i++) push(i, flicker, i < s.len / 2 ? 87500 : 87600);
}

void draw(cairo_surface_t* surface) {
  static const GdkRGBA text = {0, 0, 0, 1};
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  signal_draw(cr, WIDTH, text);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

cairo_surface_t* graph_surface() {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, conf.signal.height + 12);
}

void graph_args(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
      ->ArgNames({"avg", "unit", "flicker"})
      ->Unit(benchmark::kMicrosecond);
}

void BM_GraphRedraw(benchmark::State& state) {
  setup(state.range(0) != 0, static_cast<int>(state.range(1)), state.range(2) != 0);
  cairo_surface_t* surface = graph_surface();
  for (auto _ : state) {
    signal_forget_picture();
    draw(surface);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_GraphRedraw)->Apply(graph_args);

// A report: one sample more, then the graph as the window draws it. The
// scale stays: the fade is slow against the width of the graph.
void BM_GraphReport(benchmark::State& state) {
  const bool flicker = state.range(2) != 0;
  setup(state.range(0) != 0, static_cast<int>(state.range(1)), flicker);
  cairo_surface_t* surface = graph_surface();
  int i = s.len + 10;
  draw(surface);
  for (auto _ : state) {
    push(i++, flicker);
    draw(surface);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_GraphReport)->Apply(graph_args);

}  // namespace
