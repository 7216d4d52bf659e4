#pragma once
// Text routines of the plot. Results are new texts the caller frees (g_free).

#include "pattern.h"

// "87.5 MHz", "999 kHz", "1.234567 GHz".
char* pattern_misc_format_frequency(int freq);
// Pango markup read-out of every visible pattern at an angle (0 <= angle < 360).
char* pattern_misc_info_all(pattern_t* p, double angle);
