#include "pattern-color.h"

#include <cmath>

namespace {
// Program-wide hue, stepped by the golden ratio so that neighbours differ.
double hue = 0.558;
constexpr double kGolden = 0.618;

unsigned component(double v) { return static_cast<unsigned>(std::lround(v * 255.0)) & 0xFFu; }
}  // namespace

GdkRGBA* pattern_color_next(GdkRGBA* color) {
  g_assert(color != NULL);
  hue -= kGolden;
  if (hue < 0.0) hue += 1.0;

  double v = 6.0 * hue;
  int sector = static_cast<int>(v);
  double f = v - sector;
  double q = 1.0 - f;
  double t = 1.0 - q;
  double r, g, b;
  switch (sector) {
    case 0: r = 1; g = t; b = 0; break;
    case 1: r = q; g = 1; b = 0; break;
    case 2: r = 0; g = 1; b = t; break;
    case 3: r = 0; g = q; b = 1; break;
    case 4: r = t; g = 0; b = 1; break;
    default: r = 1; g = 0; b = q; break;
  }
  color->red = r;
  color->green = g;
  color->blue = b;
  color->alpha = 1.0;
  return color;
}

char* pattern_color_to_string(const GdkRGBA* color) {
  g_assert(color != NULL);
  return g_strdup_printf("#%02X%02X%02X", component(color->red), component(color->green),
                         component(color->blue));
}
