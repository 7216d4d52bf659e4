#pragma once
// Group type 3A: open data application registration (ODA), and the groups of
// a registered RadioText Plus application.

#include "librds/group.h"

// Block B bits 4-1: the group type the application uses; bit 0 its version.
inline uint8_t librds_group3a_get_app_group(const librds_group_t* g) { return g->b & 0x1F; }

void librds_group3_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
// A group of the type registered for RT+: two tags for the current RadioText.
void librds_rtplus_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
