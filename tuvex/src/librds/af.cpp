/*
 * Keeps a set of frequency codes as a bitmap, the highest bit of each byte first.
 */
#include "librds/af.h"

#include <cstring>

namespace {
constexpr uint8_t AF_FIRST = 1;
constexpr uint8_t AF_LAST = 204;  // 107.9 MHz
}  // namespace

int librds_af_add(uint8_t* set, uint8_t code) {
  if (code < AF_FIRST || code > AF_LAST) return 0;
  // Code 204 lands in byte 25 with mask 0x80 >> 4, which is 0x08.
  uint8_t mask = 0x80 >> (code % 8);
  if (set[code / 8] & mask) return 0;
  set[code / 8] |= mask;
  return 1;
}

void librds_af_clear(uint8_t* set) { std::memset(set, 0, LIBRDS_AF_SET_SIZE); }

int librds_af_has(const uint8_t* set, uint8_t code) {
  if (code / 8 >= LIBRDS_AF_SET_SIZE) return 0;
  return (set[code / 8] & (0x80 >> (code % 8))) ? 1 : 0;
}
