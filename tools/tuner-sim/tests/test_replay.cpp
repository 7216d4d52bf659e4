// Replaying a recorded RDS session: the three file forms, skipped lines with
// their line numbers, and the tuned station carrying the recording's groups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "replay.h"
#include "support/sim-test.h"
#include "tuner.h"

namespace {

// One recording line and what the parser must make of it. With group true, a to d and lost are
// compared too. With group false, ignorable tells a comment, header or blank line from a malformed
// one, and the fields left out of the initialiser are zero and go unused.
struct LineCase {
  const char* line;
  bool group;
  bool ignorable;
  uint16_t a, b, c, d;
  // Bit mask with block A in bit 0 up to D in bit 3: a line whose A is dashes gives 1, and one
  // with C and D missing gives 4 + 8 = 0xC.
  uint8_t lost;
};

const LineCase line_cases[] = {
    // RDS Spy (CRLF, time stamp), RDS Surveyor (LF, "%" comments), plain hex.
    {"2205 2543 7374 616E @2020/08/21 17:36:10.82\r", true, false, 0x2205, 0x2543, 0x7374, 0x616E,
     0},
    {"---- 11E0 80E1 DDC0 @2015/09/27 23:54:01.351", true, false, 0, 0x11E0, 0x80E1, 0xDDC0, 1},
    {"3abc 2748 ---- ----", true, false, 0x3ABC, 0x2748, 0, 0, 0xC},
    {"C2020408E0E14242", true, false, 0xC202, 0x0408, 0xE0E1, 0x4242, 0},
    {"  C202 0408 E0E1 4242  ", true, false, 0xC202, 0x0408, 0xE0E1, 0x4242, 0},
    {"% RDS hexgroups", false, true},
    {"<recorder=\"RDS Spy\" date=\"2020-08-21\">\r", false, true},
    {"", false, true},
    {"\r", false, true},
    {"C202 0408 E0E1", false, false},
    {"C202 0408 E0E1 42", false, false},
    {"C202 0408 E0E1 4242X", false, false},
    {"C202 04G8 E0E1 4242", false, false},
    {"hello world", false, false},
};

TEST(ReplayLine, TakesEveryFormAndRejectsTheRest) {
  for (const auto& c : line_cases) {
    SCOPED_TRACE(c.line);
    sim_replay_group_t g{};
    bool ignorable = false;
    EXPECT_EQ(sim_replay_parse_line(c.line, &g, &ignorable), c.group);
    EXPECT_EQ(ignorable, c.ignorable);
    // The blocks are compared only for a line that yields a group.
    if (!c.group) continue;
    EXPECT_EQ(g.block[0], c.a);
    EXPECT_EQ(g.block[1], c.b);
    EXPECT_EQ(g.block[2], c.c);
    EXPECT_EQ(g.block[3], c.d);
    EXPECT_EQ(g.lost, c.lost);
  }
}

// Holds the content in a uniquely named file for as long as the object lives. The file is closed
// before the constructor returns, so the loader sees every byte; keep the object in scope while
// its path is in use.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& content) {
    // mkstemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/replay-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    FILE* f = fdopen(fd, "w");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  ~TempFile() { unlink(path.c_str()); }
};

TEST(ReplayLoad, SkipsMalformedAndOverlongLinesNamingThem) {
  std::string content = "% comment\n2205 2543 7374 616E\nnot a group\n";
  content += std::string(5000, 'A') + "\n";  // over the limit: skipped unread
  content += "2205 0548 A6A8 5241";          // no final line feed
  TempFile file(content);
  std::vector<sim_replay_group_t> groups;
  std::vector<std::string> diagnostics;
  std::string error;
  ASSERT_TRUE(sim_replay_load(file.path.c_str(), &groups, &diagnostics, &error)) << error;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].block[1], 0x0548);
  ASSERT_EQ(diagnostics.size(), 2u);
  // Line numbers count comments and groups too: the bad text is third, after one comment and one
  // good group.
  EXPECT_EQ(diagnostics[0], file.path + ":3: not four blocks of four hexadecimal digits, skipped");
  EXPECT_EQ(diagnostics[1], file.path + ":4: line too long, skipped");
}

TEST(ReplayLoad, DiagnosticsAreBoundedAndAnEmptyRecordingFails) {
  std::string content;
  for (int i = 0; i < 500; i++) content += "garbage\n";
  content += "C202 0408 E0E1 4242\n";
  TempFile file(content);
  std::vector<sim_replay_group_t> groups;
  std::vector<std::string> diagnostics;
  std::string error;
  ASSERT_TRUE(sim_replay_load(file.path.c_str(), &groups, &diagnostics, &error));
  // The extra entry is the closing summary, which gives the full number of skipped lines even
  // though the single messages stop at the limit.
  EXPECT_EQ(diagnostics.size(), static_cast<size_t>(SIM_REPLAY_DIAGNOSTICS_MAX) + 1);
  EXPECT_EQ(diagnostics.back(), file.path + ": 500 lines skipped in all");

  TempFile none("% only a comment\n\n");
  EXPECT_FALSE(sim_replay_load(none.path.c_str(), &groups, &diagnostics, &error));
  EXPECT_EQ(error, "no RDS groups in " + none.path);
  EXPECT_FALSE(sim_replay_load("/nonexistent/x.spy", &groups, &diagnostics, &error));
}

TEST(ReplayTuner, TheTunedStationSendsTheRecordingInOrderAndLoops) {
  sim_config_t conf = sim_test_config();
  conf.replay = {{{0x2205, 0x2543, 0x7374, 0x616E}, 0},
                 {{0x2205, 0x0548, 0, 0}, 0xC},
                 {{0, 0x11E0, 0x80E1, 0xDDC0}, 1}};
  sim_capture_t out;
  sim_tuner_t tuner;
  sim_tuner_init(&tuner, &conf, sim_stations_builtin(), sim_capture_emit, &out, 0);
  sim_tuner_advance(&tuner, 1000000);  // about eleven groups
  std::vector<std::string> rds;
  for (const std::string& l : out.take())
    if (l[0] == 'P' || l[0] == 'R') rds.push_back(l);
  // Each group gives a P line and an R line, so eight lines are the three recorded groups and the
  // first one again, at indexes 6 and 7.
  ASSERT_GE(rds.size(), 8u);
  // Lost blocks at level 3 in the error byte (A in bits 7-6), their data zero.
  EXPECT_EQ(rds[0], "P2205");
  EXPECT_EQ(rds[1], "R220525437374616E00");
  EXPECT_EQ(rds[2], "P2205");
  // The mask 0xC marks C and D as lost; level 3 for each gives 0x0C + 0x03 = 0x0F as the last
  // byte.
  EXPECT_EQ(rds[3], "R22050548000000000F");
  EXPECT_EQ(rds[4], "P0000???");
  EXPECT_EQ(rds[5], "R000011E080E1DDC0C0");
  EXPECT_EQ(rds[7], "R220525437374616E00") << "back to the first group";
}

}  // namespace
