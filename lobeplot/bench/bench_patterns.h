#pragma once
// The measurements the benchmarks and the speed script work on.

#include <cmath>

#include "pattern-data.h"
#include "pattern-signal.h"
#include "pattern.h"

// Pattern n of ten: 360 samples of a cardioid with ripple whose main lobe
// turns 36 degrees from one to the next.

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

// A large project: 100 patterns of 3600 samples, levels as the tuner reports
// them (two decimals, tens of dB), the same every time.
inline pattern_t* bench_large_project() {
  pattern_t* p = pattern_new();
  unsigned seed = 12345;
  for (int k = 0; k < 100; k++) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < 3600; i++) {
      seed = seed * 1103515245u + 12345u;
      pattern_signal_push(s, -60.0 + static_cast<int>((seed >> 8) % 7000) / 100.0);
    }
    pattern_signal_set_finished(s);
    pattern_data_t* data = pattern_data_new(s);
    pattern_data_set_name(data, "Measurement");
    pattern_data_set_freq(data, 87500 + k * 100);
    pattern_add(p, data);
  }
  return p;
}
