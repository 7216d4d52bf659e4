// The encoder's groups go through the program's own decoder and must come
// back as the station's data.

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "librds/librds.h"
#include "rds-encoder.h"
#include "stations.h"

namespace {

// The list is static, so the returned reference stays valid until the program ends and the address
// can be handed to sim_rds_encoder_init. An unknown name records a test failure and yields an
// empty station instead of a dangling reference.
const sim_station_t& builtin(const char* name) {
  static const std::vector<sim_station_t> list = sim_stations_builtin();
  for (const sim_station_t& s : list) {
    if (s.name == name) return s;
  }
  static sim_station_t none;
  ADD_FAILURE() << "no built-in station " << name;
  return none;
}

// Code points of a UTF-8 text, as the decoder would show it.
std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) out += g_utf8_get_char(p);
  return out;
}

// Widens the decoder's 16-bit units to char32_t so the result compares directly with what
// code_points returns. Only the length the decoder reports is copied, not the whole capacity.
std::u32string decoded(const librds_string_t* text) {
  std::u32string out;
  const uint16_t* content = librds_string_get_content(text);
  for (uint8_t i = 0; i < librds_string_get_length(text); i++) out += content[i];
  return out;
}

// Every received position holds the expected character (or the padding after it).
bool no_wrong_character(const librds_string_t* text, const std::u32string& expected) {
  const uint16_t* content = librds_string_get_content(text);
  const uint8_t* errors = librds_string_get_errors(text);
  for (int i = 0; i < librds_string_get_capacity(text); i++) {
    // Positions not received so far are skipped, so a half-received text passes and the check can
    // run after any group.
    if (errors[i] == LIBRDS_STRING_EMPTY) continue;
    // For an expected "AB", positions 0 and 1 must hold A and B, position 2 the value 0, and
    // position 3 onwards spaces. When the expected text fills the whole capacity, as a padded PS
    // or a 64-character text does, the marker position is never reached.
    char32_t want = i < static_cast<int>(expected.size()) ? expected[i] : U' ';
    if (i == static_cast<int>(expected.size())) want = 0;  // the end-of-text marker
    if (content[i] != want) return false;
  }
  return true;
}

struct round_trip_t {
  const char* name;
  sim_station_t station;
};

// Collects edge values in one station: characters beyond ASCII, the highest programme type, an ECC
// of zero, which must stay distinct from a missing one, and a long frequency list.
sim_station_t custom_station() {
  sim_station_t s;
  s.name = "custom";
  s.pi = 0xC2A7;
  s.ps = "Café Ñ$";
  // The replaced part is 19 characters long and so is its replacement, which keeps the text at
  // exactly 64.
  s.rt[0] = std::string(64, 'x').replace(0, 19, "Exactly sixty-four ");  // no end marker
  s.rt[1] = "Zwölf Boxkämpfer jagen Eva €5";
  s.pty = 31;
  s.tp = true;
  s.ta = true;
  s.ms = false;
  s.ecc = 0x00;
  // The loop runs until the list holds 25 entries, 87600 to 106800 in steps of 800, the most that
  // one RDS frequency list can announce.
  for (int f = 87600; s.af.size() < 25; f += 800) s.af.push_back(f);
  return s;
}

// Sets neither texts nor frequencies nor an ECC, so the round trip also shows that the decoder
// reports nothing that was not sent. The two-character name has to come back padded with spaces.
sim_station_t plain_station() {
  sim_station_t s;
  s.name = "plain";
  s.pi = 0x1234;
  s.ps = "AB";
  s.pty = 0;
  return s;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// round_trip_t. Without it a failing case would be printed as raw bytes.
void PrintTo(const round_trip_t& r, std::ostream* os) { *os << r.name; }

// Each station gets a new decoder, so text or flags left by one case cannot make the next one
// pass.
class RoundTrip : public testing::TestWithParam<round_trip_t> {
 protected:
  librds_t* rds = nullptr;
  void SetUp() override { rds = librds_new(); }
  void TearDown() override { librds_free(rds); }
};

TEST_P(RoundTrip, CleanGroupsDecodeToTheStationsData) {
  const sim_station_t& s = GetParam().station;
  sim_rds_encoder_t encoder;
  sim_rds_encoder_init(&encoder, &s);
  std::u32string ps = code_points(s.ps);
  // A programme service name on air is always eight characters, so a shorter one is compared with
  // its space padding.
  ps.resize(8, U' ');
  std::u32string rt[2] = {code_points(s.rt[0]), code_points(s.rt[1])};
  // An empty text counts as complete from the start, because no group will ever deliver it.
  bool complete[2] = {rt[0].empty(), rt[1].empty()};
  std::set<std::pair<int, int>> types;  // (type, version)

  for (int i = 0; i < 3000; i++) {
    // About eleven groups go out per second, so 3000 groups move the clock by 272 seconds. That
    // crosses several minute boundaries, which the clock-time group checked below depends on.
    sim_rds_group_t g = sim_rds_encoder_next(&encoder, 1700000000 + i / 11);
    std::string text = sim_rds_format(g, sim_rds_errors_t{}, false);
    // Four blocks of four hexadecimal digits plus two digits for the error byte.
    ASSERT_EQ(text.size(), 18u);
    ASSERT_EQ(librds_parse_string(rds, text.c_str()), 1) << text;
    // The top four bits of the second block are the group type and bit 11 is the version: 0x2543
    // gives {2, 0}, which is group 2A.
    types.insert({g.block[1] >> 12, (g.block[1] >> 11) & 1});
    for (int f = 0; f < 2; f++) {
      const librds_string_t* got = librds_get_rt(rds, static_cast<uint8_t>(f));
      ASSERT_TRUE(no_wrong_character(got, rt[f])) << "RadioText " << f << " after group " << i;
      // The flag is kept once set, since it is enough that the text was whole after some group. It
      // need not be whole after the last one.
      if (!rt[f].empty() && decoded(got) == rt[f]) complete[f] = true;
    }
  }
  EXPECT_EQ(decoded(librds_get_ps(rds)), ps);
  EXPECT_TRUE(complete[0]) << "RadioText A never came back whole";
  EXPECT_TRUE(complete[1]) << "RadioText B never came back whole";
  EXPECT_EQ(librds_get_pi(rds), static_cast<uint32_t>(s.pi));
  EXPECT_EQ(librds_get_pty(rds), s.pty);
  EXPECT_EQ(librds_get_tp(rds), s.tp);
  EXPECT_EQ(librds_get_ta(rds), s.ta);
  EXPECT_EQ(librds_get_ms(rds), s.ms);
  // A negative ECC means the station sends none. The zero of the custom station is a real value
  // and must come back as zero.
  EXPECT_EQ(librds_get_ecc(rds), s.ecc < 0 ? LIBRDS_ECC_UNKNOWN : s.ecc);

  std::set<int> want_af, got_af;
  for (int f : s.af) want_af.insert(sim_rds_af_code(f));
  // Asking for all 256 codes also finds frequencies the station never listed. As sets, the two
  // sides compare without regard to order or repetition.
  for (int code = 0; code < 256; code++) {
    if (librds_af_has(librds_get_af(rds), static_cast<uint8_t>(code))) got_af.insert(code);
  }
  EXPECT_EQ(got_af, want_af);

  // A version B station must use 0B and 2B for its name and texts, while the ECC and clock groups
  // are expected as 1A and 4A for either version.
  int version = s.version_b ? 1 : 0;
  EXPECT_TRUE(types.count({0, version}));
  if (!s.rt[0].empty() || !s.rt[1].empty()) {
    EXPECT_TRUE(types.count({2, version}));
  }
  if (s.ecc >= 0) {
    EXPECT_TRUE(types.count({1, 0}));
  }
  EXPECT_TRUE(types.count({4, 0}));   // clock time
  EXPECT_TRUE(types.count({15, 1}));  // fast basic tuning
}

// The names are separate from the station names because GoogleTest does not accept spaces in a
// parameter name. The stations are copied into the parameters, and builtin creates its list on the
// first call.
INSTANTIATE_TEST_SUITE_P(Stations, RoundTrip,
                         testing::Values(round_trip_t{"SimOne", builtin("Sim One")},
                                         round_trip_t{"ClassicOver0B2B", builtin("Classic Sim")},
                                         round_trip_t{"CharactersAndFullLists", custom_station()},
                                         round_trip_t{"NoTextNoAfNoEcc", plain_station()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RdsCharacters, EveryCharacterOfTheSetMapsBackToItsByte) {
  for (int b = 0x20; b <= 0xFE; b++) {
    uint16_t cp = librds_string_convert(static_cast<uint8_t>(b));
    // Compares characters and not bytes, so if two bytes stand for the same character, either of
    // them is a correct answer.
    EXPECT_EQ(librds_string_convert(sim_rds_char(cp)), cp) << std::hex << b;
  }
  // The dollar sign is not at its ASCII position in the RDS character set, so passing ASCII
  // through unchanged would fail here. A character outside the set becomes a question mark.
  EXPECT_EQ(sim_rds_char(U'$'), 0xAB);
  EXPECT_EQ(sim_rds_char(U'€'), 0xA9);
  EXPECT_EQ(sim_rds_char(U'漢'), '?');
}

struct format_case_t {
  sim_rds_errors_t errors;
  const char* fresh;
  const char* legacy;
};

// The fresh form packs two bits per block with A on top, so levels 0, 1, 2, 3 give 16 + 8 + 3 =
// 0x1B. The legacy form leaves out block A and its level and puts B lowest: 1 + 8 + 48 = 0x39.
const format_case_t format_cases[] = {
    {{{0, 0, 0, 0}}, "6A010542E1CD202000", "0542E1CD202000"},
    {{{0, 1, 2, 3}}, "6A010542E1CD20201B", "0542E1CD202039"},
    {{{3, 0, 0, 0}}, "6A010542E1CD2020C0", "0542E1CD202000"},
    {{{0, 0, 0, 1}}, "6A010542E1CD202001", "0542E1CD202010"},
};

TEST(RdsFormat, GroupPayloadsInBothForms) {
  const sim_rds_group_t g = {{0x6A01, 0x0542, 0xE1CD, 0x2020}};
  for (const format_case_t& c : format_cases) {
    EXPECT_EQ(sim_rds_format(g, c.errors, false), c.fresh);
    EXPECT_EQ(sim_rds_format(g, c.errors, true), c.legacy);
  }
}

TEST(RdsFormat, LegacyErrorBitsMoveBackToTheirBlocks) {
  // The client rebuilds the 18-character error byte as ((e & 3) << 4) | (e & 0x0C) | ((e >> 4) & 3).
  const sim_rds_group_t g = {{0x1111, 0x2222, 0x3333, 0x4444}};
  for (int b = 0; b < 4; b++) {
    for (int c = 0; c < 4; c++) {
      for (int d = 0; d < 4; d++) {
        sim_rds_errors_t e = {{0, static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)}};
        // The error byte follows three blocks in the legacy form and four in the fresh one, hence
        // offsets 12 and 16. Block A stays at level 0 throughout, as the legacy form has no room
        // for it. Levels 1, 2, 3 give 0x39, which rebuilds to 0x1B.
        unsigned legacy = std::stoul(sim_rds_format(g, e, true).substr(12), nullptr, 16);
        unsigned fresh = std::stoul(sim_rds_format(g, e, false).substr(16), nullptr, 16);
        EXPECT_EQ(((legacy & 3) << 4) | (legacy & 0x0C) | ((legacy >> 4) & 3), fresh);
      }
    }
  }
}

TEST(RdsFormat, PiCarriesOneQuestionMarkPerErrorLevel) {
  EXPECT_EQ(sim_rds_format_pi(0x6A01, 0), "6A01");
  EXPECT_EQ(sim_rds_format_pi(0x00AB, 2), "00AB??");
  // A level above 3 is capped at three question marks.
  EXPECT_EQ(sim_rds_format_pi(0xFFFF, 9), "FFFF???");
}

TEST(RdsDamage, ErrorBitsMarkExactlyTheChangedBlocks) {
  sim_rds_encoder_t encoder;
  sim_rds_encoder_init(&encoder, &builtin("Sim Rock"));
  // The fixed seed makes each run damage the same blocks, so a failure can be repeated.
  std::mt19937 rng(3);
  int damaged = 0, blocks = 0;
  std::map<int, int> levels;
  for (int i = 0; i < 5000; i++) {
    sim_rds_group_t clean = sim_rds_encoder_next(&encoder, 0);
    // Damage is done in place, so the untouched group is kept for comparison.
    sim_rds_group_t g = clean;
    sim_rds_errors_t e = sim_rds_damage(&g, 0.3, &rng);
    std::string text = sim_rds_format(g, e, false);
    librds_group_t blocks_read;
    librds_error_t errors_read;
    ASSERT_EQ(librds_utils_convert(text.c_str(), &blocks_read, &errors_read), 1);
    const uint8_t read[4] = {errors_read.a, errors_read.b, errors_read.c, errors_read.d};
    for (int b = 0; b < 4; b++) {
      blocks++;
      EXPECT_EQ(read[b], e.level[b]);
      // Holds in both directions: a changed block must carry a level, and a block with a level
      // must really differ.
      EXPECT_EQ(e.level[b] != 0, g.block[b] != clean.block[b]) << "group " << i << " block " << b;
      damaged += e.level[b] != 0;
      levels[e.level[b]]++;
    }
  }
  // With 20000 blocks damaged independently, the standard deviation is about 0.003, so the
  // tolerance of 0.02 leaves ample room.
  EXPECT_NEAR(static_cast<double>(damaged) / blocks, 0.3, 0.02);
  EXPECT_GT(levels[1], 0);
  EXPECT_GT(levels[2], 0);
  EXPECT_GT(levels[3], 0);
}

TEST(RdsDamage, DecoderThatTrustsOnlyCleanBlocksStillGetsEverythingRight) {
  // With both thresholds at 0 the decoder takes only blocks marked clean; a
  // changed block marked clean would put a wrong character in.
  const sim_station_t& s = builtin("Sim One");
  sim_rds_encoder_t encoder;
  sim_rds_encoder_init(&encoder, &s);
  librds_t* rds = librds_new();
  std::mt19937 rng(11);
  std::u32string ps = code_points(s.ps);
  ps.resize(8, U' ');
  std::u32string rt[2] = {code_points(s.rt[0]), code_points(s.rt[1])};
  // With a quarter of the blocks damaged, many groups contribute only in part, so the run is long
  // enough for every piece to arrive intact at some point.
  for (int i = 0; i < 6000; i++) {
    sim_rds_group_t g = sim_rds_encoder_next(&encoder, 0);
    sim_rds_errors_t e = sim_rds_damage(&g, 0.25, &rng);
    ASSERT_EQ(librds_parse_string(rds, sim_rds_format(g, e, false).c_str()), 1);
    ASSERT_TRUE(no_wrong_character(librds_get_ps(rds), ps)) << "group " << i;
    ASSERT_TRUE(no_wrong_character(librds_get_rt(rds, 0), rt[0])) << "group " << i;
    ASSERT_TRUE(no_wrong_character(librds_get_rt(rds, 1), rt[1])) << "group " << i;
  }
  // The name must be complete by now. The two texts are only held to having no wrong character.
  EXPECT_EQ(decoded(librds_get_ps(rds)), ps);
  EXPECT_EQ(librds_get_ecc(rds), s.ecc);
  EXPECT_EQ(librds_get_pty(rds), s.pty);
  librds_free(rds);
}

}  // namespace
