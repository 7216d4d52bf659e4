#include "librds/utils.h"

#include <array>

namespace {

// Value of each hex digit, -1 for anything else.
constexpr std::array<int8_t, 256> make_hex_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 10; i++) t['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; i++) {
    t['a' + i] = static_cast<int8_t>(10 + i);
    t['A' + i] = static_cast<int8_t>(10 + i);
  }
  return t;
}
constexpr std::array<int8_t, 256> hex_table = make_hex_table();

// Reads n hex digits, stopping at the first other character (so never past
// the terminating zero); false when there was one.
inline bool read_hex(const char* s, int n, uint16_t* out) {
  int value = 0;
  for (int i = 0; i < n; i++) {
    int v = hex_table[static_cast<unsigned char>(s[i])];
    if (v < 0) return false;
    value = (value << 4) | v;
  }
  *out = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int librds_utils_convert(const char* text, librds_group_t* blocks, librds_error_t* errors) {
  if (!text) return 0;
  // Sixteen digits, then either the end or two more digits and the end.
  uint16_t a, b, c, d, e = 0;
  if (!read_hex(text, 4, &a) || !read_hex(text + 4, 4, &b) || !read_hex(text + 8, 4, &c) ||
      !read_hex(text + 12, 4, &d))
    return 0;
  if (text[16] != 0 && (!read_hex(text + 16, 2, &e) || text[18] != 0)) return 0;

  *blocks = {a, b, c, d};
  *errors = {static_cast<uint8_t>((e >> 6) & 3), static_cast<uint8_t>((e >> 4) & 3),
             static_cast<uint8_t>((e >> 2) & 3), static_cast<uint8_t>(e & 3)};
  return 1;
}
