#include "pattern-signal.h"

#include <glib.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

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

// Circular moving average of 2*w+1 stored samples centred on stored index j. A gap stays a
// gap; gaps beside a sample are left out of its average.
double average(const pattern_signal_t* s, int64_t j, int w) {
  double sum = s->samples[wrap(j, s->count)];
  if (w <= 0 || std::isnan(sum)) return sum;
  int n = 1;
  for (int k = 1; k <= w; k++) {
    for (double v : {s->samples[wrap(j - k, s->count)], s->samples[wrap(j + k, s->count)]}) {
      if (std::isnan(v)) continue;
      sum += v;
      n++;
    }
  }
  return s->gaps ? sum / n : sum / (2 * w + 1);
}

double smoothed(const pattern_signal_t* s, int64_t display) {
  return average(s, stored_index(s, display), s->avg);
}

void cache_drop(pattern_signal_t* s) {
  if (s->spline) gsl_spline_free(s->spline);
  if (s->acc) gsl_interp_accel_free(s->acc);
  s->spline = nullptr;
  s->acc = nullptr;
  s->gap_knots.clear();
  s->reduced.clear();
  s->reduced_buckets = 0;
}

// Gap knots get values bridged linearly from the nearest levels on either side, so the
// spline stays finite everywhere; the readers report the gaps themselves.
void bridge_gaps(std::vector<double>& y, size_t n, std::vector<unsigned char>& gap) {
  gap.assign(n, 0);
  size_t first = n;
  for (size_t m = 0; m < n; m++) {
    if (std::isnan(y[m]))
      gap[m] = 1;
    else if (first == n)
      first = m;
  }
  if (first == n) {  // no level at all
    for (size_t m = 0; m < n; m++) y[m] = 0.0;
    return;
  }
  size_t prev = first;
  for (size_t step = 1; step <= n; step++) {
    size_t m = (first + step) % n;
    if (gap[m]) continue;
    size_t span = (m + n - prev) % n;
    if (span == 0) span = n;
    for (size_t k = 1; k < span; k++) {
      double t = static_cast<double>(k) / span;
      y[(prev + k) % n] = y[prev] + (y[m] - y[prev]) * t;
    }
    prev = m;
  }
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
  if (s->gaps) {
    bridge_gaps(y, n - 1, s->gap_knots);
    y[n - 1] = y[0];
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

bool pattern_signal_level_ok(double value) {
  return std::isfinite(value) && std::fabs(value) <= PATTERN_SIGNAL_MAX_LEVEL;
}

void pattern_signal_push(pattern_signal_t* s, double value) {
  g_assert(s != NULL);
  if (!pattern_signal_level_ok(value)) {
    value = NAN;
    s->gaps++;
  }
  s->samples.push_back(value);
  s->count++;
  s->changed = true;
  if (std::isnan(s->peak) || value > s->peak) s->peak = value;  // a gap leaves it
  cache_drop(s);
}

void pattern_signal_push_all(pattern_signal_t* s, std::vector<double>&& values) {
  g_assert(s != NULL);
  if (values.empty()) return;
  size_t start = s->samples.size();
  if (start == 0)
    s->samples = std::move(values);
  else
    s->samples.insert(s->samples.end(), values.begin(), values.end());
  for (size_t i = start; i < s->samples.size(); i++) {
    double& value = s->samples[i];
    if (!pattern_signal_level_ok(value)) {
      value = NAN;
      s->gaps++;
    }
    if (std::isnan(s->peak) || value > s->peak) s->peak = value;
  }
  s->count = static_cast<int>(s->samples.size());
  s->changed = true;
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
  // Nothing is known between a gap and its neighbours.
  if (!s->gap_knots.empty() &&
      (s->gap_knots[knot] || (t != 0.0 && s->gap_knots[(knot + 1) % s->count])))
    return NAN;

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
  s->reduced.clear();
  s->reduced_buckets = 0;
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

const std::vector<pattern_signal_point_t>& pattern_signal_reduce(pattern_signal_t* s, int buckets) {
  g_assert(s != NULL);
  if (buckets < 1) buckets = 1;
  if (s->reduced_buckets == buckets && !s->reduced.empty()) return s->reduced;
  std::vector<pattern_signal_point_t>& out = s->reduced;
  out.clear();
  s->reduced_buckets = buckets;
  const int n = s->count;
  if (n == 0) return out;
  const int w = s->avg;
  const std::vector<double>& x = s->samples;

  // Moving average over a sliding window: one addition and one subtraction per sample.
  double sum = 0.0;
  int finite = 0;
  for (int k = -w; k <= w; k++) {
    double v = x[wrap(k, n)];
    if (!std::isnan(v)) {
      sum += v;
      finite++;
    }
  }
  auto slide = [&](int j) {  // from the window around j to the one around j + 1
    double out_v = x[wrap(static_cast<int64_t>(j) - w, n)];
    double in_v = x[wrap(static_cast<int64_t>(j) + w + 1, n)];
    if (!std::isnan(out_v)) {
      sum -= out_v;
      finite--;
    }
    if (!std::isnan(in_v)) {
      sum += in_v;
      finite++;
    }
  };

  const int per = static_cast<int>((static_cast<int64_t>(n) + buckets - 1) / buckets);
  const pattern_signal_point_t gap = {0, NAN};
  struct run_t {
    int count = 0;
    pattern_signal_point_t first, low, high, last;
  } run;
  auto flush = [&] {
    if (run.count == 0) return;
    out.push_back(run.first);
    const pattern_signal_point_t* a = &run.low;
    const pattern_signal_point_t* b = &run.high;
    if (b->index < a->index) std::swap(a, b);
    for (const pattern_signal_point_t* q : {a, b})
      if (q->index != out.back().index) out.push_back(*q);
    if (run.last.index != out.back().index) out.push_back(run.last);
    run.count = 0;
  };
  auto mark_gap = [&] {
    if (out.empty() || !std::isnan(out.back().value)) {
      out.push_back(gap);
      out.back().index = -1;
    }
  };

  for (int start = 0; start < n; start += per) {
    int end = start + per < n ? start + per : n;
    bool gap_seen = false;
    for (int j = start; j < end; j++) {
      double centre = x[j];
      double v = w == 0 ? centre : (std::isnan(centre) ? NAN : sum / finite);
      if (w > 0) slide(j);
      if (std::isnan(v)) {
        // Within one bucket only the runs before the first and after the last gap are
        // kept: what lies between is narrower than the bucket.
        if (!gap_seen) flush();
        run.count = 0;
        mark_gap();
        gap_seen = true;
        continue;
      }
      pattern_signal_point_t pt = {j, v};
      if (run.count == 0) {
        run.first = run.low = run.high = pt;
      } else {
        if (v < run.low.value) run.low = pt;
        if (v > run.high.value) run.high = pt;
      }
      run.last = pt;
      run.count++;
    }
    flush();
  }
  return out;
}
