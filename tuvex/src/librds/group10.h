#pragma once
// Group type 10A: programme type name (PTYN), eight characters in two halves.

#include "librds/group.h"

inline uint8_t librds_group10a_get_flag(const librds_group_t* g) { return (g->b >> 4) & 1; }
inline uint8_t librds_group10a_get_segment(const librds_group_t* g) { return g->b & 1; }

void librds_group10_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
