#pragma once
// Processing of one group: the common fields, then the steps of its type.

#include "librds/group.h"

struct librds_t;

void librds_parse(librds_t* rds, const librds_group_t* group, const librds_error_t* errors);
// text: 16 hex digits (blocks A-D) or 18 (plus the error byte); 1 when it was
// a valid group and was processed, else 0 (also for null).
int librds_parse_string(librds_t* rds, const char* text);
