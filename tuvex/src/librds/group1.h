#pragma once
// Group type 1: programme item number and slow labelling codes (ECC only).

#include "librds/group.h"

inline uint8_t librds_group1a_get_variant(const librds_group_t* g) { return (g->c >> 12) & 7; }
inline uint8_t librds_group1a0_get_ecc(const librds_group_t* g) { return g->c & 0xFF; }

void librds_group1_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
