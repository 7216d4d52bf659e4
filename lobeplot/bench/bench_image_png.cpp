// The PNG encode alone: a 600 px render of ten 360-sample patterns written by
// cairo's own writer and by ours at each zlib level and row filter, with the
// bytes each gives. IMAGE_PNG_BENCH_FILE=FILE.png encodes that picture
// instead (a screenshot, say).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <png.h>

#include <cstdlib>
#include <vector>

#include "bench_patterns.h"
#include "image-png.h"
#include "pattern-color.h"
#include "pattern-plot.h"

namespace {

cairo_surface_t* picture() {
  static cairo_surface_t* surface = [] {
    const char* file = getenv("IMAGE_PNG_BENCH_FILE");
    if (file && *file) return cairo_image_surface_create_from_png(file);
    pattern_t* p = pattern_new();
    pattern_set_size(p, 600);
    for (int n = 0; n < 10; n++) {
      pattern_data_t* d = bench_pattern(n);
      GdkRGBA c;
      pattern_data_set_color(d, pattern_color_next(&c));
      pattern_add(p, d);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 600);
    cairo_t* cr = cairo_create(s);
    pattern_plot(cr, p);
    cairo_destroy(cr);
    pattern_free(p);
    return s;
  }();
  return surface;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_EncodeCairo(benchmark::State& state) {
  cairo_surface_t* s = picture();
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) state.SkipWithError("no picture");
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out.clear();
    cairo_surface_write_to_png_stream(s, append, &out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeCairo)->Unit(benchmark::kMillisecond);

const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH,
                       PNG_ALL_FILTERS};

// Arguments: zlib level, index into filters, zlib strategy (-1 libpng's
// choice, 1 Z_FILTERED, 2 Z_HUFFMAN_ONLY, 3 Z_RLE).
void BM_Encode(benchmark::State& state) {
  cairo_surface_t* s = picture();
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) state.SkipWithError("no picture");
  image_png_options_t options = {static_cast<int>(state.range(0)), filters[state.range(1)],
                                 static_cast<int>(state.range(2))};
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out.clear();
    if (!image_png_encode(s, options, out)) {
      state.SkipWithError("cannot encode");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Encode)
    ->ArgNames({"level", "filter", "strategy"})
    ->ArgsProduct({{0, 1, 2, 3, 6, 9}, {0, 1, 2, 3, 4}, {-1}})
    ->ArgsProduct({{1, 2, 3}, {0, 4}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// What both programs write with.
void BM_EncodeDefault(benchmark::State& state) {
  cairo_surface_t* s = picture();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out.clear();
    image_png_encode(s, image_png_default_options(), out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeDefault)->Unit(benchmark::kMillisecond);

}  // namespace
