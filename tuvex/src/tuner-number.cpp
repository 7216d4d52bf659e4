/*
 * Gathers the digits as a positive long long, capped before the sign is applied.
 */
#include "tuner-number.h"

#include <climits>

int tuner_parse_decimal(const char* s, const char* end) {
  auto more = [&] { return end ? s < end : *s != '\0'; };
  while (more() && (*s == ' ' || (*s >= '\t' && *s <= '\r'))) s++;
  bool negative = false;
  if (more() && (*s == '+' || *s == '-')) negative = (*s++ == '-');
  long long v = 0;
  for (; more() && *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // The cap is one above INT_MAX because its negative is INT_MIN; stopping here keeps v itself
    // from overflowing.
    if (v > (long long)INT_MAX + 1) {
      v = (long long)INT_MAX + 1;
      break;
    }
  }
  if (negative) return (int)-v;
  return v > INT_MAX ? INT_MAX : (int)v;
}
