#pragma once
// Import of pattern data files: own format, Radio Mobile ".ant",
// MSI/Planet ".msi" and MMANA-GAL ".csv".

#include <cstdio>

#include "pattern-signal.h"

enum {
  PATTERN_IMPORT_OK = 0,
  PATTERN_IMPORT_ERROR_OPEN = 1,
  PATTERN_IMPORT_ERROR_FORMAT = 2,
  PATTERN_IMPORT_ERROR_EMPTY = 3,
  PATTERN_IMPORT_ERROR_SIZE = 4,  // more than PATTERN_SIGNAL_MAX_SAMPLES samples
  PATTERN_IMPORT_ERROR_FULL = 5   // the project cannot take the pattern (pattern_can_add)
};

struct pattern_import_t {
  pattern_signal_t* signal;
  char* name;  // owned, null when none found
  int freq;    // kHz
};

pattern_import_t* pattern_import_new();
// Reads the file with the reader its extension selects; returns PATTERN_IMPORT_*.
int pattern_import(pattern_import_t* im, const char* filename);
pattern_signal_t* pattern_import_get_signal(const pattern_import_t* r);
const char* pattern_import_get_name(const pattern_import_t* r);
int pattern_import_get_freq(const pattern_import_t* r);
void pattern_import_free(pattern_import_t* r, bool free_signal);

// What went wrong, for a PATTERN_IMPORT_* result other than OK: "Invalid file format". The
// window puts the file name on a line of its own after a colon, the command line after ": ".
const char* pattern_import_message(int result);

// The readers, on an open stream; each returns PATTERN_IMPORT_*.
int pattern_import_tuvexp(pattern_import_t* im, FILE* fp);
int pattern_import_ant(pattern_import_t* im, FILE* fp);
int pattern_import_msi(pattern_import_t* im, FILE* fp);
int pattern_import_mmanagal(pattern_import_t* im, FILE* fp);
