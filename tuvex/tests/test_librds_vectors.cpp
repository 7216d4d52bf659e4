// Known answers: group sequences from real broadcasts and the decoder state
// they must leave behind (data/rds/vectors.txt, layout in its header).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "librds/librds.h"

namespace {

// One group line of the file: four blocks in hex, then their four error levels in decimal. The
// fields are unsigned int because sscanf writes through %x and %u.
struct Group {
  unsigned blocks[4];
  unsigned errors[4];
};

// One "case:" entry of the file. When defaults is false, the test leaves the settings as
// librds_new made them; line leads a failure back to the entry.
struct Case {
  std::string name;
  bool defaults = false;
  std::vector<Group> groups;
  std::map<std::string, std::string> expect;
  int line = 0;
};

// Values of "key=value" and "key=\"quoted text\"" items on one line.
void parse_expect(const std::string& text, std::map<std::string, std::string>* out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') i++;
    size_t eq = text.find('=', i);
    // Without another '=' there is no further item, so trailing spaces or a stray word end the
    // parse quietly.
    if (eq == std::string::npos) return;
    std::string key = text.substr(i, eq - i);
    size_t start = eq + 1;
    size_t end;
    std::string value;
    if (start < text.size() && text[start] == '"') {
      // The closing quote is the one that ends the line or precedes a space.
      end = start + 1;
      // A quote inside the value is kept if something other than a space follows it: "A"B" yields
      // A"B. A quote followed by a space ends the value. If no closing quote is found, the value
      // runs to the end of the line.
      while (end < text.size() &&
             !(text[end] == '"' && (end + 1 == text.size() || text[end + 1] == ' ')))
        end++;
      value = text.substr(start + 1, end - start - 1);
      end++;
    } else {
      end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      value = text.substr(start, end - start);
    }
    (*out)[key] = value;
    i = end;
  }
}

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  // A file that does not open gives an empty list here; HasEveryCase is the test that reports it.
  std::ifstream in(TEST_DATA_DIR "/rds/vectors.txt");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("case: ", 0) == 0) {
      cases.push_back({});
      cases.back().name = line.substr(6);
      cases.back().line = number;
    } else if (cases.empty() || line.rfind("station:", 0) == 0) {
      // Lines before the first case are dropped here, so the branches below can rely on
      // cases.back().
      continue;
    } else if (line.rfind("settings: ", 0) == 0) {
      // Only the exact word "defaults" turns the flag on; any other value leaves it off.
      cases.back().defaults = line.substr(10) == "defaults";
    } else if (line.rfind("expect: ", 0) == 0) {
      parse_expect(line.substr(8), &cases.back().expect);
    } else {
      Group g;
      int n = std::sscanf(line.c_str(), "%x %x %x %x %u %u %u %u", &g.blocks[0], &g.blocks[1],
                          &g.blocks[2], &g.blocks[3], &g.errors[0], &g.errors[1], &g.errors[2],
                          &g.errors[3]);
      if (n != 8)
        ADD_FAILURE() << "vectors.txt line " << number << ": not a group: " << line;
      else
        cases.back().groups.push_back(g);
    }
  }
  return cases;
}

// The file is parsed once, on the first call. The suite's range, its name generator and the tests
// all use the same vector, so an index means the same case everywhere.
const std::vector<Case>& all_cases() {
  static const std::vector<Case> cases = load_cases();
  return cases;
}

// Three bytes are enough for any 16-bit code: 0x20AC becomes E2 82 AC.
void append_utf8(std::string* out, uint16_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Stops at the text's length, so characters stored behind an end marker do not appear.
std::string plain(const librds_string_t* text) {
  std::string out;
  for (int i = 0; i < librds_string_get_length(text); i++)
    append_utf8(&out, librds_string_get_content(text)[i]);
  return out;
}

// One character per position over the full capacity, even behind an end marker: a digit for levels
// 0 to 9 and '-' for an empty position.
std::string levels(const librds_string_t* text) {
  std::string out;
  for (int i = 0; i < librds_string_get_capacity(text); i++) {
    uint8_t e = librds_string_get_errors(text)[i];
    out += e == LIBRDS_STRING_EMPTY ? '-' : static_cast<char>('0' + e);
  }
  return out;
}

// Prints capitals without leading zeros, and the file's values must be written the same way
// because the comparison is by text.
std::string hex_or_unknown(unsigned value, unsigned unknown) {
  if (value == unknown) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  return buf;
}

std::string dec_or_unknown(unsigned value, unsigned unknown) {
  return value == unknown ? "-" : std::to_string(value);
}

// Bits run from the highest down within each byte: code 59 is byte 7, mask 0x80 >> 3 = 0x10. Codes
// come out in rising order, with "-" for an empty set.
std::string af_list(const uint8_t* set) {
  std::string out;
  for (int c = 0; c < LIBRDS_AF_SET_SIZE * 8; c++) {
    if (set[c / 8] & (0x80 >> (c % 8))) {
      if (!out.empty()) out += ',';
      out += std::to_string(c);
    }
  }
  return out.empty() ? "-" : out;
}

// What the callbacks reported, to hold against the final state.
struct Reported {
  std::vector<int> af;
  int ps_calls = 0;
  // Stays at -1 until a PTY is reported, so "never reported" differs from PTY 0.
  int pty = -1;
};

class Vectors : public testing::TestWithParam<size_t> {};

TEST(VectorsFile, HasEveryCase) {
  std::ifstream in(TEST_DATA_DIR "/rds/vectors.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  // Counts the case lines without load_cases, so a case lost by the parser shows up as a
  // difference below.
  size_t declared = 0;
  while (std::getline(in, line)) declared += line.rfind("case: ", 0) == 0;
  EXPECT_GT(declared, 20u);
  ASSERT_EQ(all_cases().size(), declared);
  for (const Case& c : all_cases()) {
    EXPECT_FALSE(c.groups.empty()) << c.name;
    // ReachesExpectedState reads these keys with at(), which throws if one is absent. The optional
    // ps_levels is not listed.
    for (const char* key :
         {"pi", "pty", "tp", "ta", "ms", "ecc", "af", "ps", "rt_flag", "rt0", "rt1"})
      EXPECT_TRUE(c.expect.count(key)) << c.name << ": no " << key;
  }
}

TEST_P(Vectors, ReachesExpectedState) {
  const Case& c = all_cases()[GetParam()];
  SCOPED_TRACE("vectors.txt line " + std::to_string(c.line) + ": " + c.name);

  librds_t* rds = librds_new();
  ASSERT_NE(rds, nullptr);
  if (c.defaults) {
    librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, 2);
    librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, 1);
    librds_set_text_progressive(rds, LIBRDS_TEXT_PS, false);
    librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO, 2);
    librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA, 2);
    librds_set_text_progressive(rds, LIBRDS_TEXT_RT, true);
  }
  // The decoder keeps this address as user data, so the object must stay alive while groups are
  // parsed.
  Reported reported;
  librds_set_user_data(rds, &reported);
  librds_register_af(rds,
                     [](uint8_t code, void* u) { static_cast<Reported*>(u)->af.push_back(code); });
  librds_register_ps(
      rds, [](const librds_string_t*, void* u) { static_cast<Reported*>(u)->ps_calls++; });
  librds_register_pty(rds, [](uint8_t pty, void* u) { static_cast<Reported*>(u)->pty = pty; });

  // Through the tuner's text form, so the conversion is covered too.
  for (const Group& g : c.groups) {
    // Four blocks of four digits and two digits of errors make 18 characters, plus the terminator.
    char text[19];
    // Two bits per block, the first block highest: errors 0 1 2 3 pack to 0x1B.
    unsigned e = (g.errors[0] << 6) | (g.errors[1] << 4) | (g.errors[2] << 2) | g.errors[3];
    std::snprintf(text, sizeof text, "%04X%04X%04X%04X%02X", g.blocks[0], g.blocks[1], g.blocks[2],
                  g.blocks[3], e);
    ASSERT_EQ(librds_parse_string(rds, text), 1) << text;
  }

  const auto& x = c.expect;
  EXPECT_EQ(hex_or_unknown(librds_get_pi(rds), LIBRDS_PI_UNKNOWN), x.at("pi"));
  EXPECT_EQ(dec_or_unknown(librds_get_pty(rds), LIBRDS_UNKNOWN), x.at("pty"));
  EXPECT_EQ(dec_or_unknown(librds_get_tp(rds), LIBRDS_UNKNOWN), x.at("tp"));
  EXPECT_EQ(dec_or_unknown(librds_get_ta(rds), LIBRDS_UNKNOWN), x.at("ta"));
  EXPECT_EQ(dec_or_unknown(librds_get_ms(rds), LIBRDS_UNKNOWN), x.at("ms"));
  EXPECT_EQ(hex_or_unknown(librds_get_ecc(rds), LIBRDS_ECC_UNKNOWN), x.at("ecc"));
  EXPECT_EQ(af_list(librds_get_af(rds)), x.at("af"));
  EXPECT_EQ(plain(librds_get_ps(rds)), x.at("ps"));
  // Only cases that list ps_levels have their PS error levels compared.
  if (x.contains("ps_levels")) {
    EXPECT_EQ(levels(librds_get_ps(rds)), x.at("ps_levels"));
  }
  EXPECT_EQ(std::to_string(librds_get_rt_flag(rds)), x.at("rt_flag"));
  EXPECT_EQ(plain(librds_get_rt(rds, 0)), x.at("rt0"));
  EXPECT_EQ(plain(librds_get_rt(rds, 1)), x.at("rt1"));

  // Each AF code reported once, and the reports are exactly the set.
  std::vector<int> sorted = reported.af;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, equal codes are neighbours, so this finds a code reported twice even if the
  // reports were far apart.
  EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
  std::string reported_af;
  for (int code : sorted) reported_af += (reported_af.empty() ? "" : ",") + std::to_string(code);
  // The reports are written in the form af_list uses, so the same expected text checks both the
  // set and the callbacks.
  EXPECT_EQ(reported_af.empty() ? "-" : reported_af, x.at("af"));
  // The last reported PTY must match the final state. With no report, -1 turns into "-", which
  // fits only a case whose PTY stayed unknown.
  EXPECT_EQ(dec_or_unknown(static_cast<unsigned>(reported.pty), static_cast<unsigned>(-1)),
            x.at("pty"));
  // The PS callback must have run if the PS holds anything, and must not have run if it is still
  // empty.
  EXPECT_EQ(reported.ps_calls > 0, librds_string_get_available(librds_get_ps(rds)) == 1);

  librds_free(rds);
}

INSTANTIATE_TEST_SUITE_P(RealBroadcasts, Vectors, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // The line number keeps names unique even if two titles are equal once
                           // their other characters are dropped. Only letters and digits are kept
                           // because gtest does not accept spaces or punctuation in test names.
                           std::string name = "line" + std::to_string(all_cases()[info.param].line);
                           for (char ch : all_cases()[info.param].name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
