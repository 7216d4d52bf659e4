#pragma once
// Export of one pattern: Radio Mobile ".ant" or the own pattern data format.

#include <cstdio>

#include "pattern-data.h"

// True when the file was created and every write and the closing succeeded.
bool pattern_export(pattern_data_t* data, const char* filename);

// The writers, on an open stream; false at the first failed write.
bool pattern_export_tuvexp(pattern_data_t* data, FILE* fp);
bool pattern_export_ant(pattern_data_t* data, FILE* fp);
