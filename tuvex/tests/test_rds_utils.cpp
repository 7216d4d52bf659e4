// PTY names, plain text and faded markup of RDS texts.

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cstring>
#include <string>

#include "librds/librds.h"
#include "rds-utils.h"

namespace {

// Copies the string before g_free releases it, so callers can compare it without owning anything.
// The pointer must be non-null and come from GLib's allocator.
std::string take(char* s) {
  std::string out = s;
  g_free(s);
  return out;
}

// A text of the given capacity with bytes put at positions with levels from
// (info, data).
struct Builder {
  explicit Builder(uint8_t capacity) {
    librds_string_init(&t, capacity);
    librds_string_clear(&t);
  }
  // Writes two neighbouring positions at once and returns the builder, so that calls can be
  // chained. Positions never put stay as the clear in the constructor left them.
  Builder& put(uint8_t pos, uint8_t c1, uint8_t c2, uint8_t info = 0, uint8_t data = 0) {
    const uint8_t chars[2] = {c1, c2};
    librds_string_update(&t, chars, info, data, pos, false, true);
    return *this;
  }
  librds_string_t t{};
};

const std::string faded_open = "<span alpha=\"25%\">[</span>";
const std::string faded_close = "<span alpha=\"25%\">]</span>";

TEST(PtyNames, Table) {
  const struct {
    int scheme;
    unsigned code;
    const char* name;
  } cases[] = {
      {0, 0, "None"},
      {1, 0, "None"},
      {0, 2, "Affairs"},
      {1, 2, "Inform"},
      {0, 10, "Pop M"},
      {1, 10, "Country"},
      {0, 16, "Weather"},
      {1, 16, "R & B"},
      {0, 21, "Phone In"},
      {1, 21, "Persnlty"},
      {0, 24, "Jazz"},
      {1, 24, "N/A"},
      {1, 28, "N/A"},
      {0, 29, "Document"},
      {1, 29, "Weather"},
      {0, 30, "TEST"},
      {1, 30, "Test"},
      {0, 31, "Alarm !"},
      {1, 31, "ALERT!"},
      {0, 32, "Invalid"},
      {1, 32, "Invalid"},
      {0, 255, "Invalid"},
      {1, 0xFFFFFFFFu, "Invalid"},
  };
  // The same code is looked up under both schemes because the names differ: code 10 is "Pop M"
  // under 0 and "Country" under 1. From 32 upwards both give "Invalid".
  for (const auto& c : cases)
    EXPECT_STREQ(rds_utils_pty_to_string(c.scheme, c.code), c.name) << c.scheme << "/" << c.code;
  // Negative codes arrive as large unsigned values.
  EXPECT_STREQ(rds_utils_pty_to_string(0, static_cast<unsigned>(-1)), "Invalid");
  // Every valid code of both schemes has to fit in 8 bytes; "Phone In" just does.
  for (int scheme = 0; scheme < 2; scheme++)
    for (unsigned code = 0; code < 32; code++)
      EXPECT_LE(std::strlen(rds_utils_pty_to_string(scheme, code)), 8u) << code;
}

TEST(PlainText, LengthAndCharacters) {
  Builder rt(LIBRDS_RT_LENGTH);
  // The 0x0D at position 5 ends the text, so X and Y at 6 and 7 must not appear.
  rt.put(0, 'H', 'e').put(2, 'l', 'l').put(4, 'o', 0x0D).put(6, 'X', 'Y');
  EXPECT_EQ(take(rds_utils_text(&rt.t)), "Hello");

  Builder ps(LIBRDS_PS_LENGTH);
  // The bytes are RDS character codes, not Latin-1: 0x91 gives ä, 0xA9 the euro sign and 0x24 the
  // currency sign. Levels leave plain text alone, and positions 6 and 7 come out as spaces.
  ps.put(0, 'K', 'v').put(2, 0x91, 0xA9).put(4, 0x24, 'l', 2, 0);
  EXPECT_EQ(take(rds_utils_text(&ps.t)), "Kv\u00e4\u20ac\u00a4l  ");

  Builder empty(LIBRDS_PS_LENGTH);
  EXPECT_EQ(take(rds_utils_text(&empty.t)), "        ");
}

TEST(Markup, TwoCharactersAndSixEmptyPositions) {
  Builder ps(LIBRDS_PS_LENGTH);
  ps.put(0, 'A', 'B');
  std::string expect = faded_open + "AB";
  for (int i = 0; i < 6; i++) expect += "<span alpha=\"20%\"> </span>";
  expect += faded_close;
  EXPECT_EQ(take(rds_utils_text_markup(&ps.t, false)), expect);
}

TEST(Markup, AlphaByLevel) {
  // The expected alphas fit 70 - 5 * level: level 1 gives 65, level 4 gives 50 and level 9 gives
  // 25. Level 0 gets no span.
  const struct {
    uint8_t info, data;
    const char* span;
  } cases[] = {
      {1, 0, "<span alpha=\"65%\">Q</span>"},  // level 1
      {1, 1, "<span alpha=\"50%\">Q</span>"},  // level 4
      {2, 2, "<span alpha=\"25%\">Q</span>"},  // level 9
      {0, 0, "Q"},
  };
  for (const auto& c : cases) {
    Builder fresh(LIBRDS_RT_LENGTH);
    // The second put overwrites the Q at position 1 with an end mark, leaving a single character
    // to compare.
    fresh.put(0, 'Q', 'Q', c.info, c.data).put(1, 0x0D, 0x0D);
    EXPECT_EQ(take(rds_utils_text_markup(&fresh.t, false)), faded_open + c.span + faded_close);
  }
}

TEST(Markup, EscapingAndBrackets) {
  Builder ps(LIBRDS_PS_LENGTH);
  ps.put(0, '&', '<', 0, 0).put(2, '>', '"', 2, 0).put(4, 0x0D, 0x0D);
  EXPECT_EQ(take(rds_utils_text_markup(&ps.t, true)),
            "<span alpha=\"25%\">(</span>&amp;&lt;<span alpha=\"55%\">&gt;</span>"
            "<span alpha=\"55%\">&quot;</span><span alpha=\"25%\">)</span>");

  Builder cut(LIBRDS_PS_LENGTH);
  cut.put(0, 0x0D, 'A');
  EXPECT_EQ(take(rds_utils_text_markup(&cut.t, false)), faded_open + faded_close);
}

TEST(Markup, EveryCharacterGivesValidMarkup) {
  // Seven passes of 32 codes cover 0x20 to 0xFF, and each pass fills 64 positions. Starting at
  // 0x20 keeps the 0x0D end mark out of the text.
  for (int first = 0x20; first <= 0xFF; first += 32) {
    Builder rt(LIBRDS_RT_LENGTH);
    // The XOR with 7 reorders codes within the same block, and the two remainders run through all
    // nine level pairs.
    for (int i = 0; i < 32; i++) rt.put(2 * i, first + i, first + (i ^ 7), i % 3, (i / 3) % 3);
    std::string markup = take(rds_utils_text_markup(&rt.t, first & 32));
    GError* error = nullptr;
    char* text = nullptr;
    EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, &error))
        << markup << ": " << (error ? error->message : "");
    // What Pango shows is the plain text between the brackets.
    if (text) {
      std::string shown = text;
      // Each bracket is one byte, so cutting one byte at either end leaves the text.
      EXPECT_EQ(shown.substr(1, shown.size() - 2), take(rds_utils_text(&rt.t))) << markup;
      g_free(text);
    }
    if (error) g_error_free(error);
  }
}

}  // namespace
