// Peaks of scans shaped like a receiver's: a noise floor that wanders by a
// few dB, stations with skirts into their neighbours, flat tops and bumps.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scan-peaks.h"
#include "tuner-scan.h"

namespace {

struct station {
  int freq;
  float level;  // dBf at the centre
};

// A scan from start to end: noise around floor (a fixed ripple of up to
// +-2 dB), and each station falling off by slope dB per kHz of detuning.
std::vector<tuner_scan_point_t> band(int start, int end, int step, float floor,
                                     const std::vector<station>& stations, float slope) {
  std::vector<tuner_scan_point_t> points;
  for (int f = start, i = 0; f <= end; f += step, i++) {
    double power = std::pow(10.0, (floor + 2 * std::sin(i * 2.3) * std::cos(i * 0.7)) / 10);
    for (const station& s : stations) {
      const double level = s.level - slope * std::abs(f - s.freq);
      power += std::pow(10.0, level / 10);
    }
    points.push_back({f, (float)(10 * std::log10(power))});
  }
  return points;
}

std::vector<int> peaks(const std::vector<tuner_scan_point_t>& p, double threshold) {
  return scan_peaks(p.data(), (int)p.size(), threshold);
}

TEST(ScanPeaks, FindsTheStationsOfABand) {
  const struct {
    const char* name;
    std::vector<tuner_scan_point_t> scan;
    double threshold;
    std::vector<int> want;
  } cases[] = {
      // CCIR at 100 kHz: a station on the first point, a strong one with a
      // weaker neighbour 200 kHz up that stands out of its skirt, one just
      // under and one just over the threshold.
      {"FM 100 kHz",
       band(87500, 108000, 100, 8,
            {{87500, 62},
             {89700, 45},
             {93400, 70},
             {93600, 50},
             {97000, 16},
             {97500, 20},
             {101100, 55},
             {104200, 48},
             {107900, 22}},
            0.25f),
       10,
       {87500, 89700, 93400, 93600, 97500, 101100, 104200, 107900}},
      // At 50 kHz steps a strong station's skirt is wide: its shoulders are
      // no peaks, and a bump 50 kHz off it is too close to count.
      {"FM 50 kHz",
       band(94000, 96000, 50, 8, {{95000, 60}, {95050, 58.5f}, {95500, 30}}, 0.2f),
       10,
       {95000, 95500}},
      // Medium wave at 9 kHz: channels two apart are both stations, 9 kHz
      // is close enough.
      {"MW 9 kHz",
       band(522, 1602, 9, 15, {{531, 40}, {549, 38}, {999, 65}, {1215, 30}}, 1.5f),
       10,
       {531, 549, 999, 1215}},
      // At 1 kHz the station's own side bands make bumps within 9 kHz.
      {"MW 1 kHz", band(990, 1010, 1, 15, {{999, 65}, {1003, 55}}, 4), 10, {999}},
      {"noise only", band(87500, 108000, 100, 8, {}, 0.25f), 10, {}},
      {"higher threshold",
       band(87500, 108000, 100, 8, {{93400, 70}, {93600, 38}}, 0.25f),
       35,
       {93400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(peaks(c.scan, c.threshold), c.want);
  }
}

TEST(ScanPeaks, OfTwoPeaksTooCloseTheStrongerStays) {
  const std::vector<tuner_scan_point_t> fm = {{94950, 5},  {94975, 5},  {95000, 50}, {95025, 30},
                                              {95050, 55}, {95075, 30}, {95100, 5},  {95125, 5},
                                              {95150, 40}, {95175, 5},  {95200, 5},  {95225, 5}};
  EXPECT_EQ(peaks(fm, 10), (std::vector<int>{95050, 95150}));
  const std::vector<tuner_scan_point_t> mw = {{990, 15}, {991, 15},  {993, 60},  {995, 30},
                                              {998, 50}, {1000, 20}, {1002, 40}, {1005, 15}};
  EXPECT_EQ(peaks(mw, 10), (std::vector<int>{993, 1002}));
}

TEST(ScanPeaks, AFlatTopCountsOnceAtItsMiddle) {
  const std::vector<tuner_scan_point_t> p = {{87500, 5}, {87600, 40}, {87700, 40}, {87800, 40},
                                             {87900, 5}, {88000, 5},  {88100, 5}};
  EXPECT_EQ(peaks(p, 10), std::vector<int>{87700});
}

TEST(ScanPeaks, DegenerateScans) {
  const std::vector<tuner_scan_point_t> one = {{87500, 40}};
  const std::vector<tuner_scan_point_t> flat(50, tuner_scan_point_t{90000, 30});
  EXPECT_TRUE(scan_peaks(nullptr, 0, 10).empty());
  EXPECT_TRUE(peaks(one, 10).empty());  // nothing stands above its own floor
  EXPECT_TRUE(peaks(flat, 10).empty());
}

}  // namespace
