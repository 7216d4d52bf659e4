/*
 * Pins down the exact text returned by pattern_misc_format_frequency and pattern_misc_info_all.
 * The read-out tests share a fixture that gives each test a fresh pattern_t; add() fills it,
 * setters on p choose the display flags, and take() copies the returned markup and releases its
 * buffer. Expected strings therefore depend on the samples and on flags set earlier in the same
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "pattern-misc.h"

namespace {

// The caller owns the returned text and must release it with g_free; copying it first lets a call
// sit directly inside EXPECT_EQ without leaking.
std::string take(char* s) {
  std::string out = s;
  g_free(s);
  return out;
}

// The unit changes at 1000 and 1000000 kHz. Trailing zeros go, but one decimal stays: 1000 gives
// 1.0 MHz, 2450000 gives 2.45 GHz, and 1234567 needs all six.
TEST(PatternMisc, FrequencyText) {
  struct {
    int khz;
    const char* text;
  } cases[] = {{0, "0 kHz"},
               {999, "999 kHz"},
               {1000, "1.0 MHz"},
               {87500, "87.5 MHz"},
               {100000, "100.0 MHz"},
               {107900, "107.9 MHz"},
               {999999, "999.999 MHz"},
               {1000000, "1.0 GHz"},
               {1234567, "1.234567 GHz"},
               {99999999, "99.999999 GHz"},
               {-7, "-7 kHz"},
               {2450000, "2.45 GHz"}};
  for (auto c : cases) EXPECT_EQ(take(pattern_misc_format_frequency(c.khz)), c.text) << c.khz;
}

pattern_data_t* add(pattern_t* p, const char* name, std::initializer_list<double> values,
                    GdkRGBA color, bool hide = false) {
  pattern_signal_t* s = pattern_signal_new();
  for (double v : values) pattern_signal_push(s, v);
  pattern_data_t* data = pattern_data_new(s);
  pattern_data_set_name(data, name);
  pattern_data_set_color(data, &color);
  pattern_data_set_hide(data, hide);
  pattern_add(p, data);
  return data;
}

struct PatternInfo : ::testing::Test {
  pattern_t* p = nullptr;
  void SetUp() override { p = pattern_new(); }
  void TearDown() override { pattern_free(p); }
};

TEST_F(PatternInfo, OnlyTheAngleWithoutVisiblePatterns) {
  EXPECT_EQ(take(pattern_misc_info_all(p, 0.0)), "<big>Angle: 0.00°</big>");
  add(p, "hidden", {1, 2, 3, 4}, {1, 0, 0, 1}, true);
  add(p, "empty", {}, {1, 0, 0, 1});
  EXPECT_EQ(take(pattern_misc_info_all(p, 270.0)), "<big>Angle: 270.00°</big>");
  // Without full angle, 270 is shown as 270 - 360 = -90, while 180 itself stays positive.
  pattern_set_full_angle(p, false);
  EXPECT_EQ(take(pattern_misc_info_all(p, 270.0)), "<big>Angle: -90.00°</big>");
  EXPECT_EQ(take(pattern_misc_info_all(p, 180.0)), "<big>Angle: 180.00°</big>");
}

TEST_F(PatternInfo, ReadOutOfVisiblePatterns) {
  // Four samples: 45° lies halfway between display indices 0 and 1.
  add(p, "Dipole", {-10, -20, -30, -20}, {1, 0.5, 0, 1});
  add(p, "hidden", {50, 50, 50, 50}, {0, 0, 1, 1}, true);
  add(p, "Yagi", {-4, -8, -12, -8}, {0, 1, 0, 1});
  const std::string head = "<big>Angle: 45.00°</big>\n\n";
  // Four samples lie 90° apart, so Dipole reads (-10 - 20) / 2 = -15, 5 below its own peak of -10;
  // Yagi reads -6, 2 below -4.
  EXPECT_EQ(take(pattern_misc_info_all(p, 45.0)),
            head +
                "<span background=\"black\" foreground=\"#FF8000\"><b>Dipole</b></span>\n"
                "<b>-15.00</b> (<b>-5.00</b>) dB\n\n"
                "<span background=\"black\" foreground=\"#00FF00\"><b>Yagi</b></span>\n"
                "<b>-6.00</b> (<b>-2.00</b>) dB");
  // Against the project's highest peak, the hidden pattern's 50 included.
  pattern_set_normalize(p, false);
  pattern_set_black(p, false);
  // The values in brackets are now -15 - 50 = -65 and -6 - 50 = -56.
  EXPECT_EQ(take(pattern_misc_info_all(p, 45.0)),
            head +
                "<span background=\"white\" foreground=\"#FF8000\"><b>Dipole</b></span>\n"
                "<b>-15.00</b> (<b>-65.00</b>) dB\n\n"
                "<span background=\"white\" foreground=\"#00FF00\"><b>Yagi</b></span>\n"
                "<b>-6.00</b> (<b>-56.00</b>) dB");
}

TEST_F(PatternInfo, NamesAreNotMarkup) {
  struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"<b", "&lt;b"},
      {"A&B", "A&amp;B"},
      {"</span><span size=\"99999\">x", "&lt;/span&gt;&lt;span size=&quot;99999&quot;&gt;x"}};
  for (auto c : cases) {
    pattern_clear(p);
    add(p, c.name, {1, 2}, {1, 1, 1, 1});
    std::string out = take(pattern_misc_info_all(p, 0.0));
    EXPECT_NE(out.find(std::string("<b>") + c.shown + "</b>"), std::string::npos) << out;
    // The search above sees just the name; parsing the whole text also catches markup broken
    // elsewhere.
    EXPECT_TRUE(pango_parse_markup(out.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
        << "read-out is valid markup for name " << c.name;
  }
}

}  // namespace
