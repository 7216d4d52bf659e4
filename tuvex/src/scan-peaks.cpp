/*
 * Turns the points of a scan into a list of station frequencies without changing the points.
 * scan_peaks takes the noise floor from scan_peaks_floor, collects the local maxima that rise far
 * enough above it, and then thins them out from the strongest down with the distance from
 * scan_peaks_spacing.
 */
#include "scan-peaks.h"

#include <algorithm>
#include <cstdlib>

#include "tuner-scan.h"

int scan_peaks_spacing(int freq) { return freq >= 30000 ? 100 : 9; }

float scan_peaks_floor(const tuner_scan_point_t* points, int count) {
  if (count <= 0) return 0;
  std::vector<float> levels(count);
  for (int i = 0; i < count; i++) levels[i] = points[i].level;
  // Ten points give index 2, the third lowest level; fewer than five give index 0, the lowest.
  // nth_element puts that one value in place without a full sort.
  auto at = levels.begin() + count / 5;
  std::nth_element(levels.begin(), at, levels.end());
  return *at;
}

std::vector<int> scan_peaks(const tuner_scan_point_t* points, int count, double threshold) {
  std::vector<int> found;
  if (!points || count < 1) return found;
  const double floor = scan_peaks_floor(points, count);

  // Candidates: runs of equal level with lower (or no) neighbours.
  std::vector<int> candidates;
  for (int i = 0; i < count;) {
    int j = i;
    while (j + 1 < count && points[j + 1].level == points[i].level) j++;
    const float v = points[i].level;
    const bool left = i == 0 || points[i - 1].level < v;
    const bool right = j == count - 1 || points[j + 1].level < v;
    // The middle is rounded down: a flat top over points 4 to 7 is reported at point 5.
    if (left && right && v >= floor + threshold) candidates.push_back((i + j) / 2);
    i = j + 1;
  }

  // The strongest first, each keeping weaker ones too close to it away.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [points](int a, int b) { return points[a].level > points[b].level; });
  for (int c : candidates) {
    const int freq = points[c].freq;
    const int spacing = scan_peaks_spacing(freq);
    bool clear = true;
    // With 98000 kept and a spacing of 100, 98050 is dropped while 98100, exactly the spacing
    // away, stays.
    for (int f : found)
      if (std::abs(f - freq) < spacing) clear = false;
    if (clear) found.push_back(freq);
  }
  std::sort(found.begin(), found.end());
  return found;
}
