/*
 * Feeds byte chunks to the line buffer and checks the lines its callback receives, with their
 * overflow flags. The callback stores both in a collected_t and can ask the buffer to stop after a
 * set number of lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line-buffer.h"

namespace {

struct collected_t {
  std::vector<std::string> lines;
  std::vector<bool> cut;
  size_t stop_after = SIZE_MAX;
};

bool collect(void* user, std::string_view line, bool overflow) {
  collected_t* c = static_cast<collected_t*>(user);
  c->lines.emplace_back(line);
  c->cut.push_back(overflow);
  return c->lines.size() < c->stop_after;
}

TEST(LineBuffer, SplitsLinesAcrossChunksAndDropsCarriageReturns) {
  sim_line_t buffer;
  collected_t got;
  // "T87500" is split inside the number, and the carriage return after "A2" arrives one chunk
  // before its line feed. The second line feed in a row gives the empty line.
  for (std::string chunk : {"T875", "00\nA2\r", "\n\nSm\n", "Q"}) {
    sim_line_feed(&buffer, chunk.data(), chunk.size(), collect, &got);
  }
  EXPECT_EQ(got.lines, (std::vector<std::string>{"T87500", "A2", "", "Sm"}));
  EXPECT_EQ(buffer.length, 1u);  // "Q" waits for its line feed
}

TEST(LineBuffer, CutsOverlongLinesAndStaysBounded) {
  sim_line_t buffer;
  collected_t got;
  std::string flood = "T87500" + std::string(5'000'000, '9');
  // Fed in pieces, as a socket delivers it.
  for (size_t i = 0; i < flood.size(); i += 4096) {
    std::string piece = flood.substr(i, 4096);
    sim_line_feed(&buffer, piece.data(), piece.size(), collect, &got);
    ASSERT_LE(buffer.length, SIM_LINE_CAPACITY);
  }
  sim_line_feed(&buffer, "\nY5\n", 4, collect, &got);
  // Two lines in all: the rest of the flood must be dropped, not handed over as further lines.
  ASSERT_EQ(got.lines.size(), 2u);
  EXPECT_EQ(got.lines[0].size(), SIM_LINE_CAPACITY);
  EXPECT_EQ(got.lines[0].substr(0, 6), "T87500");
  EXPECT_TRUE(got.cut[0]);
  EXPECT_EQ(got.lines[1], "Y5");
  EXPECT_FALSE(got.cut[1]);
}

TEST(LineBuffer, StopsWhereTheCallbackAsksAndReportsWhatItUsed) {
  sim_line_t buffer;
  sim_line_reset(&buffer, 8);
  collected_t got;
  got.stop_after = 1;
  const std::string bytes = "0123456789\nx\n";
  size_t used = sim_line_feed(&buffer, bytes.data(), bytes.size(), collect, &got);
  // Ten digits and the line feed make 11, although only 8 characters are kept; "x\n" is left to
  // the caller.
  EXPECT_EQ(used, 11u);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"01234567"}));
  EXPECT_TRUE(got.cut[0]);
}

}  // namespace
