// RDS text objects: error levels, the progressive gate, end marker, byte
// filters and the character set.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "librds/librds.h"

namespace {

// Each test starts with an empty text of PS size. Tests call init() again for another capacity, or
// to give every table row a fresh start.
class Text : public testing::Test {
 protected:
  void SetUp() override { init(LIBRDS_PS_LENGTH); }
  void init(uint8_t capacity) {
    librds_string_init(&t, capacity);
    librds_string_clear(&t);
  }
  // Stores c1 at pos and c2 at pos + 1, and returns 1 only if the stored text or its levels
  // changed. The defaults describe an error-free pair with the progressive gate off.
  int put(uint8_t pos, uint8_t c1, uint8_t c2, uint8_t info = 0, uint8_t data = 0,
          bool progressive = false, bool accept_cr = true) {
    const uint8_t chars[2] = {c1, c2};
    return librds_string_update(&t, chars, info, data, pos, progressive, accept_cr);
  }
  uint16_t at(int i) const { return librds_string_get_content(&t)[i]; }
  uint8_t level(int i) const { return librds_string_get_errors(&t)[i]; }

  librds_string_t t{};
};

TEST_F(Text, ClearedTextIsSpacesAtLevelTen) {
  EXPECT_EQ(librds_string_get_available(&t), 0);
  // An empty text has full length because it holds no end marker, so the available flag, not the
  // length, tells whether anything was received.
  EXPECT_EQ(librds_string_get_length(&t), 8);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(at(i), ' ');
    EXPECT_EQ(level(i), 10);
  }
  EXPECT_EQ(at(8), 0);
}

TEST_F(Text, CleanPairAndItsRepeat) {
  EXPECT_EQ(put(0, 'A', 'B'), 1);
  EXPECT_EQ(at(0), 'A');
  EXPECT_EQ(at(1), 'B');
  EXPECT_EQ(level(0), 0);
  EXPECT_EQ(level(1), 0);
  EXPECT_EQ(level(2), 10);
  EXPECT_EQ(librds_string_get_length(&t), 8);
  EXPECT_EQ(librds_string_get_available(&t), 1);
  // The same pair at the same level changes nothing, so the result is 0.
  EXPECT_EQ(put(0, 'A', 'B'), 0);
  // Only one of the two positions changes: still a change.
  EXPECT_EQ(put(0, 'A', 'C'), 1);
}

struct LevelCase {
  uint8_t info, data, level;
};

// The level is 3 * data + 2 * info, less 1 if either is not zero, and at most 9. Info 1 with data
// 2 gives 6 + 2 - 1 = 7; info 3 with data 3 would give 14 and is held at 9, since 10 is kept for
// empty positions.
TEST_F(Text, LevelFromInfoAndData) {
  const LevelCase cases[] = {
      {0, 0, 0}, {0, 1, 2}, {0, 2, 5}, {1, 0, 1}, {1, 1, 4}, {1, 2, 7}, {2, 0, 3},
      {2, 1, 6}, {2, 2, 9}, {3, 0, 5}, {0, 3, 8}, {3, 3, 9},  // would be 14: a received character
                                                              // never reaches "empty"
  };
  for (const LevelCase& c : cases) {
    init(LIBRDS_PS_LENGTH);
    EXPECT_EQ(put(2, 'A', 'B', c.info, c.data), 1);
    EXPECT_EQ(level(2), c.level) << "info " << int(c.info) << " data " << int(c.data);
    EXPECT_EQ(level(3), c.level);
  }
}

struct GateCase {
  const char* what;
  bool progressive;
  uint8_t old_info, old_data;  // the stored 'A' (old_info 9: nothing stored)
  uint8_t byte, info, data;
  int changed;
  uint16_t now;
  uint8_t now_level;
};

// With the gate on, a different character gets in only if its level is no higher than the stored
// one. 'A' at info 1, data 1 has level 4, so 'B' at level 4 replaces it and 'B' at level 5 does
// not. With the gate off any different character gets in. In both modes the same character can
// only lower the level.
TEST_F(Text, ProgressiveGate) {
  const GateCase cases[] = {
      {"worse other char", true, 1, 1, 'B', 2, 1, 0, 'A', 4},
      {"equal other char", true, 1, 1, 'B', 1, 1, 1, 'B', 4},
      {"clean other char", true, 1, 1, 'B', 0, 0, 1, 'B', 0},
      {"worse, not progressive", false, 1, 1, 'B', 2, 1, 1, 'B', 6},
      {"better same char", true, 1, 1, 'A', 1, 0, 1, 'A', 1},
      {"worse same char", true, 1, 1, 'A', 2, 1, 0, 'A', 4},
      {"worse same char, not progressive", false, 1, 1, 'A', 2, 1, 0, 'A', 4},
      {"better same char, not progressive", false, 1, 0, 'A', 0, 0, 1, 'A', 0},
      {"level 5 against 4", true, 1, 1, 'B', 0, 2, 0, 'A', 4},
      {"clean over clean", true, 0, 0, 'B', 0, 0, 1, 'B', 0},
      {"empty admits level 9", true, 9, 9, 'B', 2, 2, 1, 'B', 9},
  };
  for (const GateCase& c : cases) {
    init(LIBRDS_PS_LENGTH);
    // Stored with the gate off into an empty text, so the old character is sure to be there before
    // the real step.
    if (c.old_info != 9) put(0, 'A', 'A', c.old_info, c.old_data);
    // The same byte goes to both positions, so position 1 must end up like position 0.
    EXPECT_EQ(put(0, c.byte, c.byte, c.info, c.data, c.progressive), c.changed) << c.what;
    EXPECT_EQ(at(0), c.now) << c.what;
    EXPECT_EQ(level(0), c.now_level) << c.what;
    EXPECT_EQ(at(1), c.now) << c.what;
  }
}

struct ByteCase {
  const char* what;
  uint8_t byte, info, data;
  bool accept_cr;
  bool taken;
  uint16_t code;
};

// Codes below 0x20 are refused, except a CR that is accepted by the caller and free of errors in
// both blocks. From 0x7F up, a data error of 1 is enough to refuse the byte, while an info error
// of 2 is not; 0x7E with data 1 still passes.
TEST_F(Text, ByteFilters) {
  const ByteCase cases[] = {
      {"clean CR", 0x0D, 0, 0, true, true, 0},
      {"CR with info 1", 0x0D, 1, 0, true, false, 0},
      {"CR with data 1", 0x0D, 0, 1, true, false, 0},
      {"CR not accepted", 0x0D, 0, 0, false, false, 0},
      {"0x05 clean", 0x05, 0, 0, true, false, 0},
      {"0x05 damaged", 0x05, 2, 2, true, false, 0},
      {"0x00", 0x00, 0, 0, true, false, 0},
      {"0x1F", 0x1F, 0, 0, true, false, 0},
      {"0x8A data 1", 0x8A, 0, 1, true, false, 0},
      {"0x8A info 2", 0x8A, 2, 0, true, true, 0x00D1},
      {"0x7E data 1 (still in range)", 0x7E, 0, 1, true, true, 0x00AF},
      {"0x7F data 1", 0x7F, 0, 1, true, false, 0},
      {"0xFF clean", 0xFF, 0, 0, true, true, 0x0020},
      {"0x20 data 2", 0x20, 0, 2, true, true, 0x0020},
  };
  for (const ByteCase& c : cases) {
    init(LIBRDS_PS_LENGTH);
    EXPECT_EQ(put(4, c.byte, c.byte, c.info, c.data, false, c.accept_cr), c.taken ? 1 : 0)
        << c.what;
    // The level formula without its limit of 9, which no accepted row reaches: 0x20 with data 2
    // gives 6 - 1 = 5. A refused byte leaves the position empty at level 10.
    EXPECT_EQ(level(4), c.taken ? 3 * c.data + 2 * c.info - (c.info || c.data) : 10) << c.what;
    EXPECT_EQ(at(4), c.taken ? c.code : ' ') << c.what;
  }
}

TEST_F(Text, EndMarkerSetsLength) {
  // Positions 8 to 11 do not exist in a PS, so this test needs the RT capacity.
  init(LIBRDS_RT_LENGTH);
  put(8, 'H', 'I');
  // The CR is stored as 0, and the length is the index of the first such zero, here 10.
  put(10, 0x0D, 'x');
  EXPECT_EQ(librds_string_get_length(&t), 10);
  EXPECT_EQ(at(11), 'x');  // kept, not shown
  // Not progressive: a later damaged character replaces the marker.
  put(10, 'Z', 'x', 0, 1);
  EXPECT_EQ(librds_string_get_length(&t), 64);
  // A marker at the very start gives length 0, yet the text counts as available because something
  // was received.
  put(0, 0x0D, 0x0D);
  EXPECT_EQ(librds_string_get_length(&t), 0);
  EXPECT_EQ(librds_string_get_available(&t), 1);
}

TEST_F(Text, PositionsBeyondCapacityAreNeverWritten) {
  // Position 7 is the last one: 'A' is stored and 'B' is dropped, as it would overwrite the
  // terminator at 8.
  EXPECT_EQ(put(7, 'A', 'B'), 1);
  EXPECT_EQ(at(7), 'A');
  EXPECT_EQ(at(8), 0);
  EXPECT_EQ(put(8, 'A', 'B'), 0);
  // In eight bits 255 + 1 wraps to 0. A result of 0 shows that the second character did not land
  // at the start of the text.
  EXPECT_EQ(put(255, 'A', 'B'), 0);
  EXPECT_EQ(at(8), 0);

  // With capacity 0 there is no position to fill, so length and available both stay 0.
  librds_string_t empty{};
  librds_string_init(&empty, 0);
  librds_string_clear(&empty);
  EXPECT_EQ(librds_string_get_length(&empty), 0);
  EXPECT_EQ(librds_string_get_available(&empty), 0);
}

TEST(CharacterSet, ControlCodesAndAsciiExceptions) {
  // CR converts to 0, the end marker in stored text; the other control codes become spaces.
  for (int b = 0; b < 0x20; b++) EXPECT_EQ(librds_string_convert(b), b == 0x0D ? 0 : 0x20) << b;
  for (int b = 0x20; b < 0x7E; b++) {
    uint16_t expect = b;
    if (b == 0x24) expect = 0x00A4;
    if (b == 0x5E) expect = 0x2015;
    if (b == 0x60) expect = 0x2016;
    EXPECT_EQ(librds_string_convert(b), expect) << b;
  }
  EXPECT_EQ(librds_string_convert(0x7E), 0x00AF);
  EXPECT_EQ(librds_string_convert(0x7F), 0x0020);
}

TEST(CharacterSet, UpperHalf) {
  const struct {
    uint8_t byte;
    uint16_t code;
  } cases[] = {
      {0x80, 0x00E1}, {0x8A, 0x00D1}, {0x8D, 0x03B2}, {0x8F, 0x0132}, {0x90, 0x00E2},
      {0x91, 0x00E4}, {0x9D, 0x01E7}, {0x9F, 0x0133}, {0xA0, 0x00AA}, {0xA3, 0x2030},
      {0xA9, 0x20AC}, {0xAB, 0x0024}, {0xAF, 0x2193}, {0xB0, 0x00BA}, {0xB8, 0x00B5},
      {0xBF, 0x00A7}, {0xC0, 0x00C1}, {0xCA, 0x0158}, {0xCF, 0x013F}, {0xD0, 0x00C2},
      {0xDE, 0x0111}, {0xDF, 0x0140}, {0xE0, 0x00C3}, {0xE4, 0x0177}, {0xEF, 0x00F0},
      {0xF0, 0x00E3}, {0xF4, 0x0175}, {0xFE, 0x0167}, {0xFF, 0x0020},
  };
  for (const auto& c : cases)
    EXPECT_EQ(librds_string_convert(c.byte), c.code) << std::hex << int(c.byte);

  // Every printable code maps to its own character: a shifted or repeated
  // table entry shows up as a duplicate.
  std::set<uint16_t> seen;
  // 0x7F and 0xFF are left out because both convert to a space, which 0x20 has already put in the
  // set.
  for (int b = 0x20; b <= 0xFE; b++) {
    if (b == 0x7F) continue;
    uint16_t code = librds_string_convert(b);
    EXPECT_TRUE(seen.insert(code).second) << "duplicate U+" << std::hex << code << " at " << b;
    // No printable code may give 0, which would end the text early.
    EXPECT_GE(code, 0x20);
  }
}

}  // namespace
