#include "tuner-scan.h"

#include <glib.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "tuner-number.h"

namespace {

// floorf/ceilf of a level, kept inside int32.
int32_t to_int32(float v) {
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return (int32_t)v;
}

}  // namespace

tuner_scan_t* tuner_scan_parse(const char* text) {
  if (!text || !*text) return nullptr;

  // Each entry is followed by a comma, so the commas bound the point count.
  int32_t capacity = 0;
  for (const char* p = text; *p; p++)
    if (*p == ',') capacity++;
  if (capacity == 0) return nullptr;

  auto* scan = g_new(tuner_scan_t, 1);
  scan->points = g_new(tuner_scan_point_t, capacity);
  scan->count = 0;
  scan->min = INT32_MAX;
  scan->max = INT32_MIN;

  const char* piece = text;
  while (scan->count < capacity) {
    const char* comma = strchr(piece, ',');
    const char* end = comma ? comma : piece + strlen(piece);
    const char* equals = static_cast<const char*>(memchr(piece, '=', (size_t)(end - piece)));
    if (equals) {
      // The level ends at the comma: a number never contains one.
      double value = g_ascii_strtod(equals + 1, nullptr);
      // nan, inf and levels beyond float read as numbers but are no level;
      // such an entry is skipped.
      if (std::isfinite(value) && std::fabs(value) <= FLT_MAX) {
        const float level = (float)value;
        tuner_scan_point_t& point = scan->points[scan->count++];
        point.freq = tuner_parse_decimal(piece, equals);
        point.level = level;
        if (level > scan->max) scan->max = to_int32(ceilf(level));
        if (level < scan->min) scan->min = to_int32(floorf(level));
      }
    }
    if (!comma) break;
    piece = comma + 1;
  }

  if (scan->count == 0) {
    tuner_scan_free(scan);
    return nullptr;
  }
  return scan;
}

tuner_scan_t* tuner_scan_copy(const tuner_scan_t* scan) {
  if (!scan) return nullptr;
  auto* copy = g_new(tuner_scan_t, 1);
  copy->points = static_cast<tuner_scan_point_t*>(
      g_memdup2(scan->points, sizeof(tuner_scan_point_t) * (size_t)scan->count));
  copy->count = scan->count;
  copy->min = scan->min;
  copy->max = scan->max;
  return copy;
}

void tuner_scan_free(tuner_scan_t* scan) {
  if (!scan) return;
  g_free(scan->points);
  g_free(scan);
}
