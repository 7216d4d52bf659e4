#include "pattern-signal.h"

#include <glib.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kAvgMax = 10;

// Floor modulo into 0..count-1; 64-bit so any int rotation plus any int index fits.
int wrap(int64_t x, int count) {
  if (x >= 0 && x < count) return static_cast<int>(x);  // the common case, no division
  if (x < 0 && x >= -static_cast<int64_t>(count)) return static_cast<int>(x + count);
  int64_t r = x % count;
  if (r < 0) r += count;
  return static_cast<int>(r);
}

// Stored index of a display index, before wrapping.
int64_t stored_index(const pattern_signal_t* s, int64_t i) {
  return s->rev ? static_cast<int64_t>(s->count) - i + s->rotate : i + s->rotate;
}

// Circular moving average of 2*w+1 stored samples centred on stored index j.
double average(const pattern_signal_t* s, int64_t j, int w) {
  double sum = s->samples[wrap(j, s->count)];
  if (w <= 0) return sum;
  for (int k = 1; k <= w; k++) {
    sum += s->samples[wrap(j - k, s->count)];
    sum += s->samples[wrap(j + k, s->count)];
  }
  return sum / (2 * w + 1);
}

double smoothed(const pattern_signal_t* s, int64_t display) {
  return average(s, stored_index(s, display), s->avg);
}

void cache_drop(pattern_signal_t* s) {
  if (s->spline) gsl_spline_free(s->spline);
  if (s->acc) gsl_interp_accel_free(s->acc);
  s->spline = nullptr;
  s->acc = nullptr;
}

void cache_build(pattern_signal_t* s) {
  const size_t n = static_cast<size_t>(s->count) + 1;
  if (s->interp != PATTERN_INTERP_LINEAR && n < gsl_interp_type_min_size(gsl_interp_akima_periodic))
    s->interp = PATTERN_INTERP_LINEAR;  // too few points for the periodic type
  std::vector<double> x(n), y(n);
  for (size_t m = 0; m < n; m++) {
    x[m] = static_cast<double>(m);
    y[m] = average(s, static_cast<int64_t>(m % s->count), s->avg);
  }
  const gsl_interp_type* type =
      s->interp != PATTERN_INTERP_LINEAR ? gsl_interp_akima_periodic : gsl_interp_linear;
  s->acc = gsl_interp_accel_alloc();
  s->spline = gsl_spline_alloc(type, n);
  gsl_spline_init(s->spline, x.data(), y.data(), n);
}

}  // namespace

pattern_signal_t* pattern_signal_new() {
  auto* s = new pattern_signal_t{};
  s->samples.reserve(360);
  s->peak = NAN;
  s->interp = PATTERN_INTERP_LINEAR;
  return s;
}

void pattern_signal_free(pattern_signal_t* s) {
  if (!s) return;
  cache_drop(s);
  delete s;
}

bool pattern_signal_changed(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->changed;
}

void pattern_signal_unchanged(pattern_signal_t* s) {
  g_assert(s != NULL);
  s->changed = false;
}

int pattern_signal_count(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->count;
}

int pattern_signal_interp(const pattern_signal_t* s) {
  g_assert(s != NULL);
  if (s->count == 0) return 1;
  int steps = 1024 / s->count;
  return steps < 1 ? 1 : steps;
}

void pattern_signal_push(pattern_signal_t* s, double value) {
  g_assert(s != NULL);
  s->samples.push_back(value);
  s->count++;
  s->changed = true;
  if (std::isnan(s->peak) || value > s->peak) s->peak = value;
  cache_drop(s);
}

double pattern_signal_get_sample(const pattern_signal_t* s, int index) {
  g_assert(s != NULL);
  g_assert(s->count != 0);
  return smoothed(s, index);
}

double pattern_signal_get_sample_raw(const pattern_signal_t* s, int index) {
  g_assert(s != NULL);
  g_assert(s->count != 0);
  return s->samples[wrap(index, s->count)];
}

double pattern_signal_get_sample_interp(pattern_signal_t* s, int index, double fraction) {
  g_assert(s != NULL);
  g_assert(s->count != 0);
  if (!s->spline) cache_build(s);

  int64_t i = index;
  double f = std::isinf(fraction) ? NAN : fraction;
  // Callers pass 0 <= f < 1; fold anything else into the index so the
  // evaluation point always stays inside the spline's range.
  if (std::isfinite(f) && (f < 0.0 || f >= 1.0)) {
    double whole = std::floor(f);
    f -= whole;
    if (f >= 1.0) f = 0.0;
    i += static_cast<int64_t>(std::fmod(whole, static_cast<double>(s->count)));
  }

  int64_t b;
  double t;
  if (!s->rev) {
    b = i;
    t = f;
  } else if (f != 0.0) {  // a NaN fraction lands here too
    b = static_cast<int64_t>(s->count) - 1 - i;
    t = 1.0 - f;
  } else {
    b = static_cast<int64_t>(s->count) - i;
    t = 0.0;
  }
  int knot = wrap(b + s->rotate, s->count);
  // The knots are the integers 0..count: point the accelerator at the
  // interval directly instead of letting it search.
  s->acc->cache = static_cast<size_t>(knot);
  double v = gsl_spline_eval(s->spline, knot + t, s->acc);

  if (s->interp == PATTERN_INTERP_AKIMA_CLAMPED) {
    // The spline's knot values are the smoothed samples on stored indices.
    const double* y = s->spline->y;
    double a = y[wrap(stored_index(s, i), s->count)];
    double c = y[wrap(stored_index(s, i + 1), s->count)];
    if (a > v && c > v)
      v = a < c ? a : c;
    else if (a < v && c < v)
      v = a > c ? a : c;
  }
  return v;
}

double pattern_signal_get_peak(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->peak;
}

void pattern_signal_set_peak(pattern_signal_t* s, double value) {
  g_assert(s != NULL);
  double delta = value - s->peak;
  s->peak = value;
  for (double& v : s->samples) v += delta;
}

bool pattern_signal_get_rev(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->rev;
}

void pattern_signal_set_rev(pattern_signal_t* s, bool value) {
  g_assert(s != NULL);
  if (s->rev == value) return;
  s->rev = value;
  s->changed = true;
}

int pattern_signal_get_avg(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->avg;
}

void pattern_signal_set_avg(pattern_signal_t* s, int value) {
  g_assert(s != NULL);
  if (value < 0) value = 0;
  if (value > kAvgMax) value = kAvgMax;
  if (s->avg == value) return;
  s->avg = value;
  s->changed = true;
  cache_drop(s);
}

int pattern_signal_get_interp(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->interp;
}

void pattern_signal_set_interp(pattern_signal_t* s, int interp) {
  g_assert(s != NULL);
  g_assert(interp < PATTERN_INTERP_N);
  g_assert(interp >= 0);
  // Both Akima kinds share one spline; only a switch to or from Linear rebuilds it.
  if ((s->interp == PATTERN_INTERP_LINEAR) != (interp == PATTERN_INTERP_LINEAR)) cache_drop(s);
  if (s->interp == interp) return;
  s->interp = interp;
  s->changed = true;
}

bool pattern_signal_get_finished(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->finished;
}

void pattern_signal_set_finished(pattern_signal_t* s) {
  g_assert(s != NULL);
  if (s->finished) return;
  s->finished = true;
  s->changed = true;
}

int pattern_signal_get_rotate(const pattern_signal_t* s) {
  g_assert(s != NULL);
  return s->rotate;
}

void pattern_signal_set_rotate(pattern_signal_t* s, int value) {
  g_assert(s != NULL);
  if (s->rotate == value) return;
  s->rotate = value;
  s->changed = true;
}

void pattern_signal_rotate(pattern_signal_t* s, int steps) {
  g_assert(s != NULL);
  if (steps == 0) return;
  int64_t next = static_cast<int64_t>(s->rotate) + (s->rev ? -static_cast<int64_t>(steps) : steps);
  if (next > INT_MAX || next < INT_MIN) {
    // Out of int range: an equivalent offset within one turn reads the same.
    next = s->count > 0 ? wrap(next, s->count) : (next > 0 ? INT_MAX : INT_MIN);
  }
  s->rotate = static_cast<int>(next);
  s->changed = true;
}

void pattern_signal_rotate_0(pattern_signal_t* s) {
  g_assert(s != NULL);
  if (s->count == 0) return;
  int near = 0;
  for (double v : s->samples)
    if (s->peak - v <= 3.0) near++;
  int w = near > 2 ? near / 3 : 0;

  int winner = 0;
  double best = -INFINITY;
  for (int m = 0; m < s->count; m++) {
    double v = average(s, m, w);
    if (v > best) {
      best = v;
      winner = m;
    }
  }
  if (winner != s->rotate) {
    s->rotate = winner;
    s->changed = true;
  }
}

void pattern_signal_rotate_reset(pattern_signal_t* s) {
  g_assert(s != NULL);
  if (s->rotate == 0) return;
  s->rotate = 0;
  s->changed = true;
}
