// One redraw of the scan window's plot: a 700-point scan with peak hold,
// hold and 50 marks, at the default window size and at a large one, drawn
// on an image surface as the window's drawing area would be.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cmath>
#include <string>

#include "scan-draw.h"
#include "tuner-scan.h"
#include "tuner.h"

namespace {

constexpr int POINTS = 700;
constexpr int FIRST = 87500, STEP = 30;

// A band with stations every few hundred kHz over noise.
tuner_scan_t* band(float lift) {
  std::string text;
  for (int i = 0; i < POINTS; i++) {
    double level = 12 + 3 * std::sin(i * 0.7) + lift;
    if (i % 23 < 5) level += 35 - 6 * std::abs(i % 23 - 2);
    text += std::to_string(FIRST + i * STEP) + "=" + std::to_string(level) + ",";
  }
  return tuner_scan_parse(text.c_str());
}

void BM_ScanRedraw(benchmark::State& state) {
  const int width = (int)state.range(0), height = (int)state.range(1);
  tuner.mode = 0;
  tuner_scan_t* data = band(0);
  tuner_scan_t* peak = band(4);
  tuner_scan_t* hold = band(-3);
  GList* marks = nullptr;
  for (int i = 0; i < 50; i++)
    marks = g_list_append(marks, GINT_TO_POINTER(FIRST + 200 + i * (POINTS * STEP / 52)));

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  scan_plot_t plot{width, height, data, peak, hold, marks, false, true, FIRST + 9000, POINTS / 3};
  for (auto _ : state) {
    scan_plot(cr, plot);
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_list_free(marks);
  tuner_scan_free(data);
  tuner_scan_free(peak);
  tuner_scan_free(hold);
}

BENCHMARK(BM_ScanRedraw)->Args({950, 150})->Args({1920, 600})->Unit(benchmark::kMillisecond);

}  // namespace
