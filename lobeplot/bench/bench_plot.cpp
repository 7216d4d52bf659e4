// Redraw cost of the polar plot with ten visible 360-sample patterns.

#include <benchmark/benchmark.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <string>

#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-plot.h"
#include "pattern-signal.h"
#include "pattern.h"

static pattern_t* ten_patterns(int size, int interp) {
  pattern_t* p = pattern_new();
  pattern_set_size(p, size);
  for (int n = 0; n < 10; n++) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < 360; i++) {
      double a = (i - 36 * n) * M_PI / 180;
      pattern_signal_push(s, -60 + 20 * std::pow(std::cos(a / 2), 2) + 2 * std::sin(7 * a));
    }
    pattern_signal_set_finished(s);
    pattern_data_t* d = pattern_data_new(s);
    GdkRGBA c;
    pattern_data_set_color(d, pattern_color_next(&c));
    pattern_data_set_name(d, "Measurement");
    pattern_data_set_freq(d, 94100);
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
// The drawing of a render to a PNG file, without the file.
static void BM_RenderAkima600(benchmark::State& state) {
  plot(state, 600, PATTERN_INTERP_AKIMA, CAIRO_ANTIALIAS_DEFAULT);
}

// A whole render as Render and --render do it: surface, drawing, and the
// file written (for PNG mostly zlib and libpng).
static void render_file(benchmark::State& state, int size, const char* name) {
  pattern_t* p = ten_patterns(size, PATTERN_INTERP_AKIMA);
  char* dir = g_dir_make_tmp("bench-plot-XXXXXX", nullptr);
  const std::string file = std::string(dir) + "/" + name;
  if (!pattern_plot_to_file(file.c_str(), p)) state.SkipWithError("cannot write the render");
  for (auto _ : state) {
    if (!pattern_plot_to_file(file.c_str(), p)) {
      state.SkipWithError("cannot write the render");
      break;
    }
  }
  g_remove(file.c_str());
  g_rmdir(dir);
  g_free(dir);
  pattern_free(p);
}
static void BM_RenderFilePng600(benchmark::State& state) { render_file(state, 600, "plot.png"); }
static void BM_RenderFilePng3000(benchmark::State& state) { render_file(state, 3000, "plot.png"); }
static void BM_RenderFileSvg600(benchmark::State& state) { render_file(state, 600, "plot.svg"); }

BENCHMARK(BM_PlotAkima600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotAkima3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotLinear600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAkima600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFilePng600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFilePng3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFileSvg600)->Unit(benchmark::kMillisecond);
