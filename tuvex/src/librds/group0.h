/*
 * Bit extractors for type 0 groups; they cannot see block errors, so the caller has to check the
 * error levels before relying on a result.
 */
#pragma once
// Group type 0: basic tuning and switching information (TA, MS, AF, PS).

#include "librds/group.h"

inline uint8_t librds_group0_get_ta(const librds_group_t* g) { return (g->b >> 4) & 1; }
inline uint8_t librds_group0_get_ms(const librds_group_t* g) { return (g->b >> 3) & 1; }
inline uint8_t librds_group0_get_af1(const librds_group_t* g) { return g->c >> 8; }
inline uint8_t librds_group0_get_af2(const librds_group_t* g) { return g->c & 0xFF; }
// Ranges over 0 to 3, one value per character pair.
inline uint8_t librds_group0_get_ps_pos(const librds_group_t* g) { return g->b & 3; }

void librds_group0_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
