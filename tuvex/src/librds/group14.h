/*
 * Extracts the block B fields of type 14: bits 3-0 are the variant in 14A, but bit 3 is TA in 14B,
 * so check the version first.
 */
#pragma once
// Group type 14: enhanced other networks (EON).

#include "librds/group.h"

inline uint8_t librds_group14_get_tp_on(const librds_group_t* g) { return (g->b >> 4) & 1; }
inline uint8_t librds_group14a_get_variant(const librds_group_t* g) { return g->b & 0xF; }
inline uint8_t librds_group14b_get_ta_on(const librds_group_t* g) { return (g->b >> 3) & 1; }

void librds_group14_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
