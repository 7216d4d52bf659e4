#pragma once
// Shared body of the reader fuzz targets: feed the input to one reader as a
// stream, then read the result back the way the window and the plot do.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pattern-import.h"

inline int fuzz_import(int (*reader)(pattern_import_t*, FILE*), const uint8_t* data, size_t size) {
  FILE* fp = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : fopen("/dev/null", "r");
  if (!fp) return 0;
  pattern_import_t* im = pattern_import_new();
  int result = reader(im, fp);
  fclose(fp);
  pattern_signal_t* s = pattern_import_get_signal(im);
  int count = pattern_signal_count(s);
  if (result == PATTERN_IMPORT_OK && count > 0) {
    pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA_CLAMPED);
    for (int i = 0; i < count && i < 64; i++) pattern_signal_get_sample_interp(s, i, 0.5);
  }
  pattern_import_free(im, true);
  return 0;
}
