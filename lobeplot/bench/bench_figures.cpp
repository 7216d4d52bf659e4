// Figures of one pattern, as the window computes them with every drawing of the plot.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "pattern-figures.h"
#include "pattern-signal.h"

namespace {

// A measured-looking pattern: main lobe, side lobes, back lobe and some noise.
pattern_signal_t* make(int count, int kind) {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < count; i++) {
    double a = i * 2 * M_PI / count;
    double field = std::fabs(0.6 * std::cos(a / 2) + 0.3 * std::cos(3 * a) + 0.1);
    pattern_signal_push(s, std::max(20 * std::log10(field), -40.0) + (i % 7) * 0.05);
  }
  pattern_signal_set_finished(s);
  pattern_signal_set_interp(s, kind);
  pattern_signal_set_rotate(s, count / 7);
  return s;
}

// Args: samples, interpolation kind. The spline is built, as the plot has drawn already.
void BM_Figures(benchmark::State& state) {
  pattern_signal_t* s = make(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  pattern_figures(s);
  for (auto _ : state) {
    pattern_figures_t f = pattern_figures(s);
    benchmark::DoNotOptimize(f);
  }
  pattern_signal_free(s);
}

// The same with the spline to build first, as after each new sample of a measurement.
void BM_FiguresNewSpline(benchmark::State& state) {
  pattern_signal_t* s = make(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    pattern_signal_set_avg(s, 1);  // each change of the average drops the spline
    pattern_signal_set_avg(s, 0);
    pattern_figures_t f = pattern_figures(s);
    benchmark::DoNotOptimize(f);
  }
  pattern_signal_free(s);
}

// A live turn: a cardioid with the simulator's 0.4 dB of level noise, measured on a smoothed
// copy. Args: samples, interpolation kind.
void BM_FiguresNoisy(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.4);
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < count; i++) {
    double field = (1 + 0.818 * std::cos(i * 2 * M_PI / count)) / 1.818;
    pattern_signal_push(s, 60 + 20 * std::log10(field) + noise(rng));
  }
  pattern_signal_set_finished(s);
  pattern_signal_set_interp(s, static_cast<int>(state.range(1)));
  pattern_figures(s);
  for (auto _ : state) {
    pattern_figures_t f = pattern_figures(s);
    benchmark::DoNotOptimize(f);
  }
  pattern_signal_free(s);
}

}  // namespace

BENCHMARK(BM_FiguresNoisy)
    ->Args({909, PATTERN_INTERP_LINEAR})
    ->Args({909, PATTERN_INTERP_AKIMA})
    ->Args({3600, PATTERN_INTERP_AKIMA})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Figures)
    ->Args({3600, PATTERN_INTERP_LINEAR})
    ->Args({3600, PATTERN_INTERP_AKIMA})
    ->Args({360, PATTERN_INTERP_LINEAR})
    ->Args({360, PATTERN_INTERP_AKIMA})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiguresNewSpline)
    ->Args({3600, PATTERN_INTERP_AKIMA})
    ->Args({360, PATTERN_INTERP_AKIMA})
    ->Unit(benchmark::kMicrosecond);
