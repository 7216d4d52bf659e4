/*
 * Checks the generator's opening colours, the conversion of colours to #RRGGBB text, and the abort
 * on a null colour.
 */
#include <gtest/gtest.h>

#include "pattern-color.h"

namespace {

// The caller owns the returned buffer, so it is copied before g_free releases it.
std::string text(const GdkRGBA& c) {
  char* s = pattern_color_to_string(&c);
  std::string out = s;
  g_free(s);
  return out;
}

// The only test that steps the program-wide generator, so it starts fresh.
TEST(PatternColor, FirstColoursOfTheGenerator) {
  const char* expected[] = {"#FF005C", "#11FF00", "#3900FF", "#FF8400",
                            "#00FFCE", "#FF00E5", "#9BFF00", "#0051FF"};
  for (const char* e : expected) {
    GdkRGBA c = {0, 0, 0, 0};
    EXPECT_EQ(pattern_color_next(&c), &c);
    EXPECT_EQ(text(c), e);
    EXPECT_EQ(c.alpha, 1.0);
  }
}

// Channels scale by 255 and round to the nearest integer: 0.5 gives 127.5, so 80, and 0.998 gives
// 254.49, so FE. Alpha leaves no trace in the text.
TEST(PatternColor, ToString) {
  struct {
    GdkRGBA c;
    const char* text;
  } cases[] = {{{1, 0.5, 0, 1}, "#FF8000"},
               {{0, 0, 0, 0}, "#000000"},
               {{0.2, 0.4, 0.6, 0.3}, "#336699"},
               {{1, 1, 1, 1}, "#FFFFFF"},
               {{0.998, 0.002, 0.5, 1}, "#FE0180"}};
  for (const auto& c : cases) EXPECT_EQ(text(c.c), c.text);
}

TEST(PatternColorDeathTest, NullColourAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(pattern_color_to_string(nullptr), "color != NULL");
}

}  // namespace
