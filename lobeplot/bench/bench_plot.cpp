// Redraw cost of the polar plot with ten visible 360-sample patterns.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>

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

// One pattern of ten million samples: a redraw with the reduced curve kept, one right
// after a new sample (the reduction is made again), and the samples' appending itself.
static pattern_t* many_samples(int n) {
  pattern_t* p = pattern_new();
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < n; i++)
    pattern_signal_push(s, -20 + 15 * std::cos(2 * M_PI * i / n) + (i % 17) * 0.1);
  pattern_data_t* d = pattern_data_new(s);
  GdkRGBA c;
  pattern_data_set_color(d, pattern_color_next(&c));
  pattern_add(p, d);
  return p;
}

static void BM_Plot10MSamples(benchmark::State& state) {
  static pattern_t* p = many_samples(10000000);
  const bool push = state.range(0) != 0;
  GtkTreeIter iter;
  pattern_data_t* d = nullptr;
  gtk_tree_model_get_iter_first(GTK_TREE_MODEL(pattern_get_model(p)), &iter);
  gtk_tree_model_get(GTK_TREE_MODEL(pattern_get_model(p)), &iter, 0, &d, -1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 600);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  pattern_plot(cr, p);
  for (auto _ : state) {
    if (push) pattern_signal_push(pattern_data_get_signal(d), -20);
    pattern_plot(cr, p);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

static void BM_Push10MSamples(benchmark::State& state) {
  for (auto _ : state) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < 10000000; i++) pattern_signal_push(s, -20 + (i % 100) * 0.1);
    benchmark::DoNotOptimize(s->samples.data());
    pattern_signal_free(s);
  }
  state.SetItemsProcessed(state.iterations() * 10000000);
}

BENCHMARK(BM_Plot10MSamples)->ArgName("after_push")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Push10MSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFilePng600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFilePng3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFileSvg600)->Unit(benchmark::kMillisecond);
