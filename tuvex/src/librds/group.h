#pragma once
// One RDS group and the fields every group type carries.

#include <cstdint>

struct librds_t;

struct librds_group_t {
  uint16_t a, b, c, d;
};

// Error level per block: 0 = error-free .. 3 = uncorrectable.
struct librds_error_t {
  uint8_t a, b, c, d;
};

inline uint16_t librds_group_get_pi(const librds_group_t* g) { return g->a; }
inline uint8_t librds_group_get_group(const librds_group_t* g) { return g->b >> 12; }
inline uint8_t librds_group_get_flag(const librds_group_t* g) { return (g->b >> 11) & 1; }
inline uint8_t librds_group_get_tp(const librds_group_t* g) { return (g->b >> 10) & 1; }
inline uint8_t librds_group_get_pty(const librds_group_t* g) { return (g->b >> 5) & 0x1F; }

// PI, PTY and TP, common to all group types.
void librds_group_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
