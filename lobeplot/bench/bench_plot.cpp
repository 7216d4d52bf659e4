// Redraw cost of the polar plot with ten visible 360-sample patterns.

#include <benchmark/benchmark.h>

#include "bench_patterns.h"
#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-plot.h"
#include "pattern.h"

static pattern_t* ten_patterns(int size, int interp) {
  pattern_t* p = pattern_new();
  pattern_set_size(p, size);
  for (int n = 0; n < 10; n++) {
    pattern_data_t* d = bench_pattern(n);
    GdkRGBA c;
    pattern_data_set_color(d, pattern_color_next(&c));
    pattern_add(p, d);
  }
  pattern_set_interp(p, interp);
  return p;
}

// antialias: CAIRO_ANTIALIAS_FAST as the window draws, CAIRO_ANTIALIAS_DEFAULT as renders do.
static void plot(benchmark::State& state, int size, int interp, cairo_antialias_t antialias) {
  pattern_t* p = ten_patterns(size, interp);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, antialias);
  pattern_plot(cr, p);  // the first draw builds the splines
  for (auto _ : state) {
    pattern_plot(cr, p);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  pattern_free(p);
}

// The window's redraw.
static void BM_PlotAkima600(benchmark::State& state) {
  plot(state, 600, PATTERN_INTERP_AKIMA, CAIRO_ANTIALIAS_FAST);
}
static void BM_PlotAkima3000(benchmark::State& state) {
  plot(state, 3000, PATTERN_INTERP_AKIMA, CAIRO_ANTIALIAS_FAST);
}
static void BM_PlotLinear600(benchmark::State& state) {
  plot(state, 600, PATTERN_INTERP_LINEAR, CAIRO_ANTIALIAS_FAST);
}
// A render to a PNG file.
static void BM_RenderAkima600(benchmark::State& state) {
  plot(state, 600, PATTERN_INTERP_AKIMA, CAIRO_ANTIALIAS_DEFAULT);
}

BENCHMARK(BM_PlotAkima600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotAkima3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotLinear600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAkima600)->Unit(benchmark::kMillisecond);
