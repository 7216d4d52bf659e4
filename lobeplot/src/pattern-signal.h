#pragma once
// One antenna turn of signal samples and the rules for reading them back:
// rotation and mirroring at read time, a circular moving average and a cached
// GSL spline for values between samples.

#include <gsl/gsl_interp.h>
#include <gsl/gsl_spline.h>

#include <vector>

// Most samples a project may hold, from a file or the control stream together.
constexpr int PATTERN_SIGNAL_MAX_SAMPLES = 10000000;
// Levels beyond this many dB either way are no measurement.
constexpr double PATTERN_SIGNAL_MAX_LEVEL = 1000.0;

enum {
  PATTERN_INTERP_LINEAR = 0,
  PATTERN_INTERP_AKIMA = 1,
  PATTERN_INTERP_AKIMA_CLAMPED = 2,
  PATTERN_INTERP_N = 3
};

// A point of a reduced curve: a stored index and its smoothed value; a NaN value marks a gap.
struct pattern_signal_point_t {
  int index;
  double value;
};

struct pattern_signal_t {
  std::vector<double> samples;  // stored values in dB, in the order received
  int count;                    // == samples.size()
  bool finished;                // full turn measured: the curve is closed
  double peak;                  // largest value pushed, NaN while empty
  bool rev;                     // read mirrored about index 0
  int rotate;                   // rotation offset in samples, any integer
  int avg;                      // half-width of the moving average, 0..10
  int interp;                   // PATTERN_INTERP_*
  gsl_interp_accel* acc;        // interpolation cache, both set or both null
  gsl_spline* spline;
  bool changed;  // visible change since the last save or load
  // Samples stored as NaN: values that were no level.
  int gaps;
  // With the spline: which knots are gaps.
  std::vector<unsigned char> gap_knots;
  // Cache of pattern_signal_reduce and the number of buckets it was made for.
  std::vector<pattern_signal_point_t> reduced;
  int reduced_buckets;
};

// A finite level within PATTERN_SIGNAL_MAX_LEVEL dB: what a sample must be to be drawn.
bool pattern_signal_level_ok(double value);

pattern_signal_t* pattern_signal_new();
void pattern_signal_free(pattern_signal_t* s);

bool pattern_signal_changed(const pattern_signal_t* s);
void pattern_signal_unchanged(pattern_signal_t* s);

int pattern_signal_count(const pattern_signal_t* s);
// Interpolation steps per sample interval (about 1024 points per turn).
int pattern_signal_interp(const pattern_signal_t* s);

// Appends a sample; a value that is no level (pattern_signal_level_ok) is kept as a gap
// (NaN), which holds its place in the turn but is not drawn.
void pattern_signal_push(pattern_signal_t* s, double value);
// Appends every value as pattern_signal_push does; an empty signal takes the vector's
// storage instead of copying it.
void pattern_signal_push_all(pattern_signal_t* s, std::vector<double>&& values);

// Smoothed sample at a display index (after rotation and mirroring).
double pattern_signal_get_sample(const pattern_signal_t* s, int index);
// Stored sample at the wrapped index, nothing applied.
double pattern_signal_get_sample_raw(const pattern_signal_t* s, int index);
// Interpolated value between display index and index + 1, 0 <= fraction < 1.
// Builds the spline on first use, hence not const.
double pattern_signal_get_sample_interp(pattern_signal_t* s, int index, double fraction);

double pattern_signal_get_peak(const pattern_signal_t* s);
// Moves every sample so that the peak becomes value; does not mark changed.
void pattern_signal_set_peak(pattern_signal_t* s, double value);

bool pattern_signal_get_rev(const pattern_signal_t* s);
void pattern_signal_set_rev(pattern_signal_t* s, bool value);

int pattern_signal_get_avg(const pattern_signal_t* s);
void pattern_signal_set_avg(pattern_signal_t* s, int value);

int pattern_signal_get_interp(const pattern_signal_t* s);
void pattern_signal_set_interp(pattern_signal_t* s, int interp);

bool pattern_signal_get_finished(const pattern_signal_t* s);
void pattern_signal_set_finished(pattern_signal_t* s);

int pattern_signal_get_rotate(const pattern_signal_t* s);
void pattern_signal_set_rotate(pattern_signal_t* s, int value);

// Rotates by steps samples relative to the current position (mirror-aware).
void pattern_signal_rotate(pattern_signal_t* s, int steps);
// Rotates so that the centre of the main lobe lies at display index 0.
void pattern_signal_rotate_0(pattern_signal_t* s);
void pattern_signal_rotate_reset(pattern_signal_t* s);

// The smoothed samples in stored order, reduced to at most a few points for each of
// `buckets` equal runs of samples: the first, lowest, highest and last of each, with a NaN
// point where gaps break the curve. Kept until the samples or the averaging change.
const std::vector<pattern_signal_point_t>& pattern_signal_reduce(pattern_signal_t* s, int buckets);
