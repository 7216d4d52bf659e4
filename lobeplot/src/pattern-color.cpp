/*
 * Steps a shared hue backwards around the colour circle and converts it to fully saturated RGB, so
 * colours depend on how many were taken since the last restart.
 */
#include "pattern-color.h"

#include <cmath>

namespace {
// Program-wide hue, stepped by the golden ratio so that neighbours differ.
constexpr double kFirstHue = 0.558;
double hue = kFirstHue;
constexpr double kGolden = 0.618;

unsigned component(double v) { return static_cast<unsigned>(std::lround(v * 255.0)) & 0xFFu; }
}  // namespace

GdkRGBA* pattern_color_next(GdkRGBA* color) {
  g_assert(color != NULL);
  hue -= kGolden;
  if (hue < 0.0) hue += 1.0;

  // First call: 0.558 - 0.618 + 1 = 0.94, so v = 5.64, sector 5, q = 0.36: "#FF005C".
  double v = 6.0 * hue;
  int sector = static_cast<int>(v);
  double f = v - sector;
  double q = 1.0 - f;
  double t = 1.0 - q;
  const double rgb[6][3] = {{1, t, 0}, {q, 1, 0}, {0, 1, t}, {0, q, 1}, {t, 0, 1}, {1, 0, q}};
  // Adding 1.0 to a tiny negative hue can round to 1.0, giving sector 6.
  const double* c = rgb[sector < 6 ? sector : 5];
  color->red = c[0];
  color->green = c[1];
  color->blue = c[2];
  color->alpha = 1.0;
  return color;
}

void pattern_color_restart() { hue = kFirstHue; }

char* pattern_color_to_string(const GdkRGBA* color) {
  g_assert(color != NULL);
  return g_strdup_printf("#%02X%02X%02X", component(color->red), component(color->green),
                         component(color->blue));
}
