#pragma once
// One spectral scan as the tuner reports it (letter U).

#include <cstdint>

struct tuner_scan_point_t {
  int32_t freq;  // kHz
  float level;   // raw level, as in the signal message
};

struct tuner_scan_t {
  tuner_scan_point_t* points;
  int32_t count;
  int32_t min;  // floor of the lowest level
  int32_t max;  // ceiling of the highest level
};

// Parses the payload after the letter U; null when it yields no point.
// Runs on the reader thread.
tuner_scan_t* tuner_scan_parse(const char* text);
tuner_scan_t* tuner_scan_copy(const tuner_scan_t* scan);
void tuner_scan_free(tuner_scan_t* scan);
