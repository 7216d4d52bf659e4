// The group decoder: processing order, thresholds, AF, ECC, RadioText A/B
// rules and the text form of a group.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "librds/librds.h"

namespace {

// Reads only up to the string's reported length and narrows each character to one byte, which
// loses nothing here because the tests send plain ASCII. Positions not yet received come out as
// spaces, so use levels() to tell them from received spaces.
std::string ascii(const librds_string_t* text) {
  std::string out;
  for (int i = 0; i < librds_string_get_length(text); i++)
    out += static_cast<char>(librds_string_get_content(text)[i]);
  return out;
}

// Gives one character per position over the full capacity: '-' for a position not received,
// otherwise its stored level as a digit. The levels expected below fit 3 * data + 2 * info - 1 for
// damaged blocks, and 0 when both are clean: (info 1, data 0) gives 1, (0, 1) gives 2, (2, 0)
// gives 3 and (1, 1) gives 4. Bounds stop at 2, so the sum peaks at 9 and one digit is enough.
std::string levels(const librds_string_t* text) {
  std::string out;
  for (int i = 0; i < librds_string_get_capacity(text); i++) {
    uint8_t e = librds_string_get_errors(text)[i];
    out += e == LIBRDS_STRING_EMPTY ? '-' : static_cast<char>('0' + e);
  }
  return out;
}

// Everything the decoder knows, for "nothing changed" checks.
std::string state(const librds_t* rds) {
  // Reads the raw fields, not the getters. Settings, statistics, clock time and other networks are
  // not part of the text, so equal states say nothing about those.
  char buf[128];
  std::snprintf(buf, sizeof buf, "pi=%X pty=%u tp=%u ta=%u ms=%u ecc=%X flag=%d af=", rds->pi,
                rds->pty, rds->tp, rds->ta, rds->ms, rds->ecc, rds->rt_flag);
  std::string out = buf;
  for (uint8_t b : rds->af) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  for (const librds_string_t* t : {&rds->ps, &rds->rt[0], &rds->rt[1]}) {
    out += " [" + levels(t) + "]";
    // The bound is inclusive, so the element after the last position is compared too.
    for (int i = 0; i <= librds_string_get_capacity(t); i++) {
      std::snprintf(buf, sizeof buf, "%04X", t->content[i]);
      out += buf;
    }
  }
  return out;
}

// Turns each callback into a short text such as "pty=9" and keeps them in order, so one comparison
// checks which values were reported, their values and their sequence. The callbacks are lambdas
// without captures and find the running test through the user data pointer.
class Decoder : public testing::Test {
 protected:
  void SetUp() override {
    rds = librds_new();
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which then
    // passes null to librds_free; InitOnCallerMemory covers that call.
    ASSERT_NE(rds, nullptr);
    librds_set_user_data(rds, this);
    librds_register_pi(rds, [](uint16_t v, void* u) { log(u, "pi", v); });
    librds_register_pty(rds, [](uint8_t v, void* u) { log(u, "pty", v); });
    librds_register_tp(rds, [](uint8_t v, void* u) { log(u, "tp", v); });
    librds_register_ta(rds, [](uint8_t v, void* u) { log(u, "ta", v); });
    librds_register_ms(rds, [](uint8_t v, void* u) { log(u, "ms", v); });
    librds_register_ecc(rds, [](uint8_t v, void* u) { log(u, "ecc", v); });
    librds_register_af(rds, [](uint8_t v, void* u) { log(u, "af", v); });
    librds_register_ps(rds, [](const librds_string_t* t, void* u) {
      static_cast<Decoder*>(u)->events.push_back("ps=" + ascii(t));
    });
    librds_register_rt(rds, [](const librds_string_t* t, uint8_t flag, void* u) {
      auto* self = static_cast<Decoder*>(u);
      // The string handed to the callback must be the decoder's own buffer for that flag, not a
      // copy or the other buffer.
      EXPECT_EQ(t, librds_get_rt(self->rds, flag));
      self->events.push_back("rt" + std::to_string(flag) + "=" + ascii(t));
    });
  }
  void TearDown() override { librds_free(rds); }

  // Values are written in hex without leading zeros, so AF code 107 appears as "af=6B" and PTY 16
  // would be "pty=10".
  static void log(void* u, const char* name, unsigned v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s=%X", name, v);
    static_cast<Decoder*>(u)->events.emplace_back(buf);
  }

  // Feeds one group and returns the callbacks it caused.
  std::vector<std::string> feed(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t ea = 0,
                                uint8_t eb = 0, uint8_t ec = 0, uint8_t ed = 0) {
    // Dropping the earlier events makes the result cover this group alone. The decoder itself
    // keeps its state from one feed to the next, so most tests first feed a group that settles PI,
    // PTY and the flags.
    events.clear();
    librds_group_t g{a, b, c, d};
    librds_error_t e{ea, eb, ec, ed};
    librds_parse(rds, &g, &e);
    return events;
  }

  void thresholds(uint8_t ps_info, uint8_t ps_data, uint8_t rt_info, uint8_t rt_data) {
    librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, ps_info);
    librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, ps_data);
    librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO, rt_info);
    librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA, rt_data);
  }

  librds_t* rds = nullptr;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// The start values lie outside what a group can carry: PI has 16 bits and ECC 8, so 0xFFFFFFFF and
// 0xFFFF cannot be mistaken for received data. A nonzero flag such as 7 selects the second
// RadioText buffer.
TEST_F(Decoder, NewDecoderIsClearedWithSettingsOff) {
  EXPECT_EQ(librds_get_pi(rds), 0xFFFFFFFFu);
  EXPECT_EQ(librds_get_pty(rds), 0xFF);
  EXPECT_EQ(librds_get_tp(rds), 0xFF);
  EXPECT_EQ(librds_get_ta(rds), 0xFF);
  EXPECT_EQ(librds_get_ms(rds), 0xFF);
  EXPECT_EQ(librds_get_ecc(rds), 0xFFFF);
  EXPECT_EQ(librds_get_rt_flag(rds), -1);
  for (int i = 0; i < LIBRDS_AF_SET_SIZE; i++) EXPECT_EQ(librds_get_af(rds)[i], 0);
  EXPECT_EQ(librds_string_get_capacity(librds_get_ps(rds)), 8);
  EXPECT_EQ(librds_string_get_capacity(librds_get_rt(rds, 0)), 64);
  EXPECT_EQ(librds_string_get_capacity(librds_get_rt(rds, 1)), 64);
  EXPECT_EQ(librds_get_rt(rds, 7), librds_get_rt(rds, 1));
  for (uint8_t text : {0, 1}) {
    EXPECT_FALSE(librds_get_text_progressive(rds, text));
    EXPECT_EQ(librds_get_text_correction(rds, text, 0), 0);
    EXPECT_EQ(librds_get_text_correction(rds, text, 1), 0);
  }
}

// Callbacks fire on change, and unknown to 0 counts as a change. The same group again is therefore
// silent until a clear makes the values unknown once more. Zero bytes are neither AF codes nor PS
// characters, so no af or ps event appears.
TEST_F(Decoder, FirstCleanGroupAfterClearReportsZeroValues) {
  EXPECT_EQ(feed(0, 0, 0, 0), (Events{"pi=0", "pty=0", "tp=0", "ta=0", "ms=0"}));
  EXPECT_EQ(feed(0, 0, 0, 0), Events{});

  librds_clear(rds);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(feed(0, 0, 0, 0), (Events{"pi=0", "pty=0", "tp=0", "ta=0", "ms=0"}));
}

// B = 0x0539 splits into type 0, version A, TP 1, PTY 01001 = 9, TA 1, MS 1 and segment 1, which
// covers PS positions 2 and 3. The sequence matters: a callback can rely on the values reported
// before it being current.
TEST_F(Decoder, ProcessingOrderOfOneGroup) {
  // 0A: TP, PTY 9, TA, music, segment 1; AF 107 and 150; "LE".
  EXPECT_EQ(feed(0x6204, 0x0539, 0x6B96, 0x4C45),
            (Events{"pi=6204", "pty=9", "tp=1", "ta=1", "ms=1", "af=6B", "af=96", "ps=  LE    "}));
  EXPECT_EQ(librds_get_pi(rds), 0x6204u);
  EXPECT_EQ(levels(librds_get_ps(rds)), "--00----");
}

// The first feed sets the baseline, and D repeats the same two spaces for segment 0, so any later
// event must come from the block under test.
TEST_F(Decoder, DamagedBlocksOnlyTouchWhatTheyMay) {
  feed(0x1234, 0x0000, 0x0000, 0x2020);
  // Damaged A: no PI; damaged B: no PTY/TP/TA/MS/AF.
  EXPECT_EQ(feed(0x4321, 0x0000, 0x0000, 0x2020, 1), Events{});
  EXPECT_EQ(librds_get_pi(rds), 0x1234u);
  // 0x07F8 would change TP to 1, PTY to 31 and both TA and MS to 1, so one wrongly accepted field
  // would show up as an event.
  EXPECT_EQ(feed(0x1234, 0x07F8, 0x0102, 0x2020, 0, 1), Events{});
  EXPECT_EQ(librds_get_pty(rds), 0);
  // Damaged C: no AF, TA/MS still taken.
  EXPECT_EQ(feed(0x1234, 0x0018, 0x0102, 0x2020, 0, 0, 1), (Events{"ta=1", "ms=1"}));
}

TEST_F(Decoder, PsFromDamagedBlockBWithinThresholds) {
  thresholds(2, 1, 0, 0);
  feed(0x6204, 0x0000, 0x0000, 0x2020);
  // eB = 1, eD = 1: TA, MS and AF skipped, PS taken at level 3*1+2*1-1 = 4.
  EXPECT_EQ(feed(0x6204, 0x0019, 0x0102, 0x4142, 0, 1, 0, 1), (Events{"ps=  AB    "}));
  EXPECT_EQ(levels(librds_get_ps(rds)), "0044----");
  EXPECT_EQ(librds_get_ta(rds), 0);
  EXPECT_EQ(librds_get_ms(rds), 0);
  // Byte 0 holds codes 0 to 7, so zero here proves that neither code 1 nor code 2 from block C was
  // taken.
  EXPECT_EQ(librds_get_af(rds)[0], 0);

  // eB = 3 is above any threshold: nothing at all.
  std::string before = state(rds);
  // 0x061A differs from the current state in TP, PTY, TA, MS and segment, and C brings new AF
  // codes; silence therefore means that nothing in the group was used.
  EXPECT_EQ(feed(0x6204, 0x061A, 0x0304, 0x5859, 0, 3, 0, 0), Events{});
  EXPECT_EQ(state(rds), before);
}

// Thresholds are inclusive upper bounds, for each text and kind.
class Threshold : public Decoder,
                  public testing::WithParamInterface<std::tuple<int, int, int, int>> {};

// Only the block of the kind under test is damaged, at the bound itself (over = 0) or one level
// above it (over = 1). With bound 2 the second case is level 3, which no setting accepts.
TEST_P(Threshold, AcceptsLevelUpToBound) {
  auto [text, kind, bound, over] = GetParam();
  uint8_t level = static_cast<uint8_t>(bound + over);
  // Both kinds are opened to 2 before the tested one is lowered, so a setter that wrote to the
  // wrong kind would let the level above the bound through.
  librds_set_text_correction(rds, text, kind, 2);
  librds_set_text_correction(rds, text, 1 - kind, 2);
  librds_set_text_correction(rds, text, kind, static_cast<uint8_t>(bound));
  uint8_t eb = kind == LIBRDS_CORRECTION_INFO ? level : 0;
  uint8_t ed = kind == LIBRDS_CORRECTION_DATA ? level : 0;
  const librds_string_t* t;
  if (text == LIBRDS_TEXT_PS) {
    feed(0x1234, 0x0000, 0x0000, 0x4142, 0, eb, 0, ed);
    t = librds_get_ps(rds);
  } else {
    // A 2A group has text in both C and D, so both get the level; a clean C would store characters
    // and hide a refused D.
    feed(0x1234, 0x2000, 0x4142, 0x4344, 0, eb, ed, ed);
    t = librds_get_rt(rds, 0);
  }
  EXPECT_EQ(librds_string_get_available(t), over ? 0 : 1)
      << "text " << text << " kind " << kind << " bound " << bound << " level " << int(level);
}

// The values fill the tuple in the order text, kind, bound, over and make 2 * 2 * 3 * 2 = 24 runs.
INSTANTIATE_TEST_SUITE_P(TextKindBound, Threshold,
                         testing::Combine(testing::Values(0, 1), testing::Values(0, 1),
                                          testing::Values(0, 1, 2), testing::Values(0, 1)));

// Were 3 stored as given, a block of level 3 would pass the inclusive comparison. The last event
// being "ms=0" shows that the rest of the group was handled and only the PS characters were
// refused.
TEST_F(Decoder, ThresholdAboveTwoIsStoredAsTwo) {
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, 3);
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, 2);
  EXPECT_EQ(librds_get_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA), 2);
  EXPECT_EQ(feed(0x1234, 0x0000, 0x0000, 0x4142, 0, 0, 0, 3).back(), "ms=0");  // no ps
  EXPECT_EQ(librds_string_get_available(librds_get_ps(rds)), 0);
}

TEST_F(Decoder, ClearKeepsSettingsAndCallbacksInitDropsThem) {
  thresholds(2, 1, 2, 2);
  librds_set_text_progressive(rds, LIBRDS_TEXT_RT, true);
  feed(0x1234, 0x2000, 0x4142, 0x4344);
  // The feed above left events behind; they must go first, or the check that clearing is silent
  // would fail.
  events.clear();
  librds_clear(rds);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(librds_get_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA), 1);
  EXPECT_TRUE(librds_get_text_progressive(rds, LIBRDS_TEXT_RT));
  EXPECT_EQ(librds_string_get_available(librds_get_rt(rds, 0)), 0);
  // PI was already 1234 before the clear, so seeing it again shows both that the value was
  // forgotten and that the callback survived.
  EXPECT_EQ(feed(0x1234, 0x0000, 0x0000, 0x2020).front(), "pi=1234");

  librds_init(rds);
  EXPECT_EQ(librds_get_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA), 0);
  EXPECT_FALSE(librds_get_text_progressive(rds, LIBRDS_TEXT_RT));
  // No events, yet PI is set on the next line: the group was parsed and only the callbacks are
  // gone.
  EXPECT_EQ(feed(0x1234, 0x0000, 0x0000, 0x2020), Events{});
  EXPECT_EQ(librds_get_pi(rds), 0x1234u);
}

TEST(DecoderMemory, InitOnCallerMemory) {
  librds_t rds;
  // Fills the memory with nonzero bytes so that any field or pointer librds_init leaves unset
  // keeps garbage. This decoder lives on the stack and must not go to librds_free.
  std::memset(&rds, 0xA5, sizeof rds);
  librds_init(&rds);
  librds_group_t g{0x1234, 0x0000, 0x0000, 0x4142};
  librds_error_t e{0, 0, 0, 0};
  librds_parse(&rds, &g, &e);  // callbacks must be null after init
  EXPECT_EQ(librds_get_pi(&rds), 0x1234u);
  EXPECT_EQ(librds_string_get_content(librds_get_ps(&rds))[0], 'A');
  librds_free(nullptr);
}

struct AfCase {
  uint16_t b;
  uint16_t c;
  uint8_t ec;
  Events expect;
};

// The rows share one decoder without a clear, so their order matters: a code is reported only the
// first time it is accepted. Codes 32 and 33 are refused twice, then accepted, then silent as
// already seen.
TEST_F(Decoder, AlternativeFrequencies) {
  const AfCase cases[] = {
      {0x0000, 0x0001, 0, {"af=1"}},            // code 0 never, 1 = 87.6 MHz
      {0x0000, 0xCC01, 0, {"af=CC"}},           // 204 = 107.9 MHz; 1 already seen
      {0x0000, 0xCDFA, 0, {}},                  // 205 (filler) and 250 never
      {0x0000, 0xE210, 0, {"af=10"}},           // 226: count code, not a frequency
      {0x0000, 0x2021, 1, {}},                  // damaged C
      {0x0800, 0x2021, 0, {}},                  // 0B: C repeats the PI
      {0x0000, 0x2021, 0, {"af=20", "af=21"}},  // now clean
      {0x0000, 0x2120, 0, {}},                  // both seen
  };
  feed(0x1234, 0x0000, 0x0000, 0x2020);
  for (const AfCase& c : cases)
    EXPECT_EQ(feed(0x1234, c.b, c.c, 0x2020, 0, 0, c.ec), c.expect) << std::hex << c.c;

  // Code c: byte c / 8, mask 0x80 >> (c % 8).
  const uint8_t* af = librds_get_af(rds);
  // Code 1 is byte 0, mask 0x80 >> 1 = 0x40. Code 204 is byte 25 with remainder 4, mask 0x08, and
  // code 16 is byte 2, mask 0x80.
  EXPECT_EQ(af[0], 0x40);
  EXPECT_EQ(af[25], 0x08);
  EXPECT_EQ(af[2], 0x80);
  EXPECT_EQ(af[4], 0xC0);  // 32 and 33

  librds_clear(rds);
  feed(0x1234, 0x0000, 0x0000, 0x2020);
  EXPECT_EQ(feed(0x1234, 0x0000, 0x2021, 0x2020), (Events{"af=20", "af=21"}));
}

// librds_af_add returns 1 only when it sets a new bit; a repeat, code 0 and the codes above 204
// tried here return 0.
TEST(AfSet, AddAndClear) {
  uint8_t set[LIBRDS_AF_SET_SIZE] = {};
  const struct {
    uint8_t code;
    int added;
  } cases[] = {{0, 0}, {1, 1}, {1, 0}, {204, 1}, {205, 0}, {207, 0}, {250, 0}, {255, 0}, {100, 1}};
  for (const auto& c : cases) EXPECT_EQ(librds_af_add(set, c.code), c.added) << int(c.code);
  EXPECT_EQ(librds_af_has(set, 100), 1);
  EXPECT_EQ(librds_af_has(set, 255), 0);
  librds_af_clear(set);
  for (uint8_t b : set) EXPECT_EQ(b, 0);
}

struct EccCase {
  const char* what;
  uint16_t b;
  uint16_t c;
  uint8_t eb;
  uint8_t ec;
  bool taken;
};

// Each row starts from a stored E1 and offers E2, so a refused group leaves E1 and an accepted one
// shows E2. The variant sits in bits 14 to 12 of C, which is why 0x80E2 still counts as variant 0.
TEST_F(Decoder, EccOnlyFromClean1AVariant0) {
  const EccCase cases[] = {
      {"1B", 0x1800, 0x00E2, 0, 0, false},
      {"1A variant 1", 0x1000, 0x10E2, 0, 0, false},
      {"1A variant 7", 0x1000, 0x70E2, 0, 0, false},
      {"damaged B", 0x1000, 0x00E2, 1, 0, false},
      {"damaged C", 0x1000, 0x00E2, 0, 1, false},
      {"1A variant 0, bit 15 set", 0x1000, 0x80E2, 0, 0, true},
  };
  feed(0x1234, 0x1000, 0x00E1, 0x0000);
  ASSERT_EQ(librds_get_ecc(rds), 0xE1);
  for (const EccCase& c : cases) {
    librds_clear(rds);
    feed(0x1234, 0x1000, 0x00E1, 0x0000);
    Events ev = feed(0x1234, c.b, c.c, 0x0000, 0, c.eb, c.ec);
    EXPECT_EQ(librds_get_ecc(rds), c.taken ? 0xE2 : 0xE1) << c.what;
    EXPECT_EQ(ev, c.taken ? Events{"ecc=E2"} : Events{}) << c.what;
  }
  librds_clear(rds);
  // An ECC of 0 is a real value, distinct from the unknown 0xFFFF, and is reported after TP.
  EXPECT_EQ(feed(0x1234, 0x1000, 0x0000, 0x0000), (Events{"pi=1234", "pty=0", "tp=0", "ecc=0"}));
}

// Covers only the callbacks this fixture registers; some of these types carry other data, such as
// clock time in 4A.
TEST_F(Decoder, OtherGroupTypesCarryOnlyPiPtyTp) {
  for (int type = 3; type < 16; type++) {
    for (int version = 0; version < 2; version++) {
      librds_clear(rds);
      // The low five bits are all set, so a group mistaken for type 0 would report TA and MS. Type
      // 3A, for example, gives 0x34BF.
      uint16_t b = static_cast<uint16_t>(type << 12 | version << 11 | 1 << 10 | 5 << 5 | 0x1F);
      EXPECT_EQ(feed(0x1234, b, 0x00E2, 0x4142), (Events{"pi=1234", "pty=5", "tp=1"}))
          << type << (version ? "B" : "A");
      EXPECT_EQ(librds_get_ta(rds), 0xFF);
      EXPECT_EQ(librds_get_ecc(rds), 0xFFFF);
    }
  }
}

// A 2A segment n fills four positions from 4n, a 2B segment two positions from 2n, taken from D.
// Segment 15 of 2B thus lands on 30 and 31, and the expected text adds up to 12 + 4 + 14 + 2 + 32
// = 64.
TEST_F(Decoder, RadioText2AAnd2BPositions) {
  feed(0x1234, 0x2003, 0x4142, 0x4344);  // 2A segment 3: positions 12..15
  EXPECT_EQ(ascii(librds_get_rt(rds, 0)).substr(10, 8), "  ABCD  ");
  EXPECT_EQ(feed(0x1234, 0x280F, 0x1234, 0x5859),
            (Events{"rt0=" + std::string(12, ' ') + "ABCD" + std::string(14, ' ') + "XY" +
                    std::string(32, ' ')}));
  // Damaged C alone: D still taken.
  thresholds(0, 0, 2, 1);
  feed(0x1234, 0x2000, 0x4142, 0x4344, 0, 0, 2, 1);
  EXPECT_EQ(levels(librds_get_rt(rds, 0)).substr(0, 4), "--22");
}

struct ToggleCase {
  const char* what;
  bool b_has_text;
  uint16_t c, d;       // characters of the toggling 2A group (flag B, segment 0)
  bool callback;       // rt1 reported
  const char* b_text;  // buffer B afterwards, first 8 positions
};

// When the flag changes, text left in the newly selected buffer is wiped before new characters go
// in. That is why EFGH disappears even when the new group repeats ABCD, and why a wipe alone is
// reported.
TEST_F(Decoder, RadioTextFlagToggle) {
  const ToggleCase cases[] = {
      {"B holds the same text", true, 0x4142, 0x4344, true, "ABCD    "},
      {"B holds other text", true, 0x5152, 0x5354, true, "QRST    "},
      {"B holds text, nothing takeable", true, 0x0000, 0x0000, true, "        "},
      {"B empty", false, 0x4142, 0x4344, true, "ABCD    "},
      {"B empty, nothing takeable", false, 0x0000, 0x0000, false, "        "},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.what);
    librds_clear(rds);
    if (c.b_has_text) {
      feed(0x1234, 0x2010, 0x4142, 0x4344);  // flag B, segment 0: ABCD
      feed(0x1234, 0x2011, 0x4546, 0x4748);  // flag B, segment 1: EFGH
    }
    feed(0x1234, 0x2000, 0x7778, 0x797A);  // flag A: wxyz, buffer A was empty
    // The last feed is a toggle only if flag A is current here; without this the row would prove
    // nothing.
    ASSERT_EQ(librds_get_rt_flag(rds), 0);
    EXPECT_EQ(ascii(librds_get_rt(rds, 1)).substr(0, 8), c.b_has_text ? "ABCDEFGH" : "        ");

    Events ev = feed(0x1234, 0x2010, c.c, c.d);
    EXPECT_EQ(librds_get_rt_flag(rds), 1);
    // The wipe and the new characters together give a single report.
    EXPECT_EQ(ev.size(), c.callback ? 1u : 0u);
    if (c.callback && !ev.empty()) {
      EXPECT_EQ(ev[0].substr(0, 4 + 8), std::string("rt1=") + c.b_text);
    }
    EXPECT_EQ(ascii(librds_get_rt(rds, 1)).substr(0, 8), c.b_text);
    EXPECT_EQ(ascii(librds_get_rt(rds, 0)).substr(0, 4), "wxyz");  // the other buffer keeps it
  }
}

// Only a clean B may set or switch the flag. A damaged B can add characters when its flag matches
// the current one, or when none is known yet.
TEST_F(Decoder, RadioTextWithDamagedBlockB) {
  thresholds(0, 0, 2, 2);
  // No flag known yet: taken, flag stays unknown.
  EXPECT_EQ(feed(0x1234, 0x2010, 0x4142, 0x4344, 0, 1).back().substr(0, 8), "rt1=ABCD");
  EXPECT_EQ(librds_get_rt_flag(rds), -1);
  EXPECT_EQ(levels(librds_get_rt(rds, 1)).substr(0, 5), "1111-");

  librds_clear(rds);
  feed(0x1234, 0x2000, 0x4142, 0x4344);  // flag A, clean
  std::string before = state(rds);
  // Damaged B with the other flag: ignored entirely.
  EXPECT_EQ(feed(0x1234, 0x2010, 0x5152, 0x5354, 0, 1), Events{});
  EXPECT_EQ(state(rds), before);
  // Damaged B with the same flag: taken at info level 1.
  EXPECT_EQ(feed(0x1234, 0x2001, 0x5152, 0x5354, 0, 1).size(), 1u);
  EXPECT_EQ(levels(librds_get_rt(rds, 0)).substr(0, 9), "00001111-");
  // Damaged B beyond the info threshold: no characters.
  before = state(rds);
  EXPECT_EQ(feed(0x1234, 0x2002, 0x5152, 0x5354, 0, 3), Events{});
  EXPECT_EQ(state(rds), before);
}

TEST_F(Decoder, TypeAndVersionReadFromDamagedBlockB) {
  thresholds(2, 2, 0, 0);
  // A damaged B still selects 0B: PS from D, and no AF from C.
  EXPECT_EQ(feed(0x1234, 0x0803, 0x1020, 0x4142, 0, 2), (Events{"pi=1234", "ps=      AB"}));
  EXPECT_EQ(levels(librds_get_ps(rds)), "------33");
}

// The errors matter only when result is 1; rejected rows leave them empty.
struct TextCase {
  const char* text;
  int result;
  librds_error_t errors;
};

TEST(ParseString, AcceptsOnlyExactHexGroups) {
  const TextCase cases[] = {
      {"", 0, {}},
      {"123456789ABCDEF", 0, {}},               // 15
      {"123456789ABCDEF0", 1, {0, 0, 0, 0}},    // 16: all clean
      {"123456789abcdef0", 1, {0, 0, 0, 0}},    // lower case
      {"123456789ABCDEF0E", 0, {}},             // 17
      {"123456789ABCDEF0E4", 1, {3, 2, 1, 0}},  // error byte: A in bits 7-6
      {"123456789ABCDEF01B", 1, {0, 1, 2, 3}},
      {"123456789ABCDEF0E40", 0, {}},  // 19
      {"123456789ABCDEF0G4", 0, {}},   // seventeenth not hex
      {"123456789ABCDEF0EG", 0, {}},   // eighteenth not hex
      {"123456789ABCDEF0 4", 0, {}},
      {"0x3456789ABCDEF000", 0, {}},
      {" 123456789ABCDEF0", 0, {}},
      {"+23456789ABCDEF000", 0, {}},
      {"-23456789ABCDEF000", 0, {}},
      {"1234 6789ABCDEF00", 0, {}},
  };
  for (const TextCase& c : cases) {
    // Presets that no row expects, so a field the conversion forgets to write shows up. The block
    // checks below use fixed numbers, which requires each accepted row to start with
    // 123456789ABCDEF0.
    librds_group_t g{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    librds_error_t e{9, 9, 9, 9};
    EXPECT_EQ(librds_utils_convert(c.text, &g, &e), c.result) << '"' << c.text << '"';
    if (c.result) {
      EXPECT_EQ(g.a, 0x1234);
      EXPECT_EQ(g.b, 0x5678);
      EXPECT_EQ(g.c, 0x9ABC);
      EXPECT_EQ(g.d, 0xDEF0);
      EXPECT_EQ(e.a, c.errors.a) << c.text;
      EXPECT_EQ(e.b, c.errors.b) << c.text;
      EXPECT_EQ(e.c, c.errors.c) << c.text;
      EXPECT_EQ(e.d, c.errors.d) << c.text;
    }

    librds_t* rds = librds_new();
    std::string before = state(rds);
    EXPECT_EQ(librds_parse_string(rds, c.text), c.result) << c.text;
    // A rejected text must leave a fresh decoder untouched. PI is checked only when block A is
    // clean, which leaves out the E4 row, where A has level 3.
    if (!c.result) {
      EXPECT_EQ(state(rds), before) << c.text;
    } else if (c.errors.a == 0) {
      EXPECT_EQ(librds_get_pi(rds), 0x1234u) << c.text;
    }
    librds_free(rds);
  }
  librds_group_t g;
  librds_error_t e;
  EXPECT_EQ(librds_utils_convert(nullptr, &g, &e), 0);
  librds_t* rds = librds_new();
  EXPECT_EQ(librds_parse_string(rds, nullptr), 0);
  // Block A at level 3: no PI from an 18-character text with error bits C0.
  EXPECT_EQ(librds_parse_string(rds,
                                "12340000000020"
                                "20C0"),
            1);
  EXPECT_EQ(librds_get_pi(rds), 0xFFFFFFFFu);
  // PTY still arrives because damage is judged per block: C0 marks A as level 3 and leaves B
  // clean.
  EXPECT_EQ(librds_get_pty(rds), 0);
  librds_free(rds);
}

}  // namespace
