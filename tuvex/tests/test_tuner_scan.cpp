// The scan payload parser, copy and free.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tuner-scan.h"

namespace {

// A comparable copy of a scan point. Levels are compared exactly, so the expected ones are written
// as float literals.
struct point_t {
  int32_t freq;
  float level;
  bool operator==(const point_t& o) const { return freq == o.freq && level == o.level; }
};

// When parsed is false the parser must return null, and points, min and max are not looked at.
struct scan_case_t {
  const char* name;
  const char* text;
  bool parsed;
  std::vector<point_t> points;
  int32_t min, max;
};

// The range is the lowest level rounded down and the highest rounded up: 20.4 and 35.6 give 20 and
// 36, and -3.5 alone gives -4 and -3. An entry counts only once its comma has come, so without the
// last comma 87600 is lost and the maximum falls to 21. 1e39 is infinite as a float and is
// skipped, while 3e38 is kept and only the range is limited to what an int holds.
const scan_case_t scan_cases[] = {
    {"two_points", "87500=20.4,87600=35.6,", true, {{87500, 20.4f}, {87600, 35.6f}}, 20, 36},
    {"last_entry_needs_a_comma", "87500=20.4,87600=35.6", true, {{87500, 20.4f}}, 20, 21},
    {"empty_piece_skipped",
     "87500=20.4,,87600=35.6,",
     true,
     {{87500, 20.4f}, {87600, 35.6f}},
     20,
     36},
    {"only_commas", ",,,", false, {}, 0, 0},
    {"no_comma", "87500=20.4", false, {}, 0, 0},
    {"empty", "", false, {}, 0, 0},
    {"negative_level", "87500=-3.5,", true, {{87500, -3.5f}}, -4, -3},
    {"whole_level", "87500=7,", true, {{87500, 7.0f}}, 7, 7},
    {"not_numbers_read_as_zero", "abc=xyz,", true, {{0, 0.0f}}, 0, 0},
    {"equals_belongs_to_its_piece", "87500,=5,", true, {{0, 5.0f}}, 5, 5},
    {"nan_and_inf_skipped", "1=nan,2=inf,3=-inf,4=1e39,5=1,", true, {{5, 1.0f}}, 1, 1},
    {"huge_levels_stay_in_int",
     "1=3e38,2=-3e38,",
     true,
     {{1, 3e38f}, {2, -3e38f}},
     INT32_MIN,
     INT32_MAX},
    {"huge_frequency_stays_in_int",
     "99999999999=1,-99999999999=2,",
     true,
     {{INT32_MAX, 1.0f}, {INT32_MIN, 2.0f}},
     1,
     2},
};

class TunerScanParse : public testing::TestWithParam<scan_case_t> {};

TEST_P(TunerScanParse, Points) {
  const scan_case_t& c = GetParam();
  tuner_scan_t* scan = tuner_scan_parse(c.text);
  ASSERT_EQ(scan != nullptr, c.parsed);
  // A null result has been matched with the expectation by now, and there is nothing to read or
  // free.
  if (!scan) return;
  std::vector<point_t> points;
  points.reserve(scan->count);
  for (int i = 0; i < scan->count; i++)
    points.push_back({scan->points[i].freq, scan->points[i].level});
  EXPECT_EQ(points, c.points);
  EXPECT_EQ(scan->min, c.min);
  EXPECT_EQ(scan->max, c.max);
  tuner_scan_free(scan);
}

INSTANTIATE_TEST_SUITE_P(Payloads, TunerScanParse, testing::ValuesIn(scan_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TunerScan, NullText) { EXPECT_EQ(tuner_scan_parse(nullptr), nullptr); }

// The copy needs a points array of its own: a change to the original must not reach it, and each
// of the two is freed separately.
TEST(TunerScan, CopyIsIndependent) {
  tuner_scan_t* scan = tuner_scan_parse("87500=20.4,87600=35.6,");
  ASSERT_NE(scan, nullptr);
  tuner_scan_t* copy = tuner_scan_copy(scan);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->points, scan->points);
  EXPECT_EQ(copy->count, 2);
  EXPECT_EQ(copy->min, 20);
  EXPECT_EQ(copy->max, 36);
  scan->points[0].freq = 1;
  EXPECT_EQ(copy->points[0].freq, 87500);
  EXPECT_EQ(copy->points[1].level, 35.6f);
  tuner_scan_free(scan);
  tuner_scan_free(copy);
  tuner_scan_free(nullptr);
  EXPECT_EQ(tuner_scan_copy(nullptr), nullptr);
}

}  // namespace
