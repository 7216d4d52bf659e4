/*
 * Checks the lookups between list positions, filter numbers and bandwidths, in both directions.
 * Positions run from 0 to 29, and the last one is the automatic filter, whose number is -1.
 * Bandwidths depend on the global tuner.mode, so the tests set it before each group of lookups and
 * the fixture puts the old value back.
 */
#include <gtest/gtest.h>

#include "tuner-filters.h"
#include "tuner.h"

namespace {

class TunerFilters : public ::testing::Test {
 protected:
  void SetUp() override { saved_mode = tuner.mode; }
  void TearDown() override { tuner.mode = saved_mode; }
  int saved_mode = 0;
};

// The value -1 has two meanings here: it is the filter number at position 29, and it is also the
// answer for a position or number that is not in the table.
TEST_F(TunerFilters, IndexAndFilterNumberLookups) {
  EXPECT_EQ(30, tuner_filter_count());
  struct {
    int index, filter;
  } cases[] = {{0, 15}, {12, 3}, {13, 29}, {15, 28}, {17, 26}, {18, 0}, {28, 31}, {29, -1}};
  for (auto c : cases) {
    EXPECT_EQ(c.filter, tuner_filter_from_index(c.index)) << c.index;
    EXPECT_EQ(c.index, tuner_filter_index(c.filter)) << c.filter;
  }
  for (int outside : {-1, 30, 1000}) EXPECT_EQ(-1, tuner_filter_from_index(outside)) << outside;
  for (int unknown : {25, 27, 30, -2}) EXPECT_EQ(-1, tuner_filter_index(unknown)) << unknown;
}

TEST_F(TunerFilters, BandwidthsByMode) {
  struct {
    int mode, filter, bw;
  } cases[] = {
      {0, 15, 309000}, {1, 15, 38600}, {0, 29, 95000}, {1, 31, 1100}, {0, -1, -1}, {1, -1, 0},
      {0, 25, 0},      {1, 25, 0},     {2, 15, 0},     {-1, 15, 0},  // no table row for an unknown
                                                                     // mode
  };
  for (auto c : cases) {
    tuner.mode = c.mode;
    EXPECT_EQ(c.bw, tuner_filter_bw(c.filter)) << "mode " << c.mode << " filter " << c.filter;
  }
  tuner.mode = 0;
  EXPECT_EQ(55000, tuner_filter_bw_from_index(18));
  EXPECT_EQ(0, tuner_filter_bw_from_index(30));
  EXPECT_EQ(0, tuner_filter_bw_from_index(-1));
  tuner.mode = 1;
  EXPECT_EQ(6900, tuner_filter_bw_from_index(18));
}

// The nearest entry wins: 100000 is 5000 from 95000 but 8000 from 108000, so position 13. Only a
// negative width selects the automatic filter; 0 counts as a width and gives the narrowest one.
TEST_F(TunerFilters, NearestBandwidth) {
  struct {
    int mode, bw, index;
  } cases[] = {
      {0, 100000, 13},                   // 95000 is nearer than 108000
      {0, 92500, 13},                    // a tie goes to the wider filter
      {0, 1, 28},                        // narrowest real filter, never the automatic one
      {0, -5, 29},                       // negative: automatic
      {0, 0, 28},      {0, 1000000, 0},  // wider than the table
      {0, 309000, 0},  {1, 11550, 13},   // AM: between 11800 and 11300, a tie again
      {1, 10000, 15},  {1, -1, 29},
  };
  for (auto c : cases) {
    tuner.mode = c.mode;
    EXPECT_EQ(c.index, tuner_filter_index_from_bw(c.bw)) << "mode " << c.mode << " bw " << c.bw;
  }
}

TEST_F(TunerFilters, TableRunsFromWidestToNarrowest) {
  for (int mode : {0, 1}) {
    tuner.mode = mode;
    // Stops at position 28, since the automatic entry at 29 has no real width to compare.
    for (int i = 1; i < tuner_filter_count() - 1; i++)
      EXPECT_LT(tuner_filter_bw_from_index(i), tuner_filter_bw_from_index(i - 1)) << i;
  }
}

}  // namespace
