// The decoder beyond PS, RadioText and the flags: clock time (4A), programme
// type name (10A), open data registrations (3A) with RadioText Plus, other
// networks (14A/14B), statistics and RBDS call letters. The real groups come
// from the captures in the shared data folder (file and line cited); their
// expected values were worked out by hand from the bit layouts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "librds/librds.h"
#include "support/capture.h"

namespace {

// "AAAA BBBB CCCC DDDD" with the error levels of the four blocks.
void feed(librds_t* rds, const char* blocks, int ea = 0, int eb = 0, int ec = 0, int ed = 0) {
  unsigned a, b, c, d;
  ASSERT_EQ(std::sscanf(blocks, "%x %x %x %x", &a, &b, &c, &d), 4) << blocks;
  librds_group_t g = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                      static_cast<uint16_t>(d)};
  librds_error_t e = {static_cast<uint8_t>(ea), static_cast<uint8_t>(eb), static_cast<uint8_t>(ec),
                      static_cast<uint8_t>(ed)};
  librds_parse(rds, &g, &e);
}

std::string text(const librds_string_t* t) {
  std::string out;
  for (int i = 0; i < librds_string_get_length(t); i++) {
    uint16_t c = librds_string_get_content(t)[i];
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

struct Decoder : ::testing::Test {
  librds_t* rds = librds_new();
  int ct_calls = 0, ptyn_calls = 0, oda_calls = 0, rtplus_calls = 0, eon_calls = 0;
  std::vector<std::pair<uint16_t, uint8_t>> ta_switches;

  void SetUp() override {
    librds_set_user_data(rds, this);
    librds_register_ct(rds,
                       [](const librds_ct_t*, void* u) { static_cast<Decoder*>(u)->ct_calls++; });
    librds_register_ptyn(
        rds, [](const librds_string_t*, void* u) { static_cast<Decoder*>(u)->ptyn_calls++; });
    librds_register_oda(
        rds, [](const librds_oda_t*, uint8_t, void* u) { static_cast<Decoder*>(u)->oda_calls++; });
    librds_register_rtplus(
        rds, [](const librds_rtplus_t*, void* u) { static_cast<Decoder*>(u)->rtplus_calls++; });
    librds_register_eon(
        rds, [](const librds_eon_t*, void* u) { static_cast<Decoder*>(u)->eon_calls++; });
    librds_register_eon_ta(rds, [](uint16_t pi, uint8_t ta, void* u) {
      static_cast<Decoder*>(u)->ta_switches.emplace_back(pi, ta);
    });
  }
  void TearDown() override { librds_free(rds); }

  const librds_eon_t* network(uint16_t pi) const {
    uint8_t n;
    const librds_eon_t* list = librds_get_eon(rds, &n);
    for (int i = 0; i < n; i++)
      if (list[i].pi == pi) return &list[i];
    return nullptr;
  }
};

struct CtCase {
  const char* group;
  int year, month, day, hour, minute, offset;
  const char* source;
};

// Real 4A groups, and groups made for the calendar's edges.
const CtCase ct_cases[] = {
    {"C202 41E1 BF99 6DC2", 2015, 9, 27, 22, 55, 2, "uk_c202_bbcr2: MJD 57292"},
    {"2205 4541 CD94 F944", 2020, 8, 21, 15, 37, 4, "cz_2205_radiof1: MJD 59082"},
    {"D3F9 4541 C9DE D984", 2019, 5, 4, 13, 38, 4, "de_d3f9_landeswelle: MJD 58607"},
    // MJD 58848 = 2019-12-31, 23:59, offset -10.
    {"1234 4001 CBC1 7EEA", 2019, 12, 31, 23, 59, -10, "last minute of a year, west"},
    // MJD 58849 = 2020-01-01 00:00, offset 0.
    {"1234 4001 CBC2 0000", 2020, 1, 1, 0, 0, 0, "first minute of a year"},
    // MJD 58908 = 2020-02-29 (leap day), 12:30, offset +28 (14 hours, the largest).
    {"1234 4001 CC38 C79C", 2020, 2, 29, 12, 30, 28, "leap day, largest offset"},
};

TEST_F(Decoder, ClockTimeFromReal4AGroups) {
  for (const auto& c : ct_cases) {
    SCOPED_TRACE(c.source);
    librds_clear(rds);
    feed(rds, c.group);
    const librds_ct_t* ct = librds_get_ct(rds);
    EXPECT_EQ(ct->year, c.year);
    EXPECT_EQ(ct->month, c.month);
    EXPECT_EQ(ct->day, c.day);
    EXPECT_EQ(ct->hour, c.hour);
    EXPECT_EQ(ct->minute, c.minute);
    EXPECT_EQ(ct->offset, c.offset);
  }
}

TEST_F(Decoder, ImpossibleOrDamagedClockTimeIsIgnored) {
  feed(rds, "C202 41E1 BF99 6DC2");
  ASSERT_EQ(ct_calls, 1);
  const struct {
    const char* group;
    int ec, ed;
    const char* why;
  } cases[] = {
      {"1234 4001 CBC1 8000", 0, 0, "hour 24"},
      {"1234 4001 CBC1 7F00", 0, 0, "minute 60"},
      {"1234 4001 CBC1 701D", 0, 0, "offset +29 half hours"},
      {"1234 4001 CBC1 703D", 0, 0, "offset -29 half hours"},
      {"1234 4000 0000 7000", 0, 0, "MJD 0: no date"},
      {"1234 4001 CBC1 7EEA", 1, 0, "block C corrected"},
      {"1234 4001 CBC1 7EEA", 0, 3, "block D lost"},
      {"1234 4801 CBC1 7EEA", 0, 0, "4B carries no clock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    feed(rds, c.group, 0, 0, c.ec, c.ed);
    EXPECT_EQ(ct_calls, 1);
    EXPECT_EQ(librds_get_ct(rds)->year, 2015);
  }
  // The same minute again is no change; the next one is.
  feed(rds, "C202 41E1 BF99 6DC2");
  EXPECT_EQ(ct_calls, 1);
  feed(rds, "C202 41E1 BF99 6E02");
  EXPECT_EQ(ct_calls, 2);
  EXPECT_EQ(librds_get_ct(rds)->minute, 56);
}

TEST(MjdToDate, AgreesWithTheCalendarAcrossTheCentury) {
  // Day 15079 is 1900-03-01; walk every day to 2100-02-28 against a civil calendar.
  int y = 1900, m = 3, d = 1;
  const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (uint32_t mjd = 15079; mjd <= 88127; mjd++) {
    uint16_t year;
    uint8_t month, day;
    librds_mjd_to_date(mjd, &year, &month, &day);
    ASSERT_EQ(year * 10000 + month * 100 + day, y * 10000 + m * 100 + d) << "MJD " << mjd;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (++d > days[m - 1] + (m == 2 && leap)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
}

TEST_F(Decoder, ProgrammeTypeNameEndsAtCarriageReturns) {
  // pl_3abc_cri-pirate, lines 2-3 of the 10A groups: "CRI." then "CN" and two CRs.
  feed(rds, "3ABC A750 4352 492E");
  feed(rds, "3ABC A751 434E 0D0D");
  EXPECT_EQ(text(librds_get_ptyn(rds)), "CRI.CN");
  EXPECT_EQ(ptyn_calls, 2);
  feed(rds, "3ABC A751 434E 0D0D");
  EXPECT_EQ(ptyn_calls, 2) << "no change, no report";

  // The other A/B flag starts a new name.
  feed(rds, "3ABC A760 4A41 5A5A");
  EXPECT_EQ(text(librds_get_ptyn(rds)), "JAZZ    ");
  EXPECT_EQ(librds_get_ptyn(rds)->errors[4], LIBRDS_STRING_EMPTY);
}

TEST_F(Decoder, ProgrammeTypeNameCarriesErrorLevelsLikeThePs) {
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, 1);
  feed(rds, "3ABC A750 4352 492E", 0, 0, 1, 2);
  const librds_string_t* ptyn = librds_get_ptyn(rds);
  EXPECT_EQ(text(ptyn).substr(0, 2), "CR");
  EXPECT_GT(ptyn->errors[0], 0);
  EXPECT_EQ(ptyn->errors[2], LIBRDS_STRING_EMPTY) << "block D beyond the threshold";
}

TEST_F(Decoder, OpenDataApplicationsFromReal3AGroups) {
  const struct {
    const char* group;
    uint8_t app_group;
    uint16_t aid;
    const char* name;
    const char* source;
  } cases[] = {
      {"D3F9 3550 4C8D CD46", 8 << 1, 0xCD46, "Traffic Message Channel (TMC)",
       "de_d3f9_landeswelle: TMC in 8A"},
      {"3ABC 3758 0000 4BD7", 12 << 1, 0x4BD7, "RadioText Plus (RT+)",
       "pl_3abc_cri-pirate: RT+ in 12A"},
      {"C202 31F8 0000 0093", 12 << 1, 0x0093, "DAB cross-referencing",
       "uk_c202_bbcr2: DAB cross-referencing in 12A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    librds_clear(rds);
    feed(rds, c.group);
    uint8_t n;
    const librds_oda_t* list = librds_get_oda(rds, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0].group, c.app_group);
    EXPECT_EQ(list[0].aid, c.aid);
    EXPECT_STREQ(librds_oda_name(list[0].aid), c.name);
  }
  EXPECT_EQ(librds_oda_name(0x1234), nullptr);

  // The landeswelle alternates two TMC messages: one entry, reported on each change only.
  librds_clear(rds);
  oda_calls = 0;
  for (int i = 0; i < 3; i++) {
    feed(rds, "D3F9 3550 4C8D CD46");
    feed(rds, "D3F9 3550 0007 CD46");
  }
  uint8_t n;
  const librds_oda_t* list = librds_get_oda(rds, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(list[0].message, 0x0007);
  EXPECT_EQ(oda_calls, 6);
  // A damaged AID registers nothing.
  feed(rds, "D3F9 3550 0000 4BD7", 0, 0, 0, 1);
  librds_get_oda(rds, &n);
  EXPECT_EQ(n, 1);
}

// RT+ groups for 12A made from the layout: toggle, running, two tags.
std::string rtplus_group(int toggle, int running, int type1, int start1, int len1, int type2,
                         int start2, int len2) {
  unsigned b = 0xC000 | toggle << 4 | running << 3 | (type1 >> 3);
  unsigned c = (type1 & 7) << 13 | start1 << 7 | len1 << 1 | (type2 >> 5);
  unsigned d = (type2 & 0x1F) << 11 | start2 << 5 | len2;
  char out[32];
  std::snprintf(out, sizeof out, "3ABC %04X %04X %04X", b, c, d);
  return out;
}

std::string tagged(librds_t* rds, uint8_t type) {
  uint16_t buf[LIBRDS_RT_LENGTH + 1];
  if (!librds_get_rtplus_text(rds, type, buf, LIBRDS_RT_LENGTH + 1)) return "(none)";
  std::string out;
  for (int i = 0; buf[i]; i++) out += static_cast<char>(buf[i]);
  return out;
}

void radiotext(librds_t* rds, const char* text64) {
  for (int seg = 0; seg < 16; seg++) {
    char g[32];
    const char* p = text64 + 4 * seg;
    std::snprintf(g, sizeof g, "3ABC %04X %02X%02X %02X%02X", 0x2000 | seg, p[0], p[1], p[2], p[3]);
    feed(rds, g);
  }
}

TEST_F(Decoder, RadioTextPlusTagsTitleAndArtist) {
  feed(rds, "3ABC 3758 0000 4BD7");  // RT+ registered for 12A
  ASSERT_TRUE(librds_get_rtplus(rds)->registered);
  const char* rt = "Now: Blue Monday by New Order\r                                  ";
  radiotext(rds, rt);
  // Title "Blue Monday" at 5, ten more; artist "New Order" at 20, eight more.
  feed(rds, rtplus_group(0, 1, 1, 5, 10, 4, 20, 8).c_str());
  EXPECT_EQ(tagged(rds, 1), "Blue Monday");
  EXPECT_EQ(tagged(rds, 4), "New Order");
  EXPECT_STREQ(librds_rtplus_type_name(1), "Item title");
  EXPECT_STREQ(librds_rtplus_type_name(4), "Item artist");
  EXPECT_EQ(librds_get_rtplus(rds)->item_running, 1);
  int calls = rtplus_calls;
  feed(rds, rtplus_group(0, 1, 1, 5, 10, 4, 20, 8).c_str());
  EXPECT_EQ(rtplus_calls, calls) << "same tags, no report";

  // A tag past the text's end (the CR at 29) is not applied; one past 64 is dropped.
  feed(rds, rtplus_group(0, 1, 2, 25, 10, 3, 60, 4).c_str());
  EXPECT_EQ(tagged(rds, 2), "(none)");
  EXPECT_FALSE(librds_get_rtplus(rds)->tags[3].valid);
  // Dummy tags (type 0), as the pl_3abc station sends them, change nothing.
  feed(rds, "3ABC C740 0000 0000");
  EXPECT_EQ(tagged(rds, 1), "Blue Monday");
  // A damaged tag group is ignored; a toggled item clears the old tags.
  feed(rds, rtplus_group(1, 1, 1, 0, 3, 0, 0, 0).c_str(), 0, 0, 1, 0);
  EXPECT_EQ(tagged(rds, 4), "New Order");
  feed(rds, rtplus_group(1, 1, 1, 0, 3, 0, 0, 0).c_str());
  EXPECT_EQ(tagged(rds, 1), "Now:");
  EXPECT_EQ(tagged(rds, 4), "(none)");
}

TEST_F(Decoder, RadioTextPlusOnlyInTheRegisteredGroup) {
  radiotext(rds, "Now: Blue Monday by New Order\r                                  ");
  feed(rds, rtplus_group(0, 1, 1, 5, 10, 0, 0, 0).c_str());
  EXPECT_EQ(tagged(rds, 1), "(none)") << "no registration yet";
  feed(rds, "3ABC 3758 0000 4BD7");
  feed(rds, "3ABC B000 1F40 0000");  // an 11A group is not the RT+ group
  EXPECT_EQ(tagged(rds, 1), "(none)");
}

TEST_F(Decoder, OtherNetworksFromReal14AGroups) {
  // uk_c202_bbcr2, lines 156-169: BBC Radio 3 (C203), PS over variants 0-3, PTY 14.
  for (const char* g : {"C202 E1E0 4242 C203", "C202 E1E1 4320 C203", "C202 E1E2 5233 C203",
                        "C202 E1E3 2020 C203", "C202 E1ED 7000 C203"})
    feed(rds, g);
  // Lines 9-29: BBC Cambridgeshire (C41A), AF method A (E1 = one code, 55 = 96.0 MHz), PTY 9.
  for (const char* g : {"C202 E1F0 4242 C41A", "C202 E1F1 4320 C41A", "C202 E1F2 4361 C41A",
                        "C202 E1F3 6D62 C41A", "C202 E1F4 E155 C41A", "C202 E1FD 4800 C41A"})
    feed(rds, g);
  const librds_eon_t* r3 = network(0xC203);
  ASSERT_NE(r3, nullptr);
  EXPECT_EQ(text(&r3->ps), "BBC R3  ");
  EXPECT_EQ(r3->pty, 14);
  EXPECT_EQ(r3->ta, 0);
  EXPECT_EQ(r3->tp, 0);
  const librds_eon_t* cambs = network(0xC41A);
  ASSERT_NE(cambs, nullptr);
  EXPECT_EQ(text(&cambs->ps), "BBC Camb");
  EXPECT_EQ(cambs->pty, 9);
  EXPECT_TRUE(librds_af_has(cambs->af, 0x55));
  EXPECT_FALSE(librds_af_has(cambs->af, 0xE1));
  EXPECT_GE(eon_calls, 6);
}

TEST_F(Decoder, OtherNetworksWithDamagedBlocks) {
  feed(rds, "C202 E1E0 4242 C203", 0, 0, 0, 1);  // the other network's PI corrected
  feed(rds, "C202 E1E0 4242 C203", 0, 1, 0, 0);  // the variant corrected
  EXPECT_EQ(network(0xC203), nullptr);
  feed(rds, "C202 E1ED 7000 C203", 0, 0, 2, 0);  // PTY from a damaged C
  ASSERT_NE(network(0xC203), nullptr);
  EXPECT_EQ(network(0xC203)->pty, LIBRDS_UNKNOWN);
  // PS characters within the PS threshold keep their error level.
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, 2);
  feed(rds, "C202 E1E0 4242 C203", 0, 0, 2, 0);
  EXPECT_EQ(text(&network(0xC203)->ps).substr(0, 2), "BB");
  EXPECT_GT(network(0xC203)->ps.errors[0], 0);
  feed(rds, "C202 E1E0 4242 C203");
  EXPECT_EQ(network(0xC203)->ps.errors[0], 0);
}

TEST_F(Decoder, OtherNetworkVariantsWithoutKeptDataMakeNoRecord) {
  // uk_c202_bbcr2, lines 99 and 104: linkage (variant 12) and variant 15 name the
  // tuned station itself; it is no other network.
  feed(rds, "C202 E1EF 0003 C202");
  feed(rds, "C202 E1EC 8003 C202");
  EXPECT_EQ(network(0xC202), nullptr);
  EXPECT_EQ(eon_calls, 0);
  // Once a network is known, such a group still brings its TP.
  feed(rds, "C202 E1ED 7000 C203");
  feed(rds, "C202 E1FC 8003 C203");
  ASSERT_NE(network(0xC203), nullptr);
  EXPECT_EQ(network(0xC203)->tp, 1);
}

TEST_F(Decoder, OtherNetworkTrafficAnnouncementSwitching) {
  // 14B: TP and TA of network C201.
  feed(rds, "C202 E818 0000 C201");
  feed(rds, "C202 E818 0000 C201");
  feed(rds, "C202 E810 0000 C201");
  ASSERT_EQ(ta_switches.size(), 2u);
  EXPECT_EQ(ta_switches[0], std::make_pair(uint16_t{0xC201}, uint8_t{1}));
  EXPECT_EQ(ta_switches[1], std::make_pair(uint16_t{0xC201}, uint8_t{0}));
  EXPECT_EQ(network(0xC201)->tp, 1);
}

TEST_F(Decoder, OtherNetworkTableIsBounded) {
  for (int i = 0; i < LIBRDS_EON_MAX + 5; i++) {
    char g[32];
    std::snprintf(g, sizeof g, "C202 E1ED 7000 %04X", 0x1000 + i);
    feed(rds, g);
  }
  uint8_t n;
  librds_get_eon(rds, &n);
  EXPECT_EQ(n, LIBRDS_EON_MAX);
  librds_clear(rds);
  librds_get_eon(rds, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(Decoder, StatisticsCountTypesAndTheLastHundredGroups) {
  for (int i = 0; i < 150; i++) feed(rds, "C202 0408 E0E1 4242");
  for (int i = 0; i < 50; i++) feed(rds, "C202 2000 4142 4344", 0, 1, 3, 0);
  feed(rds, "C202 0000 0000 0000", 0, 3, 0, 0);  // block B lost: no type
  const librds_stats_t* st = librds_get_stats(rds);
  EXPECT_EQ(st->groups[0][0], 150u);
  EXPECT_EQ(st->groups[2][0], 50u);
  EXPECT_EQ(st->total, 201u);
  // The window holds 49 clean 0A, 50 damaged 2A and the last group.
  EXPECT_EQ(st->window_len, LIBRDS_STATS_WINDOW);
  EXPECT_EQ(st->corrected, 50);
  EXPECT_EQ(st->lost, 51);
}

TEST(RbdsCallLetters, KAndWRanges) {
  const struct {
    uint16_t pi;
    const char* call;
  } cases[] = {
      {0x1000, "KAAA"}, {0x1001, "KAAB"}, {0x54A7, "KZZZ"}, {0x54A8, "WAAA"},
      {0x994F, "WZZZ"}, {0x0FFF, ""},     {0x9950, ""},     {0xC202, ""},
  };
  for (const auto& c : cases) {
    char out[5] = "xxxx";
    EXPECT_EQ(librds_rbds_call_letters(c.pi, out), *c.call != 0) << std::hex << c.pi;
    EXPECT_STREQ(out, c.call) << std::hex << c.pi;
  }
}

// Every capture replayed: the extended fields match what each station sends.
TEST_F(Decoder, RealCapturesCarryWhatTheirStationsSend) {
  const struct {
    const char* file;
    int ct_year;  // 0: no clock time in the capture
    const char* ptyn;
    uint16_t aid;  // 0: no registration
    int networks;
  } streams[] = {
      // Nine others; the station's own linkage groups make no record.
      {"uk_c202_bbcr2_2015-09-27.rds", 2015, "", 0x0093, 9},
      {"cz_2205_radiof1_2020-08-21.spy", 2020, "", 0, 0},
      {"de_d3f9_landeswelle_2019-05-04.spy", 2019, "", 0xCD46, 0},
      {"pl_3abc_cri-pirate_2019-05-04.spy", 2019, "CRI.CN", 0x4BD7, 9},
  };
  if (!captures_named()) GTEST_SKIP() << captures_unset;
  for (const auto& s : streams) {
    std::ifstream in(capture_path(s.file));
    ASSERT_TRUE(in) << capture_path(s.file);
    SCOPED_TRACE(s.file);
    librds_clear(rds);
    std::string line;
    while (std::getline(in, line)) {
      capture_group_t group;
      if (!capture_group(line, &group)) continue;
      const unsigned* v = group.blocks;
      int e[4];
      for (int i = 0; i < 4; i++) e[i] = group.lost[i] ? 3 : 0;
      char g[32];
      std::snprintf(g, sizeof g, "%04X %04X %04X %04X", v[0], v[1], v[2], v[3]);
      feed(rds, g, e[0], e[1], e[2], e[3]);
    }
    EXPECT_EQ(librds_get_ct(rds)->mjd ? librds_get_ct(rds)->year : 0, s.ct_year);
    EXPECT_EQ(text(librds_get_ptyn(rds)).find(s.ptyn), 0u);
    uint8_t n;
    const librds_oda_t* oda = librds_get_oda(rds, &n);
    bool found = s.aid == 0 && n == 0;
    for (int i = 0; i < n; i++) found |= oda[i].aid == s.aid;
    EXPECT_TRUE(found);
    librds_get_eon(rds, &n);
    EXPECT_EQ(n, s.networks);
  }
}

}  // namespace
