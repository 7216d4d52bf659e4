#pragma once
// Conversion of the tuner's hexadecimal group text.

#include "librds/group.h"

// text: exactly 16 hex digits (four blocks) or 18 (plus the error byte, two
// bits per block, A in bits 7-6). 1 on success; blocks/errors untouched on 0.
int librds_utils_convert(const char* text, librds_group_t* blocks, librds_error_t* errors);
