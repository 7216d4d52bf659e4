// Whole listening sessions recorded from real stations (read from the shared
// data folder, skipped when it is absent): the decoder keeps its invariants
// on every group, reports only changes, finds the station's PI and PS and
// allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "librds/librds.h"
#include "support/alloc_counter.h"
#include "support/capture.h"

namespace {

// One recorded session and what decoding it must yield. Zero in own_af, LIBRDS_ECC_UNKNOWN in ecc
// and false in no_af each switch their own check off. The name in ps is required only under
// settings 0.
struct Stream {
  const char* file;
  uint16_t pi;
  int groups;
  double lost_percent;  // share of blocks lost, as the capture's notes give it
  const char* ps;       // a PS the station sends, seen error-free
  uint8_t own_af;       // AF code of the frequency the capture was made on; 0 unknown
  uint16_t ecc;         // LIBRDS_ECC_UNKNOWN: not checked
  bool no_af;           // PS over 0B only: no AF list at all
};

// The suite at the end picks rows by index through Range(0, 5), so adding or removing a row means
// changing that range as well.
const Stream streams[] = {
    {"cz_2205_radiof1_2020-08-21.spy", 0x2205, 899, 0.0, "RADIO F1", 59, 0xE2, false},
    {"uk_c202_bbcr2_2015-09-27.rds", 0xC202, 3515, 0.6, "BBC R2  ", 22, 0xE1, false},
    {"de_d3f9_landeswelle_2019-05-04.spy", 0xD3F9, 2214, 2.2, "LANDESW.", 0, 0xE0, false},
    {"ch_4001_lora-0B_2019-05-04.spy", 0x4001, 621, 7.8, "LORA    ", 0, LIBRDS_ECC_UNKNOWN, true},
    {"pl_3abc_cri-pirate_2019-05-04.spy", 0x3ABC, 1876, 22.9, "6020 kHz", 0, 0xE2, false},
};

// Group lines in the tuner's text form; a lost block ("----") becomes level 3.
bool load(const std::string& path, std::vector<std::string>* groups, long* lost) {
  std::ifstream in(path);
  // False means only that the file did not open. A file without group lines still returns true
  // with an empty vector, which the caller's group count then catches.
  if (!in) return false;
  std::string line;
  *lost = 0;
  while (std::getline(in, line)) {
    // Blank lines and the '%' and '<' lines carry no group. A line starting with '\r' is a blank
    // one from a file with CRLF ends, since getline strips only the '\n'.
    if (line.empty() || line[0] == '%' || line[0] == '<' || line[0] == '\r') continue;
    char block[4][8];
    // Each word is cut at seven characters so that it fits its buffer with the terminator. Further
    // columns and a trailing '\r' are ignored, and a line with fewer than four words is skipped.
    if (std::sscanf(line.c_str(), "%7s %7s %7s %7s", block[0], block[1], block[2], block[3]) != 4)
      continue;
    std::string text;
    unsigned errors = 0;
    for (int i = 0; i < 4; i++) {
      if (std::strcmp(block[i], "----") == 0) {
        // The zeros only hold the place, so that later blocks stay in their columns; the level is
        // what marks the block as lost.
        text += "0000";
        // Two bits per block, the first block highest. Losing only the second block (i = 1) gives
        // 3 << 4 = 0x30, so the text ends in "30".
        errors |= 3u << (6 - 2 * i);
        ++*lost;
      } else {
        text += block[i];
      }
    }
    char e[3];
    std::snprintf(e, sizeof e, "%02X", errors);
    groups->push_back(text + e);
  }
  return true;
}

// What the callbacks saw; fixed storage only, so that nothing is allocated.
struct Watch {
  librds_t* rds;
  const char* expect_ps;
  // Counted here rather than asserted in the callbacks, because a failing assertion builds a
  // message and would disturb the allocation count.
  int failures = 0;
  int calls = 0;
  bool ps_seen = false;
  bool af_seen[256] = {};
  // No reported value is negative, so -1 lets the first report of each field pass as a change.
  int last[6] = {-1, -1, -1, -1, -1, -1};  // pty tp ta ms ecc pi
  librds_string_t last_ps{};
};

// A report fails if it repeats the previous value of its field or differs from what the getter
// returns during the callback. The decoder must therefore store a value before it reports it.
void check_change(void* u, int field, int value, int stored) {
  auto* w = static_cast<Watch*>(u);
  w->calls++;
  if (value == w->last[field] || value != stored) w->failures++;
  w->last[field] = value;
}

// Holds for a text in any state: a zero sits just past the capacity, the length stays within it,
// levels run from 0 to 10, and level 10, meaning nothing received, goes only with a space.
bool text_sane(const librds_string_t* t) {
  uint8_t cap = librds_string_get_capacity(t);
  if (t->content[cap] != 0 || librds_string_get_length(t) > cap) return false;
  for (int i = 0; i < cap; i++) {
    uint8_t e = t->errors[i];
    if (e > 10 || (e == 10 && t->content[i] != ' ')) return false;
  }
  return true;
}

// Must run before the first group, or early reports are missed. The lambdas capture nothing and
// reach the Watch through the user pointer, so it has to live as long as groups are parsed.
void watch(librds_t* rds, Watch* w) {
  librds_set_user_data(rds, w);
  librds_register_pi(rds, [](uint16_t v, void* u) {
    check_change(u, 5, v, static_cast<int>(librds_get_pi(static_cast<Watch*>(u)->rds)));
  });
  librds_register_pty(rds, [](uint8_t v, void* u) {
    check_change(u, 0, v, librds_get_pty(static_cast<Watch*>(u)->rds));
  });
  librds_register_tp(rds, [](uint8_t v, void* u) {
    check_change(u, 1, v, librds_get_tp(static_cast<Watch*>(u)->rds));
  });
  librds_register_ta(rds, [](uint8_t v, void* u) {
    check_change(u, 2, v, librds_get_ta(static_cast<Watch*>(u)->rds));
  });
  librds_register_ms(rds, [](uint8_t v, void* u) {
    check_change(u, 3, v, librds_get_ms(static_cast<Watch*>(u)->rds));
  });
  librds_register_ecc(rds, [](uint8_t v, void* u) {
    check_change(u, 4, v, librds_get_ecc(static_cast<Watch*>(u)->rds));
  });
  librds_register_af(rds, [](uint8_t code, void* u) {
    auto* w = static_cast<Watch*>(u);
    w->calls++;
    // AF codes run from 1 to 204 and each may be reported once. The code must already be in the
    // decoder's set when the callback runs.
    if (code < 1 || code > 204 || w->af_seen[code] || !librds_af_has(librds_get_af(w->rds), code))
      w->failures++;
    w->af_seen[code] = true;
  });
  librds_register_ps(rds, [](const librds_string_t* t, void* u) {
    auto* w = static_cast<Watch*>(u);
    w->calls++;
    // The callback must hand over the same object the getter returns. Content and levels are both
    // compared with the last report, so a better level for the same character counts as a change.
    if (t != librds_get_ps(w->rds) || !text_sane(t) ||
        (std::memcmp(t->content, w->last_ps.content, sizeof t->content) == 0 &&
         std::memcmp(t->errors, w->last_ps.errors, sizeof t->errors) == 0))
      w->failures++;
    w->last_ps = *t;
    bool clean = true;
    // Clean means all eight positions at level 0 with the expected characters at the same moment.
    // ps_seen then stays true, since the station may send other names later.
    for (int i = 0; i < 8; i++)
      clean = clean && t->errors[i] == 0 && t->content[i] == uint8_t(w->expect_ps[i]);
    w->ps_seen = w->ps_seen || clean;
  });
  librds_register_rt(rds, [](const librds_string_t* t, uint8_t flag, void* u) {
    auto* w = static_cast<Watch*>(u);
    w->calls++;
    // The flag is tested first, so the getter is asked only for text 0 or 1. Unlike PS, a repeated
    // RT report is not counted as a failure.
    if (flag > 1 || t != librds_get_rt(w->rds, flag) || !text_sane(t)) w->failures++;
  });
}

// Settings: 0 = the program's defaults, 1 = every threshold at 2, both progressive.
class Capture : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Capture, DecodesWholeSession) {
  auto [index, settings] = GetParam();
  const Stream& s = streams[index];
  const std::string path = capture_path(s.file);
  // An empty path skips the case, while a path that cannot be opened fails it at the load below.
  if (path.empty()) GTEST_SKIP() << captures_unset;
  std::vector<std::string> groups;
  long lost = 0;
  ASSERT_TRUE(load(path, &groups, &lost)) << path;
  ASSERT_EQ(static_cast<int>(groups.size()), s.groups);
  // The tolerance is tight: 621 groups are 2484 blocks, where 0.05 percent is little more than one
  // block.
  EXPECT_NEAR(100.0 * lost / (4.0 * groups.size()), s.lost_percent, 0.05);

  librds_t* rds = librds_new();
  ASSERT_NE(rds, nullptr);
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, 2);
  // Only this threshold and the PS progressive switch differ between the two settings; the RT
  // calls are the same for both.
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, settings ? 2 : 1);
  librds_set_text_progressive(rds, LIBRDS_TEXT_PS, settings == 1);
  librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO, 2);
  librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA, 2);
  librds_set_text_progressive(rds, LIBRDS_TEXT_RT, true);
  auto* w = new Watch{rds, s.ps};
  watch(rds, w);

  // Plain counters, checked after the loop, keep gtest's own allocations out of the counted
  // stretch.
  int rejected = 0, insane = 0;
  // Loading the file, creating the decoder and creating the Watch all allocate, so they come
  // before this point. From here to the end of the loop only the decoder and the checks run.
  alloc_counter::reset();
  alloc_counter::counting = true;
  for (const std::string& g : groups) {
    rejected += librds_parse_string(rds, g.c_str()) != 1;
    insane += !text_sane(librds_get_ps(rds)) || !text_sane(librds_get_rt(rds, 0)) ||
              !text_sane(librds_get_rt(rds, 1));
  }
  alloc_counter::counting = false;

  EXPECT_EQ(rejected, 0);
  EXPECT_EQ(insane, 0);
  EXPECT_EQ(w->failures, 0) << "of " << w->calls << " callbacks";
  EXPECT_EQ(alloc_counter::calls.load(), 0)
      << (ALLOC_COUNTER_MALLOC ? "(malloc)" : "(operator new)");
  EXPECT_EQ(librds_get_pi(rds), s.pi);
  // Settings 1 still runs the comparison in the callback but does not demand a match.
  if (settings == 0) {
    EXPECT_TRUE(w->ps_seen) << "PS \"" << s.ps << "\" never seen error-free";
  }
  if (s.ecc != LIBRDS_ECC_UNKNOWN) {
    EXPECT_EQ(librds_get_ecc(rds), s.ecc);
  }
  if (s.own_af) {
    EXPECT_EQ(librds_af_has(librds_get_af(rds), s.own_af), 1);
  }
  if (s.no_af) {
    for (int i = 0; i < LIBRDS_AF_SET_SIZE; i++) EXPECT_EQ(librds_get_af(rds)[i], 0);
  }
  EXPECT_LE(librds_get_pty(rds), 31);

  delete w;
  librds_free(rds);
}

INSTANTIATE_TEST_SUITE_P(RealSessions, Capture,
                         testing::Combine(testing::Range(0, 5), testing::Values(0, 1)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           std::string name = streams[std::get<0>(info.param)].file;
                           // Searching from index 3 passes the underscore after the country, so
                           // "cz_2205_radiof1_..." is cut to "cz_2205" and becomes
                           // "cz2205_defaults" or "cz2205_max". Country and PI together must stay
                           // unique among the rows.
                           name = name.substr(0, name.find('_', 3));
                           std::erase(name, '_');
                           return name + (std::get<1>(info.param) ? "_max" : "_defaults");
                         });

// Proves that the counter works; without this, a count of zero in DecodesWholeSession would prove
// nothing.
TEST(AllocationCounter, SeesAnAllocation) {
  alloc_counter::reset();
  alloc_counter::counting = true;
  // The volatile pointers keep the compiler from dropping allocations whose results are otherwise
  // unused.
  int* volatile p = new int(1);
  void* volatile q = std::malloc(16);
  alloc_counter::counting = false;
  delete p;
  std::free(q);
  EXPECT_EQ(alloc_counter::calls.load(),
            ALLOC_COUNTER_MALLOC ? 2 : 1);  // malloc seen only when wrapped
}

}  // namespace
