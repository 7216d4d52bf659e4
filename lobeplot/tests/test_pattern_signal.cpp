/*
 * Tests a ring of level samples that is read through a rotation, a mirror flag, an averaging width
 * and an interpolation kind. Samples are pushed in stored order; a display index is mapped onto
 * them at read time, so raw reads stay independent of those settings. Interpolated reads build a
 * GSL spline on demand and keep it until the samples, the averaging or the kind of curve make it
 * stale. Other tests cover finding the main lobe, gaps for values that are no level, the reduced
 * curve, and the changed flag, which is cleared before an operation and read after it. Each test
 * frees the signals it creates.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "pattern-signal.h"

namespace {

// The caller owns the signal and must pass it to pattern_signal_free. Pushing leaves it marked as
// changed, so tests of the flag clear it first.
pattern_signal_t* make(std::initializer_list<double> values) {
  pattern_signal_t* s = pattern_signal_new();
  for (double v : values) pattern_signal_push(s, v);
  return s;
}

// Sample i has the value i, so a value read back names the stored index it came from.
pattern_signal_t* ramp(int n) {
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < n; i++) pattern_signal_push(s, i);
  return s;
}

// A smooth lobe with some detail, 36 samples.
pattern_signal_t* lobe() {
  // The cosine makes one full turn in 36 samples, so the lobe closes smoothly over the wrap, and i
  // % 3 adds a small ripple. Levels run from -35 at index 18 to about -3.8 at index 35.
  pattern_signal_t* s = pattern_signal_new();
  for (int i = 0; i < 36; i++)
    pattern_signal_push(s, -20.0 + 15.0 * std::cos(i * M_PI / 18.0) + (i % 3) * 0.7);
  return s;
}

TEST(PatternSignal, NewIsEmpty) {
  pattern_signal_t* s = pattern_signal_new();
  // An empty signal is a valid state for these queries: its peak is NaN rather than some low
  // number, and it still reports one interpolation step, so a loop over the steps has a usable
  // count.
  EXPECT_EQ(pattern_signal_count(s), 0);
  EXPECT_TRUE(std::isnan(pattern_signal_get_peak(s)));
  EXPECT_EQ(pattern_signal_interp(s), 1);
  EXPECT_EQ(pattern_signal_get_interp(s), PATTERN_INTERP_LINEAR);
  EXPECT_FALSE(pattern_signal_changed(s));
  EXPECT_FALSE(pattern_signal_get_finished(s));
  pattern_signal_free(s);
  // Freeing a null pointer is accepted and does nothing.
  pattern_signal_free(nullptr);
}

TEST(PatternSignal, PeakOnlyRises) {
  pattern_signal_t* s = make({-50, -40, -45});
  EXPECT_DOUBLE_EQ(pattern_signal_get_peak(s), -40);
  // A lower sample after the maximum must not pull the peak down from -40 to -60.
  pattern_signal_push(s, -60);
  EXPECT_DOUBLE_EQ(pattern_signal_get_peak(s), -40);
  EXPECT_EQ(pattern_signal_count(s), 4);
  EXPECT_TRUE(pattern_signal_changed(s));
  pattern_signal_free(s);
}

TEST(PatternSignal, InterpolationSteps) {
  struct {
    // The steps are 1024 divided by the count, rounded down, but at least 1: 1024 / 36 gives 28,
    // 1024 / 360 gives 2, and 3600 samples give 1 instead of 0. An empty signal also gives 1, so
    // the count must not be used as a divisor unchecked.
    int count, steps;
  } cases[] = {{0, 1}, {1, 1024}, {36, 28}, {360, 2}, {1000, 1}, {1024, 1}, {3600, 1}};
  for (auto c : cases) {
    pattern_signal_t* s = ramp(c.count);
    EXPECT_EQ(pattern_signal_interp(s), c.steps) << c.count << " samples";
    pattern_signal_free(s);
  }
}

TEST(PatternSignal, DisplayIndexWithRotationAndMirror) {
  // The stored index is rotate + index, or rotate - index when mirrored, brought into 0 to 7. For
  // rotate 2, mirrored, index 7: 2 - 7 = -5, and -5 + 8 = 3. With INT_MAX twice, each is 7 modulo
  // 8, and 14 wraps to 6.
  struct {
    int rotate;
    bool rev;
    int index;
    double expected;
  } cases[] = {
      {2, false, 0, 2},
      {2, false, 7, 1},
      {2, true, 0, 2},
      {2, true, 1, 1},
      {2, true, 7, 3},
      {0, false, -1, 7},
      {-3, false, 0, 5},
      {-3, true, 2, 3},
      {17, false, 0, 1},
      {0, true, 8, 0},
      // Extreme offsets, as a project file may hold them: no overflow.
      {INT_MAX, false, INT_MAX, 6},
      {INT_MIN, false, INT_MIN, 0},
      {INT_MIN, true, INT_MAX, 1},
  };
  pattern_signal_t* s = ramp(8);
  for (auto c : cases) {
    pattern_signal_set_rotate(s, c.rotate);
    pattern_signal_set_rev(s, c.rev);
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, c.index), c.expected)
        << "rotate " << c.rotate << " rev " << c.rev << " index " << c.index;
    // With fraction 0 the interpolated read must land on the same sample, the extreme offsets
    // included.
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample_interp(s, c.index, 0.0), c.expected);
  }
  // Raw reads wrap too, but ignore rotation and mirroring: the signal is still mirrored from the
  // last case, where display index -1 would give 1, not 7.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, -1), 7);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 10), 2);
  pattern_signal_free(s);
}

TEST(PatternSignal, AveragingWrapsAround) {
  pattern_signal_t* s = make({0, 10, 20, 30});
  // The width counts neighbours on each side, so 1 averages three samples. At index 0 the left
  // neighbour is the last sample, 30.
  pattern_signal_set_avg(s, 1);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 0), (30 + 0 + 10) / 3.0);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 3), (20 + 30 + 0) / 3.0);
  pattern_signal_set_avg(s, 2);  // window of five on four samples: index 0 counted twice
  // Offsets -2 and +2 both land on stored sample 2, so its 20 enters twice: 80 / 5 = 16.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 0), (20 + 30 + 0 + 10 + 20) / 5.0);
  // Averaging happens on reading and leaves the stored samples as they were.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 0), 0);
  pattern_signal_free(s);
}

TEST(PatternSignal, AveragingClamps) {
  struct {
    int set, stored;
    bool changed;
  } cases[] = {{15, 10, true}, {-2, 0, false}, {3, 3, true}, {10, 10, true}, {INT_MIN, 0, false}};
  for (auto c : cases) {
    pattern_signal_t* s = make({1, 2, 3});
    pattern_signal_set_avg(s, c.set);
    pattern_signal_unchanged(s);
    // The measured call starts from a stored 0 with the flag cleared. That is why -2 and INT_MIN,
    // clamped to 0, count as no change, while 15 moves the width to 10.
    pattern_signal_set_avg(s, 0);
    pattern_signal_unchanged(s);
    pattern_signal_set_avg(s, c.set);
    EXPECT_EQ(pattern_signal_get_avg(s), c.stored) << c.set;
    EXPECT_EQ(pattern_signal_changed(s), c.changed) << c.set;
    pattern_signal_free(s);
  }
}

// At fraction 0 every kind gives the smoothed sample; under Linear the values
// between lie on the straight line between the two display neighbours.
TEST(PatternSignal, InterpolationAgreesWithDisplaySamples) {
  struct {
    int interp, rotate, avg;
    bool rev;
  } cases[] = {
      {PATTERN_INTERP_LINEAR, 0, 0, false},   {PATTERN_INTERP_LINEAR, 5, 2, true},
      {PATTERN_INTERP_LINEAR, -40, 1, false}, {PATTERN_INTERP_LINEAR, 3, 0, true},
      {PATTERN_INTERP_AKIMA, 0, 0, false},    {PATTERN_INTERP_AKIMA, 5, 2, true},
      {PATTERN_INTERP_AKIMA, -40, 1, false},
  };
  for (auto c : cases) {
    pattern_signal_t* s = lobe();
    pattern_signal_set_interp(s, c.interp);
    pattern_signal_set_rotate(s, c.rotate);
    pattern_signal_set_avg(s, c.avg);
    pattern_signal_set_rev(s, c.rev);
    // The range covers one turn before and one after the 36 samples, so wrapping is checked on
    // both sides.
    for (int i = -36; i < 72; i++) {
      double a = pattern_signal_get_sample(s, i);
      ASSERT_NEAR(pattern_signal_get_sample_interp(s, i, 0.0), a, 1e-9)
          << "kind " << c.interp << " index " << i;
      // An Akima curve bends between samples, so the straight-line comparison below holds for
      // Linear alone.
      if (c.interp != PATTERN_INTERP_LINEAR) continue;
      // The neighbour is the next display index. In a mirrored signal that is the previous stored
      // sample, so the interpolation has to run backwards through the stored order.
      double b = pattern_signal_get_sample(s, i + 1);
      for (double f : {0.25, 0.5, 0.9}) {
        ASSERT_NEAR(pattern_signal_get_sample_interp(s, i, f), a + (b - a) * f, 1e-9)
            << "index " << i << " fraction " << f << " rev " << c.rev;
      }
    }
    EXPECT_EQ(pattern_signal_get_interp(s), c.interp);
    pattern_signal_free(s);
  }
}

TEST(PatternSignal, AkimaFallsBackToLinearBelowItsMinimum) {
  struct {
    int count;
    int kind_after;
  } cases[] = {{1, PATTERN_INTERP_LINEAR}, {3, PATTERN_INTERP_LINEAR}, {4, PATTERN_INTERP_AKIMA}};
  for (auto c : cases) {
    pattern_signal_t* s = ramp(c.count);
    pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
    pattern_signal_unchanged(s);
    EXPECT_EQ(pattern_signal_get_interp(s), PATTERN_INTERP_AKIMA);
    // The fallback happens on the first interpolated read, not in the setter: until then the
    // signal reports the kind that was asked for. With fewer than four samples the read switches
    // it to Linear, and since this is no edit by the user, the changed flag stays clear.
    pattern_signal_get_sample_interp(s, 0, 0.5);
    EXPECT_EQ(pattern_signal_get_interp(s), c.kind_after) << c.count << " samples";
    EXPECT_FALSE(pattern_signal_changed(s));
    pattern_signal_free(s);
  }
}

TEST(PatternSignal, ClampedAkimaStaysBetweenNeighbours) {
  // A lopsided lobe: plain Akima leaves the peak still rising and swings
  // above -10 between the -10 and -12 samples.
  pattern_signal_t* s = make({-20, -20, -19, -10, -12, -20, -20, -20, -20, -20});
  bool overshoots = false;
  pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
  for (int i = 0; i < 10; i++)
    for (int j = 1; j < 16; j++) {
      double v = pattern_signal_get_sample_interp(s, i, j / 16.0);
      double a = pattern_signal_get_sample(s, i), b = pattern_signal_get_sample(s, i + 1);
      if (v > std::max(a, b) + 1e-9 || v < std::min(a, b) - 1e-9) overshoots = true;
    }
  // If plain Akima stayed within its neighbours for these samples, the clamped checks below would
  // pass without any clamping, so this guards the test itself.
  ASSERT_TRUE(overshoots) << "fixture does not exercise the clamp";

  for (bool rev : {false, true}) {
    pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA_CLAMPED);
    pattern_signal_set_rev(s, rev);
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 16; j++) {
        double v = pattern_signal_get_sample_interp(s, i, j / 16.0);
        double a = pattern_signal_get_sample(s, i), b = pattern_signal_get_sample(s, i + 1);
        // No tolerance here, unlike in the overshoot search above: the clamped value must lie
        // within the two neighbours exactly, as rounding past them would already exceed the bound.
        EXPECT_LE(v, std::max(a, b)) << i << "+" << j << "/16 rev " << rev;
        EXPECT_GE(v, std::min(a, b)) << i << "+" << j << "/16 rev " << rev;
      }
  }
  // The pair of the Part: between -10 and -12 never above -10 or below -12.
  pattern_signal_set_rev(s, false);
  // Stored index 3 holds -10 and index 4 holds -12.
  for (int j = 0; j < 16; j++) {
    double v = pattern_signal_get_sample_interp(s, 3, j / 16.0);
    EXPECT_LE(v, -10.0);
    EXPECT_GE(v, -12.0);
  }
  pattern_signal_free(s);
}

TEST(PatternSignal, RotateToMainLobe) {
  // Of the equal maxima at 3 and 11 the first wins. The broad lobe gives 12 although its highest
  // sample is at 11, and the last case needs the beam to be followed across the end, from index 8
  // through 9 to 0 and 1.
  struct {
    const char* what;
    std::vector<double> samples;
    int rotate;
  } cases[] = {
      {"one strong sample", {-30, -30, -30, -30, -30, -5, -30, -30, -30, -30}, 5},
      {"two equal maxima", {-30, -30, -30, 0, -30, -30, -30, -30, -30, -30, -30, 0, -30}, 3},
      // Seven samples within 3 dB: the centre of the beam, not its highest sample.
      {"broad lobe",
       {-20, -20, -20, -20,  -20, -20,  -20,  -20, -20, -20,
        -2,  0,   -1,  -1.5, -2,  -2.5, -2.9, -20, -20, -20},
       12},
      {"lobe across index 0", {-1, -2.5, -20, -20, -20, -20, -20, -20, -2, 0}, 9},
  };
  for (const auto& c : cases) {
    pattern_signal_t* s = pattern_signal_new();
    for (double v : c.samples) pattern_signal_push(s, v);
    // The starting offset 77 differs from every expected result, so the first call must mark a
    // change. It also shows that the result is absolute and comes from the stored samples, not
    // from the current rotation or mirroring.
    pattern_signal_set_rotate(s, 77);
    pattern_signal_set_rev(s, true);
    pattern_signal_unchanged(s);
    pattern_signal_rotate_0(s);
    EXPECT_EQ(pattern_signal_get_rotate(s), c.rotate) << c.what;
    EXPECT_TRUE(pattern_signal_changed(s));
    // At display index 0 mirroring has no effect, since rotate - 0 equals rotate, so the read
    // gives the stored sample at the new offset.
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 0), c.samples[c.rotate]) << "read at 0 degrees";
    pattern_signal_unchanged(s);
    pattern_signal_rotate_0(s);  // already there
    EXPECT_FALSE(pattern_signal_changed(s)) << c.what;
    pattern_signal_free(s);
  }
  pattern_signal_t* empty = pattern_signal_new();
  // With no samples there is no lobe to find; the call must return with the rotation at 0 rather
  // than abort as the sample reads do.
  pattern_signal_rotate_0(empty);
  EXPECT_EQ(pattern_signal_get_rotate(empty), 0);
  pattern_signal_free(empty);
}

TEST(PatternSignal, RelativeRotation) {
  // Mirrored signals subtract the steps: 5 by -2 gives 7. Results that fit an int are stored
  // unreduced, as the -1 shows. INT_MAX + 1 does not fit and is a multiple of 8, so it becomes 0;
  // INT_MIN - 1 becomes 7. In the last case negating the steps would itself overflow, although the
  // result is 0.
  struct {
    int start;
    bool rev;
    int steps;
    int rotate;
    bool changed;
  } cases[] = {
      {0, false, 1, 1, true},
      {0, true, 1, -1, true},
      {5, false, -2, 3, true},
      {5, true, -2, 7, true},
      {4, false, 0, 4, false},
      // Beyond the range of int: an equivalent offset within one turn of 8.
      {INT_MAX, false, 1, 0, true},
      {INT_MIN, false, -1, 7, true},
      {INT_MIN, true, INT_MIN, 0, true},
  };
  for (auto c : cases) {
    pattern_signal_t* s = ramp(8);
    pattern_signal_set_rotate(s, c.start);
    pattern_signal_set_rev(s, c.rev);
    pattern_signal_unchanged(s);
    pattern_signal_rotate(s, c.steps);
    EXPECT_EQ(pattern_signal_get_rotate(s), c.rotate) << c.start << " by " << c.steps;
    EXPECT_EQ(pattern_signal_changed(s), c.changed);
    pattern_signal_free(s);
  }
  pattern_signal_t* s = ramp(8);
  pattern_signal_set_rotate(s, 3);
  pattern_signal_unchanged(s);
  pattern_signal_rotate_reset(s);
  EXPECT_EQ(pattern_signal_get_rotate(s), 0);
  EXPECT_TRUE(pattern_signal_changed(s));
  pattern_signal_unchanged(s);
  // The offset is already 0, so a second reset is no change.
  pattern_signal_rotate_reset(s);
  EXPECT_FALSE(pattern_signal_changed(s));
  pattern_signal_free(s);
}

TEST(PatternSignal, SetPeakMovesSamplesQuietly) {
  pattern_signal_t* s = make({-3, -1});
  pattern_signal_unchanged(s);
  // Moving the peak shifts the samples by one common amount, here 0 - (-1) = 1, so -3 becomes -2
  // and the shape is kept. The move does not count as an edit.
  pattern_signal_set_peak(s, 0);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 0), -2);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 1), 0);
  EXPECT_DOUBLE_EQ(pattern_signal_get_peak(s), 0);
  EXPECT_FALSE(pattern_signal_changed(s));
  pattern_signal_free(s);
}

TEST(PatternSignal, ChangedOnlyOnRealChanges) {
  pattern_signal_t* s = ramp(8);
  // The cases share one signal and run in order: "finished again" is unchanged only because the
  // case before it set the mark.
  struct {
    const char* what;
    void (*op)(pattern_signal_t*);
    bool changed;
  } cases[] = {
      {"rev same", [](pattern_signal_t* x) { pattern_signal_set_rev(x, false); }, false},
      {"rev", [](pattern_signal_t* x) { pattern_signal_set_rev(x, true); }, true},
      {"rotate same", [](pattern_signal_t* x) { pattern_signal_set_rotate(x, 0); }, false},
      {"rotate", [](pattern_signal_t* x) { pattern_signal_set_rotate(x, 9); }, true},
      {"interp same", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 0); }, false},
      {"interp", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 2); }, true},
      {"finished", [](pattern_signal_t* x) { pattern_signal_set_finished(x); }, true},
      {"finished again", [](pattern_signal_t* x) { pattern_signal_set_finished(x); }, false},
      {"push", [](pattern_signal_t* x) { pattern_signal_push(x, 1); }, true},
  };
  for (const auto& c : cases) {
    pattern_signal_unchanged(s);
    c.op(s);
    EXPECT_EQ(pattern_signal_changed(s), c.changed) << c.what;
  }
  EXPECT_TRUE(pattern_signal_get_finished(s)) << "pushing keeps a finished signal finished";
  pattern_signal_free(s);
}

TEST(PatternSignal, SplineCacheInvalidation) {
  pattern_signal_t* s = lobe();
  pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
  pattern_signal_get_sample_interp(s, 3, 0.5);
  // The spline and its accelerator are built by the first interpolated read. The test looks at the
  // struct fields directly, because a needless rebuild would not show in the values.
  gsl_spline* built = s->spline;
  ASSERT_NE(built, nullptr);
  ASSERT_NE(s->acc, nullptr);

  // Rotation and mirroring keep the spline because it runs over stored indices, and both Akima
  // kinds share one curve. Switching to or from Linear, a new averaging width and a new sample
  // change the curve itself, so the cache has to go. The order matters: each case starts from the
  // state the previous one left.
  struct {
    const char* what;
    void (*op)(pattern_signal_t*);
    bool kept;
  } cases[] = {
      {"Akima to Akima'", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 2); }, true},
      {"Akima' to Akima", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 1); }, true},
      {"rotation", [](pattern_signal_t* x) { pattern_signal_rotate(x, 5); }, true},
      {"mirroring", [](pattern_signal_t* x) { pattern_signal_set_rev(x, true); }, true},
      {"peak move", [](pattern_signal_t* x) { pattern_signal_set_peak(x, 0); }, true},
      {"same avg", [](pattern_signal_t* x) { pattern_signal_set_avg(x, 0); }, true},
      {"to Linear", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 0); }, false},
      {"to Akima", [](pattern_signal_t* x) { pattern_signal_set_interp(x, 1); }, false},
      {"avg", [](pattern_signal_t* x) { pattern_signal_set_avg(x, 2); }, false},
      {"push", [](pattern_signal_t* x) { pattern_signal_push(x, -3); }, false},
  };
  for (const auto& c : cases) {
    gsl_spline* before = s->spline;
    ASSERT_NE(before, nullptr) << c.what;
    c.op(s);
    if (c.kept) {
      EXPECT_EQ(s->spline, before) << c.what;
    } else {
      EXPECT_EQ(s->spline, nullptr) << c.what;
      // Spline and accelerator are dropped together, so the next read builds them as a pair.
      EXPECT_EQ(s->acc, nullptr) << c.what;
    }
    // Linear reads go through a spline as well: after "to Linear" this call must leave one behind,
    // or the assertion at the start of the next case would fail.
    pattern_signal_get_sample_interp(s, 3, 0.5);  // rebuild for the next case
  }
  pattern_signal_free(s);
}

TEST(PatternSignal, AveragedSplineUsesStoredIndices) {
  // The spline is built once on stored samples: rotating afterwards reads
  // the same values as a signal built with that rotation from the start.
  pattern_signal_t* a = lobe();
  pattern_signal_t* b = lobe();
  for (pattern_signal_t* s : {a, b}) {
    pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
    pattern_signal_set_avg(s, 2);
  }
  // This read builds the spline of a while rotation is 0 and mirroring is off; b builds its own
  // after both are set. Had the spline been built in display order, a would now return values for
  // the wrong angles.
  pattern_signal_get_sample_interp(a, 0, 0.3);
  pattern_signal_set_rotate(a, 7);
  pattern_signal_set_rev(a, true);
  pattern_signal_set_rotate(b, 7);
  pattern_signal_set_rev(b, true);
  for (int i = 0; i < 36; i++)
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample_interp(a, i, 0.3),
                     pattern_signal_get_sample_interp(b, i, 0.3));
  pattern_signal_free(a);
  pattern_signal_free(b);
}

TEST(PatternSignal, OddFractionsStayInsideTheSpline) {
  pattern_signal_t* s = lobe();
  pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
  pattern_signal_set_rev(s, true);
  // A fraction that is not finite has no place on the curve, so the read gives NaN instead of
  // passing it on to the spline.
  EXPECT_TRUE(std::isnan(pattern_signal_get_sample_interp(s, 4, NAN)));
  EXPECT_TRUE(std::isnan(pattern_signal_get_sample_interp(s, 4, INFINITY)));
  // Fractions of 1 and more carry over into the following indices: 4 + 1.0 is display sample 5,
  // and 35 + 1.25 = 36.25 is one full turn past 0.25.
  EXPECT_NEAR(pattern_signal_get_sample_interp(s, 4, 1.0), pattern_signal_get_sample(s, 5), 1e-9);
  EXPECT_NEAR(pattern_signal_get_sample_interp(s, 35, 1.25),
              pattern_signal_get_sample_interp(s, 0, 0.25), 1e-9);
  pattern_signal_free(s);
}

// A value that is no level is a gap: it keeps its place, leaves the peak, the averages of
// its neighbours and the curve away from it alone, and reads as NaN next to it.
TEST(PatternSignal, ValuesThatAreNoLevelAreGaps) {
  // Finite values count as gaps too once they lie beyond 1000 in either direction; 1000.001 sits
  // just outside the limit.
  for (double bad : std::initializer_list<double>{NAN, INFINITY, -INFINITY, 1e308, -1e308, 1000.001,
                                                  -1000.001}) {
    for (int kind : {PATTERN_INTERP_LINEAR, PATTERN_INTERP_AKIMA, PATTERN_INTERP_AKIMA_CLAMPED}) {
      pattern_signal_t* clean = lobe();
      pattern_signal_t* s = pattern_signal_new();
      // Both signals agree in 35 samples and differ at index 9 alone, so a difference between them
      // elsewhere comes from the gap. The peak lies at index 35 and is not affected.
      for (int i = 0; i < 36; i++) pattern_signal_push(s, i == 9 ? bad : clean->samples[i]);
      pattern_signal_set_interp(s, kind);
      pattern_signal_set_interp(clean, kind);
      ASSERT_EQ(pattern_signal_count(s), 36);
      EXPECT_TRUE(std::isnan(pattern_signal_get_sample_raw(s, 9))) << bad;
      EXPECT_EQ(pattern_signal_get_peak(s), pattern_signal_get_peak(clean)) << bad;
      // Halfway between 8 and 9 one neighbour is missing, so there is nothing to interpolate.
      // Exactly on 8 or 10 the sample exists and must come back unaltered.
      EXPECT_TRUE(std::isnan(pattern_signal_get_sample_interp(s, 8, 0.5))) << bad << " " << kind;
      EXPECT_TRUE(std::isnan(pattern_signal_get_sample_interp(s, 9, 0.0))) << bad << " " << kind;
      EXPECT_EQ(pattern_signal_get_sample_interp(s, 8, 0.0), clean->samples[8]);
      EXPECT_EQ(pattern_signal_get_sample_interp(s, 10, 0.0), clean->samples[10]);
      // Away from the gap the curve is what it would be without it.
      for (int i = 15; i < 36; i++)
        EXPECT_NEAR(pattern_signal_get_sample_interp(s, i, 0.5),
                    pattern_signal_get_sample_interp(clean, i, 0.5), 1e-9)
            << bad << " " << kind << " " << i;
      pattern_signal_free(s);
      pattern_signal_free(clean);
    }
  }
  // Neighbours average without the gap; the level limits themselves are levels.
  pattern_signal_t* s = make({1000, NAN, -1000, 4});
  // The window of index 0 holds 4, 1000 and the gap; the gap leaves both the sum and the divisor,
  // giving 1004 / 2 = 502. The gap at index 1 is not filled in from its neighbours.
  pattern_signal_set_avg(s, 1);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 0), (4 + 1000) / 2.0);
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(s, 2), (-1000 + 4) / 2.0);
  EXPECT_TRUE(std::isnan(pattern_signal_get_sample(s, 1)));
  EXPECT_EQ(pattern_signal_get_peak(s), 1000);
  pattern_signal_free(s);
}

// The reduced curve: every sample while buckets are as many as samples; else per bucket the
// first, lowest, highest and last smoothed value in stored order, and gaps as NaN points.
TEST(PatternSignal, ReductionKeepsTheExtremesOfEachBucket) {
  pattern_signal_t* s = make({5, 1, 9, 3, 4, 8, 2, 6});
  auto all = pattern_signal_reduce(s, 8);
  ASSERT_EQ(all.size(), 8u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(all[i].index, i);

  struct {
    int buckets;
    std::vector<int> indices;
  } cases[] = {
      {2, {0, 1, 2, 3, 4, 5, 6, 7}},  // 5 1 9 3 | 4 8 2 6: each bucket keeps all four
      {1, {0, 1, 2, 7}},              // first, lowest, highest, last
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    // Points come out in stored order, not by role: in the second bucket, 4 8 2 6, the highest at
    // index 5 comes before the lowest at index 6. A sample that fills two roles appears once.
    for (const auto& q : pattern_signal_reduce(s, c.buckets)) got.push_back(q.index);
    EXPECT_EQ(got, c.indices) << c.buckets;
  }
  pattern_signal_free(s);

  // Averaged values as the display reads them, gaps breaking the runs.
  s = pattern_signal_new();
  // A thousand samples in 100 buckets forces a real reduction, with a single gap in the middle.
  for (int i = 0; i < 1000; i++) pattern_signal_push(s, i == 500 ? NAN : std::sin(i * 0.05) * 20);
  pattern_signal_set_avg(s, 3);
  int gaps = 0;
  for (const auto& q : pattern_signal_reduce(s, 100)) {
    if (std::isnan(q.value)) {
      gaps++;
      continue;
    }
    // Rotation and mirroring are off, so the stored index of a point is also its display index and
    // the two values can be compared directly.
    EXPECT_NEAR(q.value, pattern_signal_get_sample(s, q.index), 1e-9) << q.index;
  }
  // Averaging over three neighbours on each side must not widen the gap: the samples around it
  // still have values.
  EXPECT_EQ(gaps, 1);
  // At most four points per bucket plus one for the gap.
  EXPECT_LE(pattern_signal_reduce(s, 100).size(), 4u * 100 + 1);
  pattern_signal_free(s);
}

using PatternSignalDeathTest = ::testing::Test;

TEST(PatternSignalDeathTest, ProgrammingErrorsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(pattern_signal_push(nullptr, 1.0), "s != NULL");
  EXPECT_DEATH(pattern_signal_count(nullptr), "s != NULL");
  EXPECT_DEATH(pattern_signal_rotate_0(nullptr), "s != NULL");
  pattern_signal_t* s = pattern_signal_new();
  // Sample reads require at least one sample, so callers have to check pattern_signal_count first;
  // the peak and step queries accept an empty signal.
  EXPECT_DEATH(pattern_signal_get_sample(s, 0), "s->count != 0");
  EXPECT_DEATH(pattern_signal_get_sample_interp(s, 0, 0.0), "s->count != 0");
  // PATTERN_INTERP_N is the exclusive upper bound of the kinds and is itself rejected.
  EXPECT_DEATH(pattern_signal_set_interp(s, PATTERN_INTERP_N), "interp < PATTERN_INTERP_N");
  pattern_signal_free(s);
}

}  // namespace
