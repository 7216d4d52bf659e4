// Appending a whole vector of samples ends as pushing them one by one does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pattern-signal.h"

namespace {

// Pushes the same values into two signals, one by one into the first and as a whole vector into
// the second, and then compares count, samples, gaps, peak and changed state. Both first take the
// same earlier samples and then pass through pattern_signal_unchanged, so the changed state
// compared at the end comes from the values under test. Doubles are compared by their bytes, so
// 0.0 and -0.0 differ, while two NaNs match whatever their bits.
bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(PatternSignalPushAll, EndsAsPushingEachValue) {
  const double big = PATTERN_SIGNAL_MAX_LEVEL;
  struct {
    const char* what;
    std::vector<double> before, values;
  } cases[] = {
      {"levels into an empty signal", {}, {-3, -40.5, 2, -0.0}},
      {"no levels at all", {}, {NAN, INFINITY, -INFINITY, big * 2}},
      {"gaps first, then the peak", {}, {NAN, -big * 2, -10, -5, NAN, -7}},
      {"the range's ends", {}, {-big, big, std::nextafter(big, INFINITY)}},
      {"after samples with a higher peak", {5, NAN}, {1, NAN, 2}},
      {"after gaps only", {NAN}, {-60, -20}},
      {"nothing", {1, 2}, {}},
  };
  for (const auto& c : cases) {
    pattern_signal_t* one = pattern_signal_new();
    pattern_signal_t* all = pattern_signal_new();
    for (double v : c.before) {
      pattern_signal_push(one, v);
      pattern_signal_push(all, v);
    }
    pattern_signal_unchanged(one);
    pattern_signal_unchanged(all);
    for (double v : c.values) pattern_signal_push(one, v);
    pattern_signal_push_all(all, std::vector<double>(c.values));

    ASSERT_EQ(pattern_signal_count(all), pattern_signal_count(one)) << c.what;
    // The loop below indexes both vectors up to the length of one, so a difference in size has to
    // end the test here.
    ASSERT_EQ(all->samples.size(), one->samples.size()) << c.what;
    for (size_t i = 0; i < one->samples.size(); i++)
      EXPECT_TRUE(same(all->samples[i], one->samples[i])) << c.what << " at " << i;
    EXPECT_EQ(all->gaps, one->gaps) << c.what;
    EXPECT_TRUE(same(pattern_signal_get_peak(all), pattern_signal_get_peak(one))) << c.what;
    EXPECT_EQ(pattern_signal_changed(all), pattern_signal_changed(one)) << c.what;
    pattern_signal_free(one);
    pattern_signal_free(all);
  }
}

}  // namespace
