// The tuner's line parser: what each line posts to the main loop, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tuner_sink.h"
#include "tuner.h"

namespace {

// One line and what must come of it: the posts as the recorder writes them, and in ends the
// parser's return value, true when the connection is to end.
struct line_case_t {
  const char* name;
  std::string line;
  std::vector<std::string> posts;
  bool ends = false;
};

// Uses a new recorder for each line, so posts of another case cannot mix in.
std::vector<std::string> parse(const std::string& line, bool* ends) {
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  *ends = tuner_parse_line(line.c_str(), &sink);
  return recorder.posts;
}

// In a signal post the second number comes from the letter: s is 1, M is 2, S is 3, anything else
// 0. A level that is not finite as a float drops the whole line, CCI and ACI included. RDS lines
// are chosen by exact length, 18 characters for the new form and 14 for the legacy one, so a
// trailing CR is enough to drop them. PI needs four hex digits, and each question mark after them
// counts as an error, up to 3.
const line_case_t line_cases[] = {
    {"freq", "T87500", {"freq 87500"}},
    {"freq_cr_stops_decimal", "T87500\r", {"freq 87500"}},
    {"freq_leading_space_and_sign", "T +1620", {"freq 1620"}},
    {"freq_no_digits_is_zero", "T", {"freq 0"}},
    {"freq_overflow_stays_in_int", "T99999999999999", {"freq 2147483647"}},
    {"freq_underflow_stays_in_int", "T-99999999999999", {"freq -2147483648"}},

    {"signal_stereo", "SS30.25", {"signal 30.25 3"}},
    {"signal_mono", "Ss45.5", {"signal 45.5 1"}},
    {"signal_forced_mono", "SM12", {"signal 12 2"}},
    {"signal_lower_m_is_neither", "Sm45.5,12", {"signal 45.5 0", "cci 12"}},
    {"signal_other_letter_is_neither", "Sx30", {"signal 30 0"}},
    {"signal_cci_aci", "Ss45.5,12,3", {"signal 45.5 1", "cci 12", "aci 3"}},
    {"signal_negative", "Ss-3.5,0,0", {"signal -3.5 1", "cci 0", "aci 0"}},
    {"signal_cr_after_aci", "Ss45.5,12,3\r", {"signal 45.5 1", "cci 12", "aci 3"}},
    {"signal_one_byte_payload", "Ss", {}},
    {"signal_empty_payload", "S", {}},
    {"signal_no_number_is_zero", "Ssabc", {"signal 0 1"}},
    {"signal_nan_dropped", "Ssnan,1,2", {}},
    {"signal_inf_dropped", "Ssinf", {}},
    {"signal_beyond_float_dropped", "Ss1e39", {}},

    {"pi", "P12AB", {"pi 4779"}},  // 0x12AB
    {"pi_lower_case", "P12ab", {"pi 4779"}},
    {"pi_two_errors", "P12AB??", {"pi 135851"}},             // 0x12AB | 2 << 16
    {"pi_errors_capped_at_3", "P12AB?????", {"pi 201387"}},  // 0x12AB | 3 << 16
    {"pi_cr", "P12AB\r", {"pi 4779"}},
    {"pi_short", "P12A", {}},
    {"pi_five_digits_keep_error_bits_clean", "P12345", {"pi 4660"}},  // 0x1234
    {"pi_no_digits_dropped", "P????", {}},

    {"rds_new", "R0123456789ABCDEF00", {"rds_new 0123456789ABCDEF00"}},
    {"rds_new_lower_case", "R0123456789abcdef1b", {"rds_new 0123456789abcdef1b"}},
    {"rds_legacy", "R456789ABCDEF01", {"rds_legacy 456789ABCDEF01"}},
    {"rds_16_dropped", "R0123456789ABCDEF", {}},
    {"rds_new_with_cr_dropped", "R0123456789ABCDEF00\r", {}},
    {"rds_legacy_with_cr_dropped", "R456789ABCDEF01\r", {}},
    {"rds_empty_dropped", "R", {}},

    {"scan", "U87500=20.4,87600=35.6,", {"scan 2 [20,36] 87500=20.4 87600=35.6"}},
    {"scan_without_points_dropped", "U,,,", {}},
    {"scan_empty_dropped", "U", {}},

    {"ready", "OK", {"ready 0"}},
    {"ready_lower_k_dropped", "Ok", {}},
    {"ready_alone_dropped", "O", {}},

    {"login_refused_ends", "a0", {"unauthorized 0"}, true},
    {"login_guest", "a1", {"ready 1"}},
    {"login_other_dropped", "a2", {}},

    {"online", "o3", {"online 3"}},
    {"online_guests", "o3,1", {"online 3", "guests 1"}},

    {"end", "X", {}, true},
    {"event", "!", {"event 0"}},
    {"agc", "A2", {"agc 2"}},
    {"rotator_waiting", "C-2", {"rotator -2"}},
    {"deemphasis", "D1", {"deemphasis 1"}},
    {"filter_adaptive", "F-1", {"filter -1"}},
    {"gain", "G11", {"gain 11"}},
    {"gain_if_only", "G01", {"gain 1"}},
    {"interval", "I66", {"interval 66"}},
    {"mode", "M1", {"mode 1"}},
    {"pilot", "N75", {"pilot 75"}},
    {"squelch", "Q-1", {"squelch -1"}},
    {"alignment", "V12", {"daa 12"}},
    {"volume", "Y100", {"volume 100"}},
    {"antenna", "Z3", {"antenna 3"}},

    {"empty_line", "", {}},
    {"unknown_letter", "x", {}},
    {"unknown_lower_case_letter", "t87500", {}},
    {"high_byte", "\xff\xfe", {}},
};

class TunerParseLine : public testing::TestWithParam<line_case_t> {};

// Whole lists are compared, so a missing, extra or misplaced post fails the case.
TEST_P(TunerParseLine, PostsInOrder) {
  const line_case_t& c = GetParam();
  bool ends = false;
  EXPECT_EQ(parse(c.line, &ends), c.posts);
  EXPECT_EQ(ends, c.ends);
}

// The name of each case becomes part of its test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, TunerParseLine, testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL inside a line ends its text, as it ends the line the reader hands on.
TEST(TunerParse, NulEndsTheLine) {
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  // The literal is split because "\000" would be read as one octal escape. The parser sees 16
  // characters after the R, which fits neither RDS length, so nothing is posted.
  const char rds[] =
      "R0123456789ABCDEF\0"
      "00";
  EXPECT_FALSE(tuner_parse_line(rds, &sink));
  const char freq[] =
      "T875\0"
      "00";
  EXPECT_FALSE(tuner_parse_line(freq, &sink));
  // Both lines went to the same recorder, so this single post also shows that the RDS line left
  // none.
  EXPECT_EQ(recorder.posts, std::vector<std::string>{"freq 875"});
}

// The longest line the reader hands on: a scan whose entries fill it.
TEST(TunerParse, LongestLineScan) {
  std::string line = "U";
  int entries = 0;
  // Each entry is 9 bytes after the leading U, so 1110 of them fit: 1 + 1110 * 9 = 9991, and one
  // more would make 10000.
  while (line.size() + 9 <= 9999) {
    line += "87500=20,";
    entries++;
  }
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  tuner_parse_line(line.c_str(), &sink);
  ASSERT_EQ(recorder.posts.size(), 1u);
  // rfind from position 0 tests for a prefix: the count and the range are checked, the points that
  // follow are not.
  EXPECT_EQ(recorder.posts[0].rfind("scan " + std::to_string(entries) + " [20,20]", 0), 0u);
}

// Kept bytes have the indexes 0 to 9998. With the comma at 9997 the digit is the last one kept and
// CCI is 7; at 9998 the comma is kept without its digit and CCI reads as 0; from 9999 on there is
// no CCI at all.
struct cut_case_t {
  size_t comma;  // index of the comma in the line
  std::vector<std::string> posts;
};

class TunerLineCut : public testing::TestWithParam<cut_case_t> {};

// The first 9999 bytes of a line are kept: a CCI whose comma or digit lies
// beyond them is lost.
TEST_P(TunerLineCut, KeepsTheFirst9999Bytes) {
  std::string line = "Ss1";
  // Pads with spaces so that the comma lands exactly on the wanted index; the level 1 before them
  // still parses.
  line += std::string(GetParam().comma - line.size(), ' ');
  // The 5000 spaces take even the shortest case well past the limit. The Y1 line after it shows
  // that the cut-off rest is thrown away and does not spill into the next line.
  line += ",7" + std::string(5000, ' ') + "\nY1\n";
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  tuner_lines_t lines;
  EXPECT_TRUE(tuner_lines_feed(&lines, line.data(), line.size(), &sink, nullptr));
  std::vector<std::string> want = GetParam().posts;
  want.emplace_back("volume 1");
  EXPECT_EQ(recorder.posts, want);
}

INSTANTIATE_TEST_SUITE_P(Boundary, TunerLineCut,
                         testing::Values(cut_case_t{9997, {"signal 1 1", "cci 7"}},
                                         cut_case_t{9998, {"signal 1 1", "cci 0"}},
                                         cut_case_t{9999, {"signal 1 1"}},
                                         cut_case_t{12000, {"signal 1 1"}}));

// The unfinished "T875" waits in lines until the second feed completes it, so the same object has
// to be passed to both. X makes the feed return false, and Y3 behind it is not handled although it
// came in the same block.
TEST(TunerLines, SplitsAcrossFeedsAndStopsAtTheEnd) {
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  tuner_lines_t lines;
  const std::string a = "T875", b = "00\r\nY2\nX\nY3\n";
  EXPECT_TRUE(tuner_lines_feed(&lines, a.data(), a.size(), &sink, nullptr));
  EXPECT_FALSE(tuner_lines_feed(&lines, b.data(), b.size(), &sink, nullptr));
  EXPECT_EQ(recorder.posts, (std::vector<std::string>{"freq 87500", "volume 2"}));
}

TEST(TunerLines, StopsWhenCanceled) {
  tuner_recorder_t recorder;
  const tuner_sink_t sink = recorder.sink();
  tuner_lines_t lines;
  // Already set before the feed, so not even the first complete line may be posted.
  std::atomic<int> canceled{1};
  const std::string s = "Y1\nY2\n";
  EXPECT_FALSE(tuner_lines_feed(&lines, s.data(), s.size(), &sink, &canceled));
  EXPECT_TRUE(recorder.posts.empty());
}

}  // namespace
