#pragma once
// Project files: one JSON document, plain or gzip-compressed.

#include "pattern.h"

// Adds the file's settings and patterns to the (reset) project. On failure
// returns false and sets *message to a new text the caller frees (g_free).
bool pattern_json_load(pattern_t* p, const char* filename, char** message);
// Whether loads try the fast reader first (tests turn it off to compare).
extern bool pattern_json_fast_reader;
// Writes the project (gzip for names ending in ".gz"). The previous file is
// replaced only once the new one was written completely.
bool pattern_json_save(pattern_t* p, const char* filename);
