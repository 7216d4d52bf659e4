#pragma once
// The measurement the benchmarks work on: pattern n of ten, 360 samples of a
// cardioid with ripple whose main lobe turns 36 degrees from one to the next.

#include <cmath>

#include "pattern-data.h"
#include "pattern-signal.h"

inline pattern_data_t* bench_pattern(int n) {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < 360; i++) {
    double a = (i - 36 * n) * M_PI / 180;
    pattern_signal_push(s, -60 + 20 * std::pow(std::cos(a / 2), 2) + 2 * std::sin(7 * a));
  }
  pattern_signal_set_finished(s);
  pattern_data_t* d = pattern_data_new(s);
  pattern_data_set_name(d, "Measurement");
  pattern_data_set_freq(d, 94100);
  return d;
}
