/*
 * Translates between list positions, the tuner's filter numbers and bandwidths through parallel
 * tables that share one index. Bandwidth lookups take their row from tuner.mode at the time of the
 * call, so one filter gives another width after a mode change. Searches by number or by bandwidth
 * both end in an index.
 */
#include "tuner-filters.h"

#include <array>
#include <cstdlib>

#include "tuner.h"

namespace {

constexpr int FILTER_COUNT = 30;

// Widest first; the numbers are the tuner's own and not in order.
constexpr std::array<int, FILTER_COUNT> filters = {15, 14, 13, 12, 11, 10, 9,  8,  7,  6,
                                                   5,  4,  3,  29, 2,  28, 1,  26, 0,  24,
                                                   23, 22, 21, 20, 19, 18, 17, 16, 31, -1};

// Row 0 FM, row 1 AM, in Hz.
constexpr std::array<std::array<int, FILTER_COUNT>, 2> filters_bw = {{
    {309000, 298000, 281000, 263000, 246000, 229000, 211000, 194000, 177000, 159000,
     142000, 125000, 108000, 95000,  90000,  83000,  73000,  63000,  55000,  48000,
     42000,  36000,  32000,  27000,  24000,  20000,  17000,  15000,  9000,   -1},
    {38600, 37300, 35100, 32900, 30800, 28600, 26400, 24300, 22100, 19900,
     17800, 15600, 13500, 11800, 11300, 10400, 9100,  7900,  6900,  6000,
     5200,  4600,  3900,  3400,  2900,  2500,  2200,  1900,  1100,  0},
}};

// The cast makes a negative mode huge, so one comparison guards both ends of the row index.
bool mode_known() { return static_cast<unsigned>(tuner.mode) < filters_bw.size(); }

}  // namespace

int tuner_filter_count() { return FILTER_COUNT; }

int tuner_filter_from_index(int index) {
  // -1 is also the automatic filter's number, at index 29.
  if (static_cast<unsigned>(index) >= filters.size()) return -1;
  return filters[index];
}

int tuner_filter_index(int filter) {
  for (int i = 0; i < FILTER_COUNT; i++)
    if (filters[i] == filter) return i;
  return -1;
}

int tuner_filter_bw(int filter) { return tuner_filter_bw_from_index(tuner_filter_index(filter)); }

int tuner_filter_bw_from_index(int index) {
  if (static_cast<unsigned>(index) >= filters.size() || !mode_known()) return 0;
  return filters_bw[tuner.mode][index];
}

int tuner_filter_index_from_bw(int bw) {
  if (bw < 0) return FILTER_COUNT - 1;
  int best = 0;
  int best_distance = -1;
  // The automatic entry stays out: its -1 in FM or 0 in AM would win for a bw of 0.
  for (int i = 0; i < FILTER_COUNT - 1; i++) {
    int distance = std::abs(tuner_filter_bw_from_index(i) - bw);
    // Strictly less keeps the earlier entry on a tie: 45000 in FM is 3000 from both 48000 and
    // 42000 and gives index 19.
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}
