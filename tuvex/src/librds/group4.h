#pragma once
// Group type 4A: clock time and date (CT).

#include "librds/group.h"

// Modified Julian Day: block B bits 1-0 are its bits 16-15, block C bits 15-1 its bits 14-0.
inline uint32_t librds_group4a_get_mjd(const librds_group_t* g) {
  return (static_cast<uint32_t>(g->b & 3) << 15) | (g->c >> 1);
}
// UTC hour: block C bit 0, then block D bits 15-12.
inline uint8_t librds_group4a_get_hour(const librds_group_t* g) {
  return static_cast<uint8_t>(((g->c & 1) << 4) | (g->d >> 12));
}
inline uint8_t librds_group4a_get_minute(const librds_group_t* g) { return (g->d >> 6) & 0x3F; }
// Local time offset in half hours, negative west of Greenwich (bit 5 the sign).
inline int8_t librds_group4a_get_offset(const librds_group_t* g) {
  int8_t halves = static_cast<int8_t>(g->d & 0x1F);
  return (g->d & 0x20) ? static_cast<int8_t>(-halves) : halves;
}

void librds_group4_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
