#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-signal.h"
#include "ui.h"

namespace {

class UiSignal : public UiTest {
 protected:
  void TearDown() override {
    conf.signal.unit = 0;
    conf.signal.offset = 0;
    tuner.mode = 0;
    UiTest::TearDown();
  }
};

TEST_F(UiSignal, LevelInTheDisplayedUnit) {
  struct {
    int mode, unit;
    double offset;
    float raw, level;
    const char* unit_text;
  } cases[] = {
      {0, 0, 0, 40, 40, "dBf"},          {0, 1, 0, 40, -80, "dBm"},
      {0, 2, 0, 40, 28.75f, "dBµV"},     {0, 0, 2.5, 40, 42.5f, "dBf"},
      {0, 1, -1, 40, -81, "dBm"},        {0, 2, 1.25, 10, 0, "dBµV"},
      {0, 7, 1, 40, 41, "dBf"},          // an unknown unit counts as dBf
      {1, 1, 5, 40, 40, ""},             // AM: raw, no unit, no offset
      {1, 2, 0, 25.5f, 25.5f, ""},
  };
  for (auto c : cases) {
    tuner.mode = c.mode;
    conf.signal.unit = c.unit;
    conf.signal.offset = c.offset;
    EXPECT_FLOAT_EQ(c.level, signal_level(c.raw)) << c.mode << "/" << c.unit << "/" << c.offset;
    EXPECT_STREQ(c.unit_text, signal_unit());
  }
}

TEST_F(UiSignal, TooltipShowsTheAverage) {
  EXPECT_EQ(nullptr, signal_tooltip_text()) << "no samples, no tooltip";
  ui_test_feed({"T87500", "Ss40", "Ss41", "Ss45"});
  char* text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>42.0 dBf</b> (3 samples)", text);
  g_free(text);
  conf.signal.unit = 1;
  text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>-78.0 dBm</b> (3 samples)", text);
  g_free(text);
  ui_test_feed("M1");  // a mode change clears the statistics
  ui_test_feed({"Ss30", "Ss31"});
  text = signal_tooltip_text();
  EXPECT_STREQ("average signal: <b>30.5</b> (2 samples)", text) << "AM: no unit, no space";
  g_free(text);
  ui_test_feed("M0");
}

TEST_F(UiSignal, RingKeepsTheReportsInOrder) {
  ui_test_feed("T87500");
  ASSERT_GT(s.len, 0);
  EXPECT_TRUE(std::isnan(s.buffer[s.pos].value)) << "a new frequency starts an empty graph";
  ui_test_feed({"Ss40", "Ss41"});
  ui_test_feed("P1234");
  ui_test_feed("Ss42");
  const signal_sample& newest = s.buffer[s.pos];
  EXPECT_FLOAT_EQ(42, newest.value);
  EXPECT_EQ(2, newest.rds) << "the RDS countdown of that report";
  EXPECT_EQ(87500, newest.freq);
  const signal_sample& older = s.buffer[(s.pos + s.len - 1) % s.len];
  EXPECT_FLOAT_EQ(41, older.value);

  // A right click on the graph empties it.
  ui_test_press(ui.graph, 3);
  EXPECT_EQ(0, s.pos);
  for (int i = 0; i < s.len; i++) ASSERT_TRUE(std::isnan(s.buffer[i].value)) << i;
}

}  // namespace
