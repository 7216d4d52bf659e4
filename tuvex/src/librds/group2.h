#pragma once
// Group type 2: RadioText, 64 characters over 2A or 32 over 2B.

#include "librds/group.h"

inline uint8_t librds_group2_get_rt_flag(const librds_group_t* g) { return (g->b >> 4) & 1; }
inline uint8_t librds_group2_get_rt_pos(const librds_group_t* g) { return g->b & 0x0F; }

void librds_group2_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
