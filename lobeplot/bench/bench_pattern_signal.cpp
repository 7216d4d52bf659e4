// One redraw's worth of interpolated points of a pattern whose spline is
// already built, read the way the plot reads them.

#include <benchmark/benchmark.h>

#include <cmath>

#include "pattern-signal.h"

namespace {

// Builds a cosine of one turn between -35 and -5 with a repeating ripple of 0 to 1.6 on top.
// Averaging and rotation are set before the spline is built, so the timed reads run with both in
// effect.
pattern_signal_t* make(int count, int kind) {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < count; i++)
    pattern_signal_push(s, -20.0 + 15.0 * std::cos(i * 2 * M_PI / count) + (i % 5) * 0.4);
  pattern_signal_set_interp(s, kind);
  pattern_signal_set_avg(s, 2);
  pattern_signal_set_rotate(s, count / 7);
  pattern_signal_get_sample_interp(s, 0, 0.5);  // builds the spline
  return s;
}

// Args: samples, interpolation kind, mirrored.
void BM_InterpolatedPoints(benchmark::State& state) {
  pattern_signal_t* s = make(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  pattern_signal_set_rev(s, state.range(2) != 0);
  const int count = pattern_signal_count(s);
  const int steps = pattern_signal_interp(s);
  const int r = pattern_signal_get_rotate(s);
  for (auto _ : state) {
    double sum = 0;
    // Indices start at -r and end at count - 1 - r: with 360 samples, r is set from 360 / 7 = 51,
    // giving -51 to 308. Each sample is read at the fractions 0, 1/steps and so on, below 1.
    for (int i = 0; i < count; i++)
      for (int j = 0; j < steps; j++)
        sum += pattern_signal_get_sample_interp(s, i - r, static_cast<double>(j) / steps);
    benchmark::DoNotOptimize(sum);
  }
  // An item is one interpolated point, so the reported rate is comparable between sample counts.
  state.SetItemsProcessed(state.iterations() * count * steps);
  state.counters["points"] = count * steps;
  pattern_signal_free(s);
}

// The product gives 2 * 3 * 2 = 12 runs, and the single Args line adds a thirteenth.
BENCHMARK(BM_InterpolatedPoints)
    ->ArgNames({"samples", "kind", "rev"})
    ->ArgsProduct({{256, 1024},
                   {PATTERN_INTERP_LINEAR, PATTERN_INTERP_AKIMA, PATTERN_INTERP_AKIMA_CLAMPED},
                   {0, 1}})
    ->Args({360, PATTERN_INTERP_AKIMA_CLAMPED, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
