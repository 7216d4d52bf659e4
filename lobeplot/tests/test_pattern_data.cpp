/*
 * Tests the values a pattern record stores and the changed mark that its setters raise and
 * pattern_data_unchanged clears. The fixture gives each test a new, empty record around an empty
 * signal and frees it afterwards. Where a mark from an earlier step could hide a missing one, the
 * tests clear it before the next set.
 */
#include <gtest/gtest.h>

#include <climits>

#include "pattern-data.h"

namespace {

struct PatternData : ::testing::Test {
  pattern_data_t* data = nullptr;
  void SetUp() override { data = pattern_data_new(pattern_signal_new()); }
  void TearDown() override { pattern_data_free(data); }
};

TEST_F(PatternData, NewRecordIsEmpty) {
  EXPECT_STREQ(pattern_data_get_name(data), "");
  EXPECT_EQ(data->name, nullptr);
  EXPECT_EQ(pattern_data_get_freq(data), 0);
  const GdkRGBA* c = pattern_data_get_color(data);
  EXPECT_EQ(c, &data->color);
  EXPECT_EQ(c->red + c->green + c->blue + c->alpha, 0.0);
  EXPECT_FALSE(pattern_data_get_hide(data));
  EXPECT_FALSE(pattern_data_get_fill(data));
  EXPECT_FALSE(pattern_data_changed(data));
  EXPECT_NE(pattern_data_get_signal(data), nullptr);
}

// A null name reads back as "" yet is kept distinct from it: the last step, from "" to null,
// counts as a change although both read the same.
TEST_F(PatternData, NameChangesOnlyWhenDifferent) {
  struct {
    const char* set;
    const char* read;
    bool changed;
  } steps[] = {{nullptr, "", false}, {"A", "A", true}, {"A", "A", false},
               {"", "", true},       {"", "", false},  {nullptr, "", true}};
  for (auto st : steps) {
    pattern_data_unchanged(data);
    pattern_data_set_name(data, st.set);
    EXPECT_STREQ(pattern_data_get_name(data), st.read);
    EXPECT_EQ(pattern_data_changed(data), st.changed) << (st.set ? st.set : "(none)");
  }
  char buffer[] = "copied";
  pattern_data_set_name(data, buffer);
  // Overwriting the caller's buffer must not reach the stored name.
  buffer[0] = 'X';
  EXPECT_STREQ(pattern_data_get_name(data), "copied");
}

// Values are limited to 0..99999999 and compared after limiting: -5 is stored as 0, so setting -5
// again is no change.
TEST_F(PatternData, FrequencyClamps) {
  struct {
    int set, stored;
  } cases[] = {{-5, 0}, {123456789, 99999999}, {94100, 94100}, {INT_MIN, 0}, {99999999, 99999999}};
  for (auto c : cases) {
    // Starting from 1, which no case stores, makes the first set a real change even where the
    // result is 0.
    pattern_data_set_freq(data, 1);
    pattern_data_unchanged(data);
    pattern_data_set_freq(data, c.set);
    EXPECT_EQ(pattern_data_get_freq(data), c.stored) << c.set;
    EXPECT_TRUE(pattern_data_changed(data));
    pattern_data_unchanged(data);
    pattern_data_set_freq(data, c.set);
    EXPECT_FALSE(pattern_data_changed(data)) << c.set;
  }
}

TEST_F(PatternData, ColourIsCopiedAndCompared) {
  GdkRGBA c = {1.0, 0.5, 0.0, 1.0};
  pattern_data_set_color(data, &c);
  EXPECT_TRUE(pattern_data_changed(data));
  c.red = 0.0;  // the record holds its own copy
  EXPECT_EQ(pattern_data_get_color(data)->red, 1.0);
  pattern_data_unchanged(data);
  GdkRGBA same = {1.0, 0.5, 0.0, 1.0};
  pattern_data_set_color(data, &same);
  EXPECT_FALSE(pattern_data_changed(data));
  // A difference in alpha alone is enough to count as a change.
  same.alpha = 0.5;
  pattern_data_set_color(data, &same);
  EXPECT_TRUE(pattern_data_changed(data));
}

TEST_F(PatternData, FlagsAndTheSignalFlag) {
  struct {
    void (*set)(pattern_data_t*, bool);
    bool (*get)(const pattern_data_t*);
  } flags[] = {{pattern_data_set_hide, pattern_data_get_hide},
               {pattern_data_set_fill, pattern_data_get_fill}};
  for (auto f : flags) {
    // Both flags start out false, so setting false must leave the mark clear.
    f.set(data, false);
    EXPECT_FALSE(pattern_data_changed(data));
    f.set(data, true);
    EXPECT_TRUE(f.get(data));
    EXPECT_TRUE(pattern_data_changed(data));
    pattern_data_unchanged(data);
  }
  pattern_signal_push(pattern_data_get_signal(data), -3);
  EXPECT_TRUE(pattern_data_changed(data)) << "a signal change counts";
  // Clearing the record's mark must also clear the signal's own, or the record would go on
  // reporting the pushed sample as a change.
  pattern_data_unchanged(data);
  EXPECT_FALSE(pattern_signal_changed(pattern_data_get_signal(data)));
}

TEST(PatternDataDeathTest, NullRecordAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(pattern_data_new(nullptr), "s != NULL");
  EXPECT_DEATH(pattern_data_get_name(nullptr), "data != NULL");
  EXPECT_DEATH(pattern_data_set_freq(nullptr, 1), "data != NULL");
  // Unlike the calls above, freeing null is allowed and runs in the test process itself.
  pattern_data_free(nullptr);
}

}  // namespace
